#pragma once

// The eighteen predefined colours of the `color` type's scope, in the order
// they are bound. Greys are Luma, the others Rgb, all opaque.

#include "quorel/visualize/color.hpp"

#include <array>
#include <string_view>

namespace quorel {

struct NamedColor {
    std::string_view name;
    Color color;
};

inline constexpr std::array<NamedColor, 18> kNamedColors = {{
    {"black", Color::luma(0.0f)},
    {"gray", Color::luma(0.6666666f)},
    {"silver", Color::luma(0.8666667f)},
    {"white", Color::luma(1.0f)},
    {"navy", Color::rgb(0.0f, 0.121569f, 0.247059f)},
    {"blue", Color::rgb(0.0f, 0.454902f, 0.85098f)},
    {"aqua", Color::rgb(0.4980392f, 0.858823f, 1.0f)},
    {"teal", Color::rgb(0.223529f, 0.8f, 0.8f)},
    {"eastern", Color::rgb(0.13725f, 0.615686f, 0.678431f)},
    {"purple", Color::rgb(0.694118f, 0.05098f, 0.788235f)},
    {"fuchsia", Color::rgb(0.941177f, 0.070588f, 0.745098f)},
    {"maroon", Color::rgb(0.521569f, 0.078431f, 0.294118f)},
    {"red", Color::rgb(1.0f, 0.254902f, 0.211765f)},
    {"orange", Color::rgb(1.0f, 0.521569f, 0.105882f)},
    {"yellow", Color::rgb(1.0f, 0.8627451f, 0.0f)},
    {"olive", Color::rgb(0.239216f, 0.6f, 0.4392157f)},
    {"green", Color::rgb(0.1803922f, 0.8f, 0.2509804f)},
    {"lime", Color::rgb(0.0039216f, 1.0f, 0.4392157f)},
}};

}  // namespace quorel
