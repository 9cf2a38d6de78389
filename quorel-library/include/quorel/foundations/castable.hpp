#pragma once
// `Castable<T>`: how a value of the language becomes a `T`, and back. Each
// specialisation states what it accepts (`input()`); its cast error is always
// `describe_cast_error` of that description. A `Castable<T>` is itself a cast
// for the argument readers:
//
//   auto size = QTRY(take_named<Castable<Smart<Length>>>(args, "size"));
//   auto body = QTRY(expect_positional<Castable<Content>>(args, "body"));
//
// Include this in files that define native functions, not in headers that
// many files see.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

template <class T>
struct Castable;

// auto, or a value of `T`.
template <class T>
struct Smart {
    std::optional<T> custom;  // empty: automatic

    static Smart automatic() { return Smart{}; }
    static Smart of(T value) { return Smart{std::optional<T>(std::move(value))}; }
    bool is_auto() const { return !custom.has_value(); }
};

// The cast error of `T` for a value it does not accept.
template <class T>
HintedMessage cast_error_of(const Value& found) {
    return describe_cast_error(Castable<T>::input(), found);
}

namespace cast_detail {

// The shared shape of a cast that takes one kind of value out unchanged.
template <class T, NativeTypeId Id>
struct ExactCast {
    using Output = T;
    static AcceptedInput input() { return AcceptedInput::of_type(Id); }
    static bool can_cast(const Value& value) { return value.is<T>(); }
    static HintedMessageResult<T> cast_from_value(Value value) {
        if (const T* payload = value.get_if<T>()) return *payload;
        return std::unexpected(describe_cast_error(input(), value));
    }
    static Value into_value(T value) { return Value(std::move(value)); }
};

}  // namespace cast_detail

// --- Plain kinds ------------------------------------------------------------

template <>
struct Castable<bool> : cast_detail::ExactCast<bool, NativeTypeId::bool_> {};
template <>
struct Castable<int64_t> : cast_detail::ExactCast<int64_t, NativeTypeId::int_> {};
template <>
struct Castable<Length> : cast_detail::ExactCast<Length, NativeTypeId::length> {};
template <>
struct Castable<Angle> : cast_detail::ExactCast<Angle, NativeTypeId::angle> {};
template <>
struct Castable<Ratio> : cast_detail::ExactCast<Ratio, NativeTypeId::ratio> {};
template <>
struct Castable<Fraction> : cast_detail::ExactCast<Fraction, NativeTypeId::fraction> {};
template <>
struct Castable<Color> : cast_detail::ExactCast<Color, NativeTypeId::color> {};
template <>
struct Castable<Label> : cast_detail::ExactCast<Label, NativeTypeId::label> {};
template <>
struct Castable<Array> : cast_detail::ExactCast<Array, NativeTypeId::array> {};
template <>
struct Castable<Dictionary> : cast_detail::ExactCast<Dictionary, NativeTypeId::dictionary> {};
template <>
struct Castable<Function> : cast_detail::ExactCast<Function, NativeTypeId::function> {};
template <>
struct Castable<Type> : cast_detail::ExactCast<Type, NativeTypeId::type> {};
template <>
struct Castable<Styles> : cast_detail::ExactCast<Styles, NativeTypeId::styles> {};

// Exactly none.
template <>
struct Castable<NoneValue> : cast_detail::ExactCast<NoneValue, NativeTypeId::none> {};

// Any value, unchanged.
template <>
struct Castable<Value> {
    using Output = Value;
    static AcceptedInput input() { return AcceptedInput::any(); }
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<Value> cast_from_value(Value value) { return value; }
    static Value into_value(Value value) { return value; }
};

// A float; an integer becomes the nearest float.
template <>
struct Castable<double> {
    using Output = double;
    static AcceptedInput input() { return AcceptedInput::of_type(NativeTypeId::float_); }
    static bool can_cast(const Value& value) { return value.is<double>() || value.is<int64_t>(); }
    static HintedMessageResult<double> cast_from_value(Value value);
    static Value into_value(double value) { return Value(value); }
};

// A string; a symbol gives its current text. Only `str` is described.
template <>
struct Castable<SharedString> {
    using Output = SharedString;
    static AcceptedInput input() { return AcceptedInput::of_type(NativeTypeId::str); }
    static bool can_cast(const Value& value) {
        return value.is<SharedString>() || value.is<Symbol>();
    }
    static HintedMessageResult<SharedString> cast_from_value(Value value);
    static Value into_value(SharedString value) { return Value(std::move(value)); }
};

// Content; none gives the empty content.
template <>
struct Castable<Content> {
    using Output = Content;
    static AcceptedInput input() { return AcceptedInput::of_type(NativeTypeId::content); }
    static bool can_cast(const Value& value) {
        return value.is<Content>() || value.is<NoneValue>();
    }
    static HintedMessageResult<Content> cast_from_value(Value value);
    static Value into_value(Content value) { return Value(std::move(value)); }
};

// A relative length: a length (ratio 0), a ratio (zero length) or both.
template <>
struct Castable<Relative> {
    using Output = Relative;
    static AcceptedInput input() { return AcceptedInput::of_type(NativeTypeId::relative); }
    static bool can_cast(const Value& value) {
        return value.is<Relative>() || value.is<Length>() || value.is<Ratio>();
    }
    static HintedMessageResult<Relative> cast_from_value(Value value);
    static Value into_value(Relative value) { return Value(value); }
};

// --- Wrappers ---------------------------------------------------------------

// auto or `T`: `T`'s alternatives first, then auto.
template <class T>
struct Castable<Smart<T>> {
    using Output = Smart<T>;
    static AcceptedInput input() {
        return union_of_accepted_inputs(Castable<T>::input(),
                                        AcceptedInput::of_type(NativeTypeId::auto_));
    }
    static bool can_cast(const Value& value) {
        return value.is<AutoValue>() || Castable<T>::can_cast(value);
    }
    static HintedMessageResult<Output> cast_from_value(Value value) {
        if (value.is<AutoValue>()) return Output::automatic();
        if (!Castable<T>::can_cast(value))
            return std::unexpected(describe_cast_error(input(), value));
        auto inner = Castable<T>::cast_from_value(std::move(value));
        if (!inner) return std::unexpected(std::move(inner).error());
        return Output::of(std::move(*inner));
    }
    static Value into_value(Output value) {
        if (value.is_auto()) return Value(AutoValue{});
        return Castable<T>::into_value(std::move(*value.custom));
    }
};

// none or `T`: none is absent and never reaches `T`; `T`'s alternatives are
// listed first, then none.
template <class T>
struct Castable<std::optional<T>> {
    using Output = std::optional<T>;
    static AcceptedInput input() {
        return union_of_accepted_inputs(Castable<T>::input(),
                                        AcceptedInput::of_type(NativeTypeId::none));
    }
    static bool can_cast(const Value& value) {
        return value.is<NoneValue>() || Castable<T>::can_cast(value);
    }
    static HintedMessageResult<Output> cast_from_value(Value value) {
        if (value.is<NoneValue>()) return Output();
        if (!Castable<T>::can_cast(value))
            return std::unexpected(describe_cast_error(input(), value));
        auto inner = Castable<T>::cast_from_value(std::move(value));
        if (!inner) return std::unexpected(std::move(inner).error());
        return Output(std::move(*inner));
    }
    static Value into_value(Output value) {
        if (!value) return Value(NoneValue{});
        return Castable<T>::into_value(std::move(*value));
    }
};

}  // namespace quorel
