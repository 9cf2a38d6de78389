// The baseline and script shift of inline frames.
#include <gtest/gtest.h>

#include "layout_test_support.hpp"
#include "quorel/layout/inline/box.hpp"
#include "shaping_support.hpp"

namespace quorel::layout {
namespace {

using namespace test;

double shifted_baseline(PassContext& engine, const Styles& styles) {
    Frame frame = frame_new_soft(dims(10, 10));
    frame.set_baseline(pt(8));
    shift_inline_frame(engine, frame, chain_of(styles));
    return frame.baseline()->to_pt();
}

TEST(ShiftInlineFrame, BaselineMovesDown) {
    FontHost host;
    PassContext engine{.host = &host};
    Styles styles = font_styles({family(kSerif)});
    EXPECT_DOUBLE_EQ(shifted_baseline(engine, styles), 8);
    push_style_text_baseline(styles, Length::pt(3));
    EXPECT_DOUBLE_EQ(shifted_baseline(engine, styles), 11);
}

TEST(ShiftInlineFrame, SuperscriptRisesByTheFacesOffset) {
    FontHost host;
    PassContext engine{.host = &host};
    ShiftSettings shift;
    shift.kind = ShiftKind::Super;
    shift.typographic = false;
    Styles styles = font_styles({family(kSerif)});
    push_style_text_shift(styles, shift);
    const double offset =
        serif(host).metrics().superscript.value_or(ScriptMetrics{0.6, 0.6, 0, 0.5}).vertical_offset;
    EXPECT_NEAR(shifted_baseline(engine, styles), 8 - 10 * offset, 1e-9);
    // Without a face the default offset of half an em applies.
    Styles faceless = font_styles({family("no such family")});
    push_style_text_shift(faceless, shift);
    EXPECT_NEAR(shifted_baseline(engine, faceless), 3, 1e-9);
}

}  // namespace
}  // namespace quorel::layout
