/*
 * Pins down the exact CSS text written for numbers, colors, lengths and relative sizes, and how a
 * list of declarations becomes a style attribute. The value tests are tables of input and expected
 * text, run through one helper that hands the writer an empty string. The last test builds
 * declarations step by step, so its checks depend on the pushes before them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "quorel/html/css.hpp"
#include "quorel/html/elements.hpp"

namespace quorel::html {
namespace {

// The writers append to a string they are given, so each call gets a fresh one.
template <class Write, class T>
std::string text_of(Write write, const T& value) {
    std::string out;
    write(out, value);
    return out;
}

TEST(CssText, Numbers) {
    const std::pair<double, const char*> cases[] = {
        {12.0, "12"},
        {0.5, "0.5"},
        {0.0001, "0.0001"},
        {-0.0, "-0"},
        {-2.25, "-2.25"},
        {1e21, "1000000000000000000000"},
        {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(text_of(&css_number_text, value), expected) << value;
}

// Hex appears when the channels fall on whole steps of 255: 0.2 is 51, or 33 in hex, while 0.5 is
// 127.5 and falls back to percentages, as do channels outside 0 to 1. Oklch hues above 180 come
// out negative: 270 becomes -90deg and 200 becomes -160deg.
TEST(CssText, Colors) {
    const std::pair<Color, const char*> cases[] = {
        {Color::rgb(1, 0, 0), "#ff0000"},
        {Color::rgb(1, 1, 1, 0), "#ffffff00"},
        {Color::luma(0), "#000000"},
        {Color::rgb(0.2f, 0.2f, 0.2f), "#333333"},
        {Color::rgb(0.5f, 0.5f, 0.5f), "rgb(50% 50% 50%)"},
        {Color::rgb(0.5f, 0.5f, 0.5f, 0.5f), "rgb(50% 50% 50% / 50%)"},
        {Color::luma(0.5f), "rgb(50% 50% 50%)"},
        {Color::rgb(-0.1f, 1.2f, 0), "rgb(-10% 120% 0%)"},
        {Color::linear_rgb(1, 0, 0), "color(srgb-linear 100% 0% 0%)"},
        {Color::oklab(0.5f, 0.1f, -0.1f), "oklab(50% 0.1 -0.1)"},
        {Color::oklch(0.5f, 0.2f, 270), "oklch(50% 0.2 -90deg)"},
        {Color::oklch(0.5f, 0.2f, 200, 0.25f), "oklch(50% 0.2 -160deg / 25%)"},
        {Color::oklch(0.5f, 0.2f, 180), "oklch(50% 0.2 180deg)"},
        {Color::hsl(0, 1, 0.5f), "hsl(0deg 100% 50%)"},
        {Color::hsv(120, 1, 1), "hsl(120deg 100% 50%)"},
    };
    for (const auto& [color, expected] : cases)
        EXPECT_EQ(text_of(&css_color_text, color), expected) << expected;
}

// `calc` appears only where two parts are both present; a lone part stands bare and zero is "0pt".
// Percentages are rounded, so a third is "33.33%".
TEST(CssText, LengthsRelativesAndPercentages) {
    const std::pair<Length, const char*> lengths[] = {
        {Length::pt(12), "12pt"},
        {Length::zero(), "0pt"},
        {Length::from_em(EmLength::from(1.5)), "1.5em"},
        {Length{AbsoluteLength::pt(2), EmLength::from(1)}, "calc(2pt + 1em)"},
    };
    for (const auto& [length, expected] : lengths)
        EXPECT_EQ(text_of(&css_length_text, length), expected);
    const std::pair<Relative, const char*> relatives[] = {
        {Relative::from_ratio(Ratio::from(0.5)), "50%"},
        {Relative{Ratio::from(0.5), Length::pt(1)}, "calc(50% + 1pt)"},
        {Relative{Ratio::from(0.5), Length{AbsoluteLength::pt(2), EmLength::from(1)}},
         "calc(50% + calc(2pt + 1em))"},
        {Relative::zero(), "0pt"},
        {Relative::from_ratio(Ratio::from(1.0 / 3.0)), "33.33%"},
        {Relative::from_length(Length::pt(12)), "12pt"},
    };
    for (const auto& [relative, expected] : relatives)
        EXPECT_EQ(text_of(&css_relative_text, relative), expected);
}

// A repeated property is kept in its place and does not replace the earlier one.
TEST(CssProperties, DeclarationsInOrderAndTheStyleAttribute) {
    CssProperties css;
    EXPECT_TRUE(css.is_empty());
    HtmlElem untouched = HtmlElem::of(HtmlTag::constant("span"));
    untouched.with_styles(css);
    // Without declarations the attributes stay unset, not set to an empty list.
    EXPECT_FALSE(untouched.attrs.is_set());

    css.push("list-style-type", "none").push_value("width", Relative::from_ratio(Ratio::from(0.5)));
    css.push_value("color", Color::rgb(1, 0, 0)).push("list-style-type", "disc");
    EXPECT_EQ(css.text(),
              "list-style-type: none; width: 50%; color: #ff0000; list-style-type: disc");

    HtmlElem styled = HtmlElem::of(HtmlTag::constant("span"));
    styled.with_attr(HtmlAttr::constant("id"), SharedString("x")).with_styles(css);
    // Stops the test before the index below could run past the end.
    ASSERT_EQ(styled.attrs.get().size(), 2u);
    EXPECT_EQ(styled.attrs.get().pairs[1].first, HtmlAttr::constant("style"));
    EXPECT_EQ(styled.attrs.get().pairs[1].second.view(), css.text());
}

}  // namespace
}  // namespace quorel::html
