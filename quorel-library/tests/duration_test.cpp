/*
 * Checks a signed duration held as whole seconds plus nanoseconds: building it from units, parts
 * or a float total, printing and splitting it, comparing, adding and subtracting. Two helpers
 * unwrap the fallible constructors so that the tables of cases can hold plain values. Results out
 * of range must come back as errors, which is why the limits of the 64-bit seconds count appear as
 * inputs.
 */
#include "quorel/foundations/duration.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorel {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Arguments run from seconds up to weeks. A failed build is recorded by EXPECT_TRUE without
// stopping the test, and the zero duration returned instead keeps the caller running.
Duration units(std::int64_t s, std::int64_t m = 0, std::int64_t h = 0, std::int64_t d = 0,
               std::int64_t w = 0) {
    auto r = duration_from_units(s, m, h, d, w);
    EXPECT_TRUE(r.has_value());
    return r.value_or(Duration());
}

Duration parts(std::int64_t s, std::int32_t n) {
    auto d = Duration::from_parts(s, n);
    EXPECT_TRUE(d.has_value()) << s << " " << n;
    return d.value_or(Duration());
}

TEST(Duration, ConstructorSumsUnitsAndReprShowsNonZeroParts) {
    struct Case {
        Duration d;
        std::int64_t seconds;
        const char* repr;
    };
    const Case cases[] = {
        {units(0), 0, "duration()"},
        {units(0, 90), 5400, "duration(hours: 1, minutes: 30)"},
        {units(604800), 604800, "duration(weeks: 1)"},
        {units(3, 0, 0, 8), 8 * 86400 + 3, "duration(weeks: 1, days: 1, seconds: 3)"},
        {units(0, 0, 12, 3), 3 * 86400 + 12 * 3600, "duration(days: 3, hours: 12)"},
        {units(-90), -90, "duration(minutes: -1, seconds: -30)"},
        {units(0, -30, 1), 1800, "duration(minutes: 30)"},
        // A fraction of a second is not shown.
        {parts(90, 500'000'000), 90, "duration(minutes: 1, seconds: 30)"},
        // Wider than one line: one part per line, each with a comma.
        {units(-59, -59, -23, -6, -1'000'000), -604'800'000'000 - 604'799,
         "(\n  weeks: -1000000,\n  days: -6,\n  hours: -23,\n  minutes: -59,\n  seconds: -59,\n)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.d.seconds(), c.seconds) << c.repr;
        // Multi-line expectations start at the parenthesis in the table, so the leading word is
        // put back here before comparing.
        std::string expected = c.repr[0] == '(' ? std::string("duration") + c.repr : c.repr;
        EXPECT_EQ(duration_repr(c.d), expected);
    }
    // 90061 is 86400 + 3600 + 60 + 1, so one of each unit below the week, and every nonzero part
    // carries the minus sign.
    EXPECT_EQ(duration_decompose(units(-90061)), (DurationParts{0, -1, -1, -1, -1}));
}

TEST(Duration, AccessorsAreFloatTotalsInTheUnit) {
    EXPECT_EQ(units(0, 0, 0, 0, 1).total_days(), 7.0);
    EXPECT_EQ(units(0, 0, 36).total_days(), 1.5);
    EXPECT_EQ(units(-90).total_minutes(), -1.5);
    EXPECT_EQ(units(0, 0, 0, 14).total_weeks(), 2.0);
    EXPECT_EQ(units(0, 0, 1).total_seconds(), 3600.0);
    EXPECT_EQ(Duration().total_hours(), 0.0);
    EXPECT_EQ(parts(-2, -250'000'000).total_seconds(), -2.25);
}

TEST(Duration, EqualityAndOrderUseSecondsThenNanoseconds) {
    EXPECT_EQ(units(0, 0, 1), units(0, 60));
    EXPECT_LT(parts(1, 0), parts(1, 1));
    // With negative parts the nanoseconds push further from zero: -1.000000001 sorts before -1.
    EXPECT_LT(parts(-1, -1), parts(-1, 0));
    EXPECT_GT(units(1), parts(0, 999'999'999));
    EXPECT_NE(parts(1, 0), parts(1, 1));
}

TEST(Duration, PartsMustShareOneSign) {
    EXPECT_FALSE(Duration::from_parts(1, -1));
    EXPECT_FALSE(Duration::from_parts(-1, 1));
    // A full second of nanoseconds is refused, not carried; the largest magnitude allowed is
    // 999'999'999.
    EXPECT_FALSE(Duration::from_parts(0, 1'000'000'000));
    EXPECT_TRUE(Duration::from_parts(0, -999'999'999));
}

TEST(Duration, SumAndDifferenceCarryNanoseconds) {
    struct Case {
        Duration a, b;
        bool subtract;
        Duration expected;
    };
    const Case cases[] = {
        {parts(1, 600'000'000), parts(0, 500'000'000), false, parts(2, 100'000'000)},
        {parts(1, 0), parts(0, -500'000'000), false, parts(0, 500'000'000)},
        {parts(-1, -600'000'000), parts(0, -500'000'000), false, parts(-2, -100'000'000)},
        {parts(-3, 0), parts(1, 500'000'000), false, parts(-1, -500'000'000)},
        {parts(0, 0), parts(1, 500'000'000), true, parts(-1, -500'000'000)},
        {parts(2, 100'000'000), parts(0, 500'000'000), true, parts(1, 600'000'000)},
        {parts(-1, -500'000'000), parts(-1, -600'000'000), true, parts(0, 100'000'000)},
    };
    // The result must again have parts of one sign. For -3 s plus 1.5 s, adding the parts
    // separately gives -2 s and +500'000'000 ns, which has to become -1 s and -500'000'000 ns.
    for (const Case& c : cases) {
        auto r = c.subtract ? duration_difference(c.a, c.b) : duration_sum(c.a, c.b);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(*r, c.expected) << r->seconds() << " " << r->nanoseconds();
    }
}

TEST(Duration, OverflowIsAnErrorNotAWrap) {
    EXPECT_EQ(duration_from_units(0, 0, 0, 0, kMax).error(), "value is too large");
    EXPECT_EQ(duration_from_units(kMax, 1, 0, 0, 0).error(), "value is too large");
    EXPECT_EQ(duration_from_units(kMin, 0, 0, 0, -1).error(), "value is too large");
    // The sum lands exactly on the limit, so the bound itself is still accepted.
    EXPECT_EQ(units(kMax - 60, 1).seconds(), kMax);
    EXPECT_EQ(duration_sum(units(kMax), units(1)).error(), "overflow when adding durations");
    // The seconds alone fit; the nanoseconds add up to 1.2 s, and the carried second is what
    // overflows.
    EXPECT_EQ(duration_sum(parts(kMax, 600'000'000), parts(0, 600'000'000)).error(),
              "overflow when adding durations");
    EXPECT_EQ(duration_difference(units(kMin), units(1)).error(),
              "overflow when subtracting durations");
    // Negating kMin gives 2^63, one more than kMax, so even subtracting it from zero fails.
    EXPECT_EQ(duration_difference(units(0), units(kMin)).error(),
              "overflow when subtracting durations");
    // The decomposition of the extremes stays in range.
    EXPECT_EQ(duration_decompose(units(kMin)).weeks, kMin / 604800);
}

TEST(Duration, FromFloatTotalKeepsNanoseconds) {
    EXPECT_EQ(Duration::from_total_seconds(1.5), parts(1, 500'000'000));
    EXPECT_EQ(Duration::from_total_seconds(-1.5), parts(-1, -500'000'000));
    // 999'999'999.9 ns rounds up to a full second, which must carry into the seconds to keep the
    // nanoseconds in range.
    EXPECT_EQ(Duration::from_total_seconds(0.9999999999), parts(1, 0));
    EXPECT_EQ(Duration::from_total_seconds(-0.0), Duration());
    EXPECT_FALSE(Duration::from_total_seconds(std::nan("")));
    EXPECT_FALSE(Duration::from_total_seconds(INFINITY));
    EXPECT_FALSE(Duration::from_total_seconds(1e19));
    // 2^63 is one past kMax and is refused, while -2^63 is exactly kMin and fits, so the two
    // bounds are not symmetric.
    EXPECT_FALSE(Duration::from_total_seconds(0x1p63));
    EXPECT_TRUE(Duration::from_total_seconds(-0x1p63));
}

}  // namespace
}  // namespace quorel
