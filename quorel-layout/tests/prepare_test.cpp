// Paragraph preparation: bidirectional levels, items and their index, and
// the spacing between CJK characters and Latin-like ones, on segments built
// by hand and real faces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout_test_support.hpp"
#include "quorel/layout/inline/prepare.hpp"
#include "shaping_support.hpp"

namespace quorel::layout {
namespace {

using namespace test;

class Prepare : public ::testing::Test {
  public:
    // Declared before engine, which stores its address; members are built in the order they are
    // declared.
    FontHost host;
    PassContext engine{.host = &host};
    ParagraphSettings settings;
    // Has to come before chain, whose initializer reads it.
    Styles styles = font_styles({family(kDejaVu), family(kCjk)});
    StyleChain chain = chain_of(styles);

    // The whole text as one segment.
    PreparedParagraph one_segment(const std::string& text) {
        // The argument is often a temporary that ends with the calling expression. The fixture's
        // copy lasts until the next call overwrites it, so finish with one paragraph before
        // preparing another.
        text_ = text;
        std::vector<InlineSegment> segments;
        // Empty text gets an empty segment list instead of a segment of length 0.
        if (!text_.empty()) segments.push_back(TextSegment{text_.size(), chain});
        return prepare(engine, settings, text_, std::move(segments), TextSpanTable{});
    }

  private:
    std::string text_;
};

TEST_F(Prepare, EmptyText) {
    PreparedParagraph p = one_segment("");
    EXPECT_TRUE(p.items.empty());
    EXPECT_TRUE(p.index.empty());
    EXPECT_FALSE(p.bidi);
}

TEST_F(Prepare, BidiAnalysisOnlyForMixedDirections) {
    EXPECT_FALSE(one_segment("plain words").bidi);
    PreparedParagraph hebrew = one_segment("a \u05E9\u05DC\u05D5\u05DD b");
    ASSERT_TRUE(hebrew.bidi);
    // Levels are looked up by byte. "a " takes two bytes, so the Hebrew word begins at 2, with the
    // odd level of right-to-left text.
    EXPECT_EQ(hebrew.bidi->levels()[2], 1);
    EXPECT_EQ(hebrew.bidi->levels()[0], 0);
    // The Hebrew word is a run of its own, right to left.
    ASSERT_EQ(hebrew.items.size(), 3u);
    // The three items are "a ", the word and " b".
    EXPECT_EQ(hebrew.items[1].item.text()->direction, Direction::RTL);

    // Set before one_segment(), since prepare() reads the settings. Arabic letters alone now sit
    // at the paragraph's own level and need no analysis, whereas digits run left to right and make
    // the text mixed.
    settings.dir = Direction::RTL;
    EXPECT_FALSE(one_segment("\u0645\u0631\u062D\u0628\u0627 \u0628\u0643").bidi);
    EXPECT_TRUE(one_segment("\u0645\u0631\u062D\u0628\u0627 42").bidi);
}

TEST_F(Prepare, ItemsCoverTheTextAndTheIndexFindsThem) {
    // The placeholder character takes three bytes, so the text has 3 + 3 + 5 = 11 bytes, and the
    // segments must add up to that.
    const std::string text = "abc\uFFFCdefgh";
    std::vector<InlineSegment> segments;
    segments.push_back(TextSegment{3, chain});
    segments.push_back(InlineItem(InlineFrameItem{frame_new_soft(dims(20, 10))}));
    segments.push_back(TextSegment{5, chain});
    PreparedParagraph p = prepare(engine, settings, text, std::move(segments), TextSpanTable{});
    ASSERT_EQ(p.items.size(), 3u);
    EXPECT_EQ(p.items[0].range, (TextRange{0, 3}));
    EXPECT_EQ(p.items[1].range, (TextRange{3, 6}));
    EXPECT_EQ(p.items[2].range, (TextRange{6, 11}));
    // The index has one entry per byte, naming the item that covers it.
    EXPECT_EQ(p.index, (std::vector<uint32_t>{0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 2}));
    // Byte 4 lies in the middle of the placeholder character; the lookup works there too.
    EXPECT_EQ(&p.item_at(4), &p.items[1]);
    EXPECT_EQ(p.items[2].item.text()->text, "defgh");
    // The width is the frame's own, not that of a glyph for the placeholder.
    EXPECT_EQ(p.items[1].item.natural_width().to_raw(), AbsoluteLength::pt(20).to_raw());
}

TEST(TextSpans, LookupByOffset) {
    TextSpanTable spans;
    const auto a = syntax::NodeSpan{0x0001000000000010ull};
    const auto b = syntax::NodeSpan{0x0001000000000020ull};
    spans.push(2, a);
    // A length of 0 covers no offset: a holds offsets 0 and 1, b holds 2 to 4, and offset 2 must
    // not find this entry.
    spans.push(0, syntax::NodeSpan::detached());
    spans.push(3, b);
    EXPECT_EQ(spans.text_span_at(1), std::pair(a, uint16_t(1)));
    EXPECT_EQ(spans.text_span_at(2), std::pair(b, uint16_t(0)));
    EXPECT_EQ(spans.text_span_at(4), std::pair(b, uint16_t(2)));
    // The lengths add up to 5, so offset 5 is past the end and gives a detached span with offset
    // 0.
    EXPECT_EQ(spans.text_span_at(5), std::pair(syntax::NodeSpan::detached(), uint16_t(0)));
}

// --- CJK–Latin spacing ---------------------------------------------------------------

struct Spaced {
    // Differences between a glyph with the spacing on and the same glyph with it off, in em.
    double advance, offset, shrink_left, shrink_right;
};

class CjkLatin : public Prepare {
  public:
    // How the glyph at `glyph` (counting over all runs) changes when the
    // spacing is switched on.
    Spaced change(const std::string& text, std::size_t glyph,
                  std::vector<InlineSegment> (*segments)(const CjkLatin&,
                                                         const std::string&) = nullptr) {
        // Prepares the text anew for each setting. The glyph is returned by value, since the
        // paragraph holding it ends with the call.
        auto glyph_at = [&](bool on) {
            settings.cjk_latin_spacing = on;
            std::vector<InlineSegment> list;
            if (segments)
                list = segments(*this, text);
            else
                list.push_back(TextSegment{text.size(), chain});
            PreparedParagraph p = prepare(engine, settings, text, std::move(list), TextSpanTable{});
            std::size_t n = 0;
            for (const PreparedItem& item : p.items) {
                if (!item.item.text()) continue;
                // The count goes on from run to run, so glyph 1 may be the first glyph of the
                // second run. Items without text are passed over.
                for (const RunGlyph& g : item.item.text()->glyphs.kept())
                    if (n++ == glyph) return g;
            }
            throw std::logic_error("no such glyph");
        };
        RunGlyph off = glyph_at(false), on = glyph_at(true);
        return {on.advance - off.advance, on.offset_x - off.offset_x,
                on.elasticity.shrink_left - off.elasticity.shrink_left,
                on.elasticity.shrink_right - off.elasticity.shrink_right};
    }
};

void expect_spaced(Spaced got, Spaced want, const std::string& what) {
    EXPECT_NEAR(got.advance, want.advance, 1e-12) << what;
    EXPECT_NEAR(got.offset, want.offset, 1e-12) << what;
    EXPECT_NEAR(got.shrink_left, want.shrink_left, 1e-12) << what;
    EXPECT_NEAR(got.shrink_right, want.shrink_right, 1e-12) << what;
}

TEST_F(CjkLatin, QuarterEmBesideLatinLikeCharacters) {
    // Space after the glyph widens the advance alone. Space in front also shifts the glyph by the
    // same 0.25. Half of the space, 0.125, may shrink on the side where it was added.
    const Spaced none{0, 0, 0, 0}, before{0.25, 0, 0, 0.125}, after{0.25, 0.25, 0.125, 0};
    struct Case {
        std::string text;
        std::size_t glyph;
        Spaced want;
    };
    // With neighbours on both sides the advances add up to 0.5, but the offset stays 0.25, as only
    // the space in front moves the glyph. Hangul and the exclamation mark get nothing.
    const Case cases[] = {
        {"\u4E2Da", 0, before},
        {"a\u4E2D", 1, after},
        {"a\u4E2Db", 1, {0.5, 0.25, 0.125, 0.125}},
        {"\uAC00a", 0, none},
        {"\u4E2D#", 0, before},
        {"\u4E2D7", 0, before},
        {"\u4E2D!", 0, none},
        {"\u3042\u0416", 0, before},
    };
    for (const Case& c : cases) expect_spaced(change(c.text, c.glyph), c.want, c.text);
}

TEST_F(CjkLatin, TagsAreTransparentOtherItemsAreNot) {
    static const Tag tag = Tag::end(Location{}, Hash128{}, TagFlags{});
    auto with = [](InlineItem item) {
        return [item](const CjkLatin& t, const std::string&) {
            std::vector<InlineSegment> list;
            // The Han character takes three bytes. A tag takes none, so "中a" is 3 + 1; the spacing
            // stands for the one-byte space in "中 a", which makes 3 + 1 + 1.
            list.push_back(TextSegment{3, t.chain});
            list.push_back(item);
            list.push_back(TextSegment{1, t.chain});
            return list;
        };
    };
    // change() takes a plain function pointer, so the lambdas passed to it cannot capture. They
    // reach these builders because they are static.
    static const auto tagged = with(InlineItem(TagItem{&tag}));
    static const auto spaced = with(InlineItem(SpacingItem{AbsoluteLength::pt(2), false}));
    expect_spaced(
        change("\u4E2Da", 0, [](const CjkLatin& t, const std::string& s) { return tagged(t, s); }),
        {0.25, 0, 0, 0.125}, "tag");
    expect_spaced(
        change("\u4E2D a", 0, [](const CjkLatin& t, const std::string& s) { return spaced(t, s); }),
        {0, 0, 0, 0}, "spacing");
}

TEST_F(CjkLatin, ScriptShiftsMustAgree) {
    // Static so that the lambdas below can use it without a capture and the chains made from it
    // stay valid.
    static Styles super_styles = [] {
        Styles s = font_styles({family(kDejaVu), family(kCjk)});
        ShiftSettings shift;
        shift.kind = ShiftKind::Super;
        shift.typographic = false;
        push_style_text_shift(s, shift);
        return s;
    }();
    // A superscript Han character before a plain letter, then both raised.
    auto mixed = [](const CjkLatin& t, const std::string&) {
        std::vector<InlineSegment> list;
        list.push_back(TextSegment{3, chain_of(super_styles)});
        list.push_back(TextSegment{1, t.chain});
        return list;
    };
    // The neighbour is Latin, but its shift differs from the Han character's, and that alone
    // suppresses the spacing.
    expect_spaced(change("\u4E2Da", 0, mixed), {0, 0, 0, 0}, "mixed");
    auto raised = [](const CjkLatin&, const std::string&) {
        std::vector<InlineSegment> list;
        list.push_back(TextSegment{4, chain_of(super_styles)});
        return list;
    };
    // With both raised the amounts equal those of unraised text, since they are relative to the
    // em.
    expect_spaced(change("\u4E2Da", 0, raised), {0.25, 0, 0, 0.125}, "raised");
}

}  // namespace
}  // namespace quorel::layout
