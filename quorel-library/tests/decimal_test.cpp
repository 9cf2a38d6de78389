/*
 * Checks a decimal type that pairs an integer mantissa below 2^96 with a scale of at most 28
 * fractional digits. Tables give inputs and results as text: dec turns inputs into values, and
 * text turns an optional result back, so a row pins digits, scale and sign together, which numeric
 * equality would not. The cases move from parsing and printing through comparison and serial bytes
 * to integer and float conversion, then to arithmetic, powers and rounding. Many rows sit right at
 * a limit, where a result loses places or does not exist.
 */
#include "quorel/foundations/decimal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorel {
namespace {

// This is 2^96 - 1, the largest mantissa. At scale 0 one more leaves the range; at scale 1 the
// same digits read 7922816251426433759354395033.5.
constexpr const char* kMax = "79228162514264337593543950335";

// A text that does not parse records a failure and yields a default Decimal, so the running test
// goes on to its other checks instead of throwing.
Decimal dec(std::string_view text) {
    auto d = Decimal::parse(text);
    EXPECT_TRUE(d.has_value()) << text;
    return d.value_or(Decimal());
}

// The plain text of a result, or "none" when there is no result.
std::string text(const std::optional<Decimal>& d) {
    return d ? d->to_plain_string() : "none";
}

// The scale counts the fractional digits as written, trailing zeros included: "2.500" has scale 3
// and "5." has scale 0. Signs, underscores and leading zeros use up no digits, so a long run of
// zeros before a 1 still fits.
TEST(DecimalParse, ValidTextsKeepEveryDigit) {
    struct Case {
        const char* input;
        const char* plain;
        std::uint32_t scale;
    };
    const Case cases[] = {
        {"3.141592653", "3.141592653", 9},
        {"1.50", "1.50", 2},
        {"2.500", "2.500", 3},
        {"+5", "5", 0},
        {"5.", "5", 0},
        {".5", "0.5", 1},
        {"-.5", "-0.5", 1},
        {"0.05", "0.05", 2},
        {"1_000.5", "1000.5", 1},
        {"1._5_", "1.5", 1},
        {"-0", "0", 0},
        {"-0.00", "0.00", 2},
        {"00000000000000000000000000000000001", "1", 0},
        {kMax, kMax, 0},
        {"7922816251426433759354395033.5", "7922816251426433759354395033.5", 1},
        {"0.1234567890123456789012345678", "0.1234567890123456789012345678", 28},
    };
    for (const auto& c : cases) {
        auto d = Decimal::parse(c.input);
        // The optional is dereferenced below, so an empty one has to end the test here.
        ASSERT_TRUE(d) << c.input;
        EXPECT_EQ(d->to_plain_string(), c.plain) << c.input;
        EXPECT_EQ(d->scale(), c.scale) << c.input;
    }
    // A zero parsed from a negative text carries no sign.
    EXPECT_FALSE(dec("-0.00").is_sign_negative());
    // Parsing drops the sign of a zero but keeps its scale. Conversion from a float differs: -0.0
    // stays negative there.
    EXPECT_EQ(dec("-0.00").display(), "0.00");
}

// The error quotes the input unchanged. The row with two U+2212 signs pins this: the constructor
// accepts that character as a minus, yet the message must show it as typed and not as an ASCII
// hyphen.
TEST(DecimalParse, InvalidTextsNameWhatTheUserWrote) {
    const char* cases[] = {
        ".",
        "",
        "1e3",
        " 1",
        "1 ",
        "_1",
        "-_1",
        "+_1",
        "._5",
        "1.2.3",
        "+-5",
        "--5",
        "-",
        "+",
        "-.",
        "0x10",
        "1,5",
        "\u22122\u22125",
        "79228162514264337593543950336",    // 2^96
        "792281625142643375935439503350",   // too many digits, though the last is zero
        "0.12345678901234567890123456789",  // a 29th fractional digit
        "0.12345678901234567890123456780",  // even a zero
        "0.1234567890123456789012345678_",  // nothing at all after the 28th
    };
    for (const char* input : cases) {
        auto r = construct_decimal_from_str(input);
        ASSERT_FALSE(r) << input;
        EXPECT_EQ(r.error(), std::string("invalid decimal: ") + input);
    }
}

// Display writes a negative number with U+2212, while repr writes an ASCII hyphen inside the
// quotes. The constructor takes both forms, so either output can be read back.
TEST(DecimalParse, ConstructorReadsUnicodeMinus) {
    auto unicode = construct_decimal_from_str("\u22122.5");
    ASSERT_TRUE(unicode);
    EXPECT_EQ(*unicode, dec("-2.5"));
    EXPECT_EQ(unicode->display(), "\u22122.5");
    EXPECT_EQ(unicode->repr(), "decimal(\"-2.5\")");
}

TEST(DecimalText, DisplayAndRepr) {
    EXPECT_EQ(dec("1.50").display(), "1.50");
    EXPECT_EQ(dec("1.50").repr(), "decimal(\"1.50\")");
    EXPECT_EQ(dec("-1.50").display(), "\u22121.50");
    EXPECT_EQ(dec("-1.50").repr(), "decimal(\"-1.50\")");
    EXPECT_EQ(dec("-.05").repr(), "decimal(\"-0.05\")");
    EXPECT_EQ(dec("0.0000000000000000000000000001").display(), "0.0000000000000000000000000001");
}

// Equality looks at the numeric value, the serial bytes at the representation. 1.50 is mantissa
// 150 with scale 2 and 1.5 is 15 with scale 1, so they are equal with different bytes. Hashing
// those bytes therefore tells apart values that compare equal.
TEST(DecimalCompare, NumericOrderAndScaleSensitiveHashInput) {
    EXPECT_EQ(dec("1.50"), dec("1.5"));
    EXPECT_NE(dec("1.50").serial_bytes(), dec("1.5").serial_bytes());
    EXPECT_EQ(Decimal::from_f64(-0.0).value(), dec("0"));
    EXPECT_NE(Decimal::from_f64(-0.0)->serial_bytes(), dec("0").serial_bytes());

    struct Case {
        const char* a;
        const char* b;
        std::strong_ordering expected;
    };
    // The first rows differ by 10^-28, which a comparison through double would lose, since both
    // sides would round to 1. In the kMax row, bringing both sides to scale 28 would multiply kMax
    // by 10^28, far beyond 96 bits.
    const Case cases[] = {
        {"1", "0.9999999999999999999999999999", std::strong_ordering::greater},
        {"-1", "-0.9999999999999999999999999999", std::strong_ordering::less},
        {"-0.1", "0", std::strong_ordering::less},
        {kMax, "0.0000000000000000000000000001", std::strong_ordering::greater},
        {"-2.50", "-2.5", std::strong_ordering::equal},
    };
    for (const auto& c : cases) EXPECT_EQ(dec(c.a) <=> dec(c.b), c.expected) << c.a << " " << c.b;

    // Flags word (scale 2, sign), then the mantissa 150 = 0x96, little-endian.
    const std::array<std::uint8_t, 16> expected = {0, 0, 2, 0x80, 0x96, 0, 0, 0,
                                                   0, 0, 0, 0,    0,    0, 0, 0};
    // Read as a little-endian word, the first four bytes are 0x80020000: the scale begins at bit
    // 16 and the sign is bit 31. The other twelve bytes hold the 96-bit mantissa.
    EXPECT_EQ(dec("-1.50").serial_bytes(), expected);
}

TEST(DecimalConvert, Integers) {
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMaxI = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(Decimal::from_i64(59).to_plain_string(), "59");
    // The magnitude 9223372036854775808 is one above the int64_t maximum, so negating the input in
    // its own type would overflow.
    EXPECT_EQ(Decimal::from_i64(kMin).to_plain_string(), "-9223372036854775808");
    EXPECT_EQ(Decimal::from_i64(kMaxI).to_plain_string(), "9223372036854775807");
    EXPECT_FALSE(Decimal::from_i64(0).is_sign_negative());

    // The fraction is cut towards zero before the range counts. 9223372036854775807.9 therefore
    // still converts, and the negative side reaches one further, down to -9223372036854775808.99.
    EXPECT_EQ(dec("9223372036854775807.9").to_i64(), kMaxI);
    EXPECT_EQ(dec("-9223372036854775808.99").to_i64(), kMin);
    EXPECT_EQ(dec("-2.7").to_i64(), -2);
    EXPECT_EQ(dec("9223372036854775808").to_i64(), std::nullopt);
    EXPECT_EQ(dec("-9223372036854775809").to_i64(), std::nullopt);
}

// The conversion takes the exact binary value of the double and not its shortest decimal form,
// which is why 0.1 brings digits after the seventeenth place. A value that ends earlier, such as
// 0.5, gets just the places it needs.
TEST(DecimalConvert, FromFloatKeepsTheBinaryValue) {
    struct Case {
        double input;
        const char* plain;  // nullptr: no decimal
    };
    // 1234.5678 has four integer digits, so 25 places fill the 29 digits of the mantissa, and the
    // last one is rounded. -0.0 keeps its sign, but -1e-30, which rounds to zero at 28 places,
    // comes out without one.
    const Case cases[] = {
        {0.1, "0.1000000000000000055511151231"},
        {3.14, "3.1400000000000001243449787580"},
        {1234.5678, "1234.5678000000000338332029060"},  // fewer places once the mantissa is full
        {0.5, "0.5"},
        {-2.0, "-2"},
        {-0.0, "-0"},
        {1e20, "100000000000000000000"},
        {39614081257132168796771975168.0, "39614081257132168796771975168"},  // 2^95
        {-1e-30, "0.0000000000000000000000000000"},
        {5e-324, "0.0000000000000000000000000000"},
        {79228162514264337593543950336.0, nullptr},  // 2^96
        {1e30, nullptr},
        {std::numeric_limits<double>::infinity(), nullptr},
        {std::numeric_limits<double>::quiet_NaN(), nullptr},
    };
    for (const auto& c : cases) {
        auto d = Decimal::from_f64(c.input);
        EXPECT_EQ(text(d), c.plain ? c.plain : "none") << c.input;
    }
    EXPECT_EQ(Decimal::from_f64(-0.0)->display(), "\u22120");
    EXPECT_EQ(Decimal::from_f64(-0.0)->repr(), "decimal(\"-0\")");
}

// The second argument is the source text of a literal. When it is given, a warning quotes it in a
// ready-made string constructor; without it there is no warning.
TEST(DecimalConvert, FloatConstructorWarnsForLiterals) {
    auto pi = construct_decimal_from_float(3.14, "3.14");
    ASSERT_TRUE(pi.warning);
    EXPECT_EQ(pi.warning->message, "creating a decimal using imprecise float literal");
    EXPECT_EQ(pi.warning->hint,
              "use a string in the decimal constructor to avoid loss of precision: "
              "`decimal(\"3.14\")`");
    ASSERT_TRUE(pi.result);
    // The two written places became 28, which is the imprecision the warning is about.
    EXPECT_EQ(pi.result->scale(), 28u);

    // Warning and result are independent: a literal out of range yields the hint and the error
    // together.
    auto big = construct_decimal_from_float(1e30, "1e30");
    ASSERT_TRUE(big.warning);
    EXPECT_TRUE(big.warning->hint.ends_with("`decimal(\"1e30\")`"));
    ASSERT_FALSE(big.result);
    EXPECT_EQ(big.result.error(), "float is not a valid decimal: 1e30");

    struct Case {
        double input;
        const char* message;
    };
    // These messages spell the value as code would: NaN and infinity by their constant names, with
    // a minus in front where needed, and finite values in short exponent form.
    const Case errors[] = {
        {std::numeric_limits<double>::quiet_NaN(), "float is not a valid decimal: float.nan"},
        {std::numeric_limits<double>::infinity(), "float is not a valid decimal: float.inf"},
        {-std::numeric_limits<double>::infinity(), "float is not a valid decimal: -float.inf"},
        {-1.5e30, "float is not a valid decimal: -1.5e30"},
        {79228162514264337593543950336.0, "float is not a valid decimal: 7.922816251426434e28"},
    };
    for (const auto& c : errors) {
        auto r = construct_decimal_from_float(c.input, std::nullopt);
        EXPECT_FALSE(r.warning);
        ASSERT_FALSE(r.result);
        EXPECT_EQ(r.result.error(), c.message);
    }
}

// The result is the nearest double. Doubles just above 1 are 2^-52 apart, so an extra 10^-28
// vanishes, and kMax rounds up to 2^96, which from_f64 would refuse to take back.
TEST(DecimalConvert, ToFloat) {
    EXPECT_EQ(dec("0.1").to_f64(), 0.1);
    EXPECT_EQ(dec("3.14").to_f64(), 3.14);
    EXPECT_EQ(dec("-1.5").to_f64(), -1.5);
    EXPECT_EQ(dec("1.0000000000000000000000000001").to_f64(), 1.0);
    EXPECT_EQ(dec(kMax).to_f64(), 79228162514264337593543950336.0);
    // -0.0 == 0.0 holds, so an equality check would miss a lost sign.
    EXPECT_TRUE(std::signbit(Decimal::from_f64(-0.0)->to_f64()));
}

TEST(DecimalArithmetic, TableOfCases) {
    // The enum is unscoped so that the failure message can stream it; it prints as a number, with
    // Add as 0 and Rem as 4.
    enum Op { Add, Sub, Mul, Div, Rem };
    struct Case {
        Op op;
        const char* a;
        const char* b;
        const char* expected;  // "none": no result
    };
    const Case cases[] = {
        {Add, "0.1", "0.2", "0.3"},
        {Add, "1.5", "1.50", "3.00"},
        {Add, "-1.25", "1.25", "0.00"},
        {Add, "0.0000000000000000000000000001", "1", "1.0000000000000000000000000001"},
        // Digits beyond the mantissa are rounded off, ties to even.
        {Add, kMax, "0.4", kMax},
        {Add, "7922816251426433759354395033.4", "0.05", "7922816251426433759354395033.4"},
        // Rounding up to 2^96 at one place drops one more digit.
        {Add, "7922816251426433759354395033.5", "0.05", "7922816251426433759354395034"},
        {Add, kMax, "0.5", "none"},
        {Add, kMax, "1", "none"},
        {Sub, "1", "1.00", "0.00"},
        {Sub, "2.5", "3.75", "-1.25"},
        {Sub, "-79228162514264337593543950335", "1", "none"},
        {Sub, "-79228162514264337593543950335", "-1", "-79228162514264337593543950334"},
        {Mul, "1.5", "1.5", "2.25"},
        {Mul, "1.50", "2", "3.00"},
        {Mul, "-2.5", "0.4", "-1.00"},
        {Mul, "0", "-1.5", "0.0"},
        {Mul, kMax, "0.5", "39614081257132168796771975168"},
        {Mul, "0.0000000000000000000000000001", "0.5", "0.0000000000000000000000000000"},
        {Mul, "0.0000000000000000000000000001", "1.5", "0.0000000000000000000000000002"},
        {Mul, "1.0000000000000000000000000001", "1.0000000000000000000000000001",
         "1.0000000000000000000000000002"},
        {Mul, kMax, "2", "none"},
        {Mul, "-39614081257132168796771975168", "2", "none"},
        {Div, "1", "3", "0.3333333333333333333333333333"},
        {Div, "2", "3", "0.6666666666666666666666666667"},
        {Div, "1.00", "2", "0.50"},
        {Div, "1", "4", "0.25"},
        {Div, "6", "2", "3"},
        {Div, "1.75", "0.5", "3.5"},
        {Div, "-7", "2", "-3.5"},
        {Div, "5", "-0.5", "-10"},
        {Div, "0.00", "5", "0.00"},
        {Div, "100000000000000000000", "3", "33333333333333333333.333333333"},
        {Div, "1", kMax, "0.0000000000000000000000000000"},
        {Div, kMax, "1", kMax},
        {Div, kMax, "0.1", "none"},
        {Div, "1", "0", "none"},
        {Div, "0", "0.000", "none"},
        {Rem, "7", "3", "1"},
        {Rem, "-7", "3", "-1"},
        {Rem, "7", "-3", "1"},
        {Rem, "-6", "3", "0"},
        {Rem, "1.75", "0.5", "0.25"},
        {Rem, "1.5", "10000000000000000000000000000", "1.5"},
        {Rem, kMax, "0.0000000000000000000000000011", "0.0000000000000000000000000008"},
        {Rem, "5.5", "0", "none"},
    };
    for (const auto& c : cases) {
        // Operands go through dec, so they carry the scale written in the table, and the expected
        // scale follows from it.
        Decimal a = dec(c.a), b = dec(c.b);
        std::optional<Decimal> r;
        switch (c.op) {
            // A sum takes the larger scale, so 1.5 + 1.50 is 3.00. When the digits no longer fit,
            // places are rounded off. kMax + 0.5 is a tie with an odd last digit, rounds up to
            // 2^96 and has no place left to give up, so there is no result.
            case Add:
                r = a.checked_add(b);
                break;
            // Differences follow the same scale rule: 1 - 1.00 is 0.00. Taking 1 from -kMax needs
            // the magnitude 2^96 and fails, while taking -1 shrinks the magnitude and works.
            case Sub:
                r = a.checked_sub(b);
                break;
            // Scales add up: -2.5 * 0.4 is 100 at scale 2, so -1.00. Beyond 28 places or 96 bits
            // the product is rounded, ties to even: kMax * 0.5 is 39614081257132168796771975167.5
            // and becomes the even ...168.
            case Mul:
                r = a.checked_mul(b);
                break;
            // An exact quotient stops at the places it needs, but 1.00 / 2 stays 0.50 because the
            // dividend's scale counts. An endless one runs until 28 places or the mantissa is
            // full: 10^20 / 3 has 20 integer digits, which leaves 9 places. Zero as divisor gives
            // no result, whatever its scale.
            case Div:
                r = a.checked_div(b);
                break;
            // The remainder takes the sign of the dividend. In the kMax row both sides are
            // compared at scale 28: kMax * 10^28 leaves 8 when divided by 11. That product is far
            // wider than 96 bits, so the reduction must not be cut short.
            case Rem:
                r = a.checked_rem(b);
                break;
        }
        EXPECT_EQ(text(r), c.expected) << "op " << c.op << ": " << c.a << ", " << c.b;
    }
}

// A negative exponent gives the reciprocal of the positive power, so 10^-28 works only because
// 10^28 itself fits. Too large a power gives no result, but one too small, like 0.5^100, rounds to
// zero.
TEST(DecimalArithmetic, Powers) {
    struct Case {
        const char* base;
        std::int64_t exponent;
        const char* expected;
    };
    // The exponent 95 needs squares up to 2^64; one more squaring would overflow and must not
    // spoil a result that fits. The extreme exponents rule out a loop of one multiplication per
    // step, and the minimum cannot be negated as int64_t.
    const Case cases[] = {
        {"2.5", 2, "6.25"},
        {"1.1", 2, "1.21"},
        {"-2", 3, "-8"},
        {"2", 95, "39614081257132168796771975168"},
        {"2", 96, "none"},
        {"2", -2, "0.25"},
        {"10", -28, "0.0000000000000000000000000001"},
        {"10", -29, "none"},  // the power itself leaves the range
        {"0", -1, "none"},
        {"5", 0, "1"},
        {"0.5", 100, "0.0000000000000000000000000000"},
        {"-1", std::numeric_limits<std::int64_t>::max(), "-1"},
        {"1", std::numeric_limits<std::int64_t>::min(), "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(dec(c.base).checked_pow(c.exponent)), c.expected)
            << c.base << " ^ " << c.exponent;
}

TEST(DecimalRounding, WholeNumbersAndFractions) {
    struct Case {
        const char* input;
        // A pointer to member lets one table drive several operations; it fits const members that
        // take no argument and return a Decimal.
        Decimal (Decimal::*op)() const;
        const char* expected;
    };
    // Floor and ceil follow the number line, so -3.14 goes to -4 and -3, while trunc cuts towards
    // zero. The sign survives a zero result, as in -0 for the ceiling of -0.5, and fract keeps it
    // too, so whole and fractional part still add up to the input.
    const Case cases[] = {
        {"-3.14", &Decimal::floor, "-4"},   {"3.99", &Decimal::floor, "3"},
        {"-3.14", &Decimal::ceil, "-3"},    {"3.01", &Decimal::ceil, "4"},
        {"-0.5", &Decimal::ceil, "-0"},     {"-3.7", &Decimal::trunc, "-3"},
        {kMax, &Decimal::trunc, kMax},      {"234.23949211", &Decimal::fract, "0.23949211"},
        {"-3.5", &Decimal::fract, "-0.5"},  {"-342.440", &Decimal::abs, "342.440"},
        {"-1.5", &Decimal::negated, "1.5"}, {"0", &Decimal::negated, "-0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ((dec(c.input).*c.op)().to_plain_string(), c.expected) << c.input;
}

// Negative digits round to the left of the point: -3 means thousands. Halves go away from zero
// here, so 2.5 becomes 3, where the tie-to-even rule of the arithmetic would give 2.
TEST(DecimalRounding, ToDigitsHalvesAwayFromZero) {
    struct Case {
        const char* input;
        std::int32_t digits;
        const char* expected;
    };
    // Asking for more places than there are pads nothing: 1.25 stays as it is. At -29 digits the
    // unit is 10^29, so 1 becomes 0, but 6 * 10^28 is past the half and would round up to 10^29,
    // which does not fit. The int32_t minimum cannot be negated in its own type.
    const Case cases[] = {
        {"-6.5", 0, "-7"},
        {"2.5", 0, "3"},
        {"-0.4", 0, "-0"},
        {"7.123456789", 6, "7.123457"},
        {"1.25", 5, "1.25"},
        {"-48953.45", -3, "-49000"},
        {"15", -1, "20"},
        {"14", -1, "10"},
        // Rounds up to a multiple of 1000 although scale and digits together exceed 28.
        {"700.00000000000000000000000000", -3, "1000"},
        {"1", -29, "0"},
        {"-1", std::numeric_limits<std::int32_t>::min(), "-0"},
        {kMax, -1, "none"},
        {"60000000000000000000000000000", -29, "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(dec(c.input).round_to_digits(c.digits)), c.expected)
            << c.input << " to " << c.digits;
}

}  // namespace
}  // namespace quorel
