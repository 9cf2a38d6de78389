/*
 * Implements the numeric functions of the calc module and assembles that module. An entry takes
 * its Arguments by value, reads them through argument kinds such as IntOrFloat, hands the rest to
 * finish_arguments and then computes; since that hand-over moves args, the call span is copied
 * beforehand where an error needs it. Operands of different kinds are brought together by
 * promote_pair and promote_triple, which refuse a float beside a decimal. The second half
 * describes the entries as parameter lists and records, which build_calc_module registers in a
 * scope together with the float constants.
 */
#include "quorel/foundations/calc.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/value_compare.hpp"

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <utility>

#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/messages.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/type.hpp"
#include "quorel/utils/round.hpp"

namespace quorel {

namespace {

constexpr int64_t kMinInt = std::numeric_limits<int64_t>::min();
constexpr int64_t kMaxInt = std::numeric_limits<int64_t>::max();
// 2^63 is a power of two and so exact as a double, whereas kMaxInt would round up to it on
// conversion. Float checks therefore use this value as an exclusive bound.
constexpr double kTwoPow63 = 9223372036854775808.0;

// --- Glue to the payloads of `Value` ---------------------------------------
// The only code that knows the geometry payloads' layout.

double angle_radians(const Angle& angle) {
    return angle.to_rad();
}
Value angle_value(double radians) {
    return Value(Angle::rad(radians));
}

// --- Small helpers ---------------------------------------------------------

HintedMessage cast_error(std::initializer_list<NativeTypeId> accepted, const Value& found) {
    // The span only views the initializer list, whose array lives until the caller's full
    // expression ends. The message has to be built here and the span must not be kept.
    return describe_types_cast_error(
        std::span<const NativeTypeId>(accepted.begin(), accepted.size()), found);
}

// Shared by the overflow checks in this file. The return type converts to any DiagResult, so
// callers can return it directly whatever value type they produce.
std::unexpected<DiagnosticList> too_large(NodeSpan span) {
    return error_at_span(span, SharedString("the result is too large"));
}

std::unexpected<DiagnosticList> mix_error(NodeSpan span) {
    return hinted_error_at_span(span, decimal_float_mix_error());
}

// The magnitude with two's-complement wrap-around: the minimum stays.
int64_t wrapping_abs(int64_t v) {
    // The negation is done on unsigned numbers because negating kMinInt as a signed value is
    // undefined. For -5 the subtraction gives 5; for kMinInt it gives 2^63, which casts back to
    // kMinInt.
    return v < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : v;
}

// Integers beyond 2^53 in magnitude may lose their low digits here, so exact integer work has to
// happen before a value is passed through this function.
double as_float(const IntOrFloatValue& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    return std::get<double>(v);
}

// Negative zero counts as zero and NaN does not. division relies on this to refuse a zero divisor
// of each of the three kinds, and pow to detect a zero base.
bool is_zero(const NumberValue& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) return *i == 0;
    if (const auto* f = std::get_if<double>(&v)) return *f == 0.0;
    return std::get<Decimal>(v).is_zero();
}

// A float rounded to a whole number, as an integer: NaN gives 0, a magnitude
// of 2^63 or more has none.
DiagResult<Value> float_to_int(double rounded, NodeSpan span) {
    if (std::isnan(rounded)) return Value(int64_t{0});
    // The test must come before the cast, because converting an out-of-range double to int64_t is
    // undefined. The bound is symmetric, so -2^63 is refused along with 2^63; infinities fail it
    // as well.
    if (!(std::fabs(rounded) < kTwoPow63)) return too_large(span);
    return Value(static_cast<int64_t>(rounded));
}

DiagResult<Value> decimal_to_int(const Decimal& rounded, NodeSpan span) {
    // to_i64 yields nothing when the number has no int64_t form, which is reported in the same way
    // as an oversized float.
    auto i = rounded.to_i64();
    if (!i) return too_large(span);
    return Value(*i);
}

// A float exponent must be zero or normal; an integer one must fit 32 bits.
DiagResult<void> check_exponent(const IntOrFloatValue& exponent, NodeSpan span) {
    if (const auto* f = std::get_if<double>(&exponent)) {
        // isnormal is false for zero, so zero is let through by its own test. NaN also compares
        // unequal to 0.0 and therefore reaches the isnormal check and fails it.
        if (*f != 0.0 && !std::isnormal(*f))
            return error_at_span(span,
                                 SharedString("exponent may not be infinite, subnormal, or NaN"));
    } else {
        int64_t i = std::get<int64_t>(exponent);
        // The limit applies to negative exponents too: -2147483648 is accepted and -2147483649 is
        // not. It also bounds the work for int_pow, which halves the exponent at each turn and so
        // needs at most 31 turns.
        if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max())
            return error_at_span(span, SharedString("exponent is too large"));
    }
    return {};
}

using SpannedIntOrFloat = Spanned<IntOrFloat>;
using SpannedNumber = Spanned<IntFloatOrDecimal>;
using SpannedFloat = Spanned<FloatOrInt>;
using SpannedInt = Spanned<ExactKind<int64_t>>;

// A named float read with its span; absent, the default with the detached span.
DiagResult<WithSpan<double>> named_float(Arguments& args, std::string_view name, double fallback) {
    // The detached span stands for an argument nobody wrote, so it cannot point an error anywhere
    // useful. The defaults in use, 10.0 for log and 2.0 for norm, pass the checks that would
    // report this span.
    auto taken = QTRY(take_named<SpannedFloat>(args, name));
    if (taken) return *taken;
    return WithSpan<double>{fallback, NodeSpan::detached()};
}

// Integers read with `take_positional`, reporting a missing one themselves.
DiagResult<int64_t> positional_int(Arguments& args, std::string_view name) {
    // take_positional gives an empty optional when no argument is left, so the error for a missing
    // one is built here. name is used only for that error.
    auto taken = QTRY(take_positional<ExactKind<int64_t>>(args));
    if (!taken) return std::unexpected(single_diagnostic_list(missing_argument_error(args, name)));
    return *taken;
}

}  // namespace

// --- Argument kinds --------------------------------------------------------

bool IntOrFloat::can_cast(const Value& value) {
    // The kinds accepted here have to stay the same as the branches of cast_from_value below; a
    // kind listed only here would pass the test and then fail in the cast.
    return value.is<int64_t>() || value.is<double>();
}
// The integer is kept as an integer instead of being widened, because pow and check_exponent treat
// the two cases differently.
HintedMessageResult<IntOrFloatValue> IntOrFloat::cast_from_value(Value value) {
    if (const auto* i = value.get_if<int64_t>()) return IntOrFloatValue(*i);
    if (const auto* f = value.get_if<double>()) return IntOrFloatValue(*f);
    return std::unexpected(cast_error({NativeTypeId::int_, NativeTypeId::float_}, value));
}

bool IntFloatOrDecimal::can_cast(const Value& value) {
    return value.is<int64_t>() || value.is<double>() || value.is<Decimal>();
}
// Keeps the original kind of the number in the variant. The promotion helpers and the rounding
// functions choose their arithmetic by that kind, so widening an integer here would lose exact
// results.
HintedMessageResult<NumberValue> IntFloatOrDecimal::cast_from_value(Value value) {
    if (const auto* i = value.get_if<int64_t>()) return NumberValue(*i);
    if (const auto* f = value.get_if<double>()) return NumberValue(*f);
    if (const auto* d = value.get_if<Decimal>()) return NumberValue(*d);
    return std::unexpected(
        cast_error({NativeTypeId::int_, NativeTypeId::float_, NativeTypeId::decimal}, value));
}

bool AngleOrNumber::can_cast(const Value& value) {
    return value.is<int64_t>() || value.is<double>() || value.is<Angle>();
}
// An angle stays distinct from a bare number, so that trig can convert it to radians and take int
// and float values as radians already.
HintedMessageResult<AngleOrNumberValue> AngleOrNumber::cast_from_value(Value value) {
    if (const auto* i = value.get_if<int64_t>()) return AngleOrNumberValue(*i);
    if (const auto* f = value.get_if<double>()) return AngleOrNumberValue(*f);
    if (const auto* a = value.get_if<Angle>()) return AngleOrNumberValue(*a);
    return std::unexpected(
        cast_error({NativeTypeId::int_, NativeTypeId::float_, NativeTypeId::angle}, value));
}

bool AbsoluteValue::can_cast(const Value& value) {
    // This list, the branches of cast_from_value and the types in abs_params name the same seven
    // kinds. A new kind has to be added in all three places.
    switch (value.kind()) {
        case ValueKind::int_:
        case ValueKind::float_:
        case ValueKind::length:
        case ValueKind::angle:
        case ValueKind::ratio:
        case ValueKind::fraction:
        case ValueKind::decimal:
            return true;
        default:
            return false;
    }
}
// The cast itself computes the absolute value, so the entry abs has nothing left to do but return
// it. The kind of the input is kept: a ratio gives a ratio and a decimal gives a decimal.
HintedMessageResult<Value> AbsoluteValue::cast_from_value(Value value) {
    if (const auto* i = value.get_if<int64_t>()) return Value(wrapping_abs(*i));
    if (const auto* f = value.get_if<double>()) return Value(std::fabs(*f));
    if (const auto* l = value.get_if<Length>()) {
        // An em part depends on the font size, so with both parts present the sign of the total is
        // unknown here. A length with only one nonzero part, such as -2pt or -1.5em, has a
        // definite sign and is accepted.
        if (l->abs.to_raw() != 0.0 && l->em.get() != 0.0)
            return std::unexpected(hinted_message_from_text(
                SharedString("cannot take absolute value of this length")));
        // At most one part is nonzero at this point, so taking the magnitude of both parts
        // separately gives the magnitude of the whole length.
        return Value(Length{AbsoluteLength::raw(std::fabs(l->abs.to_raw())),
                            EmLength::from(std::fabs(l->em.get()))});
    }
    // The angle goes through radians and back, using the two glue functions at the top of the
    // file.
    if (const auto* a = value.get_if<Angle>()) return angle_value(std::fabs(angle_radians(*a)));
    if (const auto* r = value.get_if<Ratio>()) return Value(Ratio::from(std::fabs(r->get())));
    if (const auto* f = value.get_if<Fraction>()) return Value(Fraction::from(std::fabs(f->get())));
    if (const auto* d = value.get_if<Decimal>()) return Value(d->abs());
    return std::unexpected(cast_error(
        {NativeTypeId::int_, NativeTypeId::float_, NativeTypeId::length, NativeTypeId::angle,
         NativeTypeId::ratio, NativeTypeId::fraction, NativeTypeId::decimal},
        value));
}

// --- Promotion -------------------------------------------------------------

namespace {

// The arithmetic a set of operands is carried out in. mixed means that at least one float and at
// least one decimal are present, for which there is no common kind.
enum class Common { integer, floating, decimal, mixed };

// Integers adapt to whatever else is present: 1 with 2.5 is floating, 1 with a decimal is decimal,
// and 1 with 2 stays integer. Pointers are passed so that the operands are not copied into the
// list.
Common common_kind(std::initializer_list<const NumberValue*> operands) {
    bool any_float = false, any_decimal = false;
    for (const auto* v : operands) {
        any_float |= std::holds_alternative<double>(*v);
        any_decimal |= std::holds_alternative<Decimal>(*v);
    }
    if (!any_float && !any_decimal) return Common::integer;
    if (!any_decimal) return Common::floating;
    if (!any_float) return Common::decimal;
    return Common::mixed;
}

// The operand must not be a decimal, since std::get would throw. The promotion functions ensure
// this through common_kind, and pow by handling decimal bases before it calls this.
double to_float(const NumberValue& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    return std::get<double>(v);
}
// The counterpart for decimal arithmetic: an integer is converted and a decimal is copied. A float
// operand would make std::get throw, so this is called only once common_kind has answered decimal.
Decimal to_decimal(const NumberValue& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) return Decimal::from_i64(*i);
    return std::get<Decimal>(v);
}

}  // namespace

// Gives both operands the same kind, so that callers can choose one routine by the pair's type. A
// float beside a decimal leaves the switch and becomes an error at the call, because neither
// conversion is made silently.
DiagResult<PromotedPairValue> promote_pair(const NumberValue& a, const NumberValue& b,
                                           NodeSpan call_span) {
    switch (common_kind({&a, &b})) {
        case Common::integer:
            return PromotedPair<int64_t>{std::get<int64_t>(a), std::get<int64_t>(b)};
        case Common::floating:
            return PromotedPair<double>{to_float(a), to_float(b)};
        case Common::decimal:
            return PromotedPair<Decimal>{to_decimal(a), to_decimal(b)};
        case Common::mixed:
            break;
    }
    return mix_error(call_span);
}

// Decides on one kind for all three operands together. A pair of integers is turned into floats
// when the third operand is a float, and an error results if a float and a decimal appear anywhere
// among the three.
DiagResult<PromotedTripleValue> promote_triple(const NumberValue& a, const NumberValue& b,
                                               const NumberValue& c, NodeSpan call_span) {
    switch (common_kind({&a, &b, &c})) {
        case Common::integer:
            return PromotedTriple<int64_t>{std::get<int64_t>(a), std::get<int64_t>(b),
                                           std::get<int64_t>(c)};
        case Common::floating:
            return PromotedTriple<double>{to_float(a), to_float(b), to_float(c)};
        case Common::decimal:
            return PromotedTriple<Decimal>{to_decimal(a), to_decimal(b), to_decimal(c)};
        case Common::mixed:
            break;
    }
    return mix_error(call_span);
}

namespace calc {

// --- Powers, roots, logarithms and angles -----------------------------------

DiagResult<Value> abs(Arguments args) {
    // AbsoluteValue has already produced the magnitude during the cast. A length with mixed parts
    // therefore fails while the argument is read, before finish_arguments is reached.
    auto value = QTRY(expect_positional<AbsoluteValue>(args, "value"));
    QTRY(finish_arguments(std::move(args)));
    return value;
}

namespace {

// Exponentiation by squaring: base holds successive squares and acc collects those whose bit is
// set in the exponent. For 3 to the 5, acc becomes 3, base goes to 9 and then 81, and acc ends at
// 243. The exponent must not be negative, because apart from overflow the exits are at 0 and at 1.
DiagResult<int64_t> int_pow(int64_t base, int64_t exponent, NodeSpan span) {
    if (exponent == 0) return int64_t{1};
    int64_t acc = 1;
    while (true) {
        if (exponent & 1) {
            if (__builtin_mul_overflow(acc, base, &acc)) return too_large(span);
            // Leaving here skips a last squaring whose result would not be used. Without it, 2^32
            // to the power of 1 would fail, as squaring 2^32 overflows although the answer fits.
            if (exponent == 1) return acc;
        }
        exponent /= 2;
        // The exponent is at least 1 after the halving, so this square will be multiplied into the
        // result. An overflow here thus means that the result is too large as well.
        if (__builtin_mul_overflow(base, base, &base)) return too_large(span);
    }
}

}  // namespace

// Chooses the arithmetic from the base and the exponent. Decimal bases use decimal powers, an
// integer base with a nonnegative integer exponent uses int_pow, and the remaining combinations
// are computed as floats.
DiagResult<Value> pow(Arguments args) {
    NodeSpan call = args.span;
    auto base = QTRY(expect_positional<IntFloatOrDecimal>(args, "base"));
    auto exponent = QTRY(expect_positional<SpannedIntOrFloat>(args, "exponent"));
    QTRY(finish_arguments(std::move(args)));

    // This comes before check_exponent and blames the whole call, since neither argument is wrong
    // by itself. An exponent of -0.0 counts as zero too.
    if (as_float(exponent.value) == 0.0 && is_zero(base))
        return error_at_span(call, SharedString("zero to the power of zero is undefined"));
    QTRY(check_exponent(exponent.value, exponent.span));

    if (const auto* d = std::get_if<Decimal>(&base)) {
        const auto* e = std::get_if<int64_t>(&exponent.value);
        // A decimal base takes integer exponents only, including negative ones; a float exponent
        // gives the same error as other mixtures of float and decimal.
        if (!e) return mix_error(call);
        auto power = d->checked_pow(*e);
        if (!power) return too_large(call);
        return Value(*power);
    }
    if (const auto* b = std::get_if<int64_t>(&base)) {
        const auto* e = std::get_if<int64_t>(&exponent.value);
        // A negative integer exponent falls through to the float path, because the result is
        // generally a fraction: 2 to the power of -1 gives 0.5. An overflow in int_pow is an error
        // and does not fall back to floats.
        if (e && *e >= 0) return Value(QTRY(int_pow(*b, *e, call)));
    }
    double b = to_float(base);
    double y = as_float(exponent.value);
    // The bases e and 2 have functions of their own, which avoid a general power. The comparison
    // is exact, so only the double nearest to e, the one the module exports, takes the first path.
    double r = b == std::numbers::e ? std::exp(y) : b == 2.0 ? std::exp2(y) : std::pow(b, y);
    // std::pow returns NaN for a negative base with a fractional exponent, such as -8 to the power
    // of 0.5. Infinite results are not NaN and are returned.
    if (std::isnan(r)) return error_at_span(call, SharedString("the result is not a real number"));
    return Value(r);
}

DiagResult<Value> exp(Arguments args) {
    NodeSpan call = args.span;
    auto exponent = QTRY(expect_positional<SpannedIntOrFloat>(args, "exponent"));
    QTRY(finish_arguments(std::move(args)));
    // Infinite, subnormal and NaN exponents are stopped here with the exponent's own span. A large
    // normal exponent such as 1000.0 passes and yields infinity.
    QTRY(check_exponent(exponent.value, exponent.span));
    double r = std::exp(as_float(exponent.value));
    if (std::isnan(r)) return error_at_span(call, SharedString("the result is not a real number"));
    return Value(r);
}

DiagResult<Value> sqrt(Arguments args) {
    auto value = QTRY(expect_positional<SpannedIntOrFloat>(args, "value"));
    QTRY(finish_arguments(std::move(args)));
    double x = as_float(value.value);
    // NaN does not compare less than zero, so it passes and comes back as NaN. Negative zero
    // passes as well.
    if (x < 0.0)
        return error_at_span(value.span,
                             SharedString("cannot take square root of negative number"));
    return Value(std::sqrt(x));
}

// Computes the root as a power with the exponent 1/index, so a negative index gives the
// reciprocal: index -2 of 4 is 0.5. Positive and negative radicands need separate handling because
// std::pow has no real result for a negative base with a fractional exponent.
DiagResult<Value> root(Arguments args) {
    double radicand = QTRY(expect_positional<FloatOrInt>(args, "radicand"));
    auto index = QTRY(expect_positional<SpannedInt>(args, "index"));
    QTRY(finish_arguments(std::move(args)));
    // This has to precede the division 1.0 / n, which would otherwise produce an infinite
    // exponent.
    if (index.value == 0)
        return error_at_span(index.span, SharedString("cannot take the 0th root of a number"));
    double n = static_cast<double>(index.value);
    // Written as a negated comparison so that NaN also takes this branch and comes out as NaN,
    // instead of reaching the error about negative numbers.
    if (!(radicand < 0.0)) return Value(std::pow(radicand, 1.0 / n));
    // An odd root is symmetric around zero, so the sign is taken out and put back: -8 with index 3
    // becomes the negated cube root of 8, about -2. The test against 0 also works for negative odd
    // indices, whose remainder is -1.
    if (index.value % 2 != 0) return Value(-std::pow(-radicand, 1.0 / n));
    return error_at_span(
        index.span, SharedString("negative numbers do not have a real nth root when n is even"));
}

namespace {

// Shared body of sin, cos and tan, with the function as a template argument. An angle is converted
// to radians, while a bare integer or float is taken to be in radians already.
template <double (*F)(double)>
DiagResult<Value> trig(Arguments args) {
    auto angle = QTRY(expect_positional<AngleOrNumber>(args, "angle"));
    QTRY(finish_arguments(std::move(args)));
    double radians = 0.0;
    if (const auto* a = std::get_if<Angle>(&angle))
        radians = angle_radians(*a);
    else if (const auto* i = std::get_if<int64_t>(&angle))
        radians = static_cast<double>(*i);
    else
        radians = std::get<double>(angle);
    return Value(F(radians));
}

// Shared body of asin and acos, which are real only between -1 and 1. The result is returned as an
// angle and not as a number, unlike the results of trig.
template <double (*F)(double)>
DiagResult<Value> arc(Arguments args) {
    auto value = QTRY(expect_positional<SpannedIntOrFloat>(args, "value"));
    QTRY(finish_arguments(std::move(args)));
    double x = as_float(value.value);
    // Both ends are allowed: 1 gives a quarter turn for asin and zero for acos. NaN fails the
    // comparison, so it is passed on to the function.
    if (std::fabs(x) > 1.0)
        return error_at_span(value.span, SharedString("value must be between -1 and 1"));
    return angle_value(F(x));
}

// Shared body of sinh, cosh and tanh. These are defined for every real number, so there is no
// range check and no span to keep; large inputs to sinh or cosh simply give an infinity.
template <double (*F)(double)>
DiagResult<Value> hyperbolic(Arguments args) {
    double x = QTRY(expect_positional<FloatOrInt>(args, "value"));
    QTRY(finish_arguments(std::move(args)));
    return Value(F(x));
}

// The c_ wrappers each have the plain type double(double) that the templates trig, arc and
// hyperbolic expect. The standard functions are overload sets, and inside calc the same short
// names also denote the script entries.
double c_sin(double x) {
    return std::sin(x);
}
double c_cos(double x) {
    return std::cos(x);
}
double c_tan(double x) {
    return std::tan(x);
}
double c_asin(double x) {
    return std::asin(x);
}
double c_acos(double x) {
    return std::acos(x);
}
double c_sinh(double x) {
    return std::sinh(x);
}
double c_cosh(double x) {
    return std::cosh(x);
}
double c_tanh(double x) {
    return std::tanh(x);
}

}  // namespace

DiagResult<Value> sin(Arguments args) {
    return trig<c_sin>(std::move(args));
}
DiagResult<Value> cos(Arguments args) {
    return trig<c_cos>(std::move(args));
}
DiagResult<Value> tan(Arguments args) {
    return trig<c_tan>(std::move(args));
}
DiagResult<Value> asin(Arguments args) {
    return arc<c_asin>(std::move(args));
}
DiagResult<Value> acos(Arguments args) {
    return arc<c_acos>(std::move(args));
}

// Does not go through arc, because the arctangent accepts every number, including the infinities,
// and needs no range check.
DiagResult<Value> atan(Arguments args) {
    auto value = QTRY(expect_positional<IntOrFloat>(args, "value"));
    QTRY(finish_arguments(std::move(args)));
    return angle_value(std::atan(as_float(value)));
}

// The signs of both coordinates choose the quadrant, which a quotient y/x would lose. x = -1 and y
// = 1 give 135 degrees, while atan of the quotient -1 would give -45.
DiagResult<Value> atan2(Arguments args) {
    auto x = QTRY(expect_positional<IntOrFloat>(args, "x"));
    auto y = QTRY(expect_positional<IntOrFloat>(args, "y"));
    QTRY(finish_arguments(std::move(args)));
    // The language takes x first; the mathematical function y first.
    return angle_value(std::atan2(as_float(y), as_float(x)));
}

DiagResult<Value> sinh(Arguments args) {
    return hyperbolic<c_sinh>(std::move(args));
}
DiagResult<Value> cosh(Arguments args) {
    return hyperbolic<c_cosh>(std::move(args));
}
DiagResult<Value> tanh(Arguments args) {
    return hyperbolic<c_tanh>(std::move(args));
}

// Computes the logarithm in several stages of checking: the value and the base are tested first so
// that errors can point at the argument at fault, and what these tests let through is caught at
// the end by testing the result.
DiagResult<Value> log(Arguments args) {
    NodeSpan call = args.span;
    auto value = QTRY(expect_positional<SpannedIntOrFloat>(args, "value"));
    auto base = QTRY(named_float(args, "base", 10.0));
    QTRY(finish_arguments(std::move(args)));
    double x = as_float(value.value);
    // NaN passes this test, since every ordered comparison with it is false. It then makes the
    // result NaN and is refused by the finite check below.
    if (x <= 0.0) return error_at_span(value.span, SharedString("value must be strictly positive"));
    double b = base.value;
    // Base 1 and negative bases are normal numbers and pass here. They lead to a division by zero
    // or to NaN below, and the finite check on the result refuses them with the span of the call.
    if (!std::isnormal(b))
        return error_at_span(base.span,
                             SharedString("base may not be zero, NaN, infinite, or subnormal"));
    // The dedicated functions are used where they exist because a quotient of two rounded
    // logarithms can miss a whole number slightly, as log(1000)/log(10) does. Other bases use the
    // quotient: base 3 of 9 is log(9)/log(3).
    double r = b == std::numbers::e ? std::log(x)
               : b == 2.0           ? std::log2(x)
               : b == 10.0          ? std::log10(x)
                                    : std::log(x) / std::log(b);
    // An infinite value has an infinite logarithm and is refused here too, which differs from ln.
    if (!std::isfinite(r))
        return error_at_span(call, SharedString("the result is not a real number"));
    return Value(r);
}

DiagResult<Value> ln(Arguments args) {
    auto value = QTRY(expect_positional<SpannedIntOrFloat>(args, "value"));
    QTRY(finish_arguments(std::move(args)));
    double x = as_float(value.value);
    // Zero is refused along with the negative numbers, which keeps negative infinity from being
    // returned.
    if (x <= 0.0) return error_at_span(value.span, SharedString("value must be strictly positive"));
    // The logarithm of infinity is infinity, a real result like any other.
    return Value(std::log(x));
}

// Raises the magnitudes to the power p, adds them up and takes the p-th root. With the default p
// of 2, the values 3 and 4 give 9 + 16 = 25 and then 5.
DiagResult<Value> norm(Arguments args) {
    auto p = QTRY(named_float(args, "p", 2.0));
    auto values = QTRY(take_all_positional<FloatOrInt>(args));
    QTRY(finish_arguments(std::move(args)));
    if (p.value <= 0.0) return error_at_span(p.span, SharedString("p must be greater than zero"));
    // The general formula breaks down for an infinite p, since 1/p becomes 0. The limit of the
    // p-norm is the largest magnitude, which is computed directly.
    if (p.value == std::numeric_limits<double>::infinity()) {
        // By bit pattern: a NaN magnitude is larger than every number.
        uint64_t largest = 0;
        // For nonnegative doubles the bit patterns sort like the numbers themselves, so an integer
        // maximum is enough; fabs has to clear the sign bit first. The start value 0 is the
        // pattern of 0.0, which is the result for an empty list.
        for (double v : values) largest = std::max(largest, std::bit_cast<uint64_t>(std::fabs(v)));
        return Value(std::bit_cast<double>(largest));
    }
    // Negative zero is the neutral element of floating-point addition, so it does not alter the
    // first term. With no values and the default p, the root of -0.0 is std::pow(-0.0, 0.5), which
    // gives 0.0.
    double sum = -0.0;
    for (double v : values) sum += std::pow(std::fabs(v), p.value);
    return Value(std::pow(sum, 1.0 / p.value));
}

// --- Magnitudes, integer functions and rounding -----------------------------

DiagResult<Value> fact(Arguments args) {
    NodeSpan call = args.span;
    int64_t n = (int64_t)QTRY(expect_positional<NonNegativeInt>(args, "number"));
    QTRY(finish_arguments(std::move(args)));
    // The product starts at 1, so 0 and 1 skip the loop and give 1. The largest factorial that
    // fits is 20!; at 21 the multiplication overflows even the unsigned type and ends the loop, so
    // a huge argument costs little.
    uint64_t product = 1;
    for (uint64_t i = 2; i <= static_cast<uint64_t>(n); ++i)
        if (__builtin_mul_overflow(product, i, &product)) return too_large(call);
    if (product > static_cast<uint64_t>(kMaxInt)) return too_large(call);
    return Value(static_cast<int64_t>(product));
}

DiagResult<Value> perm(Arguments args) {
    NodeSpan call = args.span;
    int64_t n = (int64_t)QTRY(expect_positional<NonNegativeInt>(args, "base"));
    int64_t k = (int64_t)QTRY(expect_positional<NonNegativeInt>(args, "numbers"));
    QTRY(finish_arguments(std::move(args)));
    // There is no way to pick more items than exist, so the answer is 0 and not an error. The test
    // also keeps n - k below from becoming negative.
    if (n < k) return Value(int64_t{0});
    uint64_t product = 1;
    // Multiplies the top k factors of n! instead of dividing two factorials, which would overflow
    // sooner. For 5 and 2 the loop runs over 4 and 5 and gives 20; for k = 0 it does not run and
    // leaves 1.
    for (uint64_t i = static_cast<uint64_t>(n - k) + 1; i <= static_cast<uint64_t>(n); ++i)
        if (__builtin_mul_overflow(product, i, &product)) return too_large(call);
    // The unsigned product can lie between 2^63 and 2^64 without tripping the multiplication
    // check, so the signed limit is tested separately before the cast.
    if (product > static_cast<uint64_t>(kMaxInt)) return too_large(call);
    return Value(static_cast<int64_t>(product));
}

// Builds the binomial coefficient factor by factor in unsigned arithmetic, so no factorial is ever
// formed. Like perm, it answers 0 when k is larger than n.
DiagResult<Value> binom(Arguments args) {
    NodeSpan call = args.span;
    int64_t n = (int64_t)QTRY(expect_positional<NonNegativeInt>(args, "n"));
    int64_t k = (int64_t)QTRY(expect_positional<NonNegativeInt>(args, "k"));
    QTRY(finish_arguments(std::move(args)));
    if (n < k) return Value(int64_t{0});
    uint64_t un = static_cast<uint64_t>(n);
    // Choosing k items is the same as leaving out n - k, so the shorter loop is used: 5 over 3
    // runs as 5 over 2. This also makes n over n cost nothing.
    uint64_t j = std::min(static_cast<uint64_t>(k), un - static_cast<uint64_t>(k));
    uint64_t r = 1;
    for (uint64_t i = 0; i < j; ++i) {
        if (__builtin_mul_overflow(r, un - i, &r)) return too_large(call);
        // The division leaves no remainder, because after step i the value is n over i + 1. For 5
        // over 2, r goes 1, 5, 20, 10. Multiplying first is essential for this, and the overflow
        // check therefore applies to the product before it is divided.
        r /= i + 1;
    }
    if (r > static_cast<uint64_t>(kMaxInt)) return too_large(call);
    return Value(static_cast<int64_t>(r));
}

namespace {

// Euclid's steps on signed integers; the final a, not yet made positive.
DiagResult<int64_t> euclid(int64_t a, int64_t b, NodeSpan span) {
    while (b != 0) {
        // The quotient of kMinInt and -1 does not fit int64_t, and C++ leaves the remainder
        // undefined along with it. The test sits inside the loop because a and b change at each
        // step.
        if (a == kMinInt && b == -1) return too_large(span);
        // The remainder takes the sign of a, so the result can be negative: 4 and -2 end with -2.
        // For 12 and 18 the pairs are (18, 12), (12, 6) and (6, 0), which gives 6.
        int64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

}  // namespace

DiagResult<Value> gcd(Arguments args) {
    NodeSpan call = args.span;
    int64_t a = QTRY(positional_int(args, "a"));
    int64_t b = QTRY(positional_int(args, "b"));
    QTRY(finish_arguments(std::move(args)));
    // euclid may return a negative divisor, and the magnitude is the conventional answer. If one
    // argument is zero, the result is the magnitude of the other, and two zeros give 0.
    return Value(wrapping_abs(QTRY(euclid(a, b, call))));
}

DiagResult<Value> lcm(Arguments args) {
    NodeSpan call = args.span;
    int64_t a = QTRY(positional_int(args, "a"));
    int64_t b = QTRY(positional_int(args, "b"));
    QTRY(finish_arguments(std::move(args)));
    // Besides saving work, this handles two zeros, for which euclid returns 0 and the division by
    // m below would fail. Past this line at least one argument is nonzero, so m is too.
    if (a == b) return Value(wrapping_abs(a));
    int64_t m = wrapping_abs(QTRY(euclid(a, b, call)));
    int64_t product = 0;
    // Dividing before multiplying keeps the intermediate value no larger than the result: for 4
    // and 6, m is 2 and the product is 2 * 6 = 12. The division is exact since m divides a, and a
    // single zero argument gives 0.
    if (__builtin_mul_overflow(a / m, b, &product)) return too_large(call);
    return Value(wrapping_abs(product));
}

DiagResult<Value> even(Arguments args) {
    int64_t v = QTRY(positional_int(args, "value"));
    QTRY(finish_arguments(std::move(args)));
    // The lowest bit decides evenness for negative numbers too, as they are stored in two's
    // complement. Zero is even.
    return Value((v & 1) == 0);
}

DiagResult<Value> odd(Arguments args) {
    int64_t v = QTRY(positional_int(args, "value"));
    QTRY(finish_arguments(std::move(args)));
    // Testing the bit avoids the sign of the remainder operator: -3 % 2 is -1, so a comparison
    // with 1 would call -3 even.
    return Value((v & 1) != 0);
}

namespace {

// Shared body of floor, ceil and trunc. F does the rounding for floats and the member function D
// for decimals, and the two must round in the same direction. An integer is returned unchanged, so
// the result is an integer for each of the three kinds.
template <double (*F)(double), Decimal (Decimal::*D)() const>
DiagResult<Value> to_integer(Arguments args) {
    NodeSpan call = args.span;
    auto value = QTRY(expect_positional<IntFloatOrDecimal>(args, "value"));
    QTRY(finish_arguments(std::move(args)));
    if (const auto* i = std::get_if<int64_t>(&value)) return Value(*i);
    // Rounding comes first and the range check second, so the check sees the final whole number.
    // The span is that of the call and not of the value.
    if (const auto* f = std::get_if<double>(&value)) return float_to_int(F(*f), call);
    return decimal_to_int((std::get<Decimal>(value).*D)(), call);
}

// Wrappers with a fixed double signature for use as template arguments of to_integer, in the same
// manner as the c_ functions for the trigonometric entries.
double c_floor(double x) {
    return std::floor(x);
}
double c_ceil(double x) {
    return std::ceil(x);
}
double c_trunc(double x) {
    return std::trunc(x);
}

// Narrows a digit count without wrapping around. A plain cast of 65536 to int16_t would give 0 and
// round to whole numbers, whereas this gives 32767 and still asks for very many digits.
template <class T>
T saturate(int64_t v) {
    return static_cast<T>(
        std::clamp<int64_t>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

}  // namespace

// Floor and trunc differ for negative input: -2.5 becomes -3 here and -2 with trunc.
DiagResult<Value> floor(Arguments args) {
    return to_integer<c_floor, &Decimal::floor>(std::move(args));
}
DiagResult<Value> ceil(Arguments args) {
    return to_integer<c_ceil, &Decimal::ceil>(std::move(args));
}
DiagResult<Value> trunc(Arguments args) {
    return to_integer<c_trunc, &Decimal::trunc>(std::move(args));
}

// Keeps the kind of the input and, for floats, its sign: -2.5 gives -0.5, since trunc cuts toward
// zero. An integer has no fraction and gives the integer 0. Adding the results of trunc and fract
// gives the value back.
DiagResult<Value> fract(Arguments args) {
    auto value = QTRY(expect_positional<IntFloatOrDecimal>(args, "value"));
    QTRY(finish_arguments(std::move(args)));
    if (std::holds_alternative<int64_t>(value)) return Value(int64_t{0});
    if (const auto* f = std::get_if<double>(&value)) return Value(*f - std::trunc(*f));
    return Value(std::get<Decimal>(value).fract());
}

// Unlike floor and ceil, this returns the kind it was given, so a float stays a float even with
// zero digits. A negative digit count rounds to the left of the decimal point.
DiagResult<Value> round(Arguments args) {
    NodeSpan call = args.span;
    auto value = QTRY(expect_positional<IntFloatOrDecimal>(args, "value"));
    auto digits_taken = QTRY(take_named<ExactKind<int64_t>>(args, "digits"));
    QTRY(finish_arguments(std::move(args)));
    int64_t digits = digits_taken.value_or(0);
    if (const auto* i = std::get_if<int64_t>(&value)) {
        // An integer can grow by rounding to a negative digit count, so the helper may have no
        // result to give, and that is reported as an error. The float branch below has no such
        // case to check.
        auto r = round_int_to_digits(*i, saturate<int16_t>(digits));
        if (!r) return too_large(call);
        return Value(*r);
    }
    if (const auto* f = std::get_if<double>(&value))
        return Value(round_to_digits(*f, saturate<int16_t>(digits)));
    // The decimal version takes a wider digit count than the other two, hence the saturation to
    // int32_t.
    auto r = std::get<Decimal>(value).round_to_digits(saturate<int32_t>(digits));
    if (!r) return too_large(call);
    return Value(*r);
}

// --- Division, clamping and extrema ------------------------------------------

namespace {

// Names the operation for the one division routine behind four script functions. Each of the three
// arithmetic kinds has a switch over these values, so a new operation needs a case in all three.
enum class Division { rem, div_euclid, rem_euclid, quo };

// Expects a nonzero divisor, which division has checked. The remaining hazard is kMinInt with -1,
// where the quotient 2^63 does not fit; the quotients report it as an error, and the remainders
// answer 0.
DiagResult<Value> integer_division(Division op, int64_t a, int64_t b, NodeSpan call) {
    switch (op) {
        case Division::rem:
            // Dividing by -1 leaves no remainder, so the answer is known without using the
            // operator, which would be undefined for kMinInt.
            return Value(b == -1 ? int64_t{0} : a % b);
        case Division::div_euclid: {
            if (a == kMinInt && b == -1) return too_large(call);
            int64_t q = a / b;
            // The built-in division cuts toward zero, and a negative remainder means the quotient
            // must move by one so that the remainder becomes nonnegative. For -7 and 2, q goes
            // from -3 to -4 and leaves 1; for -7 and -2, it goes from 3 to 4 and also leaves 1.
            if (a % b < 0) q += b > 0 ? -1 : 1;  // |q| < |a|, so this cannot overflow
            return Value(q);
        }
        case Division::rem_euclid: {
            if (b == -1) return Value(int64_t{0});
            int64_t r = a % b;
            // Adding the magnitude of b once moves the remainder into the range from 0 up to that
            // magnitude: -7 and 3 give -1 and then 2. The sum is unsigned so that b = kMinInt
            // works, whose magnitude 2^63 exists only there; with a = -1 the result is kMaxInt.
            if (r < 0)
                r = static_cast<int64_t>(static_cast<uint64_t>(r) +
                                         static_cast<uint64_t>(wrapping_abs(b)));
            return Value(r);
        }
        case Division::quo:
            if (a == kMinInt && b == -1) return too_large(call);
            return Value(a / b);
    }
    throw InternalError("unknown division");
}

// Mirrors integer_division with floating-point operations, which need no guard against overflow.
// Only quo turns its result into an integer and can therefore fail.
DiagResult<Value> float_division(Division op, double a, double b, NodeSpan call) {
    switch (op) {
        case Division::rem:
            // fmod keeps the sign of the dividend, just as the integer operator does: -7.5 and 2
            // give -1.5.
            return Value(std::fmod(a, b));
        case Division::div_euclid: {
            double q = std::trunc(a / b);
            // The same correction as for integers: -7.5 / 2 is cut to -3, the remainder -1.5 is
            // negative, and the quotient becomes -4. The result stays a float even though it is a
            // whole number.
            if (std::fmod(a, b) < 0.0) q = b > 0.0 ? q - 1.0 : q + 1.0;
            return Value(q);
        }
        case Division::rem_euclid: {
            double r = std::fmod(a, b);
            // For -7.5 and 2 this gives -1.5 + 2 = 0.5. Taking the magnitude of b makes the step
            // work for a negative divisor too.
            return Value(r < 0.0 ? r + std::fabs(b) : r);
        }
        case Division::quo:
            // Rounds down and then converts, so -7.5 and 2 give -4. The conversion refuses
            // quotients of 2^63 or more, which a tiny divisor can produce.
            return float_to_int(std::floor(a / b), call);
    }
    throw InternalError("unknown division");
}

// The checked decimal operations return an empty optional when they have no result, and each one
// has to be tested before use. A failure of the remainder operations is described by too_small, a
// failure of the quotient operations by too_large.
DiagResult<Value> decimal_division(Division op, const Decimal& a, const Decimal& b, NodeSpan call) {
    const Decimal zero;
    auto too_small = [&] {
        return error_at_span(call, SharedString("dividend too small compared to divisor"));
    };
    switch (op) {
        case Division::rem: {
            auto r = a.checked_rem(b);
            if (!r) return too_small();
            return Value(*r);
        }
        case Division::div_euclid: {
            auto q = a.checked_div(b);
            auto r = a.checked_rem(b);
            if (!q || !r) return too_large(call);
            Decimal result = q->trunc();
            // The truncated quotient moves by one when the remainder is negative, as in the other
            // two routines. The step itself is checked, because a quotient at the edge of the
            // decimal range might not be able to move.
            if (*r < zero) {
                auto one = Decimal::from_i64(1);
                auto moved = b > zero ? result.checked_sub(one) : result.checked_add(one);
                if (!moved) return too_large(call);
                result = *moved;
            }
            return Value(result);
        }
        case Division::rem_euclid: {
            auto r = a.checked_rem(b);
            // r is replaced by the outcome of the addition, so the single test below covers a
            // failure of the remainder and of the correction.
            if (r && *r < zero) r = r->checked_add(b.abs());
            if (!r) return too_small();
            return Value(*r);
        }
        case Division::quo: {
            auto q = a.checked_div(b);
            if (!q) return too_large(call);
            return decimal_to_int(q->floor(), call);
        }
    }
    throw InternalError("unknown division");
}

// Common path of the four division entries: read, check for zero, promote, and dispatch by the
// promoted kind. The helpers receive two operands of the same kind and a divisor that is not zero.
DiagResult<Value> division(Division op, Arguments args) {
    NodeSpan call = args.span;
    auto dividend = QTRY(expect_positional<IntFloatOrDecimal>(args, "dividend"));
    auto divisor = QTRY(expect_positional<SpannedNumber>(args, "divisor"));
    QTRY(finish_arguments(std::move(args)));
    // Tested before promotion, so a zero divisor is reported at its own span even if the two kinds
    // do not go together. Float division by zero is refused as well, and no infinity is produced
    // from it.
    if (is_zero(divisor.value))
        return error_at_span(divisor.span, SharedString("divisor must not be zero"));
    auto pair = QTRY(promote_pair(dividend, divisor.value, call));
    if (const auto* p = std::get_if<PromotedPair<int64_t>>(&pair))
        return integer_division(op, p->a, p->b, call);
    if (const auto* p = std::get_if<PromotedPair<double>>(&pair))
        return float_division(op, p->a, p->b, call);
    // The third alternative needs no test: a pair that is neither integer nor float can only be
    // decimal, since a mixture has already returned an error.
    const auto& p = std::get<PromotedPair<Decimal>>(pair);
    return decimal_division(op, p.a, p.b, call);
}

}  // namespace

// The remainder with the sign of the dividend: -7 and 3 give -1 here, while rem_euclid gives 2.
DiagResult<Value> rem(Arguments args) {
    return division(Division::rem, std::move(args));
}
DiagResult<Value> div_euclid(Arguments args) {
    return division(Division::div_euclid, std::move(args));
}
DiagResult<Value> rem_euclid(Arguments args) {
    return division(Division::rem_euclid, std::move(args));
}
DiagResult<Value> quo(Arguments args) {
    return division(Division::quo, std::move(args));
}

namespace {

// max < min in the kind the pair promotes to; a float with a decimal is
// left to the promotion of all three.
bool bounds_reversed(const NumberValue& min, const NumberValue& max) {
    // An answer of false means only that no error is raised here. Comparisons with a NaN bound are
    // false too, and equal bounds are allowed.
    switch (common_kind({&min, &max})) {
        case Common::integer:
            return std::get<int64_t>(max) < std::get<int64_t>(min);
        case Common::floating:
            return to_float(max) < to_float(min);
        case Common::decimal:
            return to_decimal(max) < to_decimal(min);
        case Common::mixed:
            break;
    }
    return false;
}

// Both bounds are inclusive. A NaN value satisfies neither comparison and is returned as it is; so
// is a value compared against NaN bounds.
template <class T>
T clamped(const T& value, const T& min, const T& max) {
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

}  // namespace

DiagResult<Value> clamp(Arguments args) {
    NodeSpan call = args.span;
    auto value = QTRY(expect_positional<IntFloatOrDecimal>(args, "value"));
    auto min = QTRY(expect_positional<IntFloatOrDecimal>(args, "min"));
    auto max = QTRY(expect_positional<SpannedNumber>(args, "max"));
    QTRY(finish_arguments(std::move(args)));
    // The bounds are compared with each other before the value is considered, so reversed bounds
    // are reported even when the value could not be promoted with them.
    if (bounds_reversed(min, max.value))
        return error_at_span(max.span, SharedString("max must be greater than or equal to min"));
    // The result has the kind common to all three operands, not that of the value: clamping 2
    // between 1 and 3.5 gives the float 2.0.
    auto triple = QTRY(promote_triple(value, min, max.value, call));
    return std::visit([](const auto& t) { return Value(clamped(t.a, t.b, t.c)); }, triple);
}

namespace {

// Shared body of min and max. replacing names the comparison outcome for which a later value takes
// over, less for min and greater for max.
DiagResult<Value> extremum(Arguments args, std::partial_ordering replacing) {
    NodeSpan call = args.span;
    auto values = QTRY(take_all_positional<Spanned<AnyValue>>(args));
    QTRY(finish_arguments(std::move(args)));
    // An explicit check, because values.front() below must not be called on an empty list.
    if (values.empty()) return error_at_span(call, SharedString("expected at least one value"));
    Value best = values.front().value;
    for (std::size_t i = 1; i < values.size(); ++i) {
        auto order = compare(values[i].value, best);
        // Values that cannot be compared are reported at the later one, the argument that does not
        // fit the best so far. A single value is returned without any comparison.
        if (!order) return error_at_span(values[i].span, std::move(order).error());
        // An equal value does not replace the current one, so among ties the first argument is
        // returned with its own kind.
        if (*order == replacing) best = values[i].value;
    }
    return best;
}

}  // namespace

MessageResult<std::partial_ordering> compare(const Value& a, const Value& b) {
    // Converts the ordering to std::partial_ordering, the type that extremum compares with
    // replacing; a failed comparison is passed on as its message.
    return std::partial_ordering(QTRY(compare_values(a, b)));
}

DiagResult<Value> min(Arguments args) {
    return extremum(std::move(args), std::partial_ordering::less);
}
DiagResult<Value> max(Arguments args) {
    return extremum(std::move(args), std::partial_ordering::greater);
}

// --- Records -----------------------------------------------------------------

namespace {
// The entries take their arguments over and check the rest themselves.
template <DiagResult<Value> (*F)(Arguments)>
DiagResult<Value> native_by_value(PassContext&, const Context&, Arguments& args) {
    // Adapts an entry to the signature stored in NativeFuncRecord. The two contexts are ignored,
    // since these functions depend on their arguments alone, and args is left moved-from for the
    // caller.
    return F(std::move(args));
}
}  // namespace

namespace {
// Extra words for the rem-euclid record. The array needs static storage because the record may
// refer to it for as long as the program runs.
constexpr std::string_view rem_euclid_keywords[] = {"modulo", "modulus"};

// Parameter lists and return descriptions, built once on first use.
Value default_ten() {
    // The log entry passes the same 10.0 to named_float itself, so both places have to change
    // together. The same goes for the two functions below and the defaults in norm and round.
    return Value(10.0);
}
Value default_two() {
    return Value(2.0);
}
Value default_zero() {
    return Value(int64_t{0});
}

// Used for functions whose result may be any of the three number kinds, depending on the
// arguments. Records store the address of this function, not the description itself.
const AcceptedInput& returns_int_float_or_decimal() {
    static const AcceptedInput input =
        accepted_types({NativeTypeId::int_, NativeTypeId::float_, NativeTypeId::decimal});
    return input;
}

// These types repeat what AbsoluteValue accepts. The list is descriptive, while the entry reads
// its argument through that kind, so the two must be kept in step.
const std::vector<ParameterInfo>& abs_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{
            .name = "value",
            .docs = "The value whose absolute value to calculate.",
            .input = accepted_types({NativeTypeId::int_, NativeTypeId::float_, NativeTypeId::length,
                                     NativeTypeId::angle, NativeTypeId::ratio,
                                     NativeTypeId::fraction, NativeTypeId::decimal}),
            .positional = true,
            .required = true},
    };
    return params;
}

// The exponent is described as int or float, but the rule that a decimal base takes only an
// integer is not expressible in the input types. It is stated in the docs and enforced in pow.
const std::vector<ParameterInfo>& pow_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "base",
                      .docs = "The base of the power.\n\nIf this is a [`decimal`], the exponent "
                              "can only be an [integer]($int).",
                      .input = accepted_types(
                          {NativeTypeId::int_, NativeTypeId::float_, NativeTypeId::decimal}),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "exponent",
                      .docs = "The exponent of the power.",
                      .input = accepted_types({NativeTypeId::int_, NativeTypeId::float_}),
                      .positional = true,
                      .required = true},
    };
    return params;
}

const std::vector<ParameterInfo>& exp_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "exponent",
                      .docs = "The exponent of the power.",
                      .input = accepted_types({NativeTypeId::int_, NativeTypeId::float_}),
                      .positional = true,
                      .required = true},
    };
    return params;
}

// The input types cannot say that the number must not be negative; sqrt checks this itself and
// reports it at the argument.
const std::vector<ParameterInfo>& sqrt_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "value",
                      .docs = "The number whose square root to calculate. Must be non-negative.",
                      .input = accepted_types({NativeTypeId::int_, NativeTypeId::float_}),
                      .positional = true,
                      .required = true},
    };
    return params;
}

// The radicand is described as a float, matching the double that root reads, and the index as an
// integer, since whether it is odd or even decides about negative radicands.
const std::vector<ParameterInfo>& root_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "radicand",
                      .docs = "The expression to take the root of.",
                      .input = AcceptedInput::of_type(NativeTypeId::float_),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "index",
                      .docs = "Which root of the radicand to take.",
                      .input = AcceptedInput::of_type(NativeTypeId::int_),
                      .positional = true,
                      .required = true},
    };
    return params;
}

// The three trigonometric lists differ only in their texts and accept the same kinds as
// AngleOrNumber.
const std::vector<ParameterInfo>& sin_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "angle",
                      .docs = "The angle whose sine to calculate.",
                      .input = accepted_types(
                          {NativeTypeId::int_, NativeTypeId::float_, NativeTypeId::angle}),
                      .positional = true,
                      .required = true},
    };
    return params;
}

const std::vector<ParameterInfo>& cos_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "angle",
                      .docs = "The angle whose cosine to calculate.",
                      .input = accepted_types(
                          {NativeTypeId::int_, NativeTypeId::float_, NativeTypeId::angle}),
                      .positional = true,
                      .required = true},
    };
    return params;
}

const std::vector<ParameterInfo>& tan_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "angle",
                      .docs = "The angle whose tangent to calculate.",
                      .input = accepted_types(
                          {NativeTypeId::int_, NativeTypeId::float_, NativeTypeId::angle}),
                      .positional = true,
                      .required = true},
    };
    return params;
}

// The range from -1 to 1 appears only in the text here and for acos; arc enforces it for both.
const std::vector<ParameterInfo>& asin_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "value",
                      .docs = "The number whose arcsine to calculate. Must be between -1 and 1.",
                      .input = accepted_types({NativeTypeId::int_, NativeTypeId::float_}),
                      .positional = true,
                      .required = true},
    };
    return params;
}

const std::vector<ParameterInfo>& acos_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "value",
                      .docs = "The number whose arccosine to calculate. Must be between -1 and 1.",
                      .input = accepted_types({NativeTypeId::int_, NativeTypeId::float_}),
                      .positional = true,
                      .required = true},
    };
    return params;
}

const std::vector<ParameterInfo>& atan_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "value",
                      .docs = "The number whose arctangent to calculate.",
                      .input = accepted_types({NativeTypeId::int_, NativeTypeId::float_}),
                      .positional = true,
                      .required = true},
    };
    return params;
}

// x is listed before y because the entry reads its positional arguments in that order.
const std::vector<ParameterInfo>& atan2_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "x",
                      .docs = "The X coordinate.",
                      .input = accepted_types({NativeTypeId::int_, NativeTypeId::float_}),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "y",
                      .docs = "The Y coordinate.",
                      .input = accepted_types({NativeTypeId::int_, NativeTypeId::float_}),
                      .positional = true,
                      .required = true},
    };
    return params;
}

const std::vector<ParameterInfo>& sinh_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "value",
                      .docs = "The hyperbolic angle whose hyperbolic sine to calculate.",
                      .input = AcceptedInput::of_type(NativeTypeId::float_),
                      .positional = true,
                      .required = true},
    };
    return params;
}

const std::vector<ParameterInfo>& cosh_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "value",
                      .docs = "The hyperbolic angle whose hyperbolic cosine to calculate.",
                      .input = AcceptedInput::of_type(NativeTypeId::float_),
                      .positional = true,
                      .required = true},
    };
    return params;
}

const std::vector<ParameterInfo>& tanh_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "value",
                      .docs = "The hyperbolic angle whose hyperbolic tangent to calculate.",
                      .input = AcceptedInput::of_type(NativeTypeId::float_),
                      .positional = true,
                      .required = true},
    };
    return params;
}

// The base is named and optional, hence the default and no required flag. Its further limits, such
// as not being infinite or subnormal, are checked in log.
const std::vector<ParameterInfo>& log_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "value",
                      .docs = "The number whose logarithm to calculate. Must be strictly positive.",
                      .input = accepted_types({NativeTypeId::int_, NativeTypeId::float_}),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "base",
                      .docs = "The base of the logarithm. May not be zero.",
                      .input = AcceptedInput::of_type(NativeTypeId::float_),
                      .default_value = &default_ten,
                      .named = true},
    };
    return params;
}

const std::vector<ParameterInfo>& ln_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "value",
                      .docs = "The number whose logarithm to calculate. Must be strictly positive.",
                      .input = accepted_types({NativeTypeId::int_, NativeTypeId::float_}),
                      .positional = true,
                      .required = true},
    };
    return params;
}

const std::vector<ParameterInfo>& fact_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "number",
                      .docs = "The number whose factorial to calculate. Must be non-negative.",
                      .input = AcceptedInput::of_type(NativeTypeId::int_),
                      .positional = true,
                      .required = true},
    };
    return params;
}

// The names base and numbers are the same strings that perm passes to expect_positional, so a
// renamed parameter has to be changed in both places.
const std::vector<ParameterInfo>& perm_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "base",
                      .docs = "The base number. Must be non-negative.",
                      .input = AcceptedInput::of_type(NativeTypeId::int_),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "numbers",
                      .docs = "The number of permutations. Must be non-negative.",
                      .input = AcceptedInput::of_type(NativeTypeId::int_),
                      .positional = true,
                      .required = true},
    };
    return params;
}

const std::vector<ParameterInfo>& binom_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "n",
                      .docs = "The upper coefficient. Must be non-negative.",
                      .input = AcceptedInput::of_type(NativeTypeId::int_),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "k",
                      .docs = "The lower coefficient. Must be non-negative.",
                      .input = AcceptedInput::of_type(NativeTypeId::int_),
                      .positional = true,
                      .required = true},
    };
    return params;
}

// Also serves as the list for lcm, whose entry reads the same two integers named a and b. A change
// to the texts affects both functions.
const std::vector<ParameterInfo>& gcd_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "a",
                      .docs = "The first integer.",
                      .input = AcceptedInput::of_type(NativeTypeId::int_),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "b",
                      .docs = "The second integer.",
                      .input = AcceptedInput::of_type(NativeTypeId::int_),
                      .positional = true,
                      .required = true},
    };
    return params;
}

const std::vector<ParameterInfo>& floor_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "value",
                      .docs = "The number to round down.",
                      .input = accepted_types(
                          {NativeTypeId::int_, NativeTypeId::float_, NativeTypeId::decimal}),
                      .positional = true,
                      .required = true},
    };
    return params;
}

const std::vector<ParameterInfo>& ceil_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "value",
                      .docs = "The number to round up.",
                      .input = accepted_types(
                          {NativeTypeId::int_, NativeTypeId::float_, NativeTypeId::decimal}),
                      .positional = true,
                      .required = true},
    };
    return params;
}

// Shared with fract, which takes the same single number.
const std::vector<ParameterInfo>& trunc_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "value",
                      .docs = "The number to truncate.",
                      .input = accepted_types(
                          {NativeTypeId::int_, NativeTypeId::float_, NativeTypeId::decimal}),
                      .positional = true,
                      .required = true},
    };
    return params;
}

// digits is named and defaults to 0, the value that round itself falls back to when the argument
// is absent.
const std::vector<ParameterInfo>& round_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "value",
                      .docs = "The number to round.",
                      .input = accepted_types(
                          {NativeTypeId::int_, NativeTypeId::float_, NativeTypeId::decimal}),
                      .positional = true,
                      .required = true},
        ParameterInfo{
            .name = "digits",
            .docs = "If positive, the number of decimal places.\n\nIf negative, the number of "
                    "significant integer digits that should be\nremoved before the decimal point.",
            .input = AcceptedInput::of_type(NativeTypeId::int_),
            .default_value = &default_zero,
            .named = true},
    };
    return params;
}

const std::vector<ParameterInfo>& clamp_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "value",
                      .docs = "The number to clamp.",
                      .input = accepted_types(
                          {NativeTypeId::int_, NativeTypeId::float_, NativeTypeId::decimal}),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "min",
                      .docs = "The inclusive minimum value.",
                      .input = accepted_types(
                          {NativeTypeId::int_, NativeTypeId::float_, NativeTypeId::decimal}),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "max",
                      .docs = "The inclusive maximum value.",
                      .input = accepted_types(
                          {NativeTypeId::int_, NativeTypeId::float_, NativeTypeId::decimal}),
                      .positional = true,
                      .required = true},
    };
    return params;
}

// Accepts values of any type, as whether they can be compared is found out only in extremum. The
// rule that the list must not be empty is enforced there too.
const std::vector<ParameterInfo>& min_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{
            .name = "values",
            .docs = "The sequence of values from which to extract the minimum.\nMust not be empty.",
            .input = AcceptedInput::any(),
            .positional = true,
            .variadic = true,
            .required = true},
    };
    return params;
}

const std::vector<ParameterInfo>& max_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{
            .name = "values",
            .docs = "The sequence of values from which to extract the maximum.\nMust not be empty.",
            .input = AcceptedInput::any(),
            .positional = true,
            .variadic = true,
            .required = true},
    };
    return params;
}

const std::vector<ParameterInfo>& even_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "value",
                      .docs = "The number to check for evenness.",
                      .input = AcceptedInput::of_type(NativeTypeId::int_),
                      .positional = true,
                      .required = true},
    };
    return params;
}

const std::vector<ParameterInfo>& odd_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "value",
                      .docs = "The number to check for oddness.",
                      .input = AcceptedInput::of_type(NativeTypeId::int_),
                      .positional = true,
                      .required = true},
    };
    return params;
}

// Shared with rem_euclid, which is the other function returning a remainder and takes the same two
// operands.
const std::vector<ParameterInfo>& rem_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "dividend",
                      .docs = "The dividend of the remainder.",
                      .input = accepted_types(
                          {NativeTypeId::int_, NativeTypeId::float_, NativeTypeId::decimal}),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "divisor",
                      .docs = "The divisor of the remainder.",
                      .input = accepted_types(
                          {NativeTypeId::int_, NativeTypeId::float_, NativeTypeId::decimal}),
                      .positional = true,
                      .required = true},
    };
    return params;
}

const std::vector<ParameterInfo>& div_euclid_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "dividend",
                      .docs = "The dividend of the division.",
                      .input = accepted_types(
                          {NativeTypeId::int_, NativeTypeId::float_, NativeTypeId::decimal}),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "divisor",
                      .docs = "The divisor of the division.",
                      .input = accepted_types(
                          {NativeTypeId::int_, NativeTypeId::float_, NativeTypeId::decimal}),
                      .positional = true,
                      .required = true},
    };
    return params;
}

const std::vector<ParameterInfo>& quo_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "dividend",
                      .docs = "The dividend of the quotient.",
                      .input = accepted_types(
                          {NativeTypeId::int_, NativeTypeId::float_, NativeTypeId::decimal}),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "divisor",
                      .docs = "The divisor of the quotient.",
                      .input = accepted_types(
                          {NativeTypeId::int_, NativeTypeId::float_, NativeTypeId::decimal}),
                      .positional = true,
                      .required = true},
    };
    return params;
}

// p is named and values is variadic, so a call such as norm(3, 4) leaves p at its default and
// treats both numbers as values.
const std::vector<ParameterInfo>& norm_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "p",
                      .docs = "The p value to calculate the p-norm of.",
                      .input = AcceptedInput::of_type(NativeTypeId::float_),
                      .default_value = &default_two,
                      .named = true},
        ParameterInfo{.name = "values",
                      .docs = "The sequence of values from which to calculate the p-norm.\nReturns "
                              "`0.0` if empty.",
                      .input = AcceptedInput::of_type(NativeTypeId::float_),
                      .positional = true,
                      .variadic = true,
                      .required = true},
    };
    return params;
}

}  // namespace

// Defines one record from an entry's identifier. The name is passed separately because script
// names may contain a hyphen, as in div-euclid, which an identifier cannot. params and returns
// receive the addresses of functions, so the lists are not built until someone calls them.
#define QUOREL_CALC_RECORD(ident, NAME, TITLE, DOCS, PARAMS, RETURNS)             \
    const NativeFuncRecord ident##_record{.name = NAME,                           \
                                          .title = TITLE,                         \
                                          .docs = DOCS,                           \
                                          .call = &native_by_value<&calc::ident>, \
                                          .params = &PARAMS,                      \
                                          .returns = &RETURNS};

// The result of abs is described as any type because it has the kind of the argument, which may be
// a length or a ratio as well as a number.
QUOREL_CALC_RECORD(abs, "abs", "Absolute", "Calculates the absolute value of a numeric value.",
                   abs_params, returns_any)
QUOREL_CALC_RECORD(pow, "pow", "Power", "Raises a value to some exponent.", pow_params,
                   returns_int_float_or_decimal)
QUOREL_CALC_RECORD(exp, "exp", "Exponential", "Raises a value to some exponent of e.", exp_params,
                   returns_type<NativeTypeId::float_>)
QUOREL_CALC_RECORD(sqrt, "sqrt", "Square Root", "Calculates the square root of a number.",
                   sqrt_params, returns_type<NativeTypeId::float_>)
QUOREL_CALC_RECORD(root, "root", "Root", "Calculates the real nth root of a number.", root_params,
                   returns_type<NativeTypeId::float_>)
QUOREL_CALC_RECORD(sin, "sin", "Sine", "Calculates the sine of an angle.", sin_params,
                   returns_type<NativeTypeId::float_>)
QUOREL_CALC_RECORD(cos, "cos", "Cosine", "Calculates the cosine of an angle.", cos_params,
                   returns_type<NativeTypeId::float_>)
QUOREL_CALC_RECORD(tan, "tan", "Tangent", "Calculates the tangent of an angle.", tan_params,
                   returns_type<NativeTypeId::float_>)
QUOREL_CALC_RECORD(asin, "asin", "Arcsine", "Calculates the arcsine of a number.", asin_params,
                   returns_type<NativeTypeId::angle>)
QUOREL_CALC_RECORD(acos, "acos", "Arccosine", "Calculates the arccosine of a number.", acos_params,
                   returns_type<NativeTypeId::angle>)
QUOREL_CALC_RECORD(atan, "atan", "Arctangent", "Calculates the arctangent of a number.",
                   atan_params, returns_type<NativeTypeId::angle>)
QUOREL_CALC_RECORD(atan2, "atan2", "Four-quadrant Arctangent",
                   "Calculates the four-quadrant arctangent of a coordinate.", atan2_params,
                   returns_type<NativeTypeId::angle>)
QUOREL_CALC_RECORD(sinh, "sinh", "Hyperbolic Sine",
                   "Calculates the hyperbolic sine of a hyperbolic angle.", sinh_params,
                   returns_type<NativeTypeId::float_>)
QUOREL_CALC_RECORD(cosh, "cosh", "Hyperbolic Cosine",
                   "Calculates the hyperbolic cosine of a hyperbolic angle.", cosh_params,
                   returns_type<NativeTypeId::float_>)
QUOREL_CALC_RECORD(tanh, "tanh", "Hyperbolic Tangent",
                   "Calculates the hyperbolic tangent of a hyperbolic angle.", tanh_params,
                   returns_type<NativeTypeId::float_>)
QUOREL_CALC_RECORD(log, "log", "Logarithm", "Calculates the logarithm of a number.", log_params,
                   returns_type<NativeTypeId::float_>)
QUOREL_CALC_RECORD(ln, "ln", "Natural Logarithm", "Calculates the natural logarithm of a number.",
                   ln_params, returns_type<NativeTypeId::float_>)
QUOREL_CALC_RECORD(fact, "fact", "Factorial", "Calculates the factorial of a number.", fact_params,
                   returns_type<NativeTypeId::int_>)
QUOREL_CALC_RECORD(perm, "perm", "Permutation", "Calculates a permutation.", perm_params,
                   returns_type<NativeTypeId::int_>)
QUOREL_CALC_RECORD(binom, "binom", "Binomial", "Calculates a binomial coefficient.", binom_params,
                   returns_type<NativeTypeId::int_>)
QUOREL_CALC_RECORD(gcd, "gcd", "Greatest Common Divisor",
                   "Calculates the greatest common divisor of two integers.", gcd_params,
                   returns_type<NativeTypeId::int_>)
QUOREL_CALC_RECORD(lcm, "lcm", "Least Common Multiple",
                   "Calculates the least common multiple of two integers.", gcd_params,
                   returns_type<NativeTypeId::int_>)
QUOREL_CALC_RECORD(floor, "floor", "Floor", "Rounds a number down to the nearest integer.",
                   floor_params, returns_type<NativeTypeId::int_>)
QUOREL_CALC_RECORD(ceil, "ceil", "Ceil", "Rounds a number up to the nearest integer.", ceil_params,
                   returns_type<NativeTypeId::int_>)
QUOREL_CALC_RECORD(trunc, "trunc", "Truncate", "Returns the integer part of a number.",
                   trunc_params, returns_type<NativeTypeId::int_>)
QUOREL_CALC_RECORD(fract, "fract", "Fractional", "Returns the fractional part of a number.",
                   trunc_params, returns_int_float_or_decimal)
QUOREL_CALC_RECORD(round, "round", "Round", "Rounds a number to the nearest integer.", round_params,
                   returns_int_float_or_decimal)
QUOREL_CALC_RECORD(clamp, "clamp", "Clamp", "Clamps a number between a minimum and maximum value.",
                   clamp_params, returns_int_float_or_decimal)
QUOREL_CALC_RECORD(min, "min", "Minimum", "Determines the minimum of a sequence of values.",
                   min_params, returns_any)
QUOREL_CALC_RECORD(max, "max", "Maximum", "Determines the maximum of a sequence of values.",
                   max_params, returns_any)
QUOREL_CALC_RECORD(even, "even", "Even", "Determines whether an integer is even.", even_params,
                   returns_type<NativeTypeId::bool_>)
QUOREL_CALC_RECORD(odd, "odd", "Odd", "Determines whether an integer is odd.", odd_params,
                   returns_type<NativeTypeId::bool_>)
QUOREL_CALC_RECORD(rem, "rem", "Remainder", "Calculates the remainder of two numbers.", rem_params,
                   returns_int_float_or_decimal)
QUOREL_CALC_RECORD(div_euclid, "div-euclid", "Euclidean Division",
                   "Performs euclidean division of two numbers.", div_euclid_params,
                   returns_int_float_or_decimal)
const NativeFuncRecord rem_euclid_record{
    .name = "rem-euclid",
    .title = "Euclidean Remainder",
    .docs = "This calculates the least nonnegative remainder of a division.",
    .keywords = rem_euclid_keywords,
    .call = &native_by_value<&calc::rem_euclid>,
    .params = &rem_params,
    .returns = &returns_int_float_or_decimal};
// The macro has no parameter for keywords, which is why the rem_euclid record above is written out
// in full. quo is described as returning an integer because all three arithmetic kinds convert its
// result to one.
QUOREL_CALC_RECORD(quo, "quo", "Quotient",
                   "Calculates the quotient (floored division) of two numbers.", quo_params,
                   returns_type<NativeTypeId::int_>)
QUOREL_CALC_RECORD(norm, "norm", "𝑝-Norm", "Calculates the p-norm of a sequence of values.",
                   norm_params, returns_type<NativeTypeId::float_>)

#undef QUOREL_CALC_RECORD

}  // namespace calc

// Collects the records and constants in a fresh scope and wraps that in a module named calc. Each
// call builds a new scope, while the table of records is shared.
Module build_calc_module() {
    // A record becomes part of the module only by being listed here, so a new function needs both
    // a record and an entry in this table.
    static const NativeFuncRecord* const functions[] = {
        &calc::abs_record,        &calc::pow_record,        &calc::exp_record,
        &calc::sqrt_record,       &calc::root_record,       &calc::sin_record,
        &calc::cos_record,        &calc::tan_record,        &calc::asin_record,
        &calc::acos_record,       &calc::atan_record,       &calc::atan2_record,
        &calc::sinh_record,       &calc::cosh_record,       &calc::tanh_record,
        &calc::log_record,        &calc::ln_record,         &calc::fact_record,
        &calc::perm_record,       &calc::binom_record,      &calc::gcd_record,
        &calc::lcm_record,        &calc::floor_record,      &calc::ceil_record,
        &calc::trunc_record,      &calc::fract_record,      &calc::round_record,
        &calc::clamp_record,      &calc::min_record,        &calc::max_record,
        &calc::even_record,       &calc::odd_record,        &calc::rem_record,
        &calc::div_euclid_record, &calc::rem_euclid_record, &calc::quo_record,
        &calc::norm_record,
    };
    Scope scope;
    scope.clear_category();
    scope.set_deduplicate(false);
    for (const auto* record : functions) scope.define_native_function(*record);
    // The constants are plain floats, and e is the same double that pow and log compare with, so
    // passing it as a base selects their dedicated branches. Their names must not collide with
    // those of the functions, as all are defined in one scope.
    const std::pair<std::string_view, double> constants[] = {
        {"inf", std::numeric_limits<double>::infinity()},
        {"pi", std::numbers::pi},
        {"tau", 2.0 * std::numbers::pi},
        {"e", std::numbers::e},
    };
    for (const auto& [name, value] : constants) scope.define_binding(name, Binding(Value(value)));
    // The scope is moved into the module, so all definitions have to be made before this line.
    return module_with_name(module_new_from_scope(std::move(scope)), SharedString("calc"));
}

}  // namespace quorel
