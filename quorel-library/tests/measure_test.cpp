// `measure` over a stand-in frame layout that records what it was given.
#include "quorel/layout/measure.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "call_support.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/target.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/text/text_values.hpp"

namespace quorel {
namespace {

struct Seen {
    LayoutRegion region;
    Target target = Target::Html;
    Hash128 locator;
    int calls = 0;
};
// The routine is installed as a plain function pointer and can carry no state, so the record is
// static. It is shared by the tests and never reset; read it only after the call it should
// describe.
Seen& seen() {
    static Seen s;
    return s;
}

// A frame as wide as the region allows up to 50pt, and 30pt high.
DiagResult<Frame> stand_in_layout(PassContext&, const Content&, const Locator& locator,
                                  StyleChain styles, const LayoutRegion& region) {
    seen().region = region;
    seen().target = target_of_chain(styles);
    seen().locator = locator.local;
    ++seen().calls;
    // An unbounded region gives 50pt and a 20pt one gives 20pt, so the measured width reveals
    // which region arrived.
    AbsoluteLength width = std::min(region.size.width, AbsoluteLength::pt(50));
    return frame_new_hard({width, AbsoluteLength::pt(30)});
}

TEST(Measure, NeedsContextAndItsArguments) {
    testing::Harness harness;
    harness.routines.layout_frame = &stand_in_layout;
    auto none = harness.call(measure_record(), {testing::pos(Value(empty_content()))});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error()[0].message.view(), "can only be used when context is known");
    ASSERT_EQ(none.error()[0].hints.size(), 2u);
    EXPECT_EQ(none.error()[0].span, testing::kCallSpan);
    // The harness still has no context, yet the argument errors are the ones reported: arguments
    // are checked before the context is asked for.
    EXPECT_EQ(testing::error_text(harness.call(measure_record(), {})), "missing argument: content");
    EXPECT_EQ(testing::error_text(
                  harness.call(measure_record(), {testing::pos(Value(empty_content())),
                                                  testing::named("foo", Value(int64_t{1}))})),
              "unexpected argument: foo");
}

TEST(Measure, LaysOutInARegionThatDoesNotExpand) {
    testing::Harness harness;
    harness.routines.layout_frame = &stand_in_layout;
    Styles ten;
    // A text size of 10pt gives em lengths a known value.
    push_style_text_size(ten, TextSize{Length::pt(10)});
    const StyleChain root;
    const StyleChain styles = root.chain(ten);
    harness.context = Context{Location{7, 7}, styles};

    auto natural = harness.call(measure_record(), {testing::pos(Value(empty_content()))});
    ASSERT_TRUE(natural);
    EXPECT_EQ(repr_value(*natural).view(), "(width: 50pt, height: 30pt)");
    EXPECT_FALSE(seen().region.size.width.is_finite());
    EXPECT_FALSE(seen().region.expand.x);
    EXPECT_FALSE(seen().region.expand.y);
    EXPECT_EQ(seen().target, Target::Paged);
    // The location from the context is what the layout receives as its locator.
    EXPECT_EQ(seen().locator, (Location{7, 7}));

    auto narrow = harness.call(measure_record(), {testing::named("width", Value(Length::ems(2))),
                                                  testing::pos(Value(empty_content()))});
    ASSERT_TRUE(narrow);
    // The width is resolved against the context's text size: 2em at 10pt is 20pt, which the frame
    // then fills.
    EXPECT_EQ(seen().region.size.width, AbsoluteLength::pt(20));
    EXPECT_EQ(repr_value(*narrow).view(), "(width: 20pt, height: 30pt)");
}

}  // namespace
}  // namespace quorel
