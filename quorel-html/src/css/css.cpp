/*
 * Turns colours, lengths and relative lengths into CSS text and joins declarations into one
 * string. Each writer appends to a string it is given, so larger forms are built by calling
 * smaller ones in output order. A push first writes the separator and name, then lets the matching
 * writer append the value to the same text. Decimal numbers end up in css_number_text, with
 * percentages and colour components rounded beforehand.
 */
#include "quorel/html/css.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/round.hpp"

namespace quorel::html {

namespace {

// About 0.00012, roughly a thirty-second of the step between two byte values.
constexpr double kTolerance = 1.0 / 8192.0;  // 2^-13

// Writes nothing for an opaque colour; an alpha of 0.5 gives " / 50%".
void alpha_suffix(std::string& out, float alpha) {
    if (std::abs(static_cast<double>(alpha) - 1.0) < kTolerance) return;
    out += " / ";
    css_percent_text(out, alpha);
}

// Into (-180, 180], in single precision.
float css_hue(float hue) {
    // Subtracts whole turns: 270 gives ceil(0.25) = 1 turn and so -90, while 180 gives ceil(0) = 0
    // and stays 180.
    return hue - 360.0f * std::ceil((hue + 180.0f) / 360.0f - 1.0f);
}

void rounded4(std::string& out, float value) {
    css_number_text(out, round_to_digits(static_cast<double>(value), 4));
}

// Times 255, at most 255, ties to even, negatives 0.
uint8_t css_byte(float component) {
    double scaled = std::min(static_cast<double>(component) * 255.0, 255.0);
    // The negated comparison also catches NaN, whose conversion to an integer would be undefined.
    if (!(scaled > 0.0)) return 0;
    return static_cast<uint8_t>(std::nearbyint(scaled));
}

void hex_byte(std::string& out, uint8_t byte) {
    constexpr std::string_view digits = "0123456789abcdef";
    out += digits[byte >> 4];
    out += digits[byte & 15];
}

// Hexadecimal is used only if all four components, alpha included, lie within the tolerance of a
// byte. 0.2 is 51/255 and passes; 0.5 rounds to 128, which is 0.00196 away, so the colour is
// written with percentages. A component above 1 is capped at 255 and fails the same test.
void rgb_text(std::string& out, const Color& rgb) {
    std::array<uint8_t, 4> bytes{};
    bool whole = true;
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[i] = css_byte(rgb.c[i]);
        whole = whole && std::abs(static_cast<double>(rgb.c[i]) - bytes[i] / 255.0) <= kTolerance;
    }
    if (whole) {
        out += '#';
        for (std::size_t i = 0; i < 3; ++i) hex_byte(out, bytes[i]);
        // Opaque red is #ff0000; with an alpha byte of 128 it becomes #ff000080.
        if (bytes[3] != 255) hex_byte(out, bytes[3]);
        return;
    }
    out += "rgb(";
    for (std::size_t i = 0; i < 3; ++i) {
        if (i) out += ' ';
        css_percent_text(out, rgb.c[i]);
    }
    alpha_suffix(out, rgb.c[3]);
    out += ')';
}

}  // namespace

void css_number_text(std::string& out, double value) {
    // The longest fixed form of a double has about 330 characters.
    std::array<char, 400> buffer{};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed);
    // The conversion can fail only for lack of room, which the buffer size rules out.
    if (error != std::errc()) throw_internal_error("called `Result::unwrap()` on an `Err` value");
    out.append(buffer.data(), end);
}

void css_percent_text(std::string& out, float value) {
    css_number_text(out, round_to_digits(static_cast<double>(value) * 100.0, 2));
    out += '%';
}

void css_color_text(std::string& out, const Color& color) {
    switch (color.kind) {
        case ColorKind::Luma:
        case ColorKind::Rgb:
        case ColorKind::Cmyk:
            rgb_text(out, color_to_rgb(color));
            return;
        // Kept out of the hexadecimal path, since hexadecimal digits would be read as sRGB values.
        case ColorKind::LinearRgb:
            out += "color(srgb-linear ";
            for (std::size_t i = 0; i < 3; ++i) {
                if (i) out += ' ';
                css_percent_text(out, color.c[i]);
            }
            alpha_suffix(out, color.c[3]);
            out += ')';
            return;
        case ColorKind::Oklab:
            out += "oklab(";
            css_percent_text(out, color.c[0]);
            out += ' ';
            rounded4(out, color.c[1]);
            out += ' ';
            rounded4(out, color.c[2]);
            alpha_suffix(out, color.c[3]);
            out += ')';
            return;
        case ColorKind::Oklch:
            out += "oklch(";
            css_percent_text(out, color.c[0]);
            out += ' ';
            rounded4(out, color.c[1]);
            out += ' ';
            rounded4(out, css_hue(color.c[2]));
            out += "deg";
            alpha_suffix(out, color.c[3]);
            out += ')';
            return;
        case ColorKind::Hsl:
        // CSS has no HSV function, so both kinds are written as HSL.
        case ColorKind::Hsv: {
            const Color hsl = color_to_hsl(color);
            out += "hsl(";
            rounded4(out, css_hue(hsl.c[0]));
            out += "deg ";
            css_percent_text(out, hsl.c[1]);
            out += ' ';
            css_percent_text(out, hsl.c[2]);
            alpha_suffix(out, hsl.c[3]);
            out += ')';
            return;
        }
    }
}

// Two zeros reach the second branch and give 0pt. An em part alone gives 1.5em, and 12pt with
// 0.5em gives calc(12pt + 0.5em).
void css_length_text(std::string& out, const Length& length) {
    const double pt = length.abs.to_pt();
    const double em = length.em.get();
    if (pt == 0.0 && em != 0.0) {
        css_number_text(out, em);
        out += "em";
    } else if (em == 0.0) {
        css_number_text(out, pt);
        out += "pt";
    } else {
        out += "calc(";
        css_number_text(out, pt);
        out += "pt + ";
        css_number_text(out, em);
        out += "em)";
    }
}

// The ratio is narrowed to float before it is tested, so one too small for a float counts as zero.
// A mixed length nests: calc(50% + calc(12pt + 0.5em)), which CSS allows.
void css_relative_text(std::string& out, const Relative& relative) {
    const float ratio = static_cast<float>(relative.ratio.get());
    const bool no_length = relative.length.abs.to_pt() == 0.0 && relative.length.em.get() == 0.0;
    if (no_length && ratio != 0.0f) {
        css_percent_text(out, ratio);
    } else if (ratio == 0.0f) {
        css_length_text(out, relative.length);
    } else {
        out += "calc(";
        css_percent_text(out, ratio);
        out += " + ";
        css_length_text(out, relative.length);
        out += ')';
    }
}

// The separator goes before a name, never after a value, so the text has no trailing semicolon.
// The caller must append the value next.
void CssProperties::begin(std::string_view name) {
    if (!text_.empty()) text_ += "; ";
    text_ += name;
    text_ += ": ";
}

CssProperties& CssProperties::push(std::string_view name, std::string_view keyword) {
    begin(name);
    text_ += keyword;
    return *this;
}

CssProperties& CssProperties::push_value(std::string_view name, const Color& color) {
    begin(name);
    css_color_text(text_, color);
    return *this;
}

CssProperties& CssProperties::push_value(std::string_view name, const Length& length) {
    begin(name);
    css_length_text(text_, length);
    return *this;
}

CssProperties& CssProperties::push_value(std::string_view name, const Relative& relative) {
    begin(name);
    css_relative_text(text_, relative);
    return *this;
}

}  // namespace quorel::html
