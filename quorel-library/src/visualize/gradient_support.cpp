/*
 * Supplies the numeric side of gradients: pairing colors with offsets and correcting an angle for
 * an aspect ratio.
 */
#include "quorel/visualize/gradient_support.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorel {

std::vector<GradientStop> zip_gradient_stops(std::span<const Color> colors,
                                             std::span<const double> offsets) {
    std::size_t n = std::min(colors.size(), offsets.size());
    std::vector<GradientStop> stops;
    stops.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A NaN offset becomes 0, so none reaches a stop.
        double offset = std::isnan(offsets[i]) ? 0.0 : offsets[i];
        stops.push_back(GradientStop{colors[i], Ratio::from(offset)});
    }
    return stops;
}

namespace {

// x mod m moved into [0, m).
double wrap(double x, double m) noexcept {
    double r = std::fmod(x, m);
    if (r < 0) r += m;
    // A tiny negative remainder plus m can round to m itself, which lies outside the range.
    return r >= m ? 0.0 : r;
}

}  // namespace

double gradient_angle_for_aspect(double angle, double aspect) noexcept {
    constexpr double tau = 2 * std::numbers::pi;
    double a = wrap(angle, tau);
    double t = std::atan(std::tan(a) / aspect);
    // The arctangent answers in (−π/2, π/2); put it back in the quadrant.
    double degrees = wrap(angle * 180.0 / std::numbers::pi, 360.0);
    // Tangent repeats every half turn: at 135 degrees and aspect 1 the arctangent gives −45, and
    // adding π restores 135.
    if (degrees > 270.0) {
        t += tau;
    } else if (degrees > 90.0) {
        t += std::numbers::pi;
    }
    double result = wrap(t, tau);
    return std::isnan(result) ? 0.0 : result;
}

}  // namespace quorel
