#include <gtest/gtest.h>

#include <string>

#include "layout_test_support.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/layout/frames/modifiers.hpp"
#include "quorel/layout/hide_element.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel::layout {
namespace {

using test::push_link_current;

const LinkUrl* url_of(const FrameModifierSet& m) {
    return m.dest ? std::get_if<LinkUrl>(&*m.dest) : nullptr;
}

TEST(FrameModifiers, ReadFromStyles) {
    FrameModifierSet none = link_hide_modifiers_from_styles(StyleChain{});
    EXPECT_FALSE(none.dest);
    EXPECT_FALSE(none.hidden);

    Styles outer;
    push_link_current(outer, LinkTarget(LinkUrl{SharedString("https://a.example")}));
    push_style_property<bool>(outer, HideElem::record(), hide_hidden_field, true);
    StyleChain base;
    StyleChain chain = base.chain(outer);
    FrameModifierSet read = link_hide_modifiers_from_styles(chain);
    ASSERT_TRUE(url_of(read));
    EXPECT_EQ(url_of(read)->url, SharedString("https://a.example"));
    EXPECT_TRUE(read.hidden);

    // The innermost value counts: a nested link, then a cleared one.
    Styles inner;
    push_link_current(inner, LinkTarget(LinkUrl{SharedString("https://b.example")}));
    StyleChain nested = chain.chain(inner);
    EXPECT_EQ(url_of(link_hide_modifiers_from_styles(nested))->url,
              SharedString("https://b.example"));
    Styles cleared;
    push_link_current(cleared, std::nullopt);
    StyleChain inside = nested.chain(cleared);
    EXPECT_FALSE(style_get_link_current(inside));
}

}  // namespace
}  // namespace quorel::layout
