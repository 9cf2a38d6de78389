/*
 * Checks the geometry of curves: how rectangles and ellipses are built from segments, how bounding
 * boxes and sizes are found, and how a curve is moved. The box tests rest on the extremum
 * parameters of a cubic, which have a test of their own with roots worked out by hand. Exact
 * comparison is used where coordinates are given directly, and a small tolerance where they are
 * computed. The remaining tests cover the debug text of curves and shapes and the cast of fill
 * rules.
 */
#include "quorel/visualize/curve.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "quorel/visualize/shape.hpp"

namespace quorel {
namespace {

AbsoluteLength pt(double n) {
    return AbsoluteLength::pt(n);
}
Point at(double x, double y) {
    return {pt(x), pt(y)};
}

// Allows a millionth of a point in each coordinate, for values that went through curve arithmetic.
void expect_near(Point actual, Point expected) {
    EXPECT_NEAR(actual.x.to_pt(), expected.x.to_pt(), 1e-6) << actual.debug();
    EXPECT_NEAR(actual.y.to_pt(), expected.y.to_pt(), 1e-6) << actual.debug();
}

// The point a segment ends at (Move and Line: their point).
Point end_of(const CurveSegment& segment) {
    // A close has no point of its own: it would fall through to the last line, where std::get
    // throws, so callers pass just moves, lines and cubics.
    if (const auto* m = std::get_if<CurveMove>(&segment)) return m->to;
    if (const auto* l = std::get_if<CurveLine>(&segment)) return l->to;
    return std::get<CurveCubic>(segment).end;
}

// Five segments are a move, three lines and a close. The fourth side has no line because the close
// draws it back to the origin.
TEST(CurveGeometry, RectangleOutline) {
    Curve rect = curve_rect({pt(10), pt(5)});
    ASSERT_EQ(rect.segments.size(), 5u);
    EXPECT_EQ(rect.segments[0], CurveSegment(CurveMove{at(0, 0)}));
    EXPECT_EQ(rect.segments[2], CurveSegment(CurveLine{at(10, 5)}));
    EXPECT_EQ(rect.segments[4], CurveSegment(CurveClose{}));
    CurveBox box = curve_bbox(rect);
    EXPECT_EQ(box.min, at(0, 0));
    EXPECT_EQ(box.max, at(10, 5));
}

// The outline starts at the middle of the left edge and runs through the middles of the other
// three. The fourth cubic ends exactly where the move began, so no close is needed.
TEST(CurveGeometry, EllipsePassesTheEdgeMiddlesWithoutClose) {
    Curve ellipse = curve_ellipse({pt(20), pt(10)});
    ASSERT_EQ(ellipse.segments.size(), 5u);
    EXPECT_TRUE(std::holds_alternative<CurveMove>(ellipse.segments[0]));
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_TRUE(std::holds_alternative<CurveCubic>(ellipse.segments[i])) << i;
    const Point expected[] = {at(0, 5), at(10, 0), at(20, 5), at(10, 10), at(0, 5)};
    for (std::size_t i = 0; i < 5; ++i) expect_near(end_of(ellipse.segments[i]), expected[i]);
    const auto& first = std::get<CurveCubic>(ellipse.segments[1]);
    // The handle runs from the left middle towards y = 0: 5 - 2.75892 = 2.24108. Along x the
    // second one ends at 10 - 5.51784 = 4.48216.
    expect_near(first.control1, at(0, 5 - 0.551784 * 5));
    expect_near(first.control2, at(10 - 0.551784 * 10, 0));
    CurveBox box = curve_bbox(ellipse);
    expect_near(box.min, at(0, 0));
    expect_near(box.max, at(20, 10));
}

TEST(CurveGeometry, BoundingBoxes) {
    // The implicit start at the origin counts for a line.
    Curve line;
    // No move comes first, so the line starts at (0, 0). That point sets the largest y and the
    // smallest x of the box.
    curve_line_to(line, at(3, -2));
    CurveBox box = curve_bbox(line);
    EXPECT_EQ(box.min, at(0, -2));
    EXPECT_EQ(box.max, at(3, 0));

    // The y extremum at t = 0.5; the controls at y = 40 do not count.
    Curve arch;
    // At t = 0.5 both controls weigh 0.375, so y = 0.375 * 40 + 0.375 * 40 = 30, while both ends
    // lie at 0.
    curve_cubic_to(arch, at(0, 40), at(40, 40), at(40, 0));
    box = curve_bbox(arch);
    expect_near(box.min, at(0, 0));
    expect_near(box.max, at(40, 30));
    Dimensions size = geometry_bounding_size(ShapeGeometry(arch));
    EXPECT_NEAR(size.width.to_pt(), 40, 1e-9);
    EXPECT_NEAR(size.height.to_pt(), 30, 1e-9);

    // Far-out controls: smaller than the control polygon's box.
    Curve loop;
    curve_move_to(loop, at(10, 10));
    // The controls reach x = -100 and x = 120, but the curve turns back before them. Since y is 10
    // throughout, the box is flat there.
    curve_cubic_to(loop, at(-100, 10), at(120, 10), at(20, 10));
    box = curve_bbox(loop);
    EXPECT_GT(box.min.x, pt(-100));
    EXPECT_LT(box.max.x, pt(120));
    EXPECT_EQ(box.min.y, pt(10));

    // Moves and closes alone leave the box untouched.
    Curve moves;
    curve_move_to(moves, at(5, 5));
    curve_close(moves);
    // Runs the same checks on a curve without segments and on one that draws nothing.
    for (const Curve& empty : {Curve{}, moves}) {
        box = curve_bbox(empty);
        // The untouched box has its minimum at plus infinity and its maximum at minus infinity, so
        // the first real point would replace both.
        EXPECT_EQ(box.min, Point(AbsoluteLength::inf(), AbsoluteLength::inf()));
        EXPECT_EQ(box.max, Point(-AbsoluteLength::inf(), -AbsoluteLength::inf()));
        // Subtracting these corners would give a size of minus infinity, so an empty curve has to
        // be reported as zero.
        EXPECT_EQ(geometry_bounding_size(ShapeGeometry(empty)), Dimensions::zero());
    }
}

TEST(CurveGeometry, BoundingSizeOfLinesAndRectangles) {
    // A line's size is its end point with the sign kept: -20 stays -20 and is not made positive.
    EXPECT_EQ(geometry_bounding_size(ShapeGeometry(at(-20, -20))), (Dimensions{pt(-20), pt(-20)}));
    EXPECT_EQ(geometry_bounding_size(ShapeGeometry(Dimensions{pt(4), pt(6)})),
              (Dimensions{pt(4), pt(6)}));
}

// The parameters are the zeros of the derivative strictly between 0 and 1. For 0, 1, -1, 0 the
// differences are 1, -2, 1, which gives 6t² - 6t + 1 = 0 and so t = 0.5 ± √3/6, about 0.211 and
// 0.789. For 0, 40, 40, 0 the square term cancels and 40 - 80t = 0 leaves 0.5.
TEST(CurveGeometry, ExtremumParameters) {
    struct Case {
        double p0, c1, c2, p3;
        std::vector<double> expected;
    } cases[] = {
        {0, 40, 40, 0, {0.5}},  // vanishing t² term: linear
        {0, 0, 40, 40, {}},     // roots at 0 and 1 lie outside
        {5, 5, 5, 5, {}},       // every coefficient vanishes
        {0, 10, 20, 30, {}},    // monotone
        {0, 1, -1, 0, {0.5 - std::sqrt(3.0) / 6, 0.5 + std::sqrt(3.0) / 6}},
        {0, NAN, 1, 2, {}},  // NaN roots are skipped
    };
    for (const Case& c : cases) {
        CubicRoots roots = cubic_extremum_params(c.p0, c.c1, c.c2, c.p3);
        // Just the first count entries of the storage are results, so the rest must not be read.
        std::vector<double> got(roots.t.begin(), roots.t.begin() + roots.count);
        // Sorted first, so the test does not depend on the order in which the roots are found.
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got.size(), c.expected.size()) << c.p0 << " " << c.c1;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-12);
    }
}

TEST(CurveGeometry, TranslateMovesEveryPoint) {
    Curve curve;
    curve_move_to(curve, at(1, 1));
    curve_line_to(curve, at(2, 2));
    curve_cubic_to(curve, at(3, 3), at(4, 4), at(5, 5));
    curve_close(curve);
    // A copy is moved by zero, so the original is left to show that nothing changed.
    Curve same = curve;
    curve_translate(same, Point::zero());
    EXPECT_EQ(same, curve);
    // Moves along x alone, so a swapped axis would show. The control points of the cubic must
    // shift with its end, or the curve would change shape.
    curve_translate(curve, at(1, 0));
    EXPECT_EQ(debug_curve(curve),
              "Curve([Move(Point(2.0pt, 1.0pt)), Line(Point(3.0pt, 2.0pt)), "
              "Cubic(Point(4.0pt, 3.0pt), Point(5.0pt, 4.0pt), Point(6.0pt, 5.0pt)), Close])");
}

TEST(ShapeDebug, NamesGeometryFillRuleAndStroke) {
    Shape line{at(3, -2), std::nullopt, FillRuleMode::NonZero, FixedStroke{}};
    std::string text = debug_shape(line);
    // Compares just the start, up to the name of the stroke type, so the test does not pin the
    // stroke's own fields.
    EXPECT_TRUE(
        text.starts_with("Shape { geometry: Line(Point(3.0pt, -2.0pt)), fill: None, "
                         "fill_rule: NonZero, stroke: Some(FixedStroke"))
        << text;
    Shape rect{Dimensions{pt(1), pt(2)}, Paint(Color::luma(0.5f)), FillRuleMode::EvenOdd,
               std::nullopt};
    text = debug_shape(rect);
    EXPECT_TRUE(text.starts_with("Shape { geometry: Rect(Dimensions(1.0pt, 2.0pt)), fill: Some("))
        << text;
    EXPECT_TRUE(text.ends_with("fill_rule: EvenOdd, stroke: None }")) << text;
}

TEST(FillRule, CastsTheTwoNamesOnly) {
    using Cast = Castable<FillRuleMode>;
    EXPECT_EQ(Cast::cast_from_value(Value(SharedString("even-odd"))).value(),
              FillRuleMode::EvenOdd);
    EXPECT_EQ(Cast::cast_from_value(Value(SharedString("non-zero"))).value(),
              FillRuleMode::NonZero);
    // One value is a near miss in spelling, without the hyphen, and the other has the wrong type.
    // Both must list the two accepted names; what follows them in the message is left open.
    for (Value bad : {Value(SharedString("nonzero")), Value(int64_t(1))}) {
        auto failed = Cast::cast_from_value(bad);
        ASSERT_FALSE(failed.has_value());
        EXPECT_TRUE(failed.error()[0].view().starts_with("expected \"non-zero\" or \"even-odd\""))
            << failed.error()[0].view();
    }
    // The way back gives the same spelling that the cast accepts, so a value survives the round
    // trip.
    EXPECT_EQ(Cast::into_value(FillRuleMode::EvenOdd).get_if<SharedString>()->view(), "even-odd");
}

}  // namespace
}  // namespace quorel
