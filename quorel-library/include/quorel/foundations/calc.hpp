#pragma once
// The calculation module: its native functions, the argument kinds they read
// numbers into, and the promotion of mixed integer, float and decimal operands.
#include <cstdint>
#include <string_view>
#include <variant>
#include "quorel/foundations/str_casts.hpp"

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/decimal.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/module.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

// --- Argument kinds --------------------------------------------------------

using IntOrFloatValue = std::variant<int64_t, double>;
using NumberValue = std::variant<int64_t, double, Decimal>;
// Radians: an integer and a float are radians too.
using AngleOrNumberValue = std::variant<int64_t, double, Angle>;

struct IntOrFloat {
    using Output = IntOrFloatValue;
    static bool can_cast(const Value& value);
    static HintedMessageResult<Output> cast_from_value(Value value);
};

struct IntFloatOrDecimal {
    using Output = NumberValue;
    static bool can_cast(const Value& value);
    static HintedMessageResult<Output> cast_from_value(Value value);
};

struct AngleOrNumber {
    using Output = AngleOrNumberValue;
    static bool can_cast(const Value& value);
    static HintedMessageResult<Output> cast_from_value(Value value);
};

// The magnitude, computed while casting; a length with both an absolute and
// an em part has none.
struct AbsoluteValue {
    using Output = Value;
    static bool can_cast(const Value& value);
    static HintedMessageResult<Value> cast_from_value(Value value);
};

// --- Promotion -------------------------------------------------------------

// The kind in which several operands are computed: integers alone stay
// integers, with floats they become floats, with decimals decimals. A decimal
// with a float has no common kind (the decimal-float error at the call).
template <class T>
struct PromotedPair {
    T a;
    T b;
};
using PromotedPairValue =
    std::variant<PromotedPair<int64_t>, PromotedPair<double>, PromotedPair<Decimal>>;
template <class T>
struct PromotedTriple {
    T a;
    T b;
    T c;
};
using PromotedTripleValue =
    std::variant<PromotedTriple<int64_t>, PromotedTriple<double>, PromotedTriple<Decimal>>;

DiagResult<PromotedPairValue> promote_pair(const NumberValue& a, const NumberValue& b,
                                           NodeSpan call_span);
DiagResult<PromotedTripleValue> promote_triple(const NumberValue& a, const NumberValue& b,
                                               const NumberValue& c, NodeSpan call_span);

// --- The module ------------------------------------------------------------

// The scope: the functions in the module's order, then `inf`, `pi`, `tau`, `e`.
Module build_calc_module();

// The records, one per function; each `call` is the entry below.
namespace calc {

extern const NativeFuncRecord abs_record, pow_record, exp_record, sqrt_record, root_record,
    sin_record, cos_record, tan_record, asin_record, acos_record, atan_record, atan2_record,
    sinh_record, cosh_record, tanh_record, log_record, ln_record, fact_record, perm_record,
    binom_record, gcd_record, lcm_record, floor_record, ceil_record, trunc_record, fract_record,
    round_record, clamp_record, min_record, max_record, even_record, odd_record, rem_record,
    div_euclid_record, rem_euclid_record, quo_record, norm_record;

// The entries read their arguments in parameter order, reject what is left,
// and only then compute.
DiagResult<Value> abs(Arguments args);
DiagResult<Value> pow(Arguments args);
DiagResult<Value> exp(Arguments args);
DiagResult<Value> sqrt(Arguments args);
DiagResult<Value> root(Arguments args);
DiagResult<Value> sin(Arguments args);
DiagResult<Value> cos(Arguments args);
DiagResult<Value> tan(Arguments args);
DiagResult<Value> asin(Arguments args);
DiagResult<Value> acos(Arguments args);
DiagResult<Value> atan(Arguments args);
DiagResult<Value> atan2(Arguments args);
DiagResult<Value> sinh(Arguments args);
DiagResult<Value> cosh(Arguments args);
DiagResult<Value> tanh(Arguments args);
DiagResult<Value> log(Arguments args);
DiagResult<Value> ln(Arguments args);
DiagResult<Value> fact(Arguments args);
DiagResult<Value> perm(Arguments args);
DiagResult<Value> binom(Arguments args);
DiagResult<Value> gcd(Arguments args);
DiagResult<Value> lcm(Arguments args);
DiagResult<Value> floor(Arguments args);
DiagResult<Value> ceil(Arguments args);
DiagResult<Value> trunc(Arguments args);
DiagResult<Value> fract(Arguments args);
DiagResult<Value> round(Arguments args);
DiagResult<Value> clamp(Arguments args);
DiagResult<Value> min(Arguments args);
DiagResult<Value> max(Arguments args);
DiagResult<Value> even(Arguments args);
DiagResult<Value> odd(Arguments args);
DiagResult<Value> rem(Arguments args);
DiagResult<Value> div_euclid(Arguments args);
DiagResult<Value> rem_euclid(Arguments args);
DiagResult<Value> quo(Arguments args);
DiagResult<Value> norm(Arguments args);

// The order of `min` and `max`: the value order of the comparison operators.
MessageResult<std::partial_ordering> compare(const Value& a, const Value& b);

}  // namespace calc

}  // namespace quorel
