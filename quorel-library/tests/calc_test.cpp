/*
 * Tests the calc module: what its scope binds, what its function records declare, and what the
 * functions return or report. Most tests are tables of Case rows. For each row, run builds the
 * argument list with list, calls the function and compares the text that show makes of the result.
 * As the arguments have distinct spans, that text pins down where an error is reported as well as
 * what it says.
 */
#include "quorel/foundations/calc.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/repr.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace quorel {
namespace {

// Argument k has its value at 10·k; the whole list sits at 900.
NodeSpan value_span(std::size_t k) {
    return NodeSpan::from_range(syntax::FileId{1}, 10 * k, 10 * k + 1);
}
const NodeSpan kCall = NodeSpan::from_range(syntax::FileId{1}, 900, 901);

// The converting constructor lets a table row write I(2) for a positional argument and {"base",
// I(2)} for a named one.
struct Arg {
    std::optional<SharedString> name;
    Value value;
    Arg(Value v) : value(std::move(v)) {}  // NOLINT: positional by default
    Arg(std::string_view n, Value v) : name(SharedString(n)), value(std::move(v)) {}
};

// Named arguments are numbered along with positional ones, so in {I(2), {"base", I(0)}} the base
// is argument 1 and its errors show as @1.
Arguments list(std::vector<Arg> args) {
    SharedVector<ArgumentItem> items;
    for (std::size_t k = 0; k < args.size(); ++k)
        items.push_back({args[k].name, args[k].value, value_span(k), value_span(k)});
    return Arguments::from_items(kCall, std::move(items));
}

// The kind matters as much as the number: I(2) and F(2.0) take different paths in many rows below.
Value I(int64_t v) {
    return Value(v);
}
Value F(double v) {
    return Value(v);
}
// The text is parsed as written, so trailing zeros count: 342.440 is expected back with all three
// decimals. It must be a valid decimal, because the parse result is dereferenced.
Value D(std::string_view text) {
    return Value(*Decimal::parse(text));
}
Value S(std::string_view text) {
    return Value(SharedString(text));
}
// Uses the same formula as the expected values, so Deg(-90) and 90 * pi / 180 agree to the last
// printed digit.
Value Deg(double deg) {
    return Value(Angle::rad(deg * std::numbers::pi / 180.0));
}
// Both parts are set separately because their signs decide whether abs can work on a length.
Value Len(double abs, double em) {
    return Value(Length{AbsoluteLength::raw(abs), EmLength::from(em)});
}

// This value has no positive counterpart in int64_t, so negating it or dividing it by -1
// overflows. Many edge rows below rest on that.
const int64_t kMin = std::numeric_limits<int64_t>::min();
const double kInf = std::numeric_limits<double>::infinity();

// Turns a span back into the label used in the tables. Arguments 0 to 7 are recognised; a table
// row with more would show "?" for errors on the later ones.
std::string where(NodeSpan span) {
    if (span == kCall) return "call";
    if (span == NodeSpan::detached()) return "detached";
    for (std::size_t k = 0; k < 8; ++k)
        if (span == value_span(k)) return std::to_string(k);
    return "?";
}

// "int 8", "float 0.5", "decimal 6.25", "angle 0.785…", "bool true", or
// "message @span" for each error, joined by " | "; a hint adds " +hint".
std::string show(const DiagResult<Value>& result) {
    if (!result) {
        std::string out;
        for (const auto& d : result.error()) {
            if (!out.empty()) out += " | ";
            out += d.message.str() + " @" + where(d.span);
            if (!d.hints.empty()) out += " +hint";
        }
        return out;
    }
    const Value& v = *result;
    // The prefix keeps integer 3 and float 3 apart, since fmt prints the float 3.0 as "3". It
    // prints the shortest digits that read back as the same double, and keeps the sign of -0.
    if (const auto* i = v.get_if<int64_t>()) return fmt::format("int {}", *i);
    if (const auto* f = v.get_if<double>()) return fmt::format("float {}", *f);
    if (const auto* d = v.get_if<Decimal>()) return "decimal " + d->to_plain_string();
    if (const auto* a = v.get_if<Angle>()) return fmt::format("angle {}", a->to_rad());
    if (const auto* b = v.get_if<bool>()) return *b ? "bool true" : "bool false";
    if (const auto* l = v.get_if<Length>())
        return fmt::format("length {} {}", l->abs.to_raw(), l->em.get());
    if (const auto* s = v.get_if<SharedString>()) return "str " + s->str();
    // Value kinds without a branch above share this text, so a row cannot tell them apart.
    return "other";
}

// The function pointer takes only the argument list, so rows call the functions directly, without
// the engine and context a record's call needs.
struct Case {
    DiagResult<Value> (*fn)(Arguments);
    std::vector<Arg> args;
    std::string expected;
};

void run(const std::vector<Case>& cases) {
    // A mismatch does not stop the loop, so one run lists every failing row. The index counts rows
    // from 0 and is what identifies the row, since the reported source line is the same for all.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(show(cases[i].fn(list(cases[i].args))), cases[i].expected) << "case " << i;
}

TEST(CalcModule, ScopeOrderConstantsAndEntries) {
    Module module = build_calc_module();
    EXPECT_EQ(module.name.view(), "calc");
    std::vector<std::string> names;
    for (const auto& entry : module.scope().entries()) names.push_back(entry.name.str());
    const std::vector<std::string> expected = {
        "abs",   "pow",   "exp",   "sqrt", "root",  "sin",  "cos",        "tan",        "asin",
        "acos",  "atan",  "atan2", "sinh", "cosh",  "tanh", "log",        "ln",         "fact",
        "perm",  "binom", "gcd",   "lcm",  "floor", "ceil", "trunc",      "fract",      "round",
        "clamp", "min",   "max",   "even", "odd",   "rem",  "div-euclid", "rem-euclid", "quo",
        "norm",  "inf",   "pi",    "tau",  "e"};
    // Vectors are compared element by element, so the order of definition is checked too, not just
    // the set of names.
    EXPECT_EQ(names, expected);

    auto constant = [&](std::string_view name) {
        const Binding* b = module.scope().get(name);
        EXPECT_FALSE(b->category.has_value());
        EXPECT_EQ(b->span, NodeSpan::detached());
        return b->value.get<double>();
    };
    EXPECT_EQ(constant("inf"), kInf);
    // Exact equality is intended: the literals here have enough digits to identify a single
    // double.
    EXPECT_EQ(constant("pi"), 3.141592653589793);
    EXPECT_EQ(constant("tau"), 6.283185307179586);
    EXPECT_EQ(constant("e"), 2.718281828459045);

    // Every bound function can be called through its record.
    for (const auto& entry : module.scope().entries()) {
        // Skips the constants, which have no record.
        if (!entry.binding.value.is<Function>()) continue;
        // std::get throws if the function is not a native one, which fails the test.
        const auto* record =
            std::get<const NativeFuncRecord*>(entry.binding.value.get<Function>().repr);
        EXPECT_EQ(record->name, entry.name.view());
        EXPECT_NE(record->call, nullptr) << record->name;
        EXPECT_FALSE(entry.binding.category.has_value());
    }
    EXPECT_EQ(calc::rem_euclid_record.keywords.size(), 2u);
    // A default engine and context are enough here, as pow works from its arguments alone: 2 to
    // the power 10 is 1024.
    PassContext engine;
    Context context;
    Arguments args = list({I(2), I(10)});
    EXPECT_EQ(show(calc::pow_record.call(engine, context, args)), "int 1024");
}

// The docs view lists each function's parameters and result from its record.
std::string signature(const NativeFuncRecord& record) {
    // Builds "name:types" per parameter, followed by ".." if variadic and "=default" if named,
    // then an arrow and the result types. The default is printed as its repr, hence 10.0 for the
    // base of log.
    std::string out;
    auto types = [](const AcceptedInput& input) {
        // Handled before the walk, so an input that takes anything prints as one word rather than
        // a list of types.
        if (input.kind() == AcceptedInput::Kind::Any) return std::string("any");
        std::string names;
        walk_accepted_input(input, [&](const AcceptedInput& entry) {
            if (!names.empty()) names += "|";
            names += entry.type().name;
        });
        return names;
    };
    for (const ParameterInfo& p : record.params()) {
        out += std::string(p.name) + ":" + types(p.input);
        if (p.variadic) out += "..";
        if (p.named) out += "=" + repr_value(p.default_value()).str();
        out += " ";
    }
    return out + "-> " + types(record.returns());
}

TEST(CalcModule, RecordsListParametersAndResults) {
    Module module = build_calc_module();
    for (const auto& entry : module.scope().entries()) {
        if (!entry.binding.value.is<Function>()) continue;
        const auto* record =
            std::get<const NativeFuncRecord*>(entry.binding.value.get<Function>().repr);
        // These two must be ASSERT: the pointers are called further on, and a null one has to end
        // the test first.
        ASSERT_NE(record->params, nullptr) << record->name;
        ASSERT_NE(record->returns, nullptr) << record->name;
        for (const ParameterInfo& p : record->params())
            EXPECT_FALSE(p.docs.empty()) << record->name;
    }
    EXPECT_EQ(signature(calc::abs_record),
              "value:int|float|length|angle|ratio|fraction|decimal -> any");
    EXPECT_EQ(signature(calc::pow_record),
              "base:int|float|decimal exponent:int|float -> int|float|decimal");
    EXPECT_EQ(signature(calc::log_record), "value:int|float base:float=10.0 -> float");
    EXPECT_EQ(signature(calc::round_record),
              "value:int|float|decimal digits:int=0 -> int|float|decimal");
    EXPECT_EQ(signature(calc::norm_record), "p:float=2.0 values:float.. -> float");
    EXPECT_EQ(signature(calc::max_record), "values:any.. -> any");
    EXPECT_EQ(signature(calc::atan2_record), "x:int|float y:int|float -> angle");
    EXPECT_EQ(signature(calc::even_record), "value:int -> bool");
    // Shared lists: lcm takes gcd's, fract trunc's, rem-euclid rem's.
    EXPECT_EQ(&calc::lcm_record.params(), &calc::gcd_record.params());
    // Addresses are compared, so two equal but separate lists would fail.
    EXPECT_EQ(&calc::fract_record.params(), &calc::trunc_record.params());
    EXPECT_EQ(&calc::rem_euclid_record.params(), &calc::rem_record.params());
}

// A missing argument has no span of its own and is reported at the call, while a surplus or
// mistyped one is reported at its own position. The base of log is accepted by name only, so a
// second positional value is surplus.
TEST(CalcArguments, ReadingOrderAndErrors) {
    // When a name is given twice the last one counts: digits 0 turns 2.5 into 3, where digits 1
    // would have left 2.5. The variadic values of norm are read to the end, so both bad ones are
    // reported, unlike the fixed parameters of pow.
    run({
        {calc::abs, {}, "missing argument: value @call"},
        {calc::abs, {I(1), I(2)}, "unexpected argument @1"},
        {calc::pow, {I(2)}, "missing argument: exponent @call"},
        {calc::sin, {S("a")}, "expected integer, float, or angle, found string @0"},
        {calc::sqrt, {D("2")}, "expected integer or float, found decimal @0 +hint"},
        {calc::log, {I(100), I(10)}, "unexpected argument @1"},
        {calc::log, {I(8), {"base", I(2)}}, "float 3"},
        {calc::round, {F(2.5), {"digits", I(1)}, {"digits", I(0)}}, "float 3"},
        {calc::fact, {I(-1)}, "number must be at least zero @0"},
        {calc::gcd, {I(1)}, "missing argument: b @call"},
        // The first failure ends the call: the exponent is never read.
        {calc::pow, {S("x"), S("y")}, "expected integer, float, or decimal, found string @0"},
        {calc::norm,
         {I(1), S("a"), S("b")},
         "expected float, found string @1 | expected float, found string @2"},
    });
}

// Integer powers stay integers unless the exponent is negative: 2 to the -1 gives the float 0.5.
// The range is used in full, as -2 to the 63 is exactly the smallest int64_t while 2 to the 63 is
// one past the largest. Zero to the zero is refused in each kind, including -0.0 and 0.00.
TEST(CalcPowers, PowAndExp) {
    // Integer exponents must fit 32 bits: 2147483648 is one too many and -2147483649 one too few.
    // Bad exponents are reported at the argument, bad results at the call. Zero to the -1 is
    // infinity for integers, but an error for decimals, which have no infinity. A base equal to e
    // must match std::exp exactly.
    run({
        {calc::pow, {I(2), I(3)}, "int 8"},
        {calc::pow, {I(2), I(-1)}, "float 0.5"},
        {calc::pow, {I(2), F(0.5)}, "float 1.4142135623730951"},
        {calc::pow, {I(-2), I(63)}, "int -9223372036854775808"},
        {calc::pow, {I(2), I(63)}, "the result is too large @call"},
        {calc::pow, {I(0), I(0)}, "zero to the power of zero is undefined @call"},
        {calc::pow, {I(0), F(0.0)}, "zero to the power of zero is undefined @call"},
        {calc::pow, {F(-0.0), I(0)}, "zero to the power of zero is undefined @call"},
        {calc::pow, {D("0.00"), I(0)}, "zero to the power of zero is undefined @call"},
        {calc::pow, {I(0), I(-1)}, "float inf"},
        {calc::pow, {I(2), I(2147483648)}, "exponent is too large @1"},
        {calc::pow, {I(2), F(kInf)}, "exponent may not be infinite, subnormal, or NaN @1"},
        {calc::pow, {I(2), F(5e-324)}, "exponent may not be infinite, subnormal, or NaN @1"},
        {calc::pow, {I(-8), F(1.0 / 3.0)}, "the result is not a real number @call"},
        {calc::pow, {D("2.5"), I(2)}, "decimal 6.25"},
        {calc::pow,
         {D("2"), F(0.5)},
         "cannot apply this operation to a decimal and a float @call +hint"},
        {calc::pow,
         {D("0"), F(0.5)},
         "cannot apply this operation to a decimal and a float @call +hint"},
        {calc::pow, {D("0"), I(-1)}, "the result is too large @call"},
        {calc::pow, {F(std::numbers::e), I(2)}, fmt::format("float {}", std::exp(2.0))},
        {calc::exp, {I(1)}, "float 2.718281828459045"},
        {calc::exp, {I(1000)}, "float inf"},
        {calc::exp, {F(std::nan(""))}, "exponent may not be infinite, subnormal, or NaN @0"},
        {calc::exp, {I(-2147483649)}, "exponent is too large @0"},
    });
}

// Negative zero does not count as negative for sqrt and keeps its sign. A negative index gives the
// reciprocal, so the root of 4 with index -2 is 0.5. An even index on a negative number is
// reported at the index, argument 1, not at the number.
TEST(CalcPowers, RootsAndLogarithms) {
    // A zero base is refused at the base itself, while bases 1 and -2 get through that check and
    // fail on the result, reported at the call. With both value and base bad, the value is
    // reported, which fixes the order of the checks.
    run({
        {calc::sqrt, {F(-0.0)}, "float -0"},
        {calc::sqrt, {I(16)}, "float 4"},
        {calc::sqrt, {I(-1)}, "cannot take square root of negative number @0"},
        {calc::root, {F(-27.0), I(3)}, "float -3"},
        {calc::root, {F(4.0), I(-2)}, "float 0.5"},
        {calc::root, {I(8), I(3)}, "float 2"},
        {calc::root,
         {F(-16.0), I(4)},
         "negative numbers do not have a real nth root when n is even @1"},
        {calc::root, {F(16.0), I(0)}, "cannot take the 0th root of a number @1"},
        {calc::log, {I(100)}, "float 2"},
        {calc::log, {I(2), {"base", I(1)}}, "the result is not a real number @call"},
        {calc::log, {I(2), {"base", F(-2.0)}}, "the result is not a real number @call"},
        {calc::log, {I(2), {"base", I(0)}}, "base may not be zero, NaN, infinite, or subnormal @1"},
        {calc::log, {I(0)}, "value must be strictly positive @0"},
        {calc::log, {F(-1.0), {"base", I(0)}}, "value must be strictly positive @0"},
        {calc::ln, {F(std::numbers::e)}, "float 1"},
        {calc::ln, {F(kInf)}, "float inf"},
        {calc::ln, {I(-3)}, "value must be strictly positive @0"},
    });
}

// The double nearest pi/2 is not exactly the pole, so tan of 90 degrees is a huge finite number,
// taken here from std::tan. atan2 takes x before y, the reverse of std::atan2; the row with -2 and
// -3 would catch a swap, the row with two ones would not.
TEST(CalcPowers, AnglesAndNorm) {
    // With the default p of 2 the squares 1 + 4 + 9 + 0.25 add up to 14.25, whose root is 3.7749.
    // An infinite p picks the largest magnitude, 5. With no values, p = 1 gives -0 and p = 2 gives
    // 0, just as raising -0 to the power 1/p does.
    run({
        {calc::sin, {Deg(90)}, "float 1"},
        {calc::cos, {I(0)}, "float 1"},
        {calc::tan, {Deg(90)}, fmt::format("float {}", std::tan(std::numbers::pi / 2))},
        {calc::asin, {I(2)}, "value must be between -1 and 1 @0"},
        {calc::asin, {I(1)}, fmt::format("angle {}", std::numbers::pi / 2)},
        {calc::acos, {F(std::nan(""))}, "angle 0"},
        {calc::atan2, {I(1), I(1)}, fmt::format("angle {}", std::numbers::pi / 4)},
        {calc::atan2, {I(-2), I(-3)}, fmt::format("angle {}", std::atan2(-3.0, -2.0))},
        {calc::sinh, {I(1000)}, "float inf"},
        {calc::norm, {I(1), I(2), I(-3), F(0.5)}, "float 3.774917217635375"},
        {calc::norm, {{"p", I(3)}, I(1), I(2)}, fmt::format("float {}", std::pow(9.0, 1.0 / 3))},
        {calc::norm, {{"p", F(kInf)}, I(1), I(-5), I(3)}, "float 5"},
        {calc::norm, {{"p", I(0)}, I(1)}, "p must be greater than zero @0"},
        {calc::norm, {}, "float 0"},
        {calc::norm, {{"p", I(1)}}, "float -0"},
    });
}

// A length whose two parts differ in sign has no fixed sign, since that depends on the font size,
// so abs refuses it. 20 is the largest argument whose factorial fits int64_t. Choosing or
// arranging more items than there are gives 0, and arranging none gives 1.
TEST(CalcIntegers, MagnitudesAndCombinatorics) {
    // gcd and lcm ignore signs: -12 and 18 give 6, -4 and 6 give 12. The lcm of
    // 4611686018427387904, which is 2 to the 62, and 3 would be three times that and overflows.
    // The odd row uses -3 because -3 % 2 is -1 in C++, so a test for a remainder of 1 would miss
    // it.
    run({
        {calc::abs, {I(-5)}, "int 5"},
        {calc::abs, {I(kMin)}, "int -9223372036854775808"},
        {calc::abs, {F(-2.5)}, "float 2.5"},
        {calc::abs, {F(-kInf)}, "float inf"},
        {calc::abs, {Len(0, -1)}, "length 0 1"},
        {calc::abs, {Len(127, -2)}, "cannot take absolute value of this length @0"},
        {calc::abs, {Deg(-90)}, fmt::format("angle {}", 90 * std::numbers::pi / 180.0)},
        {calc::abs, {D("-342.440")}, "decimal 342.440"},
        {calc::abs,
         {S("x")},
         "expected integer, float, length, angle, ratio, fraction, or decimal, found string @0"},
        {calc::fact, {I(0)}, "int 1"},
        {calc::fact, {I(20)}, "int 2432902008176640000"},
        {calc::fact, {I(21)}, "the result is too large @call"},
        {calc::perm, {I(5), I(3)}, "int 60"},
        {calc::perm, {I(3), I(5)}, "int 0"},
        {calc::perm, {I(7), I(0)}, "int 1"},
        {calc::binom, {I(10), I(5)}, "int 252"},
        {calc::binom, {I(5), I(7)}, "int 0"},
        {calc::binom, {I(62), I(31)}, "int 465428353255261088"},
        {calc::binom, {I(63), I(29)}, "the result is too large @call"},
        {calc::gcd, {I(7), I(42)}, "int 7"},
        {calc::gcd, {I(-12), I(18)}, "int 6"},
        {calc::gcd, {I(0), I(0)}, "int 0"},
        {calc::gcd, {I(kMin), I(0)}, "int -9223372036854775808"},
        {calc::gcd, {I(kMin), I(-1)}, "the result is too large @call"},
        {calc::gcd, {I(-1), I(kMin)}, "the result is too large @call"},
        {calc::lcm, {I(96), I(13)}, "int 1248"},
        {calc::lcm, {I(-4), I(6)}, "int 12"},
        {calc::lcm, {I(5), I(0)}, "int 0"},
        {calc::lcm, {I(4611686018427387904), I(3)}, "the result is too large @call"},
        {calc::even, {I(0)}, "bool true"},
        {calc::odd, {I(-3)}, "bool true"},
        {calc::even, {F(2.0)}, "expected integer, found float @0"},
    });
}

// floor, ceil and trunc turn floats and decimals into integers, so infinity and values beyond
// int64_t are errors at the call. They differ below zero: -3.14 floors to -4 but has the ceiling
// -3, and -3.7 truncates to -3. fract keeps the kind and the sign of its input.
TEST(CalcIntegers, RoundingFamily) {
    // round keeps the kind of its input and sends halves away from zero: -2.5 becomes -3 and 15 to
    // the tens becomes 20. Negative digits round left of the point. With -19 the step is 10 to the
    // 19: the largest integer is over half of it and would round up out of range, while
    // 4000000000000000000 is under half and gives 0.
    run({
        {calc::floor, {F(3.14)}, "int 3"},
        {calc::floor, {D("-3.14")}, "int -4"},
        {calc::ceil, {D("-3.14")}, "int -3"},
        {calc::trunc, {F(-3.7)}, "int -3"},
        {calc::floor, {I(-7)}, "int -7"},
        {calc::floor, {F(1e19)}, "the result is too large @call"},
        {calc::floor, {F(kInf)}, "the result is too large @call"},
        {calc::floor, {F(-9223372036854775808.0)}, "the result is too large @call"},
        {calc::ceil, {F(std::nan(""))}, "int 0"},
        {calc::floor, {D("79228162514264337593543950335")}, "the result is too large @call"},
        {calc::fract, {I(3)}, "int 0"},
        {calc::fract, {F(-3.1)}, "float -0.10000000000000009"},
        {calc::fract, {D("234.23949211")}, "decimal 0.23949211"},
        {calc::round, {F(3.5)}, "float 4"},
        {calc::round, {F(-2.5)}, "float -3"},
        {calc::round, {I(3)}, "int 3"},
        {calc::round, {F(3.1415), {"digits", I(2)}}, "float 3.14"},
        {calc::round, {F(3333.45), {"digits", I(-2)}}, "float 3300"},
        {calc::round, {I(-48953), {"digits", I(-3)}}, "int -49000"},
        {calc::round, {I(15), {"digits", I(-1)}}, "int 20"},
        {calc::round, {I(14), {"digits", I(-1)}}, "int 10"},
        {calc::round,
         {I(9223372036854775807), {"digits", I(-19)}},
         "the result is too large @call"},
        {calc::round, {I(4000000000000000000), {"digits", I(-19)}}, "int 0"},
        {calc::round, {I(1), {"digits", I(-20)}}, "int 0"},
        {calc::round, {F(1.5), {"digits", I(100)}}, "float 1.5"},
        {calc::round, {D("-6.5")}, "decimal -7"},
        {calc::round, {D("7.123456789"), {"digits", I(6)}}, "decimal 7.123457"},
        {calc::round, {D("-48953.45"), {"digits", I(-3)}}, "decimal -49000"},
    });
}

// rem takes the sign of the dividend: 7 and -3 give 1, -7 and 3 give -1. A zero divisor is
// reported before mixed kinds, so a decimal with 0.0 gets the divisor error and with 2.0 the kind
// error. The smallest integer with -1 needs its own care, because % on that pair is undefined in
// C++ although the remainder is 0.
TEST(CalcDivision, RemainderQuotientAndEuclid) {
    // The Euclidean remainder is not negative: -7 is 3 * -3 + 2 and also -3 * 3 + 2. For floats it
    // can round up to the divisor, as 3 - 1e-20 is 3 in a double. quo truncates integers but
    // floors floats and decimals, so -7 over 2 is -3 or -4 depending on kind. 1e300 over 1e-10
    // exceeds the double range.
    run({
        {calc::rem, {I(7), I(-3)}, "int 1"},
        {calc::rem, {I(-7), I(3)}, "int -1"},
        {calc::rem, {F(1.75), F(0.5)}, "float 0.25"},
        {calc::rem, {I(7), F(2.0)}, "float 1"},
        {calc::rem, {D("7"), I(2)}, "decimal 1"},
        {calc::rem,
         {D("7"), F(2.0)},
         "cannot apply this operation to a decimal and a float @call +hint"},
        {calc::rem, {D("1"), F(0.0)}, "divisor must not be zero @1"},
        {calc::rem, {I(5), I(0)}, "divisor must not be zero @1"},
        {calc::rem, {I(5), F(-0.0)}, "divisor must not be zero @1"},
        {calc::quo, {I(5), D("0.00")}, "divisor must not be zero @1"},
        {calc::rem, {I(5), F(kInf)}, "float 5"},
        {calc::rem, {I(kMin), I(-1)}, "int 0"},
        {calc::div_euclid, {I(7), I(-3)}, "int -2"},
        {calc::div_euclid, {I(-7), I(3)}, "int -3"},
        {calc::div_euclid, {I(-7), I(-3)}, "int 3"},
        {calc::div_euclid, {F(1.75), F(0.5)}, "float 3"},
        {calc::div_euclid, {F(-7.0), I(3)}, "float -3"},
        {calc::div_euclid, {D("1.75"), D("0.5")}, "decimal 3"},
        {calc::div_euclid, {D("-7"), I(-3)}, "decimal 3"},
        {calc::div_euclid, {I(kMin), I(-1)}, "the result is too large @call"},
        {calc::rem_euclid, {I(-7), I(3)}, "int 2"},
        {calc::rem_euclid, {I(-7), I(-3)}, "int 2"},
        {calc::rem_euclid, {I(kMin), I(-1)}, "int 0"},
        {calc::rem_euclid, {I(-1), I(kMin)}, "int 9223372036854775807"},
        {calc::rem_euclid, {F(1.75), F(0.5)}, "float 0.25"},
        {calc::rem_euclid, {F(-1e-20), I(3)}, "float 3"},
        {calc::rem_euclid, {D("-7.5"), I(2)}, "decimal 0.5"},
        {calc::quo, {I(14), I(5)}, "int 2"},
        {calc::quo, {I(-7), I(2)}, "int -3"},
        {calc::quo, {F(-7.0), I(2)}, "int -4"},
        {calc::quo, {D("-7"), I(2)}, "int -4"},
        {calc::quo, {F(3.46), F(0.5)}, "int 6"},
        {calc::quo, {F(1e300), F(1e-10)}, "the result is too large @call"},
        {calc::quo, {I(kMin), I(-1)}, "the result is too large @call"},
    });
}

// clamp brings its result to the common kind of the inputs, so integer 2 with a bound of 4.5 comes
// back as a float. A maximum below the minimum is reported at the maximum, argument 2. A NaN value
// passes through unchanged.
TEST(CalcDivision, ClampAndExtrema) {
    // min and max return the winning argument in its own kind, and a tie keeps the earlier one:
    // min of 1 and 1.0 is an integer, max of 1.0 and 1 a float. A value that cannot be compared is
    // reported at its own position. With no values there is no argument to point at, so the error
    // sits on the call.
    run({
        {calc::clamp, {I(5), I(0), I(4)}, "int 4"},
        {calc::clamp, {I(5), I(6), I(10)}, "int 6"},
        {calc::clamp, {I(2), I(0), F(4.5)}, "float 2"},
        {calc::clamp, {D("5.45"), I(2), D("45.9")}, "decimal 5.45"},
        {calc::clamp, {I(1), I(3), I(2)}, "max must be greater than or equal to min @2"},
        {calc::clamp,
         {I(1), D("3"), F(2.0)},
         "cannot apply this operation to a decimal and a float @call +hint"},
        // The order check comes first, in the pair's own kind.
        {calc::clamp, {F(1.0), D("3"), I(2)}, "max must be greater than or equal to min @2"},
        {calc::clamp, {F(std::nan("")), I(0), I(1)}, "float nan"},
        {calc::min, {I(1), I(-3), I(-5), I(20), I(3), I(6)}, "int -5"},
        {calc::max, {I(1), I(-3), I(-5), I(20), I(3), I(6)}, "int 20"},
        {calc::min, {I(1), F(1.0)}, "int 1"},
        {calc::max, {F(1.0), I(1)}, "float 1"},
        {calc::max, {D("1.5"), I(2)}, "int 2"},
        {calc::max, {S("a"), S("b")}, "str b"},
        {calc::min, {I(1), S("a")}, "cannot compare string and integer @1"},
        {calc::max, {I(5)}, "int 5"},
        {calc::min, {}, "expected at least one value @call"},
    });
}

}  // namespace
}  // namespace quorel
