/*
 * Checks how link and hide modifiers are read from a style chain and applied to what a layout
 * callback returns. link_hide_modifiers_from_styles gives the set by itself, while
 * layout_with_modifiers reads the chain, runs the callback with a chain of its own, then finishes
 * the result, be it one frame, a fragment or an error. The tests keep Styles and parent chains in
 * named locals for as long as a chain built on them is in use.
 */
#include <gtest/gtest.h>

#include <string>

#include "flow_support.hpp"
#include "layout_test_support.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/layout/flow/block.hpp"
#include "quorel/layout/frames/frame_items.hpp"
#include "quorel/layout/frames/modifiers.hpp"
#include "quorel/layout/hide_element.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel::layout {
namespace {

using test::push_link_current;

// Null both for no destination and for one that is not a URL. The pointer points into m, so it
// must not outlive the set.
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
    // An empty value is still a value: it has to stop the lookup here, or the outer b.example link
    // would show through.
    push_link_current(cleared, std::nullopt);
    StyleChain inside = nested.chain(cleared);
    EXPECT_FALSE(style_get_link_current(inside));
}

// The region after the first 60pt one. A 100pt block fills those 60pt and leaves 40pt for this
// one.
const std::vector<AbsoluteLength> kSecondRegion{AbsoluteLength::pt(80)};

TEST(FrameModifiers, EveryFrameOfALinkedBlockEndsWithItsLink) {
    test::Doc doc("");
    Content block = test::code_content("block(height: 100pt, fill: red)");
    Styles link;
    push_link_current(link, LinkTarget(LinkUrl{SharedString("https://a.example")}));
    StyleChain base;
    StyleChain chain = base.chain(link);
    // Starts as true so that the check below also fails if the callback never runs.
    bool inner_linked = true;
    // The callback's chain has the link cleared. Otherwise layout nested inside could attach the
    // link again, and the count of one link per frame would not hold.
    auto fragment = layout_with_modifiers(chain, [&](StyleChain s) {
        inner_linked = style_get_link_current(s).has_value();
        return layout_multi_block(block, doc.engine, Locator{}, s,
                                  test::regions_of(test::dims(100, 60), kSecondRegion));
    });
    ASSERT_TRUE(fragment.has_value());
    EXPECT_FALSE(inner_linked);
    ASSERT_EQ(fragment->size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const Frame& frame = (*fragment)[i];
        ASSERT_GE(frame.item_count(), 2u) << i;
        std::size_t links = 0;
        for (const FrameItem& item : frame.items()) links += item.second.link() != nullptr;
        EXPECT_EQ(links, 1u) << i;
        const FrameItem& last = frame.items()[frame.item_count() - 1];
        ASSERT_TRUE(last.second.link()) << i;
        EXPECT_EQ(last.second.link()->size, frame.size()) << i;
    }
    // 60 + 40 = 100: the second frame ends with the block and does not fill its 80pt region.
    EXPECT_EQ((*fragment)[0].height(), AbsoluteLength::pt(60));
    EXPECT_EQ((*fragment)[1].height(), AbsoluteLength::pt(40));
}

TEST(FrameModifiers, HiddenFramesKeepTheirSizeAndTagsOnly) {
    Styles hide;
    push_style_property<bool>(hide, HideElem::record(), hide_hidden_field, true);
    StyleChain base;
    StyleChain chain = base.chain(hide);
    auto frame = layout_with_modifiers(chain, [&](StyleChain) -> DiagResult<Frame> {
        // Two items go in, a tag and a group. Hiding drops the group but keeps the tag and the 30
        // by 20 size.
        Frame f = frame_new_soft(test::dims(30, 20));
        frame_push_item(f, test::at(0, 0), FrameEntry(Tag::end(Location{}, Hash128{}, TagFlags{})));
        Frame inner = frame_new_hard(test::dims(5, 5));
        frame_push_frame(f, test::at(1, 1), inner);
        return f;
    });
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->size(), test::dims(30, 20));
    ASSERT_EQ(frame->item_count(), 1u);
    EXPECT_TRUE(frame->items()[0].second.tag());

    // Errors come back unchanged; without modifiers nothing changes.
    auto failed = layout_with_modifiers(chain, [](StyleChain) -> DiagResult<Frame> {
        return error_at_span(NodeSpan::detached(), SharedString("inner failure"));
    });
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().front().message.str(), "inner failure");
    // The group that hiding would drop stays, and no link item is added, so the count remains one.
    auto plain = layout_with_modifiers(StyleChain{}, [](StyleChain) -> DiagResult<Frame> {
        Frame f = frame_new_soft(test::dims(3, 4));
        frame_push_frame(f, test::at(0, 0), frame_new_hard(test::dims(1, 1)));
        return f;
    });
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->item_count(), 1u);
}

}  // namespace
}  // namespace quorel::layout
