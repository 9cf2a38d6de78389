// Stored forms of the text properties: folds, equality, hashing and the
// language values that reading a property in context shows.
#include "quorel/text/text_values.hpp"

#include <unicode/utf8.h>

#include <array>
#include <limits>
#include <string>

#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/text/decoration.hpp"
#include "quorel/text/text_hidden_values.hpp"

namespace quorel {

namespace {

// Supplies what the style system needs from stored text properties: combining nested levels,
// comparing, hashing, and showing them as language values. Each fold takes the inner level first
// and the outer second. Hashes write a flag, variant index or length ahead of parts that may vary,
// so that different values do not run together into the same bytes. Where a type has both an
// equality and a hash here, a field added to one belongs in the other as well. Size folding uses
// the helper below to turn NaN into 0 at every step.
double not_nan(double v) {
    return v != v ? 0.0 : v;
}

void hash_length(Hasher128& h, const Length& v) {
    h.write_f64(v.abs.to_raw());
    h.write_f64(v.em.get());
}

// The length alone marks the end of the text, so the code bytes need no terminator; callers must
// keep it within their array.
Value text_of_bytes(const uint8_t* bytes, std::size_t length) {
    return Value(SharedString(std::string_view(reinterpret_cast<const char*>(bytes), length)));
}

}  // namespace

std::string_view top_edge_metric_name(TopEdgeMetric metric) {
    switch (metric) {
        case TopEdgeMetric::Ascender:
            return "ascender";
        case TopEdgeMetric::CapHeight:
            return "cap-height";
        case TopEdgeMetric::XHeight:
            return "x-height";
        case TopEdgeMetric::Baseline:
            return "baseline";
        case TopEdgeMetric::Bounds:
            return "bounds";
    }
    // Reached only for a value outside the enumerators. The switch has no `default`, which lets a
    // compiler warn when a new metric is left out.
    return "bounds";
}

std::string_view bottom_edge_metric_name(BottomEdgeMetric metric) {
    switch (metric) {
        case BottomEdgeMetric::Baseline:
            return "baseline";
        case BottomEdgeMetric::Descender:
            return "descender";
        case BottomEdgeMetric::Bounds:
            return "bounds";
    }
    return "bounds";
}

std::string_view number_type_name(NumberType type) {
    return type == NumberType::Lining ? "lining" : "old-style";
}

std::string_view number_width_name(NumberWidth width) {
    return width == NumberWidth::Proportional ? "proportional" : "tabular";
}

// Unpacks the tag from its highest byte down: 0x6B65726E becomes the bytes 6B 65 72 6E, "kern".
SharedString font_feature_tag_text(uint32_t tag) {
    std::array<uint8_t, 4> bytes{uint8_t(tag >> 24), uint8_t(tag >> 16), uint8_t(tag >> 8),
                                 uint8_t(tag)};
    int32_t i = 0;
    while (i < 4) {
        UChar32 c;
        // U8_NEXT moves `i` past one character and makes `c` negative for ill-formed UTF-8,
        // including a sequence cut off by the fourth byte. One bad sequence rejects the tag as a
        // whole.
        U8_NEXT(bytes.data(), i, 4, c);
        if (c < 0) return SharedString();
    }
    return SharedString(std::string_view(reinterpret_cast<const char*>(bytes.data()), 4));
}

// --- Folds -----------------------------------------------------------------------

TextSize StyleFold<TextSize>::fold(TextSize inner, TextSize outer) {
    double a = inner.abs.to_raw();
    double e = inner.em.get();
    // An em of 0 times an infinite size is NaN. Clearing it before the sum keeps the inner
    // absolute part from being lost.
    double scaled = not_nan(e * outer.abs.to_raw());
    double sum = not_nan(a + scaled);
    double em = not_nan(e * outer.em.get());
    return TextSize{Length{AbsoluteLength::raw(sum), EmLength::from(em)}};
}

// Joins the lists with the outer items first and drops no duplicates. An outer `liga` 0 and an
// inner `liga` 1 both stay, in that order, so the inner setting comes last.
FontFeatures StyleFold<FontFeatures>::fold(FontFeatures inner, FontFeatures outer) {
    if (outer.items.empty()) return inner;
    if (inner.items.empty()) return outer;
    auto items = SharedVector<FontFeature>::with_capacity(outer.items.size() + inner.items.size());
    for (const FontFeature& f : outer.items) items.push_back(f);
    for (const FontFeature& f : inner.items) items.push_back(f);
    return FontFeatures{std::move(items)};
}

WeightDelta StyleFold<WeightDelta>::fold(WeightDelta inner, WeightDelta outer) {
    int64_t sum;
    // Two numbers can only overflow when their signs agree, so the sign of the inner one tells
    // which limit to stop at. Ordinary values just add: 300 and -100 give 200.
    if (__builtin_add_overflow(inner.delta, outer.delta, &sum))
        sum = inner.delta > 0 ? std::numeric_limits<int64_t>::max()
                              : std::numeric_limits<int64_t>::min();
    return WeightDelta{sum};
}

// Ordered like the features: decorations from outer levels come before those from inner ones, and
// repeated decorations all stay.
DecorationList StyleFold<DecorationList>::fold(DecorationList inner, DecorationList outer) {
    if (outer.items.empty()) return inner;
    if (inner.items.empty()) return outer;
    auto items = SharedVector<Decoration>::with_capacity(outer.items.size() + inner.items.size());
    for (const Decoration& d : outer.items) items.push_back(d);
    for (const Decoration& d : inner.items) items.push_back(d);
    return DecorationList{std::move(items)};
}

// --- Equality and hashing ----------------------------------------------------------

bool text_sizes_equal(const TextSize& a, const TextSize& b) {
    return Length(a) == Length(b);
}

bool text_strokes_equal(const TextStroke& a, const TextStroke& b) {
    if (a.stroke.has_value() != b.stroke.has_value()) return false;
    // Both are known to agree on having a stroke, so an empty `a` means both are empty, and
    // otherwise both can be dereferenced.
    return !a.stroke || strokes_equal(*a.stroke, *b.stroke);
}

// Variants are equal only if they hold the same alternative, so the metric `baseline` differs from
// a length of zero.
bool top_edges_equal(const TopEdge& a, const TopEdge& b) {
    return a.edge == b.edge;
}

bool bottom_edges_equal(const BottomEdge& a, const BottomEdge& b) {
    return a.edge == b.edge;
}

// An unset cost differs from one set to 100%, although costs_into_value shows the two alike.
// Folding can tell them apart, so equality has to as well.
bool costs_equal(const Costs& a, const Costs& b) {
    auto same = [](const std::optional<Ratio>& x, const std::optional<Ratio>& y) {
        return x.has_value() == y.has_value() && (!x || x->get() == y->get());
    };
    return same(a.hyphenation, b.hyphenation) && same(a.runt, b.runt) && same(a.widow, b.widow) &&
           same(a.orphan, b.orphan);
}

// Order counts: the same features listed in another order are unequal, and the hash below follows
// the list order too.
bool font_features_equal(const FontFeatures& a, const FontFeatures& b) {
    if (a.items.size() != b.items.size()) return false;
    for (std::size_t i = 0; i < a.items.size(); ++i)
        if (a.items[i].tag != b.items[i].tag || a.items[i].value != b.items[i].value) return false;
    return true;
}

void hash(Hasher128& hasher, const TextSize& size) {
    hash_length(hasher, size);
}

void hash(Hasher128& hasher, const TextSpacing& spacing) {
    hasher.write_f64(spacing.ratio.get());
    hash_length(hasher, spacing.length);
}

void hash(Hasher128& hasher, const TextStroke& stroke) {
    hasher.write_bool(stroke.stroke.has_value());
    if (stroke.stroke) hash_stroke_parts(*stroke.stroke, hasher);
}

void hash(Hasher128& hasher, CjkLatinSpacing spacing) {
    hasher.write_u8(uint8_t(spacing));
}

void hash(Hasher128& hasher, const TopEdge& edge) {
    // The index separates a metric from a length. Once the metric is ruled out, std::get relies on
    // Length being the only other alternative; with a third one it could throw.
    hasher.write_u8(uint8_t(edge.edge.index()));
    if (const auto* metric = std::get_if<TopEdgeMetric>(&edge.edge))
        hasher.write_u8(uint8_t(*metric));
    else
        hash_length(hasher, std::get<Length>(edge.edge));
}

void hash(Hasher128& hasher, const BottomEdge& edge) {
    hasher.write_u8(uint8_t(edge.edge.index()));
    if (const auto* metric = std::get_if<BottomEdgeMetric>(&edge.edge))
        hasher.write_u8(uint8_t(*metric));
    else
        hash_length(hasher, std::get<Length>(edge.edge));
}

void hash(Hasher128& hasher, TextDir dir) {
    hasher.write_u8(dir.code);
}

void hash(Hasher128& hasher, const Costs& costs) {
    // Without the flags, a lone hyphenation cost of 50% and a lone runt cost of 50% would write
    // the same bytes. The order of the four must stay fixed for equal costs to hash equally.
    for (const auto* cost : {&costs.hyphenation, &costs.runt, &costs.widow, &costs.orphan}) {
        hasher.write_bool(cost->has_value());
        if (*cost) hasher.write_f64((*cost)->get());
    }
}

void hash(Hasher128& hasher, StylisticSets sets) {
    hasher.write_u32(sets.bits);
}

void hash(Hasher128& hasher, NumberType type) {
    hasher.write_u8(uint8_t(type));
}

void hash(Hasher128& hasher, NumberWidth width) {
    hasher.write_u8(uint8_t(width));
}

void hash(Hasher128& hasher, const FontFeatures& features) {
    hasher.write_length_prefix(features.items.size());
    for (const FontFeature& f : features.items) {
        hasher.write_u32(f.tag);
        hasher.write_u32(f.value);
    }
}

void hash(Hasher128& hasher, FontWeight weight) {
    hasher.write_u16(weight.value);
}

void hash(Hasher128& hasher, FontStyle style) {
    hasher.write_u8(uint8_t(style));
}

void hash(Hasher128& hasher, FontStretch stretch) {
    hasher.write_u16(stretch.value);
}

// Writes the full code array and not just its first `length` bytes, so scripts meant to hash alike
// must also agree in the unused bytes.
void hash(Hasher128& hasher, const WritingScript& script) {
    hasher.write(script.code.data(), script.code.size());
    hasher.write_u8(script.length);
}

void hash(Hasher128& hasher, WeightDelta delta) {
    hasher.write_i64(delta.delta);
}

void hash(Hasher128& hasher, ItalicToggle toggle) {
    hasher.write_bool(toggle.on);
}

void hash(Hasher128& hasher, LetterCase letter_case) {
    hasher.write_u8(uint8_t(letter_case));
}

void hash(Hasher128& hasher, const ShiftSettings& shift) {
    hasher.write_bool(shift.typographic);
    // `part` points at an optional, hence the double dereference: the first reaches the optional,
    // the second its number.
    for (const auto* part : {&shift.shift, &shift.size}) {
        hasher.write_bool(part->has_value());
        if (*part) hasher.write_f64(**part);
    }
    hasher.write_u8(uint8_t(shift.kind));
}

bool shift_settings_equal(const ShiftSettings& a, const ShiftSettings& b) {
    return a.typographic == b.typographic && a.shift == b.shift && a.size == b.size &&
           a.kind == b.kind;
}

// Writes one line in the form `ShiftSettings { typographic: true, shift: None, size: None, kind:
// Sub }`; a present number is wrapped in `Some(...)`.
void debug_shift_settings(std::string& out, const ShiftSettings& shift) {
    auto part = [&](const std::optional<double>& v) {
        if (!v) {
            out += "None";
            return;
        }
        out += "Some(";
        out += repr_value(Value(*v)).view();
        out += ')';
    };
    out += "ShiftSettings { typographic: ";
    out += shift.typographic ? "true" : "false";
    out += ", shift: ";
    part(shift.shift);
    out += ", size: ";
    part(shift.size);
    out += ", kind: ";
    out += shift.kind == ShiftKind::Sub ? "Sub" : "Super";
    out += " }";
}

// --- Language values -----------------------------------------------------------------

Value font_list_into_value(const FontList& list) {
    // One family is shown as a bare string and any other number as an array, so an empty list
    // becomes an empty array.
    if (list.families.size() == 1) return Value(list.families[0].name);
    auto names = SharedVector<Value>::with_capacity(list.families.size());
    for (const FontFamily& family : list.families) names.push_back(Value(family.name));
    return Value(Array::from_items(std::move(names)));
}

Value font_weight_into_value(FontWeight weight) {
    // The first name in the table with exactly this weight wins; a weight that has no name is
    // shown as its number.
    for (const FontWeightName& named : kFontWeightNames)
        if (named.weight == weight.value) return Value(SharedString(named.name));
    return Value(int64_t(weight.value));
}

Value font_style_into_value(FontStyle style) {
    switch (style) {
        case FontStyle::Normal:
            return Value(SharedString("normal"));
        case FontStyle::Italic:
            return Value(SharedString("italic"));
        case FontStyle::Oblique:
            return Value(SharedString("oblique"));
    }
    return Value(SharedString("normal"));
}

Value font_stretch_into_value(FontStretch stretch) {
    // The stored value counts thousandths, so 750 becomes the ratio 0.75, or 75%.
    return Value(Ratio::from(stretch.value / 1000.0));
}

Value text_stroke_into_value(const TextStroke& stroke) {
    // The counterpart of the cast for `stroke`, which turns `none` into an empty stroke.
    if (!stroke.stroke) return Value(NoneValue{});
    return stroke_into_value(*stroke.stroke);
}

Value cjk_latin_spacing_into_value(CjkLatinSpacing spacing) {
    if (spacing == CjkLatinSpacing::None) return Value(NoneValue{});
    return Value(AutoValue{});
}

Value top_edge_into_value(const TopEdge& edge) {
    if (const auto* metric = std::get_if<TopEdgeMetric>(&edge.edge))
        return Value(SharedString(top_edge_metric_name(*metric)));
    return Value(std::get<Length>(edge.edge));
}

Value bottom_edge_into_value(const BottomEdge& edge) {
    if (const auto* metric = std::get_if<BottomEdgeMetric>(&edge.edge))
        return Value(SharedString(bottom_edge_metric_name(*metric)));
    return Value(std::get<Length>(edge.edge));
}

Value lang_into_value(const Lang& lang) {
    // The length is capped at the size of the array, so a larger stored length cannot make the
    // read run past its end.
    return text_of_bytes(lang.code.data(), std::min<std::size_t>(lang.length, lang.code.size()));
}

Value region_into_value(const std::optional<Region>& region) {
    if (!region) return Value(NoneValue{});
    return text_of_bytes(region->code.data(), region->code.size());
}

Value writing_script_into_value(const Smart<WritingScript>& script) {
    if (script.is_auto()) return Value(AutoValue{});
    const WritingScript& s = *script.custom;
    return text_of_bytes(s.code.data(), std::min<std::size_t>(s.length, s.code.size()));
}

Value text_dir_into_value(TextDir dir) {
    // With no fixed direction the answer is auto and not the direction in force, which
    // text_dir_or_lang_dir would take from the language.
    if (auto direction = dir.direction()) return direction_value(*direction);
    return Value(AutoValue{});
}

Value hyphenate_into_value(const Smart<bool>& hyphenate) {
    if (hyphenate.is_auto()) return Value(AutoValue{});
    return Value(*hyphenate.custom);
}

Value costs_into_value(const Costs& costs) {
    Dictionary dict = dictionary_new();
    auto add = [&](std::string_view key, const std::optional<Ratio>& cost) {
        // A cost that was never set is shown as 100%, so the dictionary has all four keys. With
        // only runt set to 50%, it shows runt 50% and the other three 100%.
        dictionary_insert(dict, SharedString(key), Value(cost.value_or(Ratio::one())));
    };
    add("hyphenation", costs.hyphenation);
    add("runt", costs.runt);
    add("widow", costs.widow);
    add("orphan", costs.orphan);
    return Value(std::move(dict));
}

Value stylistic_sets_into_value(StylisticSets sets) {
    auto items = SharedVector<Value>();
    // Sets are numbered from 1 to 20 and come out in rising order whatever order they were given
    // in: 3 and 1 show as 1, 3.
    for (unsigned n = 1; n <= 20; ++n)
        if (sets.has(n)) items.push_back(Value(int64_t(n)));
    return Value(Array::from_items(std::move(items)));
}

Value number_type_into_value(const Smart<NumberType>& type) {
    if (type.is_auto()) return Value(AutoValue{});
    return Value(SharedString(number_type_name(*type.custom)));
}

Value number_width_into_value(const Smart<NumberWidth>& width) {
    if (width.is_auto()) return Value(AutoValue{});
    return Value(SharedString(number_width_name(*width.custom)));
}

Value font_features_into_value(const FontFeatures& features) {
    Dictionary dict = dictionary_new();
    // Folded lists may hold a tag twice. Items are inserted in list order, so the inner level's
    // value for a tag goes in after the outer one's.
    for (const FontFeature& f : features.items)
        dictionary_insert(dict, font_feature_tag_text(f.tag), Value(int64_t(f.value)));
    return Value(std::move(dict));
}

}  // namespace quorel
