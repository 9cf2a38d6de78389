/*
 * Checks the integer constructor and the methods of the integer scope through the native call path
 * that scripts' values take. Most tests list cases in a table, run each through call_native with a
 * function record and tagged arguments, and compare either the resulting value or the error text.
 * Methods are looked up by name in a scope built per test, with the number worked on passed as the
 * first positional argument. Error spans are checked too: a fault in one argument points at that
 * argument, a fault in the outcome at the whole call.
 */
#include "quorel/foundations/int.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "call_support.hpp"
#include "quorel/foundations/hash.hpp"

namespace quorel {
namespace {

using namespace quorel::testing;

// Kept as a constant because 9223372036854775808 does not fit int64_t, so the minimum cannot be
// written as a plain negated literal.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

Value bytes_of(std::vector<uint8_t> bytes) {
    return Value(bytes_from_vector(std::move(bytes)));
}
// The value must hold Bytes. Copying them into a vector lets EXPECT_EQ compare by content and
// print both sides when they differ.
std::vector<uint8_t> bytes_in(const Value& value) {
    auto data = bytes_data(value.get<Bytes>());
    return {data.begin(), data.end()};
}

TEST(IntConstructor, ConvertsEveryAcceptedKind) {
    struct Case {
        Value input;
        int64_t expected;
    };
    // Floats and decimals are cut towards zero, so -2.7 gives -2 and not -3, and NaN becomes 0.
    // 9223372036854774784.0 is the largest double below 2^63, since doubles there are 1024 apart.
    // In strings, signs may stack and cancel out ("--5" is 5), U+2212 counts as a minus, and
    // leading zeros do not use up the range.
    const Case cases[] = {
        {Value(true), 1},
        {Value(false), 0},
        {Value(2.7), 2},
        {Value(-2.7), -2},
        {Value(std::nan("")), 0},
        {Value(9223372036854774784.0), 9223372036854774784},
        {Value(*Decimal::parse("-12.99")), -12},
        {str("27"), 27},
        {str("+27"), 27},
        {str("-5"), -5},
        {str("\u22125"), -5},
        {str("-+5"), -5},
        {str("--5"), 5},
        {str("000000000000000000007"), 7},
        {str("-9223372036854775808"), kMin},
        {str("\u22129223372036854775808"), kMin},
        {str("9223372036854775807"), std::numeric_limits<int64_t>::max()},
    };
    for (const auto& c : cases) {
        // The ASSERT stops the test before a failed result is read as an integer, and prints the
        // error that came instead.
        auto result = call_native(int_constructor_record(), {pos(c.input)});
        ASSERT_TRUE(result) << error_text(result);
        EXPECT_EQ(result->get<int64_t>(), c.expected);
    }
}

TEST(IntConstructor, RejectsWithTheArgumentSpan) {
    struct Case {
        Value input;
        std::string message;
    };
    // The float range is narrower at the bottom than the string range: -2^63 is refused as a
    // float, yet accepted as the string "-9223372036854775808". Strings are taken strictly, with
    // no trimming, no base prefix, no digit separators and no fraction, and the message repeats
    // the input unchanged, spaces included.
    const Case cases[] = {
        {Value(std::numeric_limits<double>::infinity()), "number too large"},
        {Value(-9223372036854775808.0), "number too large"},
        {Value(*Decimal::parse("99999999999999999999")), "number too large"},
        {str(" 1"), "invalid integer:  1"},
        {str("1 "), "invalid integer: 1 "},
        {str("0x1A"), "invalid integer: 0x1A"},
        {str("1_000"), "invalid integer: 1_000"},
        {str("2.0"), "invalid integer: 2.0"},
        {str(""), "invalid integer: "},
        {str("-"), "invalid integer: -"},
        {str("+"), "invalid integer: +"},
        {str("9223372036854775808"), "invalid integer: 9223372036854775808"},
        // Its negation has no 64-bit value.
        {str("--9223372036854775808"), "invalid integer: --9223372036854775808"},
        {Value(NoneValue{}), "expected integer, boolean, float, decimal, or string, found none"},
    };
    for (const auto& c : cases) {
        auto result = call_native(int_constructor_record(), {pos(c.input)});
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(error_text(result), c.message);
        // The input is argument 0, and the error must point at it and not at the call as a whole.
        EXPECT_EQ(result.error()[0].span, arg_span(0));
    }
}

TEST(IntMethods, BitwiseAndShifts) {
    Scope scope = build_int_scope();
    struct Case {
        std::string_view method;
        std::vector<Arg> args;
        int64_t expected;
    };
    // Left shifts drop the bits pushed out: 3 << 63 keeps just the lowest bit of 3, now the sign
    // bit, and so equals 1 << 63. Right shifts copy the sign unless `logical` is set; then -8 is
    // read as 2^64 - 8, and a quarter of that is 2^62 - 2. Counts of 64 and more are undefined for
    // the C++ operator, so the method must settle them itself: -1 or 0 by sign, and 0 when
    // logical.
    const std::vector<Case> cases = {
        {"signum", {pos(integer(-7))}, -1},
        {"signum", {pos(integer(0))}, 0},
        {"signum", {pos(integer(9))}, 1},
        {"bit-not", {pos(integer(0))}, -1},
        {"bit-and", {pos(integer(0b1100)), pos(integer(0b1010))}, 0b1000},
        {"bit-or", {pos(integer(0b1100)), pos(integer(0b1010))}, 0b1110},
        {"bit-xor", {pos(integer(0b1100)), pos(integer(0b1010))}, 0b0110},
        {"bit-lshift", {pos(integer(-1)), pos(integer(3))}, -8},
        {"bit-lshift", {pos(integer(1)), pos(integer(63))}, kMin},
        {"bit-lshift", {pos(integer(3)), pos(integer(63))}, kMin},
        {"bit-rshift", {pos(integer(-8)), pos(integer(2))}, -2},
        {"bit-rshift",
         {pos(integer(-8)), pos(integer(2)), named("logical", Value(true))},
         4611686018427387902},
        {"bit-rshift", {pos(integer(-1)), pos(integer(1000))}, -1},
        {"bit-rshift", {pos(integer(5)), pos(integer(1000))}, 0},
        {"bit-rshift", {pos(integer(-1)), pos(integer(64)), named("logical", Value(true))}, 0},
    };
    for (const auto& c : cases) {
        auto result = call_native(method(scope, c.method), c.args);
        ASSERT_TRUE(result) << c.method << ": " << error_text(result);
        EXPECT_EQ(result->get<int64_t>(), c.expected) << c.method;
    }
}

TEST(IntMethods, ShiftFailures) {
    Scope scope = build_int_scope();
    // A left shift by 64 is an error, while a right shift that far has a result. Each argument is
    // valid alone, so the span is the whole call.
    auto too_far = call_native(method(scope, "bit-lshift"), {pos(integer(1)), pos(integer(64))});
    EXPECT_EQ(error_text(too_far), "the result is too large");
    EXPECT_EQ(too_far.error()[0].span, kCallSpan);

    // The negative count is at fault by itself, so the span is argument 1; argument 0 is the
    // number being shifted.
    auto negative = call_native(method(scope, "bit-rshift"), {pos(integer(1)), pos(integer(-1))});
    EXPECT_EQ(error_text(negative), "number must be at least zero");
    EXPECT_EQ(negative.error()[0].span, arg_span(1));

    auto missing = call_native(method(scope, "bit-and"), {pos(integer(1))});
    EXPECT_EQ(error_text(missing), "missing argument: rhs");
}

TEST(IntMethods, ToBytes) {
    Scope scope = build_int_scope();
    struct Case {
        std::vector<Arg> args;
        std::vector<uint8_t> expected;
    };
    // 10000 is 39 * 256 + 16, hence the bytes 16, 39 in the default little endian order. The
    // default size is 8. Beyond eight bytes the padding is zero, even for -1, and stands at the
    // most significant end: last in little endian, first in big endian. Size 0 gives no bytes.
    const std::vector<Case> cases = {
        {{pos(integer(10000)), named("endian", str("big"))}, {0, 0, 0, 0, 0, 0, 39, 16}},
        {{pos(integer(10000))}, {16, 39, 0, 0, 0, 0, 0, 0}},
        {{pos(integer(10000)), named("size", integer(4))}, {16, 39, 0, 0}},
        {{pos(integer(-1)), named("size", integer(10))},
         {255, 255, 255, 255, 255, 255, 255, 255, 0, 0}},
        {{pos(integer(-1)), named("size", integer(10)), named("endian", str("big"))},
         {0, 0, 255, 255, 255, 255, 255, 255, 255, 255}},
        {{pos(integer(258)), named("size", integer(0))}, {}},
    };
    for (const auto& c : cases) {
        auto result = call_native(method(scope, "to-bytes"), c.args);
        ASSERT_TRUE(result) << error_text(result);
        EXPECT_EQ(bytes_in(*result), c.expected);
    }
}

TEST(IntMethods, ToBytesRefusesHugeAndBadArguments) {
    Scope scope = build_int_scope();
    const NativeFuncRecord& to_bytes = method(scope, "to-bytes");
    // Refused before anything is allocated.
    auto huge = call_native(to_bytes, {pos(integer(1)), named("size", integer(int64_t(1) << 40))});
    EXPECT_EQ(error_text(huge), "size is too large (at most 2147483648 bytes)");
    EXPECT_EQ(huge.error()[0].span, kCallSpan);

    // The size shares its lower bound and message with the shift counts, and the endian names are
    // case-sensitive.
    EXPECT_EQ(error_text(call_native(to_bytes, {pos(integer(1)), named("size", integer(-1))})),
              "number must be at least zero");
    EXPECT_EQ(error_text(call_native(to_bytes, {pos(integer(1)), named("endian", str("Big"))})),
              "expected \"big\" or \"little\"");
    // Every argument is read before anything is computed.
    auto extra = call_native(to_bytes, {pos(integer(1)), named("size", integer(int64_t(1) << 40)),
                                        named("sized", integer(1))});
    // A size of 2^40 fails on its own, as above, so getting this message instead shows that
    // leftover arguments are reported first.
    EXPECT_EQ(error_text(extra), "unexpected argument: sized");
}

TEST(IntMethods, FromBytes) {
    Scope scope = build_int_scope();
    struct Case {
        std::vector<Arg> args;
        int64_t expected;
    };
    // Bytes are little endian and signed by default, which makes {16, 39} the way back from
    // to-bytes of 10000. The sign comes from the top bit of the input's own width: {0x80, 0} in
    // big endian is 0x8000, so -32768 in 16 bits. No bytes at all read as 0.
    const std::vector<Case> cases = {
        {{pos(bytes_of({}))}, 0},
        {{pos(bytes_of({255}))}, -1},
        {{pos(bytes_of({255})), named("signed", Value(false))}, 255},
        {{pos(bytes_of({1, 0, 0, 0, 0, 0, 0, 0})), named("endian", str("big"))}, 72057594037927936},
        {{pos(bytes_of({16, 39}))}, 10000},
        {{pos(bytes_of({0x80, 0})), named("endian", str("big"))}, -32768},
        // Eight bytes are read as they are, whatever `signed` says.
        {{pos(bytes_of({0, 0, 0, 0, 0, 0, 0, 0x80})), named("signed", Value(false))}, kMin},
    };
    for (const auto& c : cases) {
        auto result = call_native(method(scope, "from-bytes"), c.args);
        ASSERT_TRUE(result) << error_text(result);
        EXPECT_EQ(result->get<int64_t>(), c.expected);
    }
    // Nine bytes are refused for their count, one more than an int64_t holds.
    auto nine =
        call_native(method(scope, "from-bytes"), {pos(bytes_of(std::vector<uint8_t>(9, 1)))});
    EXPECT_EQ(error_text(nine), "too many bytes to convert to a 64 bit number");
    EXPECT_EQ(nine.error()[0].span, kCallSpan);
}

TEST(IntScope, MethodsInOrder) {
    Scope scope = build_int_scope();
    std::vector<std::string> names;
    for (const auto& entry : scope.entries()) names.emplace_back(entry.name.view());
    // Comparing whole vectors pins both the order and the full set, so a method added to the scope
    // must be added here at its place.
    EXPECT_EQ(names,
              (std::vector<std::string>{"signum", "bit-not", "bit-and", "bit-or", "bit-xor",
                                        "bit-lshift", "bit-rshift", "from-bytes", "to-bytes"}));
}

}  // namespace
}  // namespace quorel
