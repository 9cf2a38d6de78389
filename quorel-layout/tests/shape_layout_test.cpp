// The curve pen and the layout of lines, polygons, curves and paths, run on
// realized elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow_support.hpp"
#include "quorel/layout/shapes/curve_pen.hpp"
#include "quorel/layout/shapes/shape_layout.hpp"
#include "quorel/visualize/curve_elements.hpp"

namespace quorel::layout::test {
namespace {

using Routine = DiagResult<Frame> (*)(const Content&, PassContext&, Locator, StyleChain,
                                      LayoutRegion);

// Holds a laid-out frame next to its shapes, so a test can check a shape without walking the
// frame. The shapes are copies in the frame's item order, each paired with its position. They come
// from the frame's direct items; a shape inside a nested group would not be listed.
struct Drawn {
    Frame frame;
    std::vector<std::pair<Point, Shape>> shapes;
};

// Lays out one element, given as code, with an empty style chain, so whatever the code leaves out
// takes its default. A failed layout gives an empty soft frame and no shapes. Callers therefore
// read a shape through at(), which throws, or check the count before they index.
Drawn draw(Routine routine, const std::string& code, Dimensions region = dims(100, 100)) {
    Doc doc("");
    auto frame =
        routine(code_content(code), doc.engine, Locator{}, StyleChain{}, LayoutRegion{region});
    EXPECT_TRUE(frame.has_value())
        << code << ": " << (frame ? "" : frame.error().front().message.str());
    // EXPECT_TRUE records the failure but does not stop the function, so this return has to come
    // before frame is dereferenced.
    if (!frame) return {frame_new_soft({}), {}};
    Drawn out{*frame, {}};
    for (const FrameItem& item : frame->items())
        if (const ShapeItem* s = item.second.shape()) out.shapes.push_back({item.first, *s->shape});
    return out;
}

// Throws if the shape holds another geometry, such as the Point of a line, so a wrong kind fails
// the test instead of being misread.
const Curve& curve_of(const Shape& shape) {
    return std::get<Curve>(shape.geometry);
}

// The pen run over the components of a `curve` call.
CurvePen pen_over(const std::string& code, Dimensions region = dims(100, 100)) {
    // A named local keeps the element alive while the loop walks its components.
    Content curve = code_content(code);
    CurvePen pen = curve_pen_new(region, StyleChain{});
    for (const CurvePiece& piece : content_as<CurveElem>(curve)->components)
        curve_pen_apply(pen, piece);
    // The pen is returned as the last component left it, with no finishing step. Its segments and
    // its extent are both open to the tests.
    return pen;
}

// The index counts all segments, not just cubics. The opening move takes index 0, so the first
// drawn segment is at 1. A bad index or another kind of segment throws.
const CurveCubic& cubic_at_index(const Curve& curve, std::size_t i) {
    return std::get<CurveCubic>(curve.segments.at(i));
}

// A quad's control becomes two cubic controls, each two thirds of the way from an end point to it.
// From (0, 0) with control (20, 40) the first is (40/3, 80/3); from the end (40, 40) the second is
// (80/3, 40). The auto control is (20, 40) mirrored about (40, 40), which is (60, 40). The pen
// must remember the quad's own control for this: mirroring the converted (80/3, 40) would give a
// different curve.
TEST(CurvePen, QuadsBecomeCubicsAndMirrorTheirControl) {
    CurvePen pen = pen_over(
        "curve(curve.quad((20pt, 40pt), (40pt, 40pt), relative: true), "
        "curve.quad(auto, (40pt, -40pt), relative: true))");
    // Two quads give three segments, because drawing without a move first puts in one at the
    // origin.
    ASSERT_EQ(pen.segments.segments.size(), 3u);
    EXPECT_EQ(std::get<CurveMove>(pen.segments.segments[0]).to, at(0, 0));
    const CurveCubic& first = cubic_at_index(pen.segments, 1);
    EXPECT_TRUE(near(first.control1, at(40.0 / 3, 80.0 / 3)));
    EXPECT_TRUE(near(first.control2, at(80.0 / 3, 40)));
    EXPECT_TRUE(near(first.end, at(40, 40)));
    const CurveCubic& second = cubic_at_index(pen.segments, 2);
    EXPECT_TRUE(near(second.control1, at(160.0 / 3, 40)));
    EXPECT_TRUE(near(second.control2, at(200.0 / 3, 80.0 / 3)));
    EXPECT_TRUE(near(second.end, at(80, 0)));
    EXPECT_TRUE(near({pen.extent.width, pen.extent.height}, at(80, 40)));

    // No control: a straight segment whose second control is its end.
    CurvePen straight = pen_over("curve(curve.quad(none, (30pt, 0pt)))");
    // Both choices of a missing control would look straight; this tells them apart. A control on
    // the start would put the second cubic control at (10, 0) instead.
    EXPECT_TRUE(near(cubic_at_index(straight.segments, 1).control2, at(30, 0)));
}

TEST(CurvePen, CubicsMirrorTheLastControlAndExtentsFollowTheCurve) {
    CurvePen pen = pen_over(
        "curve(curve.move((0pt, 50pt)), curve.cubic(none, (20pt, 0pt), (50pt, 0pt)), "
        "curve.cubic(auto, none, (100pt, 50pt)))");
    ASSERT_EQ(pen.segments.segments.size(), 3u);
    EXPECT_EQ(std::get<CurveMove>(pen.segments.segments[0]).to, at(0, 50));
    // A first control of none falls on the current point.
    EXPECT_EQ(cubic_at_index(pen.segments, 1).control1, at(0, 50));
    // Auto mirrors the previous second control (20, 0) about the joint (50, 0), giving (80, 0).
    // The second control of none then falls on the segment's end.
    EXPECT_EQ(cubic_at_index(pen.segments, 2).control1, at(80, 0));
    EXPECT_EQ(cubic_at_index(pen.segments, 2).control2, at(100, 50));

    // The maximum inside the segment counts, its control points do not.
    CurvePen arch = pen_over("curve(curve.cubic((0pt, 40pt), (40pt, 40pt), (40pt, 0pt)))");
    // Halfway along, the height is 3/8 · 40 + 3/8 · 40 = 30, while both controls lie at 40. Taking
    // the controls into the extent would make the frame 10pt too tall.
    EXPECT_TRUE(near({arch.extent.width, arch.extent.height}, at(40, 30)));
    // Negative coordinates leave the extent at the origin.
    CurvePen above = pen_over("curve(curve.line((-10pt, -20pt)))");
    EXPECT_EQ(above.extent, dims(0, 0));
}

TEST(CurvePen, ClosesAndMovesFollowTheStateTable) {
    // line, close, line: the smooth close draws back along the start.
    CurvePen pen =
        pen_over("curve(curve.line((10pt, 0pt)), curve.close(), curve.line((0pt, 10pt)))");
    const auto& s = pen.segments.segments;
    // Six segments: the implied move, the line, the closing cubic, the close, a new move back to
    // the start, and the second line. The new move is needed because the close ended the
    // component.
    ASSERT_EQ(s.size(), 6u);
    EXPECT_TRUE(std::holds_alternative<CurveMove>(s[0]));
    EXPECT_TRUE(std::holds_alternative<CurveLine>(s[1]));
    const CurveCubic& closing = std::get<CurveCubic>(s[2]);
    // The segment before the close is a line, which leaves no control to mirror, so the closing
    // cubic leaves from the current point.
    EXPECT_EQ(closing.control1, at(10, 0));
    EXPECT_EQ(closing.control2, at(0, 0));
    EXPECT_EQ(closing.end, at(0, 0));
    EXPECT_TRUE(std::holds_alternative<CurveClose>(s[3]));
    EXPECT_EQ(std::get<CurveMove>(s[4]).to, at(0, 0));
    EXPECT_EQ(std::get<CurveLine>(s[5]).to, at(0, 10));

    // A component opened by a cubic closes smoothly towards its first control
    // mirrored about the start; a straight close draws no cubic.
    CurvePen smooth = pen_over(
        "curve(curve.move((10pt, 10pt)), curve.cubic((20pt, 0pt), none, (30pt, 10pt)), "
        "curve.close())");
    // The first control (20, 0) mirrored about the start (10, 10) is (0, 20), so the outline
    // passes through its start without a corner.
    EXPECT_EQ(cubic_at_index(smooth.segments, 2).control2, at(0, 20));
    CurvePen straight = pen_over("curve(curve.line((10pt, 0pt)), curve.close(mode: \"straight\"))");
    EXPECT_EQ(straight.segments.segments.size(), 3u);
    EXPECT_EQ(count_cubics(straight.segments), 0);

    // Moves and closes alone draw nothing, but every move widens the extent;
    // of two moves the second starts the component.
    CurvePen moves = pen_over(
        "curve(curve.close(), curve.move((30pt, 5pt)), curve.move((10pt, 20pt)), "
        "curve.close(), curve.line((15pt, 20pt)))");
    // A move is held back until something is drawn. Both closes find no open component and add
    // nothing, and the second move replaces the first, which leaves one move and one line.
    ASSERT_EQ(moves.segments.segments.size(), 2u);
    EXPECT_EQ(std::get<CurveMove>(moves.segments.segments[0]).to, at(10, 20));
    // The width comes from the dropped move to (30, 5) and the height from the one to (10, 20).
    EXPECT_EQ(moves.extent, dims(30, 20));

    // After a close, a relative move starts from the closed component's start.
    CurvePen after = pen_over(
        "curve(curve.move((10pt, 10pt)), curve.line((50pt, 10pt)), curve.close(), "
        "curve.move((5pt, 5pt), relative: true), curve.line((0pt, 0pt)))");
    // The start (10, 10) plus (5, 5) is (15, 15); counting from the line's end would give (55,
    // 15). Index 4 follows the move, the line, the closing cubic and the close. The line after the
    // move is needed, as a trailing move is not written out.
    EXPECT_EQ(std::get<CurveMove>(after.segments.segments.at(4)).to, at(15, 15));
}

TEST(CurvePen, RatiosResolveAgainstTheRegion) {
    CurvePen half = pen_over("curve(curve.line((50%, 0pt)))", dims(200, 100));
    EXPECT_EQ(std::get<CurveLine>(half.segments.segments[1]).to, at(100, 0));
    CurvePen unbounded =
        pen_over("curve(curve.line((50%, 0pt)))", Dimensions{AbsoluteLength::inf(), pt(100)});
    // Half of an infinite width counts as zero, so an unbounded region does not make the curve
    // infinite.
    EXPECT_EQ(std::get<CurveLine>(unbounded.segments.segments[1]).to, at(0, 0));
    // Em parts resolve at the text size in force.
    CurvePen em = pen_over("curve(curve.line((1em, 2em)))");
    // The empty style chain gives the default text size of 11pt, hence 11 and 22.
    EXPECT_EQ(std::get<CurveLine>(em.segments.segments[1]).to, at(11, 22));
}

TEST(LineLayout, SizesTheSoftFrameFromTheStart) {
    Drawn plain = draw(&layout_line, "line()");
    EXPECT_EQ(plain.frame.kind(), FrameMode::soft);
    EXPECT_EQ(plain.frame.size(), dims(30, 0));
    ASSERT_EQ(plain.shapes.size(), 1u);
    const Shape& shape = plain.shapes[0].second;
    EXPECT_EQ(std::get<Point>(shape.geometry), at(30, 0));
    ASSERT_TRUE(shape.stroke.has_value());
    EXPECT_EQ(shape.stroke->thickness, pt(1));
    EXPECT_TRUE(paints_equal(shape.stroke->paint, Color::luma(0.0f)));
    EXPECT_FALSE(shape.fill.has_value());

    Drawn back = draw(&layout_line, "line(start: (20pt, 20pt), end: (0pt, 0pt), length: 5pt)");
    // An explicit end wins over the length. The frame reaches from the origin to the larger
    // coordinate of the two points, while the shape sits at the start and holds the end as an
    // offset from it, here negative.
    EXPECT_EQ(back.frame.size(), dims(20, 20));
    EXPECT_EQ(back.shapes.at(0).first, at(20, 20));
    EXPECT_EQ(std::get<Point>(back.shapes[0].second.geometry), at(-20, -20));

    // The ratio of the length runs along the width, or the height when turned.
    Drawn across = draw(&layout_line, "line(length: 100%)", dims(200, 100));
    EXPECT_EQ(across.frame.size(), dims(200, 0));
    Drawn down = draw(&layout_line, "line(length: 100%, angle: 90deg)", dims(200, 100));
    // The cosine of 90 degrees is not exactly zero in floating point, so this compares with a
    // tolerance.
    EXPECT_TRUE(near(std::get<Point>(down.shapes.at(0).second.geometry), at(0, 100)));
    EXPECT_NEAR(down.frame.height().to_pt(), 100, 1e-9);

    Drawn left = draw(&layout_line, "line(start: (-10pt, 5pt), end: (-20pt, 5pt))");
    // Both x values are negative, so the width stops at zero while the height still reaches 5.
    EXPECT_EQ(left.frame.size(), dims(0, 5));
}

TEST(PolygonLayout, ClosesTheOutlineInAHardFrame) {
    Drawn empty = draw(&layout_polygon, "polygon()");
    EXPECT_EQ(empty.frame.kind(), FrameMode::hard);
    EXPECT_EQ(empty.frame.size(), dims(0, 0));
    EXPECT_FALSE(empty.frame.has_items());

    Drawn two = draw(&layout_polygon, "polygon((-10pt, 0pt), (10pt, 10pt))");
    EXPECT_EQ(two.frame.kind(), FrameMode::hard);
    // The size is measured from the origin, not between the vertices: the x range of -10 to 10
    // gives a width of 10, not 20. The vertices are not shifted to fit, so the first hangs out to
    // the left of the frame.
    EXPECT_EQ(two.frame.size(), dims(10, 10));
    ASSERT_EQ(two.shapes.size(), 1u);
    EXPECT_EQ(two.shapes[0].first, at(0, 0));
    const Curve& outline = curve_of(two.shapes[0].second);
    EXPECT_EQ(end_points(outline), (std::vector<Point>{at(-10, 0), at(10, 10)}));
    EXPECT_TRUE(is_closed(outline));
    EXPECT_TRUE(two.shapes[0].second.stroke.has_value());

    // A fill takes the default stroke away; an explicit one stays; with
    // neither, the shape is still there.
    struct Case {
        const char* code;
        bool fill;
        bool stroke;
    };
    for (const Case& c :
         {Case{"polygon(fill: red, (0pt, 0pt), (5pt, 5pt))", true, false},
          Case{"polygon(fill: red, stroke: 2pt, (0pt, 0pt), (5pt, 5pt))", true, true},
          Case{"polygon(stroke: none, (0pt, 0pt), (5pt, 5pt))", false, false}}) {
        Drawn d = draw(&layout_polygon, c.code);
        ASSERT_EQ(d.shapes.size(), 1u) << c.code;
        EXPECT_EQ(d.shapes[0].second.fill.has_value(), c.fill) << c.code;
        EXPECT_EQ(d.shapes[0].second.stroke.has_value(), c.stroke) << c.code;
    }
}

TEST(CurveLayout, CarriesThePensCurveInASoftFrame) {
    Drawn d = draw(&layout_curve,
                   "curve(fill: green, fill-rule: \"even-odd\", curve.line((100pt, 0pt)), "
                   "curve.line((100pt, 100pt)), curve.close())");
    EXPECT_EQ(d.frame.kind(), FrameMode::soft);
    EXPECT_EQ(d.frame.size(), dims(100, 100));
    ASSERT_EQ(d.shapes.size(), 1u);
    EXPECT_EQ(d.shapes[0].second.fill_rule, FillRuleMode::EvenOdd);
    EXPECT_FALSE(d.shapes[0].second.stroke.has_value());
    EXPECT_TRUE(is_closed(curve_of(d.shapes[0].second)));

    Drawn moves = draw(&layout_curve, "curve(curve.move((10pt, 20pt)))");
    // The move draws nothing but has already widened the pen's extent, so the frame has a size and
    // no shape.
    EXPECT_EQ(moves.frame.size(), dims(10, 20));
    EXPECT_TRUE(moves.shapes.empty());
    Drawn bare = draw(&layout_curve, "curve(stroke: none, curve.line((5pt, 5pt)))");
    ASSERT_EQ(bare.shapes.size(), 1u);
    EXPECT_FALSE(bare.shapes[0].second.stroke.has_value());
}

TEST(PathLayout, DrawsCubicsBetweenTheVertices) {
    Drawn plain = draw(&layout_path, "path((0pt, 0pt), (20pt, 10pt), (40pt, 0pt))");
    EXPECT_EQ(plain.frame.kind(), FrameMode::soft);
    EXPECT_EQ(plain.frame.size(), dims(40, 10));
    const Curve& c = curve_of(plain.shapes.at(0).second);
    ASSERT_EQ(c.segments.size(), 3u);
    EXPECT_EQ(count_cubics(c), 2);
    // A vertex without control points puts both cubic controls on the end points, so the segment
    // is straight.
    EXPECT_EQ(cubic_at_index(c, 1).control1, at(0, 0));
    EXPECT_EQ(cubic_at_index(c, 1).control2, at(20, 10));

    // One open vertex: a lone move and a frame of nothing, wherever it is.
    Drawn one = draw(&layout_path, "path((30pt, 30pt))");
    EXPECT_EQ(one.frame.size(), dims(0, 0));
    EXPECT_EQ(curve_of(one.shapes.at(0).second).segments.size(), 1u);
    Drawn loop = draw(&layout_path, "path(closed: true, (30pt, 30pt))");
    const Curve& l = curve_of(loop.shapes.at(0).second);
    // The three are the move, a cubic from the vertex back to itself, and the close.
    ASSERT_EQ(l.segments.size(), 3u);
    EXPECT_EQ(cubic_at_index(l, 1).end, at(30, 30));
    EXPECT_TRUE(is_closed(l));

    // A mirrored control point: the outgoing offset is negated, the closing
    // segment comes in along the given one.
    Drawn mirrored =
        draw(&layout_path, "path(closed: true, ((10pt, 10pt), (5pt, 0pt)), (30pt, 10pt))");
    const Curve& m = curve_of(mirrored.shapes.at(0).second);
    // The given offset (5, 0) leads into the vertex (10, 10) from (15, 10). Its negation leads out
    // through (5, 10).
    EXPECT_EQ(cubic_at_index(m, 1).control1, at(5, 10));
    EXPECT_EQ(cubic_at_index(m, 2).control2, at(15, 10));
    Drawn both = draw(&layout_path, "path(((0pt, 0pt), (0pt, 0pt), (10pt, 20pt)), (30pt, 0pt))");
    // An explicit outgoing offset replaces the mirroring, which would have given (0, 0) here.
    EXPECT_EQ(cubic_at_index(curve_of(both.shapes.at(0).second), 1).control1, at(10, 20));

    Drawn none = draw(&layout_path, "path()");
    EXPECT_TRUE(none.shapes.empty());
    EXPECT_EQ(none.frame.size(), dims(0, 0));
}

// Each case makes one coordinate infinite and expects a single error without hints. The curve case
// holds just a move, which is enough because moves count towards the extent.
TEST(ShapeLayout, UnboundedDrawingsFailBeforeAnyFrame) {
    struct Case {
        Routine routine;
        const char* code;
        const char* message;
    };
    for (const Case& c : {Case{&layout_line, "line(end: (1pt * calc.inf, 0pt))",
                               "cannot create line with infinite length"},
                          Case{&layout_polygon, "polygon((1pt * calc.inf, 0pt))",
                               "cannot create polygon with infinite size"},
                          Case{&layout_curve, "curve(curve.move((0pt, 1pt * calc.inf)))",
                               "cannot create curve with infinite size"},
                          Case{&layout_path, "path((0pt, 0pt), (1pt * calc.inf, 0pt))",
                               "cannot create path with infinite length"}}) {
        // The element comes from a document of its own, not through draw, so that the error's span
        // can be turned back into source text. The span covers the call without the leading hash.
        Doc doc(std::string("#") + c.code);
        Content element = doc.content;
        auto frame =
            c.routine(element, doc.engine, Locator{}, StyleChain{}, LayoutRegion{dims(100, 100)});
        ASSERT_FALSE(frame.has_value()) << c.code;
        ASSERT_EQ(frame.error().size(), 1u);
        EXPECT_EQ(frame.error().front().message.str(), c.message);
        EXPECT_TRUE(frame.error().front().hints.empty());
        EXPECT_EQ(doc.text_at(frame.error().front().span), c.code);
    }
}

}  // namespace
}  // namespace quorel::layout::test
