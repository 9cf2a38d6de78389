#pragma once

// The colour methods of the language as plain functions. Factors, scales and
// weights arrive already narrowed to single precision; every result is a
// colour of the receiver's kind, except mix, which returns one of its space.

#include "quorel/visualize/color.hpp"

#include <expected>
#include <span>
#include <string>
#include <vector>

namespace quorel {

Color color_lighten(const Color& color, float factor);
Color color_darken(const Color& color, float factor);
// Luma fails: "cannot saturate grayscale color" / "cannot desaturate grayscale color".
std::expected<Color, ColorError> color_saturate(const Color& color, float factor);
std::expected<Color, ColorError> color_desaturate(const Color& color, float factor);
// CMYK fails: "CMYK does not have an alpha component".
std::expected<Color, ColorError> color_opacify(const Color& color, float scale);
std::expected<Color, ColorError> color_transparentize(const Color& color, float scale);
Color color_negate(const Color& color, ColorSpace space = ColorSpace::Oklab);
// The angle in radians, as the language stores it. Only hue spaces rotate.
std::expected<Color, ColorError> color_rotate(const Color& color, double radians,
                                              ColorSpace space = ColorSpace::Oklch);

// "#rrggbb", or "#rrggbbaa" when the alpha byte is not 255, of the colour in sRGB.
std::string color_to_hex(const Color& color);

// One component as the language shows it.
struct ColorComponent {
    enum class Kind : std::uint8_t { Ratio, Float, Angle } kind;
    double value;  // the fraction of a ratio, the float, or radians of an angle
    bool operator==(const ColorComponent&) const = default;
};
// The components of the colour's own space; without alpha when `alpha` is
// false (CMYK always has four).
std::vector<ColorComponent> color_components(const Color& color, bool alpha = true);

struct WeightedColor {
    Color color;
    float weight = 1.0f;
};
std::expected<Color, ColorError> color_mix(std::span<const WeightedColor> colors,
                                           ColorSpace space = ColorSpace::Oklab);

}  // namespace quorel
