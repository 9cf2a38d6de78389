#pragma once
// Shared pieces of gradient drawing: stops from separate colour and offset
// lists, and the angle correction for boxes that are not square.
#include <span>
#include <vector>

#include "quorel/visualize/color.hpp"
#include "quorel/visualize/gradient_repeat.hpp"

namespace quorel {

// One stop per pair, as many as the shorter list has; a NaN offset is 0.
std::vector<GradientStop> zip_gradient_stops(std::span<const Color> colors,
                                             std::span<const double> offsets);

// The angle (radians) at which a linear gradient drawn in a unit square looks
// like `angle` in a box of width / height `aspect`, in [0, 2π). The result
// stays in the quadrant of the given angle; one that is not a number is 0.
double gradient_angle_for_aspect(double angle, double aspect) noexcept;

}  // namespace quorel
