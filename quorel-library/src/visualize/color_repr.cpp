/*
 * Writes a colour as text in two forms. repr_color gives a constructor call with rounded numbers,
 * while debug_color gives the name of the kind and the components without that rounding. Both
 * choose by the colour's kind, and both pass the hues they print through hue_in_range, so angles a
 * full turn apart come out alike.
 */
#include "quorel/visualize/color_repr.hpp"

#include "quorel/foundations/repr_number.hpp"
#include "quorel/utils/round.hpp"
#include "quorel/visualize/color_methods.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace quorel {

namespace {

// A number rounded to `places` decimals (halves away from zero) in its
// shortest form without exponent, then the unit; a colour never shows "-0".
std::string format_number(double value, int places, std::string_view unit) {
    value = round_to_digits(value, static_cast<int16_t>(places));
    // -0.0 equals 0.0, so this drops the sign, also for small negatives just rounded to zero.
    if (value == 0.0) value = 0.0;
    return repr_float(value, false, 0, false, unit).str();
}

std::string ratio(float x) {
    // 0.3333 prints as 33.33%, and NaN prints as 0%.
    return format_number(std::isnan(x) ? 0.0 : static_cast<double>(x) * 100.0, 2, "%");
}
std::string number(float x) {
    return format_number(static_cast<double>(x), 3, "");
}

double hue_in_range(float h) {
    // The first step gives (-180, 180], the second lifts negatives: -90 becomes 270 and 360
    // becomes 0. NaN survives both and is replaced at the end.
    const float h1 = h - 360.0f * std::ceil((h + 180.0f) / 360.0f - 1.0f);
    double h2 = std::fmod(static_cast<double>(h1), 360.0);
    if (h2 < 0.0) h2 += 360.0;
    return std::isnan(h2) ? 0.0 : h2;
}

std::string hue(float h) {
    return format_number(hue_in_range(h), 2, "deg");
}

// "name(a, b, c)" with ", alpha" unless the alpha is exactly 1.
std::string call(std::string_view name, std::initializer_list<std::string> args, float alpha,
                 bool has_alpha) {
    std::string out(name);
    out += '(';
    bool first = true;
    for (const auto& a : args) {
        if (!first) out += ", ";
        out += a;
        first = false;
    }
    if (has_alpha && alpha != 1.0f) {
        out += ", ";
        out += ratio(alpha);
    }
    out += ')';
    return out;
}

std::string shortest(float x) {
    // Large enough for the shortest form of any float, so the error code is not looked at.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
    return std::string(buffer, result.ptr);
}

// A hue's debug form: at least one decimal place, exponent form for tiny
// non-zero values (hues lie in [0, 360], so no other exponent arises).
std::string debug_hue(float h) {
    return repr_float(hue_in_range(h), false, 0, true, "deg").str();
}

}  // namespace

std::string repr_color(const Color& color) {
    const auto& c = color.c;
    switch (color.kind) {
        case ColorKind::Luma:
            return call("luma", {ratio(c[0])}, c[1], true);
        case ColorKind::Oklab:
            return call("oklab", {ratio(c[0]), number(c[1]), number(c[2])}, c[3], true);
        case ColorKind::Oklch:
            return call("oklch", {ratio(c[0]), number(c[1]), hue(c[2])}, c[3], true);
        case ColorKind::Rgb:
            // Hex rounds each component to a byte, so RGB colours that lie close together can
            // print the same.
            return "rgb(\"" + color_to_hex(color) + "\")";
        case ColorKind::LinearRgb:
            return call("color.linear-rgb", {ratio(c[0]), ratio(c[1]), ratio(c[2])}, c[3], true);
        case ColorKind::Cmyk:
            // The key is a fourth plain argument; CMYK has no alpha to append.
            return call("cmyk", {ratio(c[0]), ratio(c[1]), ratio(c[2]), ratio(c[3])}, 1.0f, false);
        case ColorKind::Hsl:
            return call("color.hsl", {hue(c[0]), ratio(c[1]), ratio(c[2])}, c[3], true);
        case ColorKind::Hsv:
            return call("color.hsv", {hue(c[0]), ratio(c[1]), ratio(c[2])}, c[3], true);
    }
    return {};
}

std::string debug_color(const Color& color) {
    static constexpr std::string_view names[] = {"Luma",      "Oklab", "Oklch", "Rgb",
                                                 "LinearRgb", "Cmyk",  "Hsl",   "Hsv"};
    const auto kind = color.kind;
    // Luma uses just two slots, lightness and alpha.
    const int count = kind == ColorKind::Luma ? 2 : 4;
    const int hue_at = kind == ColorKind::Oklch                             ? 2
                       : (kind == ColorKind::Hsl || kind == ColorKind::Hsv) ? 0
                                                                            : -1;
    // The index is the enumerator's value, so names must follow the order of ColorKind; the mask
    // keeps it inside the eight entries.
    std::string out(names[static_cast<std::uint32_t>(kind) & 7]);
    out += '(';
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ", ";
        if (i == hue_at)
            out += debug_hue(color.c[i]);
        else
            out += shortest(color.c[i]);
    }
    out += ')';
    return out;
}

}  // namespace quorel
