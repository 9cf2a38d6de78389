// The document's text form: the root, the background, the frame walk with
// groups, links and text, and the shared definitions at the end.
#include <gtest/gtest.h>

#include "quorel/foundations/label_ops.hpp"
#include "svg_test_support.hpp"
#include "writer.hpp"

namespace quorel::svg {
namespace {

using namespace test;

// The opening tag for the 100 × 50 page that `svg_of` draws on. It ends without a line break, so
// the expected texts have to add one; the raw string below begins with it.
constexpr std::string_view kRoot =
    "<svg class=\"quorel-doc\" viewBox=\"0 0 100 50\" width=\"100pt\" height=\"50pt\" "
    "xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "xmlns:h5=\"http://www.w3.org/1999/xhtml\">";

TEST(SvgPage, WritesTheFrameTreeAndItsDefinitions) {
    Shape square{dims(20, 10), Paint(Color::rgb(1, 0, 0)), FillRuleMode::NonZero, std::nullopt};
    Frame inner =
        frame_with(dims(20, 10), {{at(0, 0), FrameEntry(ShapeItem{make_rc<Shape>(square), {}})}});
    // Position (10, 5) and scale 2 combine into matrix(2 0 0 2 10 5): the content is scaled first
    // and then moved. The clip stays in the group's own units, 20 × 10.
    GroupEntry group{inner, Transform::scale(Ratio::from(2), Ratio::from(2)),
                     curve_rect(dims(20, 10)), *label_from_text("box")};
    const std::string text = svg_of({
        {at(10, 5), FrameEntry(group)},
        {at(0, 40), FrameEntry(LinkItem{LinkUrl{"https://a.b/?x=1&y=2"}, dims(30, 10)})},
        {at(50, 20), text_item(run_of(U"A"))},
    });
    const std::string expected = std::string(kRoot) + R"svg(
    <g>
        <g class="quorel-group" transform="matrix(2 0 0 2 10 5)" data-quorel-label="box" clip-path="url(#c1)">
            <g>
                <path class="quorel-shape" fill="#ff0000" fill-rule="nonzero" d="M 0 0v 10 h 20 v -10 Z "/>
            </g>
        </g>
        <a transform="matrix(1 0 0 1 0 40)" href="https://a.b/?x=1&amp;y=2" xlink:href="https://a.b/?x=1&amp;y=2">
            <rect width="30" height="10" fill="transparent" stroke="none"/>
        </a>
        <g class="quorel-text" transform="matrix(1 0 0 -1 50 20)">
            <use xlink:href="#g1" x="0" y="0" fill="#000000" fill-rule="nonzero"/>
        </g>
    </g>
    <defs id="glyph">
        <symbol id="g1" overflow="visible">
            <path d="GLYPH"/>
        </symbol>
    </defs>
    <defs id="clip-path">
        <clipPath id="c1">
            <path d="M 0 0h 20 v 10 h -20 Z "/>
        </clipPath>
    </defs>
</svg>
)svg";
    // `normalised` writes short counted ids such as g1 and c1 for the hashed ones and GLYPH for
    // the outline, so the whole text can be compared without depending on the hash or the font's
    // curves.
    EXPECT_EQ(normalised(text), expected);
}

TEST(SvgPage, EmptyPageAndBackground) {
    // Without items the group closes itself and no definitions follow.
    EXPECT_EQ(svg_of({}), std::string(kRoot) + "\n    <g/>\n</svg>\n");
    // The automatic fill is a white rectangle, the root's first child.
    const std::string filled = svg(page_of(Frame::hard(dims(100, 50)), PageFill::automatic()));
    EXPECT_EQ(filled,
              std::string(kRoot) +
                  "\n    <path class=\"quorel-shape\" fill=\"#ffffff\" fill-rule=\"nonzero\" "
                  "d=\"M 0 0v 50 h 100 v -50 Z \"/>\n    <g/>\n</svg>\n");
    // Lengths in points at full precision: 210 mm.
    const std::string a4 = svg(page_of(Frame::hard({AbsoluteLength::mm(210), pt(10)})));
    // 210 / 25.4 × 72 = 595.2755905511812, with the same digits in viewBox and width.
    EXPECT_NE(a4.find("viewBox=\"0 0 595.2755905511812 10\" width=\"595.2755905511812pt\""),
              std::string::npos);
}

TEST(SvgPage, GroupTransformsDependOnTheFrameKind) {
    auto group = [](FrameMode mode, Transform transform) {
        Frame inner =
            frame_with(dims(5, 5), {{at(1, 2), shape_item(dims(1, 1), std::nullopt)}}, mode);
        return FrameEntry(GroupEntry{inner, transform});
    };
    // A hard group at the origin without a transform of its own writes none.
    const std::string hard = svg_of({{at(0, 0), group(FrameMode::hard, Transform::identity())}});
    EXPECT_EQ(lines_with(hard, "quorel-group")[0], "        <g class=\"quorel-group\">");
    EXPECT_EQ(count(hard, "transform"), 1u);  // the shape's own position
    // A soft group never does: its items carry the combined transform.
    const std::string soft = svg_of(
        {{at(10, 0), group(FrameMode::soft, Transform::scale(Ratio::from(2), Ratio::one()))}});
    EXPECT_EQ(lines_with(soft, "quorel-group")[0], "        <g class=\"quorel-group\">");
    // The item at (1, 2) is scaled to (2, 2) and moved by the group's (10, 0), which gives 12 and
    // 2. Since the group writes no transform, this is the first one in the text.
    EXPECT_EQ(attribute(soft, "transform"), "matrix(2 0 0 1 12 2)");
}

TEST(SvgPage, EqualClipsShareOneDefinition) {
    auto clipped = [] {
        Frame inner = frame_with(dims(5, 5), {{at(0, 0), shape_item(dims(1, 1), std::nullopt)}},
                                 FrameMode::soft);
        return FrameEntry(GroupEntry{inner, Transform::identity(), curve_rect(dims(5, 5))});
    };
    // Soft groups keep the item's translation, which is part of the key.
    const std::string text =
        svg_of({{at(0, 0), clipped()}, {at(0, 0), clipped()}, {at(7, 0), clipped()}});
    // The two groups at the origin share a definition; the one at x = 7 has another key though its
    // curve is equal.
    EXPECT_EQ(count(text, "<clipPath "), 2u);
    const auto uses = lines_with(text, "clip-path=");
    ASSERT_EQ(uses.size(), 3u);
    EXPECT_EQ(uses[0], uses[1]);
    EXPECT_NE(uses[0], uses[2]);
    // The translation is drawn into the path, as the soft group has no transform to carry it. The
    // hard group of the first test keeps its clip at M 0 0.
    EXPECT_NE(text.find("<path d=\"M 7 0h 5 v 5 h -5 Z \"/>"), std::string::npos);
}

TEST(SvgPage, LinksInsideTheDocumentHaveNoAddress) {
    const std::string text = svg_of({{at(0, 0), FrameEntry(LinkItem{Location{7, 0}, dims(4, 2)})}});
    // The link's area is still written, only without an address.
    EXPECT_NE(
        text.find("        <a>\n            <rect width=\"4\" height=\"2\" fill=\"transparent\" "
                  "stroke=\"none\"/>\n        </a>"),
        std::string::npos);
}

TEST(SvgPage, GlyphsAreDrawnOnceAndPlacedByTheirAdvances) {
    // "A A": the space draws nothing but moves the second A.
    TextRun run = run_of(U"A A", 10);
    const double a = font_advance(dejavu(), run.glyphs[0].id).value() * 10;
    const double space = font_advance(dejavu(), run.glyphs[1].id).value() * 10;
    const std::string text = svg_of({{at(0, 0), text_item(run)},
                                     {at(0, 20), text_item(run_of(U"A", 10))},
                                     {at(0, 30), text_item(run_of(U"A", 12))}});
    // Even at the origin the text group has a matrix, since it flips y for the font's upward axis.
    EXPECT_EQ(lines_with(text, "quorel-text")[0],
              "        <g class=\"quorel-text\" transform=\"matrix(1 0 0 -1 0 0)\">");
    const auto uses = lines_with(text, "<use ");
    // Two from `A A`, as the space writes no element, and one from each of the other runs.
    ASSERT_EQ(uses.size(), 4u);
    // Added in glyph order from 0.0, because the number is compared at full precision and another
    // order could round differently.
    EXPECT_EQ(attribute(uses[1], "x"), format_number(0.0 + a + space));
    // One definition per size.
    EXPECT_EQ(count(text, "<symbol "), 2u);
    EXPECT_EQ(attribute(uses[0], "xlink:href"), attribute(uses[2], "xlink:href"));
    EXPECT_NE(attribute(uses[0], "xlink:href"), attribute(uses[3], "xlink:href"));
    // The same page gives the same text every time.
    EXPECT_EQ(text, svg_of({{at(0, 0), text_item(run)},
                            {at(0, 20), text_item(run_of(U"A", 10))},
                            {at(0, 30), text_item(run_of(U"A", 12))}}));
}

TEST(SvgPage, NumbersAndIds) {
    // The sign of zero is kept, and very large or small values are written out without an
    // exponent.
    const std::pair<double, std::string_view> numbers[] = {{12, "12"},
                                                           {0.5, "0.5"},
                                                           {-0.0, "-0"},
                                                           {1e21, "1000000000000000000000"},
                                                           {1e-7, "0.0000001"}};
    for (const auto& [value, text] : numbers) EXPECT_EQ(format_number(value), text);
    // A float is printed with its own shortest digits; widened to double first it would read
    // 0.10000000149011612.
    EXPECT_EQ(format_number(0.1f), "0.1");
    // The kind letter, then the hash in upper-case hex without leading zeros: 255 is FF, and zero
    // is a single 0. The second half is the higher one, so {0, 1} is 2^64, a 1 with 16 zeros. The
    // third field, 3 here, leaves no trace in the text.
    EXPECT_EQ((DedupId{U'c', Hash128{255, 0}, 3}).text(), "cFF");
    EXPECT_EQ((DedupId{U'g', Hash128{0, 0}, 0}).text(), "g0");
    EXPECT_EQ((DedupId{U'f', Hash128{0, 1}, 0}).text(), "f10000000000000000");
}

}  // namespace
}  // namespace quorel::svg
