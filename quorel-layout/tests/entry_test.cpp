// The settings paragraph layout derives once per paragraph: first-line and
// hanging indents by position, list nesting and alignment; the line-breaking
// method; hyphenation and language over the groups of pieces; the line
// number marker.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "layout_test_support.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/layout/align_element.hpp"
#include "quorel/layout/inline/entry.hpp"
#include "quorel/model/list_nesting.hpp"
#include "quorel/model/numbering.hpp"
#include "quorel/model/par_line_marker.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel::layout {
namespace {

using namespace test;
using Pos = ParagraphSituation;

// Wraps `s` in a text element with no styles set on it; size, direction, hyphenation and language
// come from the chain a piece is paired with.
Content text(std::string_view s) {
    TextElem t;
    t.text = SharedString(s);
    return make_content(std::move(t));
}

// The alignment is stored as given, not yet resolved to a side: `Start` comes out as
// `FixedAlignment::Start` or `End` depending on the direction found in the same chain.
Styles aligned(HAlignment h) {
    Styles styles;
    push_style_property(styles, AlignElem::record(), element_field_id<AlignElem>("alignment"),
                        Alignment::h(h));
    return styles;
}

Styles rtl() {
    Styles styles;
    push_style_text_dir(styles, TextDir::of(Direction::RTL));
    return styles;
}

// Marks the styles as being inside one kind of list: 0 sets a list depth of 1, 1 sets enum parents
// holding the number 2, 2 sets the terms flag. Another `kind` gives empty styles, which would test
// a paragraph outside lists.
Styles in_list(int kind) {
    Styles styles;
    if (kind == 0) push_style_list_depth(styles, ListDepth{1});
    if (kind == 1) push_style_enum_parents(styles, EnumParents{{2}});
    if (kind == 2) push_style_terms_within(styles, true);
    return styles;
}

// `Smart::of` makes this an explicit choice, so `hyphenate(false)` differs from leaving the
// setting automatic, where justification decides.
Styles hyphenate(bool on) {
    Styles styles;
    push_style_text_hyphenate(styles, Smart<bool>::of(on));
    return styles;
}

// An empty `pattern` still pushes the property, with none as its value. That is what lets it
// switch off a numbering set further out; an empty style list would let the outer one show
// through.
Styles line_numbering(std::optional<std::string_view> pattern) {
    Styles styles;
    std::optional<NumberingSpec> spec;
    // The parse result is dereferenced unchecked, so callers must pass a pattern that parses.
    if (pattern) spec = NumberingSpec{*parse_numbering_pattern(*pattern)};
    // `numbering` is the first field of `par.line`.
    push_style_property(styles, ParLineElem::record(), 0, std::move(spec));
    return styles;
}

// A paragraph of pieces under a chain of style lists, outermost first.
struct Para {
    ParProperties props;
    // Chains refer to the entries of these lists, so the lists need stable addresses. Appending to
    // a deque leaves references to its elements valid, where a growing vector would move them.
    std::deque<Styles> lists;
    // Starts with one empty chain so that `chains.back()` is valid before the first `push`.
    std::deque<StyleChain> chains{StyleChain{}};

    // The defaults the expected values below build on: 1.5em at 10pt text is a 15pt first-line
    // indent, with `all` off.
    Para() {
        props.first_line_indent = FirstLineIndent{Length::ems(1.5), false};
        Styles size;
        push_style_text_size(size, TextSize{Length::pt(10)});
        push(std::move(size));
    }
    // Extends the paragraph's own chain. Pieces added earlier keep the chain they were given, so
    // push paragraph-wide styles before the pieces that should see them.
    const StyleChain& push(Styles styles) {
        // The list is stored before the chain is made from it, because the chain must refer to the
        // stored list and not to the parameter, which ends with the call.
        lists.push_back(std::move(styles));
        chains.push_back(chains.back().chain(lists.back()));
        return chains.back();
    }
    // A piece under the paragraph's chain extended by `styles`.
    void piece(Styles styles) {
        lists.push_back(std::move(styles));
        // Kept apart from `chains`, so a piece's own styles do not become part of the paragraph's
        // shared chain, which `derive` and later pieces take from `chains.back()`.
        extra_.push_back(chains.back().chain(lists.back()));
        contents_.push_back(text("x"));
        // The piece holds a pointer to its content; `contents_` is a deque so that adding further
        // pieces leaves that pointer valid.
        pieces_.push_back({&contents_.back(), extra_.back()});
    }
    void piece() {
        contents_.push_back(text("x"));
        pieces_.push_back({&contents_.back(), chains.back()});
    }
    // Reads the pieces, the innermost shared chain and `props` as they stand at the call, so a
    // test can change them and derive again from the same paragraph.
    ParagraphSettings derive(std::optional<Pos> position) {
        return derive_paragraph_settings(pieces_, chains.back(), position, props);
    }

  private:
    std::deque<StyleChain> extra_;
    std::deque<Content> contents_;
    std::vector<ContentWithChain> pieces_;
};

// Crosses the positions with the `all` flag. Without it, just a paragraph following another is
// indented; with it, first paragraphs and those after a block are too. No position means no indent
// either way.
TEST(ParagraphEntrySettings, FirstLineIndentByPositionAndAll) {
    Para p;
    struct Row {
        std::optional<Pos> position;
        bool all;
        double indent;  // pt, at 10pt text
    };
    const Row rows[] = {
        {Pos::First, false, 0},      {Pos::AfterParagraph, false, 15},
        {Pos::AfterBlock, false, 0}, {std::nullopt, false, 0},
        {Pos::First, true, 15},      {Pos::AfterParagraph, true, 15},
        {Pos::AfterBlock, true, 15}, {std::nullopt, true, 0},
    };
    for (const Row& row : rows) {
        p.props.first_line_indent.all = row.all;
        ParagraphSettings s = p.derive(row.position);
        EXPECT_DOUBLE_EQ(s.first_line_indent.to_pt(), row.indent)
            << "position " << (row.position ? int(*row.position) : -1) << " all " << row.all;
    }
}

// A list item's first paragraph stays flush although `all` is on, while the later positions still
// get 1.5em of 10pt, that is 15pt. The three kinds cover the three style marks of `in_list`.
TEST(ParagraphEntrySettings, FirstParagraphInsideListsIsNotIndentedEvenWithAll) {
    Para p;
    p.props.first_line_indent.all = true;
    for (int kind : {0, 1, 2}) {
        // A fresh paragraph for each kind, so that the list marks do not pile up in one chain;
        // just the properties are carried over.
        Para inner;
        inner.props = p.props;
        inner.push(in_list(kind));
        EXPECT_EQ(inner.derive(Pos::First).first_line_indent.to_raw(), 0) << kind;
        EXPECT_DOUBLE_EQ(inner.derive(Pos::AfterParagraph).first_line_indent.to_pt(), 15) << kind;
        EXPECT_DOUBLE_EQ(inner.derive(Pos::AfterBlock).first_line_indent.to_pt(), 15) << kind;
    }
}

// The indent survives where the resolved side is the one the text starts from: left in
// left-to-right text, right in right-to-left text. Centered lines and those on the far side get 0.
TEST(ParagraphEntrySettings, IndentOnlyWhenLinesStartAtTheTextsStart) {
    Para p;
    struct Row {
        HAlignment align;
        bool right_to_left;
        double indent;
        FixedAlignment fixed;
    };
    // `Start` in right-to-left text resolves to `FixedAlignment::End` and keeps its 15pt, as
    // `Right` does there. `Left` stays at `FixedAlignment::Start` whatever the direction, and so
    // loses the indent.
    const Row rows[] = {
        {HAlignment::Start, false, 15, FixedAlignment::Start},
        {HAlignment::Center, false, 0, FixedAlignment::Center},
        {HAlignment::Right, false, 0, FixedAlignment::End},
        {HAlignment::Right, true, 15, FixedAlignment::End},
        {HAlignment::Start, true, 15, FixedAlignment::End},
        {HAlignment::Left, true, 0, FixedAlignment::Start},
        {HAlignment::End, false, 0, FixedAlignment::End},
    };
    for (const Row& row : rows) {
        Para inner;
        inner.props = p.props;
        if (row.right_to_left) inner.push(rtl());
        inner.push(aligned(row.align));
        // `all` is off here, so this position is the one that would be indented; a 0 can then come
        // from the alignment alone.
        ParagraphSettings s = inner.derive(Pos::AfterParagraph);
        EXPECT_DOUBLE_EQ(s.first_line_indent.to_pt(), row.indent)
            << int(row.align) << " rtl " << row.right_to_left;
        EXPECT_EQ(s.align, row.fixed) << int(row.align) << " rtl " << row.right_to_left;
        EXPECT_EQ(s.dir, row.right_to_left ? Direction::RTL : Direction::LTR);
    }
}

TEST(ParagraphEntrySettings, IndentAmountsAndHangingIndent) {
    Para p;
    p.props.first_line_indent.amount = Length{AbsoluteLength::pt(2), EmLength::from(1)};
    p.props.hanging_indent = pt(7);
    ParagraphSettings s = p.derive(Pos::AfterParagraph);
    // 2pt plus 1em at 10pt text: 2 + 10 = 12.
    EXPECT_DOUBLE_EQ(s.first_line_indent.to_pt(), 12);
    EXPECT_DOUBLE_EQ(s.hanging_indent.to_pt(), 7);
    EXPECT_DOUBLE_EQ(s.font_size.to_pt(), 10);
    // Without a position: neither indent (inline content, math text).
    ParagraphSettings none = p.derive(std::nullopt);
    EXPECT_EQ(none.first_line_indent.to_raw(), 0);
    EXPECT_EQ(none.hanging_indent.to_raw(), 0);
    // An em part without a finite product counts for nothing.
    p.props.first_line_indent.amount = Length{AbsoluteLength::pt(3), EmLength::from(INFINITY)};
    EXPECT_DOUBLE_EQ(p.derive(Pos::AfterParagraph).first_line_indent.to_pt(), 3);
}

// An automatic setting turns into `Optimized` for justified text and `Simple` otherwise. An
// explicit strategy wins over justification, which the last two rows show by pairing each strategy
// with the opposite flag.
TEST(ParagraphEntrySettings, AutomaticLineBreaksFollowJustify) {
    Para p;
    struct Row {
        Smart<LineBreakStrategy> given;
        bool justify;
        LineBreakMode mode;
    };
    const Row rows[] = {
        {Smart<LineBreakStrategy>::automatic(), false, LineBreakMode::Simple},
        {Smart<LineBreakStrategy>::automatic(), true, LineBreakMode::Optimized},
        {Smart<LineBreakStrategy>::of(LineBreakStrategy::Simple), true, LineBreakMode::Simple},
        {Smart<LineBreakStrategy>::of(LineBreakStrategy::Optimized), false,
         LineBreakMode::Optimized},
    };
    for (const Row& row : rows) {
        p.props.linebreaks = row.given;
        p.props.justify = row.justify;
        ParagraphSettings s = p.derive(std::nullopt);
        EXPECT_EQ(s.linebreaks, row.mode) << row.justify;
        EXPECT_EQ(s.justify, row.justify);
    }
}

// The result has three states: true or false when one answer holds for the whole paragraph, and
// empty when the pieces differ and each must be asked for its own.
TEST(ParagraphEntrySettings, HyphenationOverTheGroups) {
    Para p;
    // Automatic everywhere: the paragraph's justification decides.
    p.piece();
    p.piece();
    p.props.justify = true;
    EXPECT_EQ(p.derive(std::nullopt).hyphenate, std::optional<bool>(true));
    p.props.justify = false;
    EXPECT_EQ(p.derive(std::nullopt).hyphenate, std::optional<bool>(false));
    // One word with a setting of its own: decided per piece.
    p.piece(hyphenate(false));
    // Justification is switched back on so that the two automatic pieces would hyphenate while the
    // third, explicitly off, would not.
    p.props.justify = true;
    EXPECT_EQ(p.derive(std::nullopt).hyphenate, std::nullopt);

    // A paragraph-wide setting stands while no piece differs.
    Para set;
    set.push(hyphenate(true));
    set.piece();
    // Setting the value the paragraph already has does not count as a difference: values are
    // compared, not whether a piece has styles of its own.
    set.piece(hyphenate(true));
    EXPECT_EQ(set.derive(std::nullopt).hyphenate, std::optional<bool>(true));
    set.piece(hyphenate(false));
    EXPECT_EQ(set.derive(std::nullopt).hyphenate, std::nullopt);
}

// With no language set the pieces share the default, "en". One German piece is enough to leave the
// paragraph without a common language.
TEST(ParagraphEntrySettings, LanguageSharedByEveryGroup) {
    Para p;
    Styles german;
    push_style_text_lang(german, *cast_lang(Value(SharedString("de"))));
    p.piece();
    ParagraphSettings s = p.derive(std::nullopt);
    ASSERT_TRUE(s.lang);
    EXPECT_EQ(lang_as_str(*s.lang), "en");
    p.piece(std::move(german));
    EXPECT_FALSE(p.derive(std::nullopt).lang);
}

TEST(ParagraphEntrySettings, LineMarkerWhileNumberingIsOn) {
    Para p;
    EXPECT_FALSE(p.derive(Pos::First).line_marker);
    p.push(line_numbering("1"));
    std::optional<Content> marker = p.derive(Pos::First).line_marker;
    ASSERT_TRUE(marker);
    // The pushed styles set just the numbering, so the marker's other fields show their defaults.
    const ParLineMarkerElem* m = content_as<ParLineMarkerElem>(*marker);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->number_align.is_auto());
    EXPECT_EQ(m->number_margin, LineNumberMargin::Start);
    EXPECT_TRUE(m->number_clearance.is_auto());
    // A show-set rule's explicit none switches it off inside.
    p.push(line_numbering(std::nullopt));
    // The outer "1" is still in the chain; the inner none is found first and hides it.
    EXPECT_FALSE(p.derive(Pos::First).line_marker);
}

// Both settings are on by default. The spacing is an enum in the styles and a flag in the result,
// with `None` read as false.
TEST(ParagraphEntrySettings, PlainReadsOfTheTextSettings) {
    Para p;
    ParagraphSettings s = p.derive(std::nullopt);
    EXPECT_TRUE(s.fallback);
    EXPECT_TRUE(s.cjk_latin_spacing);
    Styles off;
    push_style_text_cjk_latin_spacing(off, CjkLatinSpacing::None);
    push_style_text_fallback(off, false);
    p.push(std::move(off));
    s = p.derive(std::nullopt);
    EXPECT_FALSE(s.fallback);
    EXPECT_FALSE(s.cjk_latin_spacing);
}

}  // namespace
}  // namespace quorel::layout
