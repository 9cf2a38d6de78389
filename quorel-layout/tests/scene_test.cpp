// Box decoration and clipping through the point sampler, standing in for
// rendering.
#include <gtest/gtest.h>

#include <cmath>

#include "layout_test_support.hpp"
#include "quorel/layout/shapes/decoration.hpp"

namespace quorel::layout {
namespace {

using namespace test;

TEST(Scene, RoundedClippedBlock) {
    // A 60 × 40 block with radius 10pt, a 4pt blue stroke, a yellow fill,
    // clipping an oversized red rectangle; placed at (10, 10) on a page.
    Frame block = frame_new_soft(dims(60, 40));
    frame_push_item(block, at(0, 0),
                    FrameEntry(ShapeItem{make_rc<Shape>(Shape{dims(100, 100), Paint(kRed),
                                                              FillRuleMode::NonZero, std::nullopt}),
                                         NodeSpan{}}));
    CornerRadii r = radii(10);
    SideStrokes strokes = all_sides(stroke(4, kBlue));
    frame_clip(block, build_clip_curve(block.size(), r, strokes, outset_pt(0)));
    frame_add_box_shapes(block, Paint(kYellow), strokes, outset_pt(0), r, NodeSpan{});
    Frame page = frame_new_hard(dims(80, 60));
    frame_push_frame(page, at(10, 10), block);

    EXPECT_EQ(name(paint_at(page, 8, 8)), "white");
    // Inside the block's corner square but outside the rounded stroke,
    // whose outer edge is 10pt from (8pt, 8pt) of the block.
    EXPECT_EQ(name(paint_at(page, 10.5, 10.5)), "white");
    EXPECT_EQ(name(paint_at(page, 11, 11)), "blue");
    EXPECT_EQ(name(paint_at(page, 40, 10)), "blue");
    EXPECT_EQ(name(paint_at(page, 40, 30)), "red");
    EXPECT_EQ(name(paint_at(page, 2, 30)), "white");
    EXPECT_EQ(name(paint_at(page, 10.5, 30)), "blue");
    // Red never reaches past the stroke's inner edge: sample the whole page.
    for (double y = 0.25; y < 60; y += 0.5) {
        for (double x = 0.25; x < 80; x += 0.5) {
            if (name(paint_at(page, x, y)) != "red") continue;
            double bx = x - 10, by = y - 10;
            ASSERT_TRUE(bx > 2 && bx < 58 && by > 2 && by < 38) << x << ", " << y;
            // At the corners, inside the inner arc (radius 6 about (8, 8)).
            double cx = std::clamp(bx, 8.0, 52.0), cy = std::clamp(by, 8.0, 32.0);
            ASSERT_LE(std::hypot(bx - cx, by - cy), 6.0 + 1e-6) << x << ", " << y;
        }
    }
}

TEST(Scene, RingsLeaveTheirHoleEmpty) {
    // Sides of differing widths: one filled ring, whose inside is not painted.
    SideStrokes strokes = all_sides(stroke(2, kBlue));
    strokes.left = stroke(6, kBlue);
    for (double radius : {0.0, 5.0}) {
        Frame frame = frame_new_soft(dims(40, 30));
        frame_add_box_shapes(frame, std::nullopt, strokes, outset_pt(0), radii(radius), NodeSpan{});
        EXPECT_EQ(name(paint_at(frame, 20, 15)), "white") << radius;
        EXPECT_EQ(name(paint_at(frame, 1, 15)), "blue") << radius;
        EXPECT_EQ(name(paint_at(frame, 2.9, 15)), "blue") << radius;
        EXPECT_EQ(name(paint_at(frame, 3.1, 15)), "white") << radius;
        EXPECT_EQ(name(paint_at(frame, -2.9, 15)), "blue") << radius;
        EXPECT_EQ(name(paint_at(frame, -3.1, 15)), "white") << radius;
        EXPECT_EQ(name(paint_at(frame, 20, 0.9)), "blue") << radius;
        EXPECT_EQ(name(paint_at(frame, 20, 1.1)), "white") << radius;
        EXPECT_EQ(name(paint_at(frame, 39.5, 15)), "blue") << radius;
    }
    // An open side: the run's band only, with flat ends.
    strokes.left = std::nullopt;
    Frame open = frame_new_soft(dims(40, 30));
    frame_add_box_shapes(open, Paint(kYellow), strokes, outset_pt(0), radii(0), NodeSpan{});
    EXPECT_EQ(name(paint_at(open, 20, 15)), "yellow");
    EXPECT_EQ(name(paint_at(open, 0.5, 0.5)), "blue");
    EXPECT_EQ(name(paint_at(open, -0.5, 0.5)), "white");
    EXPECT_EQ(name(paint_at(open, 0.5, 15)), "yellow");

    // Caps at both open ends: a square one covers the corner of its square,
    // a round one only the half disc about the end's middle.
    struct Row {
        StrokeCap cap;
        const char* mid;
        const char* corner;
    };
    for (Row row : {Row{StrokeCap::Butt, "white", "white"}, Row{StrokeCap::Square, "blue", "blue"},
                    Row{StrokeCap::Round, "blue", "white"}}) {
        SideStrokes capped = all_sides(stroke(2, kBlue, row.cap));
        capped.left = std::nullopt;
        Frame frame = frame_new_soft(dims(40, 30));
        frame_add_box_shapes(frame, std::nullopt, capped, outset_pt(0), radii(0), NodeSpan{});
        EXPECT_EQ(name(paint_at(frame, -0.7, 0)), row.mid);
        EXPECT_EQ(name(paint_at(frame, -0.7, 0.9)), row.corner);
        EXPECT_EQ(name(paint_at(frame, -0.7, 30)), row.mid);
        EXPECT_EQ(name(paint_at(frame, -0.7, 29.1)), row.corner);
        EXPECT_EQ(name(paint_at(frame, -1.2, 0)), "white");
    }
}

}  // namespace
}  // namespace quorel::layout
