// Lines committed into frames: free space, justification, hanging
// punctuation, fractions, order and alignment, and the paragraph's common
// width. A long paragraph laid out a piece at a time is in
// piecewise_paragraph_test.cpp, the text frames of shaped runs in
// text_frame_test.cpp.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "quorel/model/par_line_marker.hpp"
#include "text_frames_support.hpp"

namespace quorel::layout {
namespace {

using namespace test;

// --- Line commit --------------------------------------------------------------------

// The advance in em of each glyph of the line's only text item.
std::vector<double> advances(const Frame& line) {
    // With several runs, as in the fraction tests, their advances follow one another in one list.
    std::vector<double> out;
    for (const TextRun* run : text_items(line))
        for (const PlacedGlyph& g : run->glyphs) out.push_back(g.x_advance);
    return out;
}

// Three glyphs of 1em at 10pt fill the 30pt exactly. The space could stretch or shrink but has no
// reason to, and centring has no free space to halve, so the text starts at 0.
TEST_F(TextFrames, ExactFitKeepsItsSpacing) {
    settings.align = FixedAlignment::Center;
    ParagraphLine line = line_of({made_up("a b", {{'a'}, {' ', 1, 0.5, 0.2, true}, {'b'}})}, true);
    Frame frame = commit(line, 30);
    EXPECT_EQ(advances(frame), (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(frame.items()[0].first.x, pt(0));
    EXPECT_EQ(frame.width(), pt(30));
}

TEST_F(TextFrames, StretchThenSpreadTheRest) {
    // 40pt of glyphs, 100pt of stretch, 250pt missing.
    ParagraphLine line = line_of(
        {made_up("abcd", {{'a'}, {'b', 1, 5, 0, true}, {'c', 1, 5, 0, true}, {'d'}})}, true);
    // The outer glyphs have no stretch and are not marked justifiable, so they take no part. The
    // inner ones become 1 + 5 + 7.5 = 13.5em, and 1 + 13.5 + 13.5 + 1 = 29em fills the 290pt.
    Frame frame = commit(line, 290);
    // Ratio 1 gives each 5em; the other 150pt is 75pt (7.5em) apiece.
    EXPECT_EQ(advances(frame), (std::vector<double>{1, 13.5, 13.5, 1}));
}

// The line is not built as a justified one, yet it shrinks because it is too long. Each inner
// glyph gives up its whole 2em, 3.5 - 2 = 1.5em, and no more, which leaves 100pt of glyphs in a
// 40pt line.
TEST_F(TextFrames, ShrinkStopsAtItsLimitAndOverflows) {
    // 140pt of glyphs into 40pt, 40pt of shrink.
    ParagraphLine line =
        line_of({made_up("abcd", {{'a', 3.5}, {'b', 3.5, 0, 2}, {'c', 3.5, 0, 2}, {'d', 3.5}})});
    settings.align = FixedAlignment::End;
    Frame frame = commit(line, 40);
    EXPECT_EQ(advances(frame), (std::vector<double>{3.5, 1.5, 1.5, 3.5}));
    // 60pt over: the end alignment moves it 60pt to the left.
    EXPECT_NEAR(frame.items()[0].first.x.to_raw(), pt(-60).to_raw(), 1e-9);
}

// The two letters take 20pt, so 80pt is left and is shared 1 to 2, as 80/3 and 160/3. The letters
// could stretch by 3em each, but the fractions use up the rest first, so the advances stay at 1em.
TEST_F(TextFrames, FractionsShareTheRestAndKeepNaturalSpacing) {
    ParagraphLine line = line_of({FractionalSpacingItem{Fraction::from(1), std::nullopt},
                                  made_up("a", {{'a', 1, 3, 0, true}}),
                                  FractionalSpacingItem{Fraction::from(2), std::nullopt},
                                  made_up("b", {{'b', 1, 3, 0, true}})},
                                 true);
    Frame frame = commit(line, 100);
    EXPECT_EQ(advances(frame), (std::vector<double>{1, 1}));
    ASSERT_EQ(frame.item_count(), 2u);
    EXPECT_NEAR(frame.items()[0].first.x.to_raw(), pt(80.0 / 3).to_raw(), 1e-6);
    // The sum is 90pt, so the last letter ends exactly at the 100pt edge.
    EXPECT_NEAR(frame.items()[1].first.x.to_raw(), pt(80.0 / 3 + 10 + 160.0 / 3).to_raw(), 1e-6);
}

// The same shares as with bare fractions, but each is now the width its box is laid out with,
// 80/3pt for the red one and 160/3pt for the blue one.
TEST_F(TextFrames, FractionalBoxesShareTheRestAndKeepNaturalSpacing) {
    Content one = code_content("box(width: 1fr, height: 5pt, fill: red)");
    Content two = code_content("box(width: 2fr, height: 8pt, fill: blue, baseline: 2pt)");
    const StyleChain chain = plain();
    ParagraphLine line =
        line_of({FractionalSpacingItem{Fraction::from(1), FractionalBox{one, Locator{}, chain}},
                 made_up("a", {{'a', 1, 3, 0, true}}),
                 FractionalSpacingItem{Fraction::from(2), FractionalBox{two, Locator{}, chain}},
                 made_up("b", {{'b', 1, 3, 0, true}})},
                true);
    Frame frame = commit(line, 100);
    EXPECT_EQ(advances(frame), (std::vector<double>{1, 1}));
    std::vector<std::pair<Point, Dimensions>> boxes;
    // The boxes arrive in the frame as groups, so this passes over the two text runs.
    for (const FrameItem& item : frame.items())
        if (const GroupEntry* g = item.second.group())
            boxes.push_back({item.first, g->frame.size()});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NEAR(boxes[0].second.width.to_raw(), pt(80.0 / 3).to_raw(), 1e-6);
    EXPECT_NEAR(boxes[1].second.width.to_raw(), pt(160.0 / 3).to_raw(), 1e-6);
    EXPECT_NEAR(boxes[1].first.x.to_raw(), pt(80.0 / 3 + 10).to_raw(), 1e-6);
    // Both sit on the line's baseline: the second reaches 6pt above it.
    EXPECT_EQ(boxes[0].first.y + pt(5), boxes[1].first.y + pt(6));
}

// The glyphs take 10 + 10 + 10 + 5 = 35pt, the width of the line. Any stretch of the space
// therefore comes from the hanging comma alone.
TEST_F(TextFrames, CommaHangsAtTheEndOfAJustifiedLine) {
    ParagraphLine line =
        line_of({made_up("a b,", {{'a'}, {' ', 1, 0, 0, true}, {'b'}, {',', 0.5}})}, true);
    Frame frame = commit(line, 35);
    // 0.8 of the comma's 5pt hangs, so the space takes 4pt more.
    EXPECT_NEAR(advances(frame)[1], 1.4, 1e-9);

    // Alone on its line, the comma stays in.
    settings.align = FixedAlignment::End;
    // If the comma hung here, 4pt would become free and the end alignment would move it to the
    // right; a position of 0 shows that it did not.
    Frame lone = commit(line_of({made_up(",", {{',', 0.5}})}, true), 5);
    EXPECT_EQ(lone.items()[0].first.x, pt(0));
    EXPECT_EQ(overhang_factor(U'\u2014'), 0.2);
    EXPECT_EQ(overhang_factor(U'a'), 0);
}

TEST_F(TextFrames, TagOnlyLineHasNoHeightAndMarkersSitOnTheBaseline) {
    // TagItem holds a pointer, so the tag has to outlive the line; static storage takes care of
    // that.
    static const Tag tag = Tag::end(Location{1, 2}, Hash128{3, 4}, TagFlags{});
    Frame frame = commit(line_of({TagItem{&tag}}), 50);
    EXPECT_EQ(frame.height(), pt(0));
    ASSERT_EQ(frame.item_count(), 1u);
    EXPECT_TRUE(frame.items()[0].second.tag());

    // Set only after the first commit, so the tag-only line above has its one item and no marker
    // tags.
    settings.line_marker = make_content(ParLineMarkerElem{});
    Frame marked = commit(line_of({made_up("ab", {{'a'}, {'b'}})}), 50);
    ASSERT_EQ(marked.item_count(), 3u);
    // The marker shows up as a start and an end tag with a shared location, both ahead of the
    // text.
    const Tag* start = marked.items()[0].second.tag();
    const Tag* end = marked.items()[1].second.tag();
    ASSERT_TRUE(start && start->is_start());
    ASSERT_TRUE(end && end->is_end());
    EXPECT_EQ(marked.items()[0].first, (Point{pt(0), *marked.baseline()}));
    EXPECT_EQ(start->location(), end->location());
    EXPECT_TRUE(marked.items()[2].second.text());
}

// Places follow the order of the entries, while the order in the frame follows their logical
// index. The free space is 50 - 30 = 20pt, so the line starts at 10pt with "b", and "a" follows at
// 20pt although it is the first item of the frame.
TEST_F(TextFrames, CentreTakesHalfTheRemainingAndChildrenFollowLogicalOrder) {
    settings.align = FixedAlignment::Center;
    ParagraphLine line;
    line.items.push_back(LineItemEntry::owned(2, made_up("b", {{'b'}})));
    line.items.push_back(LineItemEntry::owned(1, made_up("a", {{'a', 2}})));
    // This line is put together by hand, so its width must be given too: 1em and 2em at 10pt make
    // 30pt.
    line.width = pt(30);
    Frame frame = commit(line, 50);
    ASSERT_EQ(frame.item_count(), 2u);
    // The second entry (logically first) comes first, 10pt past its place.
    EXPECT_EQ(text_items(frame)[0]->text.view(), "a");
    EXPECT_NEAR(frame.items()[0].first.x.to_raw(), pt(10 + 10).to_raw(), 1e-9);
    EXPECT_NEAR(frame.items()[1].first.x.to_raw(), pt(10).to_raw(), 1e-9);
}

// The indent lies on the side where reading starts. Left to right it moves the glyph to 10pt;
// right to left it is kept free at the right edge, so the glyph starts at 50 - 10 - 10 = 30pt.
TEST_F(TextFrames, HangingIndentStartsLeftToRightLines) {
    settings.hanging_indent = pt(10);
    Frame frame = commit(line_of({made_up("a", {{'a'}})}), 50);
    EXPECT_EQ(frame.items()[0].first.x, pt(10));
    settings.dir = Direction::RTL;
    settings.align = FixedAlignment::End;
    Frame rtl = commit(line_of({made_up("a", {{'a'}}, Direction::RTL)}), 50);
    EXPECT_EQ(rtl.items()[0].first.x, pt(30));
}

TEST_F(TextFrames, FinalizeFixesOneWidth) {
    PreparedParagraph paragraph;
    // Points at the fixture's settings, so the hanging indent set further down applies to the
    // later calls.
    paragraph.settings = &settings;
    // Returns the width of each line's frame in points. A negative region stands for an unlimited
    // width, and a failed finalize gives an empty list.
    auto widths = [&](std::vector<std::vector<InlineItem>> lines, double region, bool expand) {
        std::vector<ParagraphLine> built;
        for (auto& items : lines) built.push_back(line_of(std::move(items)));
        DiagResult<Fragment> fragment =
            finalize(engine, paragraph, built,
                     Dimensions{region < 0 ? AbsoluteLength::inf() : pt(region), pt(300)}, expand,
                     Locator{});
        std::vector<double> out;
        if (!fragment) return out;
        for (std::size_t i = 0; i < fragment->size(); ++i)
            out.push_back((*fragment)[i].width().to_raw() / AbsoluteLength::kRawPerPt);
        return out;
    };
    auto space = [](double w) { return InlineItem(SpacingItem{pt(w), false}); };
    auto fr = [] { return InlineItem(FractionalSpacingItem{Fraction::one(), std::nullopt}); };
    // Without expansion the widest line, 120pt, sets the width of both.
    EXPECT_EQ(widths({{space(120)}, {space(80)}}, 200, false), (std::vector<double>{120, 120}));
    // With expansion both lines take the full 200pt of the region.
    EXPECT_EQ(widths({{space(120)}, {space(80)}}, 200, true), (std::vector<double>{200, 200}));
    // One fraction in one line is enough to make both lines take the full region, even without
    // expansion.
    EXPECT_EQ(widths({{space(120)}, {space(80), fr()}}, 200, false),
              (std::vector<double>{200, 200}));
    // An unlimited region cannot be filled, so expansion falls back to the widest line.
    EXPECT_EQ(widths({{space(120)}, {space(80)}}, -1, true), (std::vector<double>{120, 120}));
    settings.hanging_indent = pt(10);
    // The indent is added to the widest line: 120 + 10 = 130pt.
    EXPECT_EQ(widths({{space(120)}, {space(80)}}, 200, false), (std::vector<double>{130, 130}));
    EXPECT_TRUE(widths({}, 200, false).empty());
}

}  // namespace
}  // namespace quorel::layout
