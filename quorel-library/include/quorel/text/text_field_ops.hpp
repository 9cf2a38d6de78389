/*
 * Tells generic element code how to handle the stored type of a text property. Each FieldOps
 * specialization is a set of static functions picked at compile time by the stored type, so two
 * fields of one type share the same behaviour. A value goes out to the language through `into`,
 * `accepts` names the kinds a field takes, and `hash`, `eq` and `debug` serve the stored form
 * directly. Types whose debug text is just the repr of their language value can inherit these
 * parts from the two view templates. Nothing here holds mutable state, so calls need no order.
 */
#pragma once
// Field operations of the stored forms of the text properties: their
// language values, the kinds a field accepts, hashing and debug text. Include
// only in element definition files (after element_define.hpp).
#include <span>
#include <string>

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/text/decoration.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/smartquote.hpp"
#include "quorel/text/text_casts.hpp"
#include "quorel/text/text_hidden_values.hpp"
#include "quorel/text/text_values.hpp"

namespace quorel {

namespace text_field_ops {

// Turns a list of ids into a view at compile time. Each distinct list instantiates its own
// function with its own array, and the ids keep the order in which they are written. The list must
// not be empty, since an array cannot be deduced from an empty initializer.
template <NativeTypeId... Ids>
std::span<const NativeTypeId> kinds() {
    // Static because the returned span owns nothing: an automatic array would be gone once the
    // function returns.
    static constexpr NativeTypeId ids[] = {Ids...};
    return ids;
}

// The shared parts of a stored form whose language value and hash come
// from free functions.
using ::quorel::message_only;

// Base for types passed by reference. `Into` is a template argument, so the conversion is fixed at
// compile time and needs no object. A deriving specialization still has to add `accepts` and `eq`.
template <class T, Value (*Into)(const T&)>
struct ViewOps {
    static Value into(const T& v) { return Into(v); }
    // The qualified name is needed: inside this struct a plain `hash` finds the member itself and
    // hides the free overloads. A qualified name is also looked up where the template is written,
    // so the overload for T must be declared by a header included above.
    static void hash(Hasher128& h, const T& v) { quorel::hash(h, v); }
    // The repr result is a temporary that lives to the end of the statement, long enough for its
    // view to be appended.
    static void debug(std::string& out, const T& v) { out += repr_value(Into(v)).view(); }
};

// The same parts for small types passed by value. It is a template of its own because a function
// taking T does not match the pointer type `Value (*)(const T&)` that ViewOps asks for.
template <class T, Value (*Into)(T)>
struct ByValueViewOps {
    static Value into(T v) { return Into(v); }
    static void hash(Hasher128& h, T v) { quorel::hash(h, v); }
    static void debug(std::string& out, T v) { out += repr_value(Into(v)).view(); }
};

}  // namespace text_field_ops

// Written out in full rather than derived from ViewOps, because the debug text comes from
// `debug_font_list` and not from the repr of the language value.
template <>
struct FieldOps<FontList> {
    static Value into(const FontList& v) { return font_list_into_value(v); }
    static std::span<const NativeTypeId> accepts() {
        return text_field_ops::kinds<NativeTypeId::str, NativeTypeId::dictionary,
                                     NativeTypeId::array>();
    }
    static void hash(Hasher128& h, const FontList& v) { quorel::hash(h, v); }
    static bool eq(const FontList& a, const FontList& b) { return font_lists_equal(a, b); }
    static void debug(std::string& out, const FontList& v) { debug_font_list(out, v); }
};

// Inherits `into`, `hash` and `debug`; only the accepted kinds and the comparison are particular
// to the type.
template <>
struct FieldOps<FontStyle> : text_field_ops::ByValueViewOps<FontStyle, &font_style_into_value> {
    static std::span<const NativeTypeId> accepts() {
        return text_field_ops::kinds<NativeTypeId::str>();
    }
    static bool eq(FontStyle a, FontStyle b) { return a == b; }
};

template <>
struct FieldOps<FontWeight> : text_field_ops::ByValueViewOps<FontWeight, &font_weight_into_value> {
    // A weight may be given as an integer or as a string.
    static std::span<const NativeTypeId> accepts() {
        return text_field_ops::kinds<NativeTypeId::int_, NativeTypeId::str>();
    }
    static bool eq(FontWeight a, FontWeight b) { return a == b; }
};

template <>
struct FieldOps<FontStretch>
    : text_field_ops::ByValueViewOps<FontStretch, &font_stretch_into_value> {
    static std::span<const NativeTypeId> accepts() {
        return text_field_ops::kinds<NativeTypeId::ratio>();
    }
    static bool eq(FontStretch a, FontStretch b) { return a == b; }
};

template <>
struct FieldOps<TextSize> {
    // The conversion to Length drops the wrapper type, so the language sees an ordinary length,
    // while hashing and comparison work on the TextSize itself.
    static Value into(const TextSize& v) { return Value(Length(v)); }
    static std::span<const NativeTypeId> accepts() {
        return text_field_ops::kinds<NativeTypeId::length>();
    }
    static void hash(Hasher128& h, const TextSize& v) { quorel::hash(h, v); }
    static bool eq(const TextSize& a, const TextSize& b) { return text_sizes_equal(a, b); }
    static void debug(std::string& out, const TextSize& v) {
        out += repr_value(Value(Length(v))).view();
    }
};

template <>
struct FieldOps<Paint> {
    static Value into(const Paint& v) { return paint_into_value(v); }
    static std::span<const NativeTypeId> accepts() {
        return text_field_ops::kinds<NativeTypeId::color, NativeTypeId::gradient,
                                     NativeTypeId::tiling>();
    }
    // `hash_paint` takes the value first and the hasher second, the reverse of the `hash`
    // overloads used elsewhere here.
    static void hash(Hasher128& h, const Paint& v) { hash_paint(v, h); }
    static bool eq(const Paint& a, const Paint& b) { return paints_equal(a, b); }
    // The text comes straight from the paint, without building a language value first.
    static void debug(std::string& out, const Paint& v) { out += repr_paint(v); }
};

// Takes the widest range of kinds here: a full stroke or a dictionary, a bare length or paint
// (color, gradient, tiling), and none.
template <>
struct FieldOps<TextStroke> : text_field_ops::ViewOps<TextStroke, &text_stroke_into_value> {
    static std::span<const NativeTypeId> accepts() {
        return text_field_ops::kinds<
            NativeTypeId::length, NativeTypeId::color, NativeTypeId::gradient, NativeTypeId::tiling,
            NativeTypeId::dictionary, NativeTypeId::stroke, NativeTypeId::none>();
    }
    static bool eq(const TextStroke& a, const TextStroke& b) { return text_strokes_equal(a, b); }
};

template <>
struct FieldOps<TextSpacing> {
    // As with the text size, the wrapper is dropped: the language receives a plain relative
    // length.
    static Value into(const TextSpacing& v) { return Value(Relative(v)); }
    static std::span<const NativeTypeId> accepts() {
        return text_field_ops::kinds<NativeTypeId::relative>();
    }
    static void hash(Hasher128& h, const TextSpacing& v) { quorel::hash(h, v); }
    static bool eq(const TextSpacing& a, const TextSpacing& b) { return relatives_equal(a, b); }
    // Uses the type's own debug text, not the repr of the value that `into` gives.
    static void debug(std::string& out, const TextSpacing& v) { out += v.debug(); }
};

template <>
struct FieldOps<CjkLatinSpacing>
    : text_field_ops::ByValueViewOps<CjkLatinSpacing, &cjk_latin_spacing_into_value> {
    static std::span<const NativeTypeId> accepts() {
        return text_field_ops::kinds<NativeTypeId::none, NativeTypeId::auto_>();
    }
    static bool eq(CjkLatinSpacing a, CjkLatinSpacing b) { return a == b; }
};

// Besides the inherited parts this has two ways in from a language value. Both run
// `cast_top_edge`, so they agree on which values are valid and differ only in how much of an error
// they keep.
template <>
struct FieldOps<TopEdge> : text_field_ops::ViewOps<TopEdge, &top_edge_into_value> {
    static std::span<const NativeTypeId> accepts() {
        return text_field_ops::kinds<NativeTypeId::str, NativeTypeId::length>();
    }
    static HintedMessageResult<TopEdge> cast(const Value& v) { return cast_top_edge(v); }
    // For callers that want a bare message: the hints of a failed cast are dropped, and a
    // successful result passes through.
    static MessageResult<TopEdge> from(const Value& v) {
        return text_field_ops::message_only(cast_top_edge(v));
    }
    static bool eq(const TopEdge& a, const TopEdge& b) { return top_edges_equal(a, b); }
};

// The counterpart of the top edge, built the same way: `cast` keeps the hints and `from` reduces
// the error to its message.
template <>
struct FieldOps<BottomEdge> : text_field_ops::ViewOps<BottomEdge, &bottom_edge_into_value> {
    static std::span<const NativeTypeId> accepts() {
        return text_field_ops::kinds<NativeTypeId::str, NativeTypeId::length>();
    }
    static HintedMessageResult<BottomEdge> cast(const Value& v) { return cast_bottom_edge(v); }
    static MessageResult<BottomEdge> from(const Value& v) {
        return text_field_ops::message_only(cast_bottom_edge(v));
    }
    static bool eq(const BottomEdge& a, const BottomEdge& b) { return bottom_edges_equal(a, b); }
};

template <>
struct FieldOps<Lang> {
    static Value into(const Lang& v) { return lang_into_value(v); }
    static std::span<const NativeTypeId> accepts() {
        return text_field_ops::kinds<NativeTypeId::str>();
    }
    static void hash(Hasher128& h, const Lang& v) { hash_lang(h, v); }
    static bool eq(const Lang& a, const Lang& b) { return a == b; }
    // Goes through this struct's own `into`, so the debug text follows the language value.
    static void debug(std::string& out, const Lang& v) { out += repr_value(into(v)).view(); }
};

// None is a value of its own here, not a missing setting, which is why it is among the accepted
// kinds.
template <>
struct FieldOps<std::optional<Region>> {
    static Value into(const std::optional<Region>& v) { return region_into_value(v); }
    static std::span<const NativeTypeId> accepts() {
        return text_field_ops::kinds<NativeTypeId::str, NativeTypeId::none>();
    }
    static void hash(Hasher128& h, const std::optional<Region>& v) { hash_optional_region(h, v); }
    static bool eq(const std::optional<Region>& a, const std::optional<Region>& b) {
        // Optional comparison: two empty regions are equal, and an empty one differs from any set
        // one.
        return a == b;
    }
    static void debug(std::string& out, const std::optional<Region>& v) {
        out += repr_value(into(v)).view();
    }
};

// An internal field: the language and region where an element stood.
template <>
struct FieldOps<Locale> {
    // Only the language is given out. Two locales that differ just in region yield the same value
    // here, so compare them with `eq` and not through `into`.
    static Value into(const Locale& v) { return FieldOps<Lang>::into(v.lang); }
    // No kind of language value is accepted. The empty span is written directly because `kinds`
    // cannot take an empty list.
    static std::span<const NativeTypeId> accepts() { return {}; }
    static void hash(Hasher128& h, const Locale& v) { hash_locale(h, v); }
    static bool eq(const Locale& a, const Locale& b) { return a == b; }
    static void debug(std::string& out, const Locale& v) {
        out += "Locale { lang: ";
        // Both parts reuse the operations of their own field types, so a change to those debug
        // texts shows up here too.
        FieldOps<Lang>::debug(out, v.lang);
        out += ", region: ";
        FieldOps<std::optional<Region>>::debug(out, v.region);
        out += " }";
    }
};

template <>
struct FieldOps<Smart<WritingScript>> {
    static Value into(const Smart<WritingScript>& v) { return writing_script_into_value(v); }
    static std::span<const NativeTypeId> accepts() {
        return text_field_ops::kinds<NativeTypeId::str, NativeTypeId::auto_>();
    }
    static void hash(Hasher128& h, const Smart<WritingScript>& v) {
        // The flag goes in first so that auto still feeds something: auto feeds just false, a
        // chosen script feeds true and then the script.
        h.write_bool(!v.is_auto());
        // `custom` is empty for auto, so it may be read only behind this check.
        if (!v.is_auto()) quorel::hash(h, *v.custom);
    }
    static bool eq(const Smart<WritingScript>& a, const Smart<WritingScript>& b) {
        // Compares the optionals, so auto equals auto and differs from every chosen script.
        return a.custom == b.custom;
    }
    static void debug(std::string& out, const Smart<WritingScript>& v) {
        out += repr_value(into(v)).view();
    }
};

template <>
struct FieldOps<TextDir> : text_field_ops::ByValueViewOps<TextDir, &text_dir_into_value> {
    static std::span<const NativeTypeId> accepts() {
        // Auto is one of the states TextDir itself holds, so there is no Smart wrapper to unpack.
        return text_field_ops::kinds<NativeTypeId::direction, NativeTypeId::auto_>();
    }
    static bool eq(TextDir a, TextDir b) { return a == b; }
};

// Chosen by type and not by field name: any field stored as Smart<bool> gets these operations,
// including the conversion written for `hyphenate`.
template <>
struct FieldOps<Smart<bool>> {
    static Value into(const Smart<bool>& v) { return hyphenate_into_value(v); }
    static HintedMessageResult<Smart<bool>> cast(const Value& v) {
        return Castable<Smart<bool>>::cast_from_value(v);
    }
    static MessageResult<Smart<bool>> from(const Value& v) {
        auto result = cast(v);
        // Keeps the first entry of the error as the message and drops the rest, so a failed cast
        // must carry at least one entry.
        if (!result) return std::unexpected(result.error()[0]);
        return *result;
    }
    static std::span<const NativeTypeId> accepts() {
        return text_field_ops::kinds<NativeTypeId::bool_, NativeTypeId::auto_>();
    }
    static void hash(Hasher128& h, const Smart<bool>& v) {
        // One byte for three states: false gives 0, true gives 1 and auto gives 2, which no bool
        // converts to.
        h.write_u8(v.is_auto() ? 2 : uint8_t(*v.custom));
    }
    static bool eq(const Smart<bool>& a, const Smart<bool>& b) { return a.custom == b.custom; }
    static void debug(std::string& out, const Smart<bool>& v) {
        out += v.is_auto() ? "auto" : (*v.custom ? "true" : "false");
    }
};

// Only a dictionary is accepted; the comparison goes through `costs_equal`.
template <>
struct FieldOps<Costs> : text_field_ops::ViewOps<Costs, &costs_into_value> {
    static std::span<const NativeTypeId> accepts() {
        return text_field_ops::kinds<NativeTypeId::dictionary>();
    }
    static bool eq(const Costs& a, const Costs& b) { return costs_equal(a, b); }
};

template <>
struct FieldOps<StylisticSets>
    : text_field_ops::ByValueViewOps<StylisticSets, &stylistic_sets_into_value> {
    static std::span<const NativeTypeId> accepts() {
        // Covers no set, a single set given as an integer, and several given as an array.
        return text_field_ops::kinds<NativeTypeId::none, NativeTypeId::int_, NativeTypeId::array>();
    }
    static bool eq(StylisticSets a, StylisticSets b) { return a == b; }
};

template <>
struct FieldOps<Smart<NumberType>> {
    static Value into(const Smart<NumberType>& v) { return number_type_into_value(v); }
    static std::span<const NativeTypeId> accepts() {
        return text_field_ops::kinds<NativeTypeId::str, NativeTypeId::auto_>();
    }
    static void hash(Hasher128& h, const Smart<NumberType>& v) {
        // Auto is fed as 2 and a chosen type as its enumerator value, so no enumerator of
        // NumberType may have the value 2, or it would hash like auto.
        h.write_u8(v.is_auto() ? 2 : uint8_t(*v.custom));
    }
    static bool eq(const Smart<NumberType>& a, const Smart<NumberType>& b) {
        return a.custom == b.custom;
    }
    static void debug(std::string& out, const Smart<NumberType>& v) {
        out += repr_value(into(v)).view();
    }
};

template <>
struct FieldOps<Smart<NumberWidth>> {
    static Value into(const Smart<NumberWidth>& v) { return number_width_into_value(v); }
    static std::span<const NativeTypeId> accepts() {
        return text_field_ops::kinds<NativeTypeId::str, NativeTypeId::auto_>();
    }
    static void hash(Hasher128& h, const Smart<NumberWidth>& v) {
        // The same encoding as for the number type, with the same rule: the value 2 belongs to
        // auto and must stay free in NumberWidth.
        h.write_u8(v.is_auto() ? 2 : uint8_t(*v.custom));
    }
    static bool eq(const Smart<NumberWidth>& a, const Smart<NumberWidth>& b) {
        return a.custom == b.custom;
    }
    static void debug(std::string& out, const Smart<NumberWidth>& v) {
        out += repr_value(into(v)).view();
    }
};

template <>
struct FieldOps<FontFeatures> : text_field_ops::ViewOps<FontFeatures, &font_features_into_value> {
    static std::span<const NativeTypeId> accepts() {
        return text_field_ops::kinds<NativeTypeId::array, NativeTypeId::dictionary>();
    }
    static bool eq(const FontFeatures& a, const FontFeatures& b) {
        return font_features_equal(a, b);
    }
};

// --- Hidden properties -------------------------------------------------------------

template <>
struct FieldOps<WeightDelta> {
    // Hidden properties have no `into` or `accepts`, since no language value is ever read into or
    // out of them through a field name.
    static void hash(Hasher128& h, WeightDelta v) { quorel::hash(h, v); }
    static void debug(std::string& out, WeightDelta v) {
        // The sign is kept: a delta of 300 gives "WeightDelta(300)" and one of -100 gives
        // "WeightDelta(-100)".
        out += "WeightDelta(" + std::to_string(v.delta) + ")";
    }
};

template <>
struct FieldOps<ItalicToggle> {
    static void hash(Hasher128& h, ItalicToggle v) { quorel::hash(h, v); }
    static void debug(std::string& out, ItalicToggle v) {
        out += v.on ? "ItalicToggle(true)" : "ItalicToggle(false)";
    }
};

template <>
struct FieldOps<DecorationList> {
    static void hash(Hasher128& h, const DecorationList& v) { quorel::hash(h, v); }
    static void debug(std::string& out, const DecorationList& v) {
        out += '[';
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            // The separator goes before every item but the first, so an empty list prints "[]" and
            // three items get two separators.
            if (i) out += ", ";
            debug_decoration(out, v.items[i]);
        }
        out += ']';
    }
};

template <>
struct FieldOps<LetterCase> {
    static void hash(Hasher128& h, LetterCase v) { quorel::hash(h, v); }
    static void debug(std::string& out, LetterCase v) {
        // Whatever is not Upper prints as "Lower", so a further enumerator would need its own case
        // here.
        out += v == LetterCase::Upper ? "Upper" : "Lower";
    }
};

template <>
struct FieldOps<ShiftSettings> {
    static void hash(Hasher128& h, const ShiftSettings& v) { quorel::hash(h, v); }
    static void debug(std::string& out, const ShiftSettings& v) { debug_shift_settings(out, v); }
};

// The `quotes` of `smartquote`.
template <>
struct FieldOps<SmartQuotes> {
    static Value into(const SmartQuotes& v) { return smart_quotes_into_value(v); }
    // `cast_smart_quote_dict` already returns a plain message result, so no step to strip hints is
    // needed, unlike for the edges.
    static MessageResult<SmartQuotes> from(const Value& v) { return cast_smart_quote_dict(v); }
    static std::span<const NativeTypeId> accepts() {
        // Auto is accepted beside the explicit forms: a dictionary, an array or a string.
        return text_field_ops::kinds<NativeTypeId::dictionary, NativeTypeId::array,
                                     NativeTypeId::str, NativeTypeId::auto_>();
    }
    static void hash(Hasher128& h, const SmartQuotes& v) { hash_smart_quotes(h, v); }
    static bool eq(const SmartQuotes& a, const SmartQuotes& b) { return smart_quotes_equal(a, b); }
    static void debug(std::string& out, const SmartQuotes& v) { debug_smart_quotes(out, v); }
};

}  // namespace quorel
