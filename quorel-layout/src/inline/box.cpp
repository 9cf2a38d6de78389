/*
 * Lays out a box as a single unbreakable frame, and moves finished inline frames to where the
 * surrounding text style wants them. The box's body is laid out first, then sized, grown by the
 * inset, clipped, decorated and labelled, and its baseline is set last from the final height. The
 * shift is a separate step for the caller, run on a frame that is already complete; the paragraph
 * collector does so for boxes and for the frames of inline elements.
 */
#include "quorel/layout/inline/box.hpp"

#include <cmath>

#include "../flow/fields.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/flow/block.hpp"
#include "quorel/layout/flow/fragment.hpp"
#include "quorel/layout/shapes/decoration.hpp"
#include "quorel/text/font/font.hpp"
#include "quorel/text/font/font_book.hpp"
#include "quorel/text/font/font_family.hpp"
#include "quorel/text/font/shaping_request.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel::layout {

namespace {

// A box height is automatic or relative, never a fraction, while the pod takes the wider
// `SizeSpec`.
SizeSpec height_spec(const Smart<Relative>& height) {
    return height.is_auto() ? SizeSpec::automatic() : SizeSpec::rel(*height.custom);
}

}  // namespace

DiagResult<Frame> layout_box(const Content& box, PassContext& engine, Locator locator,
                             StyleChain styles, Dimensions region) {
    const BoxElem* elem = content_as<BoxElem>(box);
    if (!elem) throw_internal_error("box layout of a non-box element");
    TimingScope timing("box", box.span().bits);

    const SizeSpec width = fields::box_width(*elem, styles);
    const Smart<Relative> height = fields::box_height(*elem, styles);
    const SidesResolved inset = fields::box_inset(*elem, styles);
    const LayoutRegion pod = unbreakable_pod(width, height_spec(height), inset, styles, region);

    const std::optional<Content>& body = elem->body.is_set() ? elem->body.get() : std::nullopt;
    // Without a body the frame starts at zero size and gets its extent only from fixed sizes and
    // the inset.
    Frame frame = frame_new_hard(Dimensions{});
    if (body) {
        frame = QTRY(layout_frame(engine, *body, locator, styles, pod));
        frame.set_kind(FrameMode::hard);
    }
    // Fixed sizes go in before the inset is added; the other way round they would overwrite the
    // grown size.
    Dimensions size = frame.size();
    if (pod.expand.x) size.width = pod.size.width;
    if (pod.expand.y) size.height = pod.size.height;
    frame.set_size(size);
    grow_by_inset(frame, inset);

    // Outset and radius are read only when clipping or decoration needs them.
    const std::optional<Paint> fill = fields::box_fill(*elem, styles);
    const SideStrokes strokes = fields::box_stroke(*elem, styles);
    std::optional<SidesResolved> outset;
    std::optional<CornerRadii> radius;
    // Resolved on first use and kept, so clipping and decoration share one lookup.
    auto get_outset = [&]() -> const SidesResolved& {
        if (!outset) outset = fields::box_outset(*elem, styles);
        return *outset;
    };
    auto get_radius = [&]() -> const CornerRadii& {
        if (!radius) radius = fields::box_radius(*elem, styles);
        return *radius;
    };
    // At this point the frame holds the body alone; fill and strokes are added after the clip.
    if (fields::box_clip(*elem, styles))
        frame_clip(frame, build_clip_curve(frame.size(), get_radius(), strokes, get_outset()));
    if (fill || strokes.left || strokes.top || strokes.right || strokes.bottom)
        frame_add_box_shapes(frame, fill, strokes, get_outset(), get_radius(), box.span());
    if (std::optional<Label> label = content_label(box)) frame_label(frame, *label);

    const ResolvedRelative baseline = fields::box_baseline(*elem, styles);
    // The ratio refers to the height with inset. A baseline of 20% on a frame 50pt high gives a
    // shift of 10pt and, with no earlier baseline, puts it 40pt from the top. A zero or non-finite
    // shift leaves the baseline as it was.
    double shift = baseline.abs.to_raw() + baseline.ratio.get() * frame.height().to_raw();
    if (!std::isfinite(shift)) shift = 0;
    if (shift != 0)
        frame.set_baseline(frame.baseline().value_or(frame.height()) - AbsoluteLength::raw(shift));
    return frame;
}

void shift_inline_frame(PassContext& engine, Frame& frame, const StyleChain& styles) {
    const AbsoluteLength size = text_size_in(styles);
    const AbsoluteLength baseline = text_baseline_in(styles).at(size);
    const std::optional<ShiftSettings> shift = text_shift_in(styles);
    if (!shift) {
        frame_translate(frame, Point{AbsoluteLength::zero(), baseline});
        return;
    }
    const bool super = shift->kind == ShiftKind::Super;
    std::optional<ScriptMetrics> metrics;
    if (engine.host) {
        const FontBook& book = engine.host->font_book();
        const FaceVariant variant = variant_from_styles(styles);
        // The first family that yields a loaded font supplies the metrics. Families that are not
        // found or fail to load are passed over.
        for (const FontFamily& family : text_font_in(styles).families) {
            auto id = font_book_select_family(book, font_family_name(family), variant);
            if (!id) continue;
            std::optional<Font> font = engine.host->font(*id);
            if (!font) continue;
            metrics = super ? font->metrics().superscript : font->metrics().subscript;
            break;
        }
    }
    // Reached without a host or when no family gave a font.
    if (!metrics)
        metrics = super ? ScriptMetrics{0.6, 0.6, 0, 0.5} : ScriptMetrics{0.6, 0.6, 0, -0.2};
    // An explicit shift replaces the vertical offset only; the horizontal one still comes from the
    // metrics. Positive offsets point up while frame coordinates grow downwards, hence the
    // subtraction: at 10pt, 0.5em moves the frame up 5pt and -0.2em moves it down 2pt.
    const double dy_em = shift->shift ? *shift->shift : metrics->vertical_offset;
    const AbsoluteLength dy = EmLength::from(dy_em).at(size);
    const AbsoluteLength dx = EmLength::from(metrics->horizontal_offset).at(size);
    frame_translate(frame, Point{dx, baseline - dy});
}

}  // namespace quorel::layout
