/*
 * Lays out rectangles, squares, ellipses and circles through one shared routine. The four element
 * functions collect resolved fields into a SizedShapeInput, using rect_like or round_like, and
 * pass it to layout_sized_shape. That routine first settles the frame, from the body if there is
 * one and from a default size otherwise, and then adds fill and strokes. The order matters because
 * outsets are resolved against the finished frame's size.
 */
#include "quorel/layout/shapes/sized_shape.hpp"

#include <cmath>
#include <utility>

#include "../flow/fields.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/layout/flow/fragment.hpp"
#include "quorel/layout/flow/region_ops.hpp"
#include "quorel/layout/shapes/decoration.hpp"
#include "quorel/utils/timing.hpp"
#include "quorel/visualize/shape_elements.hpp"
#include "quorel/visualize/shape_stroke.hpp"

namespace quorel::layout {

namespace {

// 0.5 − √2/4: the share of each side between an ellipse and its bounding
// box, so that a round form's body stays inside the curve.
constexpr double kRoundInset = 0.1464466094067262;

bool is_round(SizedShapeForm form) {
    return form == SizedShapeForm::Circle || form == SizedShapeForm::Ellipse;
}
bool is_equal_sided(SizedShapeForm form) {
    return form == SizedShapeForm::Square || form == SizedShapeForm::Circle;
}

// Subtracting an infinite inset from an infinite size yields not-a-number, which would make the
// comparison in room meaningless, so it is replaced by zero first.
AbsoluteLength or_zero(AbsoluteLength v) {
    return std::isnan(v.to_raw()) ? AbsoluteLength::zero() : v;
}

// What is left for the body: never less than nothing, so that insets
// taking up the whole size leave the body no room instead of moving it off
// the shape (and off the page) by a negative size.
AbsoluteLength room(AbsoluteLength v) {
    return length_max(or_zero(v), AbsoluteLength::zero());
}

// The side of an equal-sided shape from the expanded axes, or `fallback`
// when neither is expanded.
AbsoluteLength equal_side(const LayoutRegion& region, AbsoluteLength fallback) {
    // With both axes expanded the smaller one decides, so that the shape fits: 100pt by 60pt gives
    // a side of 60pt.
    if (region.expand.x && region.expand.y)
        return length_min(region.size.width, region.size.height);
    if (region.expand.x) return region.size.width;
    if (region.expand.y) return region.size.height;
    return fallback;
}

DiagResult<Frame> layout_body(PassContext& engine, Locator locator, StyleChain styles,
                              LayoutRegion region, const SizedShapeInput& shape) {
    SidesResolved inset = shape.inset;
    // The round share is added on top of the element's own inset. At a width of 100pt it takes
    // about 14.6pt from each side and leaves the body about 70.7pt.
    if (is_round(shape.form)) {
        for (ResolvedRelative* side : {&inset.left, &inset.top, &inset.right, &inset.bottom})
            side->ratio = side->ratio + Ratio::from(kRoundInset);
    }
    // Tested after the round share is added, so an ellipse or circle without an inset of its own
    // still takes the padding path.
    bool has_inset = !sides_rel_is_zero(inset);
    LayoutRegion pod = region;
    if (has_inset) {
        PaddingSums sums = padding_sums(inset);
        // Each axis loses the sum of its two insets, with ratios taken of the region's size. A
        // 20pt width with 15pt on both sides would come to -10pt and is raised to zero.
        pod.size.width = room(region.size.width - resolve_relative(sums.x, region.size.width));
        pod.size.height = room(region.size.height - resolve_relative(sums.y, region.size.height));
    }
    if (is_equal_sided(shape.form)) {
        AbsoluteLength side;
        // The pod copies the region's expansion flags, so on this branch equal_side finds an
        // expanded axis and does not reach its zero fallback.
        if (region.expand.x || region.expand.y) {
            side = equal_side(pod, AbsoluteLength::zero());
        } else {
            // Without expansion the body is laid out once just to be measured, then again below at
            // the chosen side. The side is the body's larger extent, capped by the pod's smaller
            // one: a 40pt by 70pt body in a 100pt by 50pt pod gets 50pt.
            Frame measured = QTRY(layout_frame(engine, *shape.body, locator, styles, pod));
            side = length_min(length_max(measured.width(), measured.height()),
                              length_min(pod.size.width, pod.size.height));
        }
        // Both axes are set to expand, which asks the body to fill the whole square and not shrink
        // to its content.
        pod = LayoutRegion{{side, side}, {true, true}};
    }
    Frame frame = QTRY(layout_frame(engine, *shape.body, locator, styles, pod));
    if (has_inset) {
        // Ratios summing to 100% or more grow the frame by the absolute parts
        // only, so that the size stays finite.
        Dimensions grown = padded_size(frame.size(), inset);
        // Insets are resolved against the grown size, since their ratios refer to the outer shape
        // and not to the body. At a grown width of 100pt, a 10% left inset moves the body by 10pt.
        Sides<AbsoluteLength> sides = sides_rel_resolve(inset, grown);
        frame_translate(frame, Point{sides.left, sides.top});
        frame.set_size(grown);
    }
    return frame;
}

Frame default_frame(const LayoutRegion& region, SizedShapeForm form) {
    // The default is 45pt by 30pt, cut down to the region where that is smaller. An equal-sided
    // form with ample room and no expansion therefore gets 30pt, and a rectangle takes the
    // region's full size on an expanded axis.
    Dimensions m{length_min(region.size.width, AbsoluteLength::pt(45.0)),
                 length_min(region.size.height, AbsoluteLength::pt(30.0))};
    if (is_equal_sided(form)) {
        AbsoluteLength side = equal_side(region, length_min(m.width, m.height));
        return frame_new_soft({side, side});
    }
    return frame_new_soft({region.expand.x ? region.size.width : m.width,
                           region.expand.y ? region.size.height : m.height});
}

// An explicit setting is kept even if it has no strokes at all. An automatic one gives an outline
// just when there is no fill, so that the shape does not vanish.
SideStrokes final_strokes(const SizedShapeInput& shape) {
    if (!shape.stroke.automatic) return shape.stroke.sides;
    if (shape.fill) return SideStrokes::splat(std::nullopt);
    return SideStrokes::splat(FixedStroke{});
}

CornerRadii resolve_radius(const CornersRel& radius, const StyleChain& styles) {
    // A corner left unset falls back to a default radius value. The corners are passed by
    // position, clockwise from the top left, so their order must not change.
    auto corner = [&](const std::optional<Relative>& c) {
        return c ? fields::resolve_relative(*c, styles) : ResolvedRelative{};
    };
    return {corner(radius.top_left), corner(radius.top_right), corner(radius.bottom_right),
            corner(radius.bottom_left)};
}

std::optional<FixedStroke> complete(const std::optional<std::optional<Stroke>>& side,
                                    const StyleChain& styles) {
    // The outer level is empty when the side was not set and the inner one when it was set to
    // none; both mean no stroke on that side.
    if (!side || !*side) return std::nullopt;
    return stroke_or_default(resolve_stroke(**side, styles));
}

template <class E>
SizedShapeInput common_fields(const E& e, const StyleChain& styles, SizedShapeForm form,
                              NodeSpan span) {
    // Radius and stroke stay at their defaults here; the callers fill in what applies to their
    // form.
    SizedShapeInput in;
    in.form = form;
    in.body = resolved_field<E, element_field_id<E>("body")>(e, styles);
    in.fill = resolved_field<E, element_field_id<E>("fill")>(e, styles);
    in.inset =
        fields::resolve_sides(resolved_field<E, element_field_id<E>("inset")>(e, styles), styles);
    in.outset =
        fields::resolve_sides(resolved_field<E, element_field_id<E>("outset")>(e, styles), styles);
    in.span = span;
    return in;
}

// A rectangle's or square's per-side stroke, folded over the chain's.
template <class E>
SizedShapeInput rect_like(const E& e, const StyleChain& styles, SizedShapeForm form,
                          NodeSpan span) {
    SizedShapeInput in = common_fields(e, styles, form, span);
    in.radius = resolve_radius(resolved_field<E, element_field_id<E>("radius")>(e, styles), styles);
    // The chain's value is read on its own so that the element's stroke can be folded over it side
    // by side.
    RectStroke outer = style_get<E, element_field_id<E>("stroke")>(styles);
    RectStroke stroke = e.stroke.is_set() ? fold_rect_stroke_sides(e.stroke.get(), outer) : outer;
    if (!stroke.is_auto()) {
        const SidesStroke& s = *stroke.custom;
        in.stroke = {false,
                     {complete(s.left, styles), complete(s.top, styles), complete(s.right, styles),
                      complete(s.bottom, styles)}};
    }
    return in;
}

// An ellipse's or circle's single stroke, on all four sides.
template <class E>
SizedShapeInput round_like(const E& e, const StyleChain& styles, SizedShapeForm form,
                           NodeSpan span) {
    SizedShapeInput in = common_fields(e, styles, form, span);
    StrokeOption outer = style_get<E, element_field_id<E>("stroke")>(styles);
    StrokeOption stroke = e.stroke.is_set() ? fold_shape_stroke(e.stroke.get(), outer) : outer;
    if (!stroke.is_auto()) {
        std::optional<FixedStroke> side;
        if (*stroke.custom) side = stroke_or_default(resolve_stroke(**stroke.custom, styles));
        // Even a stroke set to none clears the automatic flag; otherwise final_strokes would draw
        // the default outline for an unfilled shape.
        in.stroke = {false, SideStrokes::splat(side)};
    }
    return in;
}

}  // namespace

DiagResult<Frame> layout_sized_shape(PassContext& engine, Locator locator, StyleChain styles,
                                     LayoutRegion region, const SizedShapeInput& shape) {
    Frame frame = shape.body ? QTRY(layout_body(engine, locator, styles, region, shape))
                             : default_frame(region, shape.form);
    SideStrokes strokes = final_strokes(shape);
    // With neither fill nor stroke there is nothing to draw, and the frame goes back with just the
    // body, if any.
    if (!shape.fill && !strokes.left && !strokes.top && !strokes.right && !strokes.bottom)
        return frame;
    if (is_round(shape.form)) {
        // The outset enlarges the drawn ellipse but not the frame. With 5pt on all sides, a 100pt
        // by 50pt frame gets a 110pt by 60pt ellipse placed at (-5pt, -5pt).
        Sides<AbsoluteLength> outset = sides_rel_resolve(shape.outset, frame.size());
        Shape ellipse;
        ellipse.geometry = curve_ellipse({frame.width() + outset.left + outset.right,
                                          frame.height() + outset.top + outset.bottom});
        ellipse.fill = shape.fill;
        // The left side can stand for the whole outline because round_like and the automatic case
        // give all four sides the same stroke.
        ellipse.stroke = strokes.left;
        std::vector<FrameItem>& items = frame.items_mut();
        // Inserted ahead of the body's items, so that the fill precedes the content in the item
        // list and does not cover it.
        items.insert(
            items.begin(),
            FrameItem{Point{-outset.left, -outset.top},
                      FrameEntry(ShapeItem{make_rc<Shape>(std::move(ellipse)), shape.span})});
    } else {
        frame_add_box_shapes(frame, shape.fill, strokes, shape.outset, shape.radius, shape.span);
    }
    return frame;
}

DiagResult<Frame> layout_rect(const Content& rect, PassContext& engine, Locator locator,
                              StyleChain styles, LayoutRegion region) {
    TimingScope timing("layout_rect", rect.span().bits);
    return layout_sized_shape(
        engine, locator, styles, region,
        rect_like(*content_as<RectElem>(rect), styles, SizedShapeForm::Rect, rect.span()));
}

DiagResult<Frame> layout_square(const Content& square, PassContext& engine, Locator locator,
                                StyleChain styles, LayoutRegion region) {
    TimingScope timing("layout_square", square.span().bits);
    return layout_sized_shape(
        engine, locator, styles, region,
        rect_like(*content_as<SquareElem>(square), styles, SizedShapeForm::Square, square.span()));
}

DiagResult<Frame> layout_ellipse(const Content& ellipse, PassContext& engine, Locator locator,
                                 StyleChain styles, LayoutRegion region) {
    TimingScope timing("layout_ellipse", ellipse.span().bits);
    return layout_sized_shape(engine, locator, styles, region,
                              round_like(*content_as<EllipseElem>(ellipse), styles,
                                         SizedShapeForm::Ellipse, ellipse.span()));
}

// The equal sides are not enforced here: the form passed along makes layout_body or default_frame
// choose one side for both axes.
DiagResult<Frame> layout_circle(const Content& circle, PassContext& engine, Locator locator,
                                StyleChain styles, LayoutRegion region) {
    TimingScope timing("layout_circle", circle.span().bits);
    return layout_sized_shape(
        engine, locator, styles, region,
        round_like(*content_as<CircleElem>(circle), styles, SizedShapeForm::Circle, circle.span()));
}

}  // namespace quorel::layout
