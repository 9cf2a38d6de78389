// Roots: the radical sign stretched to the radicand, the rule over the
// radicand and the index in the crook of the sign.
#include <algorithm>

#include "context.hpp"
#include "quorel/layout/math/assembly.hpp"
#include "quorel/math/root.hpp"
#include "quorel/math/style.hpp"
#include "quorel/text/font/math_constants.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel::layout {

// Builds a root as a single frame and pushes it to the context. The radicand is laid out first
// because its height sets the target for the sign; the finished sign then gives the real gap, and
// the index is placed last against the resulting ascent and descent. Positions are worked out from
// the baseline and turned into offsets from the top of the frame just before the parts are pushed.
MathStep layout_root(const Content& element, MathContext& ctx, StyleChain styles) {
    TimingScope timing("math.root", element.span().bits);
    const RootElem& e = *content_as<RootElem>(element);
    const NodeSpan span = element.span();

    // Only the radicand is cramped; the sign and the index start from the outer styles.
    Styles cramped;
    push_style_equation_math_cramped(cramped, true);
    const StyleChain radicand_styles = styles.chain(cramped);
    MathRun run = QTRY(math_collect_run(ctx, e.radicand, radicand_styles));
    // Has to be asked before the run is moved into a fragment.
    const bool multiline = math_run_is_multiline(run);
    MathFragment radicand = math_run_to_fragment(std::move(run), radicand_styles);
    const MathPartFont radicand_font = math_part_font(ctx, radicand, radicand_styles);
    Frame r = math_fragment_into_frame(std::move(radicand));
    if (multiline) {
        // Centred on the axis before the sign is fitted to it.
        const AbsoluteLength axis = radicand_font.em(math_constants(ctx.font()).axis_height);
        r.set_baseline(r.height() * 0.5 + axis);
    }
    const AbsoluteLength r_ascent = r.baseline().value_or(r.height());

    MathFragment sign = QTRY(math_layout_symbol_part(ctx, "\u221A", span, styles));
    // `font` points into `sign`, so the constants are read as lengths before the sign is stretched
    // and moved away.
    const MathPartFont font = math_part_font(ctx, sign, styles);
    const MathConstants& c = math_constants(*font.font);
    const AbsoluteLength t = font.em(c.radical_rule_thickness);
    const AbsoluteLength extra_ascender = font.em(c.radical_extra_ascender);
    const AbsoluteLength kern_before = font.em(c.radical_kern_before_degree);
    const AbsoluteLength kern_after = font.em(c.radical_kern_after_degree);
    const double raise_ratio = finite_or_zero(c.radical_degree_bottom_raise_percent);
    const bool display = style_get_equation_math_size(styles) == MathSize::Display;
    const AbsoluteLength g =
        font.em(display ? c.radical_display_style_vertical_gap : c.radical_vertical_gap);

    Paint paint = math_rule_paint(styles);
    if (MathGlyphFragment* glyph = sign.glyph()) {
        // The sign must cover the radicand, the rule and the smallest gap, with no shortfall
        // allowed.
        glyph_assembly(*glyph, ctx.engine.sink, r.height() + t + g, AbsoluteLength(), Axis::Y);
        // The rule takes the sign's own fill so that both match; the text fill serves when the
        // sign is not a glyph.
        paint = glyph->run.fill;
    }
    Frame s = math_fragment_into_frame(std::move(sign));

    std::optional<Frame> index;
    if (std::optional<Content> content = root_index(e, styles)) {
        Styles sizes;
        push_style_equation_math_size(sizes, MathSize::ScriptScript);
        const StyleChain chain = styles.chain(sizes);
        index = math_fragment_into_frame(QTRY(math_layout_part(ctx, *content, chain)));
    }

    // A sign taller than needed shares its excess above and below the radicand. With sign 30, rule
    // 1, radicand 20 and g 3, the gap is 6, which leaves 3 below. The gap does not fall under g.
    const AbsoluteLength gap = std::max(g, (s.height() - t - r.height() + g) * 0.5);
    const AbsoluteLength sign_ascent = r_ascent + gap + t;
    const AbsoluteLength descent = s.height() - sign_ascent;
    AbsoluteLength ascent = sign_ascent + extra_ascender;
    AbsoluteLength raise;
    AbsoluteLength extent;
    if (index) {
        raise = finite_length(raise_ratio * (ascent - descent).to_raw());
        extent = kern_before + index->width() + kern_after;
        ascent = std::max(ascent, raise + index->height());
    }
    // A strongly negative kern after the index can make `extent` negative. The sign then stays at
    // 0 and the index moves right instead: with kerns 2 and -8 and an index 3 wide, extent is -3
    // and the index starts at 5.
    const AbsoluteLength x0 = std::max(extent, AbsoluteLength());
    const AbsoluteLength x1 = x0 + s.width();

    Frame frame = frame_new_soft({r.width() + x1, ascent + descent});
    frame.set_baseline(ascent);
    const AbsoluteLength r_top = ascent - r_ascent;
    if (index) {
        const Point at{kern_before - std::min(extent, AbsoluteLength()),
                       ascent - raise - index->height()};
        frame_push_frame(frame, at, std::move(*index));
    }
    frame_push_frame(frame, Point{x0, r_top - gap - t}, std::move(s));
    // The rule starts at the sign's right edge. Half its thickness is added because push_math_rule
    // expects the middle of the line, so its top edge meets the top of the sign.
    push_math_rule(frame, Point{x1, r_top - gap - t * 0.5}, r.width(), t, std::move(paint), span);
    frame_push_frame(frame, Point{x1, r_top}, std::move(r));
    ctx.push(frame_fragment_new(styles, std::move(frame)));
    return std::monostate{};
}

}  // namespace quorel::layout
