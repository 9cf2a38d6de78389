/*
 * Checks the affine transform: composition, inversion, rotation, scaling about a point, and the
 * box around an extent. Points are carried through apply, and the order of composition decides the
 * result, so both concatenation functions are measured on the same point. Exact equality is used
 * where the arithmetic has no rounding, and a tolerance where sines and cosines enter. Products
 * that would be NaN are stored as zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quorel/layout/transform.hpp"

namespace quorel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

AbsoluteLength pt(double n) {
    return AbsoluteLength::pt(n);
}

// The order is that of the fields: sx, ky, kx, sy, then the translation. The first four are plain
// factors, the last two are points.
Transform make(double sx, double ky, double kx, double sy, double tx_pt, double ty_pt) {
    return {Ratio::from(sx), Ratio::from(ky), Ratio::from(kx),
            Ratio::from(sy), pt(tx_pt),       pt(ty_pt)};
}

TEST(Transform, ConcatAppliesTheRightOperandFirst) {
    Transform t = Transform::translate(pt(10), pt(0));
    Transform s = Transform::scale(Ratio::from(2), Ratio::from(2));
    Point p{pt(1), pt(0)};
    // Scaling first gives 1 * 2 + 10 = 12; the reversed order gives (1 + 10) * 2 = 22.
    EXPECT_EQ(transform_concat(t, s).apply(p), (Point{pt(12), pt(0)}));
    EXPECT_EQ(transform_concat_reversed(t, s).apply(p), (Point{pt(22), pt(0)}));
}

TEST(Transform, InversePaths) {
    // Without skew each axis inverts alone: 1 / 2 and 1 / 4, with the offsets -10 / 2 = -5 and -20
    // / 4 = -5.
    EXPECT_EQ(make(2, 0, 0, 4, 10, 20).invert(), make(0.5, 0, 0, 0.25, -5, -5));
    // A zero scale answers the translation undone.
    EXPECT_EQ(make(0, 0, 0, 1, 3, 4).invert(), Transform::translate(pt(-3), pt(-4)));
    // The determinant 1 * 1 - 1 * 1 is zero, so there is no inverse. In the next case it is about
    // 2e-12, which is still accepted.
    EXPECT_EQ(make(1, 1, 1, 1, 0, 0).invert(), std::nullopt);
    auto near_singular = make(1, 1, 1, 1 + 2e-12, 0, 0).invert();
    EXPECT_TRUE(near_singular.has_value());
    EXPECT_EQ(Transform::identity().invert(), Transform::identity());

    // The general path: composing with the inverse gives the identity back.
    Transform t = transform_concat(Transform::rotate(Angle::deg(30)), make(2, 0, 0, 3, 5, -7));
    auto inv = t.invert();
    ASSERT_TRUE(inv.has_value());
    Point p{pt(11), pt(-4)};
    Point back = transform_concat(*inv, t).apply(p);
    EXPECT_NEAR(back.x.to_pt(), 11.0, 1e-9);
    EXPECT_NEAR(back.y.to_pt(), -4.0, 1e-9);
}

TEST(Transform, RotationKeepsItsTinyCosine) {
    Transform r = Transform::rotate(Angle::deg(90));
    // cos(90deg) comes out near 6.1e-17 in doubles and is not snapped to zero.
    EXPECT_NE(r.sx.get(), 0.0);
    EXPECT_NEAR(r.sx.get(), 6.1e-17, 1e-17);
    EXPECT_FALSE(r.is_identity());
    // The identity test has no tolerance; an offset of 1e-9pt is enough to fail it.
    EXPECT_FALSE(make(1, 0, 0, 1, 0, 1e-9).is_identity());
    // Clockwise on the page: x turns into y.
    Point p = r.apply(Point{pt(1), pt(0)});
    EXPECT_NEAR(p.x.to_pt(), 0.0, 1e-12);
    EXPECT_NEAR(p.y.to_pt(), 1.0, 1e-12);
    ASSERT_TRUE(r.invert().has_value());
    EXPECT_NEAR(r.invert()->kx.get(), 1.0, 1e-12);
}

TEST(Transform, AboutAPointKeepsThatPointFixed) {
    Point c{pt(10), pt(20)};
    Transform s = Transform::scale_about(Ratio::from(3), Ratio::from(0.5), c);
    // The translation is c minus the scaled c: 10 - 3 * 10 = -20 and 20 - 0.5 * 20 = 10.
    EXPECT_EQ(s, make(3, 0, 0, 0.5, -20, 10));
    EXPECT_EQ(s.apply(c), c);
    Point r = Transform::rotate_about(Angle::deg(45), c).apply(c);
    EXPECT_NEAR(r.x.to_pt(), 10.0, 1e-9);
    EXPECT_NEAR(r.y.to_pt(), 20.0, 1e-9);
}

TEST(Transform, NonFiniteInputsNeverMakeNan) {
    // tan(inf) is NaN: stored as 0.
    EXPECT_EQ(Transform::skew(Angle::rad(kInf), Angle::zero()), Transform::identity());
    Transform skew = Transform::skew(Angle::deg(45), Angle::zero());
    EXPECT_NEAR(skew.kx.get(), 1.0, 1e-12);
    // An infinite scale of a translation counts as 0 instead of inf * 0.
    Transform inf_scale = Transform::scale(Ratio::from(kInf), Ratio::one());
    Transform moved = transform_concat(inf_scale, Transform::translate(pt(0), pt(5)));
    EXPECT_EQ(moved.tx, pt(0));
    EXPECT_EQ(moved.ty, pt(5));
    Transform sum = transform_concat(make(kInf, 0, 0, 1, 0, 0), make(0, 0, 0, 1, 0, 0));
    EXPECT_EQ(sum.sx.get(), 0.0);  // inf * 0 is NaN, stored as 0
}

TEST(Transform, BoundingBoxOfAnExtent) {
    // The box spans from the origin to the point, so a negative component goes to min and a
    // positive one to max.
    BoundingBox box = extent_bounding_box(Point{pt(-10), pt(5)});
    EXPECT_EQ(box.min, (Point{pt(-10), pt(0)}));
    EXPECT_EQ(box.max, (Point{pt(0), pt(5)}));
    EXPECT_EQ(bounding_box_size(box), (Dimensions{pt(10), pt(5)}));
}

}  // namespace
}  // namespace quorel
