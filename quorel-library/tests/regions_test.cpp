/*
 * Checks how layout moves through a series of regions: the current one, then the backlog, then a
 * last height that repeats without end. regions_iter lists the sizes, regions_next moves a
 * LayoutRegions on in place, and two predicates tell whether moving on would help and whether the
 * current region is used up. A closing test covers subtracting sizes.
 */
#include "quorel/layout/regions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quorel {
namespace {

AbsoluteLength raw(double n) {
    return AbsoluteLength::raw(n);
}

// The backlog is a view, so the caller's vector must outlive the result. Leaving out `last` makes
// the series finite.
LayoutRegions sequence(double height, std::span<const AbsoluteLength> backlog,
                       std::optional<double> last) {
    LayoutRegions regions;
    regions.size = {raw(100), raw(height)};
    regions.full = raw(height);
    regions.backlog = backlog;
    if (last) regions.last = raw(*last);
    return regions;
}

TEST(Regions, IterYieldsCurrentBacklogThenLastForever) {
    const std::vector<AbsoluteLength> backlog{raw(200), raw(300)};
    RegionsIter endless = regions_iter(sequence(50, backlog, 400));
    for (double expected : {50, 200, 300, 400, 400, 400})
        EXPECT_EQ(endless.next(), (Dimensions{raw(100), raw(expected)}));

    RegionsIter finite = regions_iter(sequence(50, backlog, std::nullopt));
    int count = 0;
    while (finite.next()) ++count;
    // The current region plus two from the backlog; the loop ends only because there is no last
    // region.
    EXPECT_EQ(count, 3);
}

TEST(Regions, ProgressAndExhaustion) {
    const std::vector<AbsoluteLength> one{raw(200)};
    const std::vector<AbsoluteLength> none;
    struct Case {
        double height;
        const std::vector<AbsoluteLength>* backlog;
        std::optional<double> last;
        bool progress, exhausted;
    };
    const double tolerance = AbsoluteLength::kTolerance;
    // Paired with kTolerance in the table: a height equal to the tolerance still counts as
    // exhausted, this one no longer does.
    const double above = 0.00010000001;
    const Case cases[] = {
        {0, &none, std::nullopt, false, false},  // nothing follows: never exhausted
        {0, &none, 0, false, false},             // the same height again is no progress
        {0, &none, 50, true, true},
        {tolerance, &one, std::nullopt, true, true},
        {above, &one, std::nullopt, true, false},
        {-5, &one, std::nullopt, true, true},
    };
    // Being exhausted takes both a height within the tolerance and somewhere useful to go, so a
    // zero height with nothing after it is not exhausted.
    for (const Case& c : cases) {
        LayoutRegions regions = sequence(c.height, *c.backlog, c.last);
        EXPECT_EQ(regions_may_progress(regions), c.progress) << c.height;
        EXPECT_EQ(regions_current_exhausted(regions), c.exhausted) << c.height;
    }
}

TEST(Regions, NextTakesTheBacklogThenTheLastRegion) {
    const std::vector<AbsoluteLength> backlog{raw(200)};
    LayoutRegions regions = sequence(10, backlog, std::nullopt);
    regions.expand = {true, false};
    regions_next(regions);
    EXPECT_EQ(regions.size, (Dimensions{raw(100), raw(200)}));
    EXPECT_EQ(regions.full, raw(200));
    EXPECT_TRUE(regions.backlog.empty());
    // Stands for content that has used up part of the region: the height left is 20 while the full
    // height stays 200.
    regions.size.height = raw(20);
    regions_next(regions);  // nothing follows: unchanged
    EXPECT_EQ(regions.size.height, raw(20));
    EXPECT_EQ(regions.full, raw(200));
    EXPECT_EQ(regions.expand, (Axes<bool>{true, false}));

    regions.last = raw(400);
    regions_next(regions);
    // A second step shows that the last region is reused and not consumed.
    regions_next(regions);
    EXPECT_EQ(regions.size.height, raw(400));
    EXPECT_EQ(regions.full, raw(400));
    EXPECT_EQ(regions.last, raw(400));
}

TEST(Regions, OneRegionOfUnboundedHeightNeverProgresses) {
    LayoutRegion region{{raw(100), AbsoluteLength::inf()}, {false, true}};
    LayoutRegions regions = regions_from_region(region);
    EXPECT_EQ(regions.full, AbsoluteLength::inf());
    EXPECT_TRUE(regions.backlog.empty());
    EXPECT_FALSE(regions.last);
    EXPECT_EQ(regions.expand, region.expand);
    EXPECT_FALSE(regions_may_progress(regions));
    EXPECT_FALSE(regions_current_exhausted(regions));
}

// Shrinking by an inset: the difference may be negative and is never NaN.
TEST(Dimensions, SubtractInPlace) {
    Dimensions size{raw(10), raw(5)};
    size_subtract_in_place(size, Dimensions{raw(3), raw(8)});
    EXPECT_EQ(size, (Dimensions{raw(7), raw(-3)}));
    Dimensions endless{AbsoluteLength::inf(), raw(4)};
    // In plain floating point, infinity minus infinity is NaN; here it must be 0. The NaN height
    // counts as nothing to subtract, so 4 stays 4.
    size_subtract_in_place(endless, Dimensions{AbsoluteLength::inf(), AbsoluteLength::raw(NAN)});
    EXPECT_EQ(endless, (Dimensions{raw(0), raw(4)}));
}

}  // namespace
}  // namespace quorel
