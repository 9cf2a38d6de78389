/*
 * Lays out repeated content and content that depends on the available size, and wraps cell bodies
 * in padding and alignment. The repeat routine lays its body out once, computes how many copies
 * fit the region's width, then places them as one joined text run if the piece is a lone run, or
 * else as separate frames. The size routine calls the element's function with the region's
 * dimensions and lays out the result over the same regions. The cell helper only builds content
 * and lays nothing out. They share no state, and failures of nested calls are passed up to the
 * caller.
 */
#include "quorel/layout/rules/layout_routines.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "../flow/fields.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/context.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/layout/flow/fragment.hpp"
#include "quorel/layout/pad_element.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/query/layout_function.hpp"
#include "quorel/text/math_length.hpp"
#include "quorel/text/text_run.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel::layout {

namespace {

// A count as an unsigned integer: nothing for a negative or undefined one,
// the largest value for one beyond the range.
uint64_t saturating_count(double count) {
    // Written as a negated comparison so that NaN, for which every ordering test is false, also
    // gives zero.
    if (!(count > 0)) return 0;
    // The bound is two to the 64th, the first double too large for the type. Casting such a value
    // would be undefined behaviour, so it is caught first.
    if (count >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(count);
}

// Turns an undefined result such as 0/0 into zero; infinities pass through unchanged.
double or_zero(double value) {
    return std::isnan(value) ? 0.0 : value;
}

// The piece's only item when it is a text run, possibly inside plain groups,
// with its place in the piece.
std::optional<std::pair<Point, const TextRun*>> sole_text_run(const Frame& piece) {
    // Sums the positions of the items passed on the way down, so the result is relative to the
    // outermost piece. The returned pointer refers into the piece, which must outlive it.
    Point at = Point::zero();
    const Frame* frame = &piece;
    // Looks at the piece itself and at most three nested groups; a deeper run counts as not found.
    for (int depth = 0; depth < 4; ++depth) {
        if (frame->item_count() != 1) return std::nullopt;
        const FrameItem& item = frame->items()[0];
        at = at + item.first;
        if (const TextRun* run = item.second.text()) return std::pair{at, run};
        const GroupEntry* group = item.second.group();
        // Stepping through a group drops it, so it may carry nothing that matters: a transform
        // would make the summed position wrong, and a clip, label or parent would be lost.
        if (!group || !group->transform.is_identity() || group->clip || group->label ||
            group->parent)
            return std::nullopt;
        frame = &group->frame;
    }
    return std::nullopt;
}

// `copies` of a run in one, each `step` after the one before: a leader of
// dots is then one text operation in the output instead of one per dot.
// Nothing when the repeated text would outgrow the glyphs' text offsets.
std::optional<Rc<TextRun>> repeated_run(const TextRun& run, uint64_t copies, double step) {
    const std::string_view text = run.text.view();
    const double size = run.size.to_raw();
    // Glyph ranges are 16-bit offsets into the text, so the joined text may not exceed 65535
    // bytes. The size is a divisor below and must be positive.
    if (run.glyphs.empty() || !(size > 0) || text.size() * copies > UINT16_MAX) return std::nullopt;
    double width = 0.0;
    for (const PlacedGlyph& glyph : run.glyphs) width += glyph.x_advance;
    // For example, a step of 12 at size 10 is 1.2 em; with glyphs 1 em wide in total, 0.2 em is
    // added.
    const double spacing = step / size - width;  // in em, after each copy but the last
    // Starts from a full copy so that the run's other properties carry over; just the glyphs and
    // the text are replaced.
    TextRun repeated = run;
    std::string joined;
    joined.reserve(text.size() * copies);
    repeated.clear_glyphs();
    repeated.glyphs.reserve(run.glyphs.size() * copies);
    for (uint64_t i = 0; i < copies; ++i) {
        // The length before appending is where this copy's text begins. A one-byte dot repeated
        // three times gets the ranges 0 to 1, 1 to 2 and 2 to 3.
        const auto shift = static_cast<uint16_t>(joined.size());
        joined += text;
        for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
            PlacedGlyph glyph = run.glyphs[g];
            glyph.range_start = static_cast<uint16_t>(glyph.range_start + shift);
            glyph.range_end = static_cast<uint16_t>(glyph.range_end + shift);
            repeated.push_glyph(glyph, run.span(g), run.shift(g));
        }
        // Widening the last glyph puts the next copy exactly one step further on. The final copy
        // is left alone, so the run ends with its last glyph.
        if (i + 1 < copies) repeated.glyphs.back().x_advance += spacing;
    }
    repeated.text = SharedString(std::move(joined));
    return make_rc<TextRun>(std::move(repeated));
}

}  // namespace

// Fills the region's width with copies of the body, the height being that of one copy.
DiagResult<Frame> layout_repeat(const Content& repeat, PassContext& engine, Locator locator,
                                StyleChain styles, LayoutRegion region) {
    TimingScope timing("layout_repeat", repeat.span().bits);
    using E = RepeatElem;
    const E& e = *content_as<E>(repeat);
    Frame piece = QTRY(
        layout_frame(engine, e.body, locator, styles, LayoutRegion{region.size, {false, false}}));

    // An infinite width would have no finite number of copies, so it is reported as an error.
    AbsoluteLength width = region.size.width;
    if (!width.is_finite() || !piece.height().is_finite())
        return error_at_span(repeat.span(), SharedString("repeat with no size restrictions"));

    Frame frame = frame_new_soft({width, piece.height()});
    if (piece.baseline()) frame.set_baseline(piece.baseline());

    double gap =
        resolve_em_in_math(resolved_field<E, element_field_id<E>("gap")>(e, styles), styles)
            .to_raw();
    bool justify = resolved_field<E, element_field_id<E>("justify")>(e, styles);
    double piece_width = piece.width().to_raw();
    // There is one gap fewer than there are copies, so one gap is added to the width before
    // dividing. Width 100, piece 10 and gap 2 give 102 / 12, hence 8 copies with 6 left over.
    double total = or_zero(width.to_raw() + gap);
    double unit = or_zero(piece_width + gap);
    double count = std::floor(total / unit);
    double rest = std::fmod(total, unit);
    // Shares the rest among the gaps: in the example 6 / 7 is added to each, and 8 pieces with 7
    // gaps of about 2.857 fill 100. With a single copy the divisor is zero, but then no second
    // copy uses the gap.
    if (justify) gap += or_zero(rest / (count - 1.0));

    double offset = 0.0;
    // A single copy has no gap to stretch, so it follows the alignment even when justified.
    if (!justify || count == 1.0) {
        switch (fields::flow_alignment(styles).x) {
            case FixedAlignment::Start:
                break;
            case FixedAlignment::Center:
                offset = rest / 2.0;
                break;
            case FixedAlignment::End:
                offset = rest;
                break;
        }
    }

    // A piece without width would never fill the line, so the frame is left empty.
    if (piece_width > 0) {
        uint64_t copies = std::min<uint64_t>(saturating_count(count), 1000);
        if (copies > 1) {
            if (auto sole = sole_text_run(piece)) {
                // The step includes the justified gap, so the joined run spaces its copies as the
                // loop below would.
                if (auto run = repeated_run(*sole->second, copies, piece_width + gap)) {
                    frame_push_item(
                        frame,
                        Point{AbsoluteLength::raw(offset), AbsoluteLength::zero()} + sole->first,
                        FrameEntry(std::move(*run)));
                    return frame;
                }
            }
        }
        // Used for a single copy, for a piece that is not one plain run, and for text too long to
        // join.
        for (uint64_t i = 0; i < copies; ++i) {
            frame_push_frame(frame, Point{AbsoluteLength::raw(offset), AbsoluteLength::zero()},
                             piece);
            offset += piece_width + gap;
        }
    }
    return frame;
}

// The function gets one unnamed argument, a dictionary of width and height, and whatever it
// returns is displayed and laid out.
DiagResult<Fragment> layout_with_size_callback(const Content& layout, PassContext& engine,
                                               Locator locator, StyleChain styles,
                                               LayoutRegions regions) {
    const LayoutElem& e = *content_as<LayoutElem>(layout);
    Context context{content_location(layout), styles};
    Dictionary size = dictionary_new();
    dictionary_insert(size, SharedString("width"), Value(Length::from_abs(regions.size.width)));
    // The height is taken from the regions' full height, not from the current size as the width
    // is.
    dictionary_insert(size, SharedString("height"), Value(Length::from_abs(regions.full)));
    SharedVector<ArgumentItem> items;
    items.push_back(ArgumentItem{std::nullopt, Value(std::move(size)), e.func.span, e.func.span});
    Value value = QTRY(call_function(e.func, engine, context,
                                     Arguments::from_items(e.func.span, std::move(items))));
    return layout_fragment(engine, display_value(std::move(value)), locator, styles, regions);
}

// Padding goes on first and the alignment styles wrap it, so they also reach the padded content.
// With no inset and no alignment the body comes back as it was.
Content pad_and_align_cell(Content body, const Smart<SidesRel>& inset,
                           std::optional<Alignment> alignment) {
    // An absent side counts as zero, so an inset with no effective side adds no padding element.
    auto zero = [](const std::optional<Relative>& side) { return !side || side->is_zero(); };
    if (!inset.is_auto()) {
        const SidesRel& sides = *inset.custom;
        if (!(zero(sides.left) && zero(sides.top) && zero(sides.right) && zero(sides.bottom))) {
            PadElem pad;
            pad.left.set(sides.left.value_or(Relative{}));
            pad.top.set(sides.top.value_or(Relative{}));
            pad.right.set(sides.right.value_or(Relative{}));
            pad.bottom.set(sides.bottom.value_or(Relative{}));
            pad.body = std::move(body);
            body = make_content(std::move(pad));
        }
    }
    if (alignment) body = content_with_styles(std::move(body), fields::align_styles(*alignment));
    return body;
}

}  // namespace quorel::layout
