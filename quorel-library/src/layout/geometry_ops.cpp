/*
 * Arithmetic on points, sizes and glyph advances, plus two small text helpers. Transforming,
 * scaling and summing advances turn a NaN into 0, so that it does not spread into later positions.
 */
#include "quorel/layout/geometry_ops.hpp"

#include <cmath>

namespace quorel {

namespace {

double finite_or_zero(double v) noexcept {
    return std::isfinite(v) ? v : 0.0;
}

double not_nan(double v) noexcept {
    return std::isnan(v) ? 0.0 : v;
}

}  // namespace

AbsoluteLength vector_length(Point p) noexcept {
    return AbsoluteLength::raw(std::hypot(p.x.to_raw(), p.y.to_raw()));
}

Point transform_vector(Point p, const Transform& t) noexcept {
    double x = p.x.to_raw(), y = p.y.to_raw();
    // Each product is cleaned before the sum: a scale of 0 times an infinite x is NaN and counts
    // as 0, which leaves the other terms intact. The translation is added as well.
    double nx = finite_or_zero(t.sx.get() * x) + finite_or_zero(t.kx.get() * y) + t.tx.to_raw();
    double ny = finite_or_zero(t.ky.get() * x) + finite_or_zero(t.sy.get() * y) + t.ty.to_raw();
    return {AbsoluteLength::raw(not_nan(nx)), AbsoluteLength::raw(not_nan(ny))};
}

AbsoluteLength glyph_run_width(std::span<const EmLength> x_advances,
                               AbsoluteLength font_size) noexcept {
    double sum = 0.0;
    for (EmLength advance : x_advances) sum += advance.get();
    // Advances are summed in em and scaled once: 0.5 and 0.25 at 12pt give 9pt.
    return EmLength::from(not_nan(sum)).at(font_size);
}

Point vector_scale(Point p, double factor) noexcept {
    double f = not_nan(factor);
    return {AbsoluteLength::raw(not_nan(p.x.to_raw() * f)),
            AbsoluteLength::raw(not_nan(p.y.to_raw() * f))};
}

Dimensions vector_scale(Dimensions d, double factor) noexcept {
    Point p = vector_scale(d.to_point(), factor);
    return {p.x, p.y};
}

std::string ratio_to_text(Ratio ratio) {
    return repr_ratio(ratio);
}

void svg_path_close(std::string& path) {
    path += "Z ";
}

}  // namespace quorel
