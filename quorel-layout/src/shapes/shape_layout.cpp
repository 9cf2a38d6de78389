/*
 * Turns line, polygon, curve and path elements into frames that hold at most one shape item. Each
 * layout function resolves the element's fields through the style chain and its coordinates
 * against the region's size, and reports an error at the element's span if the resulting extent is
 * not finite. The frame is created only after that check, and the shape is pushed into it last.
 * Polygon, curve and path share outline_shape for their fill, fill rule and stroke, while a line
 * carries a stroke alone.
 */
#include "quorel/layout/shapes/shape_layout.hpp"

#include <cmath>
#include <utility>

#include "../flow/fields.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/layout/shapes/curve_pen.hpp"
#include "quorel/utils/timing.hpp"
#include "quorel/visualize/curve_elements.hpp"
#include "quorel/visualize/shape_elements.hpp"
#include "quorel/visualize/shape_stroke.hpp"

namespace quorel::layout {

namespace {

bool finite(Dimensions size) {
    return size.width.is_finite() && size.height.is_finite();
}

void push_shape(Frame& frame, Point at, Shape shape, NodeSpan span) {
    frame_push_item(frame, at, FrameEntry(ShapeItem{make_rc<Shape>(std::move(shape)), span}));
}

// Fill, fill rule and outline stroke of a closed drawing, in that order.
template <class E>
Shape outline_shape(const E& e, Curve curve, StrokeOption setting, const StyleChain& styles) {
    Shape shape;
    shape.geometry = std::move(curve);
    shape.fill = resolved_field<E, element_field_id<E>("fill")>(e, styles);
    shape.fill_rule = resolved_field<E, element_field_id<E>("fill-rule")>(e, styles);
    // The stroke is picked after the fill because the choice depends on whether a fill is present.
    shape.stroke = select_shape_stroke(setting, shape.fill.has_value(), styles);
    return shape;
}

}  // namespace

DiagResult<Frame> layout_line(const Content& line, PassContext&, Locator, StyleChain styles,
                              LayoutRegion region) {
    TimingScope timing("layout_line", line.span().bits);
    using E = LineElem;
    // The cast result is dereferenced unchecked, so the content must really hold this element
    // type; the other layout functions here rely on the same rule.
    const E& e = *content_as<E>(line);
    Point start = resolve_shape_point(resolved_field<E, element_field_id<E>("start")>(e, styles),
                                      styles, region.size);
    Point d;
    // An end point wins over length and angle, which are not even read when it is set. The
    // displacement is kept relative to the start.
    if (auto end = resolved_field<E, element_field_id<E>("end")>(e, styles)) {
        d = resolve_shape_point(*end, styles, region.size) - start;
    } else {
        Relative length = resolved_field<E, element_field_id<E>("length")>(e, styles);
        Angle angle = resolved_field<E, element_field_id<E>("angle")>(e, styles);
        // Only the absolute part of the length is resolved here. The ratio part is taken per axis,
        // of the width for x and of the height for y. In a 200pt by 100pt region, 50% + 10pt at 0
        // degrees gives 110pt across, while at 90 degrees it gives 60pt down.
        AbsoluteLength l = fields::resolve_length(length.length, styles);
        double cos = angle.cos();
        double sin = angle.sin();
        d = {l * cos + length.ratio.of(region.size.width) * cos,
             l * sin + length.ratio.of(region.size.height) * sin};
    }
    FixedStroke stroke = line_fixed_stroke(line_stroke(e, styles), styles);
    // The frame reaches from the origin to the farther end on each axis, and never below zero. A
    // start of (10pt, 10pt) with a displacement of (-30pt, 5pt) gives 10pt by 15pt, so the part
    // left of the origin lies outside the frame.
    Dimensions size{length_max(length_max(start.x, start.x + d.x), AbsoluteLength::zero()),
                    length_max(length_max(start.y, start.y + d.y), AbsoluteLength::zero())};
    if (!finite(size))
        return error_at_span(line.span(), SharedString("cannot create line with infinite length"));
    Frame frame = frame_new_soft(size);
    Shape shape;
    // The geometry holds just the displacement; the start point enters as the item's position in
    // the frame.
    shape.geometry = d;
    shape.stroke = std::move(stroke);
    push_shape(frame, start, std::move(shape), line.span());
    return frame;
}

DiagResult<Frame> layout_polygon(const Content& polygon, PassContext&, Locator, StyleChain styles,
                                 LayoutRegion region) {
    TimingScope timing("layout_polygon", polygon.span().bits);
    using E = PolygonElem;
    const E& e = *content_as<E>(polygon);
    std::vector<Point> points =
        resolve_polygon_vertices({e.vertices.data(), e.vertices.size()}, styles, region.size);
    Dimensions extent;
    // Just the largest coordinates count, so vertices at (-5pt, 20pt) and (30pt, 10pt) give an
    // extent of 30pt by 20pt.
    for (Point p : points) {
        length_set_max(extent.width, p.x);
        length_set_max(extent.height, p.y);
    }
    if (!finite(extent))
        return error_at_span(polygon.span(),
                             SharedString("cannot create polygon with infinite size"));
    Frame frame = frame_new_hard(extent);
    // Without vertices there is no front point to move to, so the frame is returned without a
    // shape.
    if (points.empty()) return frame;
    Curve curve;
    curve_move_to(curve, points.front());
    // Starts at the second point, since the first is the move target. The edge from the last point
    // back to the first comes from closing the curve.
    for (std::size_t i = 1; i < points.size(); ++i) curve_line_to(curve, points[i]);
    curve_close(curve);
    push_shape(frame, Point{},
               outline_shape(e, std::move(curve), polygon_stroke(e, styles), styles),
               polygon.span());
    return frame;
}

DiagResult<Frame> layout_curve(const Content& curve, PassContext&, Locator, StyleChain styles,
                               LayoutRegion region) {
    TimingScope timing("layout_curve", curve.span().bits);
    using E = CurveElem;
    const E& e = *content_as<E>(curve);
    CurvePen pen = curve_pen_new(region.size, styles);
    // The pen carries its state from piece to piece, so the components must be applied in their
    // order.
    for (const CurvePiece& piece : e.components) curve_pen_apply(pen, piece);
    if (!finite(pen.extent))
        return error_at_span(curve.span(), SharedString("cannot create curve with infinite size"));
    Frame frame = frame_new_soft(pen.extent);
    // A curve without segments gets no shape item, but its frame still has the pen's extent.
    if (pen.segments.segments.empty()) return frame;
    push_shape(frame, Point{},
               outline_shape(e, std::move(pen.segments), curve_stroke(e, styles), styles),
               curve.span());
    return frame;
}

DiagResult<Frame> layout_path(const Content& path, PassContext&, Locator, StyleChain styles,
                              LayoutRegion region) {
    TimingScope timing("layout_path", path.span().bits);
    using E = PathElem;
    const E& e = *content_as<E>(path);
    std::span<const PathVertexInput> vertices{e.vertices.data(), e.vertices.size()};
    std::vector<Point> points = resolve_path_vertices(vertices, styles, region.size);
    // Must come before the front and back accesses below, which need at least one point.
    if (points.empty()) return frame_new_soft(Dimensions{});
    Curve curve;
    Dimensions extent;
    curve_move_to(curve, points.front());
    // Points and vertices are read with the same index, so they must match one to one. A single
    // point runs no iteration.
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        path_segment_to(curve, extent, points[i], points[i + 1], vertices[i], vertices[i + 1],
                        styles, region.size);
    // The closing edge goes through the same segment routine as the others, with the last and
    // first vertices as its ends. It has to come before the finite check because it is also handed
    // the extent.
    if (resolved_field<E, element_field_id<E>("closed")>(e, styles)) {
        path_segment_to(curve, extent, points.back(), points.front(), vertices.back(),
                        vertices.front(), styles, region.size);
        curve_close(curve);
    }
    if (!finite(extent))
        return error_at_span(path.span(), SharedString("cannot create path with infinite length"));
    Frame frame = frame_new_soft(extent);
    push_shape(frame, Point{}, outline_shape(e, std::move(curve), path_stroke(e, styles), styles),
               path.span());
    return frame;
}

}  // namespace quorel::layout
