/*
 * Checks what decoration, clipping, links and hiding do to a frame's item list, on frames built by
 * hand. Items are drawn in list order, so many checks go by index: frame_add_box_shapes puts fill
 * and strokes before the existing content, while apply_frame_modifiers puts a link after it.
 * frame_clip wraps the content in a group and has to run before the decoration, or the strokes
 * would be clipped as well. Positions may be negative, because an outset extends shapes and links
 * past the frame without changing its size.
 */
#include <gtest/gtest.h>

#include "layout_test_support.hpp"
#include "quorel/layout/frames/frame_items.hpp"
#include "quorel/layout/shapes/decoration.hpp"

namespace quorel::layout {
namespace {

using namespace test;

Tag some_tag() {
    return Tag::end(Location{}, Hash128{}, TagFlags{});
}

// Has a stroke but no fill, and a point as its geometry. A test that expects the decoration's fill
// or rectangle at some index therefore fails if it meets this shape instead.
FrameEntry some_shape() {
    return FrameEntry(
        ShapeItem{make_rc<Shape>(Shape{at(1, 1), std::nullopt, FillRuleMode::NonZero, stroke(1)}),
                  NodeSpan{}});
}

TEST(BoxShapes, OutsetGrowsTheShapesNotTheFrame) {
    Frame frame = frame_new_soft(dims(30, 20));
    frame_push_item(frame, at(0, 0), some_shape());
    frame_add_box_shapes(frame, std::nullopt, all_sides(stroke(1)), outset_pt(5), radii(0),
                         NodeSpan{});
    EXPECT_EQ(frame.size(), dims(30, 20));
    ASSERT_EQ(frame.item_count(), 2u);
    const FrameItem& box = frame.items()[0];
    // An outset of 5pt moves the origin out by 5 and adds 10 to either dimension: 30 by 20 becomes
    // 40 by 30.
    EXPECT_EQ(box.first, at(-5, -5));
    ASSERT_TRUE(box.second.shape());
    EXPECT_EQ(std::get<Dimensions>(box.second.shape()->shape->geometry), dims(40, 30));
    // The earlier content stays after (above) the decoration.
    EXPECT_EQ(frame.items()[1].first, at(0, 0));

    // Ratios of the outset against the frame: 10% of the width each side.
    Frame rel = frame_new_soft(dims(30, 20));
    frame_add_box_shapes(rel, Paint(kRed), all_sides(std::nullopt),
                         SidesResolved::splat(rel_percent(10)), radii(0), NodeSpan{});
    ASSERT_EQ(rel.item_count(), 1u);
    // Each axis uses its own length: 10% of 30 is 3 and 10% of 20 is 2, which gives 36 by 24.
    EXPECT_EQ(rel.items()[0].first, at(-3, -2));
    EXPECT_EQ(std::get<Dimensions>(rel.items()[0].second.shape()->shape->geometry), dims(36, 24));
}

TEST(BoxShapes, ShapesArePrependedInOrder) {
    Frame frame = frame_new_soft(dims(20, 10));
    frame_push_item(frame, at(2, 2), some_shape());
    SideStrokes strokes;
    strokes.top = stroke(2, kRed);
    // Differs from the top stroke in paint and other properties, so the two can't be drawn as one
    // shape. With the fill and the earlier content that makes four items.
    strokes.bottom = stroke(2, kBlue, StrokeCap::Butt, {1, 1});
    frame_add_box_shapes(frame, Paint(kYellow), strokes, outset_pt(0), radii(0), NodeSpan{});
    ASSERT_EQ(frame.item_count(), 4u);
    EXPECT_TRUE(frame.items()[0].second.shape()->shape->fill);
    EXPECT_TRUE(frame.items()[1].second.shape()->shape->stroke);
    EXPECT_EQ(frame.items()[3].first, at(2, 2));
}

TEST(ClipCurve, FollowsTheInnerEdge) {
    // A 4pt stroke, square corners: the frame inset by 2pt.
    Curve curve = build_clip_curve(dims(30, 20), radii(0), all_sides(stroke(4)), outset_pt(0));
    std::vector<Point> want = {at(2, 2), at(28, 2), at(28, 18), at(2, 18)};
    // Square corners give exact points, so they are compared for equality; the rounded cases below
    // need near.
    EXPECT_EQ(end_points(curve), want);
    EXPECT_TRUE(is_closed(curve));

    // No stroke, no radius: exactly the rectangle grown by the outset.
    curve = build_clip_curve(dims(30, 20), radii(0), all_sides(std::nullopt), outset_pt(5));
    want = {at(-5, -5), at(35, -5), at(35, 25), at(-5, 25)};
    EXPECT_EQ(end_points(curve), want);

    // Rounded: the arcs keep the radius when nothing is stroked, and shrink
    // to half the smaller side of a small box.
    curve = build_clip_curve(dims(30, 30), radii(10), all_sides(std::nullopt), outset_pt(0));
    // One cubic for each rounded corner.
    EXPECT_EQ(count_cubics(curve), 4);
    // The curve begins on the left edge and runs clockwise, so the first two points are the ends
    // of the top left arc.
    EXPECT_TRUE(near(end_points(curve)[0], at(0, 10)));
    EXPECT_TRUE(near(end_points(curve)[1], at(10, 0)));
    curve = build_clip_curve(dims(12, 12), radii(10), all_sides(std::nullopt), outset_pt(0));
    // Half of 12 is 6, which caps the requested radius of 10 so that neighbouring arcs meet
    // without overlapping.
    EXPECT_TRUE(near(end_points(curve)[0], at(0, 6)));
    EXPECT_TRUE(near(end_points(curve)[1], at(6, 0)));

    // Strokes shrink the inner radius: 10 - 2 × 2 at every corner.
    curve = build_clip_curve(dims(60, 40), radii(10), all_sides(stroke(4)), outset_pt(0));
    // The inner edge lies 2pt in, half the stroke, and the remaining radius of 6 starts from
    // there: 2 + 6 = 8.
    EXPECT_TRUE(near(end_points(curve)[0], at(2, 8)));
    EXPECT_TRUE(near(end_points(curve)[1], at(8, 2)));
}

TEST(ClipCurve, ClipFirstThenDecorate) {
    Frame frame = frame_new_soft(dims(30, 20));
    frame_push_item(frame, at(0, 0), some_shape());
    CornerRadii r = radii(5);
    SideStrokes strokes = all_sides(stroke(2));
    // The outline follows the inner edge of the stroke, so a stroke already in the frame would be
    // cut away. Clipping first leaves the later shapes outside the group.
    frame_clip(frame, build_clip_curve(frame.size(), r, strokes, outset_pt(0)));
    frame_add_box_shapes(frame, Paint(kYellow), strokes, outset_pt(0), r, NodeSpan{});
    ASSERT_EQ(frame.item_count(), 3u);
    EXPECT_TRUE(frame.items()[0].second.shape());
    EXPECT_TRUE(frame.items()[1].second.shape());
    ASSERT_TRUE(frame.items()[2].second.group());
    EXPECT_TRUE(frame.items()[2].second.group()->clip);
}

TEST(FrameModifiers, LinkGoesLastAndCoversTheFrame) {
    Frame frame = frame_new_soft(dims(30, 20));
    frame_push_item(frame, at(0, 0), some_shape());
    frame_push_item(frame, at(0, 0), some_tag());
    FrameModifierSet mods{LinkTarget(LinkUrl{SharedString("https://example.org")}), false};
    apply_frame_modifiers(frame, mods, std::nullopt);
    ASSERT_EQ(frame.item_count(), 3u);
    const FrameItem& link = frame.items()[2];
    ASSERT_TRUE(link.second.link());
    EXPECT_EQ(link.first, at(0, 0));
    EXPECT_EQ(link.second.link()->size, dims(30, 20));

    Frame grown = frame_new_soft(dims(30, 20));
    // The sides are left, top, right, bottom. The link starts at (-1, -2) and measures 30 + 1 + 3
    // = 34 by 20 + 2 + 4 = 26.
    apply_frame_modifiers(grown, mods, Sides<AbsoluteLength>{pt(1), pt(2), pt(3), pt(4)});
    ASSERT_EQ(grown.item_count(), 1u);
    EXPECT_EQ(grown.items()[0].first, at(-1, -2));
    EXPECT_EQ(grown.items()[0].second.link()->size, dims(34, 26));

    // Nothing to apply: unchanged, sharing its items.
    Frame plain = frame_new_soft(dims(30, 20));
    frame_push_item(plain, at(0, 0), some_shape());
    const void* before = plain.item_list().get();
    apply_frame_modifiers(plain, FrameModifierSet{}, std::nullopt);
    // Compares the address of the item list, so an unneeded copy would fail even with equal
    // content.
    EXPECT_EQ(plain.item_list().get(), before);
    EXPECT_EQ(plain.item_count(), 1u);
}

TEST(FrameModifiers, HidingKeepsOnlyTags) {
    Frame inner = frame_new_hard(dims(10, 10));
    frame_push_item(inner, at(0, 0), some_shape());
    frame_push_item(inner, at(1, 1), some_tag());
    // Holds no tag, so hiding leaves nothing in it and its group is dropped entirely.
    Frame empty_inner = frame_new_hard(dims(10, 10));
    frame_push_item(empty_inner, at(0, 0), some_shape());

    Frame frame = frame_new_soft(dims(30, 20));
    frame.set_baseline(pt(7));
    frame_push_item(frame, at(0, 0), some_shape());
    frame_push_item(frame, at(0, 0), some_tag());
    frame_push_frame(frame, at(5, 5), inner);
    frame_push_frame(frame, at(9, 9), empty_inner);
    // Sets a link and hiding together, to show that hiding also wins over the link.
    FrameModifierSet mods{LinkTarget(LinkUrl{SharedString("x")}), true};
    apply_frame_modifiers(frame, mods, std::nullopt);

    // Size and baseline survive, so hidden content takes up the same room in its surroundings.
    EXPECT_EQ(frame.size(), dims(30, 20));
    EXPECT_EQ(frame.baseline(), pt(7));
    // The tag, and the group that still holds one; the link went too.
    ASSERT_EQ(frame.item_count(), 2u);
    EXPECT_TRUE(frame.items()[0].second.tag());
    const GroupEntry* group = frame.items()[1].second.group();
    ASSERT_TRUE(group);
    // Dropping the neighbours doesn't move the group; it stays where it was pushed.
    EXPECT_EQ(frame.items()[1].first, at(5, 5));
    ASSERT_EQ(group->frame.item_count(), 1u);
    EXPECT_TRUE(group->frame.items()[0].second.tag());
    // The original child is untouched.
    EXPECT_EQ(inner.item_count(), 2u);
}

TEST(FrameItems, PrependKeepsOrder) {
    Frame frame = frame_new_soft(dims(30, 20));
    frame_push_item(frame, at(9, 9), some_tag());
    std::vector<FrameItem> items;
    items.emplace_back(at(1, 0), some_shape());
    items.emplace_back(at(2, 0), some_shape());
    // The new items go in front as one block in the order given; inserting them at the front one
    // by one would reverse them.
    frame_prepend_items(frame, std::move(items));
    ASSERT_EQ(frame.item_count(), 3u);
    EXPECT_EQ(frame.items()[0].first, at(1, 0));
    EXPECT_EQ(frame.items()[1].first, at(2, 0));
    EXPECT_EQ(frame.items()[2].first, at(9, 9));
}

}  // namespace
}  // namespace quorel::layout
