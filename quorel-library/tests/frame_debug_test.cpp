/*
 * Builds small frames by hand and compares their debug text with exact strings, covering both
 * kinds of link target, nested groups, an empty group and a very deep nesting.
 */
#include <gtest/gtest.h>

#include "quorel/query/frame_debug.hpp"
#include "quorel/query/position.hpp"

namespace quorel {
namespace {

Point at(double x, double y) {
    return {AbsoluteLength::pt(x), AbsoluteLength::pt(y)};
}

TEST(FrameDebug, FramesListTheirEntriesWithoutPositions) {
    const Dimensions size{AbsoluteLength::pt(10), AbsoluteLength::pt(5)};
    PagePosition place{2, at(1, 2.5)};
    EXPECT_EQ(debug_text(place), "Position { page: 2, point: Point(1.0pt, 2.5pt) }");

    Frame inner = frame_new_soft(size);
    frame_push_item(inner, at(3, 4), FrameEntry(LinkItem{LinkTarget{place}, size}));
    // The page is hard and the inner frame soft, yet both print as "Frame": the mode is left out
    // just like the points.
    Frame page = frame_new_hard(size);
    frame_push_item(page, at(0, 0),
                    FrameEntry(LinkItem{LinkTarget{LinkUrl{SharedString("https://a.b")}}, size}));
    frame_push_item(page, at(1, 1), FrameEntry(GroupEntry{inner}));
    frame_push_item(page, at(2, 2), FrameEntry(GroupEntry{frame_new_soft(size)}));

    EXPECT_EQ(
        debug_text(page),
        "Frame [Link(Url(\"https://a.b\")), "
        "Group Frame [Link(Position { page: 2, point: Point(1.0pt, 2.5pt) })], Group Frame []]");
    EXPECT_EQ(debug_text(page.items()[2].second), "Group Frame []");

    // Deep groups print without deepening the native stack.
    Frame deep = frame_new_soft(size);
    constexpr std::size_t depth = 10000;
    for (std::size_t i = 0; i < depth; ++i) {
        Frame outer = frame_new_soft(size);
        frame_push_item(outer, at(0, 0), FrameEntry(GroupEntry{std::move(deep)}));
        deep = std::move(outer);
    }
    // Each frame adds its opening text and one closing bracket, and single children need no
    // separator. That gives 7 + 10000 * 13 + 10001 = 140008 characters.
    EXPECT_EQ(debug_text(deep).size(), std::string_view("Frame [").size() +
                                           depth * std::string_view("Group Frame [").size() +
                                           (depth + 1));
}

}  // namespace
}  // namespace quorel
