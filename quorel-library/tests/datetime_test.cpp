/*
 * Checks the calendar arithmetic beneath the datetime type: construction, day numbers, adding and
 * subtracting durations, differences, comparison and week numbers. A value is a date, a time or
 * both, and that kind decides how an operation behaves, so most tables cover the kinds side by
 * side. Operations that can fail return a result holding either the value or a message, and the
 * tests compare the exact message. Small builders at the top create the inputs and record a
 * failure if one is not valid. The supported years run from -9999 to 9999, and many cases sit on
 * those two ends.
 */
#include "quorel/foundations/datetime.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quorel {
namespace {

// An invalid date records a test failure and then yields midnight, so the caller goes on without
// dereferencing an empty result. The casts to int are needed because a std::uint8_t would be
// streamed as a character.
Datetime date(std::int32_t y, std::uint8_t m, std::uint8_t d) {
    auto v = Datetime::make_date(y, m, d);
    EXPECT_TRUE(v.has_value()) << y << "-" << int(m) << "-" << int(d);
    return v.value_or(*Datetime::make_time(0, 0, 0));
}
Datetime time(std::uint8_t h, std::uint8_t mi, std::uint8_t s, std::uint32_t ns = 0) {
    auto v = Datetime::make_time(h, mi, s, ns);
    EXPECT_TRUE(v.has_value());
    return v.value_or(*Datetime::make_time(0, 0, 0));
}
Datetime both(std::int32_t y, std::uint8_t m, std::uint8_t d, std::uint8_t h, std::uint8_t mi,
              std::uint8_t s, std::uint32_t ns = 0) {
    auto v = Datetime::make_datetime(y, m, d, h, mi, s, ns);
    EXPECT_TRUE(v.has_value());
    return v.value_or(*Datetime::make_time(0, 0, 0));
}
// Both parts must carry the same sign when neither is zero, as in the -3599 s and -500000000 ns
// used further down.
Duration secs(std::int64_t s, std::int32_t ns = 0) {
    return *Duration::from_parts(s, ns);
}

// Puts success and failure into one string so that a table can expect either.
std::string result(const std::expected<Datetime, std::string>& r) {
    return r ? datetime_repr(*r) : "error: " + r.error();
}

TEST(Datetime, ConstructorChecksTimeBeforeDate) {
    using P = DatetimeParts;
    struct Case {
        P parts;
        const char* expected;  // repr or "error: ..."
    };
    // The parts are listed as year, month, day, hour, minute, second, and empty braces mean not
    // given. A part that is given commits its half to being complete: an hour alone makes the time
    // incomplete, and that is reported even when the date is incomplete too. Year 0 is valid, and
    // so is -9999, but 10000 and -10000 are outside the range. In leap years 2000 and 2024 day 29
    // exists in February, in 1900 and 2023 it does not.
    const Case cases[] = {
        {P{2024, 2, 29, {}, {}, {}}, "datetime(year: 2024, month: 2, day: 29)"},
        {P{2000, 2, 29, {}, {}, {}}, "datetime(year: 2000, month: 2, day: 29)"},
        {P{1900, 2, 29, {}, {}, {}}, "error: date is invalid"},
        {P{2023, 2, 29, {}, {}, {}}, "error: date is invalid"},
        {P{0, 1, 1, {}, {}, {}}, "datetime(year: 0, month: 1, day: 1)"},
        {P{-9999, 1, 1, {}, {}, {}}, "datetime(year: -9999, month: 1, day: 1)"},
        {P{10000, 1, 1, {}, {}, {}}, "error: date is invalid"},
        {P{-10000, 1, 1, {}, {}, {}}, "error: date is invalid"},
        {P{2024, 1, 0, {}, {}, {}}, "error: date is invalid"},
        {P{2024, 4, 31, {}, {}, {}}, "error: date is invalid"},
        {P{2024, {}, {}, 1, {}, {}}, "error: time is incomplete"},
        {P{2024, {}, {}, 1, 0, 0}, "error: date is incomplete"},
        {P{{}, 1, 1, {}, {}, {}}, "error: date is incomplete"},
        {P{{}, {}, {}, 24, 0, 0}, "error: time is invalid"},
        {P{{}, {}, {}, 23, 60, 0}, "error: time is invalid"},
        {P{{}, {}, {}, 23, 0, 60}, "error: time is invalid"},
        {P{{}, {}, {}, {}, 5, {}}, "error: time is incomplete"},
        {P{{}, {}, {}, {}, {}, {}}, "error: at least one of date or time must be fully specified"},
        {P{{}, {}, {}, 18, 2, 23}, "datetime(hour: 18, minute: 2, second: 23)"},
        {P{2024, 3, 1, 18, 2, 23},
         "datetime(\n  year: 2024,\n  month: 3,\n  day: 1,\n  hour: 18,\n  minute: 2,\n  second: "
         "23,\n)"},
    };
    for (const Case& c : cases) EXPECT_EQ(result(datetime_from_parts(c.parts)), c.expected);
    EXPECT_EQ(datetime_from_parts(P{2024, 3, 1, 18, 2, 23})->kind(), DatetimeKind::datetime);
    // A month outside 1-12 reaching this far is refused, not read out of bounds.
    EXPECT_EQ(result(datetime_from_parts(P{2024, 13, 1, {}, {}, {}})), "error: date is invalid");
}

// The Gregorian rule is applied to negative years as well: -4 and -400 are leap years, -100 is
// not, and year 0 counts as divisible by 400.
TEST(Datetime, LeapYearsUseTheAbsoluteYear) {
    for (int y : {0, -4, -400, 2000, 2024}) EXPECT_TRUE(is_leap_year(y)) << y;
    for (int y : {-100, 1900, 2023, -1}) EXPECT_FALSE(is_leap_year(y)) << y;
}

TEST(Datetime, AccessorsGiveNoneForTheMissingPart) {
    const Datetime d = date(2024, 3, 1);
    EXPECT_EQ(d.year(), 2024);
    EXPECT_EQ(d.month(), 3);
    EXPECT_EQ(d.day(), 1);
    EXPECT_EQ(d.weekday(), 5);
    // 31 days of January, 29 of February and 1 of March make 61.
    EXPECT_EQ(d.ordinal(), 61);
    // The accessors return optionals, so this tests that none of them is present; a stored zero
    // would still count as present and fail.
    EXPECT_FALSE(d.hour() || d.minute() || d.second() || d.nanosecond());

    const Datetime t = time(18, 2, 23);
    EXPECT_FALSE(t.year() || t.month() || t.day() || t.weekday() || t.ordinal());
    EXPECT_EQ(t.hour(), 18);
    EXPECT_EQ(t.minute(), 2);
    EXPECT_EQ(t.second(), 23);

    EXPECT_EQ(date(2024, 12, 31).ordinal(), 366);
    EXPECT_EQ(date(2023, 12, 31).ordinal(), 365);
    // Day numbers count from 1970-01-01 as zero and go negative before it. That day was a
    // Thursday, which fixes weekday 4 with Monday as 1.
    EXPECT_EQ(date(1970, 1, 1).day_number(), 0);
    EXPECT_EQ(date(1970, 1, 1).weekday(), 4);
    // 30 years of 365 days plus 7 leap days reach 10957 at the start of 2000, and 31 + 29 more
    // days give 11017.
    EXPECT_EQ(date(2000, 3, 1).day_number(), 11017);
    EXPECT_EQ(date(0, 3, 1).day_number(), -719468);
    EXPECT_EQ(date(-1, 12, 31).weekday(), 5);  // 0000-01-01 was a Saturday
}

// Walks day by day across century and era boundaries and both ends of the
// range, checking the day arithmetic against a plain calendar increment.
TEST(Datetime, DayStepsFollowTheCalendar) {
    // Pairs of first and last year, both walked in full. The first pair starts on the lowest valid
    // date and the last ends on the highest.
    const int windows[][2] = {{-9999, -9998}, {-401, -399}, {-101, -99}, {-1, 1},
                              {1899, 1901},   {1999, 2001}, {9998, 9999}};
    for (const auto& w : windows) {
        Datetime cur = date(w[0], 1, 1);
        auto weekday = *cur.weekday();
        auto number = *cur.day_number();
        // Stops on 31 December of the last year, before taking a step out of it. For the window
        // ending in 9999 one more step would leave the range and return an error.
        while (*cur.year() < w[1] || *cur.month() < 12 || *cur.day() < 31) {
            std::int32_t y = *cur.year();
            std::uint8_t m = *cur.month(), d = *cur.day();
            // The expected next date is worked out with plain month lengths, so a mistake in the
            // day number conversion cannot hide in both sides of the comparison.
            if (d < days_in_month(y, m))
                ++d;
            else if (m < 12)
                m++, d = 1;
            else
                ++y, m = 1, d = 1;
            auto next = datetime_add_duration(cur, secs(86400));
            ASSERT_TRUE(next.has_value());
            ASSERT_EQ(*next, date(y, m, d));
            // Moves 1 to 7 forward by one and wraps 7 back to 1. It is carried along from the
            // first day rather than recomputed, so a skipped or repeated weekday is noticed.
            weekday = weekday % 7 + 1;
            ASSERT_EQ(next->weekday(), weekday);
            ASSERT_EQ(next->day_number(), ++number);
            // Subtracting the same day must lead back to the starting date, which tests the
            // inverse conversion at each step.
            ASSERT_EQ(datetime_sub_duration(*next, secs(86400)), cur);
            cur = *next;
        }
    }
}

TEST(Datetime, AddingDurationsByKind) {
    struct Case {
        Datetime start;
        Duration d;
        bool subtract;
        Datetime expected;
    };
    // A plain date moves by whole days, with the rest dropped towards zero: 36 hours move it 1
    // day, -36 hours move it back 1 day, and 86399 seconds either way do nothing. A plain time
    // wraps around midnight and ignores full days, so 10 days and 60 seconds add one minute. A
    // combined value carries from nanoseconds up through the time into the date, as when 1 ns is
    // taken from the start of 2024.
    const Case cases[] = {
        {date(2024, 3, 1), secs(36 * 3600), false, date(2024, 3, 2)},
        {date(2024, 3, 1), secs(-36 * 3600), false, date(2024, 2, 29)},
        {date(2024, 3, 1), secs(86399), false, date(2024, 3, 1)},
        {date(2024, 3, 1), secs(-86399), false, date(2024, 3, 1)},
        {date(2024, 3, 1), secs(366 * 86400), true, date(2023, 3, 1)},
        {time(23, 0, 0), secs(7200), false, time(1, 0, 0)},
        {time(1, 0, 0), secs(7200), true, time(23, 0, 0)},
        {time(1, 0, 0), secs(10 * 86400 + 60), false, time(1, 1, 0)},
        {time(23, 59, 59, 600'000'000), secs(0, 500'000'000), false, time(0, 0, 0, 100'000'000)},
        {time(0, 0, 0), secs(0, -1), false, time(23, 59, 59, 999'999'999)},
        {both(2024, 2, 28, 23, 30, 0), secs(3600), false, both(2024, 2, 29, 0, 30, 0)},
        {both(2024, 1, 1, 0, 0, 0), secs(1), true, both(2023, 12, 31, 23, 59, 59)},
        {both(2024, 1, 1, 0, 0, 0), secs(0, 1), true, both(2023, 12, 31, 23, 59, 59, 999'999'999)},
        {both(2024, 1, 1, 0, 0, 0, 999'999'999), secs(0, 1), false, both(2024, 1, 1, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        auto r =
            c.subtract ? datetime_sub_duration(c.start, c.d) : datetime_add_duration(c.start, c.d);
        // Needed before the dereference below; the start value in the message identifies the row.
        ASSERT_TRUE(r.has_value()) << datetime_repr(c.start);
        EXPECT_EQ(*r, c.expected) << datetime_repr(c.start) << " -> " << datetime_repr(*r);
    }
}

// Dates and combined values must report an error when the result passes either end of the year
// range, while times wrap instead. For the largest duration, noon is 43200 s, and 43200 + 55807 -
// 86400 = 12607 s, which is 03:30:07.
TEST(Datetime, LeavingTheYearRangeIsAnError) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(datetime_add_duration(date(9999, 12, 31), secs(86400)).error(), "value is too large");
    EXPECT_EQ(datetime_sub_duration(date(-9999, 1, 1), secs(86400)).error(), "value is too large");
    EXPECT_EQ(datetime_add_duration(date(2024, 1, 1), secs(kMax)).error(), "value is too large");
    // The minimum has no positive counterpart in 64 bits, so subtracting cannot simply negate the
    // seconds and add; the result must still be an error and not an overflow.
    EXPECT_EQ(datetime_sub_duration(date(2024, 1, 1), secs(kMin)).error(), "value is too large");
    EXPECT_EQ(datetime_add_duration(both(2024, 1, 1, 0, 0, 0), secs(kMax)).error(),
              "value is too large");
    EXPECT_EQ(datetime_sub_duration(both(2024, 1, 1, 0, 0, 0), secs(kMin)).error(),
              "value is too large");
    // The extreme negative duration in both parts, where borrowing a second for the nanoseconds
    // would itself go below the 64-bit minimum.
    EXPECT_EQ(datetime_add_duration(both(-9999, 1, 1, 0, 0, 0), secs(kMin, -999'999'999)).error(),
              "value is too large");
    // A time never leaves its day: the maximum is 106751991167300 days and 55807 seconds.
    EXPECT_EQ(datetime_add_duration(time(12, 0, 0), secs(kMax)), time(3, 30, 7));
    // The same extreme applied to a time has to succeed; the resulting clock time is not examined.
    EXPECT_TRUE(datetime_sub_duration(time(12, 0, 0), secs(kMin, -999'999'999)).has_value());
}

TEST(Datetime, DifferencesAreDurations) {
    // The first argument is the later end: 31 days of January and 29 of February are 60 days, or
    // 5184000 seconds and 1440 hours.
    auto diff = datetime_difference(date(2024, 3, 1), date(2024, 1, 1));
    ASSERT_TRUE(diff.has_value());
    EXPECT_EQ(diff->seconds(), 5'184'000);
    EXPECT_EQ(diff->total_hours(), 1440.0);

    // Times are treated as lying on the same day, so an earlier first argument gives a negative
    // duration and not a wrap past midnight.
    EXPECT_EQ(datetime_difference(time(1, 0, 0), time(2, 30, 0)), secs(-5400));
    EXPECT_EQ(datetime_difference(time(1, 0, 0, 0), time(0, 0, 0, 500'000'000)),
              secs(3599, 500'000'000));
    // Mirrors the case above: -3599.5 s is stored as -3599 s and -500000000 ns, not as -3600 s
    // with a positive remainder.
    EXPECT_EQ(datetime_difference(time(0, 0, 0, 500'000'000), time(1, 0, 0)),
              secs(-3599, -500'000'000));
    // One hour is left of 28 February and the whole of leap day 29 follows, 25 hours in total.
    EXPECT_EQ(datetime_difference(both(2024, 3, 1, 0, 0, 0), both(2024, 2, 28, 23, 0, 0)),
              secs(86400 + 3600));
    EXPECT_EQ(datetime_difference(date(9999, 12, 31), date(-9999, 1, 1))->total_days(),
              double(*date(9999, 12, 31).day_number() - *date(-9999, 1, 1).day_number()));

    // Mixed kinds are refused even when both start on the same day. The message names the second
    // argument first, as the thing being subtracted.
    EXPECT_EQ(datetime_difference(date(2024, 1, 1), both(2024, 1, 1, 0, 0, 0)).error(),
              "cannot subtract datetime from date");
    EXPECT_EQ(datetime_difference(date(2024, 1, 1), time(0, 0, 0)).error(),
              "cannot subtract time from date");
}

// Ordering values of different kinds is an error, but equality is always answered: a date and a
// combined value at midnight of that day are simply not equal.
TEST(Datetime, ComparisonWithinOneKind) {
    EXPECT_EQ(datetime_compare(date(2024, 1, 1), time(0, 0, 0)).error(),
              "cannot compare date and time");
    EXPECT_EQ(datetime_compare(both(2024, 1, 1, 0, 0, 0), date(2024, 1, 1)).error(),
              "cannot compare datetime and date");
    // Year 0 directly follows year -1, so the last day of one is less than the first day of the
    // other.
    EXPECT_EQ(*datetime_compare(date(-1, 12, 31), date(0, 1, 1)), std::strong_ordering::less);
    EXPECT_EQ(*datetime_compare(date(2024, 2, 1), date(2024, 1, 31)),
              std::strong_ordering::greater);
    // One nanosecond is enough to order two times that agree in hour, minute and second.
    EXPECT_EQ(*datetime_compare(time(1, 0, 0, 1), time(1, 0, 0)), std::strong_ordering::greater);
    EXPECT_EQ(*datetime_compare(both(2024, 1, 1, 23, 0, 0), both(2024, 1, 2, 0, 0, 0)),
              std::strong_ordering::less);
    EXPECT_EQ(*datetime_compare(date(2024, 1, 1), date(2024, 1, 1)), std::strong_ordering::equal);

    EXPECT_NE(date(2024, 1, 1), both(2024, 1, 1, 0, 0, 0));
    EXPECT_EQ(date(2024, 1, 1), *datetime_from_parts({2024, 1, 1, {}, {}, {}}));
    EXPECT_NE(time(1, 0, 0), time(1, 0, 0, 1));
}

TEST(Datetime, WeekNumbers) {
    struct Case {
        Datetime d;
        std::int32_t iso_year;
        int iso_week, sunday_week, monday_week;
    };
    // An ISO week belongs to the year that holds its Thursday: 2021-01-01 is a Friday, its
    // Thursday is 2020-12-31, so it falls in week 53 of 2020, while Monday 2024-12-30 already
    // belongs to week 1 of 2025. The other two numbers count the Sundays or Mondays of the year so
    // far, and days before the first one are in week 0. By 2024-03-01 there have been 8 Sundays
    // and 9 Mondays.
    const Case cases[] = {
        {date(2021, 1, 1), 2020, 53, 0, 0},      // a Friday
        {date(2020, 12, 31), 2020, 53, 52, 52},  // a Thursday
        {date(2024, 12, 30), 2025, 1, 52, 53},   // a Monday
        {date(2024, 1, 1), 2024, 1, 0, 1},       // a Monday
        {date(2023, 1, 1), 2022, 52, 1, 0},      // a Sunday
        {date(2023, 1, 2), 2023, 1, 1, 1},      {date(2015, 12, 31), 2015, 53, 52, 52},
        {date(2026, 12, 31), 2026, 53, 52, 52}, {date(2027, 1, 3), 2026, 53, 1, 0},
        {date(2024, 3, 1), 2024, 9, 8, 9},
    };
    for (const Case& c : cases) {
        auto iso = datetime_iso_week(c.d);
        ASSERT_TRUE(iso.has_value());
        EXPECT_EQ(iso->year, c.iso_year) << datetime_repr(c.d);
        EXPECT_EQ(iso->week, c.iso_week) << datetime_repr(c.d);
        EXPECT_EQ(datetime_sunday_week(c.d), c.sunday_week) << datetime_repr(c.d);
        EXPECT_EQ(datetime_monday_week(c.d), c.monday_week) << datetime_repr(c.d);
    }
    // A time has no date to number, so the result is empty.
    EXPECT_FALSE(datetime_iso_week(time(0, 0, 0)));
    // 0001-01-01 was a Monday, so week 1 of year 1 starts on it.
    EXPECT_EQ(datetime_iso_week(date(1, 1, 1))->week, 1);
    // 0000-01-01 was a Saturday, and the Thursday of its week lies in year -1, so the ISO year is
    // one lower than the calendar year.
    EXPECT_EQ(datetime_iso_week(date(0, 1, 1))->year, -1);
    EXPECT_TRUE(datetime_iso_week(date(-9999, 1, 1)) && datetime_iso_week(date(9999, 12, 31)));
}

TEST(Datetime, TodayNeedsTheHostsDate) {
    // The caller passes in the host's date, and an empty optional becomes an error. A date that is
    // present comes back unchanged.
    EXPECT_EQ(datetime_today(std::nullopt).error(), "unable to get the current date");
    EXPECT_EQ(datetime_today(date(2024, 5, 6)), date(2024, 5, 6));
    EXPECT_EQ(datetime_kind_name(DatetimeKind::datetime), "datetime");
}

}  // namespace
}  // namespace quorel
