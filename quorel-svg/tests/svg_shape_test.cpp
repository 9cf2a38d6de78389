// Shapes: path data, fills and strokes, colour texts, and gradient paints
// as shared definitions with references.
#include <gtest/gtest.h>

#include "svg_test_support.hpp"
#include "writer.hpp"

namespace quorel::svg {
namespace {

using namespace test;

// A Point is expected as a line from the origin and Dimensions as a rectangle whose left side is
// drawn first. Steps are relative to the current point, written as h or v when only one coordinate
// changes, and a line of no length adds nothing after the opening M 0 0.
TEST(SvgShape, GeometryPathData) {
    Curve closed;
    curve_move_to(closed, at(10, 10));
    curve_line_to(closed, at(20, 10));
    curve_close(closed);
    curve_line_to(closed, at(10, 30));  // from the subpath's start
    curve_move_to(closed, at(10, 30));  // the current point: nothing written
    curve_cubic_to(closed, at(10, 40), at(20, 40), at(20, 30));
    const std::pair<ShapeGeometry, std::string_view> cases[] = {
        {at(50, 0), "M 0 0h 50 "},
        {at(0, 20), "M 0 0v 20 "},
        {at(3, 4), "M 0 0l 3 4 "},
        {at(0, 0), "M 0 0"},
        {dims(100, 50), "M 0 0v 50 h 100 v -50 Z "},
        {closed, "M 0 0m 10 10 h 10 Z v 20 c 0 10 10 10 10 0 "},
    };
    for (const auto& [geometry, path] : cases) EXPECT_EQ(geometry_to_path(geometry).view(), path);
}

TEST(SvgShape, ColourTexts) {
    // Luma and rgb are expected as hex, with alpha added only when it is below one: 0.5 * 255 =
    // 127.5 rounds to 128, hex 80. A hue above 180 is expected one turn lower, 270 as 270 - 360 =
    // -90, while 180 itself stays. Alpha takes five decimals for oklab and hsl but three for
    // oklch.
    const std::pair<Color, std::string_view> cases[] = {
        {Color::luma(1.0f), "#ffffff"},
        {Color::rgb(1, 0, 0, 0.5f), "#ff000080"},
        {Color::oklab(0.5f, 0.1f, -0.1f), "oklab(50.000% 0.10000 -0.10000)"},
        {Color::oklab(0.5f, 0.1f, -0.1f, 0.5f), "oklab(50.000% 0.10000 -0.10000 / 0.50000)"},
        {Color::oklch(0.5f, 0.2f, 270.0f, 0.25f), "oklch(50.000% 0.20000 -90.000deg / 0.250)"},
        {Color::linear_rgb(1, 0.5f, 0), "color(srgb-linear 1.00000 0.50000 0.00000)"},
        {Color::hsl(270.0f, 0.5f, 0.25f), "hsl(-90.000deg 50.000% 25.000%)"},
        {Color::hsl(180.0f, 1, 0.5f, 0.5f), "hsla(180.000deg 100.000% 50.000% / 0.50000)"},
    };
    for (const auto& [color, text] : cases) EXPECT_EQ(svg_color_text(color), text);
}

TEST(SvgShape, StrokeAttributesInOrder) {
    FixedStroke stroke;
    stroke.paint = Color::rgb(0, 0, 1);
    stroke.thickness = pt(2);
    stroke.cap = StrokeCap::Round;
    stroke.join = StrokeJoin::Bevel;
    stroke.miter_limit = 1.5;
    stroke.dash = FixedDashPattern{{pt(3), pt(1.5)}, pt(0)};
    // No fill is passed, which must come out as an explicit none: SVG paints a path black when the
    // attribute is absent.
    const std::string text = svg_of({{at(0, 0), shape_item(at(10, 0), std::nullopt, stroke)}});
    EXPECT_EQ(
        lines_with(text, "quorel-shape")[0],
        "        <path class=\"quorel-shape\" fill=\"none\" stroke=\"#0000ff\" stroke-width=\"2\" "
        "stroke-linecap=\"round\" stroke-linejoin=\"bevel\" stroke-miterlimit=\"1.5\" "
        "stroke-dashoffset=\"0\" stroke-dasharray=\"3 1.5\" d=\"M 0 0h 10 \"/>");
}

TEST(SvgShape, GradientFillsShareTheirDefinitions) {
    const Gradient gradient = linear_gradient(black_to_white());
    // Same aspect ratio (2:1): one gradient, a reference per paint transform.
    const std::string text = svg_of({{at(0, 0), shape_item(dims(20, 10), Paint(gradient))},
                                     {at(0, 20), shape_item(dims(40, 20), Paint(gradient))},
                                     {at(0, 40), shape_item(dims(40, 20), Paint(gradient))},
                                     {at(0, 0), shape_item(dims(10, 10), Paint(gradient))}});
    // One definition per aspect ratio: the first three shapes are 2:1, the last is 1:1.
    EXPECT_EQ(count(text, "<linearGradient id=\"f"), 2u);
    // One reference per size: 20 x 10, 40 x 20 (used twice) and 10 x 10.
    EXPECT_EQ(count(text, "<linearGradient gradientTransform="), 3u);
    EXPECT_NE(text.find("<linearGradient gradientTransform=\"matrix(20 0 0 10 0 0)\""),
              std::string::npos);
    const auto fills = lines_with(text, "quorel-shape");
    // Entries 1 and 2 are both 40 x 20 and so name the same reference; entry 0 has their ratio but
    // another size.
    EXPECT_EQ(attribute(fills[1], "fill"), attribute(fills[2], "fill"));
    EXPECT_NE(attribute(fills[0], "fill"), attribute(fills[1], "fill"));

    // A gradient relative to the parent covers the container, whose own
    // transform the paint undoes; with the identity it names the entry.
    const Gradient parent =
        linear_gradient(black_to_white(), Angle::zero(), true,
                        Smart<RelativePlacement>::of(RelativePlacement::Parent));
    // Shape and page are both 1 x 1 at the origin, so the paint needs no scaling or shift.
    const std::string whole =
        svg(page_of(frame_with(dims(1, 1), {{at(0, 0), shape_item(dims(1, 1), Paint(parent))}})));
    // The search for the id starts at the first linearGradient tag, so an id written earlier in
    // the text is not taken for the definition's.
    EXPECT_EQ(attribute(whole, "fill"),
              "url(#" + attribute(whole, "id", whole.find("<linearGradient")) + ")");
    EXPECT_EQ(whole.find("gradient-refs"), std::string::npos);

    // A zero-height line keeps a finite aspect ratio (a box of 1 pt).
    const std::string line = svg_of({{at(0, 0), shape_item(at(30, 0), Paint(gradient))}});
    EXPECT_NE(line.find("gradientTransform=\"matrix(30 0 0 1 0 0)\""), std::string::npos);
}

}  // namespace
}  // namespace quorel::svg
