// The paragraph element's settings as documents give and read them.
#include <gtest/gtest.h>

#include "source_eval.hpp"

namespace quorel {
namespace {

using source_test::Case;

TEST(ParSource, SettingsAndTheirErrors) {
    source_test::run_table({
        {"par(justification-limits: (spacing: (min: 0%, max: 150%)))[a]",
         "error: `min` value of `spacing` is invalid (ratio must be positive)"},
        {"par(justification-limits: (spacing: (min: 90%, max: 120% - 1pt)))[a]",
         "error: `max` value of `spacing` is invalid (length must be positive or zero)"},
        {"par(justification-limits: (tracking: (min: 1%, max: 0pt)))[a]",
         "error: `min` value of `tracking` is invalid (expected length, found ratio)"},
        {"par(justification-limits: (spacing: (min: 90%, max: 110%, x: 1pt)))[a]",
         "error: unexpected key \"x\", valid keys are \"min\" and \"max\""},
        {"par(linebreaks: \"Simple\")[a]", "error: expected \"simple\", \"optimized\", or auto"},
        {"par(leading: 50%)[a]", "error: expected length, found ratio"},
        {"par()", "error: missing argument: body"},
        {"parbreak(1)", "error: unexpected argument"},
        {"par(first-line-indent: 1em)[a].first-line-indent", "(amount: 1em, all: false)"},
        {"par(first-line-indent: (all: true))[a]",
         "error: dictionary does not contain key \"amount\""},
        {"par(linebreaks: \"optimized\", justify: true)[a].linebreaks", "\"optimized\""},
        {"par(justification-limits: (tracking: (min: -0.01em, max: 0.02em)))[a]"
         ".justification-limits",
         "(tracking: (min: -0.01em, max: 0.02em))"},
    });
}

}  // namespace
}  // namespace quorel
