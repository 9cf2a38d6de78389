/*
 * Checks how hex strings, integers, ratios and angles become colors or color components, and which
 * inputs are refused. The table of named colors is then compared with a list of hex forms, by
 * writing every color as hex and parsing the RGB ones back. The tests share no changing state and
 * can run in any order.
 */
#include "quorel/visualize/color_casts.hpp"
#include "quorel/visualize/color_methods.hpp"
#include "quorel/visualize/color_named.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quorel {
namespace {

// Divides in float, so that the channels can be compared exactly with the parsed ones.
Color rgb8(int r, int g, int b, int a = 255) {
    return Color::rgb(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

TEST(ColorHex, Forms) {
    struct Case {
        const char* text;
        Color want;
    } cases[] = {
        {"#fff", rgb8(255, 255, 255)},       {"fff", rgb8(255, 255, 255)},
        {"#FFF", rgb8(255, 255, 255)},       {"#ffffffff", rgb8(255, 255, 255)},
        {"#ffff", rgb8(255, 255, 255)},      {"#0000", rgb8(0, 0, 0, 0)},
        {"#abc", rgb8(170, 187, 204)},       {"abc", rgb8(170, 187, 204)},
        {"#ff000080", rgb8(255, 0, 0, 128)},
    };
    // Short forms double each digit: "abc" means aa, bb, cc, that is 170, 187, 204. A fourth or
    // eighth-place digit pair is alpha, so "80" gives 128 of 255.
    for (const auto& [text, want] : cases) {
        auto got = color_from_hex(text);
        ASSERT_TRUE(got) << text;
        EXPECT_EQ(got->kind, ColorKind::Rgb);
        EXPECT_EQ(got->c, want.c) << text;
    }
    EXPECT_FLOAT_EQ(color_from_hex("#888")->c[0], 136 / 255.0f);
}

TEST(ColorHex, Errors) {
    const char* wrong_length[] = {"", "#", "12", "#12345", "1234567", "#123456789"};
    for (const char* text : wrong_length)
        EXPECT_EQ(color_from_hex(text).error().message, "color string has wrong length") << text;
    // Letters are checked before the length.
    const char* bad_letters[] = {"#12345g", "xyz", "##fff", "#ggg", "#12 456", "#abcdefgh1"};
    // Just one leading "#" is dropped, so the second in "##fff" counts as a bad letter.
    for (const char* text : bad_letters)
        EXPECT_EQ(color_from_hex(text).error().message,
                  "color string contains non-hexadecimal letters")
            << text;
}

TEST(ColorCasts, Components) {
    EXPECT_DOUBLE_EQ(*color_component_from_int(128), 128 / 255.0);
    EXPECT_DOUBLE_EQ(*color_component_from_int(255), 1);
    EXPECT_DOUBLE_EQ(*color_component_from_int(0), 0);
    // INT64_MIN would show a narrowing done before the range check.
    for (std::int64_t n : {std::int64_t{256}, std::int64_t{-1}, INT64_MIN})
        EXPECT_EQ(color_component_from_int(n).error().message, "number must be between 0 and 255");
    EXPECT_DOUBLE_EQ(*color_component_from_ratio(0.5), 0.5);
    EXPECT_DOUBLE_EQ(*color_component_from_ratio(1), 1);
    // NaN compares false with both bounds, so it needs a check that requires being in range.
    for (double r : {1.01, -0.01, static_cast<double>(NAN)})
        EXPECT_EQ(color_component_from_ratio(r).error().message,
                  "ratio must be between 0% and 100%");
    // A ratio of 1 is a chroma of 0.4, and nothing is clamped: -1.5 gives -0.6. Plain numbers pass
    // unscaled.
    EXPECT_FLOAT_EQ(chroma_component_from_ratio(1), 0.4f);
    EXPECT_FLOAT_EQ(chroma_component_from_ratio(-1.5), -0.6f);
    EXPECT_FLOAT_EQ(chroma_component_from_number(10), 10);
    EXPECT_DOUBLE_EQ(hue_degrees_from_radians(3.141592653589793), 180);
}

TEST(ColorNamed, MatchTheirHexForms) {
    const char* hex[] = {"000000", "aaaaaa", "dddddd", "ffffff", "001f3f", "0074d9",
                         "7fdbff", "39cccc", "239dad", "b10dc9", "f012be", "85144b",
                         "ff4136", "ff851b", "ffdc00", "3d9970", "2ecc40", "01ff70"};
    // Asserted because the loop indexes both lists together; their order must match.
    ASSERT_EQ(std::size(hex), kNamedColors.size());
    for (std::size_t i = 0; i < kNamedColors.size(); ++i) {
        const auto& [name, color] = kNamedColors[i];
        EXPECT_EQ(color.kind, i < 4 ? ColorKind::Luma : ColorKind::Rgb) << name;
        EXPECT_EQ(color_to_hex(color), std::string("#") + hex[i]) << name;
        // The first four are luma colors, whereas parsing hex yields RGB, so they are left out
        // here.
        if (color.kind == ColorKind::Rgb) {
            EXPECT_TRUE(color_eq(color, *color_from_hex(hex[i]))) << name;
        }
    }
    EXPECT_TRUE(color_eq(kNamedColors[1].color,
                         Color::luma(static_cast<float>(*color_component_from_int(170)))));
}

}  // namespace
}  // namespace quorel
