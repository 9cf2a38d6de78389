// Break opportunities, line building and the two ways of choosing line
// ends, on paragraphs prepared with real faces.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "layout_test_support.hpp"
#include "quorel/layout/inline/line.hpp"
#include "quorel/layout/inline/linebreak.hpp"
#include "quorel/layout/inline/prepare.hpp"
#include "shaping_support.hpp"

namespace quorel::layout {
namespace {

using namespace test;
using Kind = BreakKind::Kind;

// Codes of two and three letters both occur below ("de", "deu"); the length tells them apart,
// while unused bytes stay spaces. A longer code would not fit the three bytes filled here.
Lang lang_of(std::string_view code) {
    Lang lang;
    lang.code = {' ', ' ', ' '};
    lang.length = uint8_t(code.size());
    for (std::size_t i = 0; i < code.size(); ++i) lang.code[i] = uint8_t(code[i]);
    return lang;
}

struct Opportunity {
    std::size_t offset;
    BreakKind kind;
    friend bool operator==(const Opportunity&, const Opportunity&) = default;
};

// GoogleTest finds this overload through the namespace of `Opportunity` and uses it in failure
// messages. The casts to int make small integer fields print as numbers and not as characters.
void PrintTo(const Opportunity& o, std::ostream* os) {
    *os << "(" << o.offset << ", " << int(o.kind.kind) << " " << int(o.kind.chars_before) << "/"
        << int(o.kind.chars_after) << ")";
}

constexpr BreakKind O = BreakKind::ordinary();
constexpr BreakKind M = BreakKind::mandatory();

// Each test gets a fresh fixture, so changes to `settings` do not leak from one test to the next.
// `prepared` reads `settings` at the time of the call: change them before preparing, and prepare
// again after a later change.
class Breaking : public testing::Test {
  protected:
    FontHost host;
    PassContext engine{.host = &host};
    ParagraphSettings settings;

    // Text styles at 10pt in DejaVu Sans, then the CJK face.
    StyleChain styled(std::string_view lang = "en", std::optional<bool> hyphenate = std::nullopt,
                      std::optional<Region> region = std::nullopt) {
        // The family order matters: DejaVu Sans comes first, and the CJK face takes what it lacks.
        Styles s = font_styles({family(kDejaVu), family(kCjk)});
        push_style_text_lang(s, lang_of(lang));
        if (region) push_style_text_region(s, region);
        if (hyphenate) push_style_text_hyphenate(s, Smart<bool>::of(*hyphenate));
        // The chain returned is made from the stored element, so the styles are moved into the
        // deque first. A deque keeps references to its elements valid on push_back, which lets a
        // test hold several chains at once; a vector could move them.
        styles_.push_back(std::move(s));
        return chain_of(styles_.back());
    }

    // Segments over `text`: a text segment names its length and chain.
    PreparedParagraph prepared(std::string text, std::vector<InlineSegment> segments) {
        texts_.push_back(std::move(text));
        // The stored copy is handed over, not the parameter, whose life ends with this call.
        return prepare(engine, settings, texts_.back(), std::move(segments), TextSpanTable{});
    }
    PreparedParagraph one(const std::string& text, StyleChain chain) {
        std::vector<InlineSegment> segments;
        if (!text.empty()) segments.push_back(TextSegment{text.size(), chain});
        return prepared(text, std::move(segments));
    }
    PreparedParagraph one(const std::string& text) { return one(text, styled()); }

    static std::vector<Opportunity> opportunities(const PreparedParagraph& p) {
        std::vector<Opportunity> out;
        // Records the callbacks in the order they come, so the comparisons below check the order
        // of the breaks as well as their offsets.
        for_each_break_opportunity(p, [&](std::size_t at, BreakKind k) { out.push_back({at, k}); });
        return out;
    }
    static std::vector<std::size_t> offsets(const PreparedParagraph& p) {
        std::vector<std::size_t> out;
        for (const Opportunity& o : opportunities(p)) out.push_back(o.offset);
        return out;
    }

    // The texts of a line's runs, in line order.
    static std::string text_of(const ParagraphLine& line) {
        std::string out;
        for (const LineItemEntry& e : line.items) {
            // Items that are not runs, such as frames or spacing, add their replacement text, so
            // the result can be compared with the paragraph's text.
            if (const ShapedRun* run = e.item().text())
                out += run->text;
            else
                out += e.item().replacement_text();
        }
        return out;
    }
    static std::vector<std::string> texts(const std::vector<ParagraphLine>& lines) {
        std::vector<std::string> out;
        for (const ParagraphLine& l : lines) out.push_back(text_of(l));
        return out;
    }

    ParagraphLine line(const PreparedParagraph& p, std::size_t start, std::size_t end,
                       BreakKind kind = O, const ParagraphLine* previous = nullptr) {
        // `previous` matters only where the line before can change this one, as with a repeated
        // hyphen; most tests leave it null.
        return build_line(engine, p, start, end, kind, previous);
    }

    AbsoluteLength width_of(const std::string& text) {
        PreparedParagraph p = one(text);
        // The width is copied out before `p` is destroyed, which is needed because a line points
        // into its paragraph.
        return line(p, 0, p.text.size(), M).width;
    }

  private:
    std::deque<Styles> styles_;
    std::deque<std::string> texts_;
};

// --- Opportunities -------------------------------------------------------------------

TEST_F(Breaking, EmptyTextAndHardBreaks) {
    // Even an empty text has one break, the mandatory one at 0, and it is what gives an empty
    // paragraph its single line.
    EXPECT_EQ(opportunities(one("")), (std::vector<Opportunity>{{0, M}}));
    // Offsets are bytes and a hard break lies after its separator: the line feed is byte 1, so the
    // break is at 2, and the end follows at 3. U+2028 takes three bytes and U+0085 two, which
    // moves the same breaks to 4 and 3.
    EXPECT_EQ(opportunities(one("a\nb")), (std::vector<Opportunity>{{2, M}, {3, M}}));
    EXPECT_EQ(opportunities(one("a\u2028b")), (std::vector<Opportunity>{{4, M}, {5, M}}));
    EXPECT_EQ(opportunities(one("a\u0085b")), (std::vector<Opportunity>{{3, M}, {4, M}}));
    // Never at 0 of a text; the end is mandatory after a letter too.
    EXPECT_EQ(opportunities(one("ab cd")), (std::vector<Opportunity>{{3, O}, {5, M}}));
}

TEST_F(Breaking, LinksBreakAfterDotsAndSlashes) {
    // "see " 4, "https://" 12, "example." 20, "com/" 24, "docs/" 29, "page " 34.
    EXPECT_EQ(offsets(one("see https://example.com/docs/page end")),
              (std::vector<std::size_t>{4, 12, 20, 24, 29, 34, 37}));
    // "//" inside the link breaks between its two slashes.
    EXPECT_EQ(offsets(one("https://a.b//c")), (std::vector<std::size_t>{8, 10, 12, 13, 14}));
    // From "www." at an opportunity on; not inside a word.
    EXPECT_EQ(offsets(one("www.example.com")), (std::vector<std::size_t>{4, 12, 15}));
    EXPECT_EQ(offsets(one("xwww.example.com")), (std::vector<std::size_t>{16}));
}

TEST_F(Breaking, LinkPiecesAndBrackets) {
    // Calls the link splitter directly, without the general line breaking rules around it. It does
    // not report the end of the text, so the 9 bytes of the first case give no 9.
    auto link = [](std::string_view text) {
        std::vector<std::size_t> out;
        link_break_opportunities(text, [&](std::size_t at) { out.push_back(at); });
        return out;
    };
    // Never right after "(" or "[", and "x(" breaks before the bracket.
    EXPECT_EQ(link("a/(b)/[c]"), (std::vector<std::size_t>{2, 5, 6}));
    // The break at 2 lies before the bracket; there is none at 3, after it, nor before the closing
    // one at 5.
    EXPECT_EQ(link("ab(cd)"), (std::vector<std::size_t>{2}));
    // Digits and letters are classes of their own.
    EXPECT_EQ(link("ab12cd"), (std::vector<std::size_t>{2, 4}));
    // A piece of 16 bytes or more breaks after each of its characters.
    std::vector<std::size_t> every;
    // The text has 18 bytes: the piece of 16 letters breaks after each of them, the slash gives
    // 17, and the end at 18 is not reported.
    for (std::size_t i = 1; i <= 17; ++i) every.push_back(i);
    EXPECT_EQ(link("abcdefghijklmnop/x"), every);
}

TEST_F(Breaking, HyphenationFollowsTheLanguage) {
    const std::string word = "Donaudampfschifffahrtsgesellschaft";
    settings.hyphenate = true;
    std::vector<Opportunity> got = opportunities(one(word, styled("de")));
    // Stops here on too few points, since the checks below read the first and the last element.
    ASSERT_GT(got.size(), 4u);
    EXPECT_EQ(got.back(), (Opportunity{word.size(), M}));
    for (std::size_t i = 0; i + 1 < got.size(); ++i) {
        EXPECT_EQ(got[i].kind.kind, Kind::Hyphenation);
        // The word is plain ASCII, so its 34 characters are 34 bytes and the character counts can
        // be compared with byte offsets. In a word with letters of two bytes they would differ.
        EXPECT_EQ(got[i].kind.chars_before + got[i].kind.chars_after, int(word.size()));
        EXPECT_EQ(got[i].kind.chars_before, got[i].offset);
        EXPECT_GT(got[i].offset, 0u);
    }
    // "Donau-dampf-…": the patterns split the compound at its parts.
    EXPECT_EQ(got[0].offset, 2u);  // Do-nau
    EXPECT_NE(std::find_if(got.begin(), got.end(), [](auto& o) { return o.offset == 5; }),
              got.end());

    // A three-letter code and a language without patterns get none.
    EXPECT_EQ(opportunities(one(word, styled("deu"))).size(), 1u);
    // The one opportunity left is the mandatory end, although hyphenation is still turned on in
    // `settings`.
    EXPECT_EQ(opportunities(one(word, styled("ja"))).size(), 1u);
    // Upper case is lowered before the patterns see it.
    EXPECT_EQ(hyphenation_points("en", "Hyphenation").front(), 2u);
    // Points are byte offsets after letters of two bytes too: Grö-ßen-ord-nung.
    EXPECT_EQ(hyphenation_points("de", "Größenordnung"), (std::vector<std::size_t>{4, 8, 11}));
}

TEST_F(Breaking, HyphenationOnlyWhereItIsOn) {
    const std::string text = "Donaudampfschiff Donaudampfschiff";
    auto hyphenations = [&](const PreparedParagraph& p) {
        std::size_t n = 0;
        // Adds the bool as 0 or 1, so ordinary and mandatory breaks do not count.
        for (const Opportunity& o : opportunities(p)) n += o.kind.is_hyphenation();
        return n;
    };
    // Off at paragraph level wins over the text's own setting, which is on here.
    settings.hyphenate = false;
    EXPECT_EQ(hyphenations(one(text, styled("de", true))), 0u);
    // Unset at paragraph level: the text's own setting, auto following justify.
    settings.hyphenate.reset();
    StyleChain on = styled("de", true), auto_ = styled("de");
    std::vector<InlineSegment> segments;
    // The first segment takes the 16 letters and the space after them, the second the 16 letters
    // of the same word again, so both words have the same number of points.
    segments.push_back(TextSegment{17, on});
    segments.push_back(TextSegment{16, auto_});
    // Passes a copy of `segments`, which is used again below. Without justification only the first
    // word is hyphenated, as the second one's setting is unset and follows justify.
    const std::size_t both_unjustified = hyphenations(prepared(text, segments));
    settings.justify = true;
    const std::size_t both_justified = hyphenations(prepared(text, segments));
    EXPECT_GT(both_unjustified, 0u);
    // Now both words are hyphenated. The check that the first count is above 0 keeps this from
    // passing as 0 == 0.
    EXPECT_EQ(both_justified, 2 * both_unjustified);
    // Words with digits are not hyphenated.
    settings.hyphenate = true;
    EXPECT_EQ(hyphenations(one("Donau4dampfschiff", styled("de"))), 0u);
}

TEST_F(Breaking, WordsAmongMarksHyphenateAsAlone) {
    settings.hyphenate = true;
    // The hyphenation offsets, from the start of `word` inside `text`.
    auto points = [&](const std::string& text, const std::string& word) {
        std::vector<std::size_t> out;
        // The word starts at a different byte in each text, for example 1 after a bracket and 6
        // after "café ", whose é takes two bytes. Subtracting the start makes the offsets
        // comparable with those of the word alone.
        const std::size_t at = text.find(word);
        for (const Opportunity& o : opportunities(one(text, styled("en"))))
            if (o.kind.is_hyphenation()) out.push_back(o.offset - at);
        return out;
    };
    const std::vector<std::size_t> alone = points("hyphenation", "hyphenation");
    // If the word alone had no points, each comparison below would hold without testing anything.
    ASSERT_FALSE(alone.empty());
    for (const char* text : {"(hyphenation), ", "\"hyphenation.\" next", "hyphenation;  x",
                             "say \u201Chyphenation\u201D ", "caf\u00E9 hyphenation?"})
        EXPECT_EQ(points(text, "hyphenation"), alone) << text;
    // Joined to a digit, an underscore or a letter past an apostrophe, the
    // word is no longer all letters.
    for (const char* text : {"hyphenation4 ", "hyphenation_x ", "hyphenation's ", "4hyphenation"})
        EXPECT_TRUE(points(text, "hyphenation").empty()) << text;
}

// A combining mark after a space stays joined to the object that follows. The text is 9 bytes
// long: "a " and the mark fill 0 to 4, the frame's U+FFFC 4 to 7, and " b" the rest, so offset 4
// is the place between mark and frame.
TEST_F(Breaking, CombiningMarkStaysWithTheFrame) {
    const std::string text = "a \u0301\uFFFC b";
    std::vector<InlineSegment> segments;
    StyleChain chain = styled();
    segments.push_back(TextSegment{4, chain});
    // The frame takes up the three bytes of U+FFFC in the text, so the neighbouring segments count
    // 4 and 2 bytes and leave those out.
    segments.push_back(InlineItem(InlineFrameItem{frame_new_soft(dims(5, 5))}));
    segments.push_back(TextSegment{2, chain});
    std::vector<std::size_t> got = offsets(prepared(text, std::move(segments)));
    // Only the forbidden offset and the end are checked; where else the text may break is left
    // open.
    EXPECT_EQ(std::count(got.begin(), got.end(), 4u), 0);
    EXPECT_EQ(got.back(), text.size());
}

// The second character is a small kana, which the general rules keep off the start of a line.
// Under Japanese or Chinese rules a line may start with it, which adds the break at byte 3.
TEST_F(Breaking, ChineseAndJapaneseRules) {
    const std::string text = "\u3042\u3041";  // あぁ
    EXPECT_EQ(offsets(one(text)), (std::vector<std::size_t>{6}));
    // The paragraph's language is set along with the text's, because it is the paragraph's
    // language that picks the rules.
    settings.lang = lang_of("ja");
    EXPECT_EQ(offsets(one(text, styled("ja"))), (std::vector<std::size_t>{3, 6}));
    settings.lang = lang_of("zh");
    EXPECT_EQ(offsets(one(text, styled("zh"))), (std::vector<std::size_t>{3, 6}));
    // Children of differing languages leave the paragraph without one.
    settings.lang.reset();
    // Each segment holds one character of three bytes. With the paragraph's language unset, the
    // break at 3 is gone again, although the first character is marked as Japanese.
    std::vector<InlineSegment> segments;
    segments.push_back(TextSegment{3, styled("ja")});
    segments.push_back(TextSegment{3, styled("en")});
    EXPECT_EQ(offsets(prepared(text, std::move(segments))), (std::vector<std::size_t>{6}));
    // Thai words break without spaces.
    EXPECT_GT(
        offsets(one("\u0E44\u0E1B\u0E40\u0E17\u0E35\u0E48\u0E22\u0E27\u0E01\u0E31\u0E19")).size(),
        1u);
}

// Two ends come back: `layout_end` bounds what counts for layout, `shaping_end` what is still
// shaped. An ordinary break lowers only the first, a mandatory one takes the line end off both,
// and a hyphenation trims nothing.
TEST(TrimBeforeBreak, ByKind) {
    struct Case {
        BreakKind kind;
        std::string text;
        std::size_t layout_end, shaping_end;
    };
    // The texts start at offset 10. "word " with a zero width space has 8 bytes, so shaping ends
    // at 18, while layout ends at 14, after the "d". A text of spaces only shrinks to its start,
    // 10. Before a line feed the space stays, which gives 15 for both.
    const std::vector<Case> cases = {
        {O, "word \u200B", 14, 18}, {O, "   ", 10, 13},
        {M, "word \n", 15, 15},     {M, "word\r\n", 14, 14},
        {M, "x\u2028", 11, 11},     {BreakKind::hyphenation(2, 2), "word ", 15, 15},
    };
    for (const Case& c : cases) {
        // The ends are offsets in the paragraph and not in the text passed, hence the start of 10.
        LineTrim trim = trim_before_break(c.kind, 10, c.text);
        EXPECT_EQ(trim.layout_end, c.layout_end) << c.text;
        EXPECT_EQ(trim.shaping_end, c.shaping_end) << c.text;
    }
}

// --- Lines ---------------------------------------------------------------------------

TEST_F(Breaking, DashesAreJudgedOnTheUntrimmedText) {
    // In bytes: "well-" ends at 5, its space at 6, "known " at 12, the em dash at 15, "x" at 16
    // and the soft hyphen at 18.
    PreparedParagraph p = one("well- known \u2014x\u00ADy");
    EXPECT_EQ(line(p, 0, 5).dash, LineDash::Hard);
    // The range now ends in the space after the hyphen, so the line has no dash although the
    // trimmed text would end in one.
    EXPECT_EQ(line(p, 0, 6).dash, std::nullopt);
    EXPECT_EQ(line(p, 6, 15).dash, LineDash::Other);
    EXPECT_EQ(line(p, 15, 18).dash, LineDash::Soft);
    // The text "we" has no dash at all; the hyphenation break alone makes it a soft one.
    EXPECT_EQ(line(p, 0, 2, BreakKind::hyphenation(2, 3)).dash, LineDash::Soft);
    EXPECT_EQ(line(p, 0, 0).dash, std::nullopt);
}

// When a line ends in a hard hyphen, Polish and Spanish start the next line with another. Spanish
// does so only before a lower case letter, and "Él" checks that a capital of two bytes is
// recognised too.
TEST_F(Breaking, HyphenIsRepeatedInSomeLanguages) {
    struct Case {
        std::string lang, next;
        bool repeated;
    };
    const std::vector<Case> cases = {
        {"pl", "dalej", true},    {"es", "sigue", true}, {"es", "Sigue", false},
        {"es", "\u00C9l", false}, {"en", "more", false},
    };
    for (const Case& c : cases) {
        PreparedParagraph p = one("ab-" + c.next, styled(c.lang));
        // The range takes "ab-", three bytes, so the second line starts right at `next`.
        ParagraphLine first = line(p, 0, 3);
        ASSERT_EQ(first.dash, LineDash::Hard);
        // The second line learns of the hyphen only through the pointer to the first, which must
        // therefore be built before it and still exist here.
        ParagraphLine second = line(p, 3, p.text.size(), M, &first);
        // The added hyphen has no item of its own in the paragraph and is marked by a reserved
        // index. Testing for an empty line first keeps front() valid.
        const bool leading =
            !second.items.empty() && second.items.front().logical_index() == kLeadingHyphenIndex;
        EXPECT_EQ(leading, c.repeated) << c.lang << " " << c.next;
        if (leading) {
            EXPECT_EQ(second.items.front().item().text()->text, "-");
            EXPECT_GT(second.width.to_raw(), width_of(c.next).to_raw());
        }
    }
}

TEST_F(Breaking, SoftBreaksGetATrailingHyphen) {
    settings.hyphenate = true;
    PreparedParagraph p = one("Donaudampfschiff", styled("de"));
    // The counts are the letters on either side of the break: 5 in "Donau" and 11 in
    // "dampfschiff".
    ParagraphLine l = line(p, 0, 5, BreakKind::hyphenation(5, 11));
    // One item is the text cut at the break, the other the hyphen, whose width counts towards the
    // line.
    ASSERT_EQ(l.items.size(), 2u);
    EXPECT_EQ(l.items.back().logical_index(), kTrailingHyphenIndex);
    EXPECT_GT(l.width.to_raw(), width_of("Donau").to_raw());
}

TEST_F(Breaking, JustifyAndTrailingSpaces) {
    settings.justify = true;
    // The lines are "ab " with the line feed (0 to 4), "cd" with U+2028 (4 to 9), "ef " (9 to 12)
    // and "gh" (12 to 14). A line feed and the paragraph's end switch justification off; U+2028,
    // though mandatory too, leaves it on.
    PreparedParagraph p = one("ab \ncd\u2028ef gh");
    EXPECT_FALSE(line(p, 0, 4, M).justify);
    EXPECT_TRUE(line(p, 4, 9, M).justify);
    EXPECT_TRUE(line(p, 9, 12, O).justify);
    EXPECT_FALSE(line(p, 12, 14, M).justify);

    // The space is shaped with the line but has no width; the borrowed
    // prepared run is not touched.
    PreparedParagraph q = one("ab cd");
    ParagraphLine l = line(q, 0, 3);
    EXPECT_NEAR(l.width.to_raw(), width_of("ab").to_raw(), 1e-6);
    EXPECT_EQ(text_of(l), "ab ");
    // All five glyphs of "ab cd" are still in the prepared run, so cutting the line worked on a
    // copy.
    EXPECT_EQ(q.items[0].item.text()->glyphs.kept().size(), 5u);
    // A line that cuts nothing borrows its run.
    ParagraphLine whole = line(q, 0, 5, M);
    ASSERT_EQ(whole.items.size(), 1u);
    EXPECT_FALSE(whole.items[0].is_owned());
    // Comparing addresses shows that the line refers to the paragraph's own item; equal contents
    // would not prove it.
    EXPECT_EQ(&whole.items[0].item(), &q.items[0].item);
}

TEST_F(Breaking, RightToLeftRunsAreReversed) {
    // Two Hebrew letters, the frame's U+FFFC and two more letters take 4, 3 and 4 bytes, as the
    // segments below state.
    const std::string text = "\u05D0\u05D1\uFFFC\u05D2\u05D3";
    std::vector<InlineSegment> segments;
    StyleChain chain = styled("he");
    segments.push_back(TextSegment{4, chain});
    segments.push_back(InlineItem(InlineFrameItem{frame_new_soft(dims(5, 5))}));
    segments.push_back(TextSegment{4, chain});
    PreparedParagraph p = prepared(text, std::move(segments));
    ASSERT_TRUE(p.bidi);
    ParagraphLine l = line(p, 0, text.size(), M);
    ASSERT_EQ(l.items.size(), 3u);
    // Logical indices count from 1 in paragraph order, so 3, 2, 1 is the full reversal, with the
    // frame still in the middle.
    EXPECT_EQ(l.items[0].logical_index(), 3u);
    EXPECT_EQ(l.items[1].logical_index(), 2u);
    EXPECT_EQ(l.items[2].logical_index(), 1u);
    EXPECT_TRUE(l.items[1].item().frame());
}

TEST_F(Breaking, WeakSpacingGoesAtTheEndsUnlessATagPrecedes) {
    StyleChain chain = styled();
    // Puts weak spacing on both sides of the text, with or without a tag in front of it.
    auto build = [&](bool tag) {
        std::vector<InlineSegment> segments;
        if (tag) segments.push_back(InlineItem(TagItem{}));
        segments.push_back(InlineItem(SpacingItem{pt(4), true}));
        segments.push_back(TextSegment{2, chain});
        segments.push_back(InlineItem(SpacingItem{pt(4), true}));
        return prepared("  ab ", std::move(segments));
    };
    // A line points into its prepared paragraph, which must outlive it.
    PreparedParagraph plain_paragraph = build(false);
    ParagraphLine plain = line(plain_paragraph, 0, 4, M);
    // Both spacings are dropped and only the text is left.
    ASSERT_EQ(plain.items.size(), 1u);
    EXPECT_TRUE(plain.items[0].item().text());
    PreparedParagraph tagged_paragraph = build(true);
    ParagraphLine tagged = line(tagged_paragraph, 0, 4, M);
    // The tag stands before the leading spacing, so that one is no longer first and stays. The
    // spacing at the end goes as before, which leaves tag, spacing and text.
    ASSERT_EQ(tagged.items.size(), 3u);
    EXPECT_TRUE(tagged.items[1].item().spacing());
}

TEST_F(Breaking, IdeographicFullStopIsNarrowedAtTheLineEnd) {
    struct Case {
        std::string lang;
        std::optional<Region> region;
        bool narrowed;
    };
    // Chinese without a region and Japanese have the full stop's blank space on the right, where
    // it can be cut. In Taiwan the mark sits in the middle of its box, so it keeps its width.
    const std::vector<Case> cases = {
        {"zh", std::nullopt, true},
        {"ja", std::nullopt, true},
        {"zh", Region{{'T', 'W'}}, false},
    };
    for (const Case& c : cases) {
        PreparedParagraph p = one("\u4E2D\u6587\u3002", styled(c.lang, std::nullopt, c.region));
        // The paragraph's own glyph is the measure for the line's glyph. This works because
        // building the line leaves the prepared run as it was.
        const RunGlyph& prepared = p.items[0].item.text()->glyphs.kept().back();
        ParagraphLine l = line(p, 0, p.text.size(), M);
        const RunGlyph& last = l.items.back().item().text()->glyphs.kept().back();
        if (c.narrowed) {
            EXPECT_GT(prepared.elasticity.shrink_right, 0) << c.lang;
            EXPECT_DOUBLE_EQ(last.advance, prepared.advance - prepared.elasticity.shrink_right);
            // The shrink is already taken from the advance; leaving it in place would let
            // justification take it a second time.
            EXPECT_EQ(last.elasticity.shrink_right, 0);
        } else {
            EXPECT_DOUBLE_EQ(last.advance, prepared.advance) << c.lang;
        }
    }
}

TEST_F(Breaking, EmptyRangeGivesTheFallbackRun) {
    PreparedParagraph p = one("");
    // A range of no bytes still gives a line, with no width and no dash.
    ParagraphLine l = line(p, 0, 0, M);
    EXPECT_EQ(l.width.to_raw(), 0);
    EXPECT_FALSE(l.dash);

    // A line of only a line feed keeps an empty copy of its run.
    PreparedParagraph q = one("ab\n\ncd");
    // Bytes 3 to 4 hold just the second line feed. Trimming takes it away, yet one item stays,
    // with no text and no glyphs, so the line still has a run to refer to.
    ParagraphLine empty = line(q, 3, 4, M);
    ASSERT_EQ(empty.items.size(), 1u);
    EXPECT_TRUE(empty.items[0].item().text()->text.empty());
    EXPECT_TRUE(empty.items[0].item().text()->glyphs.list().empty());
    EXPECT_EQ(empty.items[0].logical_index(), 1u);
    EXPECT_EQ(empty.width.to_raw(), 0);
}

// --- First fit -----------------------------------------------------------------------

TEST_F(Breaking, FirstFit) {
    // Wide enough for "aa bb" with 1pt to spare, but not for the long word.
    const AbsoluteLength narrow = width_of("aa bb") + pt(1);
    PreparedParagraph p = one("aa bb widewidewidewide cc");
    // The space at the end of a line stays in its text, though it does not count towards the
    // width. The long word fits nowhere and gets a line of its own.
    EXPECT_EQ(texts(linebreak_simple(engine, p, narrow)),
              (std::vector<std::string>{"aa bb ", "widewidewidewide ", "cc"}));
    // An overfull first word.
    EXPECT_EQ(texts(linebreak_simple(engine, one("widewidewidewide aa"), width_of("aa"))),
              (std::vector<std::string>{"widewidewidewide ", "aa"}));

    // An excess of less than the tolerance still fits.
    PreparedParagraph q = one("aa bb");
    const AbsoluteLength exact = width_of("aa bb");
    // An excess of 0.00005 still counts as fitting and one of 0.001 does not, so the tolerance
    // lies between the two.
    EXPECT_EQ(linebreak_simple(engine, q, exact - AbsoluteLength::raw(0.5e-4)).size(), 1u);
    EXPECT_EQ(linebreak_simple(engine, q, exact - AbsoluteLength::raw(1e-3)).size(), 2u);

    // Without a limit, lines end only at mandatory breaks.
    EXPECT_EQ(texts(linebreak_simple(engine, one("aa bb\ncc dd\u2028ee"), AbsoluteLength::inf())),
              (std::vector<std::string>{"aa bb", "cc dd", "ee"}));
    // The empty text's mandatory break at 0 ends its only line. The paragraph made in the argument
    // lives until the whole statement is done, so the lines may be counted here.
    EXPECT_EQ(linebreak_simple(engine, one(""), pt(100)).size(), 1u);
}

TEST_F(Breaking, FirstFitTakesHyphenationPoints) {
    settings.hyphenate = true;
    PreparedParagraph p = one("aa Donaudampfschiff", styled("de"));
    // The 6pt on top make room for the hyphen, which is part of the line's width when its fit is
    // judged.
    std::vector<ParagraphLine> lines =
        linebreak_simple(engine, p, width_of("aa Donaudampf") + pt(6));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].dash, LineDash::Soft);
    EXPECT_EQ(lines[0].items.back().logical_index(), kTrailingHyphenIndex);
}

// --- Optimized -----------------------------------------------------------------------

TEST_F(Breaking, CostsAndRatios) {
    CostParameters params = cost_parameters(settings);
    // Without justification a line may not shrink, so a ratio below 0 is already overfull.
    EXPECT_EQ(params.overfull_limit, 0);
    // A cost is the square of 1 plus badness plus penalties. At a ratio of 0 the badness is 0, so
    // the root less 1 is the penalty alone.
    auto penalty = [&](BreakKind kind) {
        return std::sqrt(line_cost(params, 0, 0, kind, false, false, false)) - 1;
    };
    // The basic hyphenation penalty is 135, as in the next check. Short pieces on both sides raise
    // it: 236.25 is 1.75 times 135.
    EXPECT_DOUBLE_EQ(penalty(BreakKind::hyphenation(2, 3)), 236.25);
    EXPECT_DOUBLE_EQ(penalty(BreakKind::hyphenation(5, 9)), 135);
    // A runt pays, a short last line before a mandatory break costs nothing.
    EXPECT_DOUBLE_EQ(line_cost(params, 0, 0.5, M, false, true, false), 101.0 * 101.0);
    EXPECT_DOUBLE_EQ(line_cost(params, 0, 0.5, M, false, false, false), 1);
    // The ratio of -0.5 is within the limit of -1, so the badness is 100 times 0.5 cubed, or 12.5,
    // and 1 is added to give 13.5.
    EXPECT_DOUBLE_EQ(line_cost(params, -1, -0.5, O, false, false, false), 13.5 * 13.5);
    // A dash at the end of two lines in a row adds 135 to the 13.5, which gives 148.5.
    EXPECT_DOUBLE_EQ(line_cost(params, -1, -0.5, O, false, false, true), 148.5 * 148.5);
    // Below the limit the badness is a flat million. The next line has a ratio of -2 and costs the
    // same: how far a line overflows does not matter.
    EXPECT_DOUBLE_EQ(line_cost(params, 0, -0.5, O, false, false, false), 1'000'001.0 * 1'000'001.0);
    EXPECT_DOUBLE_EQ(line_cost(params, 0, -2, O, false, false, false), 1'000'001.0 * 1'000'001.0);

    // The costs scale the basic penalties: 1000 percent of 135 is 1350, and a runt at zero costs
    // nothing, which leaves the bare 1 below.
    settings.costs.hyphenation = Ratio::percent(1000);
    settings.costs.runt = Ratio::zero();
    settings.justify = true;
    params = cost_parameters(settings);
    EXPECT_DOUBLE_EQ(params.hyphenation_cost, 1350);
    EXPECT_DOUBLE_EQ(line_cost(params, 0, 0.5, M, false, true, false), 1);
    // With justification a line may use up its whole shrink before it is overfull; the approximate
    // limit is stricter, at half of it.
    EXPECT_EQ(params.overfull_limit, -1);
    EXPECT_EQ(params.approximate_overfull_limit, -0.5);

    // Ratios: exact fit, clamps, and half font sizes per glyph beyond stretch.
    settings.font_size = pt(10);
    // An excess of 0.00005 is within the tolerance and counts as an exact fit, so it does not give
    // a small negative ratio.
    EXPECT_EQ(
        adjustment_ratio(settings, pt(100), pt(100) + AbsoluteLength::raw(5e-5), pt(1), pt(1), 3),
        0);
    // 50pt are missing and nothing can stretch, so the ratio is cut off at 10, its upper limit.
    EXPECT_EQ(adjustment_ratio(settings, pt(100), pt(50), pt(0), pt(0), 0), 10);
    // A stretch summed to -0 is no stretch: the line is underfull, not overfull.
    EXPECT_EQ(adjustment_ratio(settings, pt(100), pt(50), AbsoluteLength::raw(-0.0), pt(0), 0), 10);
    // 50pt too much with 1pt of shrink would be -50; the lower limit is -2.
    EXPECT_EQ(adjustment_ratio(settings, pt(100), pt(150), pt(1), pt(1), 0), -2);
    // Of the 10pt missing, the stretch covers 4. The other 6 spread over 3 glyphs are 2pt each,
    // and half the font size is 5pt, which gives 1 + 2/5.
    EXPECT_DOUBLE_EQ(adjustment_ratio(settings, pt(100), pt(90), pt(4), pt(0), 3), 1 + 2.0 / 5);
    // The 2pt missing are half of the 4pt of stretch, so the glyph count plays no part.
    EXPECT_DOUBLE_EQ(adjustment_ratio(settings, pt(100), pt(98), pt(4), pt(0), 3), 0.5);
}

TEST_F(Breaking, OptimizedKeepsAnOverfullWordWithItsLine) {
    const AbsoluteLength narrow = width_of("aa bb") + pt(1);
    PreparedParagraph p = one("aa bb widewidewidewide cc dd");
    // The long word is overfull wherever it stands, and overfull lines cost the same at any
    // excess. A separate line for "aa bb" would only add its own cost.
    EXPECT_EQ(texts(linebreak_optimized(engine, p, narrow)),
              (std::vector<std::string>{"aa bb widewidewidewide ", "cc dd"}));
    // First fit, at the same width, ends the line before the long word and needs three lines.
    EXPECT_EQ(texts(linebreak_simple(engine, p, narrow)).size(), 3u);
    // The approximate pass gives infinity for this paragraph instead of a cost.
    EXPECT_TRUE(
        std::isinf(linebreak_optimized_approximate(engine, p, narrow, cost_parameters(settings))));
}

TEST_F(Breaking, OptimizedEdges) {
    // The paragraph is a temporary that ends with this statement, so only the number of lines and
    // their widths may be read afterwards, not their items.
    std::vector<ParagraphLine> empty = linebreak_optimized(engine, one(""), pt(100));
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].width.to_raw(), 0);

    // Both texts would fit on one line at these widths; the line feed still ends the first, and at
    // an unlimited width no ordinary break is taken.
    EXPECT_EQ(texts(linebreak_optimized(engine, one("aa bb\ncc dd"), pt(500))),
              (std::vector<std::string>{"aa bb", "cc dd"}));
    EXPECT_EQ(texts(linebreak_optimized(engine, one("aa bb cc\ndd"), AbsoluteLength::inf())),
              (std::vector<std::string>{"aa bb cc", "dd"}));
}

TEST_F(Breaking, OptimizedBalancesLines) {
    // First fit fills the first line and leaves a short one; the optimum
    // evens them out in a justified paragraph.
    settings.justify = true;
    // `break_lines` chooses the method from the settings, so the mode is set before the paragraph
    // is prepared.
    settings.linebreaks = LineBreakMode::Optimized;
    const std::string text = "aaa bb cc dd ee ff gg hh ii jj kk ll mm";
    PreparedParagraph p = one(text);
    const AbsoluteLength w = width_of("aaa bb cc dd ee ff gg hh") + pt(2);
    std::vector<ParagraphLine> best = break_lines(engine, p, w);
    std::vector<ParagraphLine> greedy = linebreak_simple(engine, p, w);
    ASSERT_EQ(greedy.size(), 2u);
    ASSERT_EQ(best.size(), 2u);
    const CostParameters params = cost_parameters(settings);
    // Prices both results with the same exact cost function. Each line needs to know whether the
    // one before ended in a dash, so the lines are taken in order.
    auto total = [&](const std::vector<ParagraphLine>& lines) {
        double sum = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The text has no hard break, so only the last line ends at a mandatory one.
            const bool last = i + 1 == lines.size();
            sum += exact_line_cost(settings, params, w, lines[i], last ? M : O, false,
                                   i > 0 && lines[i - 1].dash.has_value())
                       .second;
        }
        return sum;
    };
    // Not strictly less, since first fit may find a result of the same cost; the optimum must
    // never cost more.
    EXPECT_LE(total(best), total(greedy));
    // The lines still cover the text.
    std::string joined;
    // The text of a line keeps its spaces at the end, so joining the lines must give back the text
    // byte for byte.
    for (const std::string& t : texts(best)) joined += t;
    EXPECT_EQ(joined, text);
}

TEST_F(Breaking, OptimizedPrefersNoRunt) {
    // "aa bb cc dd" at a width for three words: a runt last line "dd" costs
    // the runt penalty, so with runts costly the optimum moves a word down
    // when that is cheaper; with runts free, it keeps first fit's choice.
    const std::string text = "aa bb cc dd";
    // Room for three of the four words, so filling the first line leaves "dd" alone on the last.
    const AbsoluteLength w = width_of("aa bb cc") + pt(0.5);
    settings.costs.runt = Ratio::zero();
    EXPECT_EQ(texts(linebreak_optimized(engine, one(text), w)),
              (std::vector<std::string>{"aa bb cc ", "dd"}));
    // Raised so far that a single word on the last line costs more than the looser first line that
    // avoids it.
    settings.costs.runt = Ratio::percent(1e7);
    EXPECT_EQ(texts(linebreak_optimized(engine, one(text), w)),
              (std::vector<std::string>{"aa bb ", "cc dd"}));
}

}  // namespace
}  // namespace quorel::layout
