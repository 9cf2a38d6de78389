// Paints and strokes as the writer receives them: solid colours, gradient
// stops and geometry, placement relative to the item or its container,
// tilings and dashes.
#include <gtest/gtest.h>

#include <cmath>

#include "paint.hpp"
#include "pdf_test_support.hpp"
#include "quorel/visualize/tiling.hpp"

namespace quorel::pdf {
namespace {

using namespace test;

// Members are initialised in declaration order, which matters here: context is built from doc and
// options, and page comes from writer, so each source has to be declared first. The state starts
// with two identity transforms and a 100 × 50 pt container, the box that parent-relative paints
// take their scale from.
struct PaintFixture : ::testing::Test {
    LaidOutDocument doc;
    PdfExportOptions options = pdf_default_options();
    ExportContext context{doc, options};
    pdfw::Document writer{pdfw::Settings{}};
    pdfw::Page page = writer.start_page({{100, 100}, std::nullopt});
    DrawState state{Transform::identity(), Transform::identity(), dims(100, 50)};

    // Reads the fixture's current state on each call, so a test can change state.transform between
    // conversions. Size is the item's own box and defaults to zero, which is enough for solid
    // colours and for paints placed by the container. It expects success, so a test of a failing
    // paint has to call convert_paint itself.
    ConvertedPaint convert(const Paint& paint, bool on_text, Dimensions size = {}) {
        auto out = convert_paint(context, paint, on_text, page.surface(), state, size);
        EXPECT_TRUE(out.has_value());
        return *out;
    }
};

const Color kRed = Color::rgb(1, 0, 0);
const Color kBlue = Color::rgb(0, 0, 1);

TEST_F(PaintFixture, SolidColoursKeepLumaAndCmykAndBecomeRgbOtherwise) {
    // Channels scale to bytes and round to nearest: 0.5 × 255 = 127.5 gives 128, and an alpha of
    // 0.25 × 255 = 63.75 gives 64.
    ConvertedPaint gray = convert(Color::luma(0.5f, 0.25f), false);
    EXPECT_EQ(std::get<pdfw::Color>(gray.paint), pdfw::Color::luma(128));
    EXPECT_EQ(gray.alpha, 64);

    // The same rounding per ink: 25.5 to 26, 51, 76.5 to 77, and 102. No alpha is passed for CMYK,
    // so the result is opaque.
    ConvertedPaint cmyk = convert(Color::cmyk(0.1f, 0.2f, 0.3f, 0.4f), false);
    EXPECT_EQ(std::get<pdfw::Color>(cmyk.paint), pdfw::Color::cmyk(26, 51, 77, 102));
    EXPECT_EQ(cmyk.alpha, 255);

    // Alpha travels beside the colour and is not multiplied into it: red stays 255 at half
    // opacity.
    ConvertedPaint half = convert(Color::rgb(1, 0, 0, 0.5f), false);
    EXPECT_EQ(std::get<pdfw::Color>(half.paint), pdfw::Color::rgb(255, 0, 0));
    EXPECT_EQ(half.alpha, 128);

    // The same pure red written in five other spaces. Green and blue may be off by one because the
    // conversions are in floating point and are rounded to bytes afterwards.
    for (Color c : {Color::oklab(0.627955f, 0.224863f, 0.125846f), Color::hsl(0, 1, 0.5f),
                    Color::hsv(0, 1, 1), Color::linear_rgb(1, 0, 0),
                    Color::oklch(0.627955f, 0.257683f, 29.2339f)}) {
        ConvertedPaint rgb = convert(c, false);
        const auto& color = std::get<pdfw::Color>(rgb.paint);
        EXPECT_EQ(color.kind, pdfw::Color::Kind::Rgb);
        EXPECT_EQ(color.c[0], 255);
        EXPECT_LE(color.c[1], 1);
        EXPECT_LE(color.c[2], 1);
    }
}

TEST_F(PaintFixture, HueSpacesAreSampledAndOthersLeftToTheWriter) {
    const std::vector<GradientStop> stops{{kRed, Ratio::zero()}, {kBlue, Ratio::one()}};
    auto oklch = convert(linear_gradient(stops, ColorSpace::Oklch), false, dims(10, 10));
    // This reference points into oklch, so the converted paint has to stay in a named variable
    // while the stops are read.
    const auto& sampled = std::get<pdfw::LinearGradient>(oklch.paint).stops;
    // Indices 1 to 33 hold samples 1/32 apart, so index 17 lies at 16/32 = 0.5. One further stop
    // at each end makes 35. The size is asserted fatally because the indexing below relies on it.
    ASSERT_EQ(sampled.size(), 35u);
    EXPECT_FLOAT_EQ(sampled[1].offset, 0.0f);
    EXPECT_FLOAT_EQ(sampled[17].offset, 0.5f);
    EXPECT_FLOAT_EQ(sampled[33].offset, 1.0f);
    EXPECT_EQ(oklch.alpha, 255);

    // The same two stops in sRGB pass through unsampled, as the writer can interpolate between
    // them itself.
    auto srgb = convert(linear_gradient(stops, ColorSpace::Srgb), false, dims(10, 10));
    const auto& plain = std::get<pdfw::LinearGradient>(srgb.paint).stops;
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].color, pdfw::Color::rgb(255, 0, 0));
    EXPECT_EQ(plain[1].color, pdfw::Color::rgb(0, 0, 255));
}

TEST_F(PaintFixture, RadialGeometryIsTheGradientsOwn) {
    auto record = make_rc<RadialGradient>();
    const std::vector<GradientStop> stops{{kRed, Ratio::zero()}, {kBlue, Ratio::one()}};
    record.make_mut().stops = SharedVector<GradientStop>(std::span<const GradientStop>(stops));
    record.make_mut().space = ColorSpace::Hsl;
    record.make_mut().focal_center = {Ratio::from(0.25), Ratio::from(0.75)};
    record.make_mut().focal_radius = Ratio::from(0.1);
    // Taken by value, since the converted paint is a temporary that is gone after this statement.
    auto out = std::get<pdfw::RadialGradient>(
        convert(Gradient(std::move(record)), false, dims(20, 10)).paint);
    // Centre and radius were not set above, so these are the record's defaults. Geometry stays in
    // fractions of the box, and the transform alone carries the 20 × 10 pt size.
    EXPECT_FLOAT_EQ(out.center.x, 0.5f);
    EXPECT_FLOAT_EQ(out.radius, 0.5f);
    EXPECT_FLOAT_EQ(out.focal.x, 0.25f);
    EXPECT_FLOAT_EQ(out.focal.y, 0.75f);
    EXPECT_FLOAT_EQ(out.focal_radius, 0.1f);
    EXPECT_FLOAT_EQ(out.transform.sx, 20.0f);
    EXPECT_FLOAT_EQ(out.transform.sy, 10.0f);
    EXPECT_EQ(out.stops.size(), 35u);
}

TEST_F(PaintFixture, StopsAreCmykOnlyWhenAllAre) {
    const Color cyan = Color::cmyk(1, 0, 0, 0), magenta = Color::cmyk(0, 1, 0, 0);
    auto cmyk = convert(linear_gradient({{cyan, Ratio::zero()}, {magenta, Ratio::one()}}), false,
                        dims(1, 1));
    for (const auto& stop : std::get<pdfw::LinearGradient>(cmyk.paint).stops) {
        EXPECT_EQ(stop.color.kind, pdfw::Color::Kind::Cmyk);
        EXPECT_EQ(stop.opacity, 1.0f);
    }
    EXPECT_EQ(std::get<pdfw::LinearGradient>(cmyk.paint).stops[0].color,
              pdfw::Color::cmyk(255, 0, 0, 0));

    // A single RGB stop turns the whole gradient to RGB, the cyan stop included. Opacity is kept
    // per stop: cyan stays at 1, while 0.5 becomes 128/255.
    auto mixed =
        convert(linear_gradient({{cyan, Ratio::zero()}, {Color::rgb(1, 0, 0, 0.5f), Ratio::one()}}),
                false, dims(1, 1));
    const auto& stops = std::get<pdfw::LinearGradient>(mixed.paint).stops;
    EXPECT_EQ(stops[0].color.kind, pdfw::Color::Kind::Rgb);
    EXPECT_EQ(stops[0].opacity, 1.0f);
    EXPECT_FLOAT_EQ(stops[1].opacity, 128.0f / 255.0f);
}

TEST_F(PaintFixture, ConicStopsAreMixedInStepsOfTheirSpace) {
    auto conic = [&](std::vector<GradientStop> stops, ColorSpace space) {
        auto record = make_rc<ConicGradient>();
        record.make_mut().stops = SharedVector<GradientStop>(std::span<const GradientStop>(stops));
        record.make_mut().space = space;
        auto out = convert(Gradient(std::move(record)), false, dims(10, 10));
        return std::get<pdfw::SweepGradient>(out.paint);
    };
    auto srgb = conic({{kRed, Ratio::zero()}, {kBlue, Ratio::one()}}, ColorSpace::Srgb);
    // Twenty steps of 0.05 run from index 0 to index 20, and one closing stop makes 22. Index 10
    // is therefore the midpoint, where red and blue mix to 128 each.
    ASSERT_EQ(srgb.stops.size(), 22u);
    EXPECT_FLOAT_EQ(srgb.stops[1].offset, 0.05f);
    EXPECT_EQ(srgb.stops[20].offset, 1.0f);
    EXPECT_EQ(srgb.stops[20].color, pdfw::Color::rgb(0, 0, 255));
    EXPECT_EQ(srgb.stops[10].color, pdfw::Color::rgb(128, 0, 128));
    EXPECT_EQ(srgb.start_angle, 0.0f);
    EXPECT_EQ(srgb.end_angle, 360.0f);
    // Mirrored in x about the centre (5 pt, 5 pt).
    EXPECT_FLOAT_EQ(srgb.center.x, 5.0f);
    // With sx = -1 and tx = 10, x maps to 10 - x: 2 goes to 8 and the centre 5 stays put. Unlike
    // the radial case, the centre here is in points, not fractions.
    EXPECT_FLOAT_EQ(srgb.transform.sx, -1.0f);
    EXPECT_FLOAT_EQ(srgb.transform.tx, 10.0f);

    // Step counts depend on the colours and the space. Two equal colours take 4 steps, plus the
    // same two extra stops; the Oklch pair below takes 200 steps plus two.
    EXPECT_EQ(conic({{kRed, Ratio::zero()}, {kRed, Ratio::one()}}, ColorSpace::Srgb).stops.size(),
              6u);
    EXPECT_EQ(conic({{kRed, Ratio::zero()}, {kBlue, Ratio::one()}}, ColorSpace::Oklch).stops.size(),
              202u);
    // Neighbours at one offset add nothing between them.
    EXPECT_EQ(conic({{kRed, Ratio::zero()}, {kBlue, Ratio::zero()}, {kRed, Ratio::one()}},
                    ColorSpace::Srgb)
                  .stops.size(),
              23u);
}

TEST_F(PaintFixture, PlacementFollowsTheItemOrItsContainer) {
    // Moves the item inside its container. A container-relative paint has to undo this move, hence
    // the negative offsets expected below.
    state.transform = Transform::translate(pt(10), pt(20));
    const Gradient automatic = linear_gradient({{kRed, Ratio::zero()}, {kBlue, Ratio::one()}});

    // On text, automatic means the container: 100 × 50 pt laid back over the item.
    auto on_text = std::get<pdfw::LinearGradient>(convert(automatic, true).paint).transform;
    EXPECT_FLOAT_EQ(on_text.sx, 100.0f);
    EXPECT_FLOAT_EQ(on_text.sy, 50.0f);
    EXPECT_FLOAT_EQ(on_text.tx, -10.0f);
    EXPECT_FLOAT_EQ(on_text.ty, -20.0f);

    // On a shape, the shape's own box.
    auto on_shape =
        std::get<pdfw::LinearGradient>(convert(automatic, false, dims(30, 40)).paint).transform;
    EXPECT_FLOAT_EQ(on_shape.sx, 30.0f);
    EXPECT_FLOAT_EQ(on_shape.sy, 40.0f);
    // A paint relative to the shape ignores the item's translation, so nothing is undone.
    EXPECT_FLOAT_EQ(on_shape.tx, 0.0f);

    // Self on text is a 1 pt square; a horizontal line is 1 pt high.
    const Gradient self =
        linear_gradient({{kRed, Ratio::zero()}, {kBlue, Ratio::one()}}, ColorSpace::Srgb,
                        Angle::zero(), Smart<RelativePlacement>::of(RelativePlacement::Self_));
    auto square = std::get<pdfw::LinearGradient>(convert(self, true).paint).transform;
    EXPECT_FLOAT_EQ(square.sx, 1.0f);
    EXPECT_FLOAT_EQ(square.sy, 1.0f);
    // A height of zero would collapse the gradient's map to a line, so the zero side is widened to
    // 1 while the 60 pt width is kept.
    auto line =
        std::get<pdfw::LinearGradient>(convert(automatic, false, dims(60, 0)).paint).transform;
    EXPECT_FLOAT_EQ(line.sx, 60.0f);
    EXPECT_FLOAT_EQ(line.sy, 1.0f);

    // A map that cannot be undone places a parent-relative paint without a base.
    state.transform =
        Transform{Ratio::zero(), Ratio::zero(), Ratio::one(), Ratio::zero(), pt(0), pt(0)};
    auto flat = std::get<pdfw::LinearGradient>(convert(automatic, true).paint).transform;
    // Three of the four linear entries are zero, so the determinant is zero and no inverse exists.
    // The container's 100 × 50 scale still applies, without the usual step back over the item.
    EXPECT_FLOAT_EQ(flat.sx, 100.0f);
    EXPECT_FLOAT_EQ(flat.sy, 50.0f);
}

TEST_F(PaintFixture, LinearGeometryByQuadrant) {
    struct Case {
        double degrees;
        pdfw::Point start, end;
    };
    // The start corner depends on the quadrant: (0,0), (1,0), (1,1), then (0,1). A right angle
    // belongs to the quadrant it closes, so 90 still starts at (0,0) and 180 at (1,0). The line's
    // length is |sin| + |cos|: at 45 degrees that is about 1.414, which reaches exactly the
    // opposite corner (1,1).
    const Case cases[] = {
        {0, {0, 0}, {1, 0}},   {90, {0, 0}, {0, 1}}, {180, {1, 0}, {0, 0}},
        {270, {1, 1}, {1, 0}}, {45, {0, 0}, {1, 1}}, {315, {0, 1}, {1, 0}},
    };
    for (const Case& c : cases) {
        const Gradient g = linear_gradient({{kRed, Ratio::zero()}, {kBlue, Ratio::one()}},
                                           ColorSpace::Srgb, Angle::deg(c.degrees));
        auto out = std::get<pdfw::LinearGradient>(convert(g, false, dims(10, 10)).paint);
        // A tolerance is needed because sine and cosine of these angles are not exact, and the
        // degrees are streamed to show which case failed.
        EXPECT_NEAR(out.start.x, c.start.x, 1e-5) << c.degrees;
        EXPECT_NEAR(out.start.y, c.start.y, 1e-5) << c.degrees;
        EXPECT_NEAR(out.end.x, c.end.x, 1e-5) << c.degrees;
        EXPECT_NEAR(out.end.y, c.end.y, 1e-5) << c.degrees;
    }
}

TEST_F(PaintFixture, StrokesCarryWidthCapJoinAndDash) {
    FixedStroke stroke;
    stroke.paint = Color::rgb(0, 0, 1, 0.5f);
    stroke.thickness = pt(2.5);
    stroke.cap = StrokeCap::Round;
    stroke.join = StrokeJoin::Bevel;
    stroke.miter_limit = 3.0;
    auto plain = convert_stroke(context, stroke, false, page.surface(), state, dims(10, 10));
    ASSERT_TRUE(plain);
    EXPECT_FLOAT_EQ(plain->width, 2.5f);
    EXPECT_EQ(plain->cap, pdfw::LineCap::Round);
    EXPECT_EQ(plain->join, pdfw::LineJoin::Bevel);
    EXPECT_FLOAT_EQ(plain->miter_limit, 3.0f);
    // Opacity passes through a byte on the way, so 0.5 arrives as 128/255, about 0.502, and not as
    // 0.5.
    EXPECT_FLOAT_EQ(plain->opacity, 128.0f / 255.0f);
    EXPECT_FALSE(plain->dash);

    // Two dash lengths followed by the phase, which comes out as the writer's offset.
    stroke.dash = FixedDashPattern{{pt(2), pt(1)}, pt(1)};
    auto dashed = convert_stroke(context, stroke, false, page.surface(), state, dims(10, 10));
    ASSERT_TRUE(dashed && dashed->dash);
    EXPECT_EQ(dashed->dash->lengths, (std::vector<float>{2, 1}));
    EXPECT_FLOAT_EQ(dashed->dash->offset, 1.0f);
}

TEST_F(PaintFixture, TilingStepsAreSizePlusSpacing) {
    Frame tile = Frame::hard(dims(10, 20));
    frame_push_item(tile, at(0, 0), shape_item(dims(5, 5), Paint(kRed)));
    auto out = convert(make_tiling(tile, dims(5, 0), Smart<RelativePlacement>::automatic()), false,
                       dims(50, 50));
    const auto& pattern = std::get<pdfw::TilingPattern>(out.paint);
    // The pattern repeats every 10 + 5 = 15 pt across and 20 + 0 = 20 pt down. Its transform is
    // the identity because the fixture's state was left unmoved.
    EXPECT_FLOAT_EQ(pattern.x_step, 15.0f);
    EXPECT_FLOAT_EQ(pattern.y_step, 20.0f);
    EXPECT_TRUE(pattern.transform.is_identity());
    EXPECT_EQ(out.alpha, 255);
}

TEST_F(PaintFixture, AFailingTilingBodyFailsThePaint) {
    Frame tile = Frame::hard(dims(10, 10));
    // The tile holds one glyph run whose font cannot be processed. The error arises while the
    // tile's content is drawn and has to come back through convert_paint rather than be dropped.
    frame_push_item(tile, at(0, 8),
                    FrameEntry(shaped("x", 8, Color::luma(0), font_with_short_head())));
    auto out = convert_paint(context, make_tiling(tile, {}, Smart<RelativePlacement>::automatic()),
                             false, page.surface(), state, dims(10, 10));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error()[0].message.view(), "failed to process font `\"DejaVu Sans\"`");
}

TEST(GradientStop, PushesRgbWithOpacityOrOpaqueCmyk) {
    std::vector<pdfw::GradientStop> stops;
    push_gradient_stop(false, stops, Color::rgb(1, 0, 0, 0.5f), 0.0);
    // With the CMYK flag set, the stop's alpha of 0.5 is dropped and the opacity is 1, even though
    // the input colour is RGB.
    push_gradient_stop(true, stops, Color::rgb(1, 0, 0, 0.5f), 1.0);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0].color, pdfw::Color::rgb(255, 0, 0));
    EXPECT_NEAR(stops[0].opacity, 0.502, 1e-3);
    EXPECT_EQ(stops[0].offset, 0.0f);
    EXPECT_EQ(stops[1].color.kind, pdfw::Color::Kind::Cmyk);
    EXPECT_EQ(stops[1].opacity, 1.0f);
    EXPECT_EQ(stops[1].offset, 1.0f);
}

}  // namespace
}  // namespace quorel::pdf
