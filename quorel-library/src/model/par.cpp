/*
 * Converts between dynamic values and the paragraph's typed settings: justification limits,
 * first-line indent and line break strategy. Dictionaries are read by consumption: each known key
 * is taken out of a local dictionary, its value is cast and checked, and whatever remains at the
 * end is rejected as unexpected. The first failure ends a conversion and is returned as a hinted
 * message. The opposite direction builds dictionaries or strings that use the same keys and words.
 */
#include "quorel/model/par.hpp"

#include <array>
#include <string>

#include "quorel/foundations/dict.hpp"

namespace quorel {

namespace {

HintedMessage message(std::string text) {
    return hinted_message_from_text(SharedString(text));
}

// "`min` value of `spacing` is invalid (…)", with only the message of the
// inner failure.
HintedMessage invalid(std::string_view key, std::string_view part, const HintedMessage& inner) {
    // Only the first entry of `inner` is quoted, so its hints are dropped, and an empty `inner`
    // leaves the parentheses empty. For example, key `max`, part `tracking` and a sign failure
    // give "`max` value of `tracking` is invalid (length must be positive or zero)".
    std::string text = "`" + std::string(key) + "` value of `" + std::string(part) +
                       "` is invalid (" + std::string(inner.empty() ? "" : inner[0].view()) + ")";
    return message(std::move(text));
}

// Hands back a separate Dictionary object because the callers go on to remove keys from it.
HintedMessageResult<Dictionary> as_dictionary(const Value& value) {
    if (const Dictionary* dict = value.get_if<Dictionary>()) return *dict;
    return std::unexpected(
        describe_cast_error(AcceptedInput::of_type(NativeTypeId::dictionary), value));
}

// Passes no fallback value and turns a failure into a hinted message. Optional keys are therefore
// tested with `dictionary_find` before this is called, while required ones such as `min` and
// `amount` are taken straight away.
HintedMessageResult<Value> take(Dictionary& dict, std::string_view key) {
    MessageResult<Value> v = dictionary_remove(dict, key, std::nullopt);
    if (!v) return std::unexpected(hinted_message_from_text(std::move(v).error()));
    return std::move(*v);
}

// Has to run after the known keys were taken, since it treats every key still present as
// unexpected. The two names are handed on as the valid keys for the error.
HintedMessageResult<void> no_keys_left(const Dictionary& dict, std::string_view a,
                                       std::string_view b) {
    std::span<const SharedString> left = dictionary_key_span(dict);
    if (left.empty()) return {};
    const std::array<SharedString, 2> valid{SharedString(a), SharedString(b)};
    return std::unexpected(hinted_message_from_text(
        reject_unexpected_keys(left, std::span<const SharedString>(valid))));
}

// Both parts are tested separately because the size of an em is not known here. A length of -1pt +
// 0.5em thus fails this test and the opposite one, while a zero length passes both.
bool length_at_most_zero(const Length& l) {
    return l.abs.to_raw() <= 0 && l.em.get() <= 0;
}
bool length_at_least_zero(const Length& l) {
    return l.abs.to_raw() >= 0 && l.em.get() >= 0;
}

constexpr std::string_view kNotPositive = "ratio must be positive";
constexpr std::string_view kMinLength = "length must be negative or zero";
constexpr std::string_view kMaxLength = "length must be positive or zero";

// Takes one bound of `spacing` and wraps each cast or range failure with the key's name. A `min`
// of 80% - 1pt passes, whereas 80% + 1pt has a valid ratio but fails on its length.
HintedMessageResult<Relative> spacing_bound(Dictionary& dict, std::string_view key, bool is_min) {
    Value v = QTRY(take(dict, key));
    HintedMessageResult<Relative> r = Castable<Relative>::cast_from_value(std::move(v));
    if (!r) return std::unexpected(invalid(key, "spacing", r.error()));
    std::string_view problem;
    // A ratio of zero is refused too, and the negated form would also catch a NaN. The ratio is
    // tested first, so its message wins when the length is wrong as well.
    if (!(r->ratio.get() > 0))
        problem = kNotPositive;
    else if (is_min ? !length_at_most_zero(r->length) : !length_at_least_zero(r->length))
        problem = is_min ? kMinLength : kMaxLength;
    if (!problem.empty())
        return std::unexpected(invalid(key, "spacing", message(std::string(problem))));
    return *r;
}

// Tracking is a plain length, so only the sign rule applies: -0.01em is accepted as `min` but
// refused as `max`.
HintedMessageResult<Length> tracking_bound(Dictionary& dict, std::string_view key, bool is_min) {
    Value v = QTRY(take(dict, key));
    HintedMessageResult<Length> l = Castable<Length>::cast_from_value(std::move(v));
    if (!l) return std::unexpected(invalid(key, "tracking", l.error()));
    if (is_min ? !length_at_most_zero(*l) : !length_at_least_zero(*l))
        return std::unexpected(
            invalid(key, "tracking", message(std::string(is_min ? kMinLength : kMaxLength))));
    return *l;
}

Value pair(std::string_view a, Value va, std::string_view b, Value vb) {
    Dictionary dict = dictionary_new();
    dictionary_insert(dict, SharedString(a), std::move(va));
    dictionary_insert(dict, SharedString(b), std::move(vb));
    return Value(std::move(dict));
}

}  // namespace

// Either outer key may be missing, in which case the default of that member in `out` stays. A key
// that is given must hold a dictionary with both `min` and `max` and nothing else.
HintedMessageResult<JustificationLimits> Castable<JustificationLimits>::cast_from_value(
    Value value) {
    Dictionary outer = QTRY(as_dictionary(value));
    JustificationLimits out;
    if (dictionary_find(outer, "spacing")) {
        // Taking the entry out of `outer` also matters for the final check, which would otherwise
        // report `spacing` itself as unexpected.
        Dictionary inner = QTRY(as_dictionary(QTRY(take(outer, "spacing"))));
        Relative min = QTRY(spacing_bound(inner, "min", true));
        Relative max = QTRY(spacing_bound(inner, "max", false));
        QTRY(no_keys_left(inner, "min", "max"));
        out.spacing = JustificationBounds<Relative>{min, max};
    }
    if (dictionary_find(outer, "tracking")) {
        Dictionary inner = QTRY(as_dictionary(QTRY(take(outer, "tracking"))));
        Length min = QTRY(tracking_bound(inner, "min", true));
        Length max = QTRY(tracking_bound(inner, "max", false));
        QTRY(no_keys_left(inner, "min", "max"));
        out.tracking = JustificationBounds<Length>{min, max};
    }
    QTRY(no_keys_left(outer, "spacing", "tracking"));
    return out;
}

// A limit that is not set is left out instead of being written as none, so the result has the
// shape the cast accepts.
Value Castable<JustificationLimits>::into_value(const JustificationLimits& limits) {
    Dictionary dict = dictionary_new();
    if (limits.spacing)
        dictionary_insert(
            dict, SharedString("spacing"),
            pair("min", Value(limits.spacing->min), "max", Value(limits.spacing->max)));
    if (limits.tracking)
        dictionary_insert(
            dict, SharedString("tracking"),
            pair("min", Value(limits.tracking->min), "max", Value(limits.tracking->max)));
    return Value(std::move(dict));
}

AcceptedInput Castable<FirstLineIndent>::input() {
    return union_of_accepted_inputs(AcceptedInput::of_type(NativeTypeId::length),
                                    AcceptedInput::of_type(NativeTypeId::dictionary));
}

// A bare length is shorthand for an indent with `all` set to false. In the dictionary form
// `amount` is required and `all` may be omitted.
HintedMessageResult<FirstLineIndent> Castable<FirstLineIndent>::cast_from_value(Value value) {
    if (const Length* length = value.get_if<Length>()) return FirstLineIndent{*length, false};
    const Dictionary* given = value.get_if<Dictionary>();
    if (!given) return std::unexpected(describe_cast_error(input(), value));
    // `given` points to a const dictionary, so the keys are removed from a copy.
    Dictionary dict = *given;
    FirstLineIndent out;
    out.amount = QTRY(Castable<Length>::cast_from_value(QTRY(take(dict, "amount"))));
    if (dictionary_find(dict, "all"))
        out.all = QTRY(Castable<bool>::cast_from_value(QTRY(take(dict, "all"))));
    QTRY(no_keys_left(dict, "amount", "all"));
    return out;
}

// The dictionary form is written even for an indent that came from a bare length: 2em becomes
// `amount: 2em, all: false`, which casts back to the same indent.
Value Castable<FirstLineIndent>::into_value(const FirstLineIndent& indent) {
    return pair("amount", Value(indent.amount), "all", Value(indent.all));
}

AcceptedInput Castable<LineBreakStrategy>::input() {
    return union_of_accepted_inputs(
        AcceptedInput::of_string("simple",
                                 "Determine the line breaks in a simple first-fit style."),
        AcceptedInput::of_string("optimized", "Optimize the line breaks for the whole paragraph."));
}

// Has to accept exactly the strings that `cast_from_value` maps, so a new strategy needs a change
// in both and in `input()`.
bool Castable<LineBreakStrategy>::can_cast(const Value& value) {
    const SharedString* s = value.get_if<SharedString>();
    return s && (s->view() == "simple" || s->view() == "optimized");
}

HintedMessageResult<LineBreakStrategy> Castable<LineBreakStrategy>::cast_from_value(Value value) {
    if (const SharedString* s = value.get_if<SharedString>()) {
        if (s->view() == "simple") return LineBreakStrategy::Simple;
        if (s->view() == "optimized") return LineBreakStrategy::Optimized;
    }
    // Reached by unknown strings and by values of other types alike.
    return std::unexpected(describe_cast_error(input(), value));
}

Value Castable<LineBreakStrategy>::into_value(LineBreakStrategy strategy) {
    return Value(SharedString(strategy == LineBreakStrategy::Simple ? "simple" : "optimized"));
}

}  // namespace quorel
