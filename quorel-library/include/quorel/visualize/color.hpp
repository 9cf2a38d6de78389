#pragma once

// A colour: one of eight spaces and four single-precision components. A colour
// keeps its space until something converts it, so a CMYK colour reaches the
// exporters as CMYK. All colour arithmetic is single precision; the numbers
// of the language are narrowed once, when a colour is built.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorel {

// The stored variant; the number is the hash discriminant.
enum class ColorKind : std::uint32_t {
    Luma = 0,       // lightness, alpha (grey, sRGB-encoded, D65)
    Oklab = 1,      // L, a, b, alpha
    Oklch = 2,      // L, chroma, hue in degrees, alpha
    Rgb = 3,        // red, green, blue (sRGB-encoded), alpha
    LinearRgb = 4,  // red, green, blue (linear light), alpha
    Cmyk = 5,       // cyan, magenta, yellow, key; always opaque
    Hsl = 6,        // hue in degrees, saturation, lightness, alpha
    Hsv = 7,        // hue in degrees, saturation, value, alpha
};

// The spaces that colours are converted or mixed into. Written in the
// language as the space's constructor function.
enum class ColorSpace : std::uint8_t {
    Oklab = 0,
    Oklch = 1,
    Srgb = 2,
    D65Gray = 3,
    LinearRgb = 4,
    Hsl = 5,
    Hsv = 6,
    Cmyk = 7,
};

struct Color {
    ColorKind kind = ColorKind::Luma;
    // Storage order per kind. A Luma colour keeps its unused last two
    // components at zero, so that hashing all four is deterministic.
    std::array<float, 4> c{0.0f, 1.0f, 0.0f, 0.0f};

    static constexpr Color luma(float lightness, float alpha = 1.0f) {
        return {ColorKind::Luma, {lightness, alpha, 0.0f, 0.0f}};
    }
    static constexpr Color oklab(float l, float a, float b, float alpha = 1.0f) {
        return {ColorKind::Oklab, {l, a, b, alpha}};
    }
    static constexpr Color oklch(float l, float chroma, float hue, float alpha = 1.0f) {
        return {ColorKind::Oklch, {l, chroma, hue, alpha}};
    }
    static constexpr Color rgb(float r, float g, float b, float alpha = 1.0f) {
        return {ColorKind::Rgb, {r, g, b, alpha}};
    }
    static constexpr Color linear_rgb(float r, float g, float b, float alpha = 1.0f) {
        return {ColorKind::LinearRgb, {r, g, b, alpha}};
    }
    static constexpr Color cmyk(float c, float m, float y, float k) {
        return {ColorKind::Cmyk, {c, m, y, k}};
    }
    static constexpr Color hsl(float hue, float s, float l, float alpha = 1.0f) {
        return {ColorKind::Hsl, {hue, s, l, alpha}};
    }
    static constexpr Color hsv(float hue, float s, float v, float alpha = 1.0f) {
        return {ColorKind::Hsv, {hue, s, v, alpha}};
    }

    // The opacity; 1 for CMYK.
    float alpha() const;
};

// An error of a colour operation, with the exact text shown to the user.
struct ColorError {
    std::string message;
    std::vector<std::string> hints;

    bool operator==(const ColorError&) const = default;
};

// Hue into [0, 360), all in single precision; equality and hashing both
// compare hues through it.
float normalize_hue(float hue);

// The components in the colour's own space with alpha (or key) last and hues
// normalised; Luma (l, a) gives (l, l, l, a).
std::array<float, 4> color_components4(const Color& color);

// color_components4 as bytes (x * 255, halves away from zero, clamped, NaN as 0),
// packed first | second << 8 | third << 16 | fourth << 24. Converts nothing.
std::uint32_t color_to_rgba8(const Color& color);

ColorSpace color_space_of(const Color& color);
ColorKind color_kind_of(ColorSpace space);
bool is_hue_space(ColorSpace space);

// Conversions. A colour already in the target space comes back unchanged.
Color color_to_space(const Color& color, ColorSpace space);
Color color_to_oklab(const Color& color);
Color color_to_oklch(const Color& color);
Color color_to_rgb(const Color& color);
Color color_to_luma(const Color& color);
Color color_to_linear_rgb(const Color& color);
Color color_to_hsl(const Color& color);
Color color_to_hsv(const Color& color);
Color color_to_cmyk(const Color& color);

// The bare triple conversions that the colour code is built on, in 32-bit
// floats and without clamping: Oklch (hue in degrees; a negative chroma
// counts as 0) to sRGB-encoded channels, and sRGB-encoded channels to Oklab.
std::array<float, 3> oklch_to_srgb(std::array<float, 3> lch);
std::array<float, 3> srgb_to_oklab(std::array<float, 3> rgb);
// sRGB-encoded channels to CIE XYZ (D65, white at Y = 1), with the
// seven-decimal primaries matrix.
std::array<float, 3> srgb_to_xyz(float r, float g, float b);

// The equality of the language: different kinds never compare equal; Luma
// and Rgb compare their bytes (Luma without alpha), hues compare reduced.
bool color_eq(const Color& a, const Color& b);

// The bare name of the space's constructor function ("oklab", "oklch", "rgb",
// "luma", "linear-rgb", "hsl", "hsv", "cmyk") and its path in the language
// ("color.linear-rgb" and so on).
std::string_view color_space_function_name(ColorSpace space);
std::string_view color_space_path(ColorSpace space);
// Debug names: "Oklab", "Oklch", "Srgb", "D65Gray", "LinearRgb", "Hsl", "Hsv", "Cmyk".
std::string_view color_space_debug_name(ColorSpace space);
// The message of a value that is not one of the eight space functions.
inline constexpr std::string_view kColorSpaceExpected =
    "expected `rgb`, `luma`, `cmyk`, `oklab`, `oklch`, `color.linear-rgb`, `color.hsl`, or "
    "`color.hsv`";

}  // namespace quorel
