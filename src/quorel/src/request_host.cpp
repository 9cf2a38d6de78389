#include "tarvel/quorel/request_host.hpp"

#include "quorel/syntax/project_path.hpp"

#include <chrono>

namespace tarvel {
namespace {

constexpr std::int64_t seconds_per_day = 86400;

// Files are looked up by their normalised project path without its root
// separator, backslashes read as slashes.
std::string rootless(std::string_view path) {
    std::string name(quorel::syntax::ProjectPath::normalize(path).as_rootless());
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

bool valid_utf8(const std::vector<std::uint8_t>& bytes) {
    std::size_t i = 0, n = bytes.size();
    while (i < n) {
        std::uint8_t b = bytes[i];
        std::size_t length;
        std::uint8_t low = 0x80, high = 0xBF;
        if (b < 0x80) length = 1;
        else if (b >= 0xC2 && b <= 0xDF) length = 2;
        else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (n - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            std::uint8_t c = bytes[i + k];
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

std::optional<CalendarDate> date_of(std::int64_t year, unsigned month, unsigned day) {
    if (year < -9999 || year > 9999) return std::nullopt;
    return CalendarDate{static_cast<std::int32_t>(year), month, day};
}

// Days since 1970-01-01 to a proleptic Gregorian date (era arithmetic, exact
// for every 64-bit day count that reaches here).
std::optional<CalendarDate> civil_from_days(std::int64_t days) {
    if (days > (std::int64_t{1} << 40) || days < -(std::int64_t{1} << 40)) return std::nullopt;
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    std::int64_t doe = days - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return date_of(year, month, day);
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::optional<CalendarDate> utc_date_after(std::int64_t unix_seconds, std::int64_t hours) {
    std::int64_t shift, instant;
    if (__builtin_mul_overflow(hours, std::int64_t{3600}, &shift)) return std::nullopt;
    if (__builtin_add_overflow(unix_seconds, shift, &instant)) return std::nullopt;
    return civil_from_days(floor_div(instant, seconds_per_day));
}

std::optional<CalendarDate> local_date_at(std::time_t unix_seconds) {
    std::tm local{};
    if (localtime_r(&unix_seconds, &local) == nullptr) return std::nullopt;
    return date_of(std::int64_t{local.tm_year} + 1900, static_cast<unsigned>(local.tm_mon + 1),
                   static_cast<unsigned>(local.tm_mday));
}

RequestHost::RequestHost(std::string source, RequestFiles files, const FontSet& fonts)
    : main_(std::make_shared<const std::string>(std::move(source))), fonts_(fonts) {
    for (auto& [name, bytes] : files)
        files_.insert_or_assign(name, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
}

FileLoadResult<SourceText> RequestHost::source(std::string_view path) const {
    std::string name = rootless(path);
    if (name == main_path) return main_;
    auto bytes = file(name);
    if (!bytes) return std::unexpected(bytes.error());
    if (!valid_utf8(**bytes)) return std::unexpected(FileLoadError{FileLoadError::Kind::invalid_utf8, {}});
    return std::make_shared<const std::string>((*bytes)->begin(), (*bytes)->end());
}

FileLoadResult<FileBytes> RequestHost::file(std::string_view path) const {
    std::string name = rootless(path);
    if (auto found = files_.find(name); found != files_.end()) return found->second;
    return std::unexpected(FileLoadError{FileLoadError::Kind::not_found, std::move(name)});
}

std::optional<CalendarDate> RequestHost::today(std::optional<std::int64_t> offset_hours) const {
    auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    if (!offset_hours) return local_date_at(now);
    return utc_date_after(static_cast<std::int64_t>(now), *offset_hours);
}

std::optional<SpanSource> RequestHost::locate(quorel::syntax::NodeSpan span) const {
    auto file = span.file_id();
    auto range = span.raw_range();
    if (!file || *file != main_file() || !range) return std::nullopt;
    return SpanSource{std::string(main_path), main_, range->first};
}

}  // namespace tarvel
