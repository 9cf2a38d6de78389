// The justification limits of paragraphs: the default, and how set rules at
// several levels combine.
#include <gtest/gtest.h>

#include "quorel/model/justification_limits.hpp"

namespace quorel {
namespace {

using Spacing = JustificationBounds<Relative>;
using Tracking = JustificationBounds<Length>;

// Takes percents, so spacing(90, 120) bounds the ratio between 0.9 and 1.2.
Spacing spacing(double min_percent, double max_percent) {
    return {Relative::from_ratio(Ratio::percent(min_percent)),
            Relative::from_ratio(Ratio::percent(max_percent))};
}

TEST(JustificationLimits, DefaultWithoutSetRules) {
    JustificationLimits limits = par_justification_limits(StyleChain{});
    ASSERT_TRUE(limits.spacing && limits.tracking);
    // EXPECT_EQ compares doubles exactly, so a default rounded to something like 0.6667 would fail
    // here.
    EXPECT_EQ(limits.spacing->min.ratio.get(), 2.0 / 3.0);
    EXPECT_EQ(limits.spacing->max.ratio.get(), 1.5);
    EXPECT_TRUE(limits.spacing->min.length.is_zero());
    EXPECT_TRUE(limits.tracking->min.is_zero());
    EXPECT_TRUE(limits.tracking->max.is_zero());
}

TEST(JustificationLimits, LevelsCombinePartByPart) {
    const Tracking tracking{Length::ems(-0.01), Length::ems(0.02)};
    Styles outer, inner;
    push_style_par_justification_limits(outer, {spacing(90, 120), std::nullopt});
    push_style_par_justification_limits(inner, {std::nullopt, tracking});
    // The chain refers to the entries by pointer and count, so push every rule into a Styles
    // before building a chain on it, and keep it alive and unchanged afterwards.
    StyleChain outer_chain{outer.entries.data(), outer.entries.size(), nullptr};
    StyleChain both = outer_chain.chain(inner);
    JustificationLimits limits = par_justification_limits(both);
    // Each level sets one part and leaves the other empty, and the result takes spacing from the
    // outer one and tracking from the inner one.
    EXPECT_TRUE(justification_limits_equal(limits, {spacing(90, 120), tracking}));

    // Only tracking set: the spacing is the default.
    StyleChain only_tracking{inner.entries.data(), inner.entries.size(), nullptr};
    EXPECT_TRUE(justification_limits_equal(par_justification_limits(only_tracking),
                                           {default_justification_spacing(), tracking}));

    // Two spacings: the inner one wins whole.
    Styles inner_spacing;
    push_style_par_justification_limits(inner_spacing, {spacing(100, 100), std::nullopt});
    StyleChain two = outer_chain.chain(inner_spacing);
    // The result is 100 to 100, with neither bound taken from the outer 90 to 120. Neither level
    // sets tracking, so that part falls back to its default.
    EXPECT_TRUE(justification_limits_equal(par_justification_limits(two),
                                           {spacing(100, 100), default_justification_tracking()}));
}

}  // namespace
}  // namespace quorel
