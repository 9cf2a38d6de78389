/*
 * Checks how the math size turns the text size into an effective em, and how lengths with an
 * absolute and an em part are resolved or scaled by it. One test runs a table of sizes and script
 * percentages, the other nests two style lists to see which values win.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "quorel/layout/math/size.hpp"
#include "quorel/math/style.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel::layout {
namespace {

// One row of inputs and expected results. An empty optional means the property is not pushed, so
// its default applies.
struct Case {
    std::optional<MathSize> size;
    std::optional<ScriptPercents> percents;
    double text_pt;
    // The text size times the percentage for the math size: 11 pt at Script's default 70% gives
    // 7.7 pt. Display and Text ignore the percentages.
    double factor_pt;
    // resolve_em_in_math and scale_for_math_size of (abs, em).
    double abs_pt;
    double em;
    // The absolute part is kept as it is and only the em part uses the factor: 1 pt + 1 em at 7.7
    // pt gives 8.7 pt.
    double resolved_pt;
    // The whole resolved length is shrunk once more, so an em is reduced twice: 10 pt text at 70%
    // gives 7 pt, then 4.9 pt.
    double scaled_pt;
};

TEST(MathSize, ScriptSizesScaleTheTextSize) {
    const Case cases[] = {
        {std::nullopt, std::nullopt, 11, 11, 0, 2, 22, 22},
        {MathSize::Script, std::nullopt, 11, 7.7, 1, 1, 8.7, 0.7 * (1 + 7.7)},
        {MathSize::Script, std::nullopt, 10, 7, 0, 1, 7, 4.9},
        {MathSize::Script, std::nullopt, 10, 7, 10, 0, 10, 7},
        {MathSize::ScriptScript, ScriptPercents{80, 60}, 10, 6, 0, 1, 6, 3.6},
        {MathSize::ScriptScript, std::nullopt, 10, 5, 0, 0, 0, 0},
        {MathSize::Display, ScriptPercents{80, 60}, 10, 10, 0, 1, 10, 10},
        {MathSize::Text, ScriptPercents{80, 60}, 10, 10, 2, 0, 2, 2},
    };
    for (const Case& c : cases) {
        Styles styles;
        push_style_text_size(styles, TextSize{Length::pt(c.text_pt)});
        if (c.size) push_style_equation_math_size(styles, *c.size);
        if (c.percents) push_style_equation_script_percents(styles, *c.percents);
        StyleChain base;
        StyleChain chain = base.chain(styles);
        AbsoluteLength abs = AbsoluteLength::pt(c.abs_pt);
        EmLength em = EmLength::from(c.em);
        EXPECT_NEAR(math_size_factor(chain).to_pt(), c.factor_pt, 1e-9) << c.factor_pt;
        EXPECT_NEAR(resolve_em_in_math(abs, em, chain).to_pt(), c.resolved_pt, 1e-9)
            << c.resolved_pt;
        EXPECT_NEAR(scale_for_math_size(abs, em, chain).to_pt(), c.scaled_pt, 1e-9) << c.scaled_pt;
    }
}

TEST(MathSize, InnermostSizeAndPercentsWinIndependently) {
    Styles outer;
    push_style_equation_math_size(outer, MathSize::ScriptScript);
    push_style_equation_script_percents(outer, ScriptPercents{80, 60});
    Styles inner;
    push_style_equation_math_size(inner, MathSize::Script);
    StyleChain base;
    StyleChain middle = base.chain(outer);
    StyleChain chain = middle.chain(inner);
    // The size comes from the inner list and the percentages from the outer one, over the default
    // 11 pt text: 11 * 0.8 = 8.8. Taking both from the outer list would give 6.6.
    EXPECT_NEAR(math_size_factor(chain).to_pt(), 11 * 0.8, 1e-9);
    // Infinite em terms count as nothing.
    EXPECT_NEAR(resolve_em_in_math(AbsoluteLength::pt(1), EmLength::from(INFINITY), chain).to_pt(),
                1, 1e-9);
}

}  // namespace
}  // namespace quorel::layout
