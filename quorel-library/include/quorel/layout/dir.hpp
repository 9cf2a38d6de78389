#pragma once

// The four directions in which content is laid out.

#include <array>
#include <cstdint>
#include <string_view>

#include "quorel/layout/align.hpp"
#include "quorel/layout/axes.hpp"
#include "quorel/layout/side.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

enum class Direction : std::uint8_t { LTR, RTL, TTB, BTT };

// ltr, rtl, ttb, btt: also the repr.
std::string_view direction_name(Direction dir) noexcept;
// LTR, RTL, TTB, BTT
std::string_view direction_debug_name(Direction dir) noexcept;

constexpr Axis direction_axis(Direction dir) noexcept {
    return dir == Direction::LTR || dir == Direction::RTL ? Axis::X : Axis::Y;
}
// Whether positions grow along the direction (ltr, ttb).
constexpr bool direction_is_positive(Direction dir) noexcept {
    return dir == Direction::LTR || dir == Direction::TTB;
}
constexpr int direction_sign(Direction dir) noexcept {
    return direction_is_positive(dir) ? 1 : -1;
}

// The side where the direction starts or ends, as an alignment.
Alignment direction_start(Direction dir) noexcept;
Alignment direction_end(Direction dir) noexcept;
Direction direction_inv(Direction dir) noexcept;

// The direction that starts at a side (left → ltr) and the one that ends there
// (left → rtl).
Direction direction_from(Side side) noexcept;
Direction direction_to(Side side) noexcept;

// The direction's index as a 64-bit integer.
void hash(Hasher128& hasher, Direction dir);

struct DirectionConstant {
    std::string_view name;
    Direction value;
};
// ltr, rtl, ttb, btt, in the order of the type's scope.
inline constexpr std::array<DirectionConstant, 4> kDirectionConstants = {{
    {"ltr", Direction::LTR},
    {"rtl", Direction::RTL},
    {"ttb", Direction::TTB},
    {"btt", Direction::BTT},
}};

}  // namespace quorel
