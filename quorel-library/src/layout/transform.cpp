/*
 * Builds, combines, inverts and applies 2D affine transforms. The fields are listed as sx, ky, kx,
 * sy, tx, ty, and apply computes x' = sx*x + kx*y + tx and y' = ky*x + sy*y + ty. The builders and
 * transform_concat all rely on that order.
 */
#include "quorel/layout/transform.hpp"

#include <cmath>

#include "layout/number_text.hpp"

namespace quorel {
namespace {

// A ratio times a length; not finite counts as 0.
double finite_product(double ratio, double length) {
    double r = ratio * length;
    return std::isfinite(r) ? r : 0.0;
}

}  // namespace

Transform Transform::rotate(Angle angle) noexcept {
    Ratio c = Ratio::from(angle.cos());
    Ratio s = Ratio::from(angle.sin());
    return {c, s, -s, c, AbsoluteLength(), AbsoluteLength()};
}

Transform Transform::skew(Angle x_angle, Angle y_angle) noexcept {
    return {Ratio::one(), Ratio::from(y_angle.tan()), Ratio::from(x_angle.tan()),
            Ratio::one(), AbsoluteLength(),           AbsoluteLength()};
}

// The translation keeps the center in place: scaling by 2 about x = 10 gives tx = 10 - 20 = -10,
// so 10 maps to 20 - 10 = 10.
Transform Transform::scale_about(Ratio sx, Ratio sy, Point center) noexcept {
    return {sx, Ratio(), Ratio(), sy, center.x - sx.of(center.x), center.y - sy.of(center.y)};
}

Transform Transform::rotate_about(Angle angle, Point center) noexcept {
    Ratio c = Ratio::from(angle.cos());
    Ratio s = Ratio::from(angle.sin());
    // This is the center minus its rotated image, so the center maps to itself.
    AbsoluteLength tx = center.x - c.of(center.x) + s.of(center.y);
    AbsoluteLength ty = center.y - s.of(center.x) - c.of(center.y);
    return {c, s, -s, c, tx, ty};
}

bool Transform::is_identity() const noexcept {
    return sx.is_one() && ky.is_zero() && kx.is_zero() && sy.is_one() && tx.is_zero() &&
           ty.is_zero();
}

std::optional<Transform> Transform::invert() const noexcept {
    if (is_identity()) return *this;
    if (kx.is_zero() && ky.is_zero()) {
        if (sx.is_zero() || sy.is_zero()) return translate(-tx, -ty);
        Ratio inv_sx = Ratio::from(1.0 / sx.get());
        Ratio inv_sy = Ratio::from(1.0 / sy.get());
        // The translation is undone after scaling back: sx = 2 and tx = 10 give 0.5 and -5, so 3
        // maps to 16 and back to 8 - 5 = 3.
        return Transform{inv_sx, Ratio(), Ratio(), inv_sy, -inv_sx.of(tx), -inv_sy.of(ty)};
    }
    Scalar det = Scalar(sx.get() * sy.get()) - Scalar(kx.get() * ky.get());
    // The determinant is divided by below, so one this close to zero counts as having no inverse.
    if (std::fabs(det.get()) < 1e-12) return std::nullopt;
    double inv = (Scalar(1.0) / det).get();
    double tx_pt = tx.to_pt();
    double ty_pt = ty.to_pt();
    Scalar new_tx =
        Scalar(finite_product(kx.get(), ty_pt)) - Scalar(finite_product(sy.get(), tx_pt));
    Scalar new_ty =
        Scalar(finite_product(ky.get(), tx_pt)) - Scalar(finite_product(sx.get(), ty_pt));
    return Transform{Ratio::from(sy.get() * inv),
                     Ratio::from(-ky.get() * inv),
                     Ratio::from(-kx.get() * inv),
                     Ratio::from(sx.get() * inv),
                     AbsoluteLength::pt(finite_product(inv, new_tx.get())),
                     AbsoluteLength::pt(finite_product(inv, new_ty.get()))};
}

Point Transform::apply(Point p) const noexcept {
    return {sx.of(p.x) + kx.of(p.y) + tx, ky.of(p.x) + sy.of(p.y) + ty};
}

std::string Transform::debug() const {
    using layout_text::debug_float;
    return "Transform(" + debug_float(sx.get()) + ", " + debug_float(ky.get()) + ", " +
           debug_float(kx.get()) + ", " + debug_float(sy.get()) + ", " + tx.debug() + ", " +
           ty.debug() + ")";
}

// The result applies b first and then a, so swapping the arguments generally gives another
// transform.
Transform transform_concat(const Transform& a, const Transform& b) noexcept {
    auto mul = [](Ratio x, Ratio y) { return x * y; };
    return {mul(a.sx, b.sx) + mul(a.kx, b.ky),    mul(a.ky, b.sx) + mul(a.sy, b.ky),
            mul(a.sx, b.kx) + mul(a.kx, b.sy),    mul(a.ky, b.kx) + mul(a.sy, b.sy),
            a.sx.of(b.tx) + a.kx.of(b.ty) + a.tx, a.ky.of(b.tx) + a.sy.of(b.ty) + a.ty};
}

// The box spans the origin and end, whatever the signs: end (-3, 5) gives the corners (-3, 0) and
// (0, 5).
BoundingBox extent_bounding_box(Point end) noexcept {
    AbsoluteLength zero;
    return {{length_min(zero, end.x), length_min(zero, end.y)},
            {length_max(zero, end.x), length_max(zero, end.y)}};
}

}  // namespace quorel
