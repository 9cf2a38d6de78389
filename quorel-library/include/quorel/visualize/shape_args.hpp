#pragma once
// The arguments of the shape elements: the outline stroke that may also be
// auto or none, and the vertex lists of polygons, with their way back into
// values when a field is read.
#include <optional>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/axes.hpp"
#include "quorel/layout/rel.hpp"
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

// Every positional argument as a point, in order; named ones stay. All
// failing items report together, each at its value.
DiagResult<std::vector<Axes<Relative>>> collect_polygon_vertices(Arguments& args);
// One array of two relative lengths per vertex.
Array polygon_vertices_to_values(const std::vector<Axes<Relative>>& vertices);

}  // namespace quorel
