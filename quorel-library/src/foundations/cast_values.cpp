/*
 * Converts dynamic values into typed ones, and some typed ones back, with messages for input that
 * does not fit. Many functions simply forward to the Castable of their target type; others build
 * on a simpler cast and add a check, as the integer casts do for sign and then for width. Types
 * chosen by name share named_choice and is_one_of, and their input() supplies the list shown in
 * errors. A failed step is passed up through QTRY, so the first error found is the one reported.
 */
#include "quorel/foundations/cast_values.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "quorel/foundations/selector.hpp"
#include "quorel/foundations/symbol.hpp"
#include "quorel/foundations/type_function.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/symbols/symbol_scope.hpp"

namespace quorel {

namespace {

// For values of the right type that break some other rule, where an "expected ..., found ..."
// sentence would not explain the problem.
HintedMessage plain(std::string_view text) {
    return hinted_message_from_text(SharedString(text));
}

// T appears only in the return type and cannot be deduced, so callers name it. The result is an
// error in every case.
template <class T>
HintedMessageResult<T> fail_with(const AcceptedInput& input, const Value& found) {
    return std::unexpected(describe_cast_error(input, found));
}

// A string value that must be one of a fixed set of names, compared exactly.
template <class E, std::size_t N>
HintedMessageResult<E> named_choice(const std::pair<std::string_view, E> (&names)[N],
                                    const AcceptedInput& input, const Value& value) {
    // An unknown string and a value of another type reach the same failure. describe_cast_error
    // then separates them: with string choices listed, it names the found type only for the
    // non-string.
    if (const auto* text = value.get_if<SharedString>())
        for (const auto& [name, choice] : names)
            if (text->view() == name) return choice;
    return fail_with<E>(input, value);
}

// Backs the can_cast tests. The names given here must match the table used by cast_from_value, or
// can_cast would promise a conversion that then fails.
bool is_one_of(const Value& value, std::initializer_list<std::string_view> names) {
    const auto* text = value.get_if<SharedString>();
    return text && std::find(names.begin(), names.end(), text->view()) != names.end();
}

}  // namespace

// --- Integers and strings ---------------------------------------------------

HintedMessageResult<int64_t> cast_value_to_int(Value value) {
    return Castable<int64_t>::cast_from_value(std::move(value));
}

HintedMessageResult<uint64_t> cast_non_negative_int(Value value) {
    const int64_t integer = QTRY(cast_value_to_int(std::move(value)));
    // The sign is tested before the conversion, because -1 as uint64_t would wrap to
    // 18446744073709551615.
    if (integer < 0) return std::unexpected(plain("number must be at least zero"));
    return static_cast<uint64_t>(integer);
}

// Unlike cast_non_negative_int, this refuses zero too, so callers can divide by the result or
// subtract one from it.
HintedMessageResult<uint64_t> cast_positive_int(Value value) {
    const int64_t integer = QTRY(cast_value_to_int(std::move(value)));
    if (integer <= 0) return std::unexpected(plain("number must be positive"));
    return static_cast<uint64_t>(integer);
}

HintedMessageResult<uint32_t> cast_non_negative_u32(Value value) {
    const uint64_t count = QTRY(cast_non_negative_int(std::move(value)));
    // 4294967295 still passes and 4294967296 is refused; without the test the cast below would
    // turn the latter into 0.
    if (count > UINT32_MAX) return std::unexpected(plain("number too large"));
    return static_cast<uint32_t>(count);
}

// The sign is judged before the width, so 0 and -5 report "number must be positive" and only large
// values reach the second check.
HintedMessageResult<uint32_t> cast_positive_u32(Value value) {
    const uint64_t count = QTRY(cast_positive_int(std::move(value)));
    if (count > UINT32_MAX) return std::unexpected(plain("number too large"));
    return static_cast<uint32_t>(count);
}

HintedMessageResult<PositiveU32> Castable<PositiveU32>::cast_from_value(Value value) {
    return PositiveU32{QTRY(cast_positive_u32(std::move(value)))};
}

HintedMessageResult<SharedString> cast_value_to_str(Value value) {
    return Castable<SharedString>::cast_from_value(std::move(value));
}

// Dynamic integers are signed 64-bit, so anything above INT64_MAX becomes a float. That can lose
// low digits: 9223372036854775809 comes out as 9223372036854775808.
Value Castable<uint64_t>::into_value(uint64_t value) {
    if (value <= static_cast<uint64_t>(INT64_MAX)) return Value(static_cast<int64_t>(value));
    return Value(static_cast<double>(value));
}

HintedMessageResult<PositiveInt> Castable<PositiveInt>::cast_from_value(Value value) {
    return PositiveInt{QTRY(cast_positive_int(std::move(value)))};
}

// Goes through the uint64_t conversion to get the same fallback to a float for large values.
Value Castable<PositiveInt>::into_value(PositiveInt value) {
    return Castable<uint64_t>::into_value(value.value);
}

// --- Functions ----------------------------------------------------------------

HintedMessageResult<Function> cast_to_function(Value value) {
    // Three kinds of value count as functions: functions themselves, symbols by way of
    // symbol_function, and types by way of their constructor. A symbol or type that yields no
    // function reports its own reason, not the general cast error.
    if (const auto* function = value.get_if<Function>()) return *function;
    if (const auto* symbol = value.get_if<Symbol>()) {
        auto function = symbol_function(*symbol);
        if (!function)
            return std::unexpected(hinted_message_from_text(std::move(function).error()));
        // symbol_function hands back a dynamic value, so the function still has to be taken out of
        // it.
        return function->get<Function>();
    }
    if (const auto* type = value.get_if<Type>()) {
        auto constructor = type_constructor(*type);
        if (!constructor) return std::unexpected(hinted_message_from_text(constructor.error()));
        return *constructor;
    }
    return fail_with<Function>(AcceptedInput::of_type(NativeTypeId::function), value);
}

AcceptedInput Castable<ContentOrFunction>::input() {
    return union_of_accepted_inputs(AcceptedInput::of_type(NativeTypeId::content),
                                    AcceptedInput::of_type(NativeTypeId::function));
}
HintedMessageResult<ContentOrFunction> Castable<ContentOrFunction>::cast_from_value(Value value) {
    // Functions and types are settled before content is tried. Symbols are left out of this test
    // although cast_to_function would take them, so they go on to the content check.
    if (value.is<Function>() || value.is<Type>())
        return ContentOrFunction(QTRY(cast_to_function(std::move(value))));
    if (Castable<Content>::can_cast(value))
        return ContentOrFunction(QTRY(Castable<Content>::cast_from_value(std::move(value))));
    return fail_with<ContentOrFunction>(input(), value);
}
Value Castable<ContentOrFunction>::into_value(ContentOrFunction value) {
    if (auto* content = std::get_if<Content>(&value)) return Value(std::move(*content));
    return Value(std::get<Function>(std::move(value)));
}

// --- Automatic alternatives -----------------------------------------------------

HintedMessageResult<Smart<Length>> cast_auto_or_length(Value value) {
    return Castable<Smart<Length>>::cast_from_value(std::move(value));
}
HintedMessageResult<Smart<bool>> cast_auto_or_bool(Value value) {
    return Castable<Smart<bool>>::cast_from_value(std::move(value));
}
HintedMessageResult<Smart<uint64_t>> cast_auto_or_count(Value value) {
    return Castable<Smart<uint64_t>>::cast_from_value(std::move(value));
}

// These entries feed the error text. A name added to the tables below but not here would be
// accepted yet missing from the list of choices.
AcceptedInput Castable<ImageScalingHint>::input() {
    return union_of_accepted_inputs(
        AcceptedInput::of_string(
            "smooth", "Scale with a smoothing algorithm such as bilinear interpolation."),
        AcceptedInput::of_string("pixelated",
                                 "Scale with nearest neighbor or a similar algorithm to preserve "
                                 "the\npixelated look of the image."));
}
bool Castable<ImageScalingHint>::can_cast(const Value& value) {
    return is_one_of(value, {"smooth", "pixelated"});
}
HintedMessageResult<ImageScalingHint> Castable<ImageScalingHint>::cast_from_value(Value value) {
    static constexpr std::pair<std::string_view, ImageScalingHint> names[] = {
        {"smooth", ImageScalingHint::smooth}, {"pixelated", ImageScalingHint::pixelated}};
    return named_choice(names, input(), value);
}
// Everything other than smooth is written as "pixelated", so a further enumerator would need its
// own branch.
Value Castable<ImageScalingHint>::into_value(ImageScalingHint value) {
    return Value(SharedString(value == ImageScalingHint::smooth ? "smooth" : "pixelated"));
}
HintedMessageResult<Smart<ImageScalingHint>> cast_auto_or_scaling(Value value) {
    return Castable<Smart<ImageScalingHint>>::cast_from_value(std::move(value));
}

// The nesting keeps three outcomes apart: the automatic choice, an explicit absence, and a given
// content or function.
HintedMessageResult<Smart<std::optional<ContentOrFunction>>> cast_auto_or_supplement(Value value) {
    return Castable<Smart<std::optional<ContentOrFunction>>>::cast_from_value(std::move(value));
}

// --- Geometry ---------------------------------------------------------------------

HintedMessageResult<Relative> cast_relative_length(Value value) {
    return Castable<Relative>::cast_from_value(std::move(value));
}
HintedMessageResult<Angle> cast_angle(Value value) {
    return Castable<Angle>::cast_from_value(std::move(value));
}
HintedMessageResult<Array> cast_array(Value value) {
    return Castable<Array>::cast_from_value(std::move(value));
}

// The first item becomes x and the second y. x is converted first, so if both are bad only the
// error for x is reported. The array stays in a named local because items refers into it.
template <class T>
HintedMessageResult<Axes<T>> cast_axes_pair(Value value) {
    const Array array = QTRY(cast_array(std::move(value)));
    const auto& items = array.items();
    // The count is judged before any item is converted.
    if (items.size() != 2) {
        // Room for the error and the hint that explains the order of the axes.
        auto message = HintedMessage::with_capacity(2);
        message.push_back(SharedString("array must contain exactly two items"));
        message.push_back(
            SharedString("the first item determines the value for the X axis and the second "
                         "item the value for the Y axis"));
        return std::unexpected(std::move(message));
    }
    T x = QTRY(Castable<T>::cast_from_value(items[0]));
    T y = QTRY(Castable<T>::cast_from_value(items[1]));
    return Axes<T>{x, y};
}
// The template body lives in this source file, so other sources can use only the element types
// instantiated here; a new one needs its own line.
template HintedMessageResult<Axes<Relative>> cast_axes_pair<Relative>(Value);
template HintedMessageResult<Axes<Ratio>> cast_axes_pair<Ratio>(Value);
template HintedMessageResult<Axes<Length>> cast_axes_pair<Length>(Value);

HintedMessageResult<Axes<Relative>> Castable<Axes<Relative>>::cast_from_value(Value value) {
    return cast_axes_pair<Relative>(std::move(value));
}
// x goes first, matching the order in which cast_axes_pair reads, so a round trip does not swap
// the axes.
Value Castable<Axes<Relative>>::into_value(Axes<Relative> value) {
    return Value(array_from_pair(Value(value.x), Value(value.y)));
}

HintedMessageResult<std::optional<Axes<Relative>>> cast_optional_point(Value value) {
    return Castable<std::optional<Axes<Relative>>>::cast_from_value(std::move(value));
}
// Differs from cast_optional_point by one more layer: the outer optional stands for no point at
// all, the inner Smart for an automatic one.
HintedMessageResult<std::optional<Smart<Axes<Relative>>>> cast_optional_smart_point(Value value) {
    return Castable<std::optional<Smart<Axes<Relative>>>>::cast_from_value(std::move(value));
}
HintedMessageResult<std::optional<PositiveInt>> cast_optional_positive_int(Value value) {
    return Castable<std::optional<PositiveInt>>::cast_from_value(std::move(value));
}

MessageResult<Side> side_from_alignment(Alignment alignment) {
    return alignment_to_side(alignment);
}

// Fails in two ways. A value that is no alignment gets the general cast error, while an alignment
// that does not map to a side gets the message from alignment_to_side.
HintedMessageResult<Side> cast_side(Value value) {
    auto alignment = alignment_of(value);
    if (!alignment)
        return std::unexpected(
            describe_cast_error(AcceptedInput::of_type(NativeTypeId::alignment), value));
    auto side = alignment_to_side(*alignment);
    if (!side) return std::unexpected(HintedMessage{std::move(side).error()});
    return *side;
}

// value is not moved into the lookup, because the error message still needs it.
HintedMessageResult<Location> cast_to_location(Value value) {
    if (auto location = value_location(value)) return *location;
    return std::unexpected(
        describe_cast_error(AcceptedInput::of_type(NativeTypeId::location), value));
}

namespace {

// at_most_zero picks the allowed sign of the length part; zero passes either way. The absolute and
// em parts are judged separately, since the font size that would combine them is not known here:
// with at_most_zero set, -2pt + 1em is refused for its em part.
MessageResult<Relative> check_spacing_limit(Relative value, bool at_most_zero) {
    // Written as a negated comparison so that NaN is refused as well; a test for "<= 0.0" would
    // let it through.
    if (!(value.ratio.get() > 0.0)) return std::unexpected(SharedString("ratio must be positive"));
    const double abs = value.length.abs.to_raw();
    const double em = value.length.em.get();
    if (at_most_zero && (abs > 0.0 || em > 0.0))
        return std::unexpected(SharedString("length must be negative or zero"));
    if (!at_most_zero && (abs < 0.0 || em < 0.0))
        return std::unexpected(SharedString("length must be positive or zero"));
    return value;
}

}  // namespace

// The lower limit may only take length away: a ratio of 1 with -2pt passes, the same ratio with
// 2pt does not.
MessageResult<Relative> check_spacing_limit_min(Relative value) {
    return check_spacing_limit(value, true);
}
// Mirror image of the lower limit: 2pt passes and -2pt is refused, while the ratio must be
// positive in both.
MessageResult<Relative> check_spacing_limit_max(Relative value) {
    return check_spacing_limit(value, false);
}

// A pair that compare_relatives cannot order becomes unordered, for which <, > and == against zero
// are all false. Callers must not read "not less" as "greater or equal".
std::partial_ordering compare_relative_lengths(const Relative& a, const Relative& b) {
    if (auto order = compare_relatives(a, b)) return *order;
    return std::partial_ordering::unordered;
}

// --- Modes and text lists -----------------------------------------------------------

AcceptedInput Castable<EvalMode>::input() {
    // The first union is passed into the second call, which appends to it, so the result is one
    // flat list of three and not a nested one.
    AcceptedInput out = union_of_accepted_inputs(
        AcceptedInput::of_string("markup", "Evaluate as markup, as in a Quorel file."),
        AcceptedInput::of_string("math", "Evaluate as math, as in an equation."));
    return union_of_accepted_inputs(
        std::move(out), AcceptedInput::of_string("code", "Evaluate as code, as after a hash."));
}
bool Castable<EvalMode>::can_cast(const Value& value) {
    return is_one_of(value, {"markup", "math", "code"});
}
HintedMessageResult<EvalMode> Castable<EvalMode>::cast_from_value(Value value) {
    static constexpr std::pair<std::string_view, EvalMode> names[] = {
        {"markup", EvalMode::markup}, {"math", EvalMode::math}, {"code", EvalMode::code}};
    return named_choice(names, input(), value);
}
Value Castable<EvalMode>::into_value(EvalMode value) {
    // Indexed by the enumerator's number, so the order must follow the declaration of EvalMode,
    // counted from zero. The table in cast_from_value pairs names with enumerators and does not
    // depend on order.
    static constexpr std::string_view names[] = {"markup", "math", "code"};
    return Value(SharedString(names[static_cast<std::size_t>(value)]));
}
HintedMessageResult<EvalMode> cast_eval_mode(Value value) {
    return Castable<EvalMode>::cast_from_value(std::move(value));
}

AcceptedInput Castable<NormalizationForm>::input() {
    static constexpr std::pair<std::string_view, std::string_view> forms[] = {
        {"nfc",
         "Canonical composition where e.g. accented letters are turned into a\nsingle Unicode "
         "codepoint."},
        {"nfd",
         "Canonical decomposition where e.g. accented letters are split into a\nseparate base and "
         "diacritic."},
        {"nfkc", "Like NFC, but using the Unicode compatibility decompositions."},
        {"nfkd", "Like NFD, but using the Unicode compatibility decompositions."},
    };
    // Starting from an empty union lets each form be added the same way, in table order, which is
    // also the order in the error text.
    AcceptedInput out = AcceptedInput::empty_union();
    for (const auto& [name, docs] : forms)
        out = union_of_accepted_inputs(std::move(out), AcceptedInput::of_string(name, docs));
    return out;
}
bool Castable<NormalizationForm>::can_cast(const Value& value) {
    return is_one_of(value, {"nfc", "nfd", "nfkc", "nfkd"});
}
HintedMessageResult<NormalizationForm> Castable<NormalizationForm>::cast_from_value(Value value) {
    static constexpr std::pair<std::string_view, NormalizationForm> names[] = {
        {"nfc", NormalizationForm::nfc},
        {"nfd", NormalizationForm::nfd},
        {"nfkc", NormalizationForm::nfkc},
        {"nfkd", NormalizationForm::nfkd}};
    return named_choice(names, input(), value);
}
Value Castable<NormalizationForm>::into_value(NormalizationForm value) {
    // As with EvalMode, the position in this array has to equal the enumerator's number;
    // reordering either side alone would write wrong names.
    static constexpr std::string_view names[] = {"nfc", "nfd", "nfkc", "nfkd"};
    return Value(SharedString(names[static_cast<std::size_t>(value)]));
}

// Packs the first four bytes into one number, the first byte highest: "kern" gives 0x6B65726E.
// Short text is padded with spaces, so "ss1" gives 0x73733120, and bytes after the fourth are
// ignored. Empty text gives 0 instead of four spaces.
uint32_t font_feature_tag(std::string_view text) {
    if (text.empty()) return 0;
    uint32_t tag = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // The cast to unsigned char matters where char is signed: a byte from 0x80 up would
        // otherwise widen to a negative number and overwrite the bytes already packed.
        const auto byte = i < text.size() ? static_cast<unsigned char>(text[i]) : 0x20u;
        tag = (tag << 8) | byte;
    }
    return tag;
}

// A feature given only by its name is switched on, hence the fixed setting of 1.
HintedMessageResult<FontFeature> feature_tag_of_item(Value value) {
    const SharedString text = QTRY(cast_value_to_str(std::move(value)));
    return FontFeature{font_feature_tag(text.view()), 1};
}

// Takes name and setting pairs and keeps their order; a repeated name stays as a separate feature.
// One setting that is not an integer from 0 to 4294967295 fails the whole list.
HintedMessageResult<std::vector<FontFeature>> font_features_from_entries(
    std::vector<std::pair<SharedString, Value>> entries) {
    std::vector<FontFeature> features;
    features.reserve(std::max<std::size_t>(4, entries.size()));
    // The values are moved out of entries, which this function owns; the keys are only read.
    for (auto& [key, value] : entries) {
        const uint32_t setting = QTRY(cast_non_negative_u32(std::move(value)));
        features.push_back(FontFeature{font_feature_tag(key.view()), setting});
    }
    return features;
}

// Leaves out a part that is zero: 1.5pt with 0em prints "1.5pt", and 0pt with 1.5em prints
// "1.5em". The em part is tested first, so a length of zero is printed in pt. A negative em part
// keeps its sign after the plus, as in "1.5pt + -0.5em".
std::string length_debug_text(const Length& length) {
    const double abs = length.abs.to_pt();
    const double em = length.em.get();
    if (em == 0.0) return fmt::format("{}pt", abs);
    if (length.abs.to_raw() == 0.0) return fmt::format("{}em", em);
    return fmt::format("{}pt + {}em", abs, em);
}

}  // namespace quorel
