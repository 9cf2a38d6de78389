#pragma once

// Printed forms of colours: the repr (the constructor call that rebuilds the
// colour, hues normalised) and the debug text of diagnostics.

#include "quorel/visualize/color.hpp"

#include <string>

namespace quorel {

// luma(50%), oklab(50%, 0.123, 0, 40%), rgb("#ff4136"), cmyk(0%, 100%, 100%, 0%), ...
std::string repr_color(const Color& color);
// Rgb(1, 0.25, 0, 1), Hsl(330.0deg, 0.5, 0.5, 1), ...
std::string debug_color(const Color& color);

}  // namespace quorel
