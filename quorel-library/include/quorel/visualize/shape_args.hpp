#pragma once
// The arguments of the shape elements: the outline stroke that may also be
// auto or none, and the vertex lists of polygons, with their way back into
// values when a field is read.
#include <optional>
#include <span>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/axes.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/layout/sides.hpp"
#include "quorel/layout/spacing.hpp"
#include "quorel/visualize/paint.hpp"
#include "quorel/visualize/shape.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

// The outline stroke of a closed shape: auto (a default stroke only without
// a fill), none, or a partial stroke.
using StrokeOption = Smart<std::optional<Stroke>>;

// length, color, gradient, tiling, dictionary, stroke, none, auto.
AcceptedInput stroke_option_input();
// auto; none or a stroke-like value through the optional-stroke cast (whose
// own failure is passed on); anything else names the eight kinds.
HintedMessageResult<StrokeOption> cast_stroke_option(Value value);
// auto, none, or the stroke value.
Value stroke_option_into_value(const StrokeOption& stroke);

// The per-side outline of a rectangle is read by cast_auto_sides_of_strokes
// (auto_or_casts.hpp); this is its read-back form.
Value auto_or_sides_of_strokes_into_value(const Smart<SidesStroke>& stroke);

// The height of a closed shape: auto, a relative length or a fraction.
HintedMessageResult<SizeSpec> cast_shape_height(Value value);
Value shape_height_into_value(const SizeSpec& height);

// The outline settings of polygons, curves and paths, read in field order
// (fill, fill-rule, stroke); the first failing read ends it.
struct OutlineArgs {
    std::optional<std::optional<Paint>> fill;
    std::optional<FillRuleMode> fill_rule;
    std::optional<StrokeOption> stroke;
};
DiagResult<OutlineArgs> read_outline_args(Arguments& args);

// Every positional argument as a point, in order; named ones stay. All
// failing items report together, each at its value.
DiagResult<std::vector<Axes<Relative>>> collect_polygon_vertices(Arguments& args);
// One array of two relative lengths per vertex.
Array polygon_vertices_to_values(std::span<const Axes<Relative>> vertices);

}  // namespace quorel
