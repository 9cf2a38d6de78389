/*
 * Checks how a rectangle's size, corner radii, fill and four side strokes become shapes to draw.
 * The first tests call build_rect_shapes() and compare the number, order, paint and outline points
 * of the results: a plain rectangle for the simplest input, otherwise curves that are either
 * stroked or filled as the outline of a stroke. Later tests go down to the steps beneath, from the
 * radius limit and the half widths at a corner to the points and arcs derived from them. The last
 * one feeds random extremes through the whole and requires finite coordinates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "layout_test_support.hpp"
#include "quorel/layout/shapes/decoration.hpp"
#include "quorel/layout/shapes/rect.hpp"

namespace quorel::layout {
namespace {

using namespace test;

// The reference points into the shape, so it ends when the vector holding the shape is reassigned,
// as some tests do halfway. A plain rectangle throws, which fails the test instead of reading the
// wrong alternative.
const Curve& curve_of(const Shape& shape) {
    const Curve* curve = std::get_if<Curve>(&shape.geometry);
    if (!curve) throw std::logic_error("not a curve");
    return *curve;
}

Corners<AbsoluteLength> all_corners(double v) {
    return Corners<AbsoluteLength>::splat(pt(v));
}

// A missing paint compares as false, so one call checks both that there is a paint and that it has
// this colour.
bool paint_is(const std::optional<Paint>& paint, Color color) {
    return paint && paints_equal(*paint, Paint(color));
}

TEST(RectShapes, EqualStrokesAndSquareCornersGiveOneRect) {
    // Strokes, no fill: the rectangle carries a copy of the top stroke.
    std::vector<Shape> shapes =
        build_rect_shapes(dims(20, 10), radii(0), std::nullopt, all_sides(stroke(1)));
    ASSERT_EQ(shapes.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<Dimensions>(shapes[0].geometry));
    EXPECT_EQ(std::get<Dimensions>(shapes[0].geometry), dims(20, 10));
    EXPECT_FALSE(shapes[0].fill);
    ASSERT_TRUE(shapes[0].stroke);
    EXPECT_TRUE(eq_fixed_stroke(*shapes[0].stroke, stroke(1)));

    // No strokes, a fill.
    shapes = build_rect_shapes(dims(20, 10), radii(0), Paint(kRed), all_sides(std::nullopt));
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Dimensions>(shapes[0].geometry));
    EXPECT_TRUE(paint_is(shapes[0].fill, kRed));
    EXPECT_FALSE(shapes[0].stroke);

    // A ratio of 0% and 0pt is still a square corner; a zero-ratio 1pt is not.
    shapes = build_rect_shapes(dims(20, 10), CornerRadii::splat(rel_percent(0)), std::nullopt,
                               all_sides(stroke(1)));
    EXPECT_EQ(shapes.size(), 1u);
    // One point of radius is enough to leave the plain rectangle behind and need a curve.
    shapes = build_rect_shapes(dims(20, 10), radii(1), std::nullopt, all_sides(stroke(1)));
    EXPECT_FALSE(std::holds_alternative<Dimensions>(shapes[0].geometry));
}

TEST(RectShapes, RoundedFillWithoutStrokesIsOneClosedCurve) {
    std::vector<Shape> shapes =
        build_rect_shapes(dims(30, 20), radii(5), Paint(kYellow), all_sides(std::nullopt));
    ASSERT_EQ(shapes.size(), 1u);
    const Curve& curve = curve_of(shapes[0]);
    EXPECT_TRUE(paint_is(shapes[0].fill, kYellow));
    EXPECT_FALSE(shapes[0].stroke);
    EXPECT_TRUE(is_closed(curve));
    EXPECT_EQ(count_cubics(curve), 4);
    ASSERT_TRUE(std::holds_alternative<CurveMove>(curve.segments[0]));
    EXPECT_TRUE(near(std::get<CurveMove>(curve.segments[0]).to, at(0, 5)));
    // One move, four arcs and three lines give eight end points. The left side, from (0, 15) back
    // to (0, 5), has none of its own because closing the curve draws it.
    std::vector<Point> ends = end_points(curve);
    std::vector<Point> want = {at(0, 5),   at(5, 0),   at(25, 0), at(30, 5),
                               at(30, 15), at(25, 20), at(5, 20), at(0, 15)};
    ASSERT_EQ(ends.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(near(ends[i], want[i])) << i;
}

TEST(RectShapes, StrokesDifferingInThicknessGiveOneFilledRing) {
    SideStrokes strokes = all_sides(stroke(1));
    // The left stroke reaches 1.5 to either side of the edge and the others 0.5, which gives the
    // outer corner (-1.5, -0.5) and the inner corner (1.5, 0.5).
    strokes.left = stroke(3);
    std::vector<Shape> shapes = build_rect_shapes(dims(20, 10), radii(0), std::nullopt, strokes);
    ASSERT_EQ(shapes.size(), 1u);
    const Curve& ring = curve_of(shapes[0]);
    // Strokes of unequal width cannot be drawn as one stroked path, so the ring between the outer
    // and inner edges is filled with the stroke's paint.
    EXPECT_TRUE(paint_is(shapes[0].fill, kBlue));
    EXPECT_FALSE(shapes[0].stroke);
    EXPECT_TRUE(is_closed(ring));
    // The outer edge follows the wide left side and the thin others; the
    // inner edge likewise.
    EXPECT_TRUE(has_point(ring, at(-1.5, -0.5)));
    EXPECT_TRUE(has_point(ring, at(20.5, 10.5)));
    EXPECT_TRUE(has_point(ring, at(-1.5, 10.5)));
    EXPECT_TRUE(has_point(ring, at(1.5, 0.5)));
    EXPECT_TRUE(has_point(ring, at(19.5, 9.5)));

    // Dashed: stroked along the middle, open, from and back to the top-left
    // middle arc end.
    for (auto& side : {&strokes.left, &strokes.top, &strokes.right, &strokes.bottom}) {
        (*side)->dash = FixedDashPattern{{pt(2), pt(1)}, pt(0)};
    }
    shapes = build_rect_shapes(dims(20, 10), radii(4), std::nullopt, strokes);
    ASSERT_EQ(shapes.size(), 1u);
    const Curve& path = curve_of(shapes[0]);
    ASSERT_TRUE(shapes[0].stroke);
    EXPECT_FALSE(shapes[0].fill);
    // The left side is thicker, yet the dashed path carries a single stroke, equal to the top one.
    EXPECT_TRUE(eq_fixed_stroke(*shapes[0].stroke, *strokes.top));
    // The path returns to the point it started from without a closing segment, which is why it
    // counts as open although both ends are equal.
    EXPECT_FALSE(is_closed(path));
    // Top-left: r 4, halves 1.5 and 0.5, middle radius 3.5: the end is (3.5, 0).
    std::vector<Point> ends = end_points(path);
    EXPECT_TRUE(near(ends.front(), at(3.5, 0)));
    EXPECT_TRUE(near(ends.back(), at(3.5, 0)));
    EXPECT_EQ(count_cubics(path), 4);
}

TEST(RectShapes, EqualSolidStrokesWithRadius) {
    // Middle radius at least the half width everywhere: one stroked path
    // after the fill.
    std::vector<Shape> shapes =
        build_rect_shapes(dims(20, 10), radii(3), Paint(kRed), all_sides(stroke(2)));
    // The fill comes first so that the stroke is painted over its edge.
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_TRUE(paint_is(shapes[0].fill, kRed));
    EXPECT_TRUE(shapes[1].stroke);
    EXPECT_FALSE(is_closed(curve_of(shapes[1])));
    // A square corner among rounded ones needs the ring filled.
    CornerRadii mixed = radii(3);
    // With a radius of 0 this corner falls below the half width of 1, so the border becomes a
    // filled outline.
    mixed.bottom_left = rel_pt(0);
    shapes = build_rect_shapes(dims(20, 10), mixed, Paint(kRed), all_sides(stroke(2)));
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_TRUE(paint_is(shapes[1].fill, kBlue));
    EXPECT_TRUE(is_closed(curve_of(shapes[1])));
}

// Left side unstroked, the other three 1pt alike, on 20 × 10 pt.
std::vector<Shape> open_left(StrokeCap cap, double top_left_radius = 0) {
    // The strokes start out identical, so the three that remain form a single run from the top
    // left round to the bottom left.
    SideStrokes strokes = all_sides(stroke(1, kBlue, cap));
    strokes.left = std::nullopt;
    CornerRadii r = radii(0);
    // The radius can be set for one of the two corners next to the unstroked side; the other stays
    // square for comparison.
    r.top_left = rel_pt(top_left_radius);
    return build_rect_shapes(dims(20, 10), r, std::nullopt, strokes);
}

TEST(RectShapes, UnstrokedSideEndsARunWithCaps) {
    std::vector<Shape> butt = open_left(StrokeCap::Butt);
    ASSERT_EQ(butt.size(), 1u);
    EXPECT_TRUE(paint_is(butt[0].fill, kBlue));
    EXPECT_FALSE(butt[0].stroke);
    const Curve& flat = curve_of(butt[0]);
    // The outline starts on the inside at the top left end, crosses the stroke there, follows the
    // outer edge clockwise to the bottom left, crosses again and returns along the inside. (0,
    // -0.5) appears twice because the cap ends where the outer edge begins.
    std::vector<Point> want = {at(0, 0.5),     at(0, -0.5),    at(0, -0.5),
                               at(20.5, -0.5), at(20.5, 10.5), at(0, 10.5),
                               at(0, 9.5),     at(19.5, 9.5),  at(19.5, 0.5)};
    std::vector<Point> ends = end_points(flat);
    ASSERT_EQ(ends.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(near(ends[i], want[i])) << i;
    EXPECT_TRUE(is_closed(flat));
    EXPECT_EQ(count_cubics(flat), 0);

    // Square caps go half a width further at both ends.
    std::vector<Shape> squared = open_left(StrokeCap::Square);
    const Curve& square = curve_of(squared[0]);
    // The stroke is 1pt wide, so half a width moves the ends from x = 0 to x = -0.5.
    for (Point p : {at(-0.5, 0.5), at(-0.5, -0.5), at(-0.5, 10.5), at(-0.5, 9.5)}) {
        EXPECT_TRUE(has_point(square, p)) << p.debug();
    }
    EXPECT_EQ(curve_bbox(square).min.x, pt(-0.5));

    // Round caps end in a half turn reaching half a width out.
    std::vector<Shape> rounds = open_left(StrokeCap::Round);
    const Curve& round = curve_of(rounds[0]);
    // One cubic for each end. A cubic can only approximate a circle, hence the tolerance on the
    // reach below.
    EXPECT_EQ(count_cubics(round), 2);
    EXPECT_NEAR(curve_bbox(round).min.x.to_pt(), -0.5, 0.01);

    // A rounded top-left corner takes that end's cap away; the other stays.
    std::vector<Shape> corner = open_left(StrokeCap::Square, 3);
    const Curve& rounded = curve_of(corner[0]);
    EXPECT_FALSE(has_point(rounded, at(-0.5, -0.5)));
    EXPECT_FALSE(has_point(rounded, at(-0.5, 0.5)));
    // The bottom left corner is still square, so the run's other end keeps its cap.
    EXPECT_TRUE(has_point(rounded, at(-0.5, 10.5)));
}

TEST(RectShapes, RunsSplitAtUnstrokedSidesAndKeepTheirOrder) {
    // Top and bottom stroked, the sides not: two runs, no shape for the gaps.
    SideStrokes strokes;
    // The two sides left unset separate the top from the bottom, so nothing joins the strokes at
    // the corners.
    strokes.top = stroke(2, kRed);
    // The dash decides the form: a dashed run stays a stroked path, while the solid one is turned
    // into a filled outline.
    strokes.bottom = stroke(2, kBlue, StrokeCap::Butt, {1, 1});
    std::vector<Shape> shapes = build_rect_shapes(dims(20, 10), radii(0), Paint(kYellow), strokes);
    ASSERT_EQ(shapes.size(), 3u);
    // Fill, then the dashed (stroked) bottom, then the solid top filled on top.
    EXPECT_TRUE(paint_is(shapes[0].fill, kYellow));
    ASSERT_TRUE(shapes[1].stroke);
    EXPECT_TRUE(paints_equal(shapes[1].stroke->paint, Paint(kBlue)));
    EXPECT_TRUE(paint_is(shapes[2].fill, kRed));
}

TEST(RectShapes, RadiusClamp) {
    // A stroke of 2 gives a half width of 1, so the limit is half of the 20pt side plus 1, or 11.
    Sides<AbsoluteLength> half = stroke_half_widths(all_sides(stroke(2)));
    Corners<AbsoluteLength> full =
        clamp_corner_radii(dims(20, 20), CornerRadii::splat(rel_percent(100)), half);
    EXPECT_EQ(full.top_left, pt(11));
    EXPECT_EQ(full.bottom_right, pt(11));
    // A quarter of twice the limit is half of it.
    EXPECT_EQ(clamp_corner_radii(dims(20, 20), CornerRadii::splat(rel_percent(25)), half).top_left,
              pt(5.5));
    // Huge and infinite parts stop at the limit or count as nothing.
    EXPECT_EQ(clamp_corner_radii(dims(20, 20), radii(1e9), half).top_left, pt(11));
    CornerRadii inf = CornerRadii::splat({Ratio(), AbsoluteLength::inf()});
    // An infinite length counts as 0 and is not cut to the limit, unlike the large finite one
    // above.
    EXPECT_EQ(clamp_corner_radii(dims(20, 20), inf, half).top_left, pt(0));
    // The limit works from above only; negative values pass through, and the shape builder has to
    // cope with them.
    EXPECT_EQ(clamp_corner_radii(dims(20, 20), radii(-3), half).top_left, pt(-3));

    // A negative radius draws no arc.
    std::vector<Shape> shapes =
        build_rect_shapes(dims(20, 20), radii(-3), Paint(kRed), all_sides(stroke(2)));
    // Without a shape the loop below would pass without checking anything. curve_of() also throws
    // there if a shape is a plain rectangle.
    ASSERT_FALSE(shapes.empty());
    for (const Shape& s : shapes) EXPECT_EQ(count_cubics(curve_of(s)), 0);
}

TEST(RectShapes, CornerGeometry) {
    SideStrokes strokes = all_sides(stroke(2));
    strokes.top = stroke(4);
    strokes.right = stroke(2, kRed);
    strokes.left = std::nullopt;
    // The half widths follow the strokes: left 0, top 2, right 1, bottom 1. Each corner below
    // picks two of them.
    Sides<AbsoluteLength> half = stroke_half_widths(strokes);
    CornerGeometry tl =
        make_corner_geometry(Corner::top_left, all_corners(3), half, dims(20, 10), strokes);
    // Before and after go clockwise: at the top left the left side comes before and the top after,
    // at the top right the top before and the right after.
    EXPECT_EQ(tl.before, pt(0));
    EXPECT_EQ(tl.after, pt(2));
    EXPECT_FALSE(tl.same);  // unstroked next to stroked
    CornerGeometry tr =
        make_corner_geometry(Corner::top_right, all_corners(3), half, dims(20, 10), strokes);
    EXPECT_EQ(tr.before, pt(2));
    EXPECT_EQ(tr.after, pt(1));
    EXPECT_FALSE(tr.same);  // paint differs
    CornerGeometry bl =
        make_corner_geometry(Corner::bottom_left, all_corners(3), half, dims(20, 10), strokes);
    EXPECT_EQ(bl.before, pt(1));
    EXPECT_EQ(bl.after, pt(0));
    strokes.top = stroke(4, kBlue, StrokeCap::Round);
    // The sides are listed as left, top, right, bottom, so this corner compares a 1pt stroke with
    // a 4pt stroke that has round caps. The half widths still come from the earlier strokes, which
    // does not matter to this comparison.
    EXPECT_TRUE(make_corner_geometry(Corner::top_left, all_corners(0), half, dims(20, 10),
                                     SideStrokes{stroke(1), strokes.top, {}, {}})
                    .same);  // cap and thickness are not compared

    // The corner points moved to each corner: the outer corner of each.
    half = Sides<AbsoluteLength>::splat(pt(1));
    SideStrokes even = all_sides(stroke(2));
    EXPECT_TRUE(near(corner_points(make_corner_geometry(Corner::top_right, all_corners(4), half,
                                                        dims(20, 10), even))
                         .outer_corner,
                     at(21, -1)));
    EXPECT_TRUE(near(corner_points(make_corner_geometry(Corner::bottom_right, all_corners(4), half,
                                                        dims(20, 10), even))
                         .outer_corner,
                     at(21, 11)));
    EXPECT_TRUE(near(corner_points(make_corner_geometry(Corner::bottom_left, all_corners(4), half,
                                                        dims(20, 10), even))
                         .outer_corner,
                     at(-1, 11)));
    CornerPoints p = corner_points(
        make_corner_geometry(Corner::top_left, all_corners(4), half, dims(20, 10), even));
    // The outer midpoint lies on the outer circle.
    EXPECT_NEAR(std::hypot((p.outer_mid - p.outer_centre).x.to_pt(),
                           (p.outer_mid - p.outer_centre).y.to_pt()),
                4.0, 1e-9);
    // The outer radius of 4 starts at -1, which puts the centre at 3. The inner radius is 4 - 2 =
    // 2, and the midpoint lies 2/√2 from the centre on both axes.
    EXPECT_TRUE(near(p.inner_mid, at(3 - 2 / std::sqrt(2.0), 3 - 2 / std::sqrt(2.0))));
}

TEST(RectShapes, CornerInnerPoint) {
    Sides<AbsoluteLength> half = Sides<AbsoluteLength>::splat(pt(2));
    SideStrokes strokes = all_sides(stroke(4));
    CornerGeometry c =
        make_corner_geometry(Corner::top_left, all_corners(10), half, dims(50, 50), strokes);
    // The outer edge starts at -2, so a radius of 10 puts the centre at 8. The arc has radius 10 -
    // 2 = 8, which gives 8 - 8/√2, about 2.34, on both axes.
    double v = 8 - 8 / std::sqrt(2.0);
    EXPECT_TRUE(near(corner_inner_point(c), at(v, v)));
    EXPECT_TRUE(near(corner_middle_arc_midpoint(c), at(v, v)));
    // A radius below both widths gives the centre itself.
    c = make_corner_geometry(Corner::top_left, all_corners(1), half, dims(50, 50), strokes);
    // The centre is at -2 + 1 = -1. A radius of 1 leaves nothing for an arc inside a half width of
    // 2.
    EXPECT_TRUE(near(corner_inner_point(c), at(-1, -1)));
    // Nothing at all: the corner.
    c = make_corner_geometry(Corner::bottom_right, all_corners(0),
                             Sides<AbsoluteLength>::splat(pt(0)), dims(50, 40),
                             all_sides(std::nullopt));
    EXPECT_TRUE(near(corner_inner_point(c), at(50, 40)));
}

TEST(RectShapes, ArcApproximation) {
    Curve curve;
    // A quarter circle of radius 10 around (10, 10), from the left point to the top point.
    append_arc_with_move(curve, at(0, 10), at(10, 10), at(10, 0));
    ASSERT_EQ(curve.segments.size(), 2u);
    const CurveCubic& cubic = std::get<CurveCubic>(curve.segments[1]);
    // The usual factor for a quarter circle drawn as one cubic, about 0.5523, so the first control
    // point is near (0, 4.48).
    double k = 4.0 / 3.0 * (std::sqrt(2.0) - 1.0);
    EXPECT_TRUE(near(cubic.control1, at(0, 10 - 10 * k)));
    EXPECT_TRUE(near(cubic.control2, at(10 - 10 * k, 0)));
    EXPECT_EQ(cubic.end, at(10, 0));

    // Start, centre and end on one line: a straight chord, never infinity.
    Curve flat;
    // Here the general formula for the control points breaks down, so they must fall on the
    // chord's own ends.
    append_arc_with_line(flat, at(0, 0), at(5, 0), at(10, 0));
    ASSERT_EQ(flat.segments.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<CurveLine>(flat.segments[0]));
    const CurveCubic& chord = std::get<CurveCubic>(flat.segments[1]);
    EXPECT_TRUE(near(chord.control1, at(0, 0)));
    EXPECT_TRUE(near(chord.control2, at(10, 0)));
    Curve point;
    // Start, centre and end coincide, so the radius is 0; the result must stay at that point and
    // not turn into NaN.
    append_arc(point, at(3, 3), at(3, 3), at(3, 3));
    EXPECT_TRUE(near(std::get<CurveCubic>(point.segments[0]).control1, at(3, 3)));
}

bool finite_point(Point p) {
    return std::isfinite(p.x.to_raw()) && std::isfinite(p.y.to_raw());
}

// Checks control points as well as end points, since a bad control point spoils the drawing even
// when the ends are finite. Other kinds of segment and an empty curve pass.
bool finite_curve(const Curve& curve) {
    for (const CurveSegment& seg : curve.segments) {
        if (auto* m = std::get_if<CurveMove>(&seg); m && !finite_point(m->to)) return false;
        if (auto* l = std::get_if<CurveLine>(&seg); l && !finite_point(l->to)) return false;
        if (auto* c = std::get_if<CurveCubic>(&seg)) {
            if (!finite_point(c->control1) || !finite_point(c->control2) || !finite_point(c->end)) {
                return false;
            }
        }
    }
    return true;
}

TEST(RectShapes, RandomInputsGiveFiniteDrawnShapes) {
    // The fixed seed makes a failing case number repeatable with one build. Another standard
    // library or compiler may draw other values, since the distributions and the order of function
    // arguments are not fixed by the language.
    std::mt19937_64 rng(56);
    auto uniform = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    // Gives 0 to n - 1, so n must be positive; taking the remainder on the unsigned type keeps the
    // result from being negative.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
    auto random_size = [&] {
        // Sizes cover the degenerate zero, sides thinner than the strokes, ordinary ones and very
        // large ones. The zero is written 0.0 because the lambda's returns must all deduce the
        // same type.
        switch (pick(4)) {
            case 0:
                return 0.0;
            case 1:
                return uniform(0, 1);
            case 2:
                return uniform(0, 100);
            default:
                return uniform(0, 1e6);
        }
    };
    // The return type is spelled out because some cases return braced lists, from which none can
    // be deduced.
    auto random_radius = [&]() -> ResolvedRelative {
        switch (pick(7)) {
            case 0:
                return rel_pt(0);
            case 1:
                return rel_pt(-uniform(0, 50));
            case 2:
                return rel_percent(100);
            case 3:
                return rel_pt(1e12);
            case 4:
                return {Ratio::percent(uniform(-200, 200)), pt(uniform(-20, 20))};
            case 5:
                // A ratio this large drives products with the size toward the end of double's
                // range, where a later subtraction of infinities would give NaN.
                return {Ratio::percent(1e302), pt(0)};
            default:
                return rel_pt(uniform(0, 100));
        }
    };
    const Color colors[] = {kRed, kBlue};
    const StrokeCap caps[] = {StrokeCap::Butt, StrokeCap::Round, StrokeCap::Square};
    auto random_stroke = [&]() -> std::optional<FixedStroke> {
        // One side in four has no stroke, so runs of differing lengths and rectangles with gaps
        // turn up often.
        if (pick(4) == 0) return std::nullopt;
        std::vector<double> dash;
        if (pick(3) == 0) dash = {uniform(0, 5), uniform(0, 5)};
        // One stroke in five has zero thickness. It still counts as present, unlike a missing one.
        return stroke(pick(5) == 0 ? 0.0 : uniform(0, 50), colors[pick(2)], caps[pick(3)], dash);
    };
    for (int i = 0; i < 10000; ++i) {
        Dimensions size = dims(random_size(), random_size());
        CornerRadii r{random_radius(), random_radius(), random_radius(), random_radius()};
        SideStrokes strokes{random_stroke(), random_stroke(), random_stroke(), random_stroke()};
        std::optional<Paint> fill;
        if (pick(2)) fill = Paint(kYellow);
        std::vector<Shape> shapes = build_rect_shapes(size, r, fill, strokes);
        // The outset is also drawn negative, so the clip curve is tried when it shrinks as well as
        // when it grows.
        SidesResolved outset = SidesResolved::splat(pick(2) ? rel_pt(uniform(-50, 50))
                                                            : rel_percent(uniform(-100, 100)));
        ASSERT_TRUE(finite_curve(build_clip_curve(size, r, strokes, outset))) << "case " << i;
        for (const Shape& s : shapes) {
            if (const Curve* c = std::get_if<Curve>(&s.geometry)) {
                ASSERT_TRUE(finite_curve(*c)) << "case " << i << ": " << debug_curve(*c);
                // A curve that neither fills nor strokes would draw nothing, so the builder must
                // not return one.
                ASSERT_TRUE(s.fill || s.stroke) << "case " << i;
            } else {
                // Only the plain rectangle, which may draw nothing when it
                // was given nothing.
                ASSERT_TRUE(std::holds_alternative<Dimensions>(s.geometry));
                ASSERT_EQ(shapes.size(), 1u);
                // Looking at the top stroke is enough, because the plain rectangle stands for
                // equal sides and takes its stroke from the top.
                ASSERT_TRUE(s.fill || s.stroke || (!fill && !strokes.top)) << "case " << i;
            }
        }
    }
}

}  // namespace
}  // namespace quorel::layout
