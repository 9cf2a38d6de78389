// Break opportunities and line building, on paragraphs prepared with real
// faces (the rest of line building and the two ways of choosing line ends are
// in line_choice_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "linebreak_support.hpp"

namespace quorel::layout {
namespace {

using namespace test;

// --- Opportunities -------------------------------------------------------------------

TEST_F(Breaking, EmptyTextAndHardBreaks) {
    EXPECT_EQ(opportunities(one("")), (std::vector<Opportunity>{{0, M}}));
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
    auto link = [](std::string_view text) {
        std::vector<std::size_t> out;
        link_break_opportunities(text, [&](std::size_t at) { out.push_back(at); });
        return out;
    };
    // Never right after "(" or "[", and "x(" breaks before the bracket.
    EXPECT_EQ(link("a/(b)/[c]"), (std::vector<std::size_t>{2, 5, 6}));
    EXPECT_EQ(link("ab(cd)"), (std::vector<std::size_t>{2}));
    // Digits and letters are classes of their own.
    EXPECT_EQ(link("ab12cd"), (std::vector<std::size_t>{2, 4}));
    // A piece of 16 bytes or more breaks after each of its characters.
    std::vector<std::size_t> every;
    for (std::size_t i = 1; i <= 17; ++i) every.push_back(i);
    EXPECT_EQ(link("abcdefghijklmnop/x"), every);
}

TEST_F(Breaking, HyphenationFollowsTheLanguage) {
    const std::string word = "Donaudampfschifffahrtsgesellschaft";
    settings.hyphenate = true;
    std::vector<Opportunity> got = opportunities(one(word, styled("de")));
    ASSERT_GT(got.size(), 4u);
    EXPECT_EQ(got.back(), (Opportunity{word.size(), M}));
    for (std::size_t i = 0; i + 1 < got.size(); ++i) {
        EXPECT_EQ(got[i].kind.kind, Kind::Hyphenation);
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
        for (const Opportunity& o : opportunities(p)) n += o.kind.is_hyphenation();
        return n;
    };
    settings.hyphenate = false;
    EXPECT_EQ(hyphenations(one(text, styled("de", true))), 0u);
    // Unset at paragraph level: the text's own setting, auto following justify.
    settings.hyphenate.reset();
    StyleChain on = styled("de", true), auto_ = styled("de");
    std::vector<InlineSegment> segments;
    segments.push_back(TextSegment{17, on});
    segments.push_back(TextSegment{16, auto_});
    const std::size_t both_unjustified = hyphenations(prepared(text, segments));
    settings.justify = true;
    const std::size_t both_justified = hyphenations(prepared(text, segments));
    EXPECT_GT(both_unjustified, 0u);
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
        const std::size_t at = text.find(word);
        for (const Opportunity& o : opportunities(one(text, styled("en"))))
            if (o.kind.is_hyphenation()) out.push_back(o.offset - at);
        return out;
    };
    const std::vector<std::size_t> alone = points("hyphenation", "hyphenation");
    ASSERT_FALSE(alone.empty());
    for (const char* text : {"(hyphenation), ", "\"hyphenation.\" next", "hyphenation;  x",
                             "say \u201Chyphenation\u201D ", "caf\u00E9 hyphenation?"})
        EXPECT_EQ(points(text, "hyphenation"), alone) << text;
    // Joined to a digit, an underscore or a letter past an apostrophe, the
    // word is no longer all letters.
    for (const char* text : {"hyphenation4 ", "hyphenation_x ", "hyphenation's ", "4hyphenation"})
        EXPECT_TRUE(points(text, "hyphenation").empty()) << text;
}

TEST_F(Breaking, CombiningMarkStaysWithTheFrame) {
    const std::string text = "a \u0301\uFFFC b";
    std::vector<InlineSegment> segments;
    StyleChain chain = styled();
    segments.push_back(TextSegment{4, chain});
    segments.push_back(InlineItem(InlineFrameItem{frame_new_soft(dims(5, 5))}));
    segments.push_back(TextSegment{2, chain});
    std::vector<std::size_t> got = offsets(prepared(text, std::move(segments)));
    EXPECT_EQ(std::count(got.begin(), got.end(), 4u), 0);
    EXPECT_EQ(got.back(), text.size());
}

TEST_F(Breaking, ChineseAndJapaneseRules) {
    const std::string text = "\u3042\u3041";  // あぁ
    EXPECT_EQ(offsets(one(text)), (std::vector<std::size_t>{6}));
    settings.lang = lang_of("ja");
    EXPECT_EQ(offsets(one(text, styled("ja"))), (std::vector<std::size_t>{3, 6}));
    settings.lang = lang_of("zh");
    EXPECT_EQ(offsets(one(text, styled("zh"))), (std::vector<std::size_t>{3, 6}));
    // Children of differing languages leave the paragraph without one.
    settings.lang.reset();
    std::vector<InlineSegment> segments;
    segments.push_back(TextSegment{3, styled("ja")});
    segments.push_back(TextSegment{3, styled("en")});
    EXPECT_EQ(offsets(prepared(text, std::move(segments))), (std::vector<std::size_t>{6}));
    // Thai words break without spaces.
    EXPECT_GT(
        offsets(one("\u0E44\u0E1B\u0E40\u0E17\u0E35\u0E48\u0E22\u0E27\u0E01\u0E31\u0E19")).size(),
        1u);
}

TEST(TrimBeforeBreak, ByKind) {
    struct Case {
        BreakKind kind;
        std::string text;
        std::size_t layout_end, shaping_end;
    };
    const std::vector<Case> cases = {
        {O, "word \u200B", 14, 18}, {O, "   ", 10, 13},
        {M, "word \n", 15, 15},     {M, "word\r\n", 14, 14},
        {M, "x\u2028", 11, 11},     {BreakKind::hyphenation(2, 2), "word ", 15, 15},
    };
    for (const Case& c : cases) {
        LineTrim trim = trim_before_break(c.kind, 10, c.text);
        EXPECT_EQ(trim.layout_end, c.layout_end) << c.text;
        EXPECT_EQ(trim.shaping_end, c.shaping_end) << c.text;
    }
}

// --- Lines ---------------------------------------------------------------------------

TEST_F(Breaking, DashesAreJudgedOnTheUntrimmedText) {
    PreparedParagraph p = one("well- known \u2014x\u00ADy");
    EXPECT_EQ(line(p, 0, 5).dash, LineDash::Hard);
    EXPECT_EQ(line(p, 0, 6).dash, std::nullopt);
    EXPECT_EQ(line(p, 6, 15).dash, LineDash::Other);
    EXPECT_EQ(line(p, 15, 18).dash, LineDash::Soft);
    EXPECT_EQ(line(p, 0, 2, BreakKind::hyphenation(2, 3)).dash, LineDash::Soft);
    EXPECT_EQ(line(p, 0, 0).dash, std::nullopt);
}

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
        ParagraphLine first = line(p, 0, 3);
        ASSERT_EQ(first.dash, LineDash::Hard);
        ParagraphLine second = line(p, 3, p.text.size(), M, &first);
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
    ParagraphLine l = line(p, 0, 5, BreakKind::hyphenation(5, 11));
    ASSERT_EQ(l.items.size(), 2u);
    EXPECT_EQ(l.items.back().logical_index(), kTrailingHyphenIndex);
    EXPECT_GT(l.width.to_raw(), width_of("Donau").to_raw());
}

TEST_F(Breaking, JustifyAndTrailingSpaces) {
    settings.justify = true;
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
    EXPECT_EQ(q.items[0].item.text()->glyphs.kept().size(), 5u);
    // A line that cuts nothing borrows its run.
    ParagraphLine whole = line(q, 0, 5, M);
    ASSERT_EQ(whole.items.size(), 1u);
    EXPECT_FALSE(whole.items[0].is_owned());
    EXPECT_EQ(&whole.items[0].item(), &q.items[0].item);
}

}  // namespace
}  // namespace quorel::layout
