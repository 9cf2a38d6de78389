// The strokes shapes are drawn with: set rules and an element's own stroke
// folded, then the selection that gives the final stroke.
#include <gtest/gtest.h>

#include <optional>

#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/visualize/shape_elements.hpp"
#include "quorel/visualize/shape_stroke.hpp"

namespace quorel {
namespace {

// Checks how a stroke set on an element is folded over one pushed as a style rule, and how the
// folded value becomes a fixed stroke with its missing parts filled in. The element tests push a
// value under a field id into a Styles, hang that on a root StyleChain, then read the element
// through the chain. For polygons, select_shape_stroke takes the folded option and may give no
// stroke; for lines, line_fixed_stroke gives a stroke outright. The last test uses no element and
// drives resolve_stroke and stroke_or_default directly, with a text size on the chain.
constexpr FieldId kPolygonStroke = element_field_id<PolygonElem>("stroke");
constexpr FieldId kLineStroke = element_field_id<LineElem>("stroke");
constexpr FieldId kTextSize = element_field_id<TextElem>("size");

const Color kRed = Color::rgb(1.0f, 0.0f, 0.0f);

// Sets the thickness alone; the other parts stay automatic, so a fold can still take them from a
// rule.
Stroke thickness(double pt) {
    Stroke s;
    s.thickness = Smart<Length>::of(Length::pt(pt));
    return s;
}
Stroke paint(Color color) {
    Stroke s;
    s.paint = Smart<Paint>::of(Paint(color));
    return s;
}
StrokeOption option(Stroke s) {
    return StrokeOption::of(std::optional<Stroke>(std::move(s)));
}
// A stroke set to none is not the same as an automatic one: none draws nothing, while automatic
// still gives the default stroke on an unfilled shape.
StrokeOption none_option() {
    return StrokeOption::of(std::nullopt);
}

bool is_color(const Paint& p, Color c) {
    return paints_equal(p, Paint(c));
}

TEST(ShapeStroke, SelectionOverSetRules) {
    struct Case {
        const char* name;
        StrokeOption set;
        StrokeOption own;
        bool filled;
        std::optional<Color> paint;  // none: no stroke expected
        // In points. Rows that expect no stroke put 0 here, which the loop skips before reading
        // it.
        double thickness;
    } cases[] = {
        {"red set, own 2pt", option(paint(kRed)), option(thickness(2)), false, kRed, 2},
        {"red set, own auto", option(paint(kRed)), StrokeOption::automatic(), false,
         Color::luma(0.0f), 1},
        {"red set, own auto, filled", option(paint(kRed)), StrokeOption::automatic(), true,
         std::nullopt, 0},
        {"none set, own 2pt", none_option(), option(thickness(2)), false, Color::luma(0.0f), 2},
        {"red set, own none", option(paint(kRed)), none_option(), false, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        Styles rule;
        push_style<PolygonElem, kPolygonStroke>(rule, c.set);
        StyleChain root;
        StyleChain chain = root.chain(rule);
        PolygonElem polygon;
        // The field is set even when the value is automatic. In the second row this discards the
        // red of the rule, and the result is the default black at 1pt.
        polygon.stroke.set(c.own);
        auto fixed = select_shape_stroke(polygon_stroke(polygon, chain), c.filled, chain);
        // Past this check both optionals agree, so testing fixed alone is enough before c.paint is
        // dereferenced.
        ASSERT_EQ(fixed.has_value(), c.paint.has_value()) << c.name;
        if (!fixed) continue;
        EXPECT_TRUE(is_color(fixed->paint, *c.paint)) << c.name;
        EXPECT_EQ(fixed->thickness, AbsoluteLength::pt(c.thickness)) << c.name;
        // No row sets a cap, join or dash, so these are the defaults.
        EXPECT_EQ(fixed->cap, StrokeCap::Butt) << c.name;
        EXPECT_EQ(fixed->join, StrokeJoin::Miter) << c.name;
        EXPECT_FALSE(fixed->dash) << c.name;
    }
}

TEST(ShapeStroke, UnsetEverywhereIsTheAutomaticDefault) {
    StyleChain root;
    PolygonElem polygon;
    EXPECT_TRUE(polygon_stroke(polygon, root).is_auto());
    EXPECT_TRUE(select_shape_stroke(polygon_stroke(polygon, root), false, root));
    // An automatic stroke depends on the fill: a filled shape gets none.
    EXPECT_FALSE(select_shape_stroke(polygon_stroke(polygon, root), true, root));
}

TEST(ShapeStroke, LineFoldsPartByPart) {
    StyleChain root;
    LineElem bare;
    FixedStroke plain = line_fixed_stroke(line_stroke(bare, root), root);
    EXPECT_TRUE(is_color(plain.paint, Color::luma(0.0f)));
    EXPECT_EQ(plain.thickness, AbsoluteLength::pt(1));

    Styles rule;
    push_style<LineElem, kLineStroke>(rule, paint(kRed));
    StyleChain chain = root.chain(rule);
    LineElem line;
    // Rule and element each set a different part, and both survive: red from the rule, 2pt from
    // the element.
    line.stroke.set(thickness(2));
    FixedStroke fixed = line_fixed_stroke(line_stroke(line, chain), chain);
    EXPECT_TRUE(is_color(fixed.paint, kRed));
    EXPECT_EQ(fixed.thickness, AbsoluteLength::pt(2));
}

TEST(ShapeStroke, ResolvesAtTheTextSize) {
    Styles ten;
    push_style<TextElem, kTextSize>(ten, TextSize{Length::pt(10)});
    StyleChain root;
    StyleChain chain = root.chain(ten);

    Stroke s;
    s.thickness = Smart<Length>::of(Length::ems(0.5));
    DashPattern<Length> pattern;
    pattern.array = {Length::ems(1), LineWidth{}};
    // With 10pt text this is 1pt + 0.2 * 10pt = 3pt.
    pattern.phase = Length::pt(1) + Length::ems(0.2);
    s.dash = Smart<std::optional<DashPattern<Length>>>::of(pattern);
    s.cap = Smart<StrokeCap>::of(StrokeCap::Round);
    AbsStroke resolved = resolve_stroke(s, chain);
    EXPECT_EQ(*resolved.thickness.custom, AbsoluteLength::pt(5));
    EXPECT_EQ(*resolved.cap.custom, StrokeCap::Round);
    EXPECT_TRUE(resolved.paint.is_auto());
    // The first star opens the value that was set, the second the pattern inside it, since a set
    // dash may also be none.
    const auto& dash = **resolved.dash.custom;
    EXPECT_EQ(std::get<AbsoluteLength>(dash.array[0]), AbsoluteLength::pt(10));
    EXPECT_NEAR(dash.phase.to_pt(), 3.0, 1e-9);
    // The dot follows the final thickness.
    FixedStroke fixed = stroke_or_default(resolved);
    EXPECT_EQ(fixed.dash->array[1], AbsoluteLength::pt(5));

    // Unset stays unset; a dash of none stays none.
    Stroke solid;
    solid.dash = Smart<std::optional<DashPattern<Length>>>::of(std::nullopt);
    AbsStroke kept = resolve_stroke(solid, chain);
    EXPECT_TRUE(kept.thickness.is_auto());
    // Must come before the next line, which dereferences the custom value.
    ASSERT_FALSE(kept.dash.is_auto());
    EXPECT_FALSE(*kept.dash.custom);
}

}  // namespace
}  // namespace quorel
