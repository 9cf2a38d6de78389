// What the stacked, rooted, accented and decorated constructions share:
// laying a part out into one fragment, a symbol of one character as a
// part, the rules they draw and the constants of their fonts.
#include "context.hpp"

#include "quorel/layout/math/size.hpp"
#include "quorel/layout/value_conversions.hpp"
#include "quorel/text/font/math_constants.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/visualize/shape.hpp"

namespace quorel::layout {

// Small building blocks for constructions that assemble a frame from several parts. A part is
// collected as a run and folded into one fragment with the same styles; a symbol is first wrapped
// as content and then takes that path. math_part_font tells which font and size a finished part
// uses, so that font constants can be turned into lengths with MathPartFont::em. Errors from
// collecting a run are passed to the caller.
DiagResult<MathFragment> math_layout_part(MathContext& ctx, const Content& content,
                                          const StyleChain& styles) {
    return math_run_to_fragment(QTRY(math_collect_run(ctx, content, styles)), styles);
}

Content math_symbol_content(std::string_view text, NodeSpan span) {
    Content symbol = make_content(SymbolElem{SharedString(text)});
    symbol.set_span(span);
    return symbol;
}

DiagResult<MathFragment> math_layout_symbol_part(MathContext& ctx, std::string_view text,
                                                 NodeSpan span, const StyleChain& styles) {
    return math_layout_part(ctx, math_symbol_content(text, span), styles);
}

Paint math_rule_paint(const StyleChain& styles) {
    return paint_relative_to_parent(text_fill_in(styles));
}

// Draws a horizontal line to the right of `at`. The stroke lies evenly on both sides of it, so
// `at` is the middle of the thickness, not its top edge. Butt caps end the line exactly at
// `length`.
void push_math_rule(Frame& frame, Point at, AbsoluteLength length, AbsoluteLength thickness,
                    Paint paint, NodeSpan span) {
    FixedStroke stroke;
    stroke.paint = std::move(paint);
    stroke.thickness = finite_length(thickness.to_raw());
    stroke.cap = StrokeCap::Butt;
    stroke.join = StrokeJoin::Miter;
    stroke.dash = std::nullopt;
    stroke.miter_limit = 4.0;
    Shape shape{Point{finite_length(length.to_raw()), AbsoluteLength()}, std::nullopt,
                FillRuleMode::NonZero, std::move(stroke)};
    frame_push_item(frame, at, FrameEntry(ShapeItem{make_rc<Shape>(std::move(shape)), span}));
}

AbsoluteLength math_em(double em, const StyleChain& styles) {
    return resolve_em_in_math(AbsoluteLength(), EmLength::from(em), styles);
}

AbsoluteLength math_axis_height(const MathContext& ctx, const StyleChain& styles) {
    return math_em(math_constants(ctx.font()).axis_height, styles);
}

// For a glyph the result points to the font inside `fragment`, so it must not be used after that
// fragment is moved or destroyed. Frames carry a size but no font, so the context's font stands
// in.
MathPartFont math_part_font(const MathContext& ctx, const MathFragment& fragment,
                            const StyleChain& styles) {
    if (const MathGlyphFragment* glyph = fragment.glyph())
        return {&glyph->run.font, glyph->run.size};
    if (const MathFrameFragment* frame = fragment.frame()) return {&ctx.font(), frame->font_size};
    return {&ctx.font(), math_size_factor(styles)};
}

AbsoluteLength MathPartFont::em(double value) const {
    return finite_length(value * size.to_raw());
}

}  // namespace quorel::layout
