/*
 * Turns the components of a curve into line and cubic segments and measures how far the drawing
 * reaches. `curve_pen_new` sets up the pen, and `curve_pen_apply` then takes the pieces in drawing
 * order, since each may depend on the position and control points left by the one before.
 * Quadratic pieces and smooth closings are drawn as cubics through `curve_pen_cubic_to`. Polygons
 * and paths use no pen: their vertices are resolved as a list, and `path_segment_to` joins two of
 * them.
 */
#include "quorel/layout/shapes/curve_pen.hpp"

#include <cmath>

#include "../flow/fields.hpp"
#include "quorel/foundations/element_fields.hpp"

namespace quorel::layout {

namespace {

// Only NaN is replaced; an infinite length passes through.
AbsoluteLength or_zero(AbsoluteLength v) {
    return std::isnan(v.to_raw()) ? AbsoluteLength::zero() : v;
}

// The extent only ever grows, and it is measured from the origin. A point at (-5, 20) can raise
// the height to 20 but leaves the width alone.
void widen(Dimensions& extent, Point p) {
    length_set_max(extent.width, or_zero(p.x));
    length_set_max(extent.height, or_zero(p.y));
}

// Serves the component types that have a relative flag; closing has none.
template <class E>
bool is_relative(const E& e, const StyleChain& styles) {
    return resolved_field<E, element_field_id<E>("relative")>(e, styles);
}

// A component's point, offset by the pen position when the component is
// relative.
Point component_point(const CurvePen& pen, const CurvePoint& point, bool relative) {
    // Within one component every relative point is counted from the position before it, because
    // `current_point` moves only once the component is done.
    Point p = resolve_shape_point(point, pen.style_chain, pen.region_size);
    return relative ? pen.current_point + p : p;
}

// A move is written only when something is drawn after it, so several moves in a row leave no
// empty contours. After a close this starts the next contour at the old starting point.
void begin_drawing(CurvePen& pen) {
    curve_move_to(pen.segments, pen.component_start);
    pen.move_pending = false;
}

}  // namespace

Point resolve_shape_point(const Axes<Relative>& point, const StyleChain& styles,
                          Dimensions region) {
    // Ratios are taken of the region's width for x and of its height for y.
    Point p = resolve_relative_pair(fields::resolve_relative(point.x, styles),
                                    fields::resolve_relative(point.y, styles), region);
    return {or_zero(p.x), or_zero(p.y)};
}

std::vector<Point> resolve_polygon_vertices(std::span<const Axes<Relative>> vertices,
                                            const StyleChain& styles, Dimensions region) {
    // One point per vertex in the given order, so indexes into the input hold for the result too.
    std::vector<Point> out;
    out.reserve(vertices.size());
    for (const Axes<Relative>& v : vertices) out.push_back(resolve_shape_point(v, styles, region));
    return out;
}

std::vector<Point> resolve_path_vertices(std::span<const PathVertexInput> vertices,
                                         const StyleChain& styles, Dimensions region) {
    std::vector<Point> out;
    out.reserve(vertices.size());
    for (const PathVertexInput& v : vertices)
        out.push_back(resolve_shape_point(v.vertex, styles, region));
    return out;
}

// Measures the curve itself, not its control points. For y values 0, 10, 10, 0 the extremum lies
// at t = 0.5, where y is 3.75 + 3.75 = 7.5, so the height grows to 7.5 and not to 10.
void widen_by_cubic(Dimensions& extent, Point p0, Point c1, Point c2, Point p3) {
    double mx = std::max(p0.x.to_raw(), p3.x.to_raw());
    double my = std::max(p0.y.to_raw(), p3.y.to_raw());
    // A maximum that starts as NaN gives way to the first real number, and a NaN value never
    // replaces a real one.
    auto raise = [](double& m, double v) {
        if (!std::isnan(v) && (std::isnan(m) || v > m)) m = v;
    };
    CubicRoots xs =
        cubic_extremum_params(p0.x.to_raw(), c1.x.to_raw(), c2.x.to_raw(), p3.x.to_raw());
    CubicRoots ys =
        cubic_extremum_params(p0.y.to_raw(), c1.y.to_raw(), c2.y.to_raw(), p3.y.to_raw());
    // Parameters found for one axis are tried on both. The extra values still belong to points of
    // the curve, so they do no harm.
    auto at = [&](double t) {
        raise(mx, cubic_at(p0.x.to_raw(), c1.x.to_raw(), c2.x.to_raw(), p3.x.to_raw(), t));
        raise(my, cubic_at(p0.y.to_raw(), c1.y.to_raw(), c2.y.to_raw(), p3.y.to_raw(), t));
    };
    for (std::size_t i = 0; i < xs.count; ++i) at(xs.t[i]);
    for (std::size_t i = 0; i < ys.count; ++i) at(ys.t[i]);
    widen(extent, {AbsoluteLength::raw(mx), AbsoluteLength::raw(my)});
}

CurvePen curve_pen_new(Dimensions region_size, StyleChain styles) {
    CurvePen pen;
    pen.region_size = region_size;
    pen.style_chain = styles;
    return pen;
}

void curve_pen_cubic_to(CurvePen& pen, Point control1, Point control2, Point end) {
    if (pen.move_pending) {
        begin_drawing(pen);
        // The first control point mirrored at the start, kept for a smooth closing. With the start
        // at (0, 0) and the control at (10, 0) it is (-10, 0), so the closing curve arrives in the
        // direction in which the contour set out.
        pen.closing_control = pen.component_start * 2.0 - control1;
    }
    curve_cubic_to(pen.segments, control1, control2, end);
    // Needs the old `current_point` as the start of the segment, so it has to run before the
    // update below.
    widen_by_cubic(pen.extent, pen.current_point, control1, control2, end);
    pen.current_point = end;
    // The continuation of the arriving tangent, for a next piece with an auto control. An end at
    // (30, 0) with its control at (20, 5) gives (40, -5).
    pen.mirrored_control = end * 2.0 - control2;
}

void curve_pen_apply(CurvePen& pen, const CurvePiece& piece) {
    const StyleChain& styles = pen.style_chain;
    switch (piece.kind) {
        case CurvePiece::Kind::Move: {
            const auto& e = *content_as<CurveMoveElem>(piece.element);
            Point p = component_point(pen, e.start, is_relative(e, styles));
            // The target counts towards the extent even if nothing is drawn from it.
            widen(pen.extent, p);
            // All four points fall together, so an auto control right after a move lies on the
            // starting point.
            pen.component_start = pen.closing_control = pen.current_point = pen.mirrored_control =
                p;
            pen.move_pending = true;
            return;
        }
        case CurvePiece::Kind::Line: {
            const auto& e = *content_as<CurveLineElem>(piece.element);
            Point end = component_point(pen, e.end, is_relative(e, styles));
            if (pen.move_pending) {
                begin_drawing(pen);
                // A contour that begins with a straight line has no control point to mirror, so a
                // smooth closing aims at the start itself.
                pen.closing_control = pen.component_start;
            }
            curve_line_to(pen.segments, end);
            widen(pen.extent, end);
            // With the mirrored control on the end point, a line hands no tangent on to the next
            // piece.
            pen.current_point = pen.mirrored_control = end;
            return;
        }
        case CurvePiece::Kind::Quad: {
            const auto& e = *content_as<CurveQuadElem>(piece.element);
            bool relative = is_relative(e, styles);
            Point end = component_point(pen, e.end, relative);
            Point control;
            if (e.control.is_auto()) {
                // Scales the mirrored cubic control up to a quadratic one. In one axis, a position
                // of 10 and a mirrored control of 14 give 21 - 5 = 16, and the conversion below
                // brings that back to (10 + 32) / 3 = 14.
                control = pen.mirrored_control * 1.5 - pen.current_point * 0.5;
            } else if (!e.control.custom->has_value()) {
                control = end;
            } else {
                control = component_point(pen, **e.control.custom, relative);
            }
            // The exact cubic form of a quadratic curve: each control lies two thirds of the way
            // from its end point to the quadratic control.
            curve_pen_cubic_to(pen, (pen.current_point + control * 2.0) * (1.0 / 3.0),
                               (control * 2.0 + end) * (1.0 / 3.0), end);
            return;
        }
        case CurvePiece::Kind::Cubic: {
            const auto& e = *content_as<CurveCubicElem>(piece.element);
            bool relative = is_relative(e, styles);
            Point end = component_point(pen, e.end, relative);
            Point control1 = pen.current_point;
            // A missing start control falls on the current position, while an auto one continues
            // the previous tangent. A missing end control falls on the end point.
            if (e.control_start) {
                control1 = e.control_start->is_auto()
                               ? pen.mirrored_control
                               : component_point(pen, *e.control_start->custom, relative);
            }
            Point control2 = e.control_end ? component_point(pen, *e.control_end, relative) : end;
            curve_pen_cubic_to(pen, control1, control2, end);
            return;
        }
        case CurvePiece::Kind::Close: {
            const auto& e = *content_as<CurveCloseElem>(piece.element);
            // With nothing drawn since the last move or close there is nothing to close, so a
            // repeated close writes no segment.
            if (!pen.move_pending) {
                if (resolved_field<CurveCloseElem, element_field_id<CurveCloseElem>("mode")>(
                        e, styles) == CloseMode::Smooth) {
                    curve_pen_cubic_to(pen, pen.mirrored_control, pen.closing_control,
                                       pen.component_start);
                }
                curve_close(pen.segments);
                pen.current_point = pen.mirrored_control = pen.component_start;
            }
            // `component_start` is kept, so drawing can go on from there without a new move
            // component.
            pen.move_pending = true;
            return;
        }
    }
}

// The control points of a vertex are offsets from it, while a and b are already resolved. No move
// is written: the curve must already stand at a. Zero offsets put both controls on the end points,
// which gives a straight segment.
void path_segment_to(Curve& curve, Dimensions& extent, Point a, Point b,
                     const PathVertexInput& from, const PathVertexInput& to,
                     const StyleChain& styles, Dimensions region) {
    Point c1 = a + resolve_shape_point(from.outgoing(), styles, region);
    Point c2 = b + resolve_shape_point(to.incoming(), styles, region);
    curve_cubic_to(curve, c1, c2, b);
    widen_by_cubic(extent, a, c1, c2, b);
}

}  // namespace quorel::layout
