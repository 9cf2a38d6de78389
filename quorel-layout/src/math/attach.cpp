// A base with attachments: scripts at its four corners and limits above and
// below, placed by the font's script and limit constants; the wrappers that
// force limits or scripts; grouped primes.
#include <algorithm>
#include <optional>

#include "context.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/layout/math/shared.hpp"
#include "quorel/layout/math/size.hpp"
#include "quorel/math/attach.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/math/stretch.hpp"
#include "quorel/math/style.hpp"
#include "quorel/text/font/math_constants.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/timing.hpp"
#include "stretch.hpp"

namespace quorel::layout {

namespace {

constexpr uint64_t kMaxPrimes = 1000;

using Length = AbsoluteLength;

// Looks through any depth of nested equations, so a stretched base is still recognised inside one.
// The result refers into the argument, which must stay alive.
const Content& unwrap_equations(const Content& content) {
    const Content* at = &content;
    while (const EquationElem* eq = content_as<EquationElem>(*at)) at = &eq->body;
    return *at;
}

// Lays out one attachment and reduces it to a single fragment. Absent content gives an empty
// optional, which `Part` measures as 0.
DiagResult<std::optional<MathFragment>> layout_part(MathContext& ctx,
                                                    const std::optional<Content>& content,
                                                    StyleChain chain) {
    if (!content) return std::optional<MathFragment>();
    return std::optional<MathFragment>(
        math_run_to_fragment(QTRY(math_collect_run(ctx, *content, chain)), chain));
}

// Absent attachments measure 0 throughout.
struct Part {
    // A reference, not a copy, so the optional must outlive the `Part`.
    const std::optional<MathFragment>& f;
    Length width() const { return f ? f->width() : Length(); }
    Length ascent() const { return f ? f->ascent() : Length(); }
    Length descent() const { return f ? f->descent() : Length(); }
};

// A script meets the base with the diagonally opposite corner: one at the top right touches it
// with its bottom left.
Corner opposite(Corner corner) {
    switch (corner) {
        case Corner::top_left:
            return Corner::bottom_right;
        case Corner::bottom_right:
            return Corner::top_left;
        case Corner::top_right:
            return Corner::bottom_left;
        default:
            return Corner::top_right;
    }
}

}  // namespace

// Kerning is sampled at the two heights where base and script start to overlap vertically, and the
// larger sum wins so that neither collides. For a top corner with base ascent 8, shift 4 and
// script descent 1, the heights are 8 - 4 = 4 and 4 - 1 = 3.
Length script_kern(const MathFragment& base, const MathFragment& script, Length shift,
                   Corner corner) {
    const bool top = corner == Corner::top_left || corner == Corner::top_right;
    const Length h1 = top ? base.ascent() - shift : script.ascent() - shift;
    const Length h2 = top ? shift - script.descent() : shift - base.descent();
    auto sum = [&](Length h) {
        return math_fragment_kern_at_height(base, corner, h) +
               math_fragment_kern_at_height(script, opposite(corner), h);
    };
    return std::max(sum(h1), sum(h2));
}

// Lays out the base, decides which attachments are limits and which are scripts, computes vertical
// shifts and then horizontal extents, and places everything in one frame around the base's
// baseline. Shifts come first because corner kerning depends on them.
MathStep layout_math_attach(const Content& element, MathContext& ctx, StyleChain styles) {
    TimingScope timing("math.attach", element.span().bits);
    // Kept in a local because `e` refers into it whenever a merge took place.
    const std::optional<Content> merged = merge_attach_base(element);
    const AttachElem& e = *content_as<AttachElem>(merged ? *merged : element);

    std::optional<ResolvedRelative> stretch_size_of_base;
    // Only the requested size is noted here. It is relative to the width of the limits, which
    // aren't laid out yet, so the stretch itself waits until they are.
    if (const StretchElem* s = content_as<StretchElem>(unwrap_equations(e.base))) {
        const Relative size = stretch_size(*s, styles);
        stretch_size_of_base = ResolvedRelative{
            size.ratio, resolve_em_in_math(size.length.abs, size.length.em, styles)};
    }

    MathFragment base = math_run_to_fragment(QTRY(math_collect_run(ctx, e.base, styles)), styles);

    const Styles sup_styles = superscript_styles(styles);
    const Styles sub_styles = subscript_styles(styles);
    const StyleChain sup_chain = styles.chain(sup_styles);
    const StyleChain sub_chain = styles.chain(sub_styles);
    // The fields are resolved twice because superscripts and subscripts have different styles.
    // Only the top three are taken from the first result and the bottom three from the second.
    AttachCorners top = attach_corners(e, sup_chain);
    AttachCorners bottom = attach_corners(e, sub_chain);
    std::optional<Content> tl = std::move(top.tl), tr = std::move(top.tr), t = std::move(top.t);
    std::optional<Content> bl = std::move(bottom.bl), br = std::move(bottom.br),
                           b = std::move(bottom.b);
    const bool primed = tr && content_is<PrimesElem>(*tr);

    // Bases that are neither a glyph nor a frame take scripts only. `DisplayOnly` turns limits on
    // at display size alone.
    bool limits = false;
    if (base.glyph() || base.frame()) {
        switch (base.limits()) {
            case LimitsMode::Always:
                limits = true;
                break;
            case LimitsMode::DisplayOnly:
                limits = style_get_equation_math_size(styles) == MathSize::Display;
                break;
            case LimitsMode::Never:
                break;
        }
    }
    // Without limits, the top attachment moves to the top right corner. Primes already there stay
    // in front, so a base with a prime and an exponent 2 shows the prime, then the 2. Any other
    // top right script keeps its corner, and `t` stays above the base.
    if (t && tr && primed && !limits) {
        tr = content_concat(std::move(*tr), std::move(*t));
        t.reset();
    } else if (t && !tr && !limits) {
        tr = std::move(t);
        t.reset();
    }
    // The bottom attachment moves only if the bottom right corner is free; otherwise it remains
    // below the base.
    if (!limits && !br) {
        br = std::move(b);
        b.reset();
    }

    const std::optional<MathFragment> ft = QTRY(layout_part(ctx, t, sup_chain));
    const std::optional<MathFragment> fb = QTRY(layout_part(ctx, b, sub_chain));
    // A ratio of 100% makes the base as wide as the wider limit. This must run before the base's
    // metrics are read below, as stretching changes them.
    if (stretch_size_of_base) {
        const Length reference = std::max(Part{ft}.width(), Part{fb}.width());
        stretch_glyph(ctx, base, Axis::X, reference, *stretch_size_of_base, Length());
    }
    const std::optional<MathFragment> ftl = QTRY(layout_part(ctx, tl, sup_chain));
    const std::optional<MathFragment> ftr = QTRY(layout_part(ctx, tr, sup_chain));
    const std::optional<MathFragment> fbl = QTRY(layout_part(ctx, bl, sub_chain));
    const std::optional<MathFragment> fbr = QTRY(layout_part(ctx, br, sub_chain));

    // The constants come from the base glyph's font at its size; for other
    // bases from the current font at the frame's or the scaled text size.
    const MathGlyphFragment* base_glyph = base.glyph();
    const Font& font = base_glyph ? base_glyph->run.font : ctx.font();
    const Length size = base.font_size().value_or(
        scale_for_math_size(text_size_in(styles), EmLength::zero(), styles));
    const MathConstants& c = math_constants(font);
    auto em = [&](double v) { return finite_length(v * size.to_raw()); };
    const bool cramped = style_get_equation_math_cramped(styles);

    const Part pt{ft}, pb{fb}, ptl{ftl}, ptr{ftr}, pbl{fbl}, pbr{fbr};
    Length shift_up;
    Length shift_down;
    if (ftl || ftr || fbl || fbr) {
        const MathFrameFragment* frame = base.frame();
        // For a frame these are the stored metrics, which `layout_accent` fills from the bare
        // base, so an accent doesn't push the superscript up.
        const Length script_ascent = frame ? frame->base_ascent : base.ascent();
        const Length script_descent = frame ? frame->base_descent : base.descent();
        const bool text_like = base.is_text_like().value_or(false);
        // Left and right superscripts share one shift and so one baseline. The shift is the
        // largest demand: the font's default, a limited drop from the base's top (skipped for
        // text-like bases), and each script's bottom staying a minimum height above the baseline.
        if (ftl || ftr)
            shift_up = std::max(
                {Length(), em(cramped ? c.superscript_shift_up_cramped : c.superscript_shift_up),
                 text_like ? Length() : script_ascent - em(c.superscript_baseline_drop_max),
                 em(c.superscript_bottom_min) + ptl.descent(),
                 em(c.superscript_bottom_min) + ptr.descent()});
        // The mirror case for subscripts: the last two terms keep their tops from rising too far
        // above the baseline.
        if (fbl || fbr)
            shift_down = std::max(
                {Length(), em(c.subscript_shift_down),
                 text_like ? Length() : script_descent + em(c.subscript_baseline_drop_min),
                 pbl.ascent() - em(c.subscript_top_max), pbr.ascent() - em(c.subscript_top_max)});
        // Widens the space between a superscript and the subscript under it, raising the upper one
        // first up to its allowed bottom and splitting the rest. With bottom 3, subscript top 2,
        // minimum gap 2 and allowed bottom 3.4, the increase is 1: 0.4 goes up, then 0.3 each way,
        // so the shifts grow by 0.7 and 0.3.
        auto keep_gap = [&](const Part& sup, const Part& sub) {
            if (!sup.f || !sub.f) return;
            const Length sup_bottom = shift_up - sup.descent();
            const Length sub_top = sub.ascent() - shift_down;
            const Length gap = sup_bottom - sub_top;
            const Length gap_min = em(c.sub_superscript_gap_min);
            if (gap >= gap_min) return;
            const Length increase = gap_min - gap;
            const Length sup_part = std::clamp(
                em(c.superscript_bottom_max_with_subscript) - sup_bottom, Length(), increase);
            const Length rest = (increase - sup_part) * 0.5;
            shift_up += sup_part + rest;
            shift_down += rest;
        };
        // Both calls change the same two shifts but only ever increase them, so the gap won for
        // the left pair still holds after the right pair is handled.
        keep_gap(ptl, pbl);
        keep_gap(ptr, pbr);
    }

    // Distance from the base's baseline to the limit's own. With base ascent 7, minimum rise 1,
    // minimum gap 1 and limit descent 2, it is 7 + max(1, 1 + 2) = 10.
    const Length top_shift = ft ? base.ascent() + std::max(em(c.upper_limit_baseline_rise_min),
                                                           em(c.upper_limit_gap_min) + pt.descent())
                                : Length();
    const Length bottom_shift =
        fb ? base.descent() + std::max(em(c.lower_limit_baseline_drop_min),
                                       em(c.lower_limit_gap_min) + pb.ascent())
           : Length();

    // The base's real extents are used here, not the stored ones, so the frame also encloses an
    // accent.
    const Length ascent = std::max(
        {base.ascent(), shift_up + ptr.ascent(), shift_up + ptl.ascent(), top_shift + pt.ascent()});
    const Length descent = std::max({base.descent(), shift_down + pbr.descent(),
                                     shift_down + pbl.descent(), bottom_shift + pb.descent()});

    const Length base_width = base.width();
    const Length italics = base.italics_correction();
    // Limits follow the slant of the base: the upper one moves right by half the italics
    // correction, the lower one left by as much.
    const Length delta = italics * 0.5;
    const Length space = em(c.space_after_script);
    const Length t_half = (pt.width() - base_width) * 0.5;
    const Length b_half = (pb.width() - base_width) * 0.5;
    // `pre` and `post` values say how far a part reaches past the base's left and right edges. For
    // base width 10, upper limit 16 and italics 2, they are 3 - 1 = 2 and 3 + 1 = 4. A narrower
    // limit gives negative values, which place it inside the base's width.
    const Length t_pre = ft ? t_half - delta : Length();
    const Length t_post = ft ? t_half + delta : Length();
    const Length b_pre = fb ? b_half + delta : Length();
    const Length b_post = fb ? b_half - delta : Length();
    const Length tl_pre =
        ftl ? script_kern(base, *ftl, shift_up, Corner::top_left) + ptl.width() + space : Length();
    const Length bl_pre =
        fbl ? script_kern(base, *fbl, shift_down, Corner::bottom_left) + pbl.width() + space
            : Length();
    const Length tr_kern = ftr ? script_kern(base, *ftr, shift_up, Corner::top_right) : Length();
    // Subscripts are pulled back by the italics correction, tucking them under the slant;
    // superscripts keep the full width.
    const Length br_kern =
        fbr ? script_kern(base, *fbr, shift_down, Corner::bottom_right) - italics : Length();
    const Length tr_post = ftr ? space + ptr.width() + tr_kern : Length();
    const Length br_post = fbr ? space + pbr.width() + br_kern : Length();
    // The zero keeps the frame at least as wide as the base when the attachments are narrower.
    const Length pre = std::max({Length(), t_pre, b_pre, tl_pre, bl_pre});
    const Length post = std::max({Length(), t_post, b_post, tr_post, br_post});
    const Length width = pre + base_width + post;

    // Read before the base is moved into its frame two statements on.
    const Length base_ascent = base.ascent();
    const MathClass math_class = base.math_class();
    Frame frame = frame_new_soft({width, ascent + descent});
    frame.set_baseline(ascent);
    frame_push_frame(frame, Point{pre, ascent - base_ascent},
                     math_fragment_into_frame(std::move(base)));
    // `y` is a part's top edge. The calls below subtract its ascent from its baseline, which lies
    // the shift above or below the frame's baseline at `ascent`.
    auto place = [&](const std::optional<MathFragment>& part, Length x, Length y) {
        if (part) frame_push_frame(frame, Point{x, y}, math_fragment_into_frame(*part));
    };
    // `tl_pre` includes the space after scripts, so adding it back leaves that space to the left
    // of the script and only the kern between script and base.
    place(ftl, pre - tl_pre + space, ascent - shift_up - ptl.ascent());
    place(fbl, pre - bl_pre + space, ascent + shift_down - pbl.ascent());
    place(ftr, pre + base_width + tr_kern, ascent - shift_up - ptr.ascent());
    place(fbr, pre + base_width + br_kern, ascent + shift_down - pbr.ascent());
    place(ft, pre - t_pre, ascent - top_shift - pt.ascent());
    place(fb, pre - b_pre, ascent + bottom_shift - pb.ascent());

    MathFrameFragment fragment = frame_fragment_new(styles, std::move(frame));
    // The base's class carries over, so an operator with limits is still spaced as an operator.
    fragment.math_class = math_class;
    ctx.push(std::move(fragment));
    return std::monostate{};
}

namespace {

// Sets the mode on the finished fragment, where `layout_math_attach` later reads it through
// `base.limits()`. Fragments other than glyphs and frames pass through unchanged.
MathStep layout_with_limits(const Content& body, LimitsMode mode, MathContext& ctx,
                            StyleChain styles) {
    MathFragment fragment = math_run_to_fragment(QTRY(math_collect_run(ctx, body, styles)), styles);
    if (MathGlyphFragment* g = fragment.glyph()) g->limits = mode;
    if (MathFrameFragment* f = fragment.frame()) f->limits = mode;
    ctx.push(std::move(fragment));
    return std::monostate{};
}

}  // namespace

// With `inline` on, limits apply at every size; otherwise only at display size.
MathStep layout_math_limits(const Content& element, MathContext& ctx, StyleChain styles) {
    TimingScope timing("math.limits", element.span().bits);
    const LimitsElem& e = *content_as<LimitsElem>(element);
    const LimitsMode mode = limits_inline(e, styles) ? LimitsMode::Always : LimitsMode::DisplayOnly;
    return layout_with_limits(e.body, mode, ctx, styles);
}

MathStep layout_math_scripts(const Content& element, MathContext& ctx, StyleChain styles) {
    TimingScope timing("math.scripts", element.span().bits);
    return layout_with_limits(content_as<ScriptsElem>(element)->body, LimitsMode::Never, ctx,
                              styles);
}

// Up to four primes use one ready-made glyph. Zero or more than four are built from copies of the
// single prime.
MathStep layout_math_primes(const Content& element, MathContext& ctx, StyleChain styles) {
    TimingScope timing("math.primes", element.span().bits);
    const uint64_t count = content_as<PrimesElem>(element)->count;
    // Each prime is a frame of its own: a count from code is bounded first.
    if (count > kMaxPrimes)
        return error_at_span(element.span(), SharedString("too many primes (at most 1000)"));
    static constexpr const char* kGrouped[] = {"\u2032", "\u2033", "\u2034", "\u2057"};
    const char* text = count >= 1 && count <= 4 ? kGrouped[count - 1] : kGrouped[0];
    Content symbol = make_content(SymbolElem{SharedString(text)});
    symbol.set_span(element.span());
    if (count >= 1 && count <= 4) return layout_math_symbol(symbol, ctx, styles);

    std::vector<MathFragment> laid = QTRY(math_collect_fragments(ctx, symbol, styles));
    // Only the first fragment is used, and if the symbol produced none, an empty frame stands in.
    Frame prime =
        laid.empty() ? frame_new_soft({}) : math_fragment_into_frame(std::move(laid.front()));
    const Length w = prime.width();
    const Length baseline = prime.baseline().value_or(prime.height());
    // Each copy starts half a prime width after the last. Five primes of width w begin at 0, 0.5w,
    // 1w, 1.5w and 2w, and the last ends at 3w, which is w * (5 + 1) / 2.
    Frame frame = frame_new_soft({w * (double(count + 1) * 0.5), prime.height()});
    frame.set_baseline(baseline);
    for (uint64_t i = 0; i < count; ++i)
        frame_push_frame(frame, Point{w * (double(i) * 0.5), Length()}, prime);
    MathFrameFragment fragment = frame_fragment_new(styles, std::move(frame));
    fragment.text_like = true;
    ctx.push(std::move(fragment));
    return std::monostate{};
}

}  // namespace quorel::layout
