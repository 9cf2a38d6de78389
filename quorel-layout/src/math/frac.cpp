// Fractions and binomials: the numerator stacked over the denominator with
// a rule on the axis (the binomial without the rule, between stretched
// parentheses), side by side around a slash, or inline with its grouping
// parentheses given back.
#include <algorithm>
#include <vector>

#include "context.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/math/assembly.hpp"
#include "quorel/layout/math/shared.hpp"
#include "quorel/layout/math/size.hpp"
#include "quorel/math/frac.hpp"
#include "quorel/math/lr.hpp"
#include "quorel/math/style.hpp"
#include "quorel/text/font/math_constants.hpp"
#include "quorel/utils/timing.hpp"
#include "stretch.hpp"

namespace quorel::layout {

namespace {

// A frame without a baseline counts as all ascent, so descent_of gives zero for it.
AbsoluteLength ascent_of(const Frame& frame) {
    return frame.baseline().value_or(frame.height());
}
AbsoluteLength descent_of(const Frame& frame) {
    return frame.height() - ascent_of(frame);
}

DiagResult<Frame> part_frame(MathContext& ctx, const Content& content, const StyleChain& styles) {
    return math_fragment_into_frame(QTRY(math_layout_part(ctx, content, styles)));
}

// A glyph stretched vertically towards `target` and centred on the axis,
// also when its font cannot stretch it; anything else stays as it is.
void stretch_on_axis(MathContext& ctx, MathFragment& fragment, AbsoluteLength target,
                     AbsoluteLength shortfall) {
    // Centring has to follow the stretch, because it works from the height the glyph ends up with.
    stretch_glyph(ctx, fragment, Axis::Y, target, {Ratio::one(), AbsoluteLength()}, shortfall);
    if (MathGlyphFragment* glyph = fragment.glyph()) center_on_axis(*glyph);
}

// Numerator, gap, rule, gap and denominator add up to the frame height, and the baseline is placed
// so that the middle of the rule lies on the axis. Fractions and binomials share all of this; a
// binomial leaves the rule undrawn but keeps its thickness in the height.
MathStep layout_stacked_fraction(MathContext& ctx, const StyleChain& styles, const Content& num,
                                 std::span<const Content> denoms, bool binomial, NodeSpan span) {
    const MathConstants& c = math_constants(ctx.font());
    const bool display = style_get_equation_math_size(styles) == MathSize::Display;
    auto em = [&](double v) { return math_em(v, styles); };
    const AbsoluteLength axis = em(c.axis_height);
    const AbsoluteLength t = em(c.fraction_rule_thickness);
    const AbsoluteLength shift_up =
        em(display ? c.fraction_numerator_display_style_shift_up : c.fraction_numerator_shift_up);
    const AbsoluteLength shift_down = em(display ? c.fraction_denominator_display_style_shift_down
                                                 : c.fraction_denominator_shift_down);
    const AbsoluteLength num_min =
        em(display ? c.fraction_num_display_style_gap_min : c.fraction_numerator_gap_min);
    const AbsoluteLength denom_min =
        em(display ? c.fraction_denom_display_style_gap_min : c.fraction_denominator_gap_min);

    const Styles num_styles = numerator_styles(styles);
    Frame n = QTRY(part_frame(ctx, num, styles.chain(num_styles)));
    Content denom = empty_content();
    for (std::size_t i = 0; i < denoms.size(); ++i) {
        // A comma goes before each part but the first, so parts a, b and c become `a,b,c`, and the
        // single denominator of a fraction stays bare.
        if (i > 0) denom = content_concat(std::move(denom), math_symbol_content(",", span));
        denom = content_concat(std::move(denom), denoms[i]);
    }
    const Styles denom_styles = denominator_styles(styles);
    Frame d = QTRY(part_frame(ctx, denom, styles.chain(denom_styles)));

    // The shift runs from the baseline up to the numerator's baseline, so the rule's top edge
    // (axis plus half the thickness) and the numerator's descent come off it. With shift_up 7,
    // axis 2.5, t 1 and descent 1 the gap is 7 - 3 - 1 = 3. A deep numerator can bring this below
    // num_min, which then wins.
    const AbsoluteLength num_gap = std::max(shift_up - (axis + t * 0.5) - descent_of(n), num_min);
    // Below the rule the axis height adds to the shift, since the rule's bottom edge sits at the
    // axis minus half the thickness: shift_down 7, axis 2.5, t 1 and ascent 6 give 7 + 2 - 6 = 3.
    const AbsoluteLength denom_gap =
        std::max(shift_down + (axis - t * 0.5) - ascent_of(d), denom_min);
    const AbsoluteLength line_width = std::max(n.width(), d.width());
    // The rule is as wide as the wider part, and 0.1 em stays free on each side of it.
    const AbsoluteLength width = line_width + em(0.1) * 2.0;
    const AbsoluteLength height = n.height() + num_gap + t + denom_gap + d.height();
    const AbsoluteLength rule_y = n.height() + num_gap + t * 0.5;

    Frame frame = frame_new_soft({width, height});
    // Vertical positions grow downwards, so the baseline lies one axis height below the middle of
    // the rule.
    frame.set_baseline(rule_y + axis);
    const Point n_at{(width - n.width()) * 0.5, AbsoluteLength()};
    const Point d_at{(width - d.width()) * 0.5, height - d.height()};
    frame_push_frame(frame, n_at, std::move(n));
    frame_push_frame(frame, d_at, std::move(d));
    if (!binomial) {
        push_math_rule(frame, Point{(width - line_width) * 0.5, rule_y}, line_width, t,
                       math_rule_paint(styles), span);
        ctx.push(frame_fragment_new(styles, std::move(frame)));
        return std::monostate{};
    }

    const AbsoluteLength shortfall = em(0.1);
    // Both parentheses are laid out before the first push, so an error in either returns with no
    // piece of the binomial pushed here.
    MathFragment open = QTRY(math_layout_symbol_part(ctx, "(", span, styles));
    MathFragment close = QTRY(math_layout_symbol_part(ctx, ")", span, styles));
    stretch_on_axis(ctx, open, height, shortfall);
    stretch_on_axis(ctx, close, height, shortfall);
    ctx.push(std::move(open));
    ctx.push(frame_fragment_new(styles, std::move(frame)));
    ctx.push(std::move(close));
    return std::monostate{};
}

MathStep layout_skewed_fraction(MathContext& ctx, const StyleChain& styles, const FracElem& e,
                                NodeSpan span) {
    const MathConstants& c = math_constants(ctx.font());
    auto em = [&](double v) { return math_em(v, styles); };
    const AbsoluteLength h = em(c.skewed_fraction_horizontal_gap);
    const AbsoluteLength v = em(c.skewed_fraction_vertical_gap);
    const AbsoluteLength axis = em(c.axis_height);

    const Styles num_styles = numerator_styles(styles);
    Frame n = QTRY(part_frame(ctx, e.num, styles.chain(num_styles)));
    const Styles denom_styles = denominator_styles(styles);
    Frame d = QTRY(part_frame(ctx, e.denom, styles.chain(denom_styles)));
    AbsoluteLength total = n.height() + d.height() + v;

    MathFragment slash = QTRY(math_layout_symbol_part(ctx, "\u2044", span, styles));
    stretch_on_axis(ctx, slash, total, em(0.1));
    Frame s = math_fragment_into_frame(std::move(slash));
    // A slash taller than the parts makes the frame grow, and half of the excess goes above the
    // numerator. Parts of height 6 and 6 with v 1 make 13; a slash of 15 then gives overflow 2 and
    // moves both parts down by 1.
    const AbsoluteLength overflow = std::max(AbsoluteLength(), s.height() - total);
    total = std::max(total, s.height());

    // Centres the slash on the middle of the horizontal gap. A wide slash can start left of the
    // numerator: with n 2, h 1 and s 9 wide the offset is 2 + 0.5 - 4.5 = -2, so everything moves
    // right by left = 2 and the slash starts at 0.
    const AbsoluteLength offset = n.width() + h * 0.5 - s.width() * 0.5;
    const AbsoluteLength left = std::max(AbsoluteLength(), -offset);
    const AbsoluteLength width = std::max(n.width() + h + d.width(), offset + s.width()) + left;

    Frame frame = frame_new_soft({width, total});
    frame.set_baseline(axis + total * 0.5);
    const Point n_at{left, overflow * 0.5};
    const Point d_at{left + n.width() + h, n.height() + v + overflow * 0.5};
    const Point s_at{left + offset, total * 0.5 - s.height() * 0.5};
    frame_push_frame(frame, n_at, std::move(n));
    frame_push_frame(frame, d_at, std::move(d));
    frame_push_frame(frame, s_at, std::move(s));
    ctx.push(frame_fragment_new(styles, std::move(frame)));
    return std::monostate{};
}

// An operand that lost its grouping parentheses, given them back as a
// left-right group so that they scale with it.
Content parenthesized(const Content& operand, NodeSpan span) {
    LrElem lr;
    lr.body = content_concat(content_concat(math_symbol_content("(", span), operand),
                             math_symbol_content(")", span));
    Content group = make_content(std::move(lr));
    group.set_span(span);
    return group;
}

MathStep layout_inline_fraction(MathContext& ctx, const StyleChain& styles, const FracElem& e,
                                NodeSpan span) {
    auto operand = [&](const Content& part,
                       const Settable<bool>& flag) -> DiagResult<MathFragment> {
        // The parentheses come back only when the flag is both set and true; an unset flag leaves
        // the operand bare.
        if (flag.is_set() && flag.get())
            return math_layout_part(ctx, parenthesized(part, span), styles);
        return math_layout_part(ctx, part, styles);
    };
    MathFragment num = QTRY(operand(e.num, e.num_deparenthesized));
    MathFragment slash = QTRY(math_layout_symbol_part(ctx, "/", span, styles));
    if (MathGlyphFragment* glyph = slash.glyph()) center_on_axis(*glyph);
    MathFragment denom = QTRY(operand(e.denom, e.denom_deparenthesized));
    // Three separate fragments go to the context, not one frame as for the other two styles, and
    // only after all three were laid out without error.
    ctx.push(std::move(num));
    ctx.push(std::move(slash));
    ctx.push(std::move(denom));
    return std::monostate{};
}

}  // namespace

MathStep layout_fraction(const Content& element, MathContext& ctx, StyleChain styles) {
    TimingScope timing("math.frac", element.span().bits);
    const FracElem& e = *content_as<FracElem>(element);
    switch (frac_style(e, styles)) {
        case FracStyle::Skewed:
            return layout_skewed_fraction(ctx, styles, e, element.span());
        case FracStyle::Horizontal:
            return layout_inline_fraction(ctx, styles, e, element.span());
        case FracStyle::Vertical:
            break;
    }
    // A one-element view of e.denom without a copy; it relies on `element` staying alive during
    // the call.
    return layout_stacked_fraction(ctx, styles, e.num, std::span<const Content>(&e.denom, 1), false,
                                   element.span());
}

MathStep layout_binomial(const Content& element, MathContext& ctx, StyleChain styles) {
    TimingScope timing("math.binom", element.span().bits);
    const BinomElem& e = *content_as<BinomElem>(element);
    // The shared layout takes a contiguous span, so the lower parts are copied into a vector that
    // lives until it returns.
    const std::vector<Content> lower(e.lower.begin(), e.lower.end());
    return layout_stacked_fraction(ctx, styles, e.upper, lower, true, element.span());
}

}  // namespace quorel::layout
