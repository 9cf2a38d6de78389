#pragma once

// The value-independent halves of the colour casts: hexadecimal colour texts
// and the range checks of components. The value casts pick the branch by the
// value's kind (integer, float, ratio, angle) and forward here; messages carry
// no span, the argument reader places them.

#include "quorel/visualize/color.hpp"

#include <cstdint>
#include <expected>
#include <string_view>

namespace quorel {

// An optional leading "#", then 3, 4, 6 or 8 hexadecimal digits of either
// case: "color string contains non-hexadecimal letters" (checked first) or
// "color string has wrong length". Gives an Rgb colour.
std::expected<Color, ColorError> color_from_hex(std::string_view text);

// An integer colour component, 0 to 255, as n / 255.
std::expected<double, ColorError> color_component_from_int(std::int64_t n);
// A ratio component (colour or ratio-only), 0% to 100%, as its fraction.
std::expected<double, ColorError> color_component_from_ratio(double fraction);
// Chroma: a number as it is, a ratio at 0.4 per 100%; narrowed to single precision.
float chroma_component_from_number(double value);
float chroma_component_from_ratio(double fraction);
// Hue in degrees of an angle given in radians, as stored by the constructors.
double hue_degrees_from_radians(double radians);

// The names of the missing-argument errors, per component.
namespace missing_component {
inline constexpr std::string_view kRed = "red component";
inline constexpr std::string_view kGreen = "green component";
inline constexpr std::string_view kBlue = "blue component";
inline constexpr std::string_view kGray = "gray component";
inline constexpr std::string_view kCyan = "cyan component";
inline constexpr std::string_view kMagenta = "magenta component";
inline constexpr std::string_view kYellow = "yellow component";
inline constexpr std::string_view kKey = "key/black component";
inline constexpr std::string_view kLightness = "lightness component";
inline constexpr std::string_view kA = "A component";
inline constexpr std::string_view kB = "B component";
inline constexpr std::string_view kChroma = "chroma component";
inline constexpr std::string_view kHue = "hue component";
inline constexpr std::string_view kSaturation = "saturation component";
inline constexpr std::string_view kValue = "value component";
}  // namespace missing_component

// The message of an array argument to mix that is not a colour-weight pair.
inline constexpr std::string_view kColorWeightPairExpected =
    "expected a color or color-weight pair";

}  // namespace quorel
