/*
 * Turns layout paints and strokes into the PDF writer's own. convert_paint first gives zero sizes
 * a usable extent, then picks a route by the paint's kind: flat colour, gradient or tiling.
 * Gradients and tilings both settle which box they are relative to and take the transform from
 * that box into the item's coordinates. A gradient's transparency travels in its stops, so its
 * overall alpha stays 255. Strokes get their paint the same way and add width, caps, joins and
 * dashes. The draw state is only read, so it must already describe the item being drawn.
 */
#include "paint.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "quorel/pdf/tagging.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/visualize/color_methods.hpp"
#include "quorel/visualize/gradient.hpp"
#include "quorel/visualize/gradient_support.hpp"
#include "quorel/visualize/tiling.hpp"
#include "util.hpp"

namespace quorel::pdf {

namespace {

// Lowest byte first: 0x04030201 gives {1, 2, 3, 4}. Callers rely on this order to find the first
// channel at index 0 and alpha, or the fourth ink, at index 3.
std::array<uint8_t, 4> bytes_of(uint32_t word) {
    return {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
}

// Only NaN becomes zero; an infinity passes through unchanged.
float finite_or_zero(float v) {
    return std::isnan(v) ? 0.0f : v;
}

// A zero component is a 1 pt box side: what lets text and straight lines
// carry a gradient at all.
Dimensions normalized_size(Dimensions size) {
    // The test is for exactly zero, so negative sizes stay as they are. A horizontal line of raw
    // size 254 by 0 becomes 254 by 127, which is 2 pt by 1 pt.
    if (size.width.to_raw() == 0.0) size.width = AbsoluteLength::raw(127.0);
    if (size.height.to_raw() == 0.0) size.height = AbsoluteLength::raw(127.0);
    return size;
}

// An explicit choice wins. Left automatic, text takes its parent's box, so that a gradient runs
// across the whole container instead of starting again with each run, and other items take their
// own box.
RelativePlacement resolve_placement(Smart<RelativePlacement> relative, bool on_text) {
    if (relative.custom) return *relative.custom;
    return on_text ? RelativePlacement::Parent : RelativePlacement::Self_;
}

// From the paint's box to the item's coordinates: the identity for a paint
// relative to the item itself; for one relative to the parent, the container
// mapped back into the item.
Transform base_transform(RelativePlacement placement, const DrawState& state) {
    if (placement == RelativePlacement::Self_) return Transform::identity();
    // The item is drawn under state.transform, so its inverse has to cancel that before the
    // container's transform counts. An item moved by (10, 0) in an unmoved container gets a shift
    // of (-10, 0). A transform with no inverse, such as a scale by zero, falls back to the
    // identity.
    std::optional<Transform> inverse = state.transform.invert();
    if (!inverse) return Transform::identity();
    return transform_concat(*inverse, state.container_transform);
}

// One stop of another kind is enough to send the whole gradient through sRGB, because the stops of
// a gradient are all written in one colour space. An empty list counts as CMYK, but then there is
// no stop to write.
bool all_cmyk(std::span<const GradientStop> stops) {
    return std::all_of(stops.begin(), stops.end(),
                       [](const GradientStop& s) { return s.color.kind == ColorKind::Cmyk; });
}

bool hue_interpolated(ColorSpace space) {
    return space == ColorSpace::Oklch || space == ColorSpace::Hsl || space == ColorSpace::Hsv;
}

// First stop, then per interval the samples a hue space needs (the writer
// interpolates its stops in RGB or CMYK), then the interval's end stop.
std::vector<pdfw::GradientStop> sampled_stops(const Gradient& gradient, bool cmyk) {
    const auto& stops = gradient_stops(gradient);
    std::vector<pdfw::GradientStop> out;
    if (stops.empty()) return out;
    push_gradient_stop(cmyk, out, stops[0].color, stops[0].offset.get());
    const bool sample = hue_interpolated(gradient_space(gradient));
    for (std::size_t i = 1; i < stops.size(); ++i) {
        const double t0 = stops[i - 1].offset.get();
        const double t1 = stops[i].offset.get();
        if (sample) {
            // Both ends are included, so each interval yields 33 samples, and the first and last
            // repeat the offsets of the real stops around them. Between 0.2 and 0.6, k = 8 gives f
            // = 0.25 and t = 0.15 + 0.15 = 0.3.
            for (int k = 0; k <= 32; ++k) {
                const double f = double(k) / 32.0;
                const double t = (1.0 - f) * t0 + f * t1;
                Color c = gradient_sample_at(gradient, SamplePosition{Ratio::from(t)});
                push_gradient_stop(cmyk, out, c, t);
            }
        }
        push_gradient_stop(cmyk, out, stops[i].color, t1);
    }
    return out;
}

// Mixed stops between each pair, finer in hue spaces; equal neighbours need
// few.
std::vector<pdfw::GradientStop> conic_stops(const Gradient& gradient, bool cmyk) {
    const auto& stops = gradient_stops(gradient);
    const ColorSpace space = gradient_space(gradient);
    std::vector<pdfw::GradientStop> out;
    if (stops.empty()) return out;
    push_gradient_stop(cmyk, out, stops[0].color, stops[0].offset.get());
    for (std::size_t i = 1; i < stops.size(); ++i) {
        const Color& c0 = stops[i - 1].color;
        const Color& c1 = stops[i].color;
        const double t0 = stops[i - 1].offset.get();
        const double t1 = stops[i].offset.get();
        // Two stops at one offset form a hard edge. Mixing is skipped, since the weight would
        // divide by zero, and the push after this block still adds the second colour at the same
        // offset.
        if (t0 != t1) {
            const double step = color_eq(c0, c1) ? 0.25 : hue_interpolated(space) ? 0.005 : 0.05;
            const double s = std::min(step, t1 - t0);
            double x = t0;
            // Clamping x to t1 makes the last mix land exactly on the end stop and ends the loop.
            // From 0 to 0.12 with a step of 0.05, x takes 0.05, 0.10 and 0.12, with weights of
            // about 0.42, 0.83 and 1 for the second colour.
            while (x < t1) {
                x = std::min(x + s, t1);
                const double w = (x - t0) / (t1 - t0);
                const WeightedColor pair[2] = {{c0, float(1.0 - w)}, {c1, float(w)}};
                auto mixed = color_mix(pair, space);
                // The weights always sum to one.
                if (!mixed) throw_internal_error(mixed.error().message);
                push_gradient_stop(cmyk, out, *mixed, x);
            }
        }
        push_gradient_stop(cmyk, out, c1, t1);
    }
    return out;
}

// Only a gradient relative to the item uses the size passed in; one relative to the parent is
// measured on the container, whose size has not been through normalized_size and may be zero.
ConvertedPaint convert_gradient(const Gradient& gradient, bool on_text, const DrawState& state,
                                Dimensions size) {
    const RelativePlacement placement = resolve_placement(gradient_relative(gradient), on_text);
    const Dimensions box = placement == RelativePlacement::Parent ? state.container_size : size;
    const Transform base = base_transform(placement, state);
    const float width = finite_or_zero(to_pt(box.width));
    const float height = finite_or_zero(to_pt(box.height));
    const bool cmyk = all_cmyk(gradient_stops(gradient));
    const bool anti_alias = gradient_anti_alias(gradient);
    // The scale applies first: linear and radial gradients are described in a unit square, which
    // is stretched to the box and then moved by the base transform. Conic gradients do not use
    // this.
    const pdfw::Transform unit_to_box =
        to_pdf_transform(base).then_before(pdfw::Transform::scale(width, height));

    switch (gradient_kind(gradient)) {
        case GradientKind::linear: {
            const auto& linear = *std::get<Rc<LinearGradient>>(gradient.record);
            // A container of zero width and height gives 0 / 0, which is NaN and would spread
            // through the angle and both end points.
            double r = double(width) / double(height);
            if (std::isnan(r)) r = 0.0;
            const double theta = gradient_angle_for_aspect(linear.angle.to_rad(), r);
            // This is the extent of the unit square along the gradient's direction, so the line
            // runs just far enough to reach the opposite corner. At 45 degrees l is about 1.414
            // and dx and dy are both 1, so the line goes from (0, 0) to (1, 1).
            const double l = std::fabs(std::sin(theta)) + std::fabs(std::cos(theta));
            // fmod keeps the sign of its input, so a negative angle needs a full turn added to
            // fall into one of the quadrants below: -90 becomes 270.
            double d = std::fmod(theta * 180.0 / std::numbers::pi, 360.0);
            if (d < 0) d += 360.0;
            const double dx = l * std::cos(theta), dy = l * std::sin(theta);
            pdfw::Point start, end;
            // The line starts at the corner its direction points away from. At 135 degrees dx is
            // -1 and dy is 1, so it runs from (1, 0) to (0, 1).
            if (d <= 90.0) {
                start = {0, 0};
                end = {float(dx), float(dy)};
            } else if (d <= 180.0) {
                start = {1, 0};
                end = {float(1 + dx), float(dy)};
            } else if (d <= 270.0) {
                start = {1, 1};
                end = {float(1 + dx), float(1 + dy)};
            } else {
                start = {0, 1};
                end = {float(dx), float(1 + dy)};
            }
            pdfw::LinearGradient out{start, end, unit_to_box, sampled_stops(gradient, cmyk),
                                     anti_alias};
            return {std::move(out), 255};
        }
        case GradientKind::radial: {
            const auto& radial = *std::get<Rc<RadialGradient>>(gradient.record);
            pdfw::RadialGradient out;
            out.focal = {float(radial.focal_center.x.get()), float(radial.focal_center.y.get())};
            out.focal_radius = float(radial.focal_radius.get());
            out.center = {float(radial.center.x.get()), float(radial.center.y.get())};
            out.radius = float(radial.radius.get());
            // Centres and radii are fractions of the box, so in a box that is not square this
            // transform turns the circles into ellipses.
            out.transform = unit_to_box;
            out.stops = sampled_stops(gradient, cmyk);
            out.anti_alias = anti_alias;
            return {std::move(out), 255};
        }
        case GradientKind::conic: {
            const auto& conic = *std::get<Rc<ConicGradient>>(gradient.record);
            // The same centre is needed twice: here in raw lengths for the layout transform, and
            // below in points for the writer. The box is not scaled from a unit square, so the
            // sweep's angles are not distorted by its proportions.
            const Point center{box.width * conic.center.x.get(), box.height * conic.center.y.get()};
            // Mirrored first, then rotated, then laid over the box.
            const Transform placed = transform_concat(
                base,
                transform_concat(Transform::rotate_about(conic.angle, center),
                                 Transform::scale_about(Ratio::from(-1.0), Ratio::one(), center)));
            pdfw::SweepGradient out;
            out.center = {float(double(width) * conic.center.x.get()),
                          float(double(height) * conic.center.y.get())};
            // The sweep is a fixed full turn; the gradient's own angle is already part of the
            // placed transform.
            out.start_angle = 0;
            out.end_angle = 360;
            out.transform = to_pdf_transform(placed);
            out.stops = conic_stops(gradient, cmyk);
            out.anti_alias = anti_alias;
            return {std::move(out), 255};
        }
    }
    throw_internal_error("unknown gradient kind");
}

// The tile's frame is drawn into a stream of its own, which the pattern then repeats. The item's
// size plays no part, and a body that fails to convert ends the conversion here.
DiagResult<ConvertedPaint> convert_tiling(ExportContext& context, const Tiling& tiling,
                                          bool on_text, pdfw::Surface& surface,
                                          const DrawState& state) {
    const RelativePlacement placement = resolve_placement(tiling_relative(tiling), on_text);
    const Transform base = base_transform(placement, state);
    const Dimensions tile = tiling_size(tiling);
    const Dimensions spacing = tiling_spacing(tiling);
    pdfw::Surface content = surface.start_stream({to_pt(tile.width), to_pt(tile.height)});
    QTRY(tiling_walk(context, content, tiling));
    pdfw::Stream stream = std::move(content).finish_stream();
    pdfw::TilingPattern pattern;
    pattern.content = stream;
    pattern.transform = to_pdf_transform(base);
    // The stream covers the tile alone, while the step adds the spacing, which leaves the gap
    // between tiles. A raw width of 1270 with spacing 254 steps by 1524 / 127 = 12 pt.
    pattern.x_step = finite_or_zero(to_pt(tile.width + spacing.width));
    pattern.y_step = finite_or_zero(to_pt(tile.height + spacing.height));
    return ConvertedPaint{std::move(pattern), 255};
}

}  // namespace

void push_gradient_stop(bool cmyk, std::vector<pdfw::GradientStop>& stops, const Color& color,
                        double offset) {
    pdfw::GradientStop stop;
    // NaN has to go before the clamp, because comparisons with NaN are false and std::clamp would
    // hand it back.
    stop.offset = std::clamp(finite_or_zero(float(offset)), 0.0f, 1.0f);
    if (cmyk) {
        // For a CMYK colour the four bytes are the four inks, so b[3] is not an alpha here and the
        // stop is written as opaque.
        auto b = bytes_of(color_to_rgba8(color_to_space(color, ColorSpace::Cmyk)));
        stop.color = pdfw::Color::cmyk(b[0], b[1], b[2], b[3]);
        stop.opacity = 1.0f;
    } else {
        auto b = bytes_of(color_to_rgba8(color_to_space(color, ColorSpace::Srgb)));
        stop.color = pdfw::Color::rgb(b[0], b[1], b[2]);
        stop.opacity = float(b[3]) / 255.0f;
    }
    stops.push_back(stop);
}

ConvertedPaint convert_solid_color(const Color& color) {
    switch (color.kind) {
        // After conversion to grey the first byte alone carries the lightness, and the fourth is
        // still the alpha.
        case ColorKind::Luma: {
            auto b = bytes_of(color_to_rgba8(color_to_space(color, ColorSpace::D65Gray)));
            return {pdfw::Color::luma(b[0]), b[3]};
        }
        case ColorKind::Cmyk: {
            auto b = bytes_of(color_to_rgba8(color));
            return {pdfw::Color::cmyk(b[0], b[1], b[2], b[3]), 255};
        }
        // Every remaining colour kind is written as sRGB.
        default: {
            auto b = bytes_of(color_to_rgba8(color_to_space(color, ColorSpace::Srgb)));
            return {pdfw::Color::rgb(b[0], b[1], b[2]), b[3]};
        }
    }
}

DiagResult<ConvertedPaint> convert_paint(ExportContext& context, const Paint& paint, bool on_text,
                                         pdfw::Surface& surface, const DrawState& state,
                                         Dimensions size) {
    size = normalized_size(size);
    // The cases follow the order of the variant's alternatives. If that order changes, std::get
    // throws for a mismatched alternative.
    switch (paint.index()) {
        case 0:
            return convert_solid_color(std::get<Color>(paint));
        case 1:
            return convert_gradient(std::get<Gradient>(paint), on_text, state, size);
        default:
            return convert_tiling(context, std::get<Tiling>(paint), on_text, surface, state);
    }
}

DiagResult<pdfw::Stroke> convert_stroke(ExportContext& context, const FixedStroke& stroke,
                                        bool on_text, pdfw::Surface& surface,
                                        const DrawState& state, Dimensions size) {
    ConvertedPaint paint =
        QTRY(convert_paint(context, stroke.paint, on_text, surface, state, size));
    pdfw::Stroke out;
    // Only the paint member is moved out; the alpha beside it is still read further down.
    out.paint = std::move(paint.paint);
    out.width = to_pt(stroke.thickness);
    out.miter_limit = float(stroke.miter_limit.get());
    switch (stroke.cap) {
        case StrokeCap::Butt:
            out.cap = pdfw::LineCap::Butt;
            break;
        case StrokeCap::Round:
            out.cap = pdfw::LineCap::Round;
            break;
        case StrokeCap::Square:
            out.cap = pdfw::LineCap::Square;
            break;
    }
    switch (stroke.join) {
        case StrokeJoin::Miter:
            out.join = pdfw::LineJoin::Miter;
            break;
        case StrokeJoin::Round:
            out.join = pdfw::LineJoin::Round;
            break;
        case StrokeJoin::Bevel:
            out.join = pdfw::LineJoin::Bevel;
            break;
    }
    // Gradients and tilings arrive with 255 and so get an opacity of 1; a solid colour with alpha
    // 51 gets 0.2.
    out.opacity = float(paint.alpha) / 255.0f;
    if (stroke.dash) {
        pdfw::Dash dash;
        for (AbsoluteLength length : stroke.dash->array) dash.lengths.push_back(to_pt(length));
        dash.offset = to_pt(stroke.dash->phase);
        out.dash = std::move(dash);
    }
    return out;
}

}  // namespace quorel::pdf
