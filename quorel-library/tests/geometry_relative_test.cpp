/*
 * Covers the values that need something else before they become a length: ratios, ratio plus
 * length sums, fractions of leftover space, and angles as a neighbouring unit type. A relative
 * value first resolves its em part at a font size, then its ratio against a base length, and
 * products that are not finite count as zero on the way. Printing comes in two forms, the repr
 * functions and debug(), which treat zero parts differently. Comparison and division return
 * nullopt for operands of unlike kinds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quorel/layout/angle.hpp"
#include "quorel/layout/fr.hpp"
#include "quorel/layout/ratio.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/layout/spacing.hpp"

namespace quorel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Relative, Reprs) {
    // The ratio is turned into percent before it is rounded to two decimals: 0.3333 becomes
    // 33.33%.
    EXPECT_EQ(repr_ratio(Ratio::from(1.0 / 3.0)), "33.33%");
    EXPECT_EQ(repr_ratio(Ratio::from(0.255)), "25.5%");
    EXPECT_EQ(repr_ratio(Ratio::percent(50)), "50%");
    EXPECT_EQ(repr_fraction(Fraction::from(1.5)), "1.5fr");
    EXPECT_EQ(repr_fraction(Fraction::from(kInf)), "float.inf * 1fr");

    // Subtraction negates the length, and the sign stays with the number: 2cm is 56.69pt, printed
    // as `+ -56.69pt`.
    Relative full_minus_2cm = Relative::one() - Relative::from_length(Length::cm(2));
    EXPECT_EQ(repr_relative(full_minus_2cm), "100% + -56.69pt");
    EXPECT_EQ(repr_relative(Relative{Ratio::percent(50), Length::pt(2)}), "50% + 2pt");
    // The repr keeps a zero length beside the ratio; the debug form in the next test leaves it
    // out.
    EXPECT_EQ(repr_relative(Relative::from_ratio(Ratio::percent(50))), "50% + 0pt");
    EXPECT_EQ(repr_relative(Relative{Ratio::percent(10), Length::pt(1) + Length::ems(2)}),
              "10% + 1pt + 2em");
}

TEST(Relative, DebugTexts) {
    EXPECT_EQ(Ratio::percent(50).debug(), "50.0%");
    EXPECT_EQ(Relative::from_length(Length::pt(2)).debug(), "2.0pt");
    EXPECT_EQ(Relative::from_ratio(Ratio::percent(50)).debug(), "50.0%");
    // With both parts zero something still has to be printed, and the length is chosen.
    EXPECT_EQ(Relative::zero().debug(), "0.0pt");
    EXPECT_EQ((Relative{Ratio::percent(50), Length::pt(2)}).debug(), "50.0% + 2.0pt");
    EXPECT_EQ(Spacing::fr(Fraction::one()).debug(), "Fr(1.0fr)");
    EXPECT_EQ(SizeSpec::automatic().debug(), "Auto");
    EXPECT_EQ(SizeSpec::rel(Relative::one()).debug(), "Rel(100.0%)");
}

TEST(Relative, ResolveTreatsNonFiniteRatioProductsAsZero) {
    ResolvedRelative half_plus_10{Ratio::percent(50), AbsoluteLength::pt(10)};
    // 50% of 100pt is 50pt, plus the fixed 10pt.
    EXPECT_EQ(resolve_relative(half_plus_10, AbsoluteLength::pt(100)), AbsoluteLength::pt(60));
    // Half of an infinite base is infinite, so the ratio part is dropped and the 10pt remain.
    EXPECT_EQ(resolve_relative(half_plus_10, AbsoluteLength::inf()), AbsoluteLength::pt(10));
    // An infinite ratio of a finite base, and 0% of an infinite base.
    ResolvedRelative inf_ratio{Ratio::from(kInf), AbsoluteLength::pt(1)};
    EXPECT_EQ(resolve_relative(inf_ratio, AbsoluteLength::pt(5)), AbsoluteLength::pt(1));
    EXPECT_EQ(Ratio::zero().of(AbsoluteLength::inf()), AbsoluteLength::zero());

    // The first relative resolves against the width and the second against the height: 50% of
    // 100pt + 10pt = 60pt, and 100% of 30pt = 30pt.
    Point p = resolve_relative_pair(half_plus_10, ResolvedRelative{Ratio::one(), {}},
                                    Dimensions{AbsoluteLength::pt(100), AbsoluteLength::pt(30)});
    EXPECT_EQ(p, (Point{AbsoluteLength::pt(60), AbsoluteLength::pt(30)}));

    Relative em_rel{Ratio::percent(10), Length::ems(2)};
    // Only the em part is resolved here, 2 * 10pt = 20pt; the ratio still waits for its base.
    EXPECT_EQ(em_rel.at(AbsoluteLength::pt(10)),
              (ResolvedRelative{Ratio::percent(10), AbsoluteLength::pt(20)}));
}

TEST(Relative, CompareAndDivideOnlyLikeKinds) {
    Relative pt1 = Relative::from_length(Length::pt(1));
    Relative half = Relative::from_ratio(Ratio::percent(50));
    EXPECT_EQ(compare_relatives(pt1, Relative::from_length(Length::pt(2))),
              std::weak_ordering::less);
    EXPECT_EQ(compare_relatives(half, Relative::one()), std::weak_ordering::less);
    // 50% and 1pt have no order until a base is known.
    EXPECT_EQ(compare_relatives(half, pt1), std::nullopt);
    EXPECT_EQ(divide_relatives(half, Relative::one()), 0.5);
    EXPECT_EQ(divide_relatives(pt1, Relative::from_length(Length::pt(4))), 0.25);
    EXPECT_EQ(divide_relatives(pt1, half), std::nullopt);
    EXPECT_TRUE(relatives_equal(half + pt1, Relative{Ratio::percent(50), Length::pt(1)}));
    EXPECT_FALSE(relatives_equal(half, Relative{Ratio::percent(50), Length::ems(1)}));
}

TEST(Fraction, ShareOfRemainingSpace) {
    Fraction total = Fraction::from(1) + Fraction::from(3);
    // One part of four in 100pt is 25pt.
    EXPECT_EQ(Fraction::from(1).share(total, AbsoluteLength::pt(100)), AbsoluteLength::pt(25));
    // A zero total would give 1 / 0, an infinity; the share is zero instead.
    EXPECT_EQ(Fraction::from(1).share(Fraction::zero(), AbsoluteLength::pt(100)),
              AbsoluteLength::zero());
}

TEST(Angle, UnitsAndRepr) {
    Angle half_turn = Angle::deg(180);
    EXPECT_EQ(half_turn.to_rad(), 3.141592653589793);
    EXPECT_EQ(half_turn.to_deg(), 180.0);
    // 1 rad is 57.2958 degrees. Angles print in degrees whichever unit built them, infinities
    // included.
    EXPECT_EQ(repr_angle(Angle::rad(1)), "57.3deg");
    EXPECT_EQ(repr_angle(Angle::deg(90)), "90deg");
    EXPECT_EQ(repr_angle(Angle::deg(1.0 / 3.0)), "0.33deg");
    EXPECT_EQ(Angle::deg(90).debug(), "90.0deg");
    // NaN is stored as zero, as it is for lengths.
    EXPECT_EQ(Angle::deg(std::nan("")), Angle::zero());
    EXPECT_EQ(repr_angle(Angle::rad(-kInf)), "-float.inf * 1deg");
}

}  // namespace
}  // namespace quorel
