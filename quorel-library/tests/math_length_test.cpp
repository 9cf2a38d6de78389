// Em lengths resolved at the math font size.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quorel/math/style.hpp"
#include "quorel/text/math_length.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel {
namespace {

// The em part is multiplied by the font size of the chain and added to the absolute part.
TEST(MathLength, EmPartsAtTheFontSize) {
    Styles twenty;
    push_style_text_size(twenty, TextSize{Length::pt(20)});
    Styles zero;
    push_style_text_size(zero, TextSize{Length::pt(0)});
    StyleChain root;
    // Chains only view the styles and the parent they were made from, so all of these stay named
    // locals for the whole test.
    StyleChain at_twenty = root.chain(twenty);
    StyleChain at_zero = root.chain(zero);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Length length;
        const StyleChain* chain;
        double pt;
    };
    // For 2pt + 0.5em this gives 2 + 10 = 12 at 20pt, 2 + 5.5 = 7.5 at the outermost 11pt, and 2
    // at a size of zero.
    const Case cases[] = {
        {Length{AbsoluteLength::pt(2), EmLength::from(0.5)}, &at_twenty, 12},
        {Length{AbsoluteLength::pt(2), EmLength::from(0.5)}, &root, 7.5},  // 11pt outermost
        {Length{AbsoluteLength::pt(2), EmLength::from(0.5)}, &at_zero, 2},
        // An infinite em product counts as zero; an infinite sum stays.
        {Length{AbsoluteLength::pt(2), EmLength::from(inf)}, &at_twenty, 2},
        {Length{AbsoluteLength::raw(inf), EmLength::from(0)}, &at_twenty, inf},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolve_em_in_math(c.length, *c.chain).to_pt(), c.pt) << c.pt;
    EXPECT_EQ(math_font_size_in(at_twenty).to_pt(), 20);
}

// Scripts and scripts of scripts are set at their percentages of the text
// size; text and display size keep it.
TEST(MathLength, ScriptSizesScaleTheFontSize) {
    Styles twenty;
    push_style_text_size(twenty, TextSize{Length::pt(20)});
    const StyleChain root;
    const StyleChain at_twenty = root.chain(twenty);
    // With a 20pt text size the default percentages are 70 for scripts, giving 14, and 50 for
    // scripts of scripts, giving 10.
    const struct {
        MathSize size;
        double pt;
    } cases[] = {{MathSize::Display, 20},
                 {MathSize::Text, 20},
                 {MathSize::Script, 14},
                 {MathSize::ScriptScript, 10}};
    for (const auto& c : cases) {
        Styles size;
        push_style_equation_math_size(size, c.size);
        // The math size hangs below the text size, so both are found from the one chain.
        const StyleChain chain = at_twenty.chain(size);
        EXPECT_DOUBLE_EQ(math_font_size_in(chain).to_pt(), c.pt) << c.pt;
        EXPECT_DOUBLE_EQ(resolve_em_in_math(Length::ems(1), chain).to_pt(), c.pt) << c.pt;
    }
    Styles percents;
    push_style_equation_math_size(percents, MathSize::Script);
    // Script size takes the first percentage: 80% of 20pt is 16pt. The 60 plays no part here.
    push_style_equation_script_percents(percents, ScriptPercents{80, 60});
    EXPECT_DOUBLE_EQ(math_font_size_in(at_twenty.chain(percents)).to_pt(), 16);
}

}  // namespace
}  // namespace quorel
