#pragma once
// The casts written into the readers themselves: exact kinds, any value, the
// float that takes integers, and none. Their errors come from
// `describe_cast_error`, like every other cast's (see castable.hpp).
#include <optional>
#include <span>
#include <variant>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/type.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

namespace args_detail {
template <class T, class V>
struct AlternativeIndex;
template <class T, class... A>
struct AlternativeIndex<T, std::variant<A...>> {
    static constexpr std::size_t value = [] {
        constexpr bool same[] = {std::is_same_v<T, A>...};
        for (std::size_t i = 0; i < sizeof...(A); ++i)
            if (same[i]) return i;
        return sizeof...(A);
    }();
    static_assert(value < sizeof...(A), "not a kind of value");
};
}  // namespace args_detail

// Exactly one kind of value (`bool`, `int64_t`, `Length`, `Array`, `Arguments`,
// …), taken over unchanged; nothing is converted.
template <class T>
struct ExactKind {
    using Output = T;
    static constexpr NativeTypeId type_id =
        static_cast<NativeTypeId>(args_detail::AlternativeIndex<T, ValueVariant>::value);

    static bool can_cast(const Value& value) { return value.is<T>(); }
    static HintedMessageResult<T> cast_from_value(Value value) {
        if (auto* payload = std::get_if<T>(&static_cast<ValueVariant&>(value)))
            return std::move(*payload);
        const NativeTypeId accepted[] = {type_id};
        return std::unexpected(describe_types_cast_error(accepted, value));
    }
};

// Any value, unchanged; cannot fail.
struct AnyValue {
    using Output = Value;
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<Value> cast_from_value(Value value) { return value; }
};

// Any value, where none means no value: absent, given none and given another
// value stay three outcomes for the caller.
struct AnyValueOrNone {
    using Output = std::optional<Value>;
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<Output> cast_from_value(Value value) {
        if (value.is<NoneValue>()) return Output();
        return Output(std::move(value));
    }
};

// A float; an integer becomes the nearest float.
struct FloatOrInt {
    using Output = double;
    static bool can_cast(const Value& value) { return value.is<double>() || value.is<int64_t>(); }
    static HintedMessageResult<double> cast_from_value(Value value);
};

// Exactly none.
struct NoneOnly {
    using Output = NoneValue;
    static bool can_cast(const Value& value) { return value.is<NoneValue>(); }
    static HintedMessageResult<NoneValue> cast_from_value(Value value);
};

inline HintedMessageResult<NoneValue> cast_to_none(Value value) {
    return NoneOnly::cast_from_value(std::move(value));
}

}  // namespace quorel
