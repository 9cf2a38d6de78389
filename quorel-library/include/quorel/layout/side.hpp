#pragma once

// The four sides of a box, in their usual order.

#include <cstdint>
#include <expected>
#include <string_view>

#include "quorel/layout/align.hpp"
#include "quorel/utils/shared_string.hpp"

namespace quorel {

enum class Side : std::uint8_t { Left, Top, Right, Bottom };

// "left", "top", ...
std::string_view side_name(Side side) noexcept;
Side side_inv(Side side) noexcept;

// Only left, top, right and bottom name a side; any other alignment fails
// with "cannot convert this alignment to a side".
std::expected<Side, SharedString> alignment_to_side(Alignment align);
Alignment side_to_alignment(Side side) noexcept;

}  // namespace quorel
