// Line building with right-to-left runs, weak spacing, narrowed marks and the
// fallback run, and the two ways of choosing line ends (first fit and
// optimized), on paragraphs prepared with real faces.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "linebreak_support.hpp"

namespace quorel::layout {
namespace {

using namespace test;

TEST_F(Breaking, RightToLeftRunsAreReversed) {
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
    EXPECT_EQ(l.items[0].logical_index(), 3u);
    EXPECT_EQ(l.items[1].logical_index(), 2u);
    EXPECT_EQ(l.items[2].logical_index(), 1u);
    EXPECT_TRUE(l.items[1].item().frame());
}

TEST_F(Breaking, WeakSpacingGoesAtTheEndsUnlessATagPrecedes) {
    StyleChain chain = styled();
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
    ASSERT_EQ(plain.items.size(), 1u);
    EXPECT_TRUE(plain.items[0].item().text());
    PreparedParagraph tagged_paragraph = build(true);
    ParagraphLine tagged = line(tagged_paragraph, 0, 4, M);
    ASSERT_EQ(tagged.items.size(), 3u);
    EXPECT_TRUE(tagged.items[1].item().spacing());
}

TEST_F(Breaking, IdeographicFullStopIsNarrowedAtTheLineEnd) {
    struct Case {
        std::string lang;
        std::optional<Region> region;
        bool narrowed;
    };
    const std::vector<Case> cases = {
        {"zh", std::nullopt, true},
        {"ja", std::nullopt, true},
        {"zh", Region{{'T', 'W'}}, false},
    };
    for (const Case& c : cases) {
        PreparedParagraph p = one("\u4E2D\u6587\u3002", styled(c.lang, std::nullopt, c.region));
        const RunGlyph& prepared = p.items[0].item.text()->glyphs.kept().back();
        ParagraphLine l = line(p, 0, p.text.size(), M);
        const RunGlyph& last = l.items.back().item().text()->glyphs.kept().back();
        if (c.narrowed) {
            EXPECT_GT(prepared.elasticity.shrink_right, 0) << c.lang;
            EXPECT_DOUBLE_EQ(last.advance, prepared.advance - prepared.elasticity.shrink_right);
            EXPECT_EQ(last.elasticity.shrink_right, 0);
        } else {
            EXPECT_DOUBLE_EQ(last.advance, prepared.advance) << c.lang;
        }
    }
}

TEST_F(Breaking, EmptyRangeGivesTheFallbackRun) {
    PreparedParagraph p = one("");
    ParagraphLine l = line(p, 0, 0, M);
    EXPECT_EQ(l.width.to_raw(), 0);
    EXPECT_FALSE(l.dash);

    // A line of only a line feed keeps an empty copy of its run.
    PreparedParagraph q = one("ab\n\ncd");
    ParagraphLine empty = line(q, 3, 4, M);
    ASSERT_EQ(empty.items.size(), 1u);
    EXPECT_TRUE(empty.items[0].item().text()->text.empty());
    EXPECT_TRUE(empty.items[0].item().text()->glyphs.list().empty());
    EXPECT_EQ(empty.items[0].logical_index(), 1u);
    EXPECT_EQ(empty.width.to_raw(), 0);
}

// --- First fit -----------------------------------------------------------------------

TEST_F(Breaking, FirstFit) {
    const AbsoluteLength narrow = width_of("aa bb") + pt(1);
    PreparedParagraph p = one("aa bb widewidewidewide cc");
    EXPECT_EQ(texts(linebreak_simple(engine, p, narrow)),
              (std::vector<std::string>{"aa bb ", "widewidewidewide ", "cc"}));
    // An overfull first word.
    EXPECT_EQ(texts(linebreak_simple(engine, one("widewidewidewide aa"), width_of("aa"))),
              (std::vector<std::string>{"widewidewidewide ", "aa"}));

    // An excess of less than the tolerance still fits.
    PreparedParagraph q = one("aa bb");
    const AbsoluteLength exact = width_of("aa bb");
    EXPECT_EQ(linebreak_simple(engine, q, exact - AbsoluteLength::raw(0.5e-4)).size(), 1u);
    EXPECT_EQ(linebreak_simple(engine, q, exact - AbsoluteLength::raw(1e-3)).size(), 2u);

    // Without a limit, lines end only at mandatory breaks.
    EXPECT_EQ(texts(linebreak_simple(engine, one("aa bb\ncc dd\u2028ee"), AbsoluteLength::inf())),
              (std::vector<std::string>{"aa bb", "cc dd", "ee"}));
    EXPECT_EQ(linebreak_simple(engine, one(""), pt(100)).size(), 1u);
}

TEST_F(Breaking, FirstFitTakesHyphenationPoints) {
    settings.hyphenate = true;
    PreparedParagraph p = one("aa Donaudampfschiff", styled("de"));
    std::vector<ParagraphLine> lines =
        linebreak_simple(engine, p, width_of("aa Donaudampf") + pt(6));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].dash, LineDash::Soft);
    EXPECT_EQ(lines[0].items.back().logical_index(), kTrailingHyphenIndex);
}

// --- Optimized -----------------------------------------------------------------------

TEST_F(Breaking, CostsAndRatios) {
    CostParameters params = cost_parameters(settings);
    EXPECT_EQ(params.overfull_limit, 0);
    auto penalty = [&](BreakKind kind) {
        return std::sqrt(line_cost(params, 0, 0, kind, false, false, false)) - 1;
    };
    EXPECT_DOUBLE_EQ(penalty(BreakKind::hyphenation(2, 3)), 236.25);
    EXPECT_DOUBLE_EQ(penalty(BreakKind::hyphenation(5, 9)), 135);
    // A runt pays, a short last line before a mandatory break costs nothing.
    EXPECT_DOUBLE_EQ(line_cost(params, 0, 0.5, M, false, true, false), 101.0 * 101.0);
    EXPECT_DOUBLE_EQ(line_cost(params, 0, 0.5, M, false, false, false), 1);
    EXPECT_DOUBLE_EQ(line_cost(params, -1, -0.5, O, false, false, false), 13.5 * 13.5);
    EXPECT_DOUBLE_EQ(line_cost(params, -1, -0.5, O, false, false, true), 148.5 * 148.5);
    EXPECT_DOUBLE_EQ(line_cost(params, 0, -0.5, O, false, false, false), 1'000'001.0 * 1'000'001.0);
    EXPECT_DOUBLE_EQ(line_cost(params, 0, -2, O, false, false, false), 1'000'001.0 * 1'000'001.0);

    settings.costs.hyphenation = Ratio::percent(1000);
    settings.costs.runt = Ratio::zero();
    settings.justify = true;
    params = cost_parameters(settings);
    EXPECT_DOUBLE_EQ(params.hyphenation_cost, 1350);
    EXPECT_DOUBLE_EQ(line_cost(params, 0, 0.5, M, false, true, false), 1);
    EXPECT_EQ(params.overfull_limit, -1);
    EXPECT_EQ(params.approximate_overfull_limit, -0.5);

    // Ratios: exact fit, clamps, and half font sizes per glyph beyond stretch.
    settings.font_size = pt(10);
    EXPECT_EQ(
        adjustment_ratio(settings, pt(100), pt(100) + AbsoluteLength::raw(5e-5), pt(1), pt(1), 3),
        0);
    EXPECT_EQ(adjustment_ratio(settings, pt(100), pt(50), pt(0), pt(0), 0), 10);
    // A stretch summed to -0 is no stretch: the line is underfull, not overfull.
    EXPECT_EQ(adjustment_ratio(settings, pt(100), pt(50), AbsoluteLength::raw(-0.0), pt(0), 0), 10);
    EXPECT_EQ(adjustment_ratio(settings, pt(100), pt(150), pt(1), pt(1), 0), -2);
    EXPECT_DOUBLE_EQ(adjustment_ratio(settings, pt(100), pt(90), pt(4), pt(0), 3), 1 + 2.0 / 5);
    EXPECT_DOUBLE_EQ(adjustment_ratio(settings, pt(100), pt(98), pt(4), pt(0), 3), 0.5);
}

TEST_F(Breaking, OptimizedKeepsAnOverfullWordWithItsLine) {
    const AbsoluteLength narrow = width_of("aa bb") + pt(1);
    PreparedParagraph p = one("aa bb widewidewidewide cc dd");
    EXPECT_EQ(texts(linebreak_optimized(engine, p, narrow)),
              (std::vector<std::string>{"aa bb widewidewidewide ", "cc dd"}));
    EXPECT_EQ(texts(linebreak_simple(engine, p, narrow)).size(), 3u);
    EXPECT_TRUE(
        std::isinf(linebreak_optimized_approximate(engine, p, narrow, cost_parameters(settings))));
}

TEST_F(Breaking, OptimizedEdges) {
    std::vector<ParagraphLine> empty = linebreak_optimized(engine, one(""), pt(100));
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].width.to_raw(), 0);

    EXPECT_EQ(texts(linebreak_optimized(engine, one("aa bb\ncc dd"), pt(500))),
              (std::vector<std::string>{"aa bb", "cc dd"}));
    EXPECT_EQ(texts(linebreak_optimized(engine, one("aa bb cc\ndd"), AbsoluteLength::inf())),
              (std::vector<std::string>{"aa bb cc", "dd"}));
}

TEST_F(Breaking, OptimizedBalancesLines) {
    // First fit fills the first line and leaves a short one; the optimum
    // evens them out in a justified paragraph.
    settings.justify = true;
    settings.linebreaks = LineBreakMode::Optimized;
    const std::string text = "aaa bb cc dd ee ff gg hh ii jj kk ll mm";
    PreparedParagraph p = one(text);
    const AbsoluteLength w = width_of("aaa bb cc dd ee ff gg hh") + pt(2);
    std::vector<ParagraphLine> best = break_lines(engine, p, w);
    std::vector<ParagraphLine> greedy = linebreak_simple(engine, p, w);
    ASSERT_EQ(greedy.size(), 2u);
    ASSERT_EQ(best.size(), 2u);
    const CostParameters params = cost_parameters(settings);
    auto total = [&](const std::vector<ParagraphLine>& lines) {
        double sum = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const bool last = i + 1 == lines.size();
            sum += exact_line_cost(settings, params, w, lines[i], last ? M : O, false,
                                   i > 0 && lines[i - 1].dash.has_value())
                       .second;
        }
        return sum;
    };
    EXPECT_LE(total(best), total(greedy));
    // The lines still cover the text.
    std::string joined;
    for (const std::string& t : texts(best)) joined += t;
    EXPECT_EQ(joined, text);
}

TEST_F(Breaking, OptimizedPrefersNoRunt) {
    // "aa bb cc dd" at a width for three words: a runt last line "dd" costs
    // the runt penalty, so with runts costly the optimum moves a word down
    // when that is cheaper; with runts free, it keeps first fit's choice.
    const std::string text = "aa bb cc dd";
    const AbsoluteLength w = width_of("aa bb cc") + pt(0.5);
    settings.costs.runt = Ratio::zero();
    EXPECT_EQ(texts(linebreak_optimized(engine, one(text), w)),
              (std::vector<std::string>{"aa bb cc ", "dd"}));
    settings.costs.runt = Ratio::percent(1e7);
    EXPECT_EQ(texts(linebreak_optimized(engine, one(text), w)),
              (std::vector<std::string>{"aa bb ", "cc dd"}));
}

}  // namespace
}  // namespace quorel::layout
