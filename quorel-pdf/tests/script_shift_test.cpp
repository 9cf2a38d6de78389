// The baseline shift and size of super- and subscripts, as the tag tree's
// text attributes read them when the font has no script metrics.
#include <gtest/gtest.h>

#include <optional>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/text/shift.hpp"
#include "tags/tree/text_attrs.hpp"

namespace quorel::pdf {
namespace {

TEST(TagConversion, ScriptShiftsWithoutFontMetricsUseTheDefaults) {
    const AbsoluteLength ten = AbsoluteLength::pt(10);
    const tags::ScriptShift super =
        tags::script_shift(make_content(SuperElem{}), ten, std::nullopt);
    EXPECT_FLOAT_EQ(super.shift, 5);
    EXPECT_FLOAT_EQ(super.size, 6);
    const tags::ScriptShift sub = tags::script_shift(make_content(SubElem{}), ten, std::nullopt);
    EXPECT_FLOAT_EQ(sub.shift, -2);
    EXPECT_FLOAT_EQ(sub.size, 6);
    SubElem lowered;
    lowered.baseline.set(Smart<Length>(Length::from_em(EmLength::from(0.3))));
    EXPECT_FLOAT_EQ(tags::script_shift(make_content(lowered), ten, std::nullopt).shift, -3);
}

}  // namespace
}  // namespace quorel::pdf
