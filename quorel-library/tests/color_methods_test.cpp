/*
 * Checks the operations that derive one colour from another, such as lightening, negating,
 * rotating and mixing, and those that read a colour out as hex or as typed components. Operations
 * that take a colour space do their work there; negate and rotate then return the receiver's kind,
 * while mix returns the kind of the space it mixed in. Operations that can fail return a result
 * holding either a value or a ColorError, and the tests cover both sides. Stored hues may leave
 * the range from 0 to 360, so expected values such as 360 and 370 are deliberate.
 */
#include "quorel/visualize/color_methods.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quorel {
namespace {

// Compares all four slots even for kinds that use fewer. A Luma colour therefore needs 0 in its
// last two slots, which is why its expected values end in 0, 0.
void expect_components(const Color& c, ColorKind kind, std::array<float, 4> want,
                       float tolerance = 1e-6f) {
    EXPECT_EQ(c.kind, kind);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(c.c[i], want[i], tolerance) << "component " << i;
}

// Rotation angles are passed in radians; multiplying by this lets the tests write them in degrees.
constexpr double kDegree = std::numbers::pi / 180;

TEST(ColorMethods, LightenAndDarken) {
    const Color grey = Color::rgb(0.5f, 0.5f, 0.5f, 0.4f);
    // The factor is a share of the distance left to white: 0.5 + (1 - 0.5) * 0.5 = 0.75. Alpha
    // stays at 0.4.
    expect_components(color_lighten(grey, 0.5f), ColorKind::Rgb, {0.75f, 0.75f, 0.75f, 0.4f});
    expect_components(color_darken(grey, 0.5f), ColorKind::Rgb, {0.25f, 0.25f, 0.25f, 0.4f});
    // A negative factor turns each operation into the other, with exactly equal components.
    EXPECT_EQ(color_lighten(grey, -0.5f).c, color_darken(grey, 0.5f).c);
    EXPECT_EQ(color_darken(grey, -0.5f).c, color_lighten(grey, 0.5f).c);
    EXPECT_EQ(color_lighten(grey, 0).c, grey.c);
    // Ink runs the other way: lightening takes half of each ink away, 0.2 - 0.1 = 0.1, and
    // darkening below adds half of what is left to full, 0.2 + 0.8 * 0.5 = 0.6.
    expect_components(color_lighten(Color::cmyk(0.2f, 0.2f, 0.2f, 0.2f), 0.5f), ColorKind::Cmyk,
                      {0.1f, 0.1f, 0.1f, 0.1f});
    expect_components(color_darken(Color::cmyk(0.2f, 0.2f, 0.2f, 0.2f), 0.5f), ColorKind::Cmyk,
                      {0.6f, 0.6f, 0.6f, 0.6f});
    // Only lightness-like components move; results clamp.
    expect_components(color_lighten(Color::oklch(0.5f, 0.1f, 30, 0.5f), 1), ColorKind::Oklch,
                      {1, 0.1f, 30, 0.5f});
    expect_components(color_lighten(Color::oklab(0.5f, -0.1f, 0.2f), 2), ColorKind::Oklab,
                      {1, -0.1f, 0.2f, 1});
    expect_components(color_darken(Color::hsl(30, 0.5f, 0.5f), 0.5f), ColorKind::Hsl,
                      {30, 0.5f, 0.25f, 1});
    expect_components(color_lighten(Color::luma(0.5f, 0.5f), 0.5f), ColorKind::Luma,
                      {0.75f, 0.5f, 0, 0});
}

TEST(ColorMethods, SaturateAndDesaturate) {
    auto grey = color_saturate(Color::luma(0.5f), 0.5f);
    // Luma has no saturation to change, so the call fails with a hint instead of returning the
    // colour as it was.
    ASSERT_FALSE(grey);
    EXPECT_EQ(grey.error(), (ColorError{"cannot saturate grayscale color",
                                        {"try converting your color to RGB first"}}));
    EXPECT_EQ(color_desaturate(Color::luma(0.5f), 0.5f).error(),
              (ColorError{"cannot desaturate grayscale color",
                          {"try converting your color to RGB first"}}));
    // Through HSV and back: red has value 1, so no saturation is white.
    expect_components(*color_desaturate(Color::rgb(1, 0, 0), 1), ColorKind::Rgb, {1, 1, 1, 1});
    // HSL is changed in place: 0.5 + (1 - 0.5) * 0.5 = 0.75, with hue and lightness untouched.
    expect_components(*color_saturate(Color::hsl(30, 0.5f, 0.4f), 0.5f), ColorKind::Hsl,
                      {30, 0.75f, 0.4f, 1});
    expect_components(*color_saturate(Color::hsv(30, 0.5f, 0.4f), -0.5f), ColorKind::Hsv,
                      {30, 0.25f, 0.4f, 1});
    // A factor of 2 would give 0.5 - 0.5 * 2 = -0.5, which is clamped to 0.
    expect_components(*color_desaturate(Color::hsv(30, 0.5f, 0.4f), 2), ColorKind::Hsv,
                      {30, 0, 0.4f, 1});
    // Oklab has no saturation component of its own, yet the result comes back as Oklab.
    EXPECT_EQ(color_saturate(Color::oklab(0.5f, 0.1f, 0), 0.2f)->kind, ColorKind::Oklab);
}

TEST(ColorMethods, OpacifyAndTransparentize) {
    EXPECT_EQ(color_opacify(Color::cmyk(0, 0, 0, 0), 0.5f).error().message,
              "CMYK does not have an alpha component");
    EXPECT_EQ(color_transparentize(Color::cmyk(0, 0, 0, 0), 0.5f).error().message,
              "CMYK does not have an alpha component");
    // Moves alpha by a share of the distance to opaque: 0.5 + 0.5 * 0.5 = 0.75.
    EXPECT_FLOAT_EQ(color_opacify(Color::rgb(1, 0, 0, 0.5f), 0.5f)->c[3], 0.75f);
    EXPECT_FLOAT_EQ(color_transparentize(Color::rgb(1, 0, 0, 1), 0.5f)->c[3], 0.5f);
    // Alpha sits in slot 1 for Luma and in slot 3 for Rgb. Here 1 - 1 * 1.5 is below 0 and is
    // clamped.
    EXPECT_FLOAT_EQ(color_transparentize(Color::luma(0.3f, 1), 1.5f)->c[1], 0);
    // A NaN factor leaves alpha as it was rather than spreading into it.
    EXPECT_FLOAT_EQ(color_transparentize(Color::luma(0.3f, 0.4f), NAN)->c[1], 0.4f);
    EXPECT_FLOAT_EQ(color_opacify(Color::luma(0.3f, 0.4f), 2)->c[0], 0.3f);
}

TEST(ColorMethods, Negate) {
    expect_components(color_negate(Color::rgb(1, 0, 0), ColorSpace::Srgb), ColorKind::Rgb,
                      {0, 1, 1, 1});
    // The first three inks become their complements, for example 1 - 0.2 = 0.8.
    expect_components(color_negate(Color::cmyk(0.2f, 0.3f, 0.4f, 0.5f), ColorSpace::Cmyk),
                      ColorKind::Cmyk, {0.8f, 0.7f, 0.6f, 0.5f});
    // The default works in Oklab and returns the receiver's kind.
    Color negated = color_negate(Color::rgb(1, 1, 1, 0.5f));
    // Lightness 1 becomes 0 while alpha is kept. The wider tolerance covers the rounding of the
    // trip into Oklab and back.
    expect_components(negated, ColorKind::Rgb, {0, 0, 0, 0.5f}, 1e-3f);
    expect_components(color_negate(Color::hsl(90, 0.5f, 0.5f), ColorSpace::Hsl), ColorKind::Hsl,
                      {270, 0.5f, 0.5f, 1});
    // Half a turn is added to the stored hue, -90 + 180 = 90. The Oklch case below reaches 360 and
    // isn't reduced to 0.
    expect_components(color_negate(Color::hsl(-90, 0.5f, 0.5f), ColorSpace::Hsl), ColorKind::Hsl,
                      {90, 0.5f, 0.5f, 1});
    expect_components(color_negate(Color::oklch(0.3f, 0.1f, 180), ColorSpace::Oklch),
                      ColorKind::Oklch, {0.7f, 0.1f, 360, 1});
    expect_components(color_negate(Color::luma(0.25f), ColorSpace::D65Gray), ColorKind::Luma,
                      {0.75f, 1, 0, 0});
}

TEST(ColorMethods, Rotate) {
    EXPECT_EQ(color_rotate(Color::rgb(1, 0, 0), 20 * kDegree, ColorSpace::Srgb).error().message,
              "this colorspace does not support hue rotation");
    auto rotated = color_rotate(Color::hsl(350, 0.5f, 0.5f), 20 * kDegree, ColorSpace::Hsl);
    // The stored hue is the plain sum 350 + 20; only color_components4 reduces it, to 10.
    EXPECT_FLOAT_EQ(rotated->c[0], 370);
    EXPECT_FLOAT_EQ(color_components4(*rotated)[0], 10);
    // Red turned by 120 degrees in HSV is green, back in RGB.
    expect_components(*color_rotate(Color::rgb(1, 0, 0), 120 * kDegree, ColorSpace::Hsv),
                      ColorKind::Rgb, {0, 1, 0, 1}, 1e-5f);
    // Oklab has no hue either, but the default rotation space does. A point on the positive a axis
    // turned by 90 degrees ends on the positive b axis at the same distance, 0.1.
    EXPECT_EQ(color_rotate(Color::oklab(0.5f, 0.1f, 0), 90 * kDegree)->kind, ColorKind::Oklab);
    EXPECT_NEAR(color_rotate(Color::oklab(0.5f, 0.1f, 0), 90 * kDegree)->c[2], 0.1f, 1e-6f);
}

TEST(ColorMethods, ToHex) {
    // 0.5 * 255 = 127.5 becomes 128, which is 80 in hex; 0.01 * 255 = 2.55 becomes 3.
    EXPECT_EQ(color_to_hex(Color::rgb(0.5f, 0.5f, 0.5f)), "#808080");
    EXPECT_EQ(color_to_hex(Color::rgb(0.01f, 0.01f, 0.01f)), "#030303");
    // Alpha adds two digits only when its byte is below 255; the opaque colours here have six
    // digits.
    EXPECT_EQ(color_to_hex(Color::rgb(1, 0, 0, 0.5f)), "#ff000080");
    // The red value of 2.5 bytes is expected as 02, whereas 127.5 above goes up to 128. An alpha
    // of 254 is still written out, as fe.
    EXPECT_EQ(color_to_hex(Color::rgb(2.5f / 255, 3 / 255.0f, 4 / 255.0f, 254 / 255.0f)),
              "#020304fe");
    EXPECT_EQ(color_to_hex(Color::rgb(1, 170 / 255.0f, 50 / 255.0f)), "#ffaa32");
    EXPECT_EQ(color_to_hex(Color::luma(0)), "#000000");
    EXPECT_EQ(color_to_hex(Color::hsl(120, 1, 0.5f)), "#00ff00");
}

TEST(ColorMethods, Components) {
    using K = ColorComponent::Kind;
    auto luma = color_components(Color::luma(0.5f, 0.25f));
    EXPECT_EQ(luma, (std::vector<ColorComponent>{{K::Ratio, 0.5}, {K::Ratio, 0.25}}));
    EXPECT_EQ(color_components(Color::luma(0.5f), false).size(), 1u);
    // CMYK has no alpha to leave out, so the flag changes nothing and four components remain.
    EXPECT_EQ(color_components(Color::cmyk(0.1f, 0.2f, 0.3f, 0.4f), false).size(), 4u);
    auto hsl = color_components(Color::hsl(-90, 0.5f, NAN, 1));
    ASSERT_EQ(hsl.size(), 4u);
    EXPECT_EQ(hsl[0].kind, K::Angle);
    // The hue is reduced from -90 to 270 degrees before it is turned into radians. The NaN
    // lightness in the same colour is reported as 0.
    EXPECT_DOUBLE_EQ(hsl[0].value, 270 * 0.017453292519943295);
    EXPECT_EQ(hsl[2].value, 0);
    auto oklch = color_components(Color::oklch(0.5f, 0.2f, 30, 0.5f), false);
    ASSERT_EQ(oklch.size(), 3u);
    // Chroma is a plain number, not a ratio. The expected value is the float 0.2f widened to
    // double, which isn't the same as the double 0.2.
    EXPECT_EQ(oklch[1], (ColorComponent{K::Float, static_cast<double>(0.2f)}));
    EXPECT_EQ(oklch[2].kind, K::Angle);
}

TEST(ColorMethods, Mix) {
    const Color red = Color::rgb(1, 0, 0), blue = Color::rgb(0, 0, 1), white = Color::rgb(1, 1, 1);
    WeightedColor three[] = {{red, 1}, {blue, 1}, {white, 1}};
    // The default space accepts three colours; the limit of two applies to spaces with a hue,
    // where more than two have no single shortest arc.
    EXPECT_TRUE(color_mix(three));
    EXPECT_EQ(color_mix(three, ColorSpace::Oklch).error().message,
              "cannot mix more than two colors in a hue-based space");
    WeightedColor zero[] = {{red, 0}, {blue, 0}};
    EXPECT_EQ(color_mix(zero).error().message, "sum of weights must be positive");
    EXPECT_EQ(color_mix({}).error().message, "sum of weights must be positive");
    // The sum decides, not the single weights: 1 + -1 = 0 is refused just as two zeros or an empty
    // list are.
    WeightedColor cancel[] = {{red, 1}, {blue, -1}};
    EXPECT_FALSE(color_mix(cancel));

    WeightedColor alone[] = {{red, 1}};
    // Even a lone colour is converted to the mixing space, so the result is Oklab and not Rgb.
    EXPECT_EQ(color_mix(alone)->c, color_to_oklab(red).c);

    // Hues are mixed along the shorter arc: 10 counts as 370, and the middle of 350 and 370 is
    // 360. A plain average would give 180, on the opposite side of the wheel.
    WeightedColor hues[] = {{Color::hsl(350, 0.5f, 0.5f), 1}, {Color::hsl(10, 0.5f, 0.5f), 1}};
    expect_components(*color_mix(hues, ColorSpace::Hsl), ColorKind::Hsl, {360, 0.5f, 0.5f, 1});

    WeightedColor weighted[] = {{red, 0.7f}, {blue, 0.3f}};
    expect_components(*color_mix(weighted, ColorSpace::Srgb), ColorKind::Rgb, {0.7f, 0, 0.3f, 1});

    // Weights are divided by their sum: (0.2 * 1 + 0.6 * 3) / 4 = 0.5, and alpha is mixed in the
    // same way, (0.5 + 3) / 4 = 0.875.
    WeightedColor greys[] = {{Color::luma(0.2f, 0.5f), 1}, {Color::luma(0.6f, 1), 3}};
    expect_components(*color_mix(greys, ColorSpace::D65Gray), ColorKind::Luma, {0.5f, 0.875f, 0, 0},
                      1e-5f);

    WeightedColor cmyk[] = {{Color::cmyk(0, 0, 0, 1), 1}, {Color::cmyk(1, 0, 0, 0), 1}};
    expect_components(*color_mix(cmyk, ColorSpace::Cmyk), ColorKind::Cmyk, {0.5f, 0, 0, 0.5f});
}

}  // namespace
}  // namespace quorel
