// Lines over and under content, and braces, brackets, parentheses and
// tortoise shell brackets stretched along it with an optional annotation
// beyond them.
#include <span>
#include <vector>

#include "context.hpp"
#include "quorel/layout/math/assembly.hpp"
#include "quorel/layout/math/shared.hpp"
#include "quorel/layout/math/size.hpp"
#include "quorel/math/style.hpp"
#include "quorel/math/underover.hpp"
#include "quorel/text/font/math_constants.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel::layout {

namespace {

// Places marks above or below math content through two shared routines: one draws a straight rule
// at distances taken from the font, the other stretches a glyph to the content's width and stacks
// it with the annotation's rows. Thin entry functions choose the side and, for stretched marks,
// the glyph. A table pairs element records with these entries, and the lookup at the end searches
// it. Either shared routine ends by pushing one finished frame fragment into the MathContext it
// was given.
enum class Position : uint8_t { Over, Under };

// The frame keeps the content's width and grows in height by the separation, the rule and the gap
// together; the side decides whether that extra height lies above or below the content.
MathStep layout_line_decoration(MathContext& ctx, const StyleChain& styles, const Content& body,
                                NodeSpan span, Position position) {
    const bool over = position == Position::Over;
    // Only a line above cramps the body; for a line below this list stays empty. It must outlive
    // the chain made from it, which points at its entries.
    Styles cramped;
    if (over) push_style_equation_math_cramped(cramped, true);
    const StyleChain body_styles = styles.chain(cramped);
    MathFragment content = QTRY(math_layout_part(ctx, body, body_styles));

    const MathPartFont font = math_part_font(ctx, content, styles);
    const MathConstants& c = math_constants(*font.font);
    const AbsoluteLength sep =
        font.em(over ? c.overbar_extra_ascender : c.underbar_extra_descender);
    const AbsoluteLength bar = font.em(over ? c.overbar_rule_thickness : c.underbar_rule_thickness);
    const AbsoluteLength gap = font.em(over ? c.overbar_vertical_gap : c.underbar_vertical_gap);
    const AbsoluteLength extra = sep + bar + gap;

    // Everything needed from the content is read here, because it is moved into the frame further
    // down.
    const AbsoluteLength width = content.width();
    const AbsoluteLength height = content.height();
    const AbsoluteLength italics = content.italics_correction();
    const MathClass math_class = content.math_class();
    const bool text_like = content.is_text_like().value_or(false);
    AbsoluteLength rule_y;
    AbsoluteLength content_y;
    AbsoluteLength baseline;
    AbsoluteLength length = width;
    if (over) {
        // The rule is placed by its centre line, hence half its thickness. With separation 1, rule
        // 1, gap 3 and content height 10, the centre is at 1.5, the rule covers 1 to 2, and the
        // content starts at 5 in a frame 15 high.
        rule_y = sep + bar * 0.5;
        content_y = extra;
        baseline = content.ascent() + extra;
    } else {
        // With the same numbers the centre is at 13.5 and the rule covers 13 to 14, leaving the
        // separation of 1 beneath it. The content stays at the top, so the baseline is its plain
        // ascent.
        rule_y = height + gap + bar * 0.5;
        baseline = content.ascent();
        // The italics correction is taken off a lower rule only; the frame itself keeps the full
        // width.
        length = width - italics;
    }

    Frame frame = frame_new_soft({width, height + extra});
    frame.set_baseline(baseline);
    frame_push_frame(frame, Point{AbsoluteLength(), content_y},
                     math_fragment_into_frame(std::move(content)));
    push_math_rule(frame, Point{AbsoluteLength(), rule_y}, length, bar, math_rule_paint(styles),
                   span);

    MathFrameFragment fragment = frame_fragment_new(styles, std::move(frame));
    // A new frame fragment knows nothing of what it holds, so these are copied from the content to
    // let the decorated result act like it beside its neighbours.
    fragment.math_class = math_class;
    fragment.text_like = text_like;
    fragment.italics_correction = italics;
    ctx.push(std::move(fragment));
    return std::monostate{};
}

MathStep layout_spreader(MathContext& ctx, const StyleChain& styles, const Content& body,
                         const std::optional<Content>& annotation, std::string_view glyph,
                         Position position, NodeSpan span) {
    const AbsoluteLength gap = math_em(0.25, styles);
    MathRun body_run = QTRY(math_collect_run(ctx, body, styles));
    // Read before the run is moved into a fragment; the finished stack takes this class, whatever
    // the mark or annotation is.
    const MathClass body_class = body_run.math_class();
    MathFragment b = math_run_to_fragment(std::move(body_run), styles);

    MathFragment g = QTRY(math_layout_symbol_part(ctx, glyph, span, styles));
    // Only a glyph fragment can be stretched; anything else keeps its size. The target is the
    // body's width, so this has to come before the body is moved into its row.
    if (MathGlyphFragment* stretched = g.glyph())
        glyph_assembly(*stretched, ctx.engine.sink, b.width(), AbsoluteLength(), Axis::X);

    const bool over = position == Position::Over;
    std::vector<MathRun> annotation_rows;
    if (annotation) {
        // The annotation is set like a script on its side of the body, and may yield several rows.
        const Styles scripts = over ? superscript_styles(styles) : subscript_styles(styles);
        const StyleChain chain = styles.chain(scripts);
        annotation_rows = math_run_rows(QTRY(math_collect_run(ctx, *annotation, chain)));
    }

    std::vector<MathRun> rows;
    std::vector<MathFragment> glyph_row;
    glyph_row.push_back(std::move(g));
    std::vector<MathFragment> body_row;
    body_row.push_back(std::move(b));
    std::size_t baseline_row = 0;
    if (over) {
        for (MathRun& row : annotation_rows) rows.push_back(std::move(row));
        rows.push_back(MathRun{std::move(glyph_row)});
        rows.push_back(math_run_with_spacing(std::move(body_row)));
        // The body's row carries the baseline. Two annotation rows above give the order
        // annotation, annotation, glyph, body, so the index is 3; below, the body comes first and
        // the index stays 0.
        baseline_row = rows.size() - 1;
    } else {
        rows.push_back(math_run_with_spacing(std::move(body_row)));
        rows.push_back(MathRun{std::move(glyph_row)});
        for (MathRun& row : annotation_rows) rows.push_back(std::move(row));
    }

    Frame frame = stack_math_runs(std::move(rows), FixedAlignment::Center, gap, baseline_row,
                                  AlignmentAlternation::Right);
    MathFrameFragment fragment = frame_fragment_new(styles, std::move(frame));
    fragment.math_class = body_class;
    ctx.push(std::move(fragment));
    return std::monostate{};
}

// E must have a body and be accepted by math_annotation. The cast result is dereferenced
// unchecked, so the element really has to be an E, which the table's pairing of record and routine
// provides.
template <class E>
MathStep spread(const char* scope, const Content& element, MathContext& ctx, StyleChain styles,
                std::string_view glyph, Position position) {
    TimingScope timing(scope, element.span().bits);
    const E& e = *content_as<E>(element);
    return layout_spreader(ctx, styles, e.body, math_annotation(e, styles), glyph, position,
                           element.span());
}

MathStep layout_overline(const Content& element, MathContext& ctx, StyleChain styles) {
    TimingScope timing("math.overline", element.span().bits);
    const auto& e = *content_as<math::OverlineElem>(element);
    return layout_line_decoration(ctx, styles, e.body, element.span(), Position::Over);
}
MathStep layout_underline(const Content& element, MathContext& ctx, StyleChain styles) {
    TimingScope timing("math.underline", element.span().bits);
    const auto& e = *content_as<math::UnderlineElem>(element);
    return layout_line_decoration(ctx, styles, e.body, element.span(), Position::Under);
}
MathStep layout_overbrace(const Content& element, MathContext& ctx, StyleChain styles) {
    return spread<OverbraceElem>("math.overbrace", element, ctx, styles, "\u23DE", Position::Over);
}
MathStep layout_underbrace(const Content& element, MathContext& ctx, StyleChain styles) {
    return spread<UnderbraceElem>("math.underbrace", element, ctx, styles, "\u23DF",
                                  Position::Under);
}
MathStep layout_overparen(const Content& element, MathContext& ctx, StyleChain styles) {
    return spread<OverparenElem>("math.overparen", element, ctx, styles, "\u23DC", Position::Over);
}
MathStep layout_underparen(const Content& element, MathContext& ctx, StyleChain styles) {
    return spread<UnderparenElem>("math.underparen", element, ctx, styles, "\u23DD",
                                  Position::Under);
}
MathStep layout_overshell(const Content& element, MathContext& ctx, StyleChain styles) {
    return spread<OvershellElem>("math.overshell", element, ctx, styles, "\u23E0", Position::Over);
}
MathStep layout_undershell(const Content& element, MathContext& ctx, StyleChain styles) {
    return spread<UndershellElem>("math.undershell", element, ctx, styles, "\u23E1",
                                  Position::Under);
}
MathStep layout_overbracket(const Content& element, MathContext& ctx, StyleChain styles) {
    return spread<OverbracketElem>("math.overbracket", element, ctx, styles, "\u23B4",
                                   Position::Over);
}
MathStep layout_underbracket(const Content& element, MathContext& ctx, StyleChain styles) {
    return spread<UnderbracketElem>("math.underbracket", element, ctx, styles, "\u23B5",
                                    Position::Under);
}

using Routine = MathStep (*)(const Content&, MathContext&, StyleChain);
struct Row {
    const ElementRecord* record;
    Routine routine;
};
// The table is built on the first call and lives until the program ends, so the returned span
// stays valid. A row must pair a record with the routine that casts to that same element type.
std::span<const Row> underover_rows() {
    static const Row rows[] = {
        {&math::OverlineElem::record(), &layout_overline},
        {&math::UnderlineElem::record(), &layout_underline},
        {&OverbraceElem::record(), &layout_overbrace},
        {&UnderbraceElem::record(), &layout_underbrace},
        {&OverparenElem::record(), &layout_overparen},
        {&UnderparenElem::record(), &layout_underparen},
        {&OvershellElem::record(), &layout_overshell},
        {&UndershellElem::record(), &layout_undershell},
        {&OverbracketElem::record(), &layout_overbracket},
        {&UnderbracketElem::record(), &layout_underbracket},
    };
    return rows;
}

}  // namespace

// Records are matched by address, so a copy of a record would not be found. Null means that the
// element is not handled here.
MathLayoutRoutine math_underover_routine(const ElementRecord& element) {
    for (const Row& row : underover_rows())
        if (&element == row.record) return row.routine;
    return nullptr;
}

}  // namespace quorel::layout
