/*
 * Checks the float constructor, the methods and constants of the float scope, and the cast to a
 * positive float. Constructor and methods run through `call_native` with built argument lists, so
 * argument conversion, defaults and errors are tested along with the arithmetic; the cast is
 * called directly. A failed native call carries a message and a span, which shows whether one
 * argument or the whole call is blamed.
 */
#include "quorel/foundations/float.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "call_support.hpp"
#include "quorel/foundations/hash.hpp"

namespace quorel {
namespace {

using namespace quorel::testing;

constexpr double kInf = std::numeric_limits<double>::infinity();

Value bytes_of(std::vector<uint8_t> bytes) {
    return Value(bytes_from_vector(std::move(bytes)));
}

TEST(FloatConstructor, ConvertsEveryAcceptedKind) {
    struct Case {
        Value input;
        double expected;
    };
    // Results are compared exactly, so a text must round to the very double its literal gives.
    // U+2212 counts as a minus in mantissa and exponent alike. Magnitudes out of range give
    // infinity or zero, not an error, even when the exponent itself is too long for 64 bits.
    const Case cases[] = {
        {Value(false), 0.0},
        {Value(int64_t{4}), 4.0},
        {Value(Ratio::percent(40)), 0.4},
        {Value(*Decimal::parse("-2.5")), -2.5},
        {str("2.7"), 2.7},
        {str("1e5"), 100000.0},
        {str("-1.5"), -1.5},
        {str("\u22121.5"), -1.5},
        {str("1e\u22125"), 0.00001},
        {str("+3"), 3.0},
        {str(".5"), 0.5},
        {str("5."), 5.0},
        {str("1E+2"), 100.0},
        {str("1e400"), kInf},
        {str("-1e400"), -kInf},
        {str("1e-400"), 0.0},
        {str("0.0001e-99999999999999999999"), 0.0},
        {str("inf"), kInf},
        {str("InFiNiTy"), kInf},
        {str("-inf"), -kInf},
        // Correctly rounded: the nearest double, not the accumulated digits.
        {str("0.1"), 0.1},
        {str("2.2250738585072011e-308"), 2.2250738585072011e-308},
    };
    for (const auto& c : cases) {
        auto result = call_native(float_constructor_record(), {pos(c.input)});
        ASSERT_TRUE(result) << error_text(result);
        EXPECT_EQ(result->get<double>(), c.expected);
    }
    // NaN compares unequal to itself, so it cannot sit in the table above.
    auto nan = call_native(float_constructor_record(), {pos(str("NaN"))});
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(nan->get<double>()));
}

TEST(FloatConstructor, RejectsWithTheOriginalText) {
    // The whole text must parse: surrounding blanks, digit separators, hex notation, a second sign
    // or an exponent without digits all fail.
    const std::string_view texts[] = {
        "1,5",           " 1",     "1 ",      "1_0", "0x1p3", ".",   "e5",    "+", "",
        "\u2212\u22121", "nan(1)", "infinit", "1e",  "1e+",   "--1", "1.2.3",
    };
    for (std::string_view text : texts) {
        auto result = call_native(float_constructor_record(), {pos(str(text))});
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(error_text(result), "invalid float: " + std::string(text));
        EXPECT_EQ(result.error()[0].span, arg_span(0));
    }
    EXPECT_EQ(error_text(call_native(float_constructor_record(), {pos(Value(NoneValue{}))})),
              "expected float, boolean, integer, decimal, ratio, or string, found none");
}

TEST(FloatMethods, PredicatesAndSignum) {
    Scope scope = build_float_scope();
    auto is_nan = call_native(method(scope, "is-nan"), {pos(integer(0))});
    ASSERT_TRUE(is_nan);
    EXPECT_FALSE(is_nan->get<bool>());
    for (double x : {kInf, -kInf}) {
        auto infinite = call_native(method(scope, "is-infinite"), {pos(Value(x))});
        ASSERT_TRUE(infinite);
        EXPECT_TRUE(infinite->get<bool>());
    }

    struct Case {
        double input;
        double expected;
    };
    // Zero answers by its sign bit: -0.0 gives -1 although it compares equal to 0.0, so an
    // implementation using only `<` and `==` would fail here.
    const Case cases[] = {{5.0, 1.0}, {-5.0, -1.0}, {0.0, 1.0}, {-0.0, -1.0}};
    for (const auto& c : cases) {
        auto result = call_native(method(scope, "signum"), {pos(Value(c.input))});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->get<double>(), c.expected) << c.input;
    }
    // The input is a negated NaN with a payload requested, yet the plain positive quiet NaN must
    // come back. Only the bits can show that.
    auto nan = call_native(method(scope, "signum"), {pos(Value(-std::nan("7")))});
    ASSERT_TRUE(nan);
    EXPECT_EQ(std::bit_cast<uint64_t>(nan->get<double>()), 0x7FF8000000000000u);
}

TEST(FloatMethods, ByteConversions) {
    Scope scope = build_float_scope();
    struct ToCase {
        std::vector<Arg> args;
        std::vector<uint8_t> expected;
    };
    // As a double 1.0 is 0x3FF0000000000000, so 63 and 240 come last in the default little-endian
    // order. Size 4 narrows to a float first: 0x3F800000 gives 0, 0, 128, 63.
    const std::vector<ToCase> to_cases = {
        {{pos(Value(1.0))}, {0, 0, 0, 0, 0, 0, 240, 63}},
        {{pos(Value(1.0)), named("endian", str("big"))}, {63, 240, 0, 0, 0, 0, 0, 0}},
        {{pos(Value(1.0)), named("size", integer(4))}, {0, 0, 128, 63}},
    };
    for (const auto& c : to_cases) {
        auto result = call_native(method(scope, "to-bytes"), c.args);
        ASSERT_TRUE(result) << error_text(result);
        auto data = bytes_data(result->get<Bytes>());
        EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), c.expected);
    }
    auto two = call_native(method(scope, "to-bytes"), {pos(Value(1.0)), named("size", integer(2))});
    EXPECT_EQ(error_text(two), "size must be either 4 or 8");
    // A size that converts but is not allowed is blamed on the whole call, while an unparsable
    // text above is blamed on its argument.
    EXPECT_EQ(two.error()[0].span, kCallSpan);
    EXPECT_EQ(error_text(call_native(method(scope, "to-bytes"),
                                     {pos(Value(1.0)), named("size", integer(int64_t(1) << 32))})),
              "number too large");

    struct FromCase {
        std::vector<Arg> args;
        double expected;
    };
    // No size is passed: eight bytes are read as a double, four as a float that is then widened.
    const std::vector<FromCase> from_cases = {
        {{pos(bytes_of({0, 0, 0, 0, 0, 0, 240, 63}))}, 1.0},
        {{pos(bytes_of({63, 240, 0, 0, 0, 0, 0, 0})), named("endian", str("big"))}, 1.0},
        {{pos(bytes_of({0, 0, 128, 63}))}, 1.0},
    };
    for (const auto& c : from_cases) {
        auto result = call_native(method(scope, "from-bytes"), c.args);
        ASSERT_TRUE(result) << error_text(result);
        EXPECT_EQ(result->get<double>(), c.expected);
    }
    auto three = call_native(method(scope, "from-bytes"), {pos(bytes_of({1, 2, 3}))});
    EXPECT_EQ(error_text(three), "bytes must have a length of 4 or 8");
    EXPECT_EQ(error_text(call_native(method(scope, "from-bytes"), {})), "missing argument: bytes");
}

TEST(FloatScope, ConstantsBeforeMethods) {
    Scope scope = build_float_scope();
    ASSERT_GE(scope.size(), 2u);
    EXPECT_EQ(scope.entries()[0].name.view(), "inf");
    EXPECT_EQ(scope.entries()[0].binding.value.get<double>(), kInf);
    EXPECT_EQ(scope.entries()[1].name.view(), "nan");
    EXPECT_EQ(std::bit_cast<uint64_t>(scope.entries()[1].binding.value.get<double>()),
              0x7FF8000000000000u);
    EXPECT_NE(scope.get("to-bytes"), nullptr);
}

TEST(PositiveFloat, AcceptsOnlyNumbersAboveZero) {
    EXPECT_EQ(cast_positive_float(Value(int64_t{2})).value(), 2.0);
    EXPECT_EQ(cast_positive_float(Value(0.5)).value(), 0.5);
    // NaN is neither above nor below zero, so a check that merely refuses `x <= 0` would let it
    // through.
    for (Value bad : {Value(int64_t{0}), Value(int64_t{-1}), Value(std::nan(""))})
        EXPECT_EQ(cast_positive_float(bad).error()[0], "number must be positive");
    // Unlike the constructor, this cast does not parse strings.
    EXPECT_EQ(cast_positive_float(str("1")).error()[0], "expected float, found string");
}

}  // namespace
}  // namespace quorel
