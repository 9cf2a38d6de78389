/*
 * Exercises the length types from the stored unit upwards: an absolute part, an em part, and the
 * sum of the two. Conversions to a named unit succeed only while the em part is zero; otherwise
 * they return a list of texts, an error followed by hints, and a font size has to be supplied
 * through to_absolute. The free functions then compare, divide, fit and print lengths, answering
 * nullopt where an absolute and an em part cannot be related. Expectations use exact equality on
 * doubles, so the factor of the stored unit matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quorel/layout/abs.hpp"
#include "quorel/layout/axes.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/layout/point.hpp"

namespace quorel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Copies the texts into a plain vector so that the whole list, its order included, can be compared
// with a literal in one expectation.
std::vector<std::string> texts(const HintedTexts& t) {
    return std::vector<std::string>(t.begin(), t.end());
}

TEST(Length, UnitsAreExactMultiplesOfTheStoredUnit) {
    // One inch is 9144 stored units, so one point is 9144 / 72 = 127 and 11pt is exactly 1397.
    // Whole factors keep these comparisons free of rounding.
    EXPECT_EQ(AbsoluteLength::inches(1).to_raw(), 9144.0);
    EXPECT_EQ(AbsoluteLength::pt(72), AbsoluteLength::inches(1));
    EXPECT_EQ(AbsoluteLength::mm(25.4), AbsoluteLength::inches(1));
    EXPECT_EQ(AbsoluteLength::cm(2.54), AbsoluteLength::inches(1));
    EXPECT_EQ(AbsoluteLength::pt(11).to_raw(), 1397.0);

    Length inch = Length::inches(1);
    EXPECT_EQ(inch.to_inches().value(), 1.0);
    EXPECT_EQ(inch.to_pt().value(), 72.0);
    EXPECT_EQ(inch.to_mm().value(), 25.4);
    EXPECT_EQ(inch.to_cm().value(), 2.54);
    EXPECT_EQ(Length::ems(0).to_pt().value(), 0.0);  // a zero em part passes
}

TEST(Length, NanResultsBecomeZeroAndInfinitiesStay) {
    AbsoluteLength inf = AbsoluteLength::inf();
    // IEEE arithmetic gives NaN for inf - inf, inf * 0 and 0 / 0. Each is stored as 0, so a NaN
    // cannot spread through later sums or break comparisons.
    EXPECT_EQ((inf - inf).to_raw(), 0.0);
    EXPECT_EQ((inf * 0.0).to_raw(), 0.0);
    EXPECT_EQ(AbsoluteLength::pt(std::nan("")).to_raw(), 0.0);
    EXPECT_EQ((AbsoluteLength::zero() / 0.0).to_raw(), 0.0);
    // inf + 1pt is a proper infinity and not NaN, so it is kept.
    EXPECT_EQ((inf + AbsoluteLength::pt(1)).to_raw(), kInf);
    EXPECT_FALSE(inf.is_finite());
    EXPECT_EQ(Length::ems(std::nan("")), Length::zero());
}

TEST(Length, ConversionWithEmPartFailsWithBothHints) {
    // The em part is added first, yet the message prints the absolute part first, as `2pt + 5em`.
    Length l = Length::ems(5) + Length::pt(2);
    auto pt = l.to_pt();
    ASSERT_FALSE(pt.has_value());
    EXPECT_EQ(texts(pt.error()),
              (std::vector<std::string>{
                  "cannot convert a length with non-zero em units (`2pt + 5em`) to pt",
                  "use `length.to-absolute()` to resolve its em component (requires context)",
                  "or use `length.abs.pt()` instead to ignore its em component"}));
    auto inches = l.to_inches();
    ASSERT_FALSE(inches.has_value());
    // Entry 0 is the error itself and entry 2 the second hint; both name the unit that was asked
    // for.
    EXPECT_EQ(inches.error()[0],
              "cannot convert a length with non-zero em units (`2pt + 5em`) to inches");
    EXPECT_EQ(inches.error()[2], "or use `length.abs.inches()` instead to ignore its em component");
    // Rebuilding the length from its absolute part alone drops the 5em, which leaves 2pt that
    // converts.
    EXPECT_EQ(Length::from_abs(l.abs).to_pt().value(), 2.0);
}

TEST(Length, Repr) {
    struct Case {
        Length length;
        const char* text;
    };
    // Numbers are rounded to two decimals and trailing zeros dropped: 1cm is 72 / 2.54 = 28.346pt,
    // printed as 28.35pt. A zero em length prints as 0pt, and an infinity is written as a product.
    const Case cases[] = {
        {Length::pt(0), "0pt"},
        {Length::ems(0), "0pt"},
        {Length::ems(1), "1em"},
        {Length::cm(1), "28.35pt"},
        {Length::pt(12), "12pt"},
        {Length::pt(-2) + Length::ems(1), "-2pt + 1em"},
        {Length::pt(2) + Length::ems(5), "2pt + 5em"},
        {Length::pt(0.125), "0.13pt"},  // halves away from zero
        {Length::pt(-0.125), "-0.13pt"},
        {Length::from_abs(AbsoluteLength::inf()), "float.inf * 1pt"},
        {Length::from_abs(-AbsoluteLength::inf()), "-float.inf * 1pt"},
        {Length::ems(1.0 / 3.0), "0.33em"},
    };
    for (const Case& c : cases) EXPECT_EQ(repr_length(c.length), c.text) << c.length.debug();
}

TEST(Length, DebugTexts) {
    // The debug form keeps a decimal on whole numbers, 12.0pt, where repr_length prints 12pt.
    EXPECT_EQ(AbsoluteLength::pt(12).debug(), "12.0pt");
    EXPECT_EQ(Length::ems(2.5).debug(), "2.5em");
    EXPECT_EQ((Length::pt(2) + Length::ems(5)).debug(), "2.0pt + 5.0em");
    EXPECT_EQ(Length::zero().debug(), "0.0pt");
    Point p{AbsoluteLength::pt(1), AbsoluteLength::pt(-2.5)};
    EXPECT_EQ(p.debug(), "Point(1.0pt, -2.5pt)");
    EXPECT_EQ((Axes<AbsoluteLength>{p.x, p.y}).debug(), "Axes(1.0pt, -2.5pt)");
}

TEST(Length, ToAbsoluteResolvesEmAndAsksFontSizeOnlyWhenNeeded) {
    // Counts how often the font size is requested, which makes the lazy lookup visible.
    int asked = 0;
    auto size12 = [&] {
        ++asked;
        return AbsoluteLength::pt(12);
    };
    // 6pt + 10 * 12pt = 126pt.
    EXPECT_EQ((Length::pt(6) + Length::ems(10)).to_absolute(size12), Length::pt(126));
    EXPECT_EQ(Length::ems(10).to_absolute(size12), Length::pt(120));
    EXPECT_EQ(Length::ems(10).to_absolute([] { return AbsoluteLength::pt(6); }), Length::pt(60));
    // Two of the three calls above used size12; the 6pt lambda does not touch the counter.
    EXPECT_EQ(asked, 2);
    // With no em part the callback is not run, so the count stays at 2.
    EXPECT_EQ(Length::pt(3).to_absolute(size12), Length::pt(3));
    EXPECT_EQ(asked, 2);
    // An unbounded font size contributes nothing rather than an infinity.
    EXPECT_EQ(Length::ems(1).to_absolute([] { return AbsoluteLength::inf(); }), Length::zero());
}

TEST(Length, ToleranceOfFitsAndApproxEq) {
    AbsoluteLength space = AbsoluteLength::raw(100);
    // An excess of 0.00009 raw units still fits while 0.0002 does not, so rounding noise does not
    // push content out.
    EXPECT_TRUE(length_fits(space, AbsoluteLength::raw(100.00009)));
    EXPECT_FALSE(length_fits(space, AbsoluteLength::raw(100.0002)));
    // Two equal infinities have to fit although their plain difference would be NaN.
    EXPECT_TRUE(length_fits(AbsoluteLength::inf(), AbsoluteLength::inf()));
    EXPECT_FALSE(length_fits(-AbsoluteLength::inf(), AbsoluteLength::zero()));

    // The bound is strict: a gap of exactly 0.0001 already counts as different.
    EXPECT_FALSE(length_approx_eq(AbsoluteLength::raw(0), AbsoluteLength::raw(0.0001)));
    EXPECT_TRUE(length_approx_eq(AbsoluteLength::raw(0), AbsoluteLength::raw(0.00009)));
    EXPECT_TRUE(length_approx_eq(AbsoluteLength::inf(), AbsoluteLength::inf()));
    EXPECT_FALSE(length_approx_eq(AbsoluteLength::inf(), -AbsoluteLength::inf()));
}

TEST(Length, MaxAndMinPickOnEqualityAsDocumented) {
    // 0.0 and -0.0 compare equal, so only the sign bit reveals which argument was returned.
    AbsoluteLength pos = AbsoluteLength::raw(0.0);
    AbsoluteLength neg = AbsoluteLength::raw(-0.0);
    EXPECT_TRUE(std::signbit(length_max(pos, neg).to_raw()));   // the second
    EXPECT_FALSE(std::signbit(length_min(pos, neg).to_raw()));  // the first
    AbsoluteLength a = AbsoluteLength::pt(1);
    // The first argument is only ever raised: 1pt becomes 3pt, and the later 2pt leaves it alone.
    length_set_max(a, AbsoluteLength::pt(3));
    EXPECT_EQ(a, AbsoluteLength::pt(3));
    length_set_max(a, AbsoluteLength::pt(2));
    EXPECT_EQ(a, AbsoluteLength::pt(3));
}

TEST(Length, CompareAndDivideOnlyLikeKinds) {
    EXPECT_EQ(compare_lengths(Length::pt(1), Length::pt(2)), std::weak_ordering::less);
    EXPECT_EQ(compare_lengths(Length::ems(3), Length::ems(2)), std::weak_ordering::greater);
    EXPECT_EQ(compare_lengths(Length::pt(1), Length::ems(2)), std::nullopt);
    // Sharing the absolute part is not enough; the extra 1em leaves the pair without an order.
    EXPECT_EQ(compare_lengths(Length::pt(1) + Length::ems(1), Length::pt(1)), std::nullopt);
    // The unit cancels out, so the quotient is a plain number: 6pt / 3pt = 2, 1em / 4em = 0.25.
    EXPECT_EQ(divide_lengths(Length::pt(6), Length::pt(3)), 2.0);
    EXPECT_EQ(divide_lengths(Length::ems(1), Length::ems(4)), 0.25);
    EXPECT_EQ(divide_lengths(Length::pt(1), Length::ems(1)), std::nullopt);
}

}  // namespace
}  // namespace quorel
