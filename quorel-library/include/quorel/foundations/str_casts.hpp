#pragma once
// Argument casts that the string, byte-string and pattern entries share.
#include <cstdint>
#include <optional>

#include "quorel/foundations/args_casts.hpp"

namespace quorel {

// A string, or a symbol's current text.
struct TextCast {
    using Output = SharedString;
    static bool can_cast(const Value& value) {
        return value.is<SharedString>() || value.is<Symbol>();
    }
    static HintedMessageResult<SharedString> cast_from_value(Value value);
};

// An integer that is at least zero ("number must be at least zero").
struct NonNegativeInt {
    using Output = uint64_t;
    static bool can_cast(const Value& value) { return value.is<int64_t>(); }
    static HintedMessageResult<uint64_t> cast_from_value(Value value);
};

// An integer from 0 to 2^32 - 1 ("number must be at least zero", "number too large").
struct UnsignedInt32 {
    using Output = uint32_t;
    static bool can_cast(const Value& value) { return value.is<int64_t>(); }
    static HintedMessageResult<uint32_t> cast_from_value(Value value);
};

// An integer, or none for no integer.
struct IntOrNone {
    using Output = std::optional<int64_t>;
    static bool can_cast(const Value& value) {
        return value.is<int64_t>() || value.is<NoneValue>();
    }
    static HintedMessageResult<Output> cast_from_value(Value value);
};

}  // namespace quorel
