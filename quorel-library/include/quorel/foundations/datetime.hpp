#pragma once

// Date and time values without time zone: a date, a time of day, or both.
// Dates are proleptic Gregorian with astronomical year numbering (year 0
// exists) for the years -9999 to 9999; times have no leap second.
//
// Operations that can fail return the user-facing message text; the caller
// places it at the call or operator.

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quorel/foundations/duration.hpp"

namespace quorel {

// In this order; the names appear in messages.
enum class DatetimeKind : std::uint8_t { date, time, datetime };

// "date", "time" or "datetime".
std::string_view datetime_kind_name(DatetimeKind kind);

inline constexpr std::int32_t kMinDatetimeYear = -9999;
inline constexpr std::int32_t kMaxDatetimeYear = 9999;

// The leap rule on the absolute year: 0, -4 and -400 are leap years, -100 not.
bool is_leap_year(std::int32_t year);
// 28 to 31; 0 for a month outside 1-12.
std::uint8_t days_in_month(std::int32_t year, std::uint8_t month);

class Datetime {
  public:
    // Nothing when the year lies outside -9999..9999 or the month or day does not
    // exist.
    static std::optional<Datetime> make_date(std::int32_t year, std::uint8_t month,
                                             std::uint8_t day);
    // Nothing when a field is out of range (hour 0-23, minute and second 0-59,
    // nanosecond below 1e9).
    static std::optional<Datetime> make_time(std::uint8_t hour, std::uint8_t minute,
                                             std::uint8_t second, std::uint32_t nanosecond = 0);
    static std::optional<Datetime> make_datetime(std::int32_t year, std::uint8_t month,
                                                 std::uint8_t day, std::uint8_t hour,
                                                 std::uint8_t minute, std::uint8_t second,
                                                 std::uint32_t nanosecond = 0);

    DatetimeKind kind() const { return kind_; }
    bool has_date() const { return kind_ != DatetimeKind::time; }
    bool has_time() const { return kind_ != DatetimeKind::date; }

    // The accessors: none for the part the value lacks.
    std::optional<std::int32_t> year() const;
    std::optional<std::uint8_t> month() const;
    std::optional<std::uint8_t> day() const;
    // ISO weekday, Monday 1 to Sunday 7.
    std::optional<std::uint8_t> weekday() const;
    // Day of the year, 1-366.
    std::optional<std::uint16_t> ordinal() const;
    std::optional<std::uint8_t> hour() const;
    std::optional<std::uint8_t> minute() const;
    std::optional<std::uint8_t> second() const;
    std::optional<std::uint32_t> nanosecond() const;

    // Days since 1970-01-01 (negative before), for a value with a date.
    std::optional<std::int64_t> day_number() const;

    // Kind and every field; values of different kinds are never equal.
    friend bool operator==(const Datetime&, const Datetime&) = default;

  private:
    Datetime() = default;

    // Fields of the part a value lacks stay zero, so that equality can compare
    // all of them.
    std::int32_t year_ = 0;
    std::uint8_t month_ = 0;
    std::uint8_t day_ = 0;
    std::uint8_t hour_ = 0;
    std::uint8_t minute_ = 0;
    std::uint8_t second_ = 0;
    DatetimeKind kind_ = DatetimeKind::date;
    std::uint32_t nanosecond_ = 0;
};

static_assert(sizeof(Datetime) == 16);

// The constructor's arguments after their casts (year as a signed 32-bit
// number, month already checked to be 1-12, the rest 0-255); absent ones are
// not given.
struct DatetimeParts {
    std::optional<std::int32_t> year;
    std::optional<std::uint8_t> month;
    std::optional<std::uint8_t> day;
    std::optional<std::uint8_t> hour;
    std::optional<std::uint8_t> minute;
    std::optional<std::uint8_t> second;
};

// Checks the time before the date: "time is incomplete", "time is invalid",
// "date is incomplete", "date is invalid", and "at least one of date or time
// must be fully specified" when neither is given.
std::expected<Datetime, std::string> datetime_from_parts(const DatetimeParts& parts);

// The host's answer to the question for today's date: "unable to get the
// current date" when it has none (or answers with something not a date).
std::expected<Datetime, std::string> datetime_today(std::optional<Datetime> host_date);

// A date moves by the whole days of the duration (truncated toward zero), a
// time wraps around midnight, a date and time adds exactly. "value is too
// large" when the date leaves the years -9999..9999.
std::expected<Datetime, std::string> datetime_add_duration(const Datetime& value, Duration d);
std::expected<Datetime, std::string> datetime_sub_duration(const Datetime& value, Duration d);

// a - b; "cannot subtract {kind of b} from {kind of a}" for different kinds.
std::expected<Duration, std::string> datetime_difference(const Datetime& a, const Datetime& b);

// Chronological order within one kind; "cannot compare {left kind} and {right
// kind}" across kinds.
std::expected<std::strong_ordering, std::string> datetime_compare(const Datetime& a,
                                                                  const Datetime& b);

// datetime(year: 2024, month: 3, day: 1); one field per line for a full
// date and time, which is wider than one line allows.
std::string datetime_repr(const Datetime& value);
// The compiler's own text: "Date(2024-03-01)", "Time(18:02:23.5)",
// "Datetime(2024-03-01 18:02:23.0)"; seconds keep their fraction, at least
// one digit of it.
std::string datetime_debug(const Datetime& value);

// Week numbers of a date: the ISO 8601 week (1-53) with its week-based year,
// and the weeks starting on Sunday or Monday, the days before the year's
// first such day being week 0.
struct IsoWeek {
    std::int32_t year = 0;
    std::uint8_t week = 0;
};
std::optional<IsoWeek> datetime_iso_week(const Datetime& value);
std::optional<std::uint8_t> datetime_sunday_week(const Datetime& value);
std::optional<std::uint8_t> datetime_monday_week(const Datetime& value);

}  // namespace quorel
