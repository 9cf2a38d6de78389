#pragma once
// Math functions that wrap an expression in a fixed pair of scaling
// delimiters: floor, ceil, round, abs and norm.
#include <optional>

#include "quorel/foundations/content.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/layout/rel.hpp"

namespace quorel {

// An `lr` whose body is the left symbol, `body` and the right symbol; `size`
// is set only when given. The symbols have detached spans, the `lr` the span
// of `body`.
Content lr_delimited(Content body, char32_t left, char32_t right, std::optional<Relative> size);

const NativeFuncRecord& math_floor_record();
const NativeFuncRecord& math_ceil_record();
const NativeFuncRecord& math_round_record();
const NativeFuncRecord& math_abs_record();
const NativeFuncRecord& math_norm_record();

}  // namespace quorel
