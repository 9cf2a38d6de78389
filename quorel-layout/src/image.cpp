// Image layout: the area the image gets from its region and natural size,
// and the image fitted into it (covering and clipped, contained, or
// stretched).
#include <algorithm>
#include <cmath>

#include "quorel/diag/sink.hpp"
#include "quorel/layout/block_routines.hpp"
#include "quorel/utils/timing.hpp"
#include "quorel/visualize/curve.hpp"
#include "quorel/visualize/image/decoded.hpp"
#include "quorel/visualize/image/image_elem.hpp"

namespace quorel::layout {

namespace {

// The filters an SVG image may leave out when drawn too large, with the
// figures of their bounds.
struct CostlyFilter {
    // One member pointer serves two flag sets: the warning loop applies it to `costs.embedded` for
    // inner images and to `kinds` for the image itself.
    bool SvgFiltersLeftOut::*kind;
    // `figure` and `fewer` are message text only; which filters go is decided by
    // `svg_filters_too_costly`. An empty `fewer` drops the second half of the hint.
    std::string_view what, figure, fewer;
    bool plural = false;
};
constexpr CostlyFilter kCostlyFilters[] = {
    {&SvgFiltersLeftOut::turbulence, "turbulence", "8,000,000 pixel octaves",
     "its turbulence fewer octaves"},
    {&SvgFiltersLeftOut::convolution, "convolution", "200,000,000 pixel taps",
     "its convolution a smaller kernel"},
    {&SvgFiltersLeftOut::morphology, "morphology", "1,000,000 pixel passes",
     "it fewer morphology filters"},
    {&SvgFiltersLeftOut::blur, "Gaussian blur", "25,000,000 pixel passes",
     "it fewer Gaussian blurs"},
    {&SvgFiltersLeftOut::lighting, "lighting", "40,000,000 pixel passes",
     "it fewer lighting filters"},
    {&SvgFiltersLeftOut::filters, "filters", "16,000,000 pixels", "", true},
};

// Catches 0/0 and zero times infinity, which empty images or unbounded regions produce. Infinities
// pass through, so a later `std::min` can still pick a finite bound.
double nan_to_zero(double value) {
    return std::isnan(value) ? 0.0 : value;
}

}  // namespace

// Two sizes are worked out: `tw` by `th` is the area the frame ends up with, `iw` by `ih` the size
// the image is drawn at, which may be larger or smaller.
DiagResult<Frame> layout_image(const Content& image, PassContext& engine, Locator,
                               StyleChain styles, LayoutRegion region) {
    TimingScope timing("layout_image", image.span().bits);
    const ImageElem& e = *content_as<ImageElem>(image);
    Rc<DecodedImage> decoded = QTRY(load_element_image(image, engine, styles));

    const double nw = decoded->width();
    const double nh = decoded->height();
    const double ratio = nan_to_zero(nw / nh);
    const double w = region.size.width.to_raw();
    const double h = region.size.height.to_raw();

    double tw = w;
    double th = h;
    // With one axis fixed, the other follows the image's ratio but stays within the region: a
    // width of 400 at ratio 2 gives a height of 200, or less if the region is lower.
    if (region.expand.x && !region.expand.y) {
        th = std::min(h, nan_to_zero(w / ratio));
    } else if (!region.expand.x && region.expand.y) {
        tw = std::min(w, nan_to_zero(h * ratio));
    } else if (!region.expand.x && !region.expand.y) {
        // Without a stated resolution a pixel counts as one point. 300 pixels at 150 dpi come out
        // 2 inches wide.
        const double dpi = decoded->dpi().value_or(72.0);
        const double natural_w = nan_to_zero(nw / dpi * AbsoluteLength::kRawPerInch);
        const double natural_h = nan_to_zero(nh / dpi * AbsoluteLength::kRawPerInch);
        // The third bound keeps the ratio when the other axis is the tight one. A natural 400 by
        // 200 in a region of 300 by 100 gives a width of min(400, 300, 200) = 200 and a height of
        // min(200, 100, 150) = 100.
        tw = std::min({natural_w, w, nan_to_zero(h * ratio)});
        th = std::min({natural_h, h, nan_to_zero(w / ratio)});
    }

    // Comparing with the region instead of the target is enough: for finite, nonzero sizes the
    // target is either the whole region or already has the image's ratio.
    const bool wide = ratio > w / h;
    double iw = tw;
    double ih = th;
    const ImageFitMode fit = image_fit(e, styles);
    // At ratio 2 in a target of 100 by 100, covering draws 200 by 100 and containing draws 100 by
    // 50. Stretching keeps the target's size, whatever the ratio.
    if (fit == ImageFitMode::Cover) {
        if (wide) {
            iw = nan_to_zero(ratio * th);
        } else {
            ih = nan_to_zero(tw / ratio);
        }
    } else if (fit == ImageFitMode::Contain) {
        if (wide) {
            ih = nan_to_zero(tw / ratio);
        } else {
            iw = nan_to_zero(ratio * th);
        }
    }

    // librsvg fills a filter region pixel by pixel, one pixel a point.
    if (decoded->kind() == DecodedImageKind::Svg) {
        auto warn = [&](std::string message, std::string hint) {
            Diagnostic warning;
            warning.span = image.span();
            warning.severity = Severity::warning;
            warning.message = SharedString(message);
            warning.hints = SharedVector<SharedString>{SharedString(hint)};
            if (engine.sink) engine.sink->warn(std::move(warning));
        };
        const SvgFilterCosts& costs = decoded->svg()->filter_costs();
        if (costs.oversized_kernels > 0)
            warn("the SVG image's convolution was left out: its kernel is too large to be drawn",
                 "give each convolution at most 400 kernel entries, as many as its order asks for");
        // The area in square points is that of the drawn size, so parts of a covering image that
        // are clipped away later count too.
        const double area = (iw / AbsoluteLength::kRawPerPt) * (ih / AbsoluteLength::kRawPerPt);
        const SvgFiltersLeftOut kinds = svg_filters_too_costly(costs, area);
        // An SVG image inside it is drawn at its own size, and was bounded at that.
        for (const CostlyFilter& filter : kCostlyFilters) {
            const std::string what(filter.what), figure(filter.figure), fewer(filter.fewer);
            const std::string were = filter.plural ? " were" : " was";
            const std::string it = filter.plural ? " they" : " it";
            // Flags of inner images only lead to a warning here; whether the image is replaced
            // below depends on `kinds` alone.
            if (costs.embedded.*filter.kind)
                warn("the " + what + " of an SVG image inside the SVG image" + were +
                         " left out: drawn at its own size" + it + " would take more than " +
                         figure,
                     "give the inner image a smaller size" + (fewer.empty() ? "" : " or " + fewer));
            if (kinds.*filter.kind)
                warn("the SVG image's " + what + were + " left out: drawn this large" + it +
                         " would take more than " + figure,
                     "draw the image smaller" + (fewer.empty() ? "" : " or give " + fewer));
        }
        if (kinds.any()) {
            // This has to happen before the frame is built, so that the image item holds the
            // lighter image. Alt text and scaling are carried over.
            DataLoadResult<Rc<DecodedSvg>> lighter = svg_without_filters(*decoded->svg(), kinds);
            if (!lighter) return error_at_span(image.span(), lighter.error().message);
            decoded = decoded_image_new(*std::move(lighter), decoded->alt(), decoded->scaling());
        }
    }

    const Dimensions drawn{AbsoluteLength::raw(iw), AbsoluteLength::raw(ih)};
    const Dimensions target{AbsoluteLength::raw(tw), AbsoluteLength::raw(th)};
    Frame frame = frame_new_soft(drawn);
    frame_push_item(frame, Point{}, FrameEntry(ImageItem{decoded, drawn, image.span()}));
    // Centering splits the difference evenly: an image 200 wide in a target 100 wide starts at
    // -50.
    frame_resize(frame, target, FixedAlignment::Center, FixedAlignment::Center);
    constexpr double kTolerance = AbsoluteLength::kTolerance;
    // The tolerance avoids a clip for mere rounding differences. Written as a negated "fits", the
    // test also clips when a size is NaN.
    if (fit == ImageFitMode::Cover && !(tw + kTolerance >= iw && th + kTolerance >= ih))
        frame_clip(frame, curve_rect(target));
    return frame;
}

}  // namespace quorel::layout
