/*
 * Checks the colour type itself: hue reduction, byte packing, conversion between the eight spaces,
 * and equality. A Color keeps its kind and four floats exactly as given; range and hue rules apply
 * only when it is read or converted, and they differ from one path to the next. Some conversions
 * clamp and others let out-of-range values through, so the tests pin each path separately. CMYK is
 * asymmetric: going to ink uses plain formulas, while coming from ink goes through a colour
 * profile and yields byte-sized steps.
 */
#include "quorel/visualize/color.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quorel {
namespace {

// All four slots are compared, including those a kind leaves unused, such as the last two of Luma.
void expect_components(const Color& c, ColorKind kind, std::array<float, 4> want,
                       float tolerance = 1e-6f) {
    EXPECT_EQ(c.kind, kind);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(c.c[i], want[i], tolerance) << "component " << i;
}

TEST(Color, HueNormalisation) {
    // The result lies in the range from 0 up to but not including 360, so a full turn becomes 0.
    // Large values are reduced too: 1000000 - 2777 * 360 = 280.
    struct Case {
        float in, out;
    } cases[] = {{-30, 330}, {360, 0}, {540, 180}, {-180, 180}, {725, 5}, {0, 0}, {1e6f, 280}};
    for (auto [in, out] : cases) EXPECT_FLOAT_EQ(normalize_hue(in), out) << in;
}

// Equal colours hash equally: a hue just below 0 compares equal to 0 and
// must feed the same component.
TEST(Color, HuesThatCompareEqualFeedOneComponent) {
    // Neighbouring floats near 360 are about 0.00003 apart, so -1e-6 + 360 rounds to exactly 360
    // and must be folded to 0 a second time. The list also holds negative zero, whole turns in
    // both directions and a subnormal value.
    const float hues[] = {-1e-6f, -0.0f, 360.0f, 720.0f, 1e-40f, -360.0f};
    for (float hue : hues) {
        EXPECT_TRUE(color_eq(Color::hsl(hue, 0.5f, 0.5f), Color::hsl(0, 0.5f, 0.5f))) << hue;
        EXPECT_EQ(color_components4(Color::hsv(hue, 0.5f, 0.5f)),
                  color_components4(Color::hsv(0, 0.5f, 0.5f)))
            << hue;
        // Compares the bit pattern because -0.0 == 0.0 is true, yet the two would hash
        // differently. Only positive zero has all bits clear.
        EXPECT_EQ(std::bit_cast<uint32_t>(color_components4(Color::oklch(0.5f, 0.1f, hue))[2]), 0u)
            << hue;
    }
}

TEST(Color, Components4NormaliseHuesAndSpreadGrey) {
    // Grey fills the three colour slots with its one value and moves alpha from slot 1 to slot 3.
    EXPECT_EQ(color_components4(Color::luma(0.5f, 0.8f)),
              (std::array<float, 4>{0.5f, 0.5f, 0.5f, 0.8f}));
    EXPECT_FLOAT_EQ(color_components4(Color::oklch(0.5f, 0.1f, -30)).at(2), 330);
    EXPECT_FLOAT_EQ(color_components4(Color::hsv(725, 0.2f, 0.3f)).at(0), 5);
    // Stored hues stay as written.
    EXPECT_EQ(Color::hsl(-30, 0.5f, 0.5f).c[0], -30);
}

TEST(Color, Rgba8PacksBytesFromTheLowestUp) {
    // The first component goes into the lowest byte and alpha into the highest; 0.5 * 255 = 127.5
    // becomes 128.
    EXPECT_EQ(color_to_rgba8(Color::rgb(0.5f, 0, 1, 1)), 128u | 0u << 8 | 255u << 16 | 255u << 24);
    // Out-of-range channels clamp and NaN counts as 0, so only the lowest byte is set, and the
    // packed value is 255.
    EXPECT_EQ(color_to_rgba8(Color::rgb(1.2f, -0.1f, NAN, 0)), 255u);
    // Packs inks as they are: it never converts.
    EXPECT_EQ(color_to_rgba8(Color::cmyk(0, 1, 0, 0.5f)), 0u | 255u << 8 | 0u << 16 | 128u << 24);
    EXPECT_EQ(color_to_rgba8(Color::luma(0.2f, 1)), 51u | 51u << 8 | 51u << 16 | 255u << 24);
}

TEST(Color, SpacesAndKinds) {
    // Relies on the eight spaces having the values 0 to 7. A new space needs a higher bound here
    // and in the CMYK loop further down.
    for (int i = 0; i < 8; ++i) {
        auto space = static_cast<ColorSpace>(i);
        Color c = color_to_space(Color::rgb(0.2f, 0.4f, 0.6f), space);
        EXPECT_EQ(c.kind, color_kind_of(space));
        EXPECT_EQ(color_space_of(c), space);
    }
    EXPECT_TRUE(is_hue_space(ColorSpace::Oklch));
    EXPECT_TRUE(is_hue_space(ColorSpace::Hsv));
    EXPECT_FALSE(is_hue_space(ColorSpace::Oklab));
    EXPECT_EQ(color_space_path(ColorSpace::LinearRgb), "color.linear-rgb");
    EXPECT_EQ(color_space_function_name(ColorSpace::LinearRgb), "linear-rgb");
    EXPECT_EQ(color_space_debug_name(ColorSpace::D65Gray), "D65Gray");
}

TEST(ColorConversion, OwnSpaceIsUnchangedEvenOutOfRange) {
    // The values lie outside the usual ranges on purpose: a conversion into a colour's own space
    // must return the stored numbers without clamping them or reducing the hue.
    const Color colors[] = {Color::luma(1.5f, -1),           Color::oklab(2, 0.5f, -0.5f, 3),
                            Color::oklch(-1, -0.2f, 800, 2), Color::rgb(2, -1, 0.5f, 7),
                            Color::linear_rgb(-3, 4, 0, 1),  Color::cmyk(2, -1, 0, 9),
                            Color::hsl(-400, 2, 3, 4),       Color::hsv(1e6f, -1, 2, 0)};
    for (const Color& c : colors) {
        Color same = color_to_space(c, color_space_of(c));
        EXPECT_EQ(same.kind, c.kind);
        EXPECT_EQ(same.c, c.c);
    }
}

TEST(ColorConversion, GreyPaths) {
    expect_components(color_to_rgb(Color::luma(0.5f, 0.4f)), ColorKind::Rgb,
                      {0.5f, 0.5f, 0.5f, 0.4f});
    Color linear = color_to_linear_rgb(Color::luma(0.5f));
    // The sRGB decoding curve gives ((0.5 + 0.055) / 1.055) ^ 2.4, about 0.214.
    EXPECT_NEAR(linear.c[0], 0.214f, 1e-3f);
    EXPECT_EQ(linear.c[0], linear.c[2]);
    // The grey path's own matrices bring grey to Oklab and back.
    for (float l : {0.0f, 0.25f, 0.5f, 1.0f}) {
        Color lab = color_to_oklab(Color::luma(l));
        // Only b is checked here for being near zero; L is tested by converting back to grey on
        // the next line.
        EXPECT_NEAR(lab.c[1], 0, 1e-4f);
        EXPECT_NEAR(color_to_luma(lab).c[0], l, 1e-5f) << l;
    }
    EXPECT_NEAR(color_to_luma(Color::oklab(1, 0, 0)).c[0], 1, 1e-5f);
    EXPECT_NEAR(color_to_luma(Color::rgb(0.5f, 0.5f, 0.5f)).c[0], 0.5f, 1e-5f);
    Color luma = color_to_luma(Color::rgb(1, 0, 0, 0.3f));
    // Grey keeps the luminance of the colour: red has Y = 0.2127, which the sRGB curve encodes as
    // about 0.498. An average of the channels would give 0.333.
    EXPECT_NEAR(luma.c[0], 0.4984f, 1e-3f);
    EXPECT_FLOAT_EQ(luma.c[1], 0.3f);
    EXPECT_EQ(luma.c[2], 0.0f);
}

TEST(ColorConversion, OklabAndOklch) {
    Color white = color_to_oklab(Color::rgb(1, 1, 1));
    EXPECT_NEAR(white.c[0], 1, 1e-4f);
    EXPECT_NEAR(white.c[1], 0, 1e-4f);
    // Published reference: sRGB red is Oklab (0.627955, 0.224863, 0.125846).
    expect_components(color_to_oklab(Color::rgb(1, 0, 0)), ColorKind::Oklab,
                      {0.627955f, 0.224863f, 0.125846f, 1}, 1e-4f);
    Color lch = color_to_oklch(Color::rgb(1, 0, 0));
    // Chroma is the length of the a and b pair, sqrt(0.224863^2 + 0.125846^2) = 0.25768, and the
    // hue is its angle in degrees.
    EXPECT_NEAR(lch.c[1], 0.257683f, 1e-4f);
    EXPECT_NEAR(lch.c[2], 29.2339f, 1e-2f);
    expect_components(color_to_rgb(lch), ColorKind::Rgb, {1, 0, 0, 1}, 1e-4f);
    // Rule of the polar form: positive a gives hue 0, positive b gives 90.
    EXPECT_NEAR(color_to_oklch(Color::oklab(0.5f, 0.1f, 0)).c[2], 0, 1e-4f);
    EXPECT_NEAR(color_to_oklch(Color::oklab(0.5f, 0, 0.1f)).c[2], 90, 1e-4f);
    // Negative chroma counts as 0.
    Color negative = color_to_rgb(Color::oklch(0.6f, -0.3f, 40));
    Color zero = color_to_rgb(Color::oklch(0.6f, 0, 40));
    // Exact equality, since a negative chroma must be replaced by 0 before any arithmetic.
    // Otherwise -0.3 would act as the opposite hue.
    EXPECT_EQ(negative.c, zero.c);
    // Oklch to Oklab clamps L and alpha but not a and b.
    expect_components(color_to_oklab(Color::oklch(1.5f, 0.5f, 0, 2)), ColorKind::Oklab,
                      {1, 0.5f, 0, 1});
}

TEST(ColorConversion, HslAndHsv) {
    Color hsl = color_to_hsl(Color::rgb(1, 0, 0.5f));
    // With red the largest channel the hue is 60 * (0 - 0.5) / 1 = -30. It is stored like that,
    // and only reading it through color_components4 gives 330.
    EXPECT_FLOAT_EQ(hsl.c[0], -30);
    EXPECT_FLOAT_EQ(color_components4(hsl)[0], 330);
    EXPECT_FLOAT_EQ(color_to_hsv(Color::rgb(1, 0, 0.5f)).c[0], -30);
    expect_components(hsl, ColorKind::Hsl, {-30, 1, 0.5f, 1});
    // Blue is the largest channel: value 0.8, saturation (0.8 - 0.2) / 0.8 = 0.75, hue 60 * (4 +
    // (0.2 - 0.4) / 0.6) = 220.
    expect_components(color_to_hsv(Color::rgb(0.2f, 0.4f, 0.8f, 0.5f)), ColorKind::Hsv,
                      {220, 0.75f, 0.8f, 0.5f});
    expect_components(color_to_rgb(Color::hsl(0, 1, 0.5f)), ColorKind::Rgb, {1, 0, 0, 1});
    expect_components(color_to_rgb(Color::hsv(240, 1, 1)), ColorKind::Rgb, {0, 0, 1, 1});
    // Lightness 0.25 at full saturation gives a channel spread of 0.5, so green reaches 0.5 and
    // the others stay at 0.
    expect_components(color_to_rgb(Color::hsl(120, 1, 0.25f)), ColorKind::Rgb, {0, 0.5f, 0, 1});
    // Whole turns and negative hues.
    EXPECT_EQ(color_to_rgb(Color::hsl(720, 0.5f, 0.5f)).c,
              color_to_rgb(Color::hsl(0, 0.5f, 0.5f)).c);
    // Exact equality again: the hue is reduced to 240 before the channels are computed.
    EXPECT_EQ(color_to_rgb(Color::hsl(-120, 1, 0.5f)).c, color_to_rgb(Color::hsl(240, 1, 0.5f)).c);
    // A tiny negative hue rounds up to 360 and is read as sector 0.
    expect_components(color_to_rgb(Color::hsv(-1e-9f, 1, 1)), ColorKind::Rgb, {1, 0, 0, 1});
    // Between HSL and HSV.
    expect_components(color_to_hsl(Color::hsv(10, 0.5f, 0)), ColorKind::Hsl, {10, 0, 0, 1});
    // Value is 0.5 + 1 * 0.5 = 1 and saturation 2 * (1 - 0.5 / 1) = 1. The next line goes the
    // other way. The hue is carried over unchanged, even for the black colour above, where it has
    // no visible effect.
    expect_components(color_to_hsv(Color::hsl(10, 1, 0.5f)), ColorKind::Hsv, {10, 1, 1, 1});
    expect_components(color_to_hsl(Color::hsv(10, 1, 1)), ColorKind::Hsl, {10, 1, 0.5f, 1});
    // Grey has no hue, so 0 is used for it, with saturation 0 and the grey level as lightness.
    expect_components(color_to_hsl(Color::luma(0.3f, 0.5f)), ColorKind::Hsl, {0, 0, 0.3f, 0.5f});
}

TEST(ColorConversion, ClampingFollowsThePath) {
    // Linear to sRGB does not clamp.
    EXPECT_NEAR(color_to_rgb(Color::linear_rgb(2, 0, 0, 1)).c[0], 1.353f, 1e-3f);
    // Oklab to sRGB clamps.
    Color out = color_to_rgb(Color::oklab(0.7f, 0.4f, 0.0f));
    // An a value of 0.4 at this lightness lies outside sRGB, so without the clamp a channel would
    // leave the range from 0 to 1.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(out.c[i] >= 0 && out.c[i] <= 1);
    // sRGB to linear clamps; linear to HSV reads the unclamped encoding.
    EXPECT_EQ(color_to_linear_rgb(Color::rgb(1.5f, -0.5f, 0)).c[0], 1);
    // Both ends are clamped before decoding: 1.5 becomes 1 and -0.5 becomes 0.
    EXPECT_EQ(color_to_linear_rgb(Color::rgb(1.5f, -0.5f, 0)).c[1], 0);
    // Negative decoded channels stay negative on the way to Oklab.
    EXPECT_LT(color_to_oklab(Color::rgb(-0.5f, 0, 0)).c[1], 0);
}

TEST(ColorConversion, ToCmyk) {
    expect_components(color_to_cmyk(Color::rgb(1, 0, 0)), ColorKind::Cmyk, {0, 1, 1, 0});
    // With key at 1 the formula would divide by 1 - key = 0, so black needs a case of its own with
    // the other inks at 0.
    expect_components(color_to_cmyk(Color::rgb(0, 0, 0)), ColorKind::Cmyk, {0, 0, 0, 1});
    // Key is 1 - 0.5 = 0.5 and magenta (0.5 - 0.25) / 0.5 = 0.5. Alpha 0.1 is lost, as slot 3 now
    // holds key.
    expect_components(color_to_cmyk(Color::rgb(0.5f, 0.25f, 0.5f, 0.1f)), ColorKind::Cmyk,
                      {0, 0.5f, 0, 0.5f});
    // Grey has its own path to ink: its black mixes all four inks, whereas sRGB black above uses
    // key alone.
    expect_components(color_to_cmyk(Color::luma(0)), ColorKind::Cmyk, {0.75f, 0.68f, 0.67f, 0.90f});
    expect_components(color_to_cmyk(Color::luma(1)), ColorKind::Cmyk, {0, 0, 0, 0});
    expect_components(color_to_cmyk(Color::hsl(0, 1, 0.5f)), ColorKind::Cmyk, {0, 1, 1, 0});
}

TEST(ColorConversion, FromCmykThroughTheProfile) {
    // No ink is paper white; full key is near black; every result is opaque.
    Color paper = color_to_rgb(Color::cmyk(0, 0, 0, 0));
    // The bounds are loose because the exact colours come from the profile and not from a formula.
    for (int i = 0; i < 3; ++i) EXPECT_GT(paper.c[i], 0.9f);
    Color black = color_to_rgb(Color::cmyk(0, 0, 0, 1));
    for (int i = 0; i < 3; ++i) EXPECT_LT(black.c[i], 0.25f);
    Color red = color_to_rgb(Color::cmyk(0, 1, 1, 0));
    EXPECT_GT(red.c[0], 0.8f);
    EXPECT_LT(red.c[1], 0.3f);
    EXPECT_LT(red.c[2], 0.3f);
    // Channels are bytes / 255.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::round(red.c[i] * 255) / 255, red.c[i]);
    // Converts from ink into every space. CMYK itself is left out of the alpha check, as its
    // fourth slot is key.
    for (int i = 0; i < 8; ++i) {
        Color c = color_to_space(Color::cmyk(0.2f, 0.3f, 0.4f, 0.1f), static_cast<ColorSpace>(i));
        if (c.kind != ColorKind::Cmyk) {
            EXPECT_EQ(c.alpha(), 1.0f) << i;
        }
    }
    // Inks round to bytes first: values outside [0, 1] clamp.
    EXPECT_EQ(color_to_rgb(Color::cmyk(-1, 2, 0, 0)).c, color_to_rgb(Color::cmyk(0, 1, 0, 0)).c);
}

// Linearised sRGB through the seven-decimal primaries, in 32-bit floats.
TEST(ColorConversion, SrgbToXyz) {
    // White sums each row of the matrix, and the rounded entries for Y add up to 1.0000001 rather
    // than 1. For the middle grey, 0.5 is decoded to 0.2140412 first, which is then its Y.
    struct Case {
        std::array<float, 3> in, out;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{1, 1, 1}, {0.95047f, 1.0000001f, 1.08883f}},
        {{1, 0, 0}, {0.4124564f, 0.2126729f, 0.0193339f}},
        {{0.5f, 0.5f, 0.5f}, {0.2034397f, 0.2140412f, 0.2330544f}},
    };
    for (const auto& [in, out] : cases) {
        auto xyz = srgb_to_xyz(in[0], in[1], in[2]);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(xyz[i], out[i], 1e-7f) << in[0] << " component " << i;
    }
    // The linear branch includes its bound.
    EXPECT_NEAR(srgb_to_xyz(0.04045f, 0.04045f, 0.04045f)[1], 0.0031308f, 1e-7f);
    // The luma of an HSL or HSV colour keeps its Y.
    const Color hsl = color_to_hsl(Color::rgb(0.2f, 0.6f, 0.4f, 1.0f));
    const float y = srgb_to_xyz(0.2f, 0.6f, 0.4f)[1];
    // The sRGB encoding curve: linear up to 0.0031308 and a power curve above. Writing it out here
    // gives an expected value that doesn't depend on the conversion code.
    const float encoded = y <= 0.0031308f ? y * 12.92f : std::pow(y, 1 / 2.4f) * 1.055f - 0.055f;
    EXPECT_NEAR(color_to_luma(hsl).c[0], encoded, 1e-5f);
}

TEST(ColorEquality, ByKindAndRule) {
    // Rgb colours are equal when their bytes are: 0.502 * 255 is about 128.01, the same byte as
    // 128. Alpha counts for Rgb but not for Luma. Hues are compared after reduction, so 370 equals
    // 10. Other components are compared as floats, so 0.1 and 0.1000001 differ in CMYK, negative
    // zero equals zero and NaN doesn't equal itself. Different kinds are unequal even when they
    // show the same colour.
    struct Case {
        Color a, b;
        bool equal;
    } cases[] = {
        {Color::rgb(128 / 255.0f, 128 / 255.0f, 128 / 255.0f), Color::rgb(0.502f, 0.502f, 0.502f),
         true},
        {Color::luma(0.5f, 0.2f), Color::luma(0.5f, 1), true},
        {Color::rgb(1, 0, 0, 128 / 255.0f), Color::rgb(1, 0, 0), false},
        {Color::hsl(370, 0.5f, 0.5f), Color::hsl(10, 0.5f, 0.5f), true},
        {Color::oklch(0.5f, 0.1f, -30), Color::oklch(0.5f, 0.1f, 330), true},
        {Color::rgb(1, 0, 0), color_to_rgb(Color::hsl(0, 1, 0.5f)), true},
        {Color::rgb(1, 0, 0), Color::hsl(0, 1, 0.5f), false},
        {Color::oklab(0.5f, 0, 0), Color::oklab(0.5f, -0.0f, 0), true},
        {Color::oklab(NAN, 0, 0), Color::oklab(NAN, 0, 0), false},
        {Color::cmyk(0.1f, 0, 0, 0), Color::cmyk(0.1000001f, 0, 0, 0), false},
    };
    for (const auto& [a, b, equal] : cases) {
        EXPECT_EQ(color_eq(a, b), equal);
        // Equality must not depend on the order of its operands, so each pair is tested both ways.
        EXPECT_EQ(color_eq(b, a), equal);
    }
}

}  // namespace
}  // namespace quorel
