#include <gtest/gtest.h>

#include <string>

#include "quorel/foundations/element_define.hpp"
#include "quorel/layout/frames/modifiers.hpp"
#include "quorel/layout/hide_element.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel::layout {
namespace {

// What a show rule would store; the reads only compare the type.
struct LinkCurrentOps {
    static void hash(Hasher128& h, const std::optional<LinkTarget>& v) {
        h.write_bool(v.has_value());
    }
    static void debug(std::string& out, const std::optional<LinkTarget>& v) {
        out += v ? "Some(..)" : "None";
    }
};

void push_link_current(Styles& styles, std::optional<LinkTarget> target) {
    StyleProperty property;
    property.element = &LinkElem::record();
    property.field = link_current_field;
    property.value =
        StyleValueBox::make<std::optional<LinkTarget>, LinkCurrentOps>(std::move(target));
    styles.entries.push_back(StyleEntry(std::move(property)));
}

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
