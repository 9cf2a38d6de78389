// Glyph classes and elasticity: spaces under the justification limits,
// tracking limits, CJK punctuation in the three styles and the adjustment of
// two adjacent punctuation marks, on constructed glyphs and on a CJK face.
#include <gtest/gtest.h>

#include <unicode/uscript.h>

#include "quorel/layout/inline/glyph_class.hpp"
#include "quorel/layout/inline/shaping.hpp"
#include "shaping_support.hpp"

namespace quorel::layout {
namespace {

using namespace test;

const AbsoluteLength kSize = AbsoluteLength::pt(10);
constexpr auto Gb = CjkPunctuationStyle::Gb;
constexpr auto Cns = CjkPunctuationStyle::Cns;
constexpr auto Jis = CjkPunctuationStyle::Jis;

// Advances and the elasticity figures derived from them are in em, while size is absolute. The
// script is Latin whatever the character, so results for CJK marks built here come from the
// character and its width. The host is static, so one font set serves every call.
RunGlyph glyph(char32_t c, double advance, std::size_t start = 0) {
    static const FontHost host;
    RunGlyph g(host.at(0));
    g.ch = c;
    g.advance = advance;
    g.size = kSize;
    g.text_range = {start, start + 1};
    g.script = uint8_t(USCRIPT_LATIN);
    return g;
}

TEST(GlyphClass, SpaceUnderDefaultLimits) {
    // Both amounts are shares of the space's own 0.25em advance: half of it, 0.125, to stretch and
    // a third of it to shrink. They go on the right side alone.
    GlyphElasticity e =
        base_elasticity(glyph(' ', 0.25), Gb, default_justification_limits(), kSize, true);
    EXPECT_DOUBLE_EQ(e.stretch_right, 0.125);
    EXPECT_NEAR(e.shrink_right, 0.25 / 3, 1e-12);
    EXPECT_EQ(e.stretch_left, 0);
    EXPECT_EQ(e.shrink_left, 0);
}

TEST(GlyphClass, SpacingAndTrackingLimits) {
    JustificationLimits limits = default_justification_limits();
    // A minimum of 100% makes the natural width the narrowest one allowed, so nothing is left to
    // shrink.
    limits.spacing->min = Relative::one();
    limits.tracking = JustificationBounds<Length>{Length::zero(), Length::ems(0.01)};
    // Tracking adds to what the spacing limit gives: 0.125 from the space itself plus 0.01.
    GlyphElasticity space = base_elasticity(glyph(' ', 0.25), Gb, limits, kSize, true);
    EXPECT_EQ(space.shrink_right, 0);
    EXPECT_DOUBLE_EQ(space.stretch_right, 0.125 + 0.01);
    GlyphElasticity last = base_elasticity(glyph('a', 0.5), Gb, limits, kSize, true);
    EXPECT_DOUBLE_EQ(last.stretch_right, 0.01);
    // Only the final flag differs from the call before. With it false the glyph gets no tracking,
    // so 'a', which has no stretch of its own, stays at 0.
    GlyphElasticity inner = base_elasticity(glyph('a', 0.5), Gb, limits, kSize, false);
    EXPECT_EQ(inner.stretch_right, 0);
    // An absolute tracking limit counts in em of the size.
    limits.tracking = JustificationBounds<Length>{Length::pt(-0.5), Length::pt(1)};
    // At 10pt, the 1pt maximum becomes 0.1em of stretch, and the minimum of -0.5pt becomes a
    // positive 0.05em of shrink.
    GlyphElasticity abs = base_elasticity(glyph('a', 0.5), Gb, limits, kSize, true);
    EXPECT_DOUBLE_EQ(abs.stretch_right, 0.1);
    EXPECT_DOUBLE_EQ(abs.shrink_right, 0.05);
}

TEST(GlyphClass, PunctuationStyles) {
    EXPECT_EQ(cjk_punctuation_style(Lang{{'j', 'a', ' '}, 2}, Region{{'J', 'P'}}), Jis);
    EXPECT_EQ(cjk_punctuation_style(Lang{{'z', 'h', ' '}, 2}, Region{{'T', 'W'}}), Cns);
    EXPECT_EQ(cjk_punctuation_style(Lang{{'z', 'h', ' '}, 2}, Region{{'H', 'K'}}), Cns);
    EXPECT_EQ(cjk_punctuation_style(Lang{{'z', 'h', ' '}, 2}, std::nullopt), Gb);
    // The region counts only together with Chinese: TW under English still gives Gb, the fallback.
    EXPECT_EQ(cjk_punctuation_style(Lang{{'e', 'n', ' '}, 2}, Region{{'T', 'W'}}), Gb);
}

TEST(GlyphClass, PunctuationElasticityByStyle) {
    const auto limits = default_justification_limits();
    struct Case {
        char32_t c;
        CjkPunctuationStyle style;
        double shrink_left, shrink_right;
    };
    // With an advance of 1em the expected values are fractions of the glyph's width. A mark set to
    // one side can give up the half opposite it, a centred one a quarter on each side. U+3002
    // shows the style at work: under Cns it is centred and yields 0.25 twice.
    const Case cases[] = {
        {U'\uFF01', Gb, 0, 0.5},      {U'\uFF01', Jis, 0, 0},       {U'\uFF01', Cns, 0, 0},
        {U'\u3001', Jis, 0, 0.5},     {U'\u3002', Cns, 0.25, 0.25}, {U'\u300C', Cns, 0.5, 0},
        {U'\u30FB', Jis, 0.25, 0.25},
    };
    for (const Case& c : cases) {
        GlyphElasticity e = base_elasticity(glyph(c.c, 1.0), c.style, limits, kSize, true);
        // C++20 deletes stream output of char32_t, so the code point is printed as a number.
        EXPECT_DOUBLE_EQ(e.shrink_left, c.shrink_left) << uint32_t(c.c);
        EXPECT_DOUBLE_EQ(e.shrink_right, c.shrink_right) << uint32_t(c.c);
    }
}

TEST(GlyphClass, CurlyQuotesCountOnlyAtOneEm) {
    // Latin and CJK text share these code points, so the advance decides: at 0.5em the quote is
    // ordinary, at 1em it is full-width punctuation.
    EXPECT_FALSE(is_justifiable(U'\u201D', uint8_t(USCRIPT_COMMON), 0.5));
    EXPECT_FALSE(is_cjk_punctuation(glyph(U'\u201D', 0.5)));
    EXPECT_TRUE(is_justifiable(U'\u201D', uint8_t(USCRIPT_COMMON), 1.0));
    EXPECT_TRUE(is_left_aligned_cjk_punctuation(U'\u201D', 1.0, 0, Gb));
    EXPECT_TRUE(is_right_aligned_cjk_punctuation(U'\u201C', 1.0));
    GlyphElasticity e =
        base_elasticity(glyph(U'\u201D', 1.0), Cns, default_justification_limits(), kSize, true);
    // Cns does not centre the quote as it does the full stop: the whole half em comes off the
    // right.
    EXPECT_DOUBLE_EQ(e.shrink_right, 0.5);
}

// Shapes with the CJK face under the language and region.
std::vector<RunGlyph> shaped_cjk(std::string_view text, Lang lang, std::optional<Region> region) {
    static const FontHost host;
    PassContext context{.host = &host};
    static const Styles styles = font_styles({family(kCjk)});
    StyleChain chain = chain_of(styles);
    ShapedRun run = shape_run(context, 0, text, chain, Direction::LTR, lang, region);
    // The run is local, so its glyphs are copied out before it goes.
    auto kept = run.glyphs.kept();
    return {kept.begin(), kept.end()};
}

TEST(GlyphClass, AdjacentPunctuationLosesHalfAWidth) {
    const Lang zh{{'z', 'h', ' '}, 2};
    // The lone mark's advance is the unit for the expectations below, which then do not depend on
    // the face's exact metrics.
    auto plain = shaped_cjk("\u3002", zh, std::nullopt);
    ASSERT_EQ(plain.size(), 1u);
    const double a = plain[0].advance;
    ASSERT_GT(a, 0.9);

    // The stop's blank right half meets the bracket's blank left half, and one of them is removed.
    // With a = 1 the stop drops to 0.5 and has no right shrink left, while the bracket keeps its
    // advance of 1, its 0.5 of left shrink and its position.
    auto gb = shaped_cjk("\u3002\u300C", zh, std::nullopt);
    ASSERT_EQ(gb.size(), 2u);
    EXPECT_DOUBLE_EQ(gb[0].advance, a / 2);
    EXPECT_DOUBLE_EQ(gb[0].elasticity.shrink_right, 0);
    EXPECT_DOUBLE_EQ(gb[1].advance, a);
    EXPECT_DOUBLE_EQ(gb[1].elasticity.shrink_left, gb[1].advance / 2);
    EXPECT_EQ(gb[1].offset_x, 0);

    // The centred stop has only a quarter of blank beside the bracket, so the pair is not
    // tightened and both keep their full advance.
    auto cns = shaped_cjk("\u3002\u300C", zh, Region{{'T', 'W'}});
    ASSERT_EQ(cns.size(), 2u);
    EXPECT_DOUBLE_EQ(cns[0].advance, a);
    EXPECT_DOUBLE_EQ(cns[0].elasticity.shrink_left, a / 4);
    EXPECT_DOUBLE_EQ(cns[0].elasticity.shrink_right, a / 4);
    EXPECT_DOUBLE_EQ(cns[1].advance, a);
}

TEST(GlyphClass, HanIsJustifiable) {
    // The script comes from shaping here, not from the glyph builder, and the character is
    // justifiable without being punctuation.
    auto glyphs = shaped_cjk("\u4E2D", Lang{{'z', 'h', ' '}, 2}, std::nullopt);
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_TRUE(glyphs[0].justifiable);
    EXPECT_EQ(glyphs[0].script, uint8_t(USCRIPT_HAN));
}

}  // namespace
}  // namespace quorel::layout
