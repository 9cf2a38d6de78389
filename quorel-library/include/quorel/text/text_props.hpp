#pragma once
// The properties of `text` by field id: one setter and one reader each. A
// setter appends one style property; a reader walks a chain in place and
// returns the stored form, or the property's default when no style sets it.
// Plain properties take the innermost value; `size`, `costs` and `features`
// and the strong delta, emphasis and decorations fold over every level.
//
// Ids 34 to 40 are hidden: they have setters and readers but no field entry,
// so no name of the language reaches them.
#include <cstdint>
#include <optional>

#include "quorel/foundations/styles.hpp"
#include "quorel/layout/abs.hpp"
#include "quorel/text/decoration.hpp"
#include "quorel/text/text_hidden_values.hpp"
#include "quorel/text/text_values.hpp"

namespace quorel {

using FieldId = uint8_t;

// X(identifier, field name, id, stored type, reader result)
#define QUOREL_TEXT_PROPERTIES(X)                                                   \
    X(font, "font", 0, FontList, const FontList&)                                   \
    X(fallback, "fallback", 1, bool, bool)                                          \
    X(style, "style", 2, FontStyle, FontStyle)                                      \
    X(weight, "weight", 3, FontWeight, FontWeight)                                  \
    X(stretch, "stretch", 4, FontStretch, FontStretch)                              \
    X(size, "size", 5, TextSize, AbsoluteLength)                                    \
    X(fill, "fill", 6, Paint, const Paint&)                                         \
    X(stroke, "stroke", 7, TextStroke, const TextStroke&)                           \
    X(tracking, "tracking", 8, Length, Length)                                      \
    X(spacing, "spacing", 9, TextSpacing, Relative)                                 \
    X(cjk_latin_spacing, "cjk-latin-spacing", 10, CjkLatinSpacing, CjkLatinSpacing) \
    X(baseline, "baseline", 11, Length, Length)                                     \
    X(overhang, "overhang", 12, bool, bool)                                         \
    X(top_edge, "top-edge", 13, TopEdge, TopEdge)                                   \
    X(bottom_edge, "bottom-edge", 14, BottomEdge, BottomEdge)                       \
    X(lang, "lang", 15, Lang, Lang)                                                 \
    X(region, "region", 16, std::optional<Region>, std::optional<Region>)           \
    X(script, "script", 17, Smart<WritingScript>, Smart<WritingScript>)             \
    X(dir, "dir", 18, TextDir, TextDir)                                             \
    X(hyphenate, "hyphenate", 19, Smart<bool>, Smart<bool>)                         \
    X(costs, "costs", 20, Costs, Costs)                                             \
    X(kerning, "kerning", 21, bool, bool)                                           \
    X(alternates, "alternates", 22, bool, bool)                                     \
    X(stylistic_set, "stylistic-set", 23, StylisticSets, StylisticSets)             \
    X(ligatures, "ligatures", 24, bool, bool)                                       \
    X(discretionary_ligatures, "discretionary-ligatures", 25, bool, bool)           \
    X(historical_ligatures, "historical-ligatures", 26, bool, bool)                 \
    X(number_type, "number-type", 27, Smart<NumberType>, Smart<NumberType>)         \
    X(number_width, "number-width", 28, Smart<NumberWidth>, Smart<NumberWidth>)     \
    X(slashed_zero, "slashed-zero", 29, bool, bool)                                 \
    X(fractions, "fractions", 30, bool, bool)                                       \
    X(features, "features", 31, FontFeatures, FontFeatures)

// X(identifier, id, stored type, reader result)
#define QUOREL_TEXT_HIDDEN_PROPERTIES(X)                      \
    X(span_offset, 34, uint64_t, uint64_t)                    \
    X(weight_delta, 35, WeightDelta, int64_t)                 \
    X(emph, 36, ItalicToggle, bool)                           \
    X(decorations, 37, DecorationList, DecorationList)        \
    X(letter_case, 38, LetterCase, std::optional<LetterCase>) \
    X(smallcaps, 39, bool, std::optional<bool>)               \
    X(shift, 40, ShiftSettings, std::optional<ShiftSettings>)

namespace text_field {
#define QUOREL_TEXT_FIELD_ID(ident, name, id, Type, Result) inline constexpr FieldId ident = id;
QUOREL_TEXT_PROPERTIES(QUOREL_TEXT_FIELD_ID)
#undef QUOREL_TEXT_FIELD_ID
inline constexpr FieldId body = 32;
inline constexpr FieldId text = 33;
#define QUOREL_TEXT_HIDDEN_ID(ident, id, Type, Result) inline constexpr FieldId ident = id;
QUOREL_TEXT_HIDDEN_PROPERTIES(QUOREL_TEXT_HIDDEN_ID)
#undef QUOREL_TEXT_HIDDEN_ID
}  // namespace text_field

// push_style_text_font(styles, list), … and text_font_in(chain), …
// `text_size_in` is the font size in force: each size's em part taken
// against the size outside it, 11pt outermost; never NaN.
#define QUOREL_TEXT_ACCESSORS(ident, name, id, Type, Result)            \
    void push_style_text_##ident(Styles& styles, Type value,            \
                                 NodeSpan span = NodeSpan::detached()); \
    Result text_##ident##_in(const StyleChain& chain);
QUOREL_TEXT_PROPERTIES(QUOREL_TEXT_ACCESSORS)
#undef QUOREL_TEXT_ACCESSORS

#define QUOREL_TEXT_HIDDEN_ACCESSORS(ident, id, Type, Result)           \
    void push_style_text_##ident(Styles& styles, Type value,            \
                                 NodeSpan span = NodeSpan::detached()); \
    Result text_##ident##_in(const StyleChain& chain);
QUOREL_TEXT_HIDDEN_PROPERTIES(QUOREL_TEXT_HIDDEN_ACCESSORS)
#undef QUOREL_TEXT_HIDDEN_ACCESSORS

// The language and region in force; a region set to none hides one set
// further out.
Locale styles_lang_region(const StyleChain& chain);

}  // namespace quorel
