// Moved, rotated, scaled and skewed bodies. Moving shifts the body's frame;
// the other three draw the body under a transform about an origin, either
// purely visually or, with reflow, as the box the transformed body takes.
#include <cmath>
#include <optional>

#include "flow/fields.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/layout/block_routines.hpp"
#include "quorel/layout/flow/fragment.hpp"
#include "quorel/layout/transform_elements.hpp"
#include "quorel/text/text_direction.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel::layout {

namespace {

// Infinities and NaN become zero. layout_scale needs this when a body extent is zero: 10pt over
// 0pt is infinite and 0pt over 0pt is NaN, and both turn into a factor of 0.
double finite_or_zero(double value) {
    return std::isfinite(value) ? value : 0.0;
}

const Dimensions kUnbounded{AbsoluteLength::inf(), AbsoluteLength::inf()};

// Both axes must be finite, since rotating or skewing mixes width and height, and one infinite
// extent could spread into both sides of the resulting box.
bool finite_region(const LayoutRegion& region) {
    return region.size.width.is_finite() && region.size.height.is_finite();
}

template <class E>
Axes<FixedAlignment> transform_origin(const E& e, const StyleChain& styles) {
    Alignment origin = resolved_field<E, element_field_id<E>("origin")>(e, styles);
    // Alignments such as start depend on the text direction in the styles, so they must become
    // fixed sides before a position can be computed from them.
    return resolve_alignment_direction(origin, styles);
}

template <class E>
bool transform_reflow(const E& e, const StyleChain& styles) {
    return resolved_field<E, element_field_id<E>("reflow")>(e, styles);
}

}  // namespace

// Maps the four corners of a box at the origin through the transform and takes their extremes. The
// offset is what must be added to bring the result's top left corner to zero. For 10pt by 20pt
// turned by 90 degrees, x runs from -20pt to 0pt and y from 0pt to 10pt, so the offset is (20pt,
// 0pt) and the size 20pt by 10pt.
std::pair<Point, Dimensions> transformed_bounds(AbsoluteLength width, AbsoluteLength height,
                                                const Transform& ts) {
    const Point corners[] = {Point{}, Point{width, AbsoluteLength()},
                             Point{AbsoluteLength(), height}, Point{width, height}};
    std::optional<Point> min, max;
    for (Point corner : corners) {
        Point p = ts.apply(corner);
        // The first corner seeds both extremes. Starting from zero instead would wrongly pull the
        // origin into boxes that lie away from it.
        if (!min) {
            min = p;
            max = p;
            continue;
        }
        min = Point{length_min(min->x, p.x), length_min(min->y, p.y)};
        max = Point{length_max(max->x, p.x), length_max(max->y, p.y)};
    }
    Point offset = -*min;
    Dimensions size{(max->x + offset.x).abs(), (max->y + offset.y).abs()};
    return {offset, size};
}

// Shared tail of rotate, skew and scale. Without reflow the body is laid out once in the region
// and reflow_bounds goes unused; with reflow the region is ignored and reflow_bounds limits the
// body instead.
DiagResult<Frame> layout_transformed(PassContext& engine, Locator locator, LayoutRegion region,
                                     Dimensions reflow_bounds, StyleChain styles,
                                     const Content& body, const Transform& transform,
                                     FixedAlignment origin_x, FixedAlignment origin_y,
                                     bool reflow) {
    Frame frame = Frame::soft({});
    if (reflow) {
        // The first pass does not expand, so it yields the size the body takes by itself; the
        // second lays it out again with exactly that size as an expanded region.
        Frame natural = QTRY(layout_frame(engine, body, locator, styles,
                                          LayoutRegion{reflow_bounds, {false, false}}));
        frame = QTRY(layout_frame(engine, body, locator, styles,
                                  LayoutRegion{natural.size(), {true, true}}));
    } else {
        frame = QTRY(layout_frame(engine, body, locator, styles, region));
    }

    // The pivot is measured on the laid out frame, not on the region: the centre of a 10pt by 20pt
    // body is (5pt, 10pt).
    Point origin{fixed_alignment_position(origin_x, frame.width()),
                 fixed_alignment_position(origin_y, frame.height())};
    // Read from right to left: the pivot moves to zero, the transform applies, and the pivot moves
    // back. This keeps the pivot itself in place.
    Transform ts =
        transform_concat(transform_concat(Transform::translate(origin.x, origin.y), transform),
                         Transform::translate(-origin.x, -origin.y));

    // The frame keeps its untransformed size here, so the surrounding layout does not notice the
    // transform.
    if (!reflow) {
        frame_transform(frame, ts);
        return frame;
    }
    // The box is taken under the combined transform, pivot included. A 10pt by 20pt body turned by
    // 90 degrees about its centre covers x from -5pt to 15pt and y from 5pt to 15pt, so it is
    // shifted by (5pt, -5pt) and the frame becomes 20pt by 10pt.
    auto [offset, size] = transformed_bounds(frame.width(), frame.height(), ts);
    frame_transform(frame, ts);
    frame_translate(frame, offset);
    frame.set_size(size);
    return frame;
}

DiagResult<Frame> layout_move(const Content& move, PassContext& engine, Locator locator,
                              StyleChain styles, LayoutRegion region) {
    TimingScope timing("layout_move", move.span().bits);
    using E = MoveElem;
    const E& e = *content_as<E>(move);
    Frame frame = QTRY(layout_frame(engine, e.body, locator, styles, region));
    ResolvedRelative dx =
        fields::resolve_relative(resolved_field<E, element_field_id<E>("dx")>(e, styles), styles);
    ResolvedRelative dy =
        fields::resolve_relative(resolved_field<E, element_field_id<E>("dy")>(e, styles), styles);
    // Ratios refer to the region, not to the body: 50% in a 200pt wide region moves by 100pt. The
    // frame's size stays as it was.
    frame_translate(frame, resolve_relative_pair(dx, dy, region.size));
    return frame;
}

DiagResult<Frame> layout_rotate(const Content& rotate, PassContext& engine, Locator locator,
                                StyleChain styles, LayoutRegion region) {
    TimingScope timing("layout_rotate", rotate.span().bits);
    using E = RotateElem;
    const E& e = *content_as<E>(rotate);
    Angle angle = resolved_field<E, element_field_id<E>("angle")>(e, styles);
    Axes<FixedAlignment> origin = transform_origin(e, styles);
    // The region is turned backwards to find the space the unturned body may use. At 90 degrees a
    // region of 100pt by 200pt is measured as 200pt by 100pt. Only the size matters, so the pivot
    // can be left out.
    Dimensions bounds = kUnbounded;
    if (finite_region(region))
        bounds = transformed_bounds(region.size.width, region.size.height,
                                    Transform::rotate(angle * -1.0))
                     .second;
    return layout_transformed(engine, locator, region, bounds, styles, e.body,
                              Transform::rotate(angle), origin.x, origin.y,
                              transform_reflow(e, styles));
}

DiagResult<Frame> layout_skew(const Content& skew, PassContext& engine, Locator locator,
                              StyleChain styles, LayoutRegion region) {
    TimingScope timing("layout_skew", skew.span().bits);
    using E = SkewElem;
    const E& e = *content_as<E>(skew);
    Transform ts = Transform::skew(resolved_field<E, element_field_id<E>("ax")>(e, styles),
                                   resolved_field<E, element_field_id<E>("ay")>(e, styles));
    Axes<FixedAlignment> origin = transform_origin(e, styles);
    Dimensions bounds = kUnbounded;
    if (finite_region(region))
        bounds = transformed_bounds(region.size.width, region.size.height, ts).second;
    return layout_transformed(engine, locator, region, bounds, styles, e.body, ts, origin.x,
                              origin.y, transform_reflow(e, styles));
}

DiagResult<Frame> layout_scale(const Content& scale, PassContext& engine, Locator locator,
                               StyleChain styles, LayoutRegion region) {
    TimingScope timing("layout_scale", scale.span().bits);
    using E = ScaleElem;
    const E& e = *content_as<E>(scale);
    Smart<ScaleAmount> x = resolved_field<E, element_field_id<E>("x")>(e, styles);
    Smart<ScaleAmount> y = resolved_field<E, element_field_id<E>("y")>(e, styles);
    // An auto axis copies the factor of the other one, so at least one axis has to supply a
    // factor.
    if (x.is_auto() && y.is_auto())
        return error_at_span(scale.span(), SharedString("x and y cannot both be auto"));

    // The body's natural size, measured once and only for a length factor.
    std::optional<Dimensions> natural;
    // A ratio is the factor itself, while a length is divided by the body's natural extent on that
    // axis: 5pt over a 10pt wide body gives 0.5.
    auto factor = [&](const ScaleAmount& amount, Axis axis) -> DiagResult<double> {
        if (const Ratio* ratio = std::get_if<Ratio>(&amount.amount))
            return finite_or_zero(ratio->get());
        if (!natural) {
            Frame measured = QTRY(layout_frame(engine, e.body, locator, styles,
                                               LayoutRegion{region.size, {false, false}}));
            natural = measured.size();
        }
        AbsoluteLength target = fields::resolve_length(std::get<Length>(amount.amount), styles);
        AbsoluteLength extent = axis == Axis::X ? natural->width : natural->height;
        // An empty body has no extent to scale: no factor rather than an
        // infinite one.
        return finite_or_zero(target.to_raw() / extent.to_raw());
    };
    std::optional<double> fx, fy;
    if (!x.is_auto()) fx = QTRY(factor(*x.custom, Axis::X));
    if (!y.is_auto()) fy = QTRY(factor(*y.custom, Axis::Y));
    // The check for two auto axes guarantees that one of the optionals is set, so the fallback
    // dereference is valid.
    double sx = fx ? *fx : *fy;
    double sy = fy ? *fy : *fx;

    // Divides the region by the factor: 200pt at factor 2 leaves 100pt for the body. A factor of 0
    // gives an infinite quotient, which becomes 0pt, and a negative factor would give a negative
    // extent without abs.
    auto bound = [](AbsoluteLength extent, double f) {
        if (!extent.is_finite()) return extent;
        double inverse = 1.0 / f;
        if (std::isnan(inverse)) inverse = 0.0;
        return AbsoluteLength::raw(finite_or_zero(extent.to_raw() * inverse)).abs();
    };
    // Scaling does not mix the axes, so an infinite height stays infinite while the width is still
    // bounded, unlike in rotate and skew.
    Dimensions bounds{bound(region.size.width, sx), bound(region.size.height, sy)};
    Axes<FixedAlignment> origin = transform_origin(e, styles);
    return layout_transformed(engine, locator, region, bounds, styles, e.body,
                              Transform::scale(Ratio::from(sx), Ratio::from(sy)), origin.x,
                              origin.y, transform_reflow(e, styles));
}

}  // namespace quorel::layout
