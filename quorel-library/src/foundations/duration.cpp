/*
 * Builds durations from parts, doubles or unit counts, adds and subtracts them, and splits them
 * into units for display. One invariant runs through it: the nanoseconds stay below a full second
 * in size and never oppose the sign of the seconds. from_parts is the gate that checks this, and
 * sums and differences pass through normalise first so that their raw results can meet it. Seconds
 * that overflow 64 bits end in an empty optional or an error text instead of wrapping.
 */
#include "quorel/foundations/duration.hpp"

#include <cmath>
#include <vector>

#include "foundations/list_repr_detail.hpp"

namespace quorel {
namespace {

constexpr std::int32_t kMaxNanos = Duration::kNanosPerSecond - 1;

// Brings the nanoseconds below one second and to the sign of the seconds. The
// inputs come from adding or subtracting two normalised durations, so one
// carry or borrow suffices.
std::optional<Duration> normalise(std::int64_t s, std::int32_t n) {
    // 2 s with 1,200,000,000 ns becomes 3 s with 200,000,000 ns, and -2 s with 500,000,000 ns
    // becomes -1 s with -500,000,000 ns. Two normalised nanosecond counts sum to at most
    // 1,999,999,998, which fits 32 bits.
    if (n > kMaxNanos || (n > 0 && s < 0)) {
        if (__builtin_add_overflow(s, 1, &s)) return std::nullopt;
        n -= Duration::kNanosPerSecond;
    } else if (n < -kMaxNanos || (n < 0 && s > 0)) {
        if (__builtin_sub_overflow(s, 1, &s)) return std::nullopt;
        n += Duration::kNanosPerSecond;
    }
    return Duration::from_parts(s, n);
}

}  // namespace

std::optional<Duration> Duration::from_parts(std::int64_t seconds, std::int32_t nanoseconds) {
    if (nanoseconds > kMaxNanos || nanoseconds < -kMaxNanos) return std::nullopt;
    // Refusing mixed signs gives each length a single representation. Zero seconds go with either
    // sign, which is how -0.5 s is held.
    if ((seconds < 0 && nanoseconds > 0) || (seconds > 0 && nanoseconds < 0)) return std::nullopt;
    return Duration(seconds, nanoseconds);
}

std::optional<Duration> Duration::from_total_seconds(double total) {
    if (!std::isfinite(total)) return std::nullopt;
    double whole = std::trunc(total);
    // Casting a double outside the int64_t range is undefined, so the range is tested first. The
    // upper bound is exclusive because 2^63 is one more than the largest int64_t.
    if (!(whole >= -0x1p63 && whole < 0x1p63)) return std::nullopt;
    auto s = static_cast<std::int64_t>(whole);
    auto n = static_cast<std::int64_t>(std::llround((total - whole) * 1e9));
    // Rounding can reach a full second: 1.9999999999 gives 1 s and 1,000,000,000 ns, which
    // from_parts would reject, so it is carried to 2 s and 0 ns.
    if (n >= kNanosPerSecond) {
        if (__builtin_add_overflow(s, 1, &s)) return std::nullopt;
        n = 0;
    } else if (n <= -kNanosPerSecond) {
        if (__builtin_sub_overflow(s, 1, &s)) return std::nullopt;
        n = 0;
    }
    return from_parts(s, static_cast<std::int32_t>(n));
}

double Duration::total_seconds() const {
    return static_cast<double>(seconds_) + static_cast<double>(nanoseconds_) / 1e9;
}

std::expected<Duration, std::string> duration_from_units(std::int64_t seconds, std::int64_t minutes,
                                                         std::int64_t hours, std::int64_t days,
                                                         std::int64_t weeks) {
    const std::int64_t counts[] = {minutes, hours, days, weeks};
    const std::int64_t units[] = {Duration::kMinute, Duration::kHour, Duration::kDay,
                                  Duration::kWeek};
    std::int64_t products[4];
    for (int i = 0; i < 4; ++i)
        if (__builtin_mul_overflow(counts[i], units[i], &products[i]))
            return std::unexpected("value is too large");
    std::int64_t total = seconds;
    for (std::int64_t p : products)
        if (__builtin_add_overflow(total, p, &total)) return std::unexpected("value is too large");
    return Duration::from_seconds(total);
}

std::expected<Duration, std::string> duration_sum(Duration a, Duration b) {
    std::int64_t s;
    if (!__builtin_add_overflow(a.seconds(), b.seconds(), &s))
        if (auto d = normalise(s, a.nanoseconds() + b.nanoseconds())) return *d;
    return std::unexpected("overflow when adding durations");
}

std::expected<Duration, std::string> duration_difference(Duration a, Duration b) {
    std::int64_t s;
    if (!__builtin_sub_overflow(a.seconds(), b.seconds(), &s))
        if (auto d = normalise(s, a.nanoseconds() - b.nanoseconds())) return *d;
    return std::unexpected("overflow when subtracting durations");
}

DurationParts duration_decompose(Duration d) {
    DurationParts p;
    // Division truncates toward zero, so the parts of a negative duration are negative or zero:
    // -3,725 s gives -1 hour, -2 minutes and -5 seconds. Weeks take whatever is left at the top
    // and have no upper limit.
    std::int64_t rest = d.seconds();
    p.weeks = rest / Duration::kWeek;
    rest %= Duration::kWeek;
    p.days = rest / Duration::kDay;
    rest %= Duration::kDay;
    p.hours = rest / Duration::kHour;
    rest %= Duration::kHour;
    p.minutes = rest / Duration::kMinute;
    p.seconds = rest % Duration::kMinute;
    return p;
}

std::string duration_repr(Duration d) {
    const DurationParts p = duration_decompose(d);
    const std::pair<const char*, std::int64_t> fields[] = {{"weeks", p.weeks},
                                                           {"days", p.days},
                                                           {"hours", p.hours},
                                                           {"minutes", p.minutes},
                                                           {"seconds", p.seconds}};
    std::vector<std::string> parts;
    for (const auto& [name, value] : fields)
        if (value != 0) parts.push_back(std::string(name) + ": " + std::to_string(value));
    return "duration" + detail::paren_list_repr(parts);
}

}  // namespace quorel
