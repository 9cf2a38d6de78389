/*
 * Computes the corner points of a regular polygon of radius r, shifted by -h and -v, and refuses
 * counts above the limit before reserving memory.
 */
#include "quorel/layout/regular_polygon.hpp"

#include <fmt/format.h>

#include <cmath>
#include <numbers>

namespace quorel {

MessageResult<std::vector<Axes<Relative>>> regular_polygon_vertices(Length r, uint64_t n, Length h,
                                                                    Length v) {
    if (n > max_regular_polygon_vertices)
        return std::unexpected(SharedString(fmt::format(
            "a regular polygon can have at most {} vertices", max_regular_polygon_vertices)));
    constexpr double pi = std::numbers::pi;
    constexpr double tau = 2.0 * std::numbers::pi;
    const double count = static_cast<double>(n);
    std::vector<Axes<Relative>> points;
    points.reserve(static_cast<std::size_t>(n) + 1);
    // Runs up to and including n, so the last point closes the outline: n = 4 gives angles of 45,
    // 135, 225, 315 and 405 degrees.
    for (uint64_t i = 0; i <= n; ++i) {
        const double index = static_cast<double>(i);
        // In this order, so that the points come out the same everywhere.
        double theta = ((-1.0 / count) + 0.5) * pi + (index * tau) / count;
        double c = std::cos(theta), s = std::sin(theta);
        // For n = 0 the angle is not a number; both factors become 0, leaving one point at (r - h,
        // r - v).
        if (std::isnan(c)) c = 0;
        if (std::isnan(s)) s = 0;
        Length x = (r * c + r) + (-h);
        Length y = (r * s + r) + (-v);
        points.push_back({Relative::from_length(x), Relative::from_length(y)});
    }
    return points;
}

}  // namespace quorel
