/*
 * Stretches math glyphs to target sizes with glyph_assembly and checks which glyphs, metrics and
 * warnings come out. The tests build a fragment, stretch it in place and read back its run, so
 * later steps of a test start from the state the earlier ones left and their order matters. The
 * real math face supplies the ordinary cases, where a larger variant is tried before an assembly
 * of parts. A synthetic face with a hand-written math table supplies joins that are too short, a
 * target that cannot be reached and a glyph with a different construction on each axis.
 */
#include <gtest/gtest.h>

#include <hb-ot.h>

#include <string>

#include "math_support.hpp"
#include "quorel/layout/math/assembly.hpp"

namespace quorel::layout {
namespace {

using namespace test;

constexpr double kEps = 1e-6;

std::string glyph_name(const Font& font, uint16_t id) {
    char name[64] = {};
    hb_font_get_glyph_name(font.shaping_font(), id, name, sizeof name);
    return name;
}

// Names come in run order, which for a vertical assembly is bottom to top.
std::vector<std::string> names(const MathGlyphFragment& g) {
    std::vector<std::string> out;
    for (const PlacedGlyph& p : g.run.glyphs) out.push_back(glyph_name(g.run.font, p.id));
    return out;
}

// Sizes are in points. The shortfall defaults to zero, so a plain call asks for the full target.
void stretch(MathGlyphFragment& g, double target_pt, Axis axis, DiagnosticSink* sink = nullptr,
             double shortfall_pt = 0) {
    glyph_assembly(g, sink, AbsoluteLength::pt(target_pt), AbsoluteLength::pt(shortfall_pt), axis);
}

TEST(MathAssembly, ParenthesisGrowsThroughVariantsIntoAnAssembly) {
    MathGlyphFragment paren = fragment_of(new_cm_math(), U'(', 11);
    // Copied by value before the first stretch, because stretching replaces the glyphs in the run
    // and the last step compares against the original.
    const PlacedGlyph base = paren.run.glyphs[0];
    const AbsoluteLength base_height = paren.height;

    stretch(paren, 10, Axis::Y);
    EXPECT_EQ(names(paren), std::vector<std::string>{"parenleft"});
    EXPECT_EQ(paren.height, base_height);

    // The first variant measures 12.045 pt at this size.
    stretch(paren, 12, Axis::Y);
    EXPECT_EQ(names(paren), std::vector<std::string>{"parenleft.v1"});
    std::optional<MathGlyphConstruction> construction =
        MathTableView::of(new_cm_math())->construction(base.id, Axis::Y);
    ASSERT_TRUE(construction);
    // Advances are in font units, 1000 to the em, so 1095 units at 11 pt give 12.045 pt, just
    // enough for the 12 pt target.
    EXPECT_NEAR(construction->variants[1].advance * 11 / 1000.0, 12.045, 1e-9);
    EXPECT_EQ(paren.run.glyphs[0].id, construction->variants[1].glyph);
    EXPECT_GT(paren.height, base_height);

    // The shortfall lowers what a variant must reach.
    stretch(paren, 13, Axis::Y, nullptr, 1);
    // 13 − 1 leaves 12 pt to reach, which 12.045 pt still covers; without the shortfall this
    // variant would be too short.
    EXPECT_EQ(names(paren), std::vector<std::string>{"parenleft.v1"});

    stretch(paren, 40, Axis::Y);
    ASSERT_EQ(paren.run.glyphs.size(), 4u);
    std::vector<std::string> parts = names(paren);
    // The two middle glyphs are the same repeated extender, and the ends are distinct parts.
    EXPECT_EQ(parts[1], parts[2]);
    EXPECT_NE(parts[0], parts[1]);
    EXPECT_NE(parts[3], parts[1]);
    EXPECT_NEAR(paren.height.to_pt(), 40.0, 1e-9);
    EXPECT_FALSE(paren.baseline);
    EXPECT_TRUE(paren.extended_shape);
    double total = 0;
    // A vertical assembly moves the pen only upwards. The advances are in ems, so their sum times
    // the 11 pt size must give the target height.
    for (std::size_t i = 0; i < paren.run.glyphs.size(); ++i) {
        EXPECT_EQ(paren.run.glyphs[i].x_advance, 0.0);
        EXPECT_GT(paren.run.shift(i).y_advance, 0.0);
        total += paren.run.shift(i).y_advance;
    }
    EXPECT_NEAR(total * 11, 40.0, 1e-9);
    // The bottom part's advance gives the ratio back: full − overlap +
    // ratio × (overlap − minimum), with HarfBuzz reading the parts.
    hb_font_t* hb = new_cm_math().shaping_font();
    hb_ot_math_glyph_part_t hb_parts[8];
    // Goes in as the capacity of hb_parts and comes back as the number of parts written.
    unsigned count = 8;
    hb_position_t italics = 0;
    hb_ot_math_get_glyph_assembly(hb, base.id, HB_DIRECTION_BTT, 0, &count, hb_parts, &italics);
    ASSERT_EQ(count, 3u);
    // Bottom, the extender twice, top.
    EXPECT_EQ(paren.run.glyphs[0].id, hb_parts[0].glyph);
    EXPECT_TRUE(hb_parts[1].flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER);
    EXPECT_EQ(paren.run.glyphs[1].id, hb_parts[1].glyph);
    EXPECT_EQ(paren.run.glyphs[2].id, hb_parts[1].glyph);
    EXPECT_EQ(paren.run.glyphs[3].id, hb_parts[2].glyph);
    double min = hb_ot_math_get_min_connector_overlap(hb, HB_DIRECTION_BTT);
    // A join can overlap by no more than the shorter of its two facing connectors.
    double overlap = std::min(hb_parts[0].end_connector_length, hb_parts[1].start_connector_length);
    // Solves that formula for the ratio, after turning the advance from ems into font units. A
    // ratio of 0 means the largest overlap, 1 the minimum one.
    double ratio = (paren.run.shift(0).y_advance * 1000 - hb_parts[0].full_advance + overlap) /
                   (overlap - min);
    EXPECT_NEAR(ratio, 0.6906, 1e-4);

    // Back to the base glyph, vertical metrics and all.
    stretch(paren, 10, Axis::Y);
    ASSERT_EQ(paren.run.glyphs.size(), 1u);
    EXPECT_EQ(paren.run.glyphs[0].id, base.id);
    EXPECT_EQ(paren.run.glyphs[0].x_advance, base.x_advance);
    EXPECT_EQ(paren.height, base_height);
    EXPECT_TRUE(paren.baseline);
    EXPECT_FALSE(paren.extended_shape);
}

TEST(MathAssembly, OverbraceStretchesHorizontally) {
    MathGlyphFragment brace = fragment_of(new_cm_math(), U'⏞', 11);
    stretch(brace, 30, Axis::X);
    EXPECT_EQ(names(brace), std::vector<std::string>{"uni23DE.h5"});

    // Set by hand so that the check below can show the stretch clearing it.
    brace.mid_stretch = true;
    stretch(brace, 60, Axis::X);
    EXPECT_GT(brace.run.glyphs.size(), 1u);
    EXPECT_NEAR(brace.width.to_pt(), 60.0, 1e-9);
    // Both accent attachment points move to the middle of the assembled width, 60 / 2.
    EXPECT_NEAR(brace.accent_attach_top.to_pt(), 30.0, 1e-9);
    EXPECT_NEAR(brace.accent_attach_bottom.to_pt(), 30.0, 1e-9);
    EXPECT_FALSE(brace.mid_stretch);
    // Unlike the vertical assembly of the parenthesis, a horizontal one keeps its baseline.
    EXPECT_TRUE(brace.baseline);
    for (std::size_t i = 0; i < brace.run.glyphs.size(); ++i)
        EXPECT_EQ(brace.run.shift(i).y_advance, 0.0);

    // No vertical construction: a vertical stretch leaves the base glyph.
    stretch(brace, 60, Axis::Y);
    EXPECT_EQ(names(brace), std::vector<std::string>{"uni23DE"});
}

TEST(MathAssembly, AxisCentringIsUndoneByTheNextStretch) {
    // Even when the stretch stops at the base glyph.
    MathGlyphFragment x = fragment_of(new_cm_math(), U'x', 11);
    const std::optional<AbsoluteLength> baseline = x.baseline;
    center_on_axis(x);
    EXPECT_NE(x.axis_offset, AbsoluteLength());
    stretch(x, 1, Axis::Y);
    EXPECT_EQ(x.axis_offset, AbsoluteLength());
    EXPECT_EQ(x.baseline, baseline);
}

// The first three ids are the glyphs that own constructions; the others are the parts and variants
// these refer to.
struct Synthetic {
    uint16_t short_joins, endless, both, part_a, part_b, part_c, wide;
    Font font;
};

// Three constructions over glyphs of the committed face: one whose joins
// are 5 units under a minimum overlap of 20, one whose extender cannot
// fill a long target, and one with a vertical and a horizontal one.
const Synthetic& synthetic() {
    // Built once and shared, so tests must not depend on changing it.
    static const Synthetic s = [] {
        const Font& base = new_cm_math();
        uint16_t a = glyph_of(base, U'a'), b = glyph_of(base, U'b'), c = glyph_of(base, U'c');
        uint16_t x = glyph_of(base, U'x'), y = glyph_of(base, U'y'), z = glyph_of(base, U'z');
        uint16_t w = glyph_of(base, U'w');
        // A part lists its glyph, start connector, end connector, full advance and whether it is
        // an extender.
        std::vector<PartSpec> short_parts{
            {a, 0, 5, 300, false}, {b, 5, 5, 300, true}, {c, 5, 0, 300, false}};
        // Connectors of 50 allow overlaps from 20 to 50 units, so an added extender lengthens the
        // assembly by at most 80.
        std::vector<PartSpec> endless_parts{
            {a, 0, 50, 100, false}, {b, 50, 50, 100, true}, {c, 50, 0, 100, false}};
        std::vector<ConstructionSpec> vertical{
            {x, {}, short_parts}, {y, {}, endless_parts}, {z, {{w, 2000}}, std::nullopt}};
        std::vector<ConstructionSpec> horizontal{{z, {{a, 3000}}, std::nullopt}};
        Font font = with_math_table(base, math_table({}, 20, vertical, horizontal));
        return Synthetic{x, y, z, a, b, c, w, font};
    }();
    return s;
}

TEST(MathAssembly, ShortConnectorsWarnAndStillBuild) {
    const Synthetic& s = synthetic();
    MathGlyphFragment g = fragment_of_glyph(s.font, s.short_joins, 10);
    // A recognisable span lets the checks below tell that both the warning and the assembled
    // glyphs carry it.
    g.run.set_spans(syntax::NodeSpan{42});
    g.base_span = syntax::NodeSpan{42};
    DiagnosticSink sink;
    stretch(g, 20, Axis::Y, &sink);
    // No join may give anything back, so extenders are added until the
    // measured length (300 units a part, 5 overlapped a join) passes the
    // target: 7 × 300 − 6 × 5 units.
    ASSERT_EQ(g.run.glyphs.size(), 7u);
    // Seven parts make 2070 units, or 20.7 pt at size 10. Six would make 6 × 300 − 5 × 5 = 1775
    // units, 17.75 pt, short of the 20 pt target.
    EXPECT_NEAR(g.height.to_pt(), 20.7, 1e-9);
    // Six joins are too short, yet the warning is given once.
    ASSERT_EQ(sink.warnings().size(), 1u);
    const Diagnostic& warning = sink.warnings()[0];
    EXPECT_EQ(warning.message.view(),
              "glyph has assembly parts with overlap less than minConnectorOverlap");
    ASSERT_EQ(warning.hints.size(), 1u);
    EXPECT_EQ(warning.hints[0].view(),
              "its rendering may appear broken - this is probably a font bug");
    EXPECT_EQ(warning.span.bits, 42u);
    for (std::size_t i = 0; i < g.run.glyphs.size(); ++i) EXPECT_EQ(g.run.span(i).bits, 42u);
}

TEST(MathAssembly, UnreachableTargetsTakeTheLongestAssembly) {
    const Synthetic& s = synthetic();
    MathGlyphFragment g = fragment_of_glyph(s.font, s.endless, 10);
    stretch(g, 5000, Axis::Y);
    // 1024 extenders between bottom and top, each join at its minimum.
    ASSERT_EQ(g.run.glyphs.size(), 1026u);
    EXPECT_EQ(g.run.glyphs.front().id, s.part_a);
    EXPECT_EQ(g.run.glyphs[1].id, s.part_b);
    EXPECT_EQ(g.run.glyphs.back().id, s.part_c);
    // 82100 units at size 10 are 821 pt, far below the 5000 pt asked for, and no warning or
    // failure is needed for the result to stand.
    EXPECT_NEAR(g.height.to_pt(), (1026 * 100 - 1025 * 20) / 100.0, 1e-6);
}

TEST(MathAssembly, EachAxisUsesItsOwnConstruction) {
    const Synthetic& s = synthetic();
    MathGlyphFragment g = fragment_of_glyph(s.font, s.both, 10);
    // Beyond every variant and without an assembly: the last variant.
    stretch(g, 100, Axis::Y);
    ASSERT_EQ(g.run.glyphs.size(), 1u);
    EXPECT_EQ(g.run.glyphs[0].id, s.wide);
    // The advance is the substituted glyph's own from the font, not the 2000 units its variant
    // entry states.
    EXPECT_NEAR(g.run.glyphs[0].x_advance, font_advance(s.font, s.wide).value(), kEps);
    stretch(g, 100, Axis::X);
    // The second stretch looks up the original glyph again; the wide glyph now in the run has no
    // construction of its own.
    EXPECT_EQ(g.run.glyphs[0].id, s.part_a);
    // A glyph the table does not cover stays as it is.
    MathGlyphFragment other = fragment_of_glyph(s.font, s.part_b, 10);
    stretch(other, 100, Axis::Y);
    EXPECT_EQ(other.run.glyphs[0].id, s.part_b);
}

TEST(MathAssembly, FacesWithoutVerticalMetricsGiveNoVerticalAdvance) {
    // The result is an empty optional, which callers can tell apart from an advance of zero.
    EXPECT_FALSE(font_vertical_advance(new_cm_math(), glyph_of(new_cm_math(), U'(')));
}

}  // namespace
}  // namespace quorel::layout
