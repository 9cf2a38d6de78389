/*
 * Checks the style lists, font families and number alignment that math layout derives from a style
 * chain. The tests start from an empty root chain, layer styles over it and read the effective
 * values back through the property getters, so they pin what layout would see and not how a style
 * list is stored. A chain is always built from a list that stays in scope while the chain is read.
 */
#include <gtest/gtest.h>

#include "flow_support.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/math/shared.hpp"
#include "quorel/math/style.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/text/text_values.hpp"

namespace quorel::layout {
namespace {

// Each base size goes through all four helpers. From a Text base, for instance, a numerator must
// come out as Script and uncramped, while a subscript must be Script and cramped.
TEST(MathShared, StyleListsOfFractionsAndScripts) {
    struct Case {
        MathSize base;
        MathSize fraction;
        MathSize script;
    } cases[] = {
        {MathSize::Display, MathSize::Text, MathSize::Script},
        {MathSize::Text, MathSize::Script, MathSize::Script},
        {MathSize::Script, MathSize::ScriptScript, MathSize::ScriptScript},
        {MathSize::ScriptScript, MathSize::ScriptScript, MathSize::ScriptScript},
    };
    for (const Case& c : cases) {
        Styles base;
        push_style_equation_math_size(base, c.base);
        StyleChain root;
        StyleChain chain = root.chain(base);
        struct List {
            Styles styles;
            MathSize size;
            bool cramped;
        } lists[] = {{numerator_styles(chain), c.fraction, false},
                     {denominator_styles(chain), c.fraction, true},
                     {superscript_styles(chain), c.script, false},
                     {subscript_styles(chain), c.script, true}};
        for (const List& list : lists) {
            // The list is chained over the chain it was computed from, so its size has to win over
            // the pushed base size.
            StyleChain inner = chain.chain(list.styles);
            EXPECT_EQ(style_get_equation_math_size(inner), list.size) << int(c.base);
            EXPECT_EQ(style_get_equation_math_cramped(inner), list.cramped) << int(c.base);
        }
    }
}

TEST(MathShared, FeatureStyles) {
    for (auto [styles, tag] :
         {std::pair{dotless_styles(), "dtls"}, std::pair{flattened_accent_styles(), "flac"}}) {
        StyleChain root;
        StyleChain chain = root.chain(styles);
        FontFeatures features = text_features_in(chain);
        // Fatal on a mismatch, because the next lines index the first item.
        ASSERT_EQ(features.items.size(), 1u);
        EXPECT_EQ(font_feature_tag_text(features.items[0].tag).view(), tag);
        EXPECT_EQ(features.items[0].value, 1u);
    }
}

TEST(MathShared, FontFamiliesEndWithTheMathFallbacks) {
    StyleChain root;
    SharedVector<FontFamily> with = math_font_families(root);
    std::size_t own = text_font_in(root).families.size();
    // The fallbacks follow the style's own families, so they occupy indices own to own + 5.
    // Stopping here on a wrong size keeps those reads in bounds.
    ASSERT_EQ(with.size(), own + 6);
    EXPECT_EQ(font_family_name(with[own]), "new computer modern math");
    EXPECT_EQ(font_family_name(with[own + 5]), "segoe ui emoji");
    // Equal pointers show that both calls hand out the same storage and no list is rebuilt per
    // call.
    EXPECT_EQ(math_fallback_families().data(), math_fallback_families().data());

    Styles off;
    push_style_text_fallback(off, false);
    StyleChain chain = root.chain(off);
    // With fallback off only the style's own families remain. The count taken from the root still
    // applies because this list leaves the font alone.
    EXPECT_EQ(math_font_families(chain).size(), own);
}

// Covers the order of precedence: the element's own field, then a set rule in the chain, then the
// default of End and Horizon.
TEST(MathShared, NumberAlignmentOwnValueElseDefault) {
    StyleChain root;
    EquationElem equation;
    EquationNumberAlignment fallback = equation_number_align_in(equation, root);
    EXPECT_EQ(fallback.x, OuterHAlignment::End);
    EXPECT_EQ(fallback.y, VAlignment::Horizon);
    equation.number_align.set(EquationNumberAlignment{OuterHAlignment::Left, VAlignment::Top});
    EquationNumberAlignment own = equation_number_align_in(equation, root);
    EXPECT_EQ(own.x, OuterHAlignment::Left);
    EXPECT_EQ(own.y, VAlignment::Top);

    // What a set rule stored, for an equation that leaves it unset.
    test::Doc doc("");
    SharedVector<ArgumentItem> items;
    // Only a horizontal part is given, so the vertical one must read back as empty below and not
    // be filled in from the default Horizon.
    items.push_back({SharedString("number-align"), alignment_value(Alignment::h(HAlignment::Right)),
                     NodeSpan::detached(), NodeSpan::detached()});
    DiagResult<Styles> set = element_set_rule(EquationElem::record(), doc.engine,
                                              Arguments::from_items(NodeSpan::detached(), items));
    ASSERT_TRUE(set);
    StyleChain chain = root.chain(*set);
    EquationElem unset;
    EquationNumberAlignment styled = equation_number_align_in(unset, chain);
    EXPECT_EQ(styled.x, OuterHAlignment::Right);
    EXPECT_EQ(styled.y, std::nullopt);
    // This equation still carries the Left set earlier, which beats the Right from the set rule.
    EXPECT_EQ(equation_number_align_in(equation, chain).x, OuterHAlignment::Left);
}

}  // namespace
}  // namespace quorel::layout
