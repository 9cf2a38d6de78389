/*
 * Formats floats and integers as text, in a code-like form for reprs and a typographic form for
 * display. repr_float writes an ASCII hyphen and spells out nan and infinity as expressions, while
 * display_float and format_int_radix use the U+2212 minus sign. The digits are built in fixed
 * stack buffers whose sizes cover the longest possible result.
 */
#include "quorel/foundations/repr_number.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/round.hpp"

namespace quorel {

namespace {

constexpr std::string_view kMinus = "\u2212";

// Shortest round-trip digits without exponent; a fixed float needs at most
// 309 integer digits or 324 fraction digits plus sign and point.
struct PlainBuffer {
    char data[400];
    std::size_t len = 0;
    std::string_view view() const { return {data, len}; }
};

// With no precision given, to_chars writes the fewest digits that read back as the same double.
// Callers deal with nan and infinity first.
PlainBuffer plain_form(double x) {
    PlainBuffer out;
    auto result = std::to_chars(out.data, out.data + sizeof out.data, x, std::chars_format::fixed);
    out.len = static_cast<std::size_t>(result.ptr - out.data);
    return out;
}

// The plain form with at least one fraction digit inside [1e-4, 1e16) and for
// zero, else the shortest exponent form written 1e16, 1.5e-5.
PlainBuffer separator_form(double x) {
    double magnitude = std::fabs(x);
    if (magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16)) {
        PlainBuffer out = plain_form(x);
        // Shortest output drops the point for whole numbers, so 3.0 arrives as "3" and leaves as
        // "3.0".
        if (!std::memchr(out.data, '.', out.len)) {
            out.data[out.len++] = '.';
            out.data[out.len++] = '0';
        }
        return out;
    }
    char raw[64];
    auto result = std::to_chars(raw, raw + sizeof raw, x, std::chars_format::scientific);
    std::string_view text(raw, static_cast<std::size_t>(result.ptr - raw));
    // to_chars writes a signed exponent of at least two digits. The mantissa is copied up to the
    // e, a minus is kept, a plus is dropped and leading zeros are skipped: 1e+16 becomes 1e16 and
    // 1.5e-05 becomes 1.5e-5.
    std::size_t e = text.find('e');
    PlainBuffer out;
    std::memcpy(out.data, text.data(), e + 1);
    out.len = e + 1;
    std::size_t i = e + 1;
    if (text[i] == '-') out.data[out.len++] = text[i];
    if (text[i] == '+' || text[i] == '-') ++i;
    while (i + 1 < text.size() && text[i] == '0') ++i;
    for (; i < text.size(); ++i) out.data[out.len++] = text[i];
    return out;
}

}  // namespace

SharedString repr_float(double x, bool round, uint8_t digits, bool force_separator,
                        std::string_view unit) {
    if (round) x = round_to_digits(x, static_cast<int16_t>(digits));
    // nan and infinity are names, so a unit has to be attached by multiplying: with the unit pt
    // the result is "float.nan * 1pt".
    std::string_view multiplier = unit.empty() ? std::string_view() : std::string_view(" * 1");
    std::string text;
    if (std::isnan(x)) {
        text = "float.nan";
        text += multiplier;
    } else if (std::isinf(x)) {
        text = x < 0 ? "-float.inf" : "float.inf";
        text += multiplier;
    } else {
        PlainBuffer number = force_separator ? separator_form(x) : plain_form(x);
        text.assign(number.view());
    }
    text += unit;
    return SharedString(text);
}

SharedString display_float(double x) {
    if (std::isnan(x)) return SharedString("NaN");
    if (std::isinf(x)) return SharedString(x < 0 ? "\u2212\u221E" : "\u221E");
    // The sign is removed here and put back below as U+2212, so negative zero shows as plain 0.
    PlainBuffer number = plain_form(std::fabs(x));
    if (x >= 0) return SharedString(number.view());  // -0.0 included
    std::string text(kMinus);
    text += number.view();
    return SharedString(text);
}

SharedString format_int_radix(int64_t n, unsigned base) {
    if (base < 2 || base > 36) throw_internal_error("integer base out of range");
    // The digit loop would write nothing for zero.
    if (n == 0) return SharedString("0");
    // 64 binary digits and the three-byte minus sign.
    char buffer[67];
    std::size_t pos = sizeof buffer;
    // Work on -|n|, which holds the smallest integer too.
    int64_t m = n > 0 ? -n : n;
    const auto b = static_cast<int64_t>(base);
    while (m != 0) {
        // The remainder of a non-positive number is zero or negative, so it is negated: -255 in
        // base 16 gives 15, then 15, and the result is the minus sign followed by ff.
        auto digit = static_cast<unsigned>(-(m % b));
        buffer[--pos] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + (digit - 10));
        m /= b;
    }
    if (n < 0) {
        pos -= kMinus.size();
        std::memcpy(buffer + pos, kMinus.data(), kMinus.size());
    }
    return SharedString(std::string_view(buffer + pos, sizeof buffer - pos));
}

}  // namespace quorel
