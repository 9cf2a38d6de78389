#pragma once
// The casts that many readers and library functions share: counts, strings,
// functions, relative lengths, points, sides, modes and feature tags. Each
// takes the value over and fails with a message (and hints) that the caller
// raises at the value's span.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/eval_mode.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/axes.hpp"
#include "quorel/layout/side.hpp"
#include "quorel/utils/hash128.hpp"

namespace quorel {

// --- Integers and strings ---------------------------------------------------

// An integer of at least zero ("number must be at least zero").
HintedMessageResult<uint64_t> cast_non_negative_int(Value value);
// An integer of at least one ("number must be positive").
HintedMessageResult<uint64_t> cast_positive_int(Value value);
// An integer of at least zero that fits 32 bits ("number too large").
HintedMessageResult<uint32_t> cast_non_negative_u32(Value value);
// An integer from 1 to 4294967295 ("number must be positive", "number too
// large").
HintedMessageResult<uint32_t> cast_positive_u32(Value value);
HintedMessageResult<int64_t> cast_value_to_int(Value value);
// A string, or a symbol's current text; the message names only string.
HintedMessageResult<SharedString> cast_value_to_str(Value value);

// A count: an integer of at least zero.
template <>
struct Castable<uint64_t> {
    using Output = uint64_t;
    static AcceptedInput input() { return AcceptedInput::of_type(NativeTypeId::int_); }
    static bool can_cast(const Value& value) { return value.is<int64_t>(); }
    static HintedMessageResult<uint64_t> cast_from_value(Value value) {
        return cast_non_negative_int(std::move(value));
    }
    static Value into_value(uint64_t value);
};

// An integer of at least one.
struct PositiveInt {
    uint64_t value;
};
template <>
struct Castable<PositiveInt> {
    using Output = PositiveInt;
    static AcceptedInput input() { return AcceptedInput::of_type(NativeTypeId::int_); }
    static bool can_cast(const Value& value) { return value.is<int64_t>(); }
    static HintedMessageResult<PositiveInt> cast_from_value(Value value);
    static Value into_value(PositiveInt value);
};

// An integer from 1 to 4294967295.
struct PositiveU32 {
    uint32_t value;
};
template <>
struct Castable<PositiveU32> {
    using Output = PositiveU32;
    static AcceptedInput input() { return AcceptedInput::of_type(NativeTypeId::int_); }
    static bool can_cast(const Value& value) { return value.is<int64_t>(); }
    static HintedMessageResult<PositiveU32> cast_from_value(Value value);
    static Value into_value(PositiveU32 value) { return Value(int64_t{value.value}); }
};

// --- Functions and types ----------------------------------------------------

// A function unchanged; a type's constructor; a symbol's function. "symbol {}
// is not callable" and "type {} does not have a constructor" otherwise.
HintedMessageResult<Function> cast_to_function(Value value);

// Content, or a function (a type gives its constructor).
using ContentOrFunction = std::variant<Content, Function>;
template <>
struct Castable<ContentOrFunction> {
    using Output = ContentOrFunction;
    static AcceptedInput input();
    static bool can_cast(const Value& value) {
        return Castable<Content>::can_cast(value) || value.is<Function>() || value.is<Type>();
    }
    static HintedMessageResult<Output> cast_from_value(Value value);
    static Value into_value(Output value);
};

// --- Automatic alternatives -------------------------------------------------

HintedMessageResult<Smart<Length>> cast_auto_or_length(Value value);
HintedMessageResult<Smart<bool>> cast_auto_or_bool(Value value);
HintedMessageResult<Smart<uint64_t>> cast_auto_or_count(Value value);

// Choices among fixed strings are castable only when the string is one of
// them, so that a wrapper's message lists every alternative.

// How a viewer should scale an image.
enum class ImageScalingHint : uint8_t { smooth, pixelated };
template <>
struct Castable<ImageScalingHint> {
    using Output = ImageScalingHint;
    static AcceptedInput input();
    static bool can_cast(const Value& value);
    static HintedMessageResult<ImageScalingHint> cast_from_value(Value value);
    static Value into_value(ImageScalingHint value);
};
HintedMessageResult<Smart<ImageScalingHint>> cast_auto_or_scaling(Value value);
// auto; none; content or a function: the supplement of a figure or heading.
HintedMessageResult<Smart<std::optional<ContentOrFunction>>> cast_auto_or_supplement(Value value);

// --- Geometry ---------------------------------------------------------------

HintedMessageResult<Relative> cast_relative_length(Value value);
HintedMessageResult<Angle> cast_angle(Value value);
HintedMessageResult<Array> cast_array(Value value);

// An array of exactly two items, x first, each cast to T (relative length,
// ratio or length): "array must contain exactly two items" with the hint
// naming the axes before any item is cast, else the item's cast error.
template <class T>
HintedMessageResult<Axes<T>> cast_axes_pair(Value value);
extern template HintedMessageResult<Axes<Relative>> cast_axes_pair<Relative>(Value);
extern template HintedMessageResult<Axes<Ratio>> cast_axes_pair<Ratio>(Value);
extern template HintedMessageResult<Axes<Length>> cast_axes_pair<Length>(Value);

// An array of exactly two relative lengths, x first.
template <>
struct Castable<Axes<Relative>> {
    using Output = Axes<Relative>;
    static AcceptedInput input() { return AcceptedInput::of_type(NativeTypeId::array); }
    static bool can_cast(const Value& value) { return value.is<Array>(); }
    static HintedMessageResult<Output> cast_from_value(Value value);
    static Value into_value(Output value);
};
// The end of a line: a point, or none.
HintedMessageResult<std::optional<Axes<Relative>>> cast_optional_point(Value value);
// A control point: a point, auto or none.
HintedMessageResult<std::optional<Smart<Axes<Relative>>>> cast_optional_smart_point(Value value);
// A table line's end: a positive integer, or none.
HintedMessageResult<std::optional<PositiveInt>> cast_optional_positive_int(Value value);

// left, right, top and bottom; "cannot convert this alignment to a side"
// for every other alignment (the text direction is not consulted).
MessageResult<Side> side_from_alignment(Alignment alignment);
// The same for a value: anything but an alignment names alignment.
HintedMessageResult<Side> cast_side(Value value);

using Location = Hash128;
// Only a location value; every other value, dynamic or not, names location.
HintedMessageResult<Location> cast_to_location(Value value);

// The spacing limits of justification: the ratio must be above zero, then
// both length parts at most zero (min) or at least zero (max).
MessageResult<Relative> check_spacing_limit_min(Relative value);
MessageResult<Relative> check_spacing_limit_max(Relative value);

// Both ratios zero: the lengths; both lengths zero: the ratios; else
// unordered.
std::partial_ordering compare_relative_lengths(const Relative& a, const Relative& b);

// --- Modes and text lists ---------------------------------------------------

template <>
struct Castable<EvalMode> {
    using Output = EvalMode;
    static AcceptedInput input();
    static bool can_cast(const Value& value);
    static HintedMessageResult<EvalMode> cast_from_value(Value value);
    static Value into_value(EvalMode value);
};
HintedMessageResult<EvalMode> cast_eval_mode(Value value);

enum class NormalizationForm : uint8_t { nfc, nfd, nfkc, nfkd };
template <>
struct Castable<NormalizationForm> {
    using Output = NormalizationForm;
    static AcceptedInput input();
    static bool can_cast(const Value& value);
    static HintedMessageResult<NormalizationForm> cast_from_value(Value value);
    static Value into_value(NormalizationForm value);
};

// An OpenType feature: the tag's four characters from the most significant
// byte, and its value.
struct FontFeature {
    uint32_t tag;
    uint32_t value;
};
// The first four bytes, blanks for the missing ones; "" is the zero tag.
uint32_t font_feature_tag(std::string_view text);
// An item of the array form of `features`: a string, switched on.
HintedMessageResult<FontFeature> feature_tag_of_item(Value value);
// The dictionary form of `features`, from its entries in insertion order:
// each value a non-negative 32-bit number; the first failure ends the cast.
HintedMessageResult<std::vector<FontFeature>> font_features_from_entries(
    std::vector<std::pair<SharedString, Value>> entries);

// "1pt", "2em", "1pt + 2em"; the zero length is "0pt".
std::string length_debug_text(const Length& length);

}  // namespace quorel
