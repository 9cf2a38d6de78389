/*
 * Works out how far the glyphs of a run may stretch or shrink, in em of the text size, when a line
 * is justified. The character tests sort a glyph as a space, a CJK mark with its blank on one side
 * or both, or other text, and elasticity_of turns that class into amounts. apply_run_elasticity
 * does this for a whole run and then closes up neighbouring CJK marks by cutting their advances.
 * The curly quotes also occur in Latin text, so their class depends on the glyph's width as well.
 */
#include "quorel/layout/inline/glyph_class.hpp"

#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>

namespace quorel::layout {

namespace {

// Arithmetic of elasticity never carries a NaN (or an infinity) on.
double finite(double v) {
    return std::isfinite(v) ? v : 0.0;
}

// An absolute length in em of the text size.
double em_of(AbsoluteLength length, AbsoluteLength size) {
    // A text size of zero would give an infinity or a NaN here; both become 0.
    return finite(length.to_raw() / size.to_raw());
}

bool is_one_em(double v) {
    return v == 1.0;
}

}  // namespace

// Any language other than Japanese, and Chinese without a region or with one other than TW or HK,
// falls back to Gb.
CjkPunctuationStyle cjk_punctuation_style(Lang lang, std::optional<Region> region) {
    auto is = [&](char a, char b) {
        return lang.length == 2 && lang.code[0] == uint8_t(a) && lang.code[1] == uint8_t(b);
    };
    if (is('j', 'a')) return CjkPunctuationStyle::Jis;
    if (is('z', 'h') && region) {
        const auto& r = region->code;
        if ((r[0] == 'T' && r[1] == 'W') || (r[0] == 'H' && r[1] == 'K'))
            return CjkPunctuationStyle::Cns;
    }
    return CjkPunctuationStyle::Gb;
}

bool is_justification_space(char32_t c) {
    return c == U' ' || c == U'\u00A0' || c == U'\u3000';
}

// U+30FC, the prolonged sound mark, has the script Common in Unicode, so the script test alone
// would miss it.
bool is_cj_character(char32_t c, uint8_t script) {
    return script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA ||
           c == U'\u30FC';
}

bool is_left_aligned_cjk_punctuation(char32_t c, double advance, double stretch_right,
                                     CjkPunctuationStyle style) {
    // These quotes count as CJK only at exactly one em, with stretch already granted included: an
    // advance of 0.5 with a stretch of 0.5 passes, an advance of 0.3 without stretch does not.
    if ((c == U'\u2019' || c == U'\u201D') && is_one_em(advance + stretch_right)) return true;
    switch (c) {
        case U'\u3009':
        case U'\u300B':
        case U'\u300D':
        case U'\u300F':
        case U'\u3011':
        case U'\u3015':
        case U'\u3017':
        case U'\uFF09':
        case U'\uFF3D':
        case U'\uFF5D':
            return true;
        // The centre-aligned test takes these same marks under Cns. Keep the two lists in step, so
        // that a mark has one alignment per style.
        case U'\u3001':
        case U'\u3002':
        case U'\uFF0C':
        case U'\uFF0E':
        case U'\uFF1A':
        case U'\uFF1B':
            return style == CjkPunctuationStyle::Gb || style == CjkPunctuationStyle::Jis;
        // Under Jis and Cns none of the alignment tests takes these two, so elasticity_of handles
        // them like ordinary text.
        case U'\uFF01':
        case U'\uFF1F':
            return style == CjkPunctuationStyle::Gb;
        default:
            return false;
    }
}

bool is_right_aligned_cjk_punctuation(char32_t c, double advance, double stretch_left) {
    if ((c == U'\u2018' || c == U'\u201C') && is_one_em(advance + stretch_left)) return true;
    switch (c) {
        case U'\u3008':
        case U'\u300A':
        case U'\u300C':
        case U'\u300E':
        case U'\u3010':
        case U'\u3014':
        case U'\u3016':
        case U'\uFF08':
        case U'\uFF3B':
        case U'\uFF5B':
            return true;
        default:
            return false;
    }
}

bool is_centre_aligned_cjk_punctuation(char32_t c, CjkPunctuationStyle style) {
    switch (c) {
        case U'\u00B7':
        case U'\u30FB':
            return true;
        case U'\u3001':
        case U'\u3002':
        case U'\uFF0C':
        case U'\uFF0E':
        case U'\uFF1A':
        case U'\uFF1B':
            return style == CjkPunctuationStyle::Cns;
        default:
            return false;
    }
}

// Under Gb the left-aligned test accepts its full set, so this finds the marks of every style,
// whichever one the run uses.
bool is_cjk_punctuation(const RunGlyph& glyph) {
    if (glyph.ch < 0x80) return false;
    const auto& e = glyph.elasticity;
    constexpr auto gb = CjkPunctuationStyle::Gb;
    return is_left_aligned_cjk_punctuation(glyph.ch, glyph.advance, e.stretch_right, gb) ||
           is_centre_aligned_cjk_punctuation(glyph.ch, gb) ||
           is_right_aligned_cjk_punctuation(glyph.ch, glyph.advance, e.stretch_left);
}

// No stretch is added in here, so a curly quote passes only if its advance alone is one em.
bool is_justifiable(char32_t c, uint8_t script, double advance) {
    constexpr auto gb = CjkPunctuationStyle::Gb;
    return is_justification_space(c) || is_cj_character(c, script) ||
           is_left_aligned_cjk_punctuation(c, advance, 0, gb) ||
           is_right_aligned_cjk_punctuation(c, advance, 0) ||
           is_centre_aligned_cjk_punctuation(c, gb);
}

namespace {

// The parts of the elasticity that depend on the run alone, worked out once
// per run; each keeps the order of operations of the whole formula.
struct RunElasticity {
    double space_ratio_max, space_abs_max, space_em_max, tracking_em_max;
    double space_ratio_min, space_abs_min, space_em_min;
    double cluster_stretch, cluster_shrink;

    RunElasticity(const JustificationLimits& limits, AbsoluteLength size) {
        const auto& spacing = limits.spacing ? *limits.spacing : default_justification_spacing();
        // Without tracking limits, ordinary clusters neither stretch nor shrink.
        const JustificationBounds<Length> zero{Length::zero(), Length::zero()};
        const auto& tracking = limits.tracking ? *limits.tracking : zero;
        const Relative& lo = spacing.min;
        const Relative& hi = spacing.max;
        space_ratio_max = hi.ratio.get() - 1.0;
        space_abs_max = em_of(hi.length.abs + tracking.max.abs, size);
        space_em_max = hi.length.em.get();
        tracking_em_max = tracking.max.em.get();
        space_ratio_min = 1.0 - lo.ratio.get();
        space_abs_min = em_of(lo.length.abs + tracking.min.abs, size);
        space_em_min = lo.length.em.get() + tracking.min.em.get();
        cluster_stretch =
            std::max(0.0, finite(em_of(tracking.max.abs, size) + tracking.max.em.get()));
        // A negative minimum tracking is what permits shrinking: -0.02 em becomes a shrink of
        // 0.02.
        cluster_shrink = finite(-(em_of(tracking.min.abs, size) + tracking.min.em.get()));
    }
};

GlyphElasticity elasticity_of(const RunGlyph& glyph, CjkPunctuationStyle style,
                              const RunElasticity& run, bool last_of_cluster) {
    const double a = glyph.advance;
    // No ASCII character but the space is a CJK punctuation mark.
    const bool ascii = glyph.ch < 0x80;
    GlyphElasticity e;
    if (is_justification_space(glyph.ch)) {
        // A space 0.25 em wide with a maximum ratio of 1.5 and no length or tracking parts may
        // stretch by 0.5 * 0.25 = 0.125 em.
        double stretch = finite(run.space_ratio_max * a) + run.space_abs_max + run.space_em_max +
                         run.tracking_em_max;
        double shrink = finite(run.space_ratio_min * a) - run.space_abs_min - run.space_em_min;
        e.stretch_right = std::max(0.0, finite(stretch));
        // The cap leaves a space at least a quarter of its width: one of 0.25 em gives up 0.1875
        // at most.
        e.shrink_right = std::min(0.75 * a, finite(shrink));
    } else if (!ascii && is_left_aligned_cjk_punctuation(glyph.ch, a,
                                                         glyph.elasticity.stretch_right, style)) {
        // A left-aligned mark has its blank on the right, so only that side gives way.
        e.shrink_right = a / 2;
    } else if (!ascii &&
               is_right_aligned_cjk_punctuation(glyph.ch, a, glyph.elasticity.stretch_left)) {
        e.shrink_left = a / 2;
    } else if (!ascii && is_centre_aligned_cjk_punctuation(glyph.ch, style)) {
        e.shrink_left = e.shrink_right = a / 4;
    } else if (last_of_cluster) {
        // Tracking belongs after a whole cluster; granting it to the inner glyphs would pull the
        // parts of one cluster apart.
        e.stretch_right = run.cluster_stretch;
        e.shrink_right = std::min(0.75 * a, run.cluster_shrink);
    }
    e.stretch_left = finite(e.stretch_left);
    e.stretch_right = finite(e.stretch_right);
    e.shrink_left = finite(e.shrink_left);
    e.shrink_right = finite(e.shrink_right);
    return e;
}

}  // namespace

GlyphElasticity base_elasticity(const RunGlyph& glyph, CjkPunctuationStyle style,
                                const JustificationLimits& limits, AbsoluteLength size,
                                bool last_of_cluster) {
    return elasticity_of(glyph, style, RunElasticity(limits, size), last_of_cluster);
}

// The first loop must finish before the second starts, since closing up a pair reads and changes
// the elasticity of the next glyph, which the first loop would overwrite. Call it once per run: a
// second call would grant new shrink to marks already cut and narrow them again.
void apply_run_elasticity(std::span<RunGlyph> glyphs, CjkPunctuationStyle style,
                          const JustificationLimits& limits, AbsoluteLength size) {
    const RunElasticity run(limits, size);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        bool last =
            i + 1 == glyphs.size() || glyphs[i + 1].text_range.start != glyphs[i].text_range.start;
        glyphs[i].elasticity = elasticity_of(glyphs[i], style, run, last);
    }
    for (std::size_t i = 0; i + 1 < glyphs.size(); ++i) {
        RunGlyph& g = glyphs[i];
        RunGlyph& next = glyphs[i + 1];
        if (g.ch < 0x80) continue;  // not punctuation that shrinks
        const bool punct = is_cjk_punctuation(g);
        if (style == CjkPunctuationStyle::Cns && punct) continue;
        const double d = finite(g.advance / 2);
        if (!punct || !is_cjk_punctuation(next)) continue;
        // The blank that meets between the two marks must cover half of g's advance, or the pair
        // keeps its width.
        if (!(g.elasticity.shrink_right + next.elasticity.shrink_left >= d)) continue;
        // The blank of g is used up first and the next glyph gives the rest. For U+30FB before
        // U+300C, both one em wide, g can give 0.25 of the 0.5 needed, so each advance drops to
        // 0.75.
        const double left = std::min(g.elasticity.shrink_right, d);
        const double right = finite(d - left);
        g.advance = finite(g.advance - left);
        g.elasticity.shrink_right = finite(g.elasticity.shrink_right - left);
        next.advance = finite(next.advance - right);
        // The blank taken from the next glyph lies on its left, so its ink moves left by the same
        // amount; cutting the advance alone would take the width from its right.
        next.offset_x = finite(next.offset_x - right);
        next.elasticity.shrink_left = finite(next.elasticity.shrink_left - right);
    }
}

}  // namespace quorel::layout
