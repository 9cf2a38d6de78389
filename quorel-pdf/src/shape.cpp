/*
 * Draws a laid-out shape as a single writer path. handle_shape opens the item's tagging, sets its
 * location and transform, and draw_shape then builds the path, converts fill and stroke, and
 * paints both at once. The steps are undone in reverse order, also when drawing fails, so that the
 * surface's transform stack and the tagging stay balanced for the next item.
 */
#include "shape.hpp"

#include <cmath>

#include "paint.hpp"
#include "quorel/pdf/tagging.hpp"
#include "quorel/utils/timing.hpp"
#include "util.hpp"

namespace quorel::pdf {

// Segments keep their order because each line or cubic continues from the point the previous one
// reached. Whatever is not a move, line or cubic closes the subpath.
void convert_curve(const Curve& curve, pdfw::PathBuilder& builder) {
    for (const CurveSegment& segment : curve.segments) {
        if (const auto* move = std::get_if<CurveMove>(&segment)) {
            builder.move_to(to_pdf_point(move->to));
        } else if (const auto* line = std::get_if<CurveLine>(&segment)) {
            builder.line_to(to_pdf_point(line->to));
        } else if (const auto* cubic = std::get_if<CurveCubic>(&segment)) {
            builder.cubic_to(to_pdf_point(cubic->control1), to_pdf_point(cubic->control2),
                             to_pdf_point(cubic->end));
        } else {
            builder.close();
        }
    }
}

std::optional<pdfw::Path> convert_geometry(const ShapeGeometry& geometry) {
    pdfw::PathBuilder builder;
    if (const auto* end = std::get_if<Point>(&geometry)) {
        // A line is stored as its end point only and starts at the item's origin.
        builder.move_to({0, 0});
        builder.line_to(to_pdf_point(*end));
    } else if (const auto* size = std::get_if<Dimensions>(&geometry)) {
        const float w = to_pt(size->width);
        const float h = to_pt(size->height);
        if (w >= 0 && h >= 0) {
            builder.push_rect({0, 0, w, h});
        } else {
            // The rectangle of the absolute size mirrored by the signs: it
            // spans from min(0, w), min(0, h).
            const float sx = w < 0 ? -1.0f : 1.0f;
            const float sy = h < 0 ? -1.0f : 1.0f;
            const pdfw::Transform mirror = pdfw::Transform::scale(sx, sy);
            // For w = -10 and h = 5 the corners are (0, 0) and (-10, 5), which gives the rectangle
            // from (-10, 0) to (0, 5), with its edges in ascending order.
            const pdfw::Point a = mirror.apply({0, 0});
            const pdfw::Point b = mirror.apply({std::fabs(w), std::fabs(h)});
            builder.push_rect({std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x),
                               std::fmax(a.y, b.y)});
        }
    } else {
        convert_curve(std::get<Curve>(geometry), builder);
    }
    return std::move(builder).finish();
}

namespace {

DiagResult<void> draw_shape(PageContext& page, const Shape& shape, pdfw::Surface& surface,
                            ExportContext& context) {
    std::optional<pdfw::Path> path = convert_geometry(shape.geometry);
    if (!path) return {};
    const DrawState& state = page.state();
    // Fill and stroke share this size, so a gradient on either is laid over the same box.
    const Dimensions size = geometry_bounding_size(shape.geometry);
    std::optional<pdfw::Fill> fill;
    if (shape.fill) {
        ConvertedPaint paint =
            QTRY(convert_paint(context, *shape.fill, false, surface, state, size));
        fill = pdfw::Fill{std::move(paint.paint), float(paint.alpha) / 255.0f,
                          shape.fill_rule == FillRuleMode::EvenOdd ? pdfw::FillRule::EvenOdd
                                                                   : pdfw::FillRule::NonZero};
    }
    std::optional<pdfw::Stroke> stroke;
    // A stroke without positive thickness is dropped before its paint is converted, so a tiling
    // used there is not recorded either.
    if (shape.stroke && to_pt(shape.stroke->thickness) > 0.0f)
        stroke = QTRY(convert_stroke(context, *shape.stroke, false, surface, state, size));
    if (!fill && !stroke) return {};
    surface.draw_path(*path, fill, stroke);
    return {};
}

}  // namespace

DiagResult<void> handle_shape(PageContext& page, const Shape& shape, pdfw::Surface& surface,
                              ExportContext& context, NodeSpan span) {
    TimingScope timing("handle shape");
    TaggedSurface tagged = update_shape_tagging(context, page, surface, shape);
    pdfw::Surface& target = *tagged.surface;
    target.set_location(location_token(span));
    target.push_transform(to_pdf_transform(page.state().transform));
    // The result is held back instead of returned at once: the pop, the location reset and the end
    // of the tagging below must run after a failure too.
    DiagResult<void> drawn = draw_shape(page, shape, target, context);
    target.pop();
    target.set_location(std::nullopt);
    end_item_tagging(context, tagged);
    return drawn;
}

}  // namespace quorel::pdf
