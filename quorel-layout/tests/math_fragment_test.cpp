/*
 * Checks the pieces that math layout is built from, mostly without compiling a document. Fragments
 * are made from single glyphs of real fonts, or of a real font given a hand-built MATH table, and
 * their metrics, kerns and attachment points are compared with figures worked out from font units.
 * The table reader is held against HarfBuzz on two faces and then run over cut-off tables. The
 * remaining tests turn fragments into frames and check what size, baseline and items survive. Most
 * glyphs are set at 10pt, where 100 units of a 1000-unit em make 1pt.
 */
#include <gtest/gtest.h>

#include <hb-ot.h>

#include "layout_test_support.hpp"
#include "math_support.hpp"
#include "quorel/layout/frames/modifiers.hpp"
#include "quorel/layout/math/size.hpp"
#include "quorel/math/style.hpp"
#include "quorel/text/font/math_constants.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel::layout {
namespace {

using namespace test;

// Tight, because font units times a round size give exact decimals. Checks against rounded figures
// pass a wider tolerance of their own.
constexpr double kEps = 1e-6;

double pt_of(AbsoluteLength v) {
    return v.to_pt();
}

TEST(MathFragment, GlyphMetricsComeFromTheMathTable) {
    // An italic f: the correction widens the advance, the table gives the
    // top attachment, the bottom one is halfway minus the correction.
    MathGlyphFragment f = fragment_of(new_cm_math(), U'\U0001D453', 10);
    // The width already holds the correction: an advance of 4.90 plus 0.90 gives 5.80. The glyph's
    // own advance is stored in ems, hence 0.58 at 10pt.
    EXPECT_NEAR(pt_of(f.width), 5.80, kEps);
    EXPECT_NEAR(f.run.glyphs[0].x_advance, 0.58, kEps);
    EXPECT_NEAR(pt_of(f.italics_correction), 0.90, kEps);
    EXPECT_NEAR(pt_of(f.accent_attach_top), 4.64, kEps);
    // Half of the widened 5.80 is 2.90, and taking off the correction of 0.90 leaves 2.00.
    EXPECT_NEAR(pt_of(f.accent_attach_bottom), 2.00, kEps);
    ASSERT_TRUE(f.baseline);
    // The baseline is measured from the top of the fragment, so it equals the ascent. What remains
    // of the height, 2.05, is the descent.
    EXPECT_NEAR(pt_of(*f.baseline), 7.05, kEps);
    EXPECT_NEAR(pt_of(f.height - *f.baseline), 2.05, kEps);
    EXPECT_FALSE(f.extended_shape);

    // An extended shape keeps its advance but still reports the correction.
    MathGlyphFragment integral = fragment_of(new_cm_math(), U'∫', 10);
    EXPECT_TRUE(integral.extended_shape);
    // If the correction were added as for the f, this would be 6.65 + 1.80 = 8.45.
    EXPECT_NEAR(pt_of(integral.width), 6.65, kEps);
    EXPECT_NEAR(pt_of(integral.italics_correction), 1.80, kEps);

    // Without a MATH table: no correction, both attachments centred.
    MathGlyphFragment plain = fragment_of(dejavu_sans(), U'f', 10);
    EXPECT_EQ(plain.italics_correction, AbsoluteLength());
    EXPECT_FALSE(plain.extended_shape);
    EXPECT_NEAR(pt_of(plain.accent_attach_top), pt_of(plain.width) / 2, kEps);
    EXPECT_NEAR(pt_of(plain.accent_attach_bottom), pt_of(plain.width) / 2, kEps);
    EXPECT_GT(pt_of(plain.width), 0);
}

TEST(MathFragment, AbsentTopAccentFallsBackToTheCorrectedMiddle) {
    // Give a glyph an italics correction but no top accent record: the top
    // attachment is (advance + correction) / 2, the bottom one
    // (advance − correction) / 2.
    const Font& base = new_cm_math();
    uint16_t a = glyph_of(base, U'a');
    // The table is written field by field, with offsets counted by hand. Five 16-bit fields come
    // before the glyph info, so it starts at byte 10. Adding or removing a field means changing
    // the offsets that skip over it.
    Blob b;
    b.u16(1);
    b.u16(0);
    b.u16(0);
    b.u16(10);
    b.u16(0);
    // Glyph info: only italics corrections.
    b.u16(8);
    b.u16(0);
    b.u16(0);
    b.u16(0);
    b.u16(8);  // coverage, from the italics table
    b.u16(1);
    b.i16(100);
    b.u16(0);
    b.u16(1);
    b.u16(1);
    b.u16(a);
    Font font = with_math_table(base, b.bytes);
    MathGlyphFragment g = fragment_of_glyph(font, a, 10);
    // Read from the font instead of written as a literal. The value is in ems, so the factor 10 is
    // the font size. The correction of 100 units becomes 100 / 1000 × 10 = 1.0pt.
    double advance = font_advance(font, a).value() * 10;
    EXPECT_NEAR(pt_of(g.italics_correction), 1.0, kEps);
    EXPECT_NEAR(pt_of(g.width), advance + 1.0, kEps);
    EXPECT_NEAR(pt_of(g.accent_attach_top), (advance + 1.0) / 2, kEps);
    EXPECT_NEAR(pt_of(g.accent_attach_bottom), (advance - 1.0) / 2, kEps);
}

// The table view agrees with HarfBuzz's reading of the same table for
// every glyph of two math faces.
TEST(MathFragment, TableViewAgreesWithHarfBuzz) {
    for (const Font* font : {&new_cm_math(), &dejavu_math()}) {
        std::optional<MathTableView> view = MathTableView::of(*font);
        ASSERT_TRUE(view);
        // The view returns raw font units and HarfBuzz returns scaled positions. They can be
        // compared directly only while the shaping font's scale equals its units per em.
        hb_font_t* hb = font->shaping_font();
        EXPECT_EQ(view->min_connector_overlap().value_or(0),
                  hb_ot_math_get_min_connector_overlap(hb, HB_DIRECTION_TTB));
        std::size_t constructions = 0;
        for (uint32_t g = 0; g < font->parsed_face().glyph_count(); ++g) {
            uint16_t id = uint16_t(g);
            // HarfBuzz reports 0 for a glyph without a record, so an absent value is compared as
            // 0.
            ASSERT_EQ(view->italics_correction(id).value_or(0),
                      hb_ot_math_get_glyph_italics_correction(hb, g))
                << g;
            // Compared only where a record exists: without one HarfBuzz answers with half the
            // advance, while the view answers with nothing.
            if (auto top = view->top_accent_attachment(id)) {
                ASSERT_EQ(*top, hb_ot_math_get_glyph_top_accent_attachment(hb, g)) << g;
            }
            ASSERT_EQ(view->is_extended_shape(id),
                      bool(hb_ot_math_is_glyph_extended_shape(hb_font_get_face(hb), g)))
                << g;
            // Axis X is matched with left-to-right and axis Y with bottom-to-top, the directions
            // in which HarfBuzz lists horizontal and vertical constructions.
            for (auto [axis, dir] :
                 {std::pair{Axis::X, HB_DIRECTION_LTR}, std::pair{Axis::Y, HB_DIRECTION_BTT}}) {
                std::optional<MathGlyphConstruction> c = view->construction(id, axis);
                // With a null count and array the call only returns the total, which sizes the
                // vector for the second call below.
                unsigned variant_count =
                    hb_ot_math_get_glyph_variants(hb, g, dir, 0, nullptr, nullptr);
                hb_position_t italics = 0;
                unsigned part_count =
                    hb_ot_math_get_glyph_assembly(hb, g, dir, 0, nullptr, nullptr, &italics);
                // No construction in the view must mean that HarfBuzz knows neither variants nor
                // parts. Going on would dereference an empty optional.
                if (!c) {
                    ASSERT_EQ(variant_count + part_count, 0u) << g;
                    continue;
                }
                ++constructions;
                std::vector<hb_ot_math_glyph_variant_t> variants(variant_count);
                // The count goes in as the room available and comes back as the number written, so
                // the size check that follows uses what was really delivered.
                hb_ot_math_get_glyph_variants(hb, g, dir, 0, &variant_count, variants.data());
                ASSERT_EQ(c->variants.size(), variant_count) << g;
                for (unsigned i = 0; i < variant_count; ++i) {
                    ASSERT_EQ(c->variants[i].glyph, variants[i].glyph);
                    // The sign is dropped because HarfBuzz multiplies lengths by the font's scale
                    // on that axis, which can be negative.
                    ASSERT_EQ(c->variants[i].advance, std::abs(variants[i].advance));
                }
                std::vector<hb_ot_math_glyph_part_t> parts(part_count);
                hb_ot_math_get_glyph_assembly(hb, g, dir, 0, &part_count, parts.data(), &italics);
                ASSERT_EQ(c->assembly ? c->assembly->parts.size() : 0u, part_count) << g;
                // The assembly is dereferenced without a test. That holds because the size check
                // above lets part_count be above 0 only when an assembly exists.
                for (unsigned i = 0; i < part_count; ++i) {
                    const MathGlyphPart& p = c->assembly->parts[i];
                    ASSERT_EQ(p.glyph, parts[i].glyph);
                    ASSERT_EQ(p.start_connector, std::abs(parts[i].start_connector_length));
                    ASSERT_EQ(p.end_connector, std::abs(parts[i].end_connector_length));
                    ASSERT_EQ(p.full_advance, std::abs(parts[i].full_advance));
                    ASSERT_EQ(p.extender,
                              bool(parts[i].flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER));
                }
                if (c->assembly) {
                    ASSERT_EQ(c->assembly->italics_correction, italics) << g;
                }
            }
        }
        // Guards against an empty comparison: had the view found next to nothing, the checks
        // inside the loop would hardly have run. The counter starts anew for each face and adds up
        // both axes.
        EXPECT_GT(constructions, 100u);
    }
}

// Glyph ids with outlines for the hand-written tables.
struct KernGlyphs {
    uint16_t main, first, middle, last;
};

// The main glyph is the one for a, and the three parts are those for b, c and d. They come from
// the real font, so fragments made from them have ordinary metrics.
KernGlyphs kern_glyphs() {
    const Font& f = new_cm_math();
    std::vector<uint16_t> ids{glyph_of(f, U'a'), glyph_of(f, U'b'), glyph_of(f, U'c'),
                              glyph_of(f, U'd')};
    return {ids[0], ids[1], ids[2], ids[3]};
}

// The main glyph kerns at its top right (heights 100 and 300, values −10,
// −20, −30); the three part glyphs kern 100 × glyph number + corner at
// every corner.
const Font& kern_font() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const Font font = [] {
        KernGlyphs k = kern_glyphs();
        KernSpec main{k.main, {}, {}};
        // Heights split the range into bands, so there is one value more than there are heights:
        // up to 100, up to 300, and above.
        main.heights[uint8_t(Corner::top_right)] = {100, 300};
        main.values[uint8_t(Corner::top_right)] = {-10, -20, -30};
        std::vector<KernSpec> kerns{main};
        int n = 1;
        for (uint16_t part : {k.first, k.middle, k.last}) {
            KernSpec spec{part, {}, {}};
            // With no heights there is a single band, so the part kerns the same at any height.
            // Each value is unique: the second part at corner 2 gets 202, so a wrong part or a
            // wrong corner shows up in the result.
            for (int corner = 0; corner < 4; ++corner) spec.values[corner] = {100 * n + corner};
            kerns.push_back(spec);
            ++n;
        }
        return with_math_table(new_cm_math(), math_table(kerns, 0, {}, {}));
    }();
    return font;
}

TEST(MathFragment, KernAtHeightPicksTheFirstCorrectionHeightAtOrAbove) {
    KernGlyphs k = kern_glyphs();
    MathFragment main = fragment_of_glyph(kern_font(), k.main, 10);
    // At 10pt the heights 100 and 300 become 1.0 and 3.0pt. A height equal to a limit still
    // belongs to the lower band: 1.0 gives −10 units, which is −0.10pt, 2.0 gives −0.20, and 4.0
    // lies above both limits and takes the last value, −0.30. The other corners of this glyph have
    // no values and give 0.
    struct Case {
        Corner corner;
        double height;
        double kern;
    } cases[] = {
        {Corner::top_right, 0.0, -0.10},  {Corner::top_right, 1.0, -0.10},
        {Corner::top_right, 2.0, -0.20},  {Corner::top_right, 3.0, -0.20},
        {Corner::top_right, 4.0, -0.30},  {Corner::top_left, 1.0, 0.0},
        {Corner::bottom_right, 1.0, 0.0}, {Corner::bottom_left, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(
            pt_of(math_fragment_kern_at_height(main, c.corner, AbsoluteLength::pt(c.height))),
            c.kern, kEps)
            << int(c.corner) << " at " << c.height;
    }
    // Not a glyph, or a glyph without kern data.
    EXPECT_EQ(math_fragment_kern_at_height(MathSpace{AbsoluteLength::pt(3)}, Corner::top_right,
                                           AbsoluteLength::pt(1)),
              AbsoluteLength());
    EXPECT_EQ(math_fragment_kern_at_height(fragment_of(new_cm_math(), U'a', 10), Corner::top_right,
                                           AbsoluteLength::pt(1)),
              AbsoluteLength());
}

TEST(MathFragment, KernOfAnAssemblyComesFromItsOuterParts) {
    KernGlyphs k = kern_glyphs();
    // Starts from an ordinary glyph fragment and replaces its run with three glyphs, so size and
    // font are already set. The run must be emptied first, or the original glyph would count as
    // the first part.
    auto assembly = [&](bool vertical) {
        MathGlyphFragment g = fragment_of_glyph(kern_font(), k.first, 10);
        g.run.clear_glyphs();
        for (uint16_t id : {k.first, k.middle, k.last}) {
            PlacedGlyph p;
            // The two kinds of assembly differ only in which advance is set: x for parts side by
            // side, y for parts on top of each other. The expected part depends on that
            // difference.
            GlyphShift shift;
            p.id = id;
            (vertical ? shift.y_advance : p.x_advance) = 0.5;
            g.run.push_glyph(p, {}, shift);
        }
        return MathFragment(std::move(g));
    };
    // kern = 100 × part number + corner, in thousandths of 10 pt.
    auto kern = [](int part, Corner corner) { return (100 * part + int(corner)) / 100.0; };
    // Parts run from left to right, or from bottom to top. In a row the first part therefore owns
    // both left corners, and in a stack it owns both bottom ones. As an example, the top right
    // corner has index 1, so the last part gives (300 + 1) / 100 = 3.01pt.
    struct Case {
        bool vertical;
        Corner corner;
        int part;
    } cases[] = {
        {false, Corner::top_left, 1},   {false, Corner::bottom_left, 1},
        {false, Corner::top_right, 3},  {false, Corner::bottom_right, 3},
        {true, Corner::top_left, 3},    {true, Corner::top_right, 3},
        {true, Corner::bottom_left, 1}, {true, Corner::bottom_right, 1},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(pt_of(math_fragment_kern_at_height(assembly(c.vertical), c.corner,
                                                       AbsoluteLength::pt(1))),
                    kern(c.part, c.corner), kEps)
            << c.vertical << " " << int(c.corner);
    }
}

TEST(MathFragment, CenterOnAxisKeepsTheGlyphWhereItWasDrawn) {
    MathGlyphFragment paren = fragment_of(new_cm_math(), U'(', 11);
    // Baseline plus axis offset is where the glyph is drawn. It has to be read before centring,
    // which changes both terms.
    const AbsoluteLength drawn = *paren.baseline + paren.axis_offset;
    center_on_axis(paren);
    double axis = math_constants(new_cm_math()).axis_height * 11;
    EXPECT_NEAR(axis, 2.75, kEps);
    EXPECT_NEAR(pt_of(paren.height), 10.956, 1e-3);
    // Half the height lies above the axis, and the axis lies 2.75 above the baseline: 10.956 / 2 +
    // 2.75 = 8.228. The offset takes up the difference from the old baseline, so the ink does not
    // move.
    EXPECT_NEAR(pt_of(*paren.baseline), (pt_of(paren.height) + 2 * axis) / 2, kEps);
    EXPECT_NEAR(pt_of(*paren.baseline), 8.23, 1e-2);
    EXPECT_NEAR(pt_of(*paren.baseline + paren.axis_offset), pt_of(drawn), kEps);
    // Centring twice changes nothing more.
    center_on_axis(paren);
    EXPECT_NEAR(pt_of(*paren.baseline + paren.axis_offset), pt_of(drawn), kEps);
}

TEST(MathFragment, LimitsForChar) {
    // The integral signs stay at Never although ∑ and ∏ get DisplayOnly, so being a large operator
    // does not settle the mode. The code point is printed as a number on failure.
    struct Case {
        char32_t c;
        LimitsMode limits;
    } cases[] = {{U'∫', LimitsMode::Never},       {U'∳', LimitsMode::Never},
                 {U'⨋', LimitsMode::Never},       {U'∑', LimitsMode::DisplayOnly},
                 {U'∏', LimitsMode::DisplayOnly}, {U'=', LimitsMode::Always},
                 {U'a', LimitsMode::Never},       {U'+', LimitsMode::Never}};
    for (const Case& c : cases) EXPECT_EQ(limits_for_char(c.c), c.limits) << uint32_t(c.c);
}

TEST(MathFragment, IntoFrame) {
    MathGlyphFragment g = fragment_of(new_cm_math(), U'x', 10);
    // Both values are added to the text position: 1 − 0.5 puts it 0.5pt below the baseline. The
    // frame's own baseline must not follow.
    g.shift = AbsoluteLength::pt(1);
    g.axis_offset = AbsoluteLength::pt(-0.5);
    // Baseline and size are copied out here because the fragment is moved into the call below.
    const AbsoluteLength baseline = *g.baseline;
    const Dimensions size{g.width, g.height};
    Frame frame = math_fragment_into_frame(std::move(g));
    EXPECT_EQ(frame.kind(), FrameMode::soft);
    EXPECT_EQ(frame.size(), size);
    EXPECT_EQ(frame.baseline(), baseline);
    ASSERT_EQ(frame.item_count(), 1u);
    ASSERT_NE(frame.items()[0].second.text(), nullptr);
    EXPECT_NEAR(pt_of(frame.items()[0].first.y), pt_of(baseline) + 0.5, kEps);
    EXPECT_EQ(frame.items()[0].first.x, AbsoluteLength());

    // A spacing turns into an empty frame that has a width but no height.
    Frame spacing = math_fragment_into_frame(MathSpacing{AbsoluteLength::pt(2), false});
    EXPECT_EQ(spacing.size(), (Dimensions{AbsoluteLength::pt(2), AbsoluteLength()}));
    EXPECT_FALSE(spacing.has_items());

    // A tag takes no room but must remain as an item, unlike the line break below, which leaves
    // nothing in the frame.
    Frame tag = math_fragment_into_frame(Tag::end(Location{}, Hash128{}, TagFlags{}));
    EXPECT_EQ(tag.size(), Dimensions{});
    ASSERT_EQ(tag.item_count(), 1u);
    EXPECT_NE(tag.items()[0].second.tag(), nullptr);

    Frame br = math_fragment_into_frame(MathLinebreak{});
    EXPECT_EQ(br.size(), Dimensions{});
    EXPECT_FALSE(br.has_items());
}

TEST(MathFragment, AccessorsOfMarkers) {
    MathFragment spacing = MathSpacing{AbsoluteLength::pt(4), true};
    EXPECT_EQ(spacing.math_class(), MathClass::Space);
    // A spacing has no attachment of its own and uses its middle: 4 / 2 = 2.
    EXPECT_NEAR(pt_of(spacing.accent_attach().first), 2, kEps);
    EXPECT_FALSE(spacing.math_size());
    EXPECT_FALSE(spacing.is_text_like());
    MathFragment tag = Tag::end(Location{}, Hash128{}, TagFlags{});
    EXPECT_EQ(tag.math_class(), MathClass::Special);
    EXPECT_TRUE(tag.is_transparent());
    // Tags are transparent, but an alignment point is not, even though it is a marker too.
    EXPECT_FALSE(MathFragment(MathAlignmentPoint{}).is_transparent());

    MathGlyphFragment paren = fragment_of(new_cm_math(), U'(', 10);
    // The class is set by hand, before the move into the variant, because the checks below are
    // about a fence and should not depend on the class the parenthesis gets by itself.
    paren.math_class = MathClass::Fence;
    MathFragment fence = std::move(paren);
    EXPECT_TRUE(fence.is_spaced());
    EXPECT_EQ(fence.is_text_like(), true);
    EXPECT_NEAR(pt_of(*fence.font_size()), 10, kEps);
}

TEST(MathFragment, FrameFragmentNew) {
    Styles styles;
    push_style_equation_math_size(styles, MathSize::Script);
    push_style_equation_forced_class(styles, MathClass::Relation);
    StyleChain base;
    StyleChain chain = base.chain(styles);
    Frame frame = frame_new_soft({AbsoluteLength::pt(6), AbsoluteLength::pt(4)});
    MathFrameFragment f = frame_fragment_new(chain, frame);
    // Without a baseline of its own the frame counts as all ascent: 4 above and 0 below. Both
    // attachments fall on the middle, 6 / 2 = 3.
    EXPECT_NEAR(pt_of(f.base_ascent), 4, kEps);
    EXPECT_EQ(f.base_descent, AbsoluteLength());
    EXPECT_EQ(f.math_class, MathClass::Relation);
    EXPECT_EQ(f.math_size, MathSize::Script);
    // The font size follows the math size in the styles: 11 × 0.7 = 7.7 for a script. The unstyled
    // chain further down keeps the full 11.
    EXPECT_NEAR(pt_of(f.font_size), 7.7, kEps);
    EXPECT_NEAR(pt_of(f.accent_attach_top), 3, kEps);
    EXPECT_NEAR(pt_of(f.accent_attach_bottom), 3, kEps);
    EXPECT_EQ(f.limits, LimitsMode::Never);

    // With a baseline 3 below the top, the height of 4 splits into an ascent of 3 and a descent of
    // 1.
    frame.set_baseline(AbsoluteLength::pt(3));
    MathFrameFragment plain = frame_fragment_new(base, frame);
    EXPECT_EQ(plain.math_class, MathClass::Normal);
    EXPECT_EQ(plain.math_size, MathSize::Text);
    EXPECT_NEAR(pt_of(plain.base_ascent), 3, kEps);
    EXPECT_NEAR(pt_of(plain.base_descent), 1, kEps);
    EXPECT_NEAR(pt_of(plain.font_size), 11, kEps);
}

TEST(MathFragment, LinkAndHideReachTheFrames) {
    Styles link;
    push_link_current(link, LinkTarget(LinkUrl{SharedString("https://a.example")}));
    StyleChain base;
    StyleChain chain = base.chain(link);
    // Counts link entries directly in this frame and does not look into groups.
    auto links = [](const Frame& frame) {
        std::size_t n = 0;
        for (const FrameItem& item : frame.items()) n += item.second.link() != nullptr;
        return n;
    };
    // A frame fragment takes up the link as soon as it is built. A glyph only carries the
    // modifiers along, and they take effect when it is turned into a frame.
    MathFrameFragment linked =
        frame_fragment_new(chain, frame_new_soft({AbsoluteLength::pt(2), AbsoluteLength::pt(2)}));
    EXPECT_EQ(links(linked.frame), 1u);

    MathGlyphFragment g = fragment_of(new_cm_math(), U'x', 10);
    g.link_and_hide = link_hide_modifiers_from_styles(chain);
    Frame glyph = math_fragment_into_frame(std::move(g));
    EXPECT_EQ(links(glyph), 1u);
    // One item is the glyph's text and the other is the link over it.
    EXPECT_EQ(glyph.item_count(), 2u);

    MathGlyphFragment hidden = fragment_of(new_cm_math(), U'x', 10);
    // Hiding removes the content during the conversion, so not even the glyph's text remains.
    hidden.link_and_hide.hidden = true;
    EXPECT_FALSE(math_fragment_into_frame(std::move(hidden)).has_items());
}

// Every query over every prefix of a table stays inside the bytes (the
// sanitizer build checks the reads; each prefix is its own allocation).
TEST(MathFragment, TruncatedTablesNeverReadPastTheEnd) {
    KernGlyphs k = kern_glyphs();
    KernSpec spec{k.main, {}, {}};
    // Index 1 is the top right corner, the one queried through the enum below.
    spec.heights[1] = {100, 300};
    spec.values[1] = {-10, -20, -30};
    // After the kerns come the minimum overlap of 20, the vertical constructions and the
    // horizontal ones. The first part glyph appears in both lists with different variants, so
    // mixing up the axes would show in the checks at the end.
    std::vector<uint8_t> full = math_table(
        {spec}, 20,
        {{k.first,
          {{k.middle, 500}},
          std::vector<PartSpec>{{k.first, 0, 50, 400, false}, {k.middle, 50, 50, 400, true}}}},
        {{k.first, {{k.last, 700}}, std::nullopt}});
    std::size_t answers = 0;
    // The range takes in the empty prefix and the complete table, so offsets are cut off at each
    // possible byte.
    for (std::size_t n = 0; n <= full.size(); ++n) {
        std::vector<uint8_t> prefix(full.begin(), full.begin() + n);
        // Asks for no spare capacity, since a read just past the end could otherwise land in
        // memory the vector still owns and go unnoticed.
        prefix.shrink_to_fit();
        MathTableView view(prefix);
        for (uint16_t id : {k.main, k.first, k.middle}) {
            // A cut table may answer or not, so nothing is asserted for a single prefix. Adding up
            // the answers uses the results and shows at the end that some queries got through.
            answers += view.italics_correction(id).has_value();
            answers += view.top_accent_attachment(id).has_value();
            answers += view.is_extended_shape(id);
            answers += view.kern_at(id, Corner::top_right, 0.2, 1000).has_value();
            answers += view.min_connector_overlap().has_value();
            answers += view.construction(id, Axis::X).has_value();
            answers += view.construction(id, Axis::Y).has_value();
        }
    }
    MathTableView whole(full);
    // A height of 0.2 em is 200 units of 1000, between the limits 100 and 300, so the second value
    // applies. These checks on the complete table show that it was well formed and that the
    // prefixes were cut from something meaningful.
    EXPECT_EQ(whole.kern_at(k.main, Corner::top_right, 0.2, 1000), -20);
    EXPECT_EQ(whole.min_connector_overlap(), 20);
    EXPECT_EQ(whole.construction(k.first, Axis::Y)->assembly->parts.size(), 2u);
    EXPECT_EQ(whole.construction(k.first, Axis::X)->variants[0].glyph, k.last);
    EXPECT_GT(answers, 0u);
}

}  // namespace
}  // namespace quorel::layout
