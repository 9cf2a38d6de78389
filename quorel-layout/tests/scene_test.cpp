// A tiny point sampler over frames, standing in for rendering: which paint
// ends up on top at a point, with fills by the non-zero rule, strokes as
// the band of half the thickness around the path, and clipped groups.
#include <gtest/gtest.h>

#include <cmath>

#include "layout_test_support.hpp"
#include "quorel/layout/shapes/decoration.hpp"

namespace quorel::layout {
namespace {

using namespace test;

struct Polyline {
    std::vector<std::pair<double, double>> points;
    bool closed = false;
};

// Each subpath flattened, in points.
std::vector<Polyline> flatten(const Curve& curve) {
    std::vector<Polyline> out;
    double x = 0, y = 0;
    auto start = [&](double px, double py) {
        out.push_back({});
        out.back().points.push_back({px, py});
    };
    for (const CurveSegment& seg : curve.segments) {
        if (auto* m = std::get_if<CurveMove>(&seg)) {
            x = m->to.x.to_pt(), y = m->to.y.to_pt();
            start(x, y);
        } else if (auto* l = std::get_if<CurveLine>(&seg)) {
            if (out.empty()) start(x, y);
            x = l->to.x.to_pt(), y = l->to.y.to_pt();
            out.back().points.push_back({x, y});
        } else if (auto* c = std::get_if<CurveCubic>(&seg)) {
            if (out.empty()) start(x, y);
            double x1 = c->control1.x.to_pt(), y1 = c->control1.y.to_pt();
            double x2 = c->control2.x.to_pt(), y2 = c->control2.y.to_pt();
            double x3 = c->end.x.to_pt(), y3 = c->end.y.to_pt();
            for (int i = 1; i <= 64; ++i) {
                double t = i / 64.0, u = 1 - t;
                out.back().points.push_back(
                    {u * u * u * x + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3,
                     u * u * u * y + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3});
            }
            x = x3, y = y3;
        } else if (!out.empty()) {
            out.back().closed = true;
        }
    }
    return out;
}

bool inside_fill(const Curve& curve, double px, double py) {
    int winding = 0;
    for (const Polyline& line : flatten(curve)) {
        std::vector<std::pair<double, double>> pts = line.points;
        pts.push_back(pts.front());  // fills close every subpath
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            auto [x0, y0] = pts[i];
            auto [x1, y1] = pts[i + 1];
            double cross = (x1 - x0) * (py - y0) - (px - x0) * (y1 - y0);
            if (y0 <= py && y1 > py && cross > 0) ++winding;
            if (y0 > py && y1 <= py && cross < 0) --winding;
        }
    }
    return winding != 0;
}

bool inside_stroke(const Curve& curve, double width, double px, double py) {
    for (const Polyline& line : flatten(curve)) {
        std::vector<std::pair<double, double>> pts = line.points;
        if (line.closed) pts.push_back(pts.front());
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            auto [x0, y0] = pts[i];
            auto [x1, y1] = pts[i + 1];
            double dx = x1 - x0, dy = y1 - y0;
            double len2 = dx * dx + dy * dy;
            double t =
                len2 > 0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / len2, 0.0, 1.0) : 0;
            if (std::hypot(px - x0 - t * dx, py - y0 - t * dy) <= width / 2) return true;
        }
    }
    return false;
}

Curve as_curve(const ShapeGeometry& g) {
    if (auto* c = std::get_if<Curve>(&g)) return *c;
    if (auto* d = std::get_if<Dimensions>(&g)) return curve_rect(*d);
    Curve line;
    curve_move_to(line, Point::zero());
    curve_line_to(line, std::get<Point>(g));
    return line;
}

// The paint on top at (x, y) in the frame, nothing where nothing is drawn.
std::optional<Paint> paint_at(const Frame& frame, double x, double y) {
    std::optional<Paint> top;
    for (const auto& [pos, entry] : frame.items()) {
        double lx = x - pos.x.to_pt(), ly = y - pos.y.to_pt();
        if (const ShapeItem* item = entry.shape()) {
            const Shape& s = *item->shape;
            Curve curve = as_curve(s.geometry);
            if (s.fill && inside_fill(curve, lx, ly)) top = s.fill;
            if (s.stroke && inside_stroke(curve, s.stroke->thickness.to_pt(), lx, ly)) {
                top = s.stroke->paint;
            }
        } else if (const GroupEntry* group = entry.group()) {
            if (group->clip && !inside_fill(*group->clip, lx, ly)) continue;
            if (auto inner = paint_at(group->frame, lx, ly)) top = inner;
        }
    }
    return top;
}

std::string name(const std::optional<Paint>& p) {
    if (!p) return "white";
    if (paints_equal(*p, Paint(kRed))) return "red";
    if (paints_equal(*p, Paint(kBlue))) return "blue";
    if (paints_equal(*p, Paint(kYellow))) return "yellow";
    return "other";
}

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
