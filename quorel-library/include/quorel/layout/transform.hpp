#pragma once

// Affine maps of the page plane: (x, y) ↦ (sx·x + kx·y + tx, ky·x + sy·y + ty),
// y growing downwards. Every product and sum is a Scalar (NaN becomes 0), and
// a ratio times a length that is not finite counts as 0.

#include <optional>
#include <string>

#include "quorel/layout/abs.hpp"
#include "quorel/layout/angle.hpp"
#include "quorel/layout/dimensions.hpp"
#include "quorel/layout/point.hpp"
#include "quorel/layout/ratio.hpp"

namespace quorel {

struct Transform {
    Ratio sx = Ratio::one();
    Ratio ky;
    Ratio kx;
    Ratio sy = Ratio::one();
    AbsoluteLength tx;
    AbsoluteLength ty;

    static constexpr Transform identity() noexcept { return {}; }
    static constexpr Transform translate(AbsoluteLength tx, AbsoluteLength ty) noexcept {
        return {Ratio::one(), Ratio(), Ratio(), Ratio::one(), tx, ty};
    }
    static constexpr Transform scale(Ratio sx, Ratio sy) noexcept {
        return {sx, Ratio(), Ratio(), sy, AbsoluteLength(), AbsoluteLength()};
    }
    // A positive angle turns clockwise on the page.
    static Transform rotate(Angle angle) noexcept;
    // The tangent of each angle as the skew; a NaN tangent is 0.
    static Transform skew(Angle x_angle, Angle y_angle) noexcept;
    // Scaling and rotating about a point rather than the origin.
    static Transform scale_about(Ratio sx, Ratio sy, Point center) noexcept;
    static Transform rotate_about(Angle angle, Point center) noexcept;

    // Exact comparison with the identity.
    bool is_identity() const noexcept;

    // The inverse map, or nothing when the determinant is (nearly) 0. A pure
    // scale with a zero factor answers its translation undone rather than
    // nothing, so that callers placing paints always get a map.
    std::optional<Transform> invert() const noexcept;

    Point apply(Point p) const noexcept;

    friend constexpr bool operator==(const Transform&, const Transform&) noexcept = default;

    // Transform(sx, ky, kx, sy, tx, ty) with the ratios as numbers.
    std::string debug() const;
};

// First b, then a (the matrix product a × b).
Transform transform_concat(const Transform& a, const Transform& b) noexcept;
// First a, then b.
inline Transform transform_concat_reversed(const Transform& a, const Transform& b) noexcept {
    return transform_concat(b, a);
}

// The axis-aligned box of a line from the origin to `end`, or of a rectangle
// of that size: per axis from the smaller of 0 and the coordinate to the larger.
struct BoundingBox {
    Point min;
    Point max;
    friend constexpr bool operator==(const BoundingBox&, const BoundingBox&) noexcept = default;
};
BoundingBox extent_bounding_box(Point end) noexcept;
// The size of a box, max − min (that of a curve's box; a line or rectangle
// measures as its end point or size unchanged, negative parts included).
constexpr Dimensions bounding_box_size(const BoundingBox& box) noexcept {
    return {box.max.x - box.min.x, box.max.y - box.min.y};
}

}  // namespace quorel
