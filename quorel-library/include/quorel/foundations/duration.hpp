#pragma once

// A positive or negative span of time: whole seconds plus nanoseconds, the two
// never of opposite signs, |nanoseconds| < 1e9. A plain value without heap
// parts, so it can sit inline in a value.
//
// Every operation that would leave the signed 64-bit range of seconds returns
// an error text instead of wrapping.

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace quorel {

class Duration {
  public:
    static constexpr std::int64_t kMinute = 60;
    static constexpr std::int64_t kHour = 3'600;
    static constexpr std::int64_t kDay = 86'400;
    static constexpr std::int64_t kWeek = 604'800;
    static constexpr std::int32_t kNanosPerSecond = 1'000'000'000;

    // The zero duration.
    constexpr Duration() = default;

    static constexpr Duration from_seconds(std::int64_t seconds) { return Duration(seconds, 0); }
    // Nothing when the fields have opposite signs or |nanoseconds| >= 1e9.
    static std::optional<Duration> from_parts(std::int64_t seconds, std::int32_t nanoseconds);
    // The conversion back from a float total of seconds (the multiplication and
    // division of durations by numbers). The fraction becomes nanoseconds,
    // rounded to the nearest one. Nothing for NaN, the infinities and totals
    // outside the range of whole seconds.
    static std::optional<Duration> from_total_seconds(double total);

    constexpr std::int64_t seconds() const { return seconds_; }
    constexpr std::int32_t nanoseconds() const { return nanoseconds_; }
    constexpr bool is_negative() const { return seconds_ < 0 || nanoseconds_ < 0; }

    // seconds + nanoseconds / 1e9, in floats; the start of every accessor.
    double total_seconds() const;
    // The total divided by the unit, as floats (not a component).
    double total_minutes() const { return total_seconds() / static_cast<double>(kMinute); }
    double total_hours() const { return total_seconds() / static_cast<double>(kHour); }
    double total_days() const { return total_seconds() / static_cast<double>(kDay); }
    double total_weeks() const { return total_seconds() / static_cast<double>(kWeek); }

    // Seconds first, then nanoseconds.
    friend constexpr bool operator==(const Duration&, const Duration&) = default;
    friend constexpr std::strong_ordering operator<=>(const Duration&, const Duration&) = default;

  private:
    constexpr Duration(std::int64_t seconds, std::int32_t nanoseconds)
        : seconds_(seconds), nanoseconds_(nanoseconds) {}

    std::int64_t seconds_ = 0;
    std::int32_t nanoseconds_ = 0;
};

// The constructor: seconds + minutes * 60 + hours * 3600 + days * 86400 +
// weeks * 604800, products and sums in that order. "value is too large" when
// any step leaves the signed 64-bit range.
std::expected<Duration, std::string> duration_from_units(std::int64_t seconds, std::int64_t minutes,
                                                         std::int64_t hours, std::int64_t days,
                                                         std::int64_t weeks);

// a + b and a - b with the carry between nanoseconds and seconds;
// "overflow when adding durations" / "overflow when subtracting durations".
std::expected<Duration, std::string> duration_sum(Duration a, Duration b);
std::expected<Duration, std::string> duration_difference(Duration a, Duration b);

// Whole weeks, days, hours, minutes and seconds, each truncated toward zero so
// that every part has the sign of the duration; the fraction is dropped.
struct DurationParts {
    std::int64_t weeks = 0;
    std::int64_t days = 0;
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;
    friend bool operator==(const DurationParts&, const DurationParts&) = default;
};
DurationParts duration_decompose(Duration d);

// duration(days: 3, hours: 12); the non-zero parts only, "duration()" for zero.
std::string duration_repr(Duration d);

}  // namespace quorel
