// Font weights, styles and stretches as documents give them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "quorel/text/font_values.hpp"

namespace quorel {
namespace {

// Gives the first line of the cast's error. A cast that succeeds yields "ok", so an expected
// failure that does not happen shows up as a plain text mismatch.
template <class T>
std::string cast_error(Value value) {
    auto result = Castable<T>::cast_from_value(std::move(value));
    if (result) return "ok";
    return result.error()[0].str();
}

// Without a suffix this is the message for an unknown string, since a string is an acceptable
// type. A value of another type adds ", found" and its type.
constexpr const char* kWeightExpected =
    "expected integer, \"thin\", \"extralight\", \"light\", \"regular\", \"medium\", "
    "\"semibold\", \"bold\", \"extrabold\", or \"black\"";

TEST(FontValues, WeightsClampAndNamesCompareExactly) {
    struct Case {
        int64_t given;
        uint16_t weight;
    };
    // The clamp has to come before the value is narrowed to 16 bits: -300 narrowed first would be
    // 65236 and end up as 900 instead of 100. Values within the range are not rounded to a named
    // weight, so 350 stays 350.
    const Case cases[] = {{0, 100},   {-300, 100}, {1000, 900},      {100000, 900},   {350, 350},
                          {100, 100}, {900, 900},  {INT64_MIN, 100}, {INT64_MAX, 900}};
    for (const auto& c : cases)
        EXPECT_EQ(Castable<FontWeight>::cast_from_value(Value(c.given))->value, c.weight)
            << c.given;
    for (const FontWeightName& named : kFontWeightNames)
        EXPECT_EQ(Castable<FontWeight>::cast_from_value(Value(SharedString(named.name)))->value,
                  named.weight);
    EXPECT_EQ(kFontWeightNames[6].docs, "Bold weight (700).");
    EXPECT_TRUE(Castable<FontWeight>::can_cast(Value(int64_t{5})));
    EXPECT_TRUE(Castable<FontWeight>::can_cast(Value(SharedString("bold"))));
    // `can_cast` looks at the string itself and not just at its type.
    EXPECT_FALSE(Castable<FontWeight>::can_cast(Value(SharedString("Bold"))));
    EXPECT_FALSE(Castable<FontWeight>::can_cast(Value(700.0)));

    EXPECT_EQ(cast_error<FontWeight>(Value(SharedString("Bold"))), kWeightExpected);
    EXPECT_EQ(cast_error<FontWeight>(Value(SharedString("BOLD"))), kWeightExpected);
    EXPECT_EQ(cast_error<FontWeight>(Value(SharedString("heavy"))), kWeightExpected);
    EXPECT_EQ(cast_error<FontWeight>(Value(700.0)), std::string(kWeightExpected) + ", found float");
}

TEST(FontValues, StylesByName) {
    EXPECT_EQ(*Castable<FontStyle>::cast_from_value(Value(SharedString("normal"))),
              FontStyle::Normal);
    EXPECT_EQ(*Castable<FontStyle>::cast_from_value(Value(SharedString("italic"))),
              FontStyle::Italic);
    EXPECT_EQ(*Castable<FontStyle>::cast_from_value(Value(SharedString("oblique"))),
              FontStyle::Oblique);
    // Style names are compared exactly as well, so "Italic" gets the same message as an unknown
    // word.
    const std::string expected = "expected \"normal\", \"italic\", or \"oblique\"";
    EXPECT_EQ(cast_error<FontStyle>(Value(SharedString("slanted"))), expected);
    EXPECT_EQ(cast_error<FontStyle>(Value(SharedString("Italic"))), expected);
    EXPECT_EQ(cast_error<FontStyle>(Value(int64_t{1})), expected + ", found integer");
    EXPECT_FALSE(Castable<FontStyle>::can_cast(Value(SharedString("Italic"))));
}

TEST(FontValues, StretchesClampAndTruncate) {
    struct Case {
        double percent;
        uint16_t thousandths;
    };
    // The stretch is kept in thousandths between 500 and 2000. 62.59 % is 625.9 and is cut to 625,
    // not rounded to 626. Infinity has to be clamped while it is still a floating-point number, as
    // converting it to an integer is undefined.
    const Case cases[] = {{40, 500},    {50, 500},  {100, 1000},     {300, 2000},
                          {62.59, 625}, {-20, 500}, {INFINITY, 2000}};
    for (const auto& c : cases)
        EXPECT_EQ(Castable<FontStretch>::cast_from_value(Value(Ratio::percent(c.percent)))->value,
                  c.thousandths)
            << c.percent;
    // Plain numbers are refused even where they could be read as a factor; the value must be a
    // ratio.
    EXPECT_EQ(cast_error<FontStretch>(Value(int64_t{2})), "expected ratio, found integer");
    EXPECT_EQ(cast_error<FontStretch>(Value(1.5)), "expected ratio, found float");
    EXPECT_FALSE(Castable<FontStretch>::can_cast(Value(1.5)));
}

}  // namespace
}  // namespace quorel
