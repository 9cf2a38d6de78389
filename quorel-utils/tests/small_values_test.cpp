// InlineBitSet, Scalar, rounding, shortest numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quorel/utils/inline_bit_set.hpp"
#include "quorel/utils/round.hpp"
#include "quorel/utils/scalar.hpp"
#include "quorel/utils/shortest_number.hpp"

namespace quorel {
namespace {

TEST(InlineBitSet, SpillsToTheHeapOnlyBeyondBit63) {
    InlineBitSet set;
    for (size_t bit : {0, 5, 63}) set.insert(bit);
    EXPECT_EQ(set.heap_words(), 0u);
    EXPECT_EQ(set.heap_capacity(), 0u);
    EXPECT_TRUE(set.contains(63));
    EXPECT_FALSE(set.contains(62));

    set.insert(200);  // word (200 - 64) / 64 = 2
    EXPECT_EQ(set.heap_words(), 3u);
    EXPECT_EQ(set.heap_capacity(), 4u);
    EXPECT_TRUE(set.contains(200));
    EXPECT_FALSE(set.contains(199));
    // Bit 1000 would be in word (1000 - 64) / 64 = 14, past the 3 in use, and a word that is not
    // there counts as all zeros.
    EXPECT_FALSE(set.contains(1000));
    EXPECT_EQ(set.heap_words(), 3u);  // asking does not grow it

    // Bit 640 is in heap word 9, so ten words are needed; doubling the capacity of 4 would give
    // only 8.
    set.insert(64 + 64 * 9);  // needs 10 words: max(10, 2 * 4)
    EXPECT_EQ(set.heap_words(), 10u);
    EXPECT_EQ(set.heap_capacity(), 10u);

    InlineBitSet other;
    for (size_t bit : {0, 5, 63, 200, 64 + 64 * 9}) other.insert(bit);
    EXPECT_TRUE(set == other);
}

TEST(Scalar, NeverNaNAndTotallyOrdered) {
    double nan = std::numeric_limits<double>::quiet_NaN();
    double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Scalar(nan).get(), 0.0);
    EXPECT_EQ(Scalar(nan), Scalar(0.0));
    // Both operands are valid here, but inf - inf and 0 / 0 give NaN in floating point, so results
    // of arithmetic must be turned into 0 as well.
    EXPECT_EQ((Scalar(inf) - Scalar(inf)).get(), 0.0);
    EXPECT_EQ((Scalar(0.0) / Scalar(0.0)).get(), 0.0);
    EXPECT_LT(Scalar(-inf), Scalar(1.0));
    EXPECT_EQ(Scalar(-0.0), Scalar(0.0));
    EXPECT_EQ(Scalar(1.0).cmp(Scalar(2.0)), std::weak_ordering::less);
    // The two zeros compare equal though their bits differ, so they must hash alike, or a hashed
    // container could miss an equal key.
    EXPECT_EQ(std::hash<Scalar>()(Scalar(-0.0)), std::hash<Scalar>()(Scalar(0.0)));
}

TEST(Rounding, FloatsHalfAwayFromZero) {
    struct Case {
        double x;
        int16_t digits;
        double want;
    };
    // 1250 to -2 digits is 12.5 hundreds, and the half goes away from zero to 1300. Digit counts
    // far beyond the value's precision return it unchanged, and those far above its magnitude give
    // a zero that keeps its sign.
    const Case cases[] = {
        {1.2345, 2, 1.23},    {2.5, 0, 3.0},      {-2.5, 0, -3.0},
        {1250.0, -2, 1300.0}, {-7.0, -400, -0.0}, {7.0, -400, 0.0},
        {0.125, 20, 0.125},   {1e300, 5, 1e300},  {123.456, -1, 120.0},
    };
    for (const Case& c : cases) {
        double got = round_to_digits(c.x, c.digits);
        EXPECT_EQ(got, c.want) << c.x << " to " << c.digits;
        // -0.0 and 0.0 compare equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << c.x << " to " << c.digits;
    }
    double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(round_to_digits(-inf, 3), -inf);
    EXPECT_TRUE(std::isnan(round_to_digits(std::nan(""), 3)));
}

TEST(Rounding, IntegersWithOverflowAsAbsent) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Case {
        int64_t n;
        int16_t digits;
        std::optional<int64_t> want;
    };
    // The largest value ends in 807 and would round to 810, which no longer fits, so the result is
    // absent. At -19 digits it is more than half of 10^19 and would round up to that, again too
    // large; at -18 it is 9.22 units and rounds down to 9 * 10^18, which fits.
    const Case cases[] = {
        {150, -2, 200},
        {149, -2, 100},
        {-150, -2, -200},
        {12345, 0, 12345},
        {12345, 3, 12345},
        {5, -20, 0},
        {kMax, -1, std::nullopt},
        {kMin, -1, std::nullopt},
        {kMax, -19, std::nullopt},
        {kMax, -18, 9000000000000000000},
        {4, -1, 0},
        {-5, -1, -10},
        {kMin, -32768, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(round_int_to_digits(c.n, c.digits), c.want) << c.n << " to " << c.digits;
}

TEST(ShortestNumber, ReadsBackAtItsWidthInFixedNotation) {
    EXPECT_EQ(format_number(128.0f / 255.0f), "0.5019608");
    EXPECT_EQ(format_number(-0.0f), "-0");
    EXPECT_EQ(format_number(-0.0), "-0");
    EXPECT_EQ(format_number(100.0f), "100");
    // The float overload looks for the shortest text that reads back as the same float; widened to
    // double first, the value would need many more digits.
    EXPECT_EQ(format_number(0.1f), "0.1");
    EXPECT_EQ(format_number(1e-7f), "0.0000001");
    EXPECT_EQ(format_number(60000.0), "60000");
    EXPECT_EQ(format_number(0.1), "0.1");
    // Infinity and NaN have no fixed notation and are written as 0.
    EXPECT_EQ(format_number(std::numeric_limits<double>::infinity()), "0");
    EXPECT_EQ(format_number(std::nan("")), "0");
    // The smallest double is about 5e-324: "0.", then 323 zeros and a 5, makes 2 + 323 + 1 = 326
    // characters.
    EXPECT_EQ(format_number(std::numeric_limits<double>::denorm_min()).size(), 326u);
}

}  // namespace
}  // namespace quorel
