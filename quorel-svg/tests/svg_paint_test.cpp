// The definitions of gradients and tilings, and the order of the sections.
#include <gtest/gtest.h>

#include <numbers>

#include "svg_test_support.hpp"
#include "writer.hpp"

namespace quorel::svg {
namespace {

using namespace test;

// The text of the first element `name` and its children.
std::string element(const std::string& text, std::string_view name) {
    // The space after the name keeps longer names out and means that the element needs at least
    // one attribute.
    const std::size_t at = text.find("<" + std::string(name) + " ");
    if (at == std::string::npos) return "";
    const std::size_t line = text.rfind('\n', at);
    const std::string indent = text.substr(line + 1, at - line - 1);
    // The element's own indentation finds its end: a closing tag of the same name further inside
    // stands deeper, so the first one at this indentation belongs to it.
    const std::size_t close = text.find("\n" + indent + "</" + std::string(name) + ">", at);
    const std::size_t short_end = text.find("/>", at);
    const std::size_t tag_end = text.find('>', at);
    // When the first `/>` ends at the first `>`, the opening tag closes itself and there is no
    // closing tag to look for. Otherwise that `/>` belongs to something later, such as a child.
    if (short_end != std::string::npos && short_end + 1 == tag_end)
        return text.substr(at, tag_end + 1 - at);
    // The 4 counts the line break, `</` and `>` around indentation and name.
    return text.substr(at, close + indent.size() + name.size() + 4 - at);
}

std::string square_filled(const Gradient& gradient) {
    return svg(
        page_of(frame_with(dims(10, 10), {{at(0, 0), shape_item(dims(10, 10), Paint(gradient))}})));
}

TEST(SvgPaint, LinearGradientGeometryAndStops) {
    const std::string smooth =
        element(square_filled(linear_gradient(black_to_white())), "linearGradient");
    EXPECT_TRUE(smooth.starts_with("<linearGradient id=\"f"));
    EXPECT_NE(smooth.find("spreadMethod=\"pad\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" "
                          "x2=\"1\" y2=\"0\">"),
              std::string::npos);
    // With anti-aliasing on, the two given stops are filled up to 128 with colours in between; the
    // last still lands exactly on 100%.
    EXPECT_EQ(count(smooth, "<stop "), 128u);
    const auto stops = lines_with(smooth, "<stop ");
    EXPECT_EQ(stops.front(), "            <stop offset=\"0%\" stop-color=\"#000000\"/>");
    EXPECT_EQ(stops.back(), "            <stop offset=\"100%\" stop-color=\"#ffffff\"/>");

    // Without anti-aliasing the two given stops are written alone.
    EXPECT_EQ(
        count(square_filled(linear_gradient(black_to_white(), Angle::zero(), false)), "<stop "),
        2u);

    const std::string down =
        element(square_filled(linear_gradient(black_to_white(), Angle::deg(90))), "linearGradient");
    // At 90° the axis runs along y from 0 to 1: downwards, as y does in SVG.
    EXPECT_EQ(attribute(down, "x1") + " " + attribute(down, "y1") + " " + attribute(down, "y2"),
              "0 0 1");

    // Three stops without anti-aliasing: the middle one twice; a third as 33.33%.
    const std::vector<GradientStop> three{{Color::rgb(1, 0, 0), Ratio::zero()},
                                          {Color::rgb(0, 1, 0, 0.5f), Ratio::from(1.0 / 3)},
                                          {Color::rgb(0, 0, 1), Ratio::one()}};
    const auto written =
        lines_with(square_filled(linear_gradient(three, Angle::zero(), false)), "<stop ");
    // Neighbouring stops are written in pairs, so three stops make 2 × 2 = 4 lines, and the middle
    // one ends the first pair and starts the second. Its alpha 0.5 becomes 0.5 × 255 = 127.5,
    // rounded to 128, which is 80 in hex.
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[1], "            <stop offset=\"33.33%\" stop-color=\"#00ff0080\"/>");
    EXPECT_EQ(written[1], written[2]);
}

TEST(SvgPaint, RadialGradientPlacesItsCircles) {
    auto record = make_rc<RadialGradient>();
    record.make_mut().stops =
        SharedVector<GradientStop>(std::span<const GradientStop>(black_to_white()));
    // Focal centre and radius differ from the outer circle, so that swapped or missing fx, fy and
    // fr would show; the outer circle keeps its defaults of 0.5.
    record.make_mut().focal_center = {Ratio::from(0.25), Ratio::from(0.5)};
    record.make_mut().focal_radius = Ratio::from(0.1);
    record.make_mut().anti_alias = false;
    const std::string radial = element(square_filled(Gradient(record)), "radialGradient");
    EXPECT_NE(radial.find("gradientUnits=\"userSpaceOnUse\" cx=\"0.5\" cy=\"0.5\" r=\"0.5\" "
                          "fx=\"0.25\" fy=\"0.5\" fr=\"0.1\">"),
              std::string::npos);
    EXPECT_EQ(count(radial, "<stop "), 2u);
}

TEST(SvgPaint, ConicGradientIsAPatternOfWedges) {
    auto record = make_rc<ConicGradient>();
    record.make_mut().stops =
        SharedVector<GradientStop>(std::span<const GradientStop>(black_to_white()));
    const std::string text = square_filled(Gradient(record));
    const std::string pattern = element(text, "pattern");
    // The tile spans -0.5 to 1.5, twice the unit square, and is mapped to a view box of 0 to 1, so
    // the gradient's centre at 0.5 lands in the middle of the box.
    EXPECT_TRUE(
        pattern.find(
            "viewBox=\"0 0 1 1\" preserveAspectRatio=\"none\" patternUnits=\"userSpaceOnUse\" "
            "width=\"2\" height=\"2\" x=\"-0.5\" y=\"-0.5\">") != std::string::npos);
    // One wedge per degree. Their colour runs live in a section of their own, which is why the
    // pattern holds no stop while the text has 360 small gradients.
    EXPECT_EQ(count(pattern, "<path "), 360u);
    EXPECT_EQ(count(pattern, "<stop "), 0u);
    // Each wedge starts at the placed centre ((0.5 + 0.5) / 2) without a move from the origin's
    // "M".
    EXPECT_TRUE(attribute(pattern, "d").starts_with("m 0.5 0.5 h -1 a 2 2 0 0 1 "))
        << attribute(pattern, "d");
    EXPECT_NE(attribute(pattern, "d").find(" a 2 2 0 0 1 "), std::string::npos);
    EXPECT_EQ(count(text, "<defs id=\"subgradients\">"), 1u);
    EXPECT_EQ(count(text, "gradientUnits=\"objectBoundingBox\""), 360u);
    // The square's paint transform is a scale: the reference is a pattern.
    EXPECT_NE(text.find("<pattern patternTransform=\"matrix(10 0 0 10 0 0)\" id=\"g"),
              std::string::npos);
    const std::size_t gradients = text.find("id=\"gradients\""),
                      refs = text.find("id=\"gradient-refs\""),
                      wedges = text.find("id=\"subgradients\"");
    EXPECT_TRUE(gradients < refs && refs < wedges);
}

TEST(SvgPaint, TilingsAndTheirReferences) {
    // The tile draws a glyph and a clipped group: their definitions come
    // before the tilings, and the body is written inside the pattern.
    Frame clipped =
        frame_with(dims(5, 5), {{at(0, 0), shape_item(dims(5, 5), Paint(Color::rgb(1, 0, 0)))}},
                   FrameMode::soft);
    // The glyph and the clip occur in the tile alone, so their definitions can only come from
    // drawing its body.
    Frame body =
        frame_with(dims(10, 10), {{at(0, 8), text_item(run_of(U"x", 8))},
                                  {at(0, 0), FrameEntry(GroupEntry{clipped, Transform::identity(),
                                                                   curve_rect(dims(5, 5))})}});
    // The gap is 5 in x and 0 in y, so the 10 × 10 body repeats every 15 × 10, the size of the
    // pattern.
    const Tiling tiling = make_tiling(body, dims(5, 0), Smart<RelativePlacement>::automatic());
    const std::string text = svg_of({{at(0, 0), shape_item(dims(30, 30), Paint(tiling))},
                                     {at(40, 0), shape_item(dims(30, 30), Paint(tiling))}});
    const std::string pattern = element(text, "pattern");
    EXPECT_TRUE(pattern.starts_with("<pattern id=\"t"));
    EXPECT_NE(pattern.find("width=\"15\" height=\"10\" patternUnits=\"userSpaceOnUse\" viewBox=\"0 "
                           "0 15.000 10.000\">"),
              std::string::npos);
    // The pattern only refers to the glyph; the symbol itself stands in the glyph section, as for
    // text on the page.
    EXPECT_EQ(count(pattern, "<use "), 1u);
    EXPECT_EQ(count(text, "<symbol "), 1u);
    EXPECT_EQ(count(text, "<clipPath "), 1u);
    const std::size_t glyphs = text.find("id=\"glyph\""), clips = text.find("id=\"clip-path\""),
                      tilings = text.find("id=\"tilings\""),
                      refs = text.find("id=\"tilings-refs\"");
    EXPECT_TRUE(glyphs < clips && clips < tilings && tilings < refs) << text;
    // Relative to itself on a shape: the identity, and still a reference.
    EXPECT_EQ(count(text, "<pattern patternTransform=\"matrix(1 0 0 1 0 0)\" id=\"p"), 1u);
    const auto fills = lines_with(text, "quorel-shape\" fill=\"url(#p");
    ASSERT_EQ(fills.size(), 2u);
    // Both shapes get the same matrix, though the second stands at x = 40, because the tiling is
    // placed relative to the shape; so one reference serves both.
    EXPECT_EQ(attribute(fills[0], "fill"), attribute(fills[1], "fill"));
}

TEST(SvgPaint, OnlySectionsWithEntriesAreWritten) {
    const std::string text =
        svg_of({{at(0, 0), shape_item(dims(1, 1), Paint(Color::rgb(0, 0, 0)))}});
    // A plain colour is written into the shape's own fill, so the root ends right after the page's
    // group.
    EXPECT_EQ(text.find("<defs"), std::string::npos);
    EXPECT_TRUE(text.ends_with("    </g>\n</svg>\n"));
}

}  // namespace
}  // namespace quorel::svg
