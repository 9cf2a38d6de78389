// Rectangles, squares, ellipses and circles laid out from realized elements:
// default sizes, equal sides, insets and the shapes below the body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow_support.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/layout/shapes/sized_shape.hpp"

namespace quorel::layout::test {
namespace {

using Routine = DiagResult<Frame> (*)(const Content&, PassContext&, Locator, StyleChain,
                                      LayoutRegion);

// What one layout call produced. The shapes are copied out with their positions, but only those
// lying directly in the frame, so nothing inside a group is listed.
struct Laid {
    Frame frame;
    std::vector<std::pair<Point, Shape>> shapes;
};

// Evaluates the source and runs one layout routine on the element with an empty style chain, so
// only defaults and the element's own arguments count. By default the region is 100 by 100 and
// neither axis expands.
Laid lay(Routine routine, const std::string& code, Dimensions region = dims(100, 100),
         Axes<bool> expand = {false, false}) {
    // The empty document only supplies the engine. Each call makes its own, so no state carries
    // over between cases.
    Doc doc("");
    auto frame = routine(code_content(code), doc.engine, Locator{}, StyleChain{},
                         LayoutRegion{region, expand});
    EXPECT_TRUE(frame.has_value())
        << code << ": " << (frame ? "" : frame.error().front().message.str());
    // EXPECT_TRUE above records the failure without stopping, so a failed layout still returns
    // here with an empty frame and no shapes. Callers therefore assert the number of shapes before
    // they index the list.
    if (!frame) return {frame_new_soft({}), {}};
    Laid out{*frame, {}};
    // A laid out body arrives as a group, has no shape of its own and is passed over here. Tests
    // that want it read the frame's items instead.
    for (const FrameItem& item : frame->items())
        if (const ShapeItem* s = item.second.shape()) out.shapes.push_back({item.first, *s->shape});
    return out;
}

// Pins the size when nothing is inside the shape. Each axis takes its default, cut to the region,
// unless the axis expands, and then it takes the region's whole length.
TEST(SizedShape, WithoutBodyTakesTheDefaultSizeClampedToTheRegion) {
    Laid rect = lay(&layout_rect, "rect()");
    EXPECT_EQ(rect.frame.size(), dims(45, 30));
    ASSERT_EQ(rect.shapes.size(), 1u);
    EXPECT_EQ(std::get<Dimensions>(rect.shapes[0].second.geometry), dims(45, 30));
    ASSERT_TRUE(rect.shapes[0].second.stroke.has_value());
    EXPECT_EQ(rect.shapes[0].second.stroke->thickness, pt(1));

    // With 20 of width available, the default 45 is cut to 20 while the height of 30 still fits.
    // Expanding only x over 200 stretches the width and leaves the height at its default.
    EXPECT_EQ(lay(&layout_rect, "rect()", dims(20, 100)).frame.size(), dims(20, 30));
    EXPECT_EQ(lay(&layout_rect, "rect()", dims(200, 100), {true, false}).frame.size(),
              dims(200, 30));
    // Equal sides must fit both axes, so the tighter one decides: a 20 by 100 region cuts the side
    // of 30 to 20, and expanding on both axes over 80 by 60 gives 60, not 80.
    EXPECT_EQ(lay(&layout_square, "square()").frame.size(), dims(30, 30));
    EXPECT_EQ(lay(&layout_square, "square()", dims(20, 100)).frame.size(), dims(20, 20));
    EXPECT_EQ(lay(&layout_square, "square()", dims(80, 60), {true, true}).frame.size(),
              dims(60, 60));

    Laid circle = lay(&layout_circle, "circle()");
    EXPECT_EQ(circle.frame.size(), dims(30, 30));
    ASSERT_EQ(circle.shapes.size(), 1u);
    // Round forms are stored as a curve and not as dimensions, so std::get would throw if the
    // circle came back as a rectangle.
    EXPECT_EQ(std::get<Curve>(circle.shapes[0].second.geometry), curve_ellipse(dims(30, 30)));
    EXPECT_EQ(lay(&layout_ellipse, "ellipse()").frame.size(), dims(45, 30));
}

// A fill alone switches off the stroke a bare shape would get, an explicit stroke is kept beside a
// fill, and a stroke alone brings no fill.
TEST(SizedShape, FillAndStrokeFollowTheSelectionRule) {
    struct Case {
        Routine routine;
        const char* code;
        bool fill;
        bool stroke;
    };
    for (const Case& c : {Case{&layout_rect, "rect(fill: red)", true, false},
                          Case{&layout_rect, "rect(fill: red, stroke: 2pt)", true, true},
                          Case{&layout_circle, "circle(fill: red)", true, false},
                          Case{&layout_ellipse, "ellipse(stroke: blue)", false, true}}) {
        Laid l = lay(c.routine, c.code);
        ASSERT_FALSE(l.shapes.empty()) << c.code;
        // The flags are gathered over all shapes, so a case holds whether fill and stroke share
        // one shape or come as separate ones.
        bool fill = false, stroke = false;
        for (const auto& [at, shape] : l.shapes) {
            fill |= shape.fill.has_value();
            stroke |= shape.stroke.has_value();
        }
        EXPECT_EQ(fill, c.fill) << c.code;
        EXPECT_EQ(stroke, c.stroke) << c.code;
    }
    // Nothing to draw: the frame comes back bare.
    EXPECT_TRUE(lay(&layout_rect, "rect(stroke: none)").shapes.empty());
    EXPECT_TRUE(lay(&layout_circle, "circle(stroke: none)").shapes.empty());
}

// The outset is added on both sides of each axis and moves the drawing's origin to (-2, -2). The
// rectangle is drawn at 45 + 2 + 2 = 49 by 34 and the circle at 34 by 34, while the frames keep
// their default sizes.
TEST(SizedShape, OutsetGrowsTheDrawingNotTheFrame) {
    for (Routine routine : {&layout_rect, &layout_circle}) {
        Laid l =
            lay(routine, routine == &layout_rect ? "rect(outset: 2pt)" : "circle(outset: 2pt)");
        ASSERT_EQ(l.shapes.size(), 1u);
        EXPECT_EQ(l.shapes[0].first, at(-2, -2));
        EXPECT_EQ(geometry_bounding_size(l.shapes[0].second.geometry),
                  l.frame.size() == dims(45, 30) ? dims(49, 34) : dims(34, 34));
    }
}

TEST(SizedShape, BodiesSizeTheShapeWithTheirInset) {
    // The body measured first: its wider side is the square's, then the
    // inset is added around it.
    Laid square = lay(&layout_square, "square(block(width: 20pt, height: 5pt))");
    // The body's wider side is 20, and the default inset of 5 on either side makes 20 + 5 + 5 =
    // 30.
    EXPECT_EQ(square.frame.size(), dims(30, 30));
    // An expanded axis gives the side directly.
    Laid wide = lay(&layout_square, "square(inset: 0pt, block(width: 20pt, height: 5pt))",
                    dims(50, 80), {true, false});
    // The expanded width of 50 becomes the side for both axes. Neither the body's 20 nor the 80 of
    // available height has a say.
    EXPECT_EQ(wide.frame.size(), dims(50, 50));

    // A round form adds the ellipse's share to every side's ratio.
    Laid circle = lay(&layout_circle, "circle(inset: 0pt, block(width: 10pt, height: 10pt))");
    // The two shares leave about 0.7071 of the width to the body, so 10 grows to about 14.142.
    // That is the diagonal of the 10 by 10 body, whose corners then touch the circle.
    EXPECT_NEAR(circle.frame.width().to_pt(), 10 / (1 - 2 * 0.1464466094067262), 1e-6);
    EXPECT_EQ(circle.frame.width(), circle.frame.height());
    Laid rect = lay(&layout_rect, "rect(block(width: 10pt, height: 10pt))");
    EXPECT_EQ(rect.frame.size(), dims(20, 20));
    // The body sits inside the inset, above the shapes.
    const FrameItem& last = rect.frame.items().back();
    EXPECT_EQ(last.first, at(5, 5));

    // Ratios that take up the whole size grow by the absolute parts only;
    // beyond it they leave the body no room, but never a negative one that
    // would move the body off the shape.
    for (auto [routine, code] :
         {std::pair{&layout_rect, "rect(inset: 50%, block(width: 10pt, height: 10pt))"},
          std::pair{&layout_rect, "rect(inset: 60%, block(width: 10pt, height: 10pt))"},
          std::pair{&layout_circle, "circle(inset: (x: 60%), block(width: 10pt, height: 10pt))"},
          std::pair{&layout_square, "square(inset: (x: 80%), block(width: 10pt, height: 10pt))"},
          std::pair{&layout_ellipse,
                    "ellipse(inset: (y: 70%), block(width: 10pt, height: 10pt))"}}) {
        // Solving for the size as with the circle above would divide by 1 - 2 * 0.5 = 0 for the
        // 50% inset, and for 60% it would give 10 / (1 - 1.2) = -50. The checks below set bounds
        // rather than exact sizes: finite, and not negative.
        Laid l = lay(routine, code);
        EXPECT_TRUE(l.frame.width().is_finite() && l.frame.height().is_finite()) << code;
        EXPECT_GE(l.frame.width().to_pt(), 0) << code;
        EXPECT_GE(l.frame.height().to_pt(), 0) << code;
        // The body is the last item because it is placed above the shapes, and it must be a group.
        // A negative position here would mean it had been moved out past the top or left edge.
        const FrameItem& body = l.frame.items().back();
        ASSERT_TRUE(body.second.group()) << code;
        EXPECT_GE(body.first.x.to_pt(), 0) << code;
        EXPECT_GE(body.first.y.to_pt(), 0) << code;
    }
}

// Strokes merge field by field: what the element leaves open is filled in from the set rule, for
// single sides as well as for a whole stroke.
TEST(SizedShape, StrokesFoldOverSetRules) {
    Doc doc("#set rect(stroke: (left: 3pt, top: red))\n#set circle(stroke: 4pt)");
    StyleChain root;
    StyleChain chain = root.chain(content_as<StyledElem>(doc.content)->styles);
    auto rect = layout_rect(code_content("rect(stroke: (top: 2pt))"), doc.engine, Locator{}, chain,
                            LayoutRegion{dims(100, 100)});
    ASSERT_TRUE(rect.has_value());
    // The top side keeps the rule's paint under its own thickness; the left
    // side comes from the rule alone; the others are unset. Sides that differ
    // are drawn as filled bands, one per side.
    bool left = false, top = false;
    // The bands are told apart by paint: the left one has the default black, the top one the
    // rule's red. The flags are assigned and not gathered, so the last band of each paint decides.
    for (const FrameItem& item : rect->items()) {
        const ShapeItem* s = item.second.shape();
        if (!s || !s->shape->fill) continue;
        CurveBox box = curve_bbox(std::get<Curve>(s->shape->geometry));
        // `red` of the language is not the pure primary.
        if (!paints_equal(*s->shape->fill, Color::luma(0.0f)))
            top = near(Point{}, {box.max.y - box.min.y - pt(2), {}});
        // The left band's width must be the rule's 3pt, just as the top band's height must be the
        // element's 2pt. The difference goes through near as a point, which allows for rounding.
        if (paints_equal(*s->shape->fill, Color::luma(0.0f)))
            left = near(Point{}, {box.max.x - box.min.x - pt(3), {}});
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(top);

    auto circle = layout_circle(code_content("circle(stroke: blue)"), doc.engine, Locator{}, chain,
                                LayoutRegion{dims(100, 100)});
    ASSERT_TRUE(circle.has_value());
    const Shape& round = *circle->items().front().second.shape()->shape;
    // The 4pt come from the set rule and the paint from the element, which gave only a colour.
    EXPECT_EQ(round.stroke->thickness, pt(4));
    EXPECT_FALSE(paints_equal(round.stroke->paint, Color::luma(0.0f)));
}

TEST(SizedShape, RoundFormsDrawTheLeftSidesStroke) {
    Doc doc("");
    SizedShapeInput in;
    in.form = SizedShapeForm::Ellipse;
    // Four different sides are passed straight to the shared routine, without an element. The
    // result is a single shape with the 2pt red stroke of the first slot, and the 3pt blue one
    // beside it leaves no trace.
    in.stroke = {false, {stroke(2, kRed), stroke(3, kBlue), std::nullopt, std::nullopt}};
    auto frame =
        layout_sized_shape(doc.engine, Locator{}, StyleChain{}, LayoutRegion{dims(100, 100)}, in);
    ASSERT_TRUE(frame.has_value());
    ASSERT_EQ(frame->item_count(), 1u);
    const Shape& shape = *frame->items().front().second.shape()->shape;
    EXPECT_EQ(shape.stroke->thickness, pt(2));
    EXPECT_TRUE(paints_equal(shape.stroke->paint, kRed));
}

TEST(SizedShape, BodyErrorsComeBackUnchanged) {
    Doc doc("");
    // Called directly because lay expects success. The infinite width gives the repeat nothing to
    // fill, and its message has to come through the rectangle without any change.
    auto frame = layout_rect(code_content("rect(repeat(block(width: 10pt, height: 5pt)))"),
                             doc.engine, Locator{}, StyleChain{},
                             LayoutRegion{Dimensions{AbsoluteLength::inf(), pt(100)}});
    ASSERT_FALSE(frame.has_value());
    EXPECT_EQ(frame.error().front().message.str(), "repeat with no size restrictions");
}

}  // namespace
}  // namespace quorel::layout::test
