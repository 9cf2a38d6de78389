#pragma once

// Small numeric operations on points, sizes, transforms and glyph runs that
// layout and the exporters share. Like every length, a NaN result is 0.

#include <span>
#include <string>

#include "quorel/layout/abs.hpp"
#include "quorel/layout/dimensions.hpp"
#include "quorel/layout/em.hpp"
#include "quorel/layout/point.hpp"
#include "quorel/layout/ratio.hpp"
#include "quorel/layout/transform.hpp"

namespace quorel {

// Per component; on a tie the maximum takes the second operand's component,
// the minimum the first's.
constexpr Point point_max(Point a, Point b) noexcept {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y};
}
constexpr Point point_min(Point a, Point b) noexcept {
    return {b.x < a.x ? b.x : a.x, b.y < a.y ? b.y : a.y};
}
constexpr Dimensions point_max(Dimensions a, Dimensions b) noexcept {
    Point p = point_max(a.to_point(), b.to_point());
    return {p.x, p.y};
}
constexpr Dimensions point_min(Dimensions a, Dimensions b) noexcept {
    Point p = point_min(a.to_point(), b.to_point());
    return {p.x, p.y};
}

// The distance from the origin, without overflow in between.
AbsoluteLength vector_length(Point p) noexcept;

// (sx·x + kx·y + tx, ky·x + sy·y + ty); a product that is not finite counts
// as 0, so an infinite factor never yields an infinite coordinate.
Point transform_vector(Point p, const Transform& t) noexcept;

constexpr bool scalar_is_one(double v) noexcept {
    return v == 1.0;
}
constexpr bool scalar_is_zero(double v) noexcept {
    return v == 0.0;
}

// The glyphs' x advances summed, at the font size (a NaN sum counts as 0, a
// product that is not finite gives 0).
AbsoluteLength glyph_run_width(std::span<const EmLength> x_advances,
                               AbsoluteLength font_size) noexcept;

// Both components times the factor; a NaN factor and NaN products are 0.
Point vector_scale(Point p, double factor) noexcept;
Dimensions vector_scale(Dimensions d, double factor) noexcept;

// The ratio in percent, at most two decimals: "50%", "12.5%", "33.33%".
std::string ratio_to_text(Ratio ratio);

// Ends the current subpath of SVG path text.
void svg_path_close(std::string& path);

}  // namespace quorel
