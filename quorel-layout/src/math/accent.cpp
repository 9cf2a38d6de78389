// Accents: a mark over (or under) a base, aligned at the attachment points
// of both and stretched to a width relative to the base. The result keeps
// the base's metrics, so that scripts and further accents attach to the
// base rather than to the mark.
#include <algorithm>

#include "context.hpp"
#include "quorel/layout/math/assembly.hpp"
#include "quorel/layout/math/shared.hpp"
#include "quorel/layout/math/size.hpp"
#include "quorel/math/accent.hpp"
#include "quorel/math/style.hpp"
#include "quorel/text/font/math_constants.hpp"
#include "quorel/utils/timing.hpp"
#include "quorel/utils/utf8.hpp"

namespace quorel::layout {

// Lays out the base, then the mark, stretches the mark, and stacks both in a frame exactly as wide
// as the base. A wider mark sticks out at the sides without pushing neighbours away.
MathStep layout_accent(const Content& element, MathContext& ctx, StyleChain styles) {
    TimingScope timing("math.accent", element.span().bits);
    const AccentElem& e = *content_as<AccentElem>(element);
    const bool top = !accent_is_bottom(e.accent);

    Styles base_list;
    // Dots are dropped only under a top accent, where they would collide with the mark. Cramping
    // applies to the base in both cases.
    if (top && accent_dotless(e, styles)) base_list = dotless_styles();
    push_style_equation_math_cramped(base_list, true);
    const StyleChain base_styles = styles.chain(base_list);
    MathFragment base = QTRY(math_layout_part(ctx, e.base, base_styles));

    const MathPartFont font = math_part_font(ctx, base, styles);
    const MathConstants& c = math_constants(*font.font);
    const AbsoluteLength accent_base_height = font.em(c.accent_base_height);
    const AbsoluteLength flattened_base_height = font.em(c.flattened_accent_base_height);
    const auto [base_attach_top, base_attach_bottom] = base.accent_attach();
    const AbsoluteLength base_ascent = base.ascent();
    const AbsoluteLength base_height = base.height();
    // If the base is itself a frame, such as an inner accent, its stored base metrics are passed
    // on instead of its full height. `layout_math_attach` reads them, so scripts on a doubly
    // accented letter still sit as they would on the bare letter.
    AbsoluteLength passed_ascent = base_ascent;
    AbsoluteLength passed_descent = base.descent();
    bool text_like = false;
    if (const MathGlyphFragment* glyph = base.glyph()) text_like = !glyph->extended_shape;
    if (const MathFrameFragment* frame = base.frame()) {
        passed_ascent = frame->base_ascent;
        passed_descent = frame->base_descent;
        text_like = frame->text_like;
    }

    const Styles flattened = flattened_accent_styles();
    const StyleChain accent_styles =
        top && base_ascent > flattened_base_height ? styles.chain(flattened) : styles;
    std::string mark;
    append_utf8(mark, e.accent.c);
    MathFragment accent = QTRY(math_layout_symbol_part(ctx, mark, element.span(), accent_styles));

    const Relative size = accent_size(e, styles);
    const MathFragment::Kind kind = base.kind();
    // For other kinds of base the ratio applies to zero, and only the absolute part of the size
    // counts.
    const bool measured = kind == MathFragment::Kind::glyph || kind == MathFragment::Kind::frame ||
                          kind == MathFragment::Kind::spacing || kind == MathFragment::Kind::space;
    const AbsoluteLength width =
        resolve_em_in_math(size.length.abs, size.length.em, styles) +
        finite_length(size.ratio.get() * (measured ? base.width() : AbsoluteLength()).to_raw());
    // A mark up to half the font size too narrow is accepted: at size 10 and width 30, a 25 wide
    // variant will do. A mark that isn't a single glyph stays unstretched.
    if (MathGlyphFragment* glyph = accent.glyph())
        glyph_assembly(*glyph, ctx.engine.sink, width, font.size * 0.5, Axis::X);

    // Read after stretching, which can move the attachment point. These values must also be taken
    // before the fragments are moved into frames.
    const AbsoluteLength accent_attach = accent.accent_attach().first;
    const MathClass base_class = base.math_class();
    const AbsoluteLength base_italics = base.italics_correction();
    const AbsoluteLength base_width = base.width();
    Frame a = math_fragment_into_frame(std::move(accent));
    const AbsoluteLength accent_ascent = a.baseline().value_or(a.height());

    Point accent_at;
    AbsoluteLength base_y;
    AbsoluteLength height;
    // The mark is raised only by what the base exceeds the accent base height. With mark ascent 7,
    // base ascent 6 and limit 4.5, `base_y` is 2.5, putting the base's baseline at 8.5, 1.5 below
    // the mark's. A base of ascent 4 gives 3, and both baselines meet at 7.
    if (top) {
        accent_at = Point{base_attach_top - accent_attach, AbsoluteLength()};
        base_y = accent_ascent - std::min(base_ascent, accent_base_height);
        height = base_y + base_height;
    } else {
        // Below, the mark's baseline sits on the bottom edge of the base, and only its part under
        // that baseline adds height. `base_y` stays 0.
        accent_at = Point{base_attach_bottom - accent_attach, base_height - accent_ascent};
        height = base_height + (a.height() - accent_ascent);
    }

    Frame frame = frame_new_soft({base_width, height});
    frame.set_baseline(base_y + base_ascent);
    frame_push_frame(frame, accent_at, std::move(a));
    frame_push_frame(frame, Point{AbsoluteLength(), base_y},
                     math_fragment_into_frame(std::move(base)));

    MathFrameFragment fragment = frame_fragment_new(styles, std::move(frame));
    fragment.base_ascent = passed_ascent;
    fragment.base_descent = passed_descent;
    fragment.italics_correction = base_italics;
    fragment.accent_attach_top = base_attach_top;
    fragment.accent_attach_bottom = base_attach_bottom;
    fragment.math_class = base_class;
    fragment.text_like = text_like;
    ctx.push(std::move(fragment));
    return std::monostate{};
}

}  // namespace quorel::layout
