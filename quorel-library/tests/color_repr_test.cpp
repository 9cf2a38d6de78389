/*
 * Checks the two text forms of a colour: repr_color writes it as a constructor call with rounded
 * numbers, and debug_color writes the kind name followed by its components. Other tests compare
 * colours through the debug form, so a change to it reaches beyond this one.
 */
#include "quorel/visualize/color_repr.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quorel {
namespace {

// Percentages and degrees keep two decimals, so a third is 33.33%, and plain numbers keep three,
// so 0.12345 is 0.123. Alpha is left out only when it equals 1 before rounding: 0.99999 still
// appears, as 100%. A value that rounds to zero from below loses its sign.
TEST(ColorRepr, Forms) {
    struct Case {
        Color color;
        const char* repr;
    } cases[] = {
        {Color::luma(0.5f), "luma(50%)"},
        {Color::luma(0.5f, 0.4f), "luma(50%, 40%)"},
        {Color::luma(0.5f, 0.99999f), "luma(50%, 100%)"},
        {Color::luma(1 / 3.0f), "luma(33.33%)"},
        {Color::oklab(0.5f, 0.12345f, -0.2f), "oklab(50%, 0.123, -0.2)"},
        {Color::oklab(0.5f, 0, 0, 0.25f), "oklab(50%, 0, 0, 25%)"},
        {Color::oklch(0.7f, 0.4f, -30), "oklch(70%, 0.4, 330deg)"},
        {Color::rgb(1, 65 / 255.0f, 54 / 255.0f), "rgb(\"#ff4136\")"},
        {Color::rgb(1, 65 / 255.0f, 54 / 255.0f, 0.5f), "rgb(\"#ff413680\")"},
        {Color::linear_rgb(1, 0.5f, 0), "color.linear-rgb(100%, 50%, 0%)"},
        {Color::linear_rgb(1, 0.5f, 0, 0.1f), "color.linear-rgb(100%, 50%, 0%, 10%)"},
        {Color::cmyk(0, 1, 1, 0), "cmyk(0%, 100%, 100%, 0%)"},
        {Color::hsl(720, 0.5f, 0.6f), "color.hsl(0deg, 50%, 60%)"},
        {Color::hsv(30.125f, 0.5f, 0.6f, 0.5f), "color.hsv(30.13deg, 50%, 60%, 50%)"},
        {Color::hsl(NAN, NAN, 0.5f), "color.hsl(0deg, 0%, 50%)"},
        {Color::oklab(0.5f, NAN, INFINITY), "oklab(50%, float.nan, float.inf)"},
        {Color::luma(-0.00001f), "luma(0%)"},
    };
    for (const auto& [color, repr] : cases) EXPECT_EQ(repr_color(color), repr);
}

TEST(ColorRepr, Debug) {
    EXPECT_EQ(debug_color(Color::luma(0.5f, 1)), "Luma(0.5, 1)");
    EXPECT_EQ(debug_color(Color::rgb(1, 0.25f, 0, 0.1f)), "Rgb(1, 0.25, 0, 0.1)");
    EXPECT_EQ(debug_color(Color::hsl(-30, 0.5f, 0.5f)), "Hsl(330.0deg, 0.5, 0.5, 1)");
    EXPECT_EQ(debug_color(Color::oklch(0.5f, 0.1f, 90)), "Oklch(0.5, 0.1, 90.0deg, 1)");
    // The digits are those of the 32-bit value widened to double, so 0.00005f doesn't print as
    // 5e-5.
    EXPECT_EQ(debug_color(Color::hsv(0.00005f, 0, 0)), "Hsv(4.999999873689376e-5deg, 0, 0, 1)");
    EXPECT_EQ(debug_color(Color::cmyk(0, 1, 0.5f, 0)), "Cmyk(0, 1, 0.5, 0)");
}

}  // namespace
}  // namespace quorel
