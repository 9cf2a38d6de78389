#pragma once
// The `float` type: its constructor, constants and methods, and the cast of a
// strictly positive float.
#include <optional>
#include <span>
#include <string_view>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/scope.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

// What `float(value)` accepts: a float, a boolean, an integer, a decimal, a
// ratio or a string (a symbol gives its text).
struct FloatInputCast {
    using Output = double;
    static const AcceptedInput& input();
    static bool can_cast(const Value& value);
    static HintedMessageResult<double> cast_from_value(Value value);
};
HintedMessageResult<double> cast_float_input(Value value);

// An optional sign, then "inf", "infinity" or "nan" in any case, or decimal
// digits with an optional point and exponent; nothing else. Correctly
// rounded; overflow gives infinity and underflow zero. U+2212 is not read
// here (the constructor replaces it first).
std::optional<double> parse_float_text(std::string_view text);

// A float or an integer greater than zero ("number must be positive").
struct PositiveFloatCast {
    using Output = double;
    static bool can_cast(const Value& value) { return value.is<double>() || value.is<int64_t>(); }
    static HintedMessageResult<double> cast_from_value(Value value);
};
HintedMessageResult<double> cast_positive_float(Value value);

// 1.0 for a clear sign bit, -1.0 for a set one, the quiet NaN for any NaN.
double float_signum(double x);

const NativeFuncRecord& float_constructor_record();
std::span<const NativeFuncRecord> float_method_records();
// inf, nan, then is-nan, is-infinite, signum, from-bytes, to-bytes.
Scope build_float_scope();

}  // namespace quorel
