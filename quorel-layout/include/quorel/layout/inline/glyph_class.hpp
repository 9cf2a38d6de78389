#pragma once
// The classes of characters that justification treats apart (spaces,
// Chinese and Japanese characters, CJK punctuation aligned left, right or in
// the centre of its em box) and the stretch and shrink each glyph gets.
#include <cstdint>
#include <optional>
#include <span>

#include "quorel/layout/abs.hpp"
#include "quorel/layout/inline/shaped_run.hpp"
#include "quorel/model/justification_limits.hpp"
#include "quorel/text/lang.hpp"

namespace quorel::layout {

// Where the full-width punctuation of a run sits: the mainland Chinese
// (GB), the traditional Chinese (CNS) or the Japanese (JIS) convention.
enum class CjkPunctuationStyle : uint8_t { Gb, Cns, Jis };

// jis for "ja", cns for "zh" in TW or HK, gb otherwise.
CjkPunctuationStyle cjk_punctuation_style(Lang lang, std::optional<Region> region);

// U+0020, U+00A0, U+3000.
bool is_justification_space(char32_t c);
// Han, Hiragana or Katakana, or the prolonged sound mark U+30FC.
bool is_cj_character(char32_t c, uint8_t script);
// The curly closing quotes count when advance + stretch_right is exactly 1 em.
bool is_left_aligned_cjk_punctuation(char32_t c, double advance, double stretch_right,
                                     CjkPunctuationStyle style);
// The curly opening quotes count when advance + stretch_left is exactly 1 em.
bool is_right_aligned_cjk_punctuation(char32_t c, double advance, double stretch_left = 0);
bool is_centre_aligned_cjk_punctuation(char32_t c, CjkPunctuationStyle style);
// Left- or centre-aligned under gb, or right-aligned, with the glyph's
// present advance and stretch.
bool is_cjk_punctuation(const RunGlyph& glyph);
// What a glyph records at shaping time (with no stretch yet).
bool is_justifiable(char32_t c, uint8_t script, double advance);

// The elasticity of one glyph of a run of text size `size`; `last_of_cluster`
// when no later glyph of the run shares its cluster.
GlyphElasticity base_elasticity(const RunGlyph& glyph, CjkPunctuationStyle style,
                                const JustificationLimits& limits, AbsoluteLength size,
                                bool last_of_cluster);

// Every glyph's elasticity, then half an em less between two adjacent CJK
// punctuation marks that can shrink that far together.
void apply_run_elasticity(std::span<RunGlyph> glyphs, CjkPunctuationStyle style,
                          const JustificationLimits& limits, AbsoluteLength size);

}  // namespace quorel::layout
