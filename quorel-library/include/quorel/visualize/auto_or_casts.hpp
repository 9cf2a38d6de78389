#pragma once
// Casts of parameters that take `auto` or a value, and the pairs of lengths
// and ratios that some of them hold. `auto` never reaches the inner cast;
// anything the inner cast does not accept fails listing what is accepted.
#include <optional>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/library_routines.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/axes.hpp"
#include "quorel/layout/sides.hpp"
#include "quorel/visualize/paint.hpp"

namespace quorel {

// An array of exactly two lengths (ratios), x first: "array must contain
// exactly two items" with the hint naming the axes, else the item's cast error.
HintedMessageResult<Axes<Length>> cast_length_pair(Value value);
HintedMessageResult<Axes<Ratio>> cast_ratio_pair(Value value);

// Lists array and auto.
HintedMessageResult<Smart<Axes<Length>>> cast_auto_size_pair(Value value);
HintedMessageResult<Smart<Axes<Ratio>>> cast_auto_ratio_pair(Value value);

// none or a paint; lists color, gradient, tiling and none.
HintedMessageResult<std::optional<Paint>> cast_optional_paint(Value value);
// Lists color, gradient, tiling, none and auto.
HintedMessageResult<Smart<std::optional<Paint>>> cast_auto_optional_paint(Value value);
// Lists relative length, function and auto; none is refused.
HintedMessageResult<Smart<OutlineIndent>> cast_auto_outline_indent(Value value);

// Lists the per-side stroke description, then auto.
HintedMessageResult<Smart<SidesStroke>> cast_auto_sides_of_strokes(Value value);
// Lists relative length, dictionary and auto; none is refused.
HintedMessageResult<Smart<SidesRel>> cast_auto_sides_of_relative(Value value);

}  // namespace quorel
