// Text shaping on installed faces: font choice and fallback, coverage
// patterns, notdef glyphs, spacing and tracking, script shifts, run
// splitting, safe cuts, reshaping, hyphen runs, the glyphs' elasticity and
// the reuse of shaped text.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "quorel/foundations/tracked_inputs.hpp"
#include "quorel/layout/inline/glyph_class.hpp"
#include "quorel/layout/inline/shaping.hpp"
#include "quorel/model/justification_limits.hpp"
#include "quorel/text/font/parsed_face.hpp"
#include "quorel/utils/memo.hpp"
#include "shaping_support.hpp"

namespace quorel::layout {
namespace {

using namespace test;

// Packs four characters with the first in the highest byte, so "kern" becomes 0x6B65726E. The
// array size of 5 is four characters and the terminator, which rejects literals of another length
// at compile time. The casts to `uint8_t` stop a negative `char` from spreading its sign bits over
// the other bytes.
constexpr uint32_t tag4(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 |
           uint32_t(uint8_t(t[2])) << 8 | uint32_t(uint8_t(t[3]));
}

// Each test gets a fresh host and a context that points at it. The faces come from the shared
// list, and shaped text may still be reused from an earlier test, so tests that count shaper calls
// for new text empty the caches first.
class Shaping : public testing::Test {
  protected:
    FontHost host;
    PassContext context{.host = &host};

    // The run views `text` and the chain views `styles`, so both must outlive the returned run;
    // string literals do. `base` is the byte offset of `text` in a larger text and is added to the
    // glyphs' ranges. Each call overwrites `chain_`, and language and region are read from the
    // same chain that is passed on.
    ShapedRun shape(const Styles& styles, std::string_view text, std::size_t base = 0,
                    Direction dir = Direction::LTR) {
        chain_ = chain_of(styles);
        return shape_run(context, base, text, chain_, dir, text_lang_in(chain_),
                         text_region_in(chain_));
    }

    // The kept glyphs, copied out of the run (kept, with the fonts the
    // glyphs point at, for the test).
    std::vector<RunGlyph> glyphs_of(const Styles& styles, std::string_view text) {
        // The glyphs are returned by value, so growth of `runs_` in a later call does not disturb
        // a list returned earlier.
        runs_.push_back(shape(styles, text));
        auto kept = runs_.back().glyphs.kept();
        return {kept.begin(), kept.end()};
    }

    // Glyphs hold pointers to fonts; this compares the fonts they point at, not the addresses.
    static bool same(const Font& a, const Font& b) { return fonts_equal(a, b); }

    // The glyph the face maps the character to.
    static uint16_t glyph_of(const Font& font, char32_t c) {
        // An unmapped character gives 0, the notdef glyph, so a comparison with this value proves
        // a real mapping just where the face has the character.
        return font.parsed_face().glyph_index(c).value_or(0);
    }

  private:
    StyleChain chain_;
    std::vector<ShapedRun> runs_;
};

TEST_F(Shaping, FirstFamilyCoveringEverythingGivesAllGlyphs) {
    Styles styles = font_styles({family(kDejaVu), family(kSerif)});
    // With base 10 the second letter has the range 11 to 12: ranges count from the start of the
    // larger text, not from the run.
    ShapedRun run = shape(styles, "abc", 10);
    auto glyphs = run.glyphs.kept();
    ASSERT_EQ(glyphs.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(same(*glyphs[i].font, dejavu(host)));
        EXPECT_EQ(glyphs[i].text_range, (TextRange{10 + i, 11 + i}));
        EXPECT_EQ(glyphs[i].size.to_raw(), AbsoluteLength::pt(10).to_raw());
    }
    EXPECT_EQ(glyphs[0].glyph_id, glyph_of(dejavu(host), 'a'));
    EXPECT_EQ(glyphs[0].ch, U'a');
}

TEST_F(Shaping, MissingCharacterComesFromTheNextFamilyInPlace) {
    Styles styles = font_styles({family(kSerif), family(kCjk)});
    // The Han character takes three bytes in UTF-8, so the ranges are 0 to 1, 1 to 4 and 4 to 5.
    // The fallback glyph must land between its neighbours, not after the glyphs of the first
    // family.
    ShapedRun run = shape(styles, "a\u4E2Db");
    auto glyphs = run.glyphs.kept();
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_TRUE(same(*glyphs[0].font, serif(host)));
    EXPECT_TRUE(same(*glyphs[1].font, cjk(host)));
    EXPECT_TRUE(same(*glyphs[2].font, serif(host)));
    EXPECT_EQ(glyphs[1].glyph_id, glyph_of(cjk(host), U'\u4E2D'));
    EXPECT_EQ(glyphs[1].text_range, (TextRange{1, 4}));
    EXPECT_EQ(glyphs[2].text_range, (TextRange{4, 5}));
}

TEST_F(Shaping, RightToLeftFallbackKeepsVisualOrder) {
    // Hebrew letters around a Han character; right to left the glyphs run
    // from the end of the text to its start.
    Styles styles = font_styles({family(kDejaVu), family(kCjk)});
    // The Hebrew letters take two bytes each and the Han character three: 0 to 2, 2 to 5 and 5 to
    // 7. The first glyph therefore belongs to the last letter, and the Han glyph stays in the
    // middle although another face shapes it.
    ShapedRun run = shape(styles, "\u05D0\u4E2D\u05D1", 0, Direction::RTL);
    auto glyphs = run.glyphs.kept();
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[0].ch, U'\u05D1');
    EXPECT_TRUE(same(*glyphs[1].font, cjk(host)));
    EXPECT_EQ(glyphs[1].text_range, (TextRange{2, 5}));
    EXPECT_EQ(glyphs[2].ch, U'\u05D0');
    EXPECT_TRUE(same(*glyphs[2].font, dejavu(host)));
}

TEST_F(Shaping, CoveragePatternSendsCharacterOnAlthoughTheFontHasIt) {
    // The first family covers "a" and "c" by its pattern. DejaVu does have a "b", so a serif glyph
    // at index 1 shows that the pattern decides and not the face's character map.
    Styles styles = font_styles({family_covering(kDejaVu, "[^b]"), family(kSerif)});
    ShapedRun run = shape(styles, "abc");
    auto glyphs = run.glyphs.kept();
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_TRUE(same(*glyphs[0].font, dejavu(host)));
    EXPECT_TRUE(same(*glyphs[1].font, serif(host)));
    EXPECT_EQ(glyphs[1].glyph_id, glyph_of(serif(host), 'b'));
    EXPECT_TRUE(same(*glyphs[2].font, dejavu(host)));
}

TEST_F(Shaping, CharacterNoFaceHasIsNotdefOfTheFirstUsedFont) {
    Styles styles = font_styles({family(kDejaVu), family(kSerif)});
    // The last character takes four bytes, hence the range 1 to 5. Neither face maps it, and
    // fallback is off, so the search ends with glyph 0.
    ShapedRun run = shape(styles, "a\U0010FFFD");
    auto glyphs = run.glyphs.kept();
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[1].glyph_id, 0);
    EXPECT_TRUE(same(*glyphs[1].font, dejavu(host)));
    // Advances are in em, so the value can be compared with the font's own advance for glyph 0
    // without the text size.
    EXPECT_DOUBLE_EQ(glyphs[1].advance, *font_advance(dejavu(host), 0));
    EXPECT_EQ(glyphs[1].text_range, (TextRange{1, 5}));

    // Without any face at all nothing comes out.
    Styles none = font_styles({family("no such family")});
    EXPECT_TRUE(shape(none, "abc").glyphs.kept().empty());
}

TEST_F(Shaping, InvisibleCharactersGiveNoGlyph) {
    Styles styles = font_styles({family(kDejaVu)});
    // These characters are dropped even where the face could map them; none may show up as a
    // notdef.
    EXPECT_TRUE(shape(styles, "\t\n\u200B").glyphs.kept().empty());
    ShapedRun run = shape(styles, "a\u200Bb");
    ASSERT_EQ(run.glyphs.kept().size(), 2u);
    // The zero-width space takes bytes 1 to 4. It leaves no glyph, but its bytes still count, so
    // "b" starts at 4 and not at 1.
    EXPECT_EQ(run.glyphs.kept()[1].text_range.start, 4u);
}

TEST_F(Shaping, SpacingScalesOnlySpaces) {
    // Seven characters give seven glyphs: four letters and, at indices 1, 3 and 5, a space, a
    // no-break space and an ideographic space.
    const std::string text = "a b\u00A0c\u3000d";
    Styles plain = font_styles({family(kDejaVu), family(kCjk)});
    Styles wide = plain;
    // The ratio is relative to the space's own width, so 200% doubles the advance of each space
    // and leaves the letters at a factor of 1.
    push_style_text_spacing(wide, TextSpacing{Relative::from_ratio(Ratio::percent(200))});
    auto base = glyphs_of(plain, text);
    auto doubled = glyphs_of(wide, text);
    ASSERT_EQ(base.size(), 7u);
    ASSERT_EQ(doubled.size(), 7u);
    for (std::size_t i = 0; i < base.size(); ++i) {
        bool space = is_justification_space(base[i].ch);
        EXPECT_DOUBLE_EQ(doubled[i].advance, base[i].advance * (space ? 2 : 1)) << i;
    }
    // The no-break space is as wide as the space.
    EXPECT_DOUBLE_EQ(base[3].advance, base[1].advance);
}

TEST_F(Shaping, TrackingSkipsTheLastGlyphAndInnerGlyphsOfACluster) {
    // x and the combining acute share a cluster (no precomposed form).
    const std::string text = "x\u0301y";
    Styles plain = font_styles({family(kDejaVu)});
    Styles tracked = plain;
    push_style_text_tracking(tracked, Length::pt(1));
    auto base = glyphs_of(plain, text);
    auto more = glyphs_of(tracked, text);
    ASSERT_EQ(base.size(), 3u);
    ASSERT_EQ(base[0].text_range, base[1].text_range);
    // Tracking goes after a whole cluster. The x is followed by its own mark and gets nothing, as
    // space there would pull the accent off its letter.
    EXPECT_DOUBLE_EQ(more[0].advance, base[0].advance);
    // The mark closes the cluster, so it carries the tracking: 1pt at a size of 10pt is 0.1em.
    EXPECT_DOUBLE_EQ(more[1].advance, base[1].advance + 0.1);
    // The last glyph gets none, so a tracked run does not end in extra space.
    EXPECT_DOUBLE_EQ(more[2].advance, base[2].advance);
}

// With `typographic` set, shaping may use the font's own superscript glyphs; without it the normal
// glyphs are scaled and raised.
ShiftSettings superscript(bool typographic) {
    ShiftSettings s;
    s.kind = ShiftKind::Super;
    s.typographic = typographic;
    return s;
}

TEST_F(Shaping, TypographicSuperscriptUsesTheFontsGlyphs) {
    Styles styles = font_styles({family(kSerif)});
    // The font's superscript "2" is a different glyph that is already small and raised in its
    // design, so the size must stay at 10pt and the offset at 0. Scaling it as well would shrink
    // it twice.
    push_style_text_shift(styles, superscript(true));
    auto glyphs = glyphs_of(styles, "2");
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_NE(glyphs[0].glyph_id, glyph_of(serif(host), '2'));
    EXPECT_EQ(glyphs[0].size.to_raw(), AbsoluteLength::pt(10).to_raw());
    EXPECT_EQ(glyphs[0].offset_y, 0.0);
}

TEST_F(Shaping, UncoveredCharacterSynthesisesTheWholeSegment) {
    Styles styles = font_styles({family(kSerif)});
    push_style_text_shift(styles, superscript(true));
    // The literal serves when the face reports no superscript metrics. Both the expected size and
    // the expected offset are taken from these values.
    const ScriptMetrics metrics =
        serif(host).metrics().superscript.value_or(ScriptMetrics{0.6, 0.6, 0, 0.5});
    // The space has no superscript form, so both glyphs are synthesised.
    auto glyphs = glyphs_of(styles, "2 ");
    ASSERT_EQ(glyphs.size(), 2u);
    // One character without a superscript form changes the result for its neighbour too: the "2"
    // that had a special glyph on its own now falls back to the scaled normal digit. Mixing the
    // two kinds would give uneven scripts.
    for (const RunGlyph& g : glyphs) {
        EXPECT_NEAR(g.size.to_pt(), 10 * metrics.height, 1e-9);
        EXPECT_DOUBLE_EQ(g.offset_y, metrics.vertical_offset);
    }
    EXPECT_EQ(glyphs[0].glyph_id, glyph_of(serif(host), '2'));

    // A notdef inside keeps the full size; the width adds each at its own.
    ShapedRun run = shape(styles, "2\U0010FFFD");
    auto mixed = run.glyphs.kept();
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[1].glyph_id, 0);
    EXPECT_EQ(mixed[1].size.to_raw(), AbsoluteLength::pt(10).to_raw());
    // Each advance is in em of its own glyph's size. Because the sizes differ, the width has to be
    // summed glyph by glyph; one size for the total of the advances would be wrong here.
    EXPECT_NEAR(
        run_width(run).to_raw(),
        mixed[0].advance * mixed[0].size.to_raw() + mixed[1].advance * mixed[1].size.to_raw(),
        1e-9);

    // Without `typographic` the digit is synthesised too.
    Styles synthesised = font_styles({family(kSerif)});
    // On its own the "2" has a superscript glyph in this face, as tested above, so getting the
    // normal glyph with an offset shows that the flag is obeyed.
    push_style_text_shift(synthesised, superscript(false));
    auto plain = glyphs_of(synthesised, "2");
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].glyph_id, glyph_of(serif(host), '2'));
    EXPECT_DOUBLE_EQ(plain[0].offset_y, metrics.vertical_offset);
}

// --- Runs ----------------------------------------------------------------------------

TEST_F(Shaping, RangesSplitAtLevelsAndSpecificScripts) {
    Styles styles = font_styles({family(kDejaVu), family(kCjk)});
    StyleChain chain = chain_of(styles);
    // Shapes a range and reduces the result to ranges and directions. `levels` has one entry per
    // byte of the text, not per character. Each call starts from an empty list.
    auto runs_of = [&](std::string_view text, std::vector<uint8_t> levels, TextRange range) {
        std::vector<ShapedRange> out;
        shape_runs(out, context, text, levels, range, chain);
        std::vector<std::pair<TextRange, Direction>> got;
        for (const ShapedRange& r : out) {
            // The range stored beside a run must agree with the one the run works out from its own
            // base and text.
            EXPECT_EQ(r.range, r.run.range());
            got.push_back({r.range, r.run.direction});
        }
        return got;
    };
    using Runs = std::vector<std::pair<TextRange, Direction>>;
    const auto L = Direction::LTR, R = Direction::RTL;
    // Latin, then Han; the space (Common) stays with the Latin run.
    EXPECT_EQ(runs_of("ab \u4E2D", std::vector<uint8_t>(6, 0), {0, 6}),
              (Runs{{{0, 3}, L}, {{3, 6}, L}}));
    // A level change splits, whatever the scripts.
    EXPECT_EQ(runs_of("ab\u05D0\u05D1", {0, 0, 1, 1, 1, 1}, {0, 6}),
              (Runs{{{0, 2}, L}, {{2, 6}, R}}));
    // An empty range is one empty run.
    EXPECT_EQ(runs_of("ab", {0, 0}, {1, 1}), (Runs{{{1, 1}, L}}));

    // With `script` set, mixed scripts stay in one run.
    Styles latin = styles;
    // The script is stored as four letters and a length. Once it is set, the text is no longer
    // split where the script of its characters changes.
    push_style_text_script(latin, Smart<WritingScript>::of(WritingScript{{'l', 'a', 't', 'n'}, 4}));
    StyleChain latin_chain = chain_of(latin);
    std::vector<ShapedRange> out;
    std::string_view text = "ab \u4E2D";
    std::vector<uint8_t> levels(6, 0);
    shape_runs(out, context, text, levels, {0, 6}, latin_chain);
    // The same text gave two runs above. Here one run holds all four glyphs, the Han one included,
    // so font fallback still works inside a run.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].run.glyphs.kept().size(), 4u);
}

// --- Cuts and reshaping --------------------------------------------------------------

TEST_F(Shaping, SafeBoundariesLeftToRight) {
    Styles styles = font_styles({family(kDejaVu)});
    ShapedRun run = shape(styles, "abc", 10);
    // The result is a glyph index, not a byte offset: the start of the text gives 0 and its end
    // gives the glyph count, 3.
    EXPECT_EQ(safe_glyph_boundary(run, 10), 0u);
    EXPECT_EQ(safe_glyph_boundary(run, 13), 3u);
    // Whether "a" and "b" may be parted depends on the face's own rules, so the expectation is
    // read from the glyph's flag and not fixed in the test.
    EXPECT_EQ(safe_glyph_boundary(run, 11), run.glyphs.kept()[1].safe_break_before
                                                ? std::optional<std::size_t>(1)
                                                : std::nullopt);
}

TEST_F(Shaping, SafeBoundariesAnywhereInALongRun) {
    // Ligatures and characters of two and three bytes put the glyphs far
    // from the bytes' share of the run.
    std::string text;
    // One repeat has 21 bytes, as each é takes two and the dash three, so twelve repeats fill 252
    // bytes. Where letters join into ligatures there are fewer glyphs still.
    for (int i = 0; i < 12; ++i) text += "office \u00E9t\u00E9\u2014flow, ";
    // The tail has one byte per character, unlike the part before it. A guess of the glyph index
    // from the byte position is therefore off by a changing amount, and the search has to correct
    // it in either direction.
    text += std::string(300, 'x');
    Styles styles = font_styles({family(kSerif)});
    const std::size_t base = 5;
    ShapedRun run = shape(styles, text, base);
    std::span<const RunGlyph> kept = run.glyphs.kept();
    ASSERT_LT(kept.size(), text.size());
    // Compares each inner offset with a plain scan from the front. The two ends are left out,
    // since they are boundaries without regard to any glyph's flag.
    for (std::size_t at = 1; at < text.size(); ++at) {
        std::optional<std::size_t> expected;
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (kept[i].text_range.start == base + at) {
                if (kept[i].safe_break_before) expected = i;
                // Stops at the first glyph that starts at the offset, even if it is not safe to
                // cut there. Later glyphs of the same cluster start at the same byte and must not
                // be taken for the boundary. An offset inside a character or ligature matches no
                // glyph and stays without a result.
                break;
            }
        EXPECT_EQ(safe_glyph_boundary(run, base + at), expected) << at;
    }
}

TEST_F(Shaping, SafeBoundariesRightToLeft) {
    Styles styles = font_styles({family(kDejaVu)});
    // Each letter has two bytes, and the glyphs stand in the order 4 to 6, 2 to 4, 0 to 2. The
    // start of the text is thus at glyph index 3 and its end at index 0.
    ShapedRun run = shape(styles, "\u05D0\u05D1\u05D2", 0, Direction::RTL);
    ASSERT_EQ(run.glyphs.kept().size(), 3u);
    EXPECT_EQ(safe_glyph_boundary(run, 0), 3u);
    EXPECT_EQ(safe_glyph_boundary(run, 6), 0u);
    // The glyph of the second letter sits at index 1; the cut before it in
    // text order is after it visually.
    ASSERT_EQ(run.glyphs.kept()[1].text_range.start, 2u);
    // Checked first, because without a safe break at this glyph the next line would have no index
    // to expect.
    ASSERT_TRUE(run.glyphs.kept()[1].safe_break_before);
    // Text from byte 2 on is drawn by glyphs 0 and 1, and the letter before it by glyph 2, so the
    // cut falls at index 2, one past the glyph that starts there.
    EXPECT_EQ(safe_glyph_boundary(run, 2), 2u);
}

TEST_F(Shaping, NewlineWithoutGlyphIsASafeCut) {
    Styles styles = font_styles({family(kDejaVu)});
    ShapedRun run = shape(styles, "ab\ncd");
    ASSERT_EQ(run.glyphs.kept().size(), 4u);
    // No glyph starts at byte 2: the newline sits there and "c" starts at 3. The cut is still
    // found between glyphs 1 and 2, unlike an offset inside a ligature, which gives none.
    EXPECT_EQ(safe_glyph_boundary(run, 2), 2u);
}

TEST_F(Shaping, LigatureHasNoInnerCutAndIsShapedAnew) {
    Styles styles = font_styles({family(kSerif)});
    ShapedRun run = shape(styles, "fi");
    ASSERT_EQ(run.glyphs.kept().size(), 1u);
    EXPECT_EQ(run.glyphs.kept()[0].text_range, (TextRange{0, 2}));
    // Byte 1 lies within the single glyph for both letters, so no glyph index can stand for it.
    EXPECT_EQ(safe_glyph_boundary(run, 1), std::nullopt);

    // Nothing shaped before is reused: "f" is shaped here.
    evict_memo_caches(0);
    evict_memo_caches(0);
    // Taken after the caches are emptied; an "f" left over from earlier shaping would keep the
    // count from rising.
    const uint64_t before = shaper_call_count();
    ShapedRun f = reshape_range(run, context, {0, 1});
    // Exactly one call: the end at byte 1 is not safe, so the piece "f" has to be shaped, and it
    // is shaped once.
    EXPECT_EQ(shaper_call_count(), before + 1);
    ASSERT_EQ(f.glyphs.kept().size(), 1u);
    EXPECT_EQ(f.glyphs.kept()[0].glyph_id, glyph_of(serif(host), 'f'));
    // Glyphs made for this range belong to the new run, in contrast to the borrowed ones in the
    // next test.
    EXPECT_FALSE(f.glyphs.is_shared());
}

TEST_F(Shaping, ReshapeWithSafeEndsBorrowsTheGlyphs) {
    Styles styles = font_styles({family(kDejaVu)});
    ShapedRun run = shape(styles, "ab cd", 4);
    const uint64_t before = shaper_call_count();
    // With base 4 and five letters and spaces, 4 to 9 is the whole run. Both ends are safe, so the
    // count of shaper calls must not move.
    ShapedRun whole = reshape_range(run, context, {4, 9});
    EXPECT_EQ(shaper_call_count(), before);
    EXPECT_TRUE(whole.glyphs.is_shared());
    EXPECT_EQ(whole.glyphs.kept().size(), 5u);

    // A cut after the space borrows the last two glyphs only.
    ASSERT_TRUE(run.glyphs.kept()[3].safe_break_before);
    ShapedRun tail = reshape_range(run, context, {7, 9});
    EXPECT_EQ(shaper_call_count(), before);
    EXPECT_EQ(tail.base, 7u);
    EXPECT_EQ(tail.text, "cd");
    // Looks at the full list and not just the kept window: the borrowed view itself spans two
    // glyphs, so the hidden ones cannot be reached through it.
    ASSERT_EQ(tail.glyphs.list().size(), 2u);
    EXPECT_EQ(tail.glyphs.kept()[0].ch, U'c');

    // Writing copies; the source keeps its glyphs.
    const double advance = run.glyphs.kept()[3].advance;
    // The view is shared until this call, which gives `tail` its own glyphs before the write.
    // Without that copy the new advance would also appear in `run`.
    glyph_view_to_mut(tail)[0].advance = 5;
    EXPECT_FALSE(tail.glyphs.is_shared());
    EXPECT_EQ(tail.glyphs.kept()[0].advance, 5);
    EXPECT_EQ(run.glyphs.kept()[3].advance, advance);
}

// Every range of a run with ligatures and kerning pairs, reshaped through a
// cache, gives the glyphs of shaping that range whole; some ranges with an
// unsafe end are spliced from their run's glyphs and a short piece, and a
// piece serves every range that needs it.
TEST_F(Shaping, SplicedReshapeGivesTheGlyphsOfShapingTheRangeWhole) {
    // Both faces are used since they differ in which letters they join and kern, and so in where a
    // cut is safe.
    for (const std::string_view face : {kSerif, kDejaVu}) {
        Styles styles = font_styles({family(face)});
        const std::string text = "To AVAWAY office, \"Ta\" affirms: Yo-yo fluffy Wa. LTA.";
        const std::size_t base = 3;
        ShapedRun run = shape(styles, text, base);
        ReshapeCache cache;
        std::size_t spliced = 0, ranges = 0;
        // Runs through each pair of ends, about half the square of the text length, so that cuts
        // inside ligatures and kerning pairs occur at the start, at the end and at both.
        for (std::size_t a = base; a < base + text.size(); ++a) {
            for (std::size_t b = a + 1; b <= base + text.size(); ++b) {
                const TextRange range{a, b};
                // Ranges with two safe ends are borrowed without shaping and are tested on their
                // own, so they are not counted here.
                if (safe_glyph_slice(run, range)) continue;
                ++ranges;
                // Asked directly just to count how often splicing applies. The same cache then
                // goes to `reshape_range`, so a piece shaped for one of the two calls is there for
                // the other.
                if (splice_range(run, context, range, cache)) ++spliced;
                const ShapedRun got = reshape_range(run, context, range, &cache);
                // The run views its text: the piece must outlive it.
                const std::string piece = text.substr(a - base, b - a);
                // The reference result: the range shaped by itself with the run's own styles,
                // direction, language and region, and with `a` as base so that the text ranges
                // agree.
                const ShapedRun want =
                    shape_run(context, a, piece, run.styles, run.direction, run.lang, run.region);
                EXPECT_EQ(got.base, want.base);
                EXPECT_EQ(got.text, want.text);
                const auto g = got.glyphs.kept(), w = want.glyphs.kept();
                // Stops the test on a mismatch, since the loop below indexes both lists by the
                // same number.
                ASSERT_EQ(g.size(), w.size()) << face << " " << a << ".." << b;
                for (std::size_t i = 0; i < g.size(); ++i) {
                    SCOPED_TRACE(testing::Message() << face << " " << a << ".." << b << " #" << i);
                    EXPECT_EQ(g[i].glyph_id, w[i].glyph_id);
                    // Compared exactly and not with a tolerance: a spliced line has to be the same
                    // as a shaped one, or line widths would depend on what was in the cache.
                    EXPECT_EQ(g[i].advance, w[i].advance);
                    EXPECT_EQ(g[i].offset_x, w[i].offset_x);
                    EXPECT_EQ(g[i].offset_y, w[i].offset_y);
                    EXPECT_EQ(g[i].size.to_raw(), w[i].size.to_raw());
                    EXPECT_EQ(g[i].text_range, w[i].text_range);
                    EXPECT_EQ(g[i].ch, w[i].ch);
                    EXPECT_EQ(g[i].justifiable, w[i].justifiable);
                    EXPECT_EQ(g[i].script, w[i].script);
                    EXPECT_EQ(g[i].elasticity.stretch_right, w[i].elasticity.stretch_right);
                    EXPECT_EQ(g[i].elasticity.shrink_right, w[i].elasticity.shrink_right);
                    EXPECT_EQ(g[i].elasticity.stretch_left, w[i].elasticity.stretch_left);
                    EXPECT_EQ(g[i].elasticity.shrink_left, w[i].elasticity.shrink_left);
                    EXPECT_TRUE(same(*g[i].font, *w[i].font));
                }
            }
        }
        // Without these two checks the test would also pass if no range had an unsafe end or if
        // splicing were refused each time.
        EXPECT_GT(ranges, 0u) << face;
        EXPECT_GT(spliced, 0u) << face;
    }
}

// Once the piece at a line end is shaped, every other range that ends there
// and starts at a safe cut is spliced without shaping.
TEST_F(Shaping, PieceAtAnEndServesEveryStart) {
    Styles styles = font_styles({family(kSerif)});
    const std::string text = "Yes, we went to the office";
    ShapedRun run = shape(styles, text);
    // "office" starts at byte 20, so the end is 22, between the two letters f.
    const std::size_t end = text.find("office") + 2;  // inside the ligature
    // If this offset were a safe cut, the range would be borrowed and no piece would be needed.
    ASSERT_FALSE(safe_glyph_boundary(run, end));
    ReshapeCache cache;
    const auto first = splice_range(run, context, {0, end}, cache);
    ASSERT_TRUE(first);
    // The range begins at the start of the run, so the run's own glyphs are used from index 0 on,
    // and the shaped tail supplies the end.
    EXPECT_EQ(first->from, 0u);
    EXPECT_FALSE(first->tail.empty());
    // Read after the first splice, which had to shape the tail. From here on the count must stand
    // still.
    const uint64_t before = shaper_call_count();
    std::size_t starts = 0;
    // Start 0 was done above. The loop ends before "to" at byte 13, which keeps each start well
    // ahead of the tail at the end.
    for (std::size_t a = 1; a < text.find("to"); ++a) {
        // An unsafe start would need a piece of its own, which is not what is tested here.
        if (!safe_glyph_boundary(run, a)) continue;
        ++starts;
        const auto splice = splice_range(run, context, {a, end}, cache);
        ASSERT_TRUE(splice) << a;
        // Equal addresses show that the cached piece itself is handed out, not a second one with
        // equal glyphs.
        EXPECT_EQ(splice->tail.data(), first->tail.data()) << a;
    }
    // Guards against a loop that skipped nearly all starts and so proved little.
    EXPECT_GT(starts, 2u);
    EXPECT_EQ(shaper_call_count(), before);
}

// A run whose glyphs come from two faces is shaped whole.
TEST_F(Shaping, RunOfTwoFacesIsNotSpliced) {
    Styles styles = font_styles({family(kSerif), family(kCjk)});
    // The cut at byte 2 falls in a ligature as in the test before, but the Han glyph in the middle
    // comes from the second face. That alone rules out splicing for the whole run, even for a
    // range that does not touch the Han character.
    ShapedRun run = shape(styles, "office \u4e2d office");
    ReshapeCache cache;
    EXPECT_FALSE(cache.spliceable(run));
    EXPECT_FALSE(splice_range(run, context, {0, 2}, cache));
}

TEST_F(Shaping, NarrowedWindowHidesGlyphsFromTheSums) {
    Styles styles = font_styles({family(kDejaVu)});
    ShapedRun run = shape(styles, "ab ");
    const double full = run_width(run).to_raw();
    // Works out the space's share of the width by hand, as advance times size, to subtract it
    // below.
    const double space = run.glyphs.kept()[2].advance * run.glyphs.kept()[2].size.to_raw();
    ShapedRun copy = run;
    // Keeps glyphs 0 and 1. The space is hidden and not erased: `list()` still has three glyphs
    // while the sums go over the kept ones.
    copy.glyphs.keep(0, 2);
    EXPECT_NEAR(run_width(copy).to_raw(), full - space, 1e-9);
    EXPECT_EQ(copy.glyphs.list().size(), 3u);
    EXPECT_GT(run_stretchability(run).to_raw(), 0);
    // The space was the sole source of stretch, so with it hidden nothing is left. A trailing
    // space hidden at a line end thus adds neither width nor stretch.
    EXPECT_EQ(run_stretchability(copy).to_raw(), 0);
}

// --- Hyphens -------------------------------------------------------------------------

TEST_F(Shaping, HyphenRunFallsToTheNextFamily) {
    // The premise of the test: the emoji face has no hyphen, so the first family has to be passed
    // over.
    ASSERT_FALSE(host.at(3).parsed_face().glyph_index(U'-'));
    Styles styles = font_styles({family(kEmoji), family(kDejaVu)});
    ShapedRun base = shape(styles, "ab");
    // The first flag turns on fallback, the second asks for a soft hyphen, and 2 is the text
    // offset where the hyphen run begins.
    auto hard = hyphen_run(context, false, base, 2, false);
    ASSERT_TRUE(hard);
    ASSERT_EQ(hard->glyphs.kept().size(), 1u);
    const RunGlyph& g = hard->glyphs.kept()[0];
    EXPECT_TRUE(same(*g.font, dejavu(host)));
    EXPECT_EQ(g.glyph_id, glyph_of(dejavu(host), '-'));
    // The hyphen is one byte long and starts at the given offset, just behind the text "ab".
    EXPECT_EQ(g.text_range, (TextRange{2, 3}));
    EXPECT_EQ(hard->text, "-");

    // A soft hyphen takes two bytes in UTF-8, so its range is 2 to 4. Text and character remain
    // the soft hyphen, while the glyph drawn is the same as for "-".
    auto soft = hyphen_run(context, false, base, 2, true);
    ASSERT_TRUE(soft);
    EXPECT_EQ(soft->text, "\u00AD");
    EXPECT_EQ(soft->glyphs.kept()[0].text_range, (TextRange{2, 4}));
    EXPECT_EQ(soft->glyphs.kept()[0].ch, U'\u00AD');
    EXPECT_EQ(soft->glyphs.kept()[0].glyph_id, g.glyph_id);

    Styles emoji_only = font_styles({family(kEmoji)});
    // When no listed family has a hyphen and fallback is off, the caller gets no run at all, and
    // not one with a notdef glyph. Callers must test the result before use.
    EXPECT_FALSE(hyphen_run(context, false, shape(emoji_only, "ab"), 2, false));
    // With fallback a face for "-" is found in the book.
    EXPECT_TRUE(hyphen_run(context, true, shape(emoji_only, "ab"), 2, false));
}

// --- Reusing shaped text ------------------------------------------------------------

Lang lang_of(std::string_view code) {
    Lang lang;
    lang.code = {' ', ' ', ' '};
    lang.length = uint8_t(code.size());
    for (std::size_t i = 0; i < code.size(); ++i) lang.code[i] = uint8_t(code[i]);
    return lang;
}

// The same text under the same inputs is shaped once; where it starts only
// moves the glyphs' ranges, and a run that writes to its glyphs writes to a
// copy of its own.
TEST_F(Shaping, SameTextAndInputsAreShapedOnceAtAnyOffset) {
    Styles styles = font_styles({family(kSerif)});
    const std::string text = "Reused office text, \u201Cquoted\u201D";
    evict_memo_caches(0);
    evict_memo_caches(0);
    const uint64_t before = shaper_call_count();
    ShapedRun first = shape(styles, text, 3);
    // Read after the first shaping, so the check below says that neither the second nor the third
    // run called the shaper.
    const uint64_t calls = shaper_call_count();
    EXPECT_GT(calls, before);
    ShapedRun again = shape(styles, text, 3);
    // The same text 37 bytes further on. If the offset were part of the key, this would be shaped
    // again.
    ShapedRun moved = shape(styles, text, 40);
    EXPECT_EQ(shaper_call_count(), calls);
    EXPECT_EQ(moved.base, 40u);
    EXPECT_EQ(moved.text, text);
    const auto a = first.glyphs.kept(), b = again.glyphs.kept(), c = moved.glyphs.kept();
    // The sizes are checked before the loop, which uses the index of `a` for all three lists.
    ASSERT_EQ(a.size(), c.size());
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(b[i].text_range, a[i].text_range);
        EXPECT_EQ(c[i].text_range,
                  (TextRange{a[i].text_range.start + 37, a[i].text_range.end + 37}));
        EXPECT_EQ(c[i].glyph_id, a[i].glyph_id);
        EXPECT_EQ(c[i].advance, a[i].advance);
        EXPECT_EQ(c[i].elasticity.stretch_right, a[i].elasticity.stretch_right);
        EXPECT_TRUE(same(*c[i].font, serif(host)));
    }
    const double advance = a[0].advance;
    // `b` is not read after this point, since the write gives `again` a glyph list of its own.
    glyph_view_to_mut(again)[0].advance = 7;
    EXPECT_EQ(first.glyphs.kept()[0].advance, advance);
    // Shaping once more reads the stored glyphs. They must still have the old advance, or one
    // caller's change would leak into later text.
    EXPECT_EQ(shape(styles, text, 3).glyphs.kept()[0].advance, advance);
}

// Reused glyphs are the glyphs shaping gave, field for field: marks with
// offsets, synthesized scripts with a size of their own, several faces,
// glyphs no face has, right to left, and CJK punctuation whose elasticity
// moves its neighbour.
TEST_F(Shaping, ReusedGlyphsEqualTheShapedOnes) {
    // A row names the families in order of preference and the text to shape. The last field asks
    // for scaled superscripts, which gives glyphs a size other than the run's.
    struct Case {
        const char* name;
        std::vector<std::string_view> families;
        std::string text;
        Direction dir = Direction::LTR;
        bool synthesized_super = false;
    };
    const Case cases[] = {
        {"marks", {kDejaVu}, "x\u0301y\u0323\u0307 A\u030A"},
        {"faces and notdef", {kSerif, kCjk}, "a\u4E2D\U0010FFFDb office"},
        {"right to left", {kDejaVu}, "\u05D0\u05B8\u05D1 \u05D2", Direction::RTL},
        {"synthesized superscript", {kDejaVu}, "x2\u00B2", Direction::LTR, true},
        {"cjk punctuation", {kCjk}, "\u4E2D\u3002\u300C\u6587\u300D\u3001\uFF08"},
    };
    evict_memo_caches(0);
    evict_memo_caches(0);
    // What the cases must show for the comparison to mean something.
    bool offsets = false, own_size = false, notdef = false, two_faces = false, moved = false;
    // The flags above are gathered over all rows, so each property needs to turn up in at least
    // one of them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FontFamily> families;
        for (std::string_view f : c.families) families.push_back(family(f));
        Styles styles = font_styles(families);
        if (c.synthesized_super) push_style_text_shift(styles, superscript(false));
        // Shaped at offset 5 and then at 9, so the reused ranges must lie 4 bytes further on while
        // the other fields stay equal.
        ShapedRun fresh = shape(styles, c.text, 5, c.dir);
        const uint64_t calls = shaper_call_count();
        ShapedRun reused = shape(styles, c.text, 9, c.dir);
        // The comparison has a point just when the second run was not shaped, so this is checked
        // first.
        EXPECT_EQ(shaper_call_count(), calls);
        const auto f = fresh.glyphs.kept(), r = reused.glyphs.kept();
        ASSERT_EQ(f.size(), r.size());
        // An empty run would pass the loop without comparing anything.
        ASSERT_FALSE(f.empty());
        for (std::size_t i = 0; i < f.size(); ++i) {
            SCOPED_TRACE(i);
            offsets |= f[i].offset_x != 0 || f[i].offset_y != 0;
            own_size |= f[i].size.to_raw() != AbsoluteLength::pt(10).to_raw();
            notdef |= f[i].glyph_id == 0;
            // Compares with the first glyph's font, so one glyph from another face is enough to
            // set the flag.
            two_faces |= f[i].font != f[0].font;
            // Before the opening bracket the full stop gave up half its em.
            moved |= f[i].ch == U'\u3002' && f[i].advance < 0.75;
            // Compared by address: a reused glyph points at the same font object as the glyph it
            // was stored from.
            EXPECT_EQ(r[i].font, f[i].font);
            EXPECT_EQ(r[i].glyph_id, f[i].glyph_id);
            // Compares bit patterns because `==` on doubles treats 0 and -0 as equal. The stored
            // form must give back the very same value.
            EXPECT_EQ(std::bit_cast<uint64_t>(r[i].advance), std::bit_cast<uint64_t>(f[i].advance));
            EXPECT_EQ(std::bit_cast<uint64_t>(r[i].offset_x),
                      std::bit_cast<uint64_t>(f[i].offset_x));
            EXPECT_EQ(std::bit_cast<uint64_t>(r[i].offset_y),
                      std::bit_cast<uint64_t>(f[i].offset_y));
            EXPECT_EQ(r[i].size.to_raw(), f[i].size.to_raw());
            EXPECT_EQ(r[i].elasticity.stretch_left, f[i].elasticity.stretch_left);
            EXPECT_EQ(r[i].elasticity.stretch_right, f[i].elasticity.stretch_right);
            EXPECT_EQ(r[i].elasticity.shrink_left, f[i].elasticity.shrink_left);
            EXPECT_EQ(r[i].elasticity.shrink_right, f[i].elasticity.shrink_right);
            EXPECT_EQ(r[i].text_range,
                      (TextRange{f[i].text_range.start + 4, f[i].text_range.end + 4}));
            EXPECT_EQ(r[i].ch, f[i].ch);
            // Break flags have to survive as well, or a reused run would be cut at other places
            // than a freshly shaped one.
            EXPECT_EQ(r[i].safe_break_before, f[i].safe_break_before);
            EXPECT_EQ(r[i].justifiable, f[i].justifiable);
            EXPECT_EQ(r[i].script, f[i].script);
            EXPECT_EQ(r[i].safe_to_concat_before, f[i].safe_to_concat_before);
        }
    }
    // If a font update removed one of these traits, the test fails here instead of passing without
    // having covered it.
    EXPECT_TRUE(offsets);
    EXPECT_TRUE(own_size);
    EXPECT_TRUE(notdef);
    EXPECT_TRUE(two_faces);
    EXPECT_TRUE(moved);
}

// Each input shaping reads, changed alone, shapes the text anew.
TEST_F(Shaping, EveryShapingInputIsPartOfWhatIsReused) {
    const std::string text = "Probe \u3001\u4E2D office 12";
    // Left constant, so that each case starts from the same styles.
    const Styles plain = font_styles({family(kSerif), family(kCjk)});
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*change)(Styles&);
        Direction dir = Direction::LTR;
    };
    // A case adds one style to the plain list or, in the last row, leaves the styles alone and
    // turns the direction. Some change what is asked for rather than the glyphs that come out: the
    // list holds one serif face, so weight 700 has no bolder one to pick in that family, and yet
    // the text must be shaped anew.
    const Case cases[] = {
        {"size", [](Styles& s) { push_style_text_size(s, TextSize{Length::pt(11)}); }},
        {"families",
         [](Styles& s) {
             SharedVector<FontFamily> list;
             list.push_back(family(kDejaVu));
             list.push_back(family(kCjk));
             push_style_text_font(s, FontList{list});
         }},
        {"coverage",
         [](Styles& s) {
             SharedVector<FontFamily> list;
             // The family name stays the same and the pattern alone differs, so the key has to
             // take in the coverage and not just the names.
             list.push_back(family_covering(kSerif, "[^o]"));
             list.push_back(family(kCjk));
             push_style_text_font(s, FontList{list});
         }},
        {"fallback", [](Styles& s) { push_style_text_fallback(s, true); }},
        {"weight", [](Styles& s) { push_style_text_weight(s, FontWeight{700}); }},
        {"style", [](Styles& s) { push_style_text_style(s, FontStyle::Italic); }},
        {"kerning", [](Styles& s) { push_style_text_kerning(s, false); }},
        {"ligatures", [](Styles& s) { push_style_text_ligatures(s, false); }},
        {"tracking", [](Styles& s) { push_style_text_tracking(s, Length::pt(0.5)); }},
        {"spacing",
         [](Styles& s) {
             push_style_text_spacing(s, TextSpacing{Relative::from_ratio(Ratio::percent(150))});
         }},
        {"shift", [](Styles& s) { push_style_text_shift(s, superscript(false)); }},
        {"language", [](Styles& s) { push_style_text_lang(s, lang_of("ja")); }},
        {"justification limits",
         [](Styles& s) {
             JustificationLimits limits;
             limits.spacing =
                 JustificationBounds<Relative>{Relative::from_ratio(Ratio::percent(50)),
                                               Relative::from_ratio(Ratio::percent(300))};
             push_style_par_justification_limits(s, limits);
         }},
        {"direction", [](Styles&) {}, Direction::RTL},
    };
    evict_memo_caches(0);
    evict_memo_caches(0);
    // Shaped once, so that a case that shapes nothing is a reuse.
    shape(plain, text);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Styles changed = plain;
        c.change(changed);
        const uint64_t before = shaper_call_count();
        shape(changed, text, 0, c.dir);
        // An input left out of the key would find the plain glyphs here, and the count would stay
        // the same.
        EXPECT_GT(shaper_call_count(), before);
        const uint64_t after = shaper_call_count();
        shape(changed, text, 0, c.dir);
        // The changed version is stored in turn. This rules out a case that passes merely because
        // its text is shaped on each call.
        EXPECT_EQ(shaper_call_count(), after);
    }
}

// Glyphs are reused only where the host offers the same fonts, and a
// memoised call that reuses them depends on the host's fonts as if it had
// shaped the text itself.
TEST_F(Shaping, ReusedGlyphsDependOnTheHostsFonts) {
    const Styles styles = font_styles({family(kDejaVu), family(kSerif)});
    const StyleChain chain = chain_of(styles);
    const std::string text = "Host probe";
    const FontHost other({test_faces()[1]});  // only the Libertine face, at index 0
    // Text, chain and direction are the same for each call, so the host is the single thing that
    // differs.
    auto shape_on = [&](const CompileHost& on) {
        PassContext pass{.host = &on};
        return shape_run(pass, 0, text, chain, Direction::LTR, text_lang_in(chain),
                         text_region_in(chain));
    };
    ShapedRun in_book = shape_on(host);
    // The text has just been stored for the first host. Reusing it here would return DejaVu glyphs
    // on a host that does not offer that face.
    ShapedRun elsewhere = shape_on(other);
    EXPECT_TRUE(same(*in_book.glyphs.kept()[0].font, dejavu(host)));
    EXPECT_TRUE(same(*elsewhere.glyphs.kept()[0].font, serif(host)));

    // The outer call hits the glyphs shaped above; the host it ran on must
    // still be part of its answers.
    MemoCache<uint16_t, Tracked<CompileHost>> outer;
    // Counts how often the memoised body runs, which is how often the outer cache had no valid
    // entry.
    int runs = 0;
    // Asks for the first glyph through a memo cache. The key is the same for both hosts, so the
    // answers recorded from the host are all that can tell the calls apart.
    auto first_glyph = [&](const CompileHost& on) {
        return outer.call(
            Hash128{1, 2},
            [&](const Tracked<CompileHost>& handle) {
                ++runs;
                // Passes the questions on to the real host and records them with the answers. A
                // later call is checked against that record.
                TrackingHost tracking(handle);
                return shape_on(tracking).glyphs.kept()[0].glyph_id;
            },
            host_handle(on));
    };
    // Both hosts have shaped the text by now, so each run of the body below finds stored glyphs.
    // That is the case of interest: the body asks the host nothing through actual shaping.
    const uint64_t before = shaper_call_count();
    EXPECT_EQ(first_glyph(host), in_book.glyphs.kept()[0].glyph_id);
    EXPECT_EQ(first_glyph(host), in_book.glyphs.kept()[0].glyph_id);
    // The second call on the same host gets the same answers and does not run the body again.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(first_glyph(other), elsewhere.glyphs.kept()[0].glyph_id);
    // The other host answers differently, so the body must run again. If reuse had recorded no
    // font questions, the entry of the first host would be returned here with a glyph of the wrong
    // face.
    EXPECT_EQ(runs, 2);
    // No shaper call happened, which confirms that the dependency was recorded on the reuse path.
    EXPECT_EQ(shaper_call_count(), before);
}

// --- Shape plans ---------------------------------------------------------------------

TEST_F(Shaping, ShapePlansAreSharedPerKey) {
    const Font& font = dejavu(host);
    const uint32_t latn = tag4("Latn");
    std::vector<ShapingFeature> none;
    // The feature is switched off by the value 0. Even so the list differs from an empty one and
    // needs its own plan.
    std::vector<ShapingFeature> kern{{tag4("kern"), 0}};
    Rc<ShapePlan> a = cached_shape_plan(font, Direction::LTR, latn, "en", none);
    // Tests for the same object, not an equal one: a plan is built once and then handed out again.
    EXPECT_TRUE(ptr_eq(a, cached_shape_plan(font, Direction::LTR, latn, "en", none)));
    EXPECT_FALSE(ptr_eq(a, cached_shape_plan(font, Direction::LTR, latn, "en", kern)));
    EXPECT_FALSE(ptr_eq(a, cached_shape_plan(font, Direction::RTL, latn, "en", none)));
    // No language is a key of its own and is not treated as "en".
    EXPECT_FALSE(ptr_eq(a, cached_shape_plan(font, Direction::LTR, latn, std::nullopt, none)));
    // The math entry is the same function.
    const uint32_t math = tag4("Math");
    EXPECT_TRUE(ptr_eq(cached_shape_plan(font, Direction::LTR, math, "en", none),
                       cached_shape_plan(font, Direction::LTR, math, "en", none)));
    // An equal font loaded apart has its own face, so its own plan.
    Font again = load_test_font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    Rc<ShapePlan> other = cached_shape_plan(again, Direction::LTR, latn, "en", none);
    // A plan belongs to the face it was made for. Looking plans up by font equality alone would
    // return one tied to the host's face.
    EXPECT_EQ(other->face(), again.shaping_face());
}

}  // namespace
}  // namespace quorel::layout
