// Shaped runs turned into text frames: items per font, hidden glyphs,
// baseline shifts, justification, shared runs, spans, decorations and links.
#include <gtest/gtest.h>

#include "quorel/text/text_elements.hpp"
#include "text_frames_support.hpp"

namespace quorel::layout {
namespace {

using namespace test;

// --- Text frames --------------------------------------------------------------------

TEST_F(TextFrames, OneFontGivesOneItemAndHiddenGlyphsTakeNoWidth) {
    ShapedRun run = shape("Hello ", plain());
    Frame frame = text_frame(run);
    ASSERT_EQ(frame.item_count(), 1u);
    const TextRun* text = frame.items()[0].second.text();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text.view(), "Hello ");
    // Text items are anchored at the baseline, not at the top-left corner, so y equals the frame's
    // baseline.
    EXPECT_EQ(frame.items()[0].first, (Point{pt(0), *frame.baseline()}));
    ASSERT_EQ(text->glyphs.size(), 6u);
    // The text is ASCII, one byte and one glyph per character, so the byte offset range_start
    // equals the glyph index. With no justification the advances pass over from the shaped glyphs
    // unchanged, still in em.
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(text->glyphs[i].x_advance, run.glyphs.list()[i].advance);
        EXPECT_EQ(text->glyphs[i].range_start, i);
    }
    EXPECT_NEAR(frame.width().to_raw(), run_width(run).to_raw(), 1e-9);
    const auto [top, bottom] = measure_shaped_run(run, engine);
    EXPECT_GT(top.to_raw(), 0);
    EXPECT_EQ(frame.height(), top + bottom);

    // The trailing space hidden by line building stays in the item.
    run.glyphs.keep(0, 5);
    Frame trimmed = text_frame(run);
    const TextRun* kept = text_items(trimmed)[0];
    ASSERT_EQ(kept->glyphs.size(), 6u);
    // The glyph is kept with a zero advance instead of being dropped, so the item's text and byte
    // ranges still cover the space while nothing is added to the width.
    EXPECT_EQ(kept->glyphs[5].x_advance, 0);
    EXPECT_EQ(kept->text.view(), "Hello ");
    // run_width is read again after keep, so it now measures only the five glyphs that remain
    // visible.
    EXPECT_NEAR(trimmed.width().to_raw(), run_width(run).to_raw(), 1e-9);
    EXPECT_LT(trimmed.width(), frame.width());
}

// An item holds a single font, so a run is cut wherever the font changes, here before the
// ideograph.
TEST_F(TextFrames, FallbackPutsTwoItemsSideBySide) {
    ShapedRun run = shape("ab\u4E2D", keep(font_styles({family(kSerif), family(kCjk)})));
    Frame frame = text_frame(run);
    std::vector<const TextRun*> items = text_items(frame);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(fonts_equal(items[0]->font, serif(host)));
    EXPECT_TRUE(fonts_equal(items[1]->font, cjk(host)));
    EXPECT_EQ(items[0]->text.view(), "ab");
    EXPECT_EQ(items[1]->text.view(), "\u4E2D");
    EXPECT_EQ(items[1]->glyphs[0].range_end, 3);
    // The second item starts where the first one's advances end: their em sum at the 10pt text
    // size.
    EXPECT_NEAR(frame.items()[1].first.x.to_raw(),
                EmLength::from(em_sum(*items[0])).at(pt(10)).to_raw(), 1e-9);
    EXPECT_EQ(frame.items()[0].first.y, frame.items()[1].first.y);
}

TEST_F(TextFrames, BaselineShiftLowersTheItemsOnly) {
    Styles shifted = font_styles({family(kDejaVu)});
    push_style_text_baseline(shifted, Length::pt(3));
    Frame plain_frame = text_frame(shape("ab", plain()));
    Frame low = text_frame(shape("ab", keep(std::move(shifted))));
    // The shift moves the items inside the frame but not the frame's baseline, which neighbours on
    // the line are aligned by. Since y grows downwards, a shift of 3pt adds 3pt to the item's y.
    EXPECT_EQ(low.baseline(), plain_frame.baseline());
    EXPECT_NEAR((low.items()[0].first.y - plain_frame.items()[0].first.y).to_raw(), pt(3).to_raw(),
                1e-9);
}

TEST_F(TextFrames, JustificationGrowsTheFrameByWhatItAdds) {
    ShapedRun run = shape("a b c", plain());
    const double natural = run_width(run).to_raw();
    struct Case {
        double ratio, extra, expected;
    };
    const std::size_t justifiable = 2;  // the two spaces
    // A positive ratio takes that share of the run's stretchability, a negative one that share of
    // its shrinkability. The extra is in points per justifiable glyph and comes on top: in the
    // last row, 2pt for each of two spaces adds 4pt to half the stretch.
    const Case cases[] = {
        {0, 0, natural},
        {0.5, 0, natural + 0.5 * run_stretchability(run).to_raw()},
        {-0.5, 0, natural - 0.5 * run_shrinkability(run).to_raw()},
        {0.5, 2, natural + 0.5 * run_stretchability(run).to_raw() + pt(2 * justifiable).to_raw()},
    };
    for (const Case& c : cases) {
        Frame frame = text_frame(run, c.ratio, c.extra);
        EXPECT_NEAR(frame.width().to_raw(), c.expected, 1e-6) << c.ratio << " " << c.extra;
        const TextRun* text = text_items(frame)[0];
        // The added space must sit in the glyph advances themselves; otherwise the frame would be
        // wider than the text drawn in it.
        EXPECT_NEAR(EmLength::from(em_sum(*text)).at(text->size).to_raw(), c.expected, 1e-6);
    }
    // If either were zero, the stretched or shrunk row would equal the natural width and prove
    // nothing.
    EXPECT_GT(run_stretchability(run).to_raw(), 0);
    EXPECT_GT(run_shrinkability(run).to_raw(), 0);
}

TEST_F(TextFrames, ALineThatComesOutTheSameSharesItsRuns) {
    ShapedRun run = shape("a b c", plain());
    const syntax::NodeSpan elsewhere{0x10009};
    TextSpanTable spans;
    // The entry covers 5 bytes, the whole of "a b c", so the glyphs differ from the first frame's
    // only in their span.
    spans.push(5, elsewhere);
    // The frames own their runs: they outlive the pointers read from them.
    const Frame first = text_frame(run, 0.25);
    // Made again from the same glyphs (a later pass's line), a frame holds
    // the very run; any difference in what is drawn makes a run of its own.
    const Frame again = text_frame(run, 0.25);
    const Frame reshaped = text_frame(shape("a b c", plain()), 0.25);
    const Frame justified = text_frame(run, 0.5);
    const Frame other_text = text_frame(shape("a b d", plain()), 0.25);
    const Frame placed = text_frame(run, 0.25, 0, spans);
    const TextRun* run_of_first = text_items(first)[0];
    // These compare addresses, not contents. Shaping the same text anew still shares the run,
    // because sharing goes by what the run holds and not by which ShapedRun it came from; a
    // different span alone is enough to separate two runs.
    EXPECT_EQ(text_items(again)[0], run_of_first);
    EXPECT_EQ(text_items(reshaped)[0], run_of_first);
    EXPECT_NE(text_items(justified)[0], run_of_first);
    EXPECT_NE(text_items(other_text)[0], run_of_first);
    EXPECT_NE(text_items(placed)[0], run_of_first);
    EXPECT_EQ(text_items(placed)[0]->span(0), elsewhere);
    EXPECT_EQ(run_of_first->glyphs.size(), 5u);
}

TEST_F(TextFrames, SpansAndSpanOffsets) {
    const syntax::NodeSpan a{0x10001}, b{0x10002};
    TextSpanTable spans;
    // Entries are laid end to end by byte length: a covers bytes 0 to 2, b covers 3 to 80002.
    spans.push(3, a);
    spans.push(80000, b);
    Styles styles = font_styles({family(kDejaVu)});
    push_style_text_span_offset(styles, 5);
    StyleChain chain = keep(std::move(styles));

    // The frame owns its runs: it must outlive the pointers read from it.
    Frame near = text_frame(shape("ab cd", chain), 0, 0, spans);
    const TextRun* near_start = text_items(near)[0];
    EXPECT_EQ(near_start->span(1), a);
    // The offset is the glyph's distance from the start of its node plus the style's 5. Byte 1
    // lies 1 into a, and byte 4 lies 1 into b, so both give 6.
    EXPECT_EQ(near_start->glyphs[1].span_offset, 6);
    EXPECT_EQ(near_start->span(4), b);
    EXPECT_EQ(near_start->glyphs[4].span_offset, 6);

    // 70,000 bytes into its node, the offset no longer fits and counts 0.
    Frame far = text_frame(shape("ab", chain, 70003), 0, 0, spans);
    // The run starts at byte 70003, which is 70000 into b. The span is still found; only the
    // distance is dropped, leaving the style's 5.
    EXPECT_EQ(text_items(far)[0]->span(0), b);
    EXPECT_EQ(text_items(far)[0]->glyphs[0].span_offset, 5);
    // Past the table: the detached span.
    Frame outside = text_frame(shape("ab", chain, 90000), 0, 0, spans);
    EXPECT_TRUE(text_items(outside)[0]->span(0).is_detached());
}

TEST_F(TextFrames, DecorationsFollowTheirRunInOrder) {
    Styles styles = font_styles({family(kDejaVu)});
    DecorationList list;
    // With both flags off the underline is one unbroken line drawn in front, so it follows the
    // text item. The empty stroke and offset leave thickness and position to the font.
    list.items.push_back(Decoration{UnderlineDecoration{Stroke{}, std::nullopt, false, false}, {}});
    list.items.push_back(Decoration{StrikethroughDecoration{Stroke{}, std::nullopt, false}, {}});
    push_style_text_decorations(styles, list);
    Frame frame = text_frame(shape("ab", keep(std::move(styles))));
    ASSERT_EQ(frame.item_count(), 3u);
    EXPECT_TRUE(frame.items()[0].second.text());
    ASSERT_TRUE(frame.items()[1].second.shape());
    ASSERT_TRUE(frame.items()[2].second.shape());
    // The underline lies below the baseline, the strike-through above it.
    EXPECT_GT(frame.items()[1].first.y, *frame.baseline());
    EXPECT_LT(frame.items()[2].first.y, *frame.baseline());
}

TEST_F(TextFrames, LinkedTextEndsWithItsLinkArea) {
    Styles styles = font_styles({family(kDejaVu)});
    push_link_current(styles, LinkTarget(LinkUrl{SharedString("https://a.example")}));
    Frame frame = text_frame(shape("ab", keep(std::move(styles))));
    ASSERT_EQ(frame.item_count(), 2u);
    const LinkItem* link = frame.items()[1].second.link();
    ASSERT_TRUE(link);
    // Half the default leading (0.65em at 10pt) above and below.
    const AbsoluteLength half = pt(3.25);
    // The area begins above the frame's top edge, hence the negative y of -3.25pt, and is 6.5pt
    // taller than the frame. It is not widened sideways.
    EXPECT_NEAR(frame.items()[1].first.y.to_raw(), (-half).to_raw(), 1e-9);
    EXPECT_EQ(frame.items()[1].first.x, pt(0));
    EXPECT_NEAR(link->size.height.to_raw(), (frame.height() + half * 2.0).to_raw(), 1e-9);
    EXPECT_EQ(link->size.width, frame.width());
}

TEST_F(TextFrames, EmptyRunIsAsHighAsItsFirstFont) {
    ShapedRun run = shape("", plain());
    Frame frame = text_frame(run);
    // Without glyphs there is no text item and no width, so the height can only come from the
    // font; an empty line still takes up room.
    EXPECT_EQ(frame.item_count(), 0u);
    EXPECT_GT(frame.height().to_raw(), 0);
    EXPECT_EQ(frame.width(), pt(0));
}

}  // namespace
}  // namespace quorel::layout
