#pragma once
// The pen that turns the components of a `curve` element into frame curve
// segments, the resolution of stored shape points against a region, and the
// cubic segments of a `path`. Only maxima are tracked for the extent: a
// drawing's frame always reaches from (0, 0) to the largest x and y drawn.
#include <span>

#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/axes.hpp"
#include "quorel/layout/dimensions.hpp"
#include "quorel/layout/point.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/visualize/curve.hpp"
#include "quorel/visualize/curve_elements.hpp"

namespace quorel::layout {

// x: the length at the text size plus the ratio of the width; y the same
// against the height. A ratio of an unbounded side counts as nothing, and a
// NaN coordinate is 0.
Point resolve_shape_point(const Axes<Relative>& point, const StyleChain& styles, Dimensions region);

// Every point of a polygon, in order.
std::vector<Point> resolve_polygon_vertices(std::span<const Axes<Relative>> vertices,
                                            const StyleChain& styles, Dimensions region);
// The vertex point of every path vertex, in order.
std::vector<Point> resolve_path_vertices(std::span<const PathVertexInput> vertices,
                                         const StyleChain& styles, Dimensions region);

// Raises the extent to the largest x and y the cubic from p0 reaches (its
// end points and the inner extrema, not its control points).
void widen_by_cubic(Dimensions& extent, Point p0, Point c1, Point c2, Point p3);

struct CurvePen {
    Curve segments;
    Dimensions region_size;
    StyleChain style_chain;
    Dimensions extent;
    Point component_start;
    Point closing_control;
    Point current_point;
    Point mirrored_control;
    bool move_pending = true;
};

CurvePen curve_pen_new(Dimensions region_size, StyleChain styles);
// One component, in drawing order.
void curve_pen_apply(CurvePen& pen, const CurvePiece& piece);
void curve_pen_cubic_to(CurvePen& pen, Point control1, Point control2, Point end);

// A cubic from a to b whose controls are the outgoing offset of `from` and
// the incoming offset of `to`, each added to its vertex; the extent grows by
// the segment.
void path_segment_to(Curve& curve, Dimensions& extent, Point a, Point b,
                     const PathVertexInput& from, const PathVertexInput& to,
                     const StyleChain& styles, Dimensions region);

}  // namespace quorel::layout
