#pragma once
// The compact forms in which the properties of `text` live in style chains,
// and their language values (what reading a property in context shows).
// Casts from language values to these forms belong with the set routine of
// `text`; the forms below are what that routine stores and layout reads.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/style_fold.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/dir.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/layout/ratio.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/text/font/font_family.hpp"
#include "quorel/text/font_values.hpp"
#include "quorel/text/lang.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/shared_vector.hpp"
#include "quorel/visualize/paint.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

// A size as set: an absolute part and a part in em of the enclosing size.
// Read through the chain it comes out absolute (its em part zero).
struct TextSize : Length {};

// The space between words, absolute or relative to the font's space width.
// Its own type, as the word spacing of text.
struct TextSpacing : Relative {};

// The stroke around glyphs; none (the default) strokes nothing. Its own
// type, since text takes the innermost stroke instead of folding strokes.
struct TextStroke {
    std::optional<Stroke> stroke;
};

// Spacing between CJK and Latin characters.
enum class CjkLatinSpacing : uint8_t { Auto = 0, None = 1 };

enum class TopEdgeMetric : uint8_t {
    Ascender = 0,
    CapHeight = 1,
    XHeight = 2,
    Baseline = 3,
    Bounds = 4
};
enum class BottomEdgeMetric : uint8_t { Baseline = 0, Descender = 1, Bounds = 2 };

// A metric of the font, or a length from the baseline.
struct TopEdge {
    std::variant<TopEdgeMetric, Length> edge = TopEdgeMetric::CapHeight;
};
struct BottomEdge {
    std::variant<BottomEdgeMetric, Length> edge = BottomEdgeMetric::Baseline;
};

std::string_view top_edge_metric_name(TopEdgeMetric metric);
std::string_view bottom_edge_metric_name(BottomEdgeMetric metric);

// The dominant direction: auto (decided by the language) or a Direction code
// (only ltr and rtl get past the cast).
struct TextDir {
    static constexpr uint8_t kAuto = 255;
    uint8_t code = kAuto;

    static TextDir automatic() { return TextDir{}; }
    static TextDir of(Direction dir) { return TextDir{uint8_t(dir)}; }
    bool is_auto() const { return code == kAuto; }
    std::optional<Direction> direction() const {
        if (is_auto() || code > uint8_t(Direction::BTT)) return std::nullopt;
        return Direction(code);
    }
    friend bool operator==(TextDir, TextDir) = default;
};

// The costs of line breaking choices as ratios of their default; unset
// means the default (100%). Order: hyphenation, runt, widow, orphan.
struct Costs {
    std::optional<Ratio> hyphenation, runt, widow, orphan;
};

// Bit n is OpenType stylistic set n (ss01 … ss20); bits 0 and 21 and up stay clear.
struct StylisticSets {
    uint32_t bits = 0;

    bool has(unsigned n) const { return n >= 1 && n <= 20 && (bits >> n & 1u) != 0; }
    void insert(unsigned n) {
        if (n >= 1 && n <= 20) bits |= 1u << n;
    }
    friend bool operator==(StylisticSets, StylisticSets) = default;
};

enum class NumberType : uint8_t { Lining = 0, OldStyle = 1 };
enum class NumberWidth : uint8_t { Proportional = 0, Tabular = 1 };

std::string_view number_type_name(NumberType type);
std::string_view number_width_name(NumberWidth width);

// Raw OpenType features in the order given (`FontFeature` and the tag of a
// string, `font_feature_tag`, are the shared casts').
struct FontFeatures {
    SharedVector<FontFeature> items;
};

// The tag's four bytes as text, padding kept; "" when they are not UTF-8.
SharedString font_feature_tag_text(uint32_t tag);

// --- Folds of the levels of a style chain ------------------------------------

// Folds as the em part of each size taken against the size outside it; the
// default (absolute) folds last, so a read through the chain is absolute.
template <>
struct StyleFold<TextSize> {
    static TextSize fold(TextSize inner, TextSize outer);
};

// Each cost an inner level leaves unset is taken from further out.
template <>
struct StyleFold<Costs> {
    static Costs fold(Costs inner, Costs outer) {
        if (!inner.hyphenation) inner.hyphenation = outer.hyphenation;
        if (!inner.runt) inner.runt = outer.runt;
        if (!inner.widow) inner.widow = outer.widow;
        if (!inner.orphan) inner.orphan = outer.orphan;
        return inner;
    }
};

// The outer list first, then the inner one.
template <>
struct StyleFold<FontFeatures> {
    static FontFeatures fold(FontFeatures inner, FontFeatures outer);
};

// --- Equality and hashing ------------------------------------------------------

bool text_sizes_equal(const TextSize& a, const TextSize& b);
bool text_strokes_equal(const TextStroke& a, const TextStroke& b);
bool top_edges_equal(const TopEdge& a, const TopEdge& b);
bool bottom_edges_equal(const BottomEdge& a, const BottomEdge& b);
bool costs_equal(const Costs& a, const Costs& b);
bool font_features_equal(const FontFeatures& a, const FontFeatures& b);

void hash(Hasher128& hasher, const TextSize& size);
void hash(Hasher128& hasher, const TextSpacing& spacing);
void hash(Hasher128& hasher, const TextStroke& stroke);
void hash(Hasher128& hasher, CjkLatinSpacing spacing);
void hash(Hasher128& hasher, const TopEdge& edge);
void hash(Hasher128& hasher, const BottomEdge& edge);
void hash(Hasher128& hasher, TextDir dir);
void hash(Hasher128& hasher, const Costs& costs);
void hash(Hasher128& hasher, StylisticSets sets);
void hash(Hasher128& hasher, NumberType type);
void hash(Hasher128& hasher, NumberWidth width);
void hash(Hasher128& hasher, const FontFeatures& features);
void hash(Hasher128& hasher, FontWeight weight);
void hash(Hasher128& hasher, FontStyle style);
void hash(Hasher128& hasher, FontStretch stretch);
void hash(Hasher128& hasher, const WritingScript& script);

// --- Language values -------------------------------------------------------------

// A string for one family, else the array of the names; coverage is not shown.
Value font_list_into_value(const FontList& list);
// The name for 100, 200, … 900, else the integer.
Value font_weight_into_value(FontWeight weight);
Value font_style_into_value(FontStyle style);
// The ratio thousandths / 1000.
Value font_stretch_into_value(FontStretch stretch);
Value text_stroke_into_value(const TextStroke& stroke);
Value cjk_latin_spacing_into_value(CjkLatinSpacing spacing);
Value top_edge_into_value(const TopEdge& edge);
Value bottom_edge_into_value(const BottomEdge& edge);
Value lang_into_value(const Lang& lang);
Value region_into_value(const std::optional<Region>& region);
Value writing_script_into_value(const Smart<WritingScript>& script);
Value text_dir_into_value(TextDir dir);
Value hyphenate_into_value(const Smart<bool>& hyphenate);
// The four keys in order; an unset cost shows as 100%.
Value costs_into_value(const Costs& costs);
// The set numbers, ascending.
Value stylistic_sets_into_value(StylisticSets sets);
Value number_type_into_value(const Smart<NumberType>& type);
Value number_width_into_value(const Smart<NumberWidth>& width);
// Tag text to value, in list order; a later pair of the same tag replaces the value.
Value font_features_into_value(const FontFeatures& features);

}  // namespace quorel
