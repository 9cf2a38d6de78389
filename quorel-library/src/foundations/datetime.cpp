/*
 * Implements a calendar value that is a date, a time of day or both, with arithmetic, ordering,
 * printing and week numbers. The make functions check every range and return nothing for invalid
 * parts, and the accessors return nothing for a half the value lacks, so code that dereferences
 * them must first know the kind. Arithmetic turns a value into a day number counted from
 * 1970-01-01 and seconds within the day, shifts those, and builds a new value through the same
 * checked functions. Results outside the supported years become errors.
 */
#include "quorel/foundations/datetime.hpp"

#include <tuple>
#include <vector>

#include "foundations/list_repr_detail.hpp"

namespace quorel {
namespace {

constexpr std::int64_t kNanosPerDay = Duration::kDay * Duration::kNanosPerSecond;

// Built-in division rounds toward zero, which is wrong for days before 1970: -1 / 7 is 0, while
// this gives -1 and floor_mod gives 6. For a positive divisor b the remainder is therefore in 0 to
// b - 1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
    return a - floor_div(a, b) * b;
}

// Days since 1970-01-01 of a proleptic Gregorian date, by 400-year eras.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, which puts the leap day last and
    // keeps the month lengths before it regular.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = floor_div(y, 400);
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // The day within a year that starts on 1 March, from 0: 1 March gives 0 and 1 April gives 155
    // / 5 = 31.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 1970-01-01 the shifted year is 1969, so era 4, year
    // 369 and day 306 give 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int32_t year;
    std::uint8_t month;
    std::uint8_t day;
};

// The inverse; callers keep the day number within the supported years.
Civil civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = floor_div(z, 146097);
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out the leap days so that 365 divides evenly. On the last day of an
    // era, 146096, they give (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be
    // 400, a year too far.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, so 10 and 11 are January and February; the line for `y` gives
    // those two their calendar year back.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
    return {static_cast<std::int32_t>(y), static_cast<std::uint8_t>(m),
            static_cast<std::uint8_t>(d)};
}

// Derived from the same year limits that make_date checks, so a day number within them always
// yields a date it accepts.
const std::int64_t kMinDayNumber = days_from_civil(kMinDatetimeYear, 1, 1);
const std::int64_t kMaxDayNumber = days_from_civil(kMaxDatetimeYear, 12, 31);

constexpr const char* kTooLarge = "value is too large";

// Needs a value with a time; for a plain date the accessors are empty and must not be
// dereferenced.
std::int64_t time_of_day_seconds(const Datetime& v) {
    return *v.hour() * Duration::kHour + *v.minute() * Duration::kMinute + *v.second();
}

// Rebuilds a value of the given kind from a day number (ignored for a
// time) and a time of day in seconds and nanoseconds.
std::expected<Datetime, std::string> rebuild(DatetimeKind kind, std::int64_t day_number,
                                             std::int64_t tod_seconds, std::uint32_t nanos) {
    // The time of day must lie between 0 and one second short of a day, as the make functions are
    // dereferenced unchecked: 3725 becomes 1:02:05.
    const auto h = static_cast<std::uint8_t>(tod_seconds / Duration::kHour);
    const auto mi = static_cast<std::uint8_t>(tod_seconds / Duration::kMinute % 60);
    const auto s = static_cast<std::uint8_t>(tod_seconds % 60);
    if (kind == DatetimeKind::time) return *Datetime::make_time(h, mi, s, nanos);
    // Tested before the conversion, which narrows the year to 32 bits. A plain time has returned
    // by now because its day number means nothing.
    if (day_number < kMinDayNumber || day_number > kMaxDayNumber) return std::unexpected(kTooLarge);
    const Civil c = civil_from_days(day_number);
    if (kind == DatetimeKind::date) return *Datetime::make_date(c.year, c.month, c.day);
    return *Datetime::make_datetime(c.year, c.month, c.day, h, mi, s, nanos);
}

// value + sign * d, sign being 1 or -1.
std::expected<Datetime, std::string> shift(const Datetime& value, Duration d, int sign) {
    switch (value.kind()) {
        case DatetimeKind::date: {
            // Whole days only; |days| stays far below the 64-bit range.
            const std::int64_t days = d.seconds() / Duration::kDay;
            // The division drops the part of a day toward zero: 36 hours move a date by one day
            // and -36 hours by minus one.
            return rebuild(value.kind(), *value.day_number() + sign * days, 0, 0);
        }
        case DatetimeKind::time: {
            // The duration is cut down to less than a day before it is scaled to nanoseconds,
            // which keeps the product far within 64 bits. The remainder keeps the duration's sign.
            const std::int64_t in_day =
                (d.seconds() % Duration::kDay) * Duration::kNanosPerSecond + d.nanoseconds();
            const std::int64_t now =
                time_of_day_seconds(value) * Duration::kNanosPerSecond + *value.nanosecond();
            // A time wraps around midnight without an error: 23:00 plus two hours is 01:00, and
            // 01:00 minus two hours is 23:00.
            const std::int64_t t = floor_mod(now + sign * in_day, kNanosPerDay);
            return rebuild(value.kind(), 0, t / Duration::kNanosPerSecond,
                           static_cast<std::uint32_t>(t % Duration::kNanosPerSecond));
        }
        case DatetimeKind::datetime: {
            // Seconds since the start of 1970, negative before it. The duration can be of any
            // size, so the sum is checked for overflow before the range of years is.
            std::int64_t s = *value.day_number() * Duration::kDay + time_of_day_seconds(value);
            const bool overflow = sign > 0 ? __builtin_add_overflow(s, d.seconds(), &s)
                                           : __builtin_sub_overflow(s, d.seconds(), &s);
            if (overflow) return std::unexpected(kTooLarge);
            // One carry is enough while the duration's nanoseconds amount to less than a second.
            // Taking 0.5 s from 0.3 s gives -200000000, which becomes 800000000 with one second
            // less.
            std::int64_t n =
                static_cast<std::int64_t>(*value.nanosecond()) + sign * d.nanoseconds();
            if (n >= Duration::kNanosPerSecond) {
                if (__builtin_add_overflow(s, 1, &s)) return std::unexpected(kTooLarge);
                n -= Duration::kNanosPerSecond;
            } else if (n < 0) {
                if (__builtin_sub_overflow(s, 1, &s)) return std::unexpected(kTooLarge);
                n += Duration::kNanosPerSecond;
            }
            // Rounding down keeps the time of day positive before 1970: -1 second is day -1 with
            // 86399 seconds, the end of 1969-12-31.
            return rebuild(value.kind(), floor_div(s, Duration::kDay), floor_mod(s, Duration::kDay),
                           static_cast<std::uint32_t>(n));
        }
    }
    return std::unexpected(kTooLarge);
}

// Tuples compare from the left, so the largest unit comes first. Parts a value lacks become 0,
// which ties because only values of one kind are compared.
auto chronological_key(const Datetime& v) {
    return std::make_tuple(v.year().value_or(0), v.month().value_or(0), v.day().value_or(0),
                           v.hour().value_or(0), v.minute().value_or(0), v.second().value_or(0),
                           v.nanosecond().value_or(0));
}

}  // namespace

std::string_view datetime_kind_name(DatetimeKind kind) {
    switch (kind) {
        case DatetimeKind::date:
            return "date";
        case DatetimeKind::time:
            return "time";
        case DatetimeKind::datetime:
            return "datetime";
    }
    return "datetime";
}

bool is_leap_year(std::int32_t year) {
    // Widened before negating, since the smallest 32-bit year has no positive counterpart. By the
    // rule below 2000 is a leap year and 1900 is not.
    const std::int64_t y = year < 0 ? -static_cast<std::int64_t>(year) : year;
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// An invalid month has 0 days, which make_date relies on: any day is then too large, so it needs
// no month check of its own.
std::uint8_t days_in_month(std::int32_t year, std::uint8_t month) {
    static constexpr std::uint8_t kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && is_leap_year(year)) return 29;
    return kLengths[month - 1];
}

std::optional<Datetime> Datetime::make_date(std::int32_t year, std::uint8_t month,
                                            std::uint8_t day) {
    if (year < kMinDatetimeYear || year > kMaxDatetimeYear) return std::nullopt;
    if (day == 0 || day > days_in_month(year, month)) return std::nullopt;
    Datetime v;
    v.kind_ = DatetimeKind::date;
    v.year_ = year;
    v.month_ = month;
    v.day_ = day;
    return v;
}

std::optional<Datetime> Datetime::make_time(std::uint8_t hour, std::uint8_t minute,
                                            std::uint8_t second, std::uint32_t nanosecond) {
    // A second of 60 is rejected, so leap seconds cannot be represented.
    if (hour > 23 || minute > 59 || second > 59 || nanosecond >= 1'000'000'000u)
        return std::nullopt;
    Datetime v;
    v.kind_ = DatetimeKind::time;
    v.hour_ = hour;
    v.minute_ = minute;
    v.second_ = second;
    v.nanosecond_ = nanosecond;
    return v;
}

std::optional<Datetime> Datetime::make_datetime(std::int32_t year, std::uint8_t month,
                                                std::uint8_t day, std::uint8_t hour,
                                                std::uint8_t minute, std::uint8_t second,
                                                std::uint32_t nanosecond) {
    // Both halves go through their own checks, then the date is copied into the time value and its
    // kind changed. Setting the kind is what makes the date accessors answer.
    auto d = make_date(year, month, day);
    auto t = make_time(hour, minute, second, nanosecond);
    if (!d || !t) return std::nullopt;
    t->kind_ = DatetimeKind::datetime;
    t->year_ = year;
    t->month_ = month;
    t->day_ = day;
    return t;
}

std::optional<std::int32_t> Datetime::year() const {
    if (!has_date()) return std::nullopt;
    return year_;
}
std::optional<std::uint8_t> Datetime::month() const {
    if (!has_date()) return std::nullopt;
    return month_;
}
std::optional<std::uint8_t> Datetime::day() const {
    if (!has_date()) return std::nullopt;
    return day_;
}
// Counts from Monday as 1 to Sunday as 7: day 0 gives 3 + 1 = 4, and day -1 gives (6 + 3) % 7 + 1
// = 3, a Wednesday.
std::optional<std::uint8_t> Datetime::weekday() const {
    auto n = day_number();
    if (!n) return std::nullopt;
    // 1970-01-01 was a Thursday.
    return static_cast<std::uint8_t>((floor_mod(*n, 7) + 3) % 7 + 1);
}
std::optional<std::uint16_t> Datetime::ordinal() const {
    if (!has_date()) return std::nullopt;
    // Counts from 1: 1 March 2024 is 1 + 31 + 29 = 61.
    unsigned days = day_;
    for (std::uint8_t m = 1; m < month_; ++m) days += days_in_month(year_, m);
    return static_cast<std::uint16_t>(days);
}
std::optional<std::uint8_t> Datetime::hour() const {
    if (!has_time()) return std::nullopt;
    return hour_;
}
std::optional<std::uint8_t> Datetime::minute() const {
    if (!has_time()) return std::nullopt;
    return minute_;
}
std::optional<std::uint8_t> Datetime::second() const {
    if (!has_time()) return std::nullopt;
    return second_;
}
std::optional<std::uint32_t> Datetime::nanosecond() const {
    if (!has_time()) return std::nullopt;
    return nanosecond_;
}
std::optional<std::int64_t> Datetime::day_number() const {
    if (!has_date()) return std::nullopt;
    return days_from_civil(year_, month_, day_);
}

// The first problem found is the one reported: time before date, and missing parts before invalid
// ones. A given half must be complete, and either half may be absent as a whole.
std::expected<Datetime, std::string> datetime_from_parts(const DatetimeParts& p) {
    if (p.hour) {
        if (!p.minute || !p.second) return std::unexpected("time is incomplete");
        if (*p.hour >= 24 || *p.minute >= 60 || *p.second >= 60)
            return std::unexpected("time is invalid");
    } else if (p.minute || p.second) {
        return std::unexpected("time is incomplete");
    }
    if (p.year) {
        if (!p.month || !p.day) return std::unexpected("date is incomplete");
        if (!Datetime::make_date(*p.year, *p.month, *p.day))
            return std::unexpected("date is invalid");
    } else if (p.month || p.day) {
        return std::unexpected("date is incomplete");
    }
    // The parts were validated above, so the results can be dereferenced. No nanoseconds are
    // passed because the parts have none.
    if (p.year && p.hour)
        return *Datetime::make_datetime(*p.year, *p.month, *p.day, *p.hour, *p.minute, *p.second);
    if (p.year) return *Datetime::make_date(*p.year, *p.month, *p.day);
    if (p.hour) return *Datetime::make_time(*p.hour, *p.minute, *p.second);
    // Reached only when neither a year nor an hour was given, as stray smaller parts have already
    // failed.
    return std::unexpected("at least one of date or time must be fully specified");
}

std::expected<Datetime, std::string> datetime_today(std::optional<Datetime> host_date) {
    // A host may have no date to give, and a value that also carries a time, or is only a time, is
    // refused as well.
    if (!host_date || host_date->kind() != DatetimeKind::date)
        return std::unexpected("unable to get the current date");
    return *host_date;
}

std::expected<Datetime, std::string> datetime_add_duration(const Datetime& value, Duration d) {
    return shift(value, d, 1);
}

std::expected<Datetime, std::string> datetime_sub_duration(const Datetime& value, Duration d) {
    return shift(value, d, -1);
}

std::expected<Duration, std::string> datetime_difference(const Datetime& a, const Datetime& b) {
    if (a.kind() != b.kind())
        return std::unexpected("cannot subtract " + std::string(datetime_kind_name(b.kind())) +
                               " from " + std::string(datetime_kind_name(a.kind())));
    // Within the supported years every intermediate fits easily in 64 bits.
    std::int64_t s = 0;
    std::int64_t n = 0;
    // Each half adds its share, so dates differ by whole days, times by less than a day, and full
    // values by both.
    if (a.has_date()) s = (*a.day_number() - *b.day_number()) * Duration::kDay;
    if (a.has_time()) {
        s += time_of_day_seconds(a) - time_of_day_seconds(b);
        n = static_cast<std::int64_t>(*a.nanosecond()) - *b.nanosecond();
    }
    // Brings seconds and nanoseconds to one sign. From 1.5 s to 2.2 s the difference is first 1 s
    // and -300000000 ns, then 0 s and 700000000 ns. With 0 seconds the nanoseconds already carry
    // the sign alone.
    if (s > 0 && n < 0) {
        --s;
        n += Duration::kNanosPerSecond;
    } else if (s < 0 && n > 0) {
        ++s;
        n -= Duration::kNanosPerSecond;
    }
    return *Duration::from_parts(s, static_cast<std::int32_t>(n));
}

std::expected<std::strong_ordering, std::string> datetime_compare(const Datetime& a,
                                                                  const Datetime& b) {
    if (a.kind() != b.kind())
        return std::unexpected("cannot compare " + std::string(datetime_kind_name(a.kind())) +
                               " and " + std::string(datetime_kind_name(b.kind())));
    return chronological_key(a) <=> chronological_key(b);
}

// Nanoseconds are not shown, so two values that differ only in them read the same here;
// datetime_debug shows them.
std::string datetime_repr(const Datetime& value) {
    std::vector<std::string> parts;
    if (value.has_date()) {
        parts.push_back("year: " + std::to_string(*value.year()));
        parts.push_back("month: " + std::to_string(*value.month()));
        parts.push_back("day: " + std::to_string(*value.day()));
    }
    if (value.has_time()) {
        parts.push_back("hour: " + std::to_string(*value.hour()));
        parts.push_back("minute: " + std::to_string(*value.minute()));
        parts.push_back("second: " + std::to_string(*value.second()));
    }
    return "datetime" + detail::paren_list_repr(parts);
}

std::string datetime_debug(const Datetime& value) {
    auto two = [](unsigned n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    std::string date, time;
    if (value.has_date()) {
        std::int32_t year = *value.year();
        // The sign is split off so that zeros are padded between it and the digits: -5 becomes
        // -0005. Years with more than four digits are kept whole.
        std::string digits = std::to_string(year < 0 ? -static_cast<std::int64_t>(year) : year);
        if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
        date = (year < 0 ? "-" : "") + digits + "-" + two(*value.month()) + "-" + two(*value.day());
    }
    if (value.has_time()) {
        // Adding 1000000000 forces ten digits, and dropping the first leaves nine with their
        // leading zeros: 5000000 becomes 005000000 and, trimmed, 005. One digit always stays, so a
        // whole second ends in .0.
        std::string fraction = std::to_string(*value.nanosecond() + 1000000000u).substr(1);
        while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
        time = two(*value.hour()) + ":" + two(*value.minute()) + ":" + two(*value.second()) + "." +
               fraction;
    }
    switch (value.kind()) {
        case DatetimeKind::date:
            return "Date(" + date + ")";
        case DatetimeKind::time:
            return "Time(" + time + ")";
        case DatetimeKind::datetime:
            break;
    }
    return "Datetime(" + date + " " + time + ")";
}

std::optional<IsoWeek> datetime_iso_week(const Datetime& value) {
    if (!value.has_date()) return std::nullopt;
    // Week 1 holds the year's first Thursday; 28 December always lies in the
    // year's last week.
    auto week_of = [](int ordinal, int weekday) { return (ordinal - weekday + 10) / 7; };
    // Gives a year's number of ISO weeks, 52 or 53, as the week of its 28 December. The 334 are
    // the days before December in a common year.
    auto weeks_in = [&](std::int32_t year) {
        const std::int64_t dn = days_from_civil(year, 12, 28);
        const int wd = static_cast<int>((floor_mod(dn, 7) + 3) % 7 + 1);
        const int ord = 334 + 28 + (is_leap_year(year) ? 1 : 0);
        return week_of(ord, wd);
    };
    const std::int32_t year = *value.year();
    const int week = week_of(*value.ordinal(), *value.weekday());
    // Early January can belong to the year before: Friday 2021-01-01 gives (1 - 5 + 10) / 7 = 0,
    // so it is week 53 of 2020.
    if (week < 1) return IsoWeek{year - 1, static_cast<std::uint8_t>(weeks_in(year - 1))};
    // Late December can belong to the next year: Monday 2024-12-30 gives 374 / 7 = 53, but 2024
    // has 52 weeks, so it is week 1 of 2025.
    if (week > weeks_in(year)) return IsoWeek{year + 1, 1};
    return IsoWeek{year, static_cast<std::uint8_t>(week)};
}

std::optional<std::uint8_t> datetime_sunday_week(const Datetime& value) {
    if (!value.has_date()) return std::nullopt;
    // Sunday becomes 0, and days before the year's first Sunday fall in week 0. Sunday 2023-01-01
    // gives 7 / 7 = 1, Saturday 2022-01-01 gives 1 / 7 = 0.
    const int since_sunday = *value.weekday() % 7;
    return static_cast<std::uint8_t>((*value.ordinal() + 6 - since_sunday) / 7);
}

std::optional<std::uint8_t> datetime_monday_week(const Datetime& value) {
    if (!value.has_date()) return std::nullopt;
    // The same count with weeks starting on Monday: Sunday 2023-01-01 gives (1 + 6 - 6) / 7 = 0,
    // and the Monday after it 8 / 7 = 1.
    const int since_monday = *value.weekday() - 1;
    return static_cast<std::uint8_t>((*value.ordinal() + 6 - since_monday) / 7);
}

}  // namespace quorel
