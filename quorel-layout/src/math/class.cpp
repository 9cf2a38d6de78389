// Content set as one fragment of a chosen class (`class`), and text
// operators such as sin or lim (`op`), which take their attachments as
// limits at display size when asked to.
#include "quorel/math/class.hpp"
#include "context.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/math/op.hpp"
#include "quorel/math/style.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel::layout {

namespace {

// Glyphs and frames are changed in place; a fragment of another kind is left as it is.
void set_limits(MathFragment& fragment, LimitsMode limits) {
    if (MathGlyphFragment* g = fragment.glyph()) g->limits = limits;
    if (MathFrameFragment* f = fragment.frame()) f->limits = limits;
}

}  // namespace

// The class is applied twice: as a style while the body is laid out, and on the finished fragment,
// whose own class may differ.
MathStep layout_math_class(const Content& element, MathContext& ctx, StyleChain styles) {
    TimingScope timing("math.class", element.span().bits);
    const ClassElem& e = *content_as<ClassElem>(element);
    Styles forced;
    push_style_equation_forced_class(forced, e.class_);
    const StyleChain chain = styles.chain(forced);
    MathFragment fragment = math_run_to_fragment(QTRY(math_collect_run(ctx, e.body, chain)), chain);
    if (fragment.glyph() || fragment.frame()) {
        fragment.set_math_class(e.class_);
        // A body classed as a relation takes limits at inline size too, a large one at display
        // size, and the other classes take none.
        set_limits(fragment, e.class_ == MathClass::Large      ? LimitsMode::DisplayOnly
                             : e.class_ == MathClass::Relation ? LimitsMode::Always
                                                               : LimitsMode::Never);
    }
    ctx.push(std::move(fragment));
    return std::monostate{};
}

// The text ends up as a frame fragment even when it is a single glyph, so the limits and class are
// set on the frame directly, without set_limits.
MathStep layout_math_op(const Content& element, MathContext& ctx, StyleChain styles) {
    TimingScope timing("math.op", element.span().bits);
    const OpElem& e = *content_as<OpElem>(element);
    const bool limits = resolved_field<OpElem, element_field_id<OpElem>("limits")>(e, styles);
    MathFragment laid = math_run_to_fragment(QTRY(math_collect_run(ctx, e.text, styles)), styles);
    // Read before the fragment is moved into its frame, then copied to the new fragment so that
    // scripts and accents still see the text's own measures.
    const AbsoluteLength italics = laid.italics_correction();
    const auto [top, bottom] = laid.accent_attach();
    const bool text_like = laid.is_text_like().value_or(false);
    MathFrameFragment fragment =
        frame_fragment_new(styles, math_fragment_into_frame(std::move(laid)));
    fragment.math_class = MathClass::Large;
    fragment.italics_correction = italics;
    fragment.accent_attach_top = top;
    fragment.accent_attach_bottom = bottom;
    fragment.text_like = text_like;
    // The field merely permits limits; outside display size the attachments stay scripts either
    // way.
    fragment.limits = limits ? LimitsMode::DisplayOnly : LimitsMode::Never;
    ctx.push(std::move(fragment));
    return std::monostate{};
}

}  // namespace quorel::layout
