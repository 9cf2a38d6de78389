/*
 * Calls the colour constructors and methods through their native function records, the way a
 * script call would reach them, with positional and named arguments. Results are turned into text,
 * so one table can hold colours, hex strings and error messages side by side. The arithmetic of
 * the methods is tested elsewhere; what matters here is argument reading, the order in which
 * errors are found, their spans and hints, and the names bound in the colour scope.
 */
#include "quorel/visualize/color_scope.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "call_support.hpp"
#include "quorel/foundations/binding.hpp"
#include "quorel/visualize/color_repr.hpp"

namespace quorel {
namespace {

using testing::Arg;
using testing::Harness;

Value I(int64_t v) {
    return Value(v);
}
// Takes a percentage, so P(50) is the ratio 0.5.
Value P(double percent) {
    return Value(Ratio::from(percent / 100.0));
}
Value Deg(double deg) {
    // Angles are built from radians, so degrees are converted here.
    return Value(Angle::rad(deg * std::numbers::pi / 180.0));
}
Value S(std::string_view text) {
    return Value(SharedString(text));
}
Value C(Color color) {
    return Value(color);
}
// Yields the script value that stands for a space, in the form the named space argument of negate,
// rotate and mix accepts.
Value space(ColorSpace s) {
    return color_space_value(s);
}

// The colour's kind and components, or "error: message [+ hint]".
std::string shown(const DiagResult<Value>& result) {
    if (!result) {
        std::string out = "error: " + testing::error_text(result);
        // Only the first diagnostic is read; its hints follow the message, each after a plus sign,
        // as the saturate rows expect.
        for (std::size_t i = 0; i < result.error()[0].hints.size(); ++i)
            out += " + " + result.error()[0].hints[i].str();
        return out;
    }
    // Most methods return a colour, while to-hex returns a string. Anything else gives a question
    // mark, which no row expects, so a result of the wrong type fails its row.
    if (const auto* c = result->get_if<Color>()) return debug_color(*c);
    if (const auto* s = result->get_if<SharedString>()) return s->str();
    return "?";
}

// Expected colours pass through the same writer as the results, so a row compares kind and
// components together. That writer reduces hues: -30 is written as 330.0deg.
std::string expect_color(Color color) {
    return debug_color(color);
}

TEST(ColorConstructors, ReadComponentsInOrder) {
    const NativeFuncRecord& rgb = color_constructor_record(ColorSpace::Srgb);
    const NativeFuncRecord& luma = color_constructor_record(ColorSpace::D65Gray);
    const NativeFuncRecord& cmyk = color_constructor_record(ColorSpace::Cmyk);
    const NativeFuncRecord& oklab = color_constructor_record(ColorSpace::Oklab);
    const NativeFuncRecord& oklch = color_constructor_record(ColorSpace::Oklch);
    const NativeFuncRecord& hsl = color_constructor_record(ColorSpace::Hsl);
    const Color blue = Color::rgb(0.0f, 0.0f, 1.0f);
    // One row is one call: the record, its arguments in order, and the expected text. Rows may
    // hold a different number of arguments, which is why they are vectors.
    struct Case {
        const NativeFuncRecord* record;
        std::vector<Arg> args;
        std::string expected;
    };
    // Integers are read as bytes, so 128 becomes 128 / 255, and 256 is out of range; ratios must
    // lie between 0% and 100%. For Oklab a and b and for Oklch chroma, 100% stands for 0.4, so 50%
    // gives b = 0.2. Components are read from left to right, and the first one absent is named:
    // two integers for rgb report blue. A single colour is converted instead of being read as a
    // component, and a leftover fourth argument is an error.
    const std::vector<Case> cases = {
        {&rgb, {S("#abc")}, expect_color(Color::rgb(170 / 255.0f, 187 / 255.0f, 204 / 255.0f))},
        {&rgb, {S("abc")}, expect_color(Color::rgb(170 / 255.0f, 187 / 255.0f, 204 / 255.0f))},
        {&rgb, {S("#12345")}, "error: color string has wrong length"},
        {&rgb, {S("#12345g")}, "error: color string contains non-hexadecimal letters"},
        {&rgb, {I(255), I(0), I(0), P(50)}, expect_color(Color::rgb(1.0f, 0.0f, 0.0f, 0.5f))},
        {&rgb, {I(256), I(0), I(0)}, "error: number must be between 0 and 255"},
        {&rgb, {P(101), I(0), I(0)}, "error: ratio must be between 0% and 100%"},
        {&rgb, {I(1), I(2)}, "error: missing argument: blue component"},
        {&rgb, {}, "error: missing argument: red component"},
        {&rgb, {P(10), P(20), P(30), C(blue)}, "error: unexpected argument"},
        {&rgb, {C(blue)}, expect_color(blue)},
        {&rgb, {Value(1.5), I(0), I(0)}, "error: expected integer or ratio, found float"},
        {&luma, {}, "error: missing argument: gray component"},
        {&luma, {I(300)}, "error: number must be between 0 and 255"},
        {&luma, {P(50), P(50)}, expect_color(Color::luma(0.5f, 0.5f))},
        {&luma, {I(128), I(128)}, "error: expected ratio, found integer"},
        {&cmyk, {P(10), P(20), P(30)}, "error: missing argument: key/black component"},
        {&oklab, {P(50), Value(0.1), P(50)}, expect_color(Color::oklab(0.5f, 0.1f, 0.2f))},
        {&oklch, {P(70), P(100), Deg(120)}, expect_color(Color::oklch(0.7f, 0.4f, 120.0f))},
        {&oklch, {P(70), P(100)}, "error: missing argument: hue component"},
        {&hsl, {Deg(30), P(50), P(60)}, expect_color(Color::hsl(30.0f, 0.5f, 0.6f))},
        {&hsl, {Deg(-90), I(128), P(50)}, expect_color(Color::hsl(-90.0f, 128 / 255.0f, 0.5f))},
    };
    for (const auto& c : cases) {
        // A new Harness for each row, so that nothing from one call carries over into the next.
        Harness h;
        EXPECT_EQ(shown(h.call(*c.record, c.args)), c.expected) << c.record->name;
    }
}

TEST(ColorConstructors, HexErrorSitsAtTheString) {
    Harness h;
    // The string is the second argument, after an integer, and is still taken as the hex form. The
    // error must point at that argument and not at the call or the first one.
    auto result = h.call(color_constructor_record(ColorSpace::Srgb), {I(1), S("xyz")});
    // The error can only be read once the result is known to have failed.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error()[0].span, testing::arg_span(1));
}

TEST(ColorMethods, DeriveAndFail) {
    const Color grey = Color::rgb(0.5f, 0.5f, 0.5f);
    const Color red = Color::rgb(1.0f, 0.0f, 0.0f);
    const Color white = Color::luma(1.0f);
    const Color blue = Color::rgb(0.0f, 0.0f, 1.0f);
    const Color ink = Color::cmyk(0.2f, 0.2f, 0.2f, 0.2f);
    // Builds the two-element array of colour and weight that mix accepts in place of a bare
    // colour.
    auto pair = [](Color c, Value w) { return Value(array_from_pair(Value(c), std::move(w))); };
    struct Case {
        std::string_view method;
        std::vector<Arg> args;
        std::string expected;
    };
    // The receiver is passed as the first positional argument, and space is a named one. Bare
    // colours given to mix have equal weight: two hues of 350 and 10 meet at 360. An array holding
    // only a colour is neither a colour nor a pair and is refused. The rotate row expects 350 + 20
    // = 370, but both sides are compared as text with the hue already reduced, so this row doesn't
    // tell 370 from 10.
    const std::vector<Case> cases = {
        {"lighten", {C(grey), P(50)}, expect_color(Color::rgb(0.75f, 0.75f, 0.75f))},
        {"darken", {C(grey), P(50)}, expect_color(Color::rgb(0.25f, 0.25f, 0.25f))},
        {"lighten", {C(ink), P(50)}, expect_color(Color::cmyk(0.1f, 0.1f, 0.1f, 0.1f))},
        {"lighten", {C(grey)}, "error: missing argument: factor"},
        {"saturate",
         {C(white), P(10)},
         "error: cannot saturate grayscale color + try converting your color to RGB first"},
        {"desaturate",
         {C(white), P(10)},
         "error: cannot desaturate grayscale color + try converting your color to RGB first"},
        {"opacify", {C(ink), P(10)}, "error: CMYK does not have an alpha component"},
        {"transparentize", {C(red), P(50)}, expect_color(Color::rgb(1.0f, 0.0f, 0.0f, 0.5f))},
        {"negate",
         {C(red), {"space", space(ColorSpace::Srgb)}},
         expect_color(Color::rgb(0.0f, 1.0f, 1.0f))},
        {"negate",
         {C(red), {"space", I(1)}},
         "error: expected `rgb`, `luma`, `cmyk`, `oklab`, `oklch`, `color.linear-rgb`, "
         "`color.hsl`, or `color.hsv`, found integer"},
        {"rotate",
         {C(red), Deg(20), {"space", space(ColorSpace::Srgb)}},
         "error: this colorspace does not support hue rotation"},
        {"rotate",
         {C(Color::hsl(350.0f, 0.5f, 0.5f)), Deg(20), {"space", space(ColorSpace::Hsl)}},
         expect_color(Color::hsl(370.0f, 0.5f, 0.5f))},
        {"mix",
         {C(red), C(blue), C(white), {"space", space(ColorSpace::Oklch)}},
         "error: cannot mix more than two colors in a hue-based space"},
        {"mix", {pair(red, I(0)), pair(blue, I(0))}, "error: sum of weights must be positive"},
        {"mix", {C(red)}, expect_color(color_to_oklab(red))},
        {"mix",
         {C(Color::hsl(350.0f, 1.0f, 0.5f)),
          C(Color::hsl(10.0f, 1.0f, 0.5f)),
          {"space", space(ColorSpace::Hsl)}},
         expect_color(Color::hsl(360.0f, 1.0f, 0.5f))},
        {"mix", {Value(array_from_values(C(red)))}, "error: expected a color or color-weight pair"},
        {"to-hex", {C(grey)}, "#808080"},
        {"to-hex", {C(Color::rgb(0.01f, 0.01f, 0.01f, 0.5f))}, "#03030380"},
    };
    for (const auto& c : cases) {
        const NativeFuncRecord* record = color_method_record(c.method);
        // The lookup by name returns a pointer that is dereferenced below, so an unknown method
        // has to stop the test here.
        ASSERT_TRUE(record) << c.method;
        Harness h;
        EXPECT_EQ(shown(h.call(*record, c.args)), c.expected) << c.method;
    }
}

TEST(ColorMethods, SpaceAndComponents) {
    Harness h;
    auto space_of = h.call(*color_method_record("space"), {C(Color::cmyk(0, 0, 0, 1))});
    ASSERT_TRUE(space_of);
    // The space method returns a script value, not the enum. Casting it back shows that its result
    // can serve as a space argument for the other methods.
    auto cast_back = cast_color_space(*space_of);
    ASSERT_TRUE(cast_back);
    EXPECT_EQ(*cast_back, ColorSpace::Cmyk);

    struct Case {
        Color color;
        bool alpha;
        std::size_t count;
    };
    // With alpha, grey has two components and HSL four. CMYK keeps its four inks even when alpha
    // is turned off, since it has none to drop.
    const Case cases[] = {{Color::luma(0.5f), true, 2},
                          {Color::luma(0.5f), false, 1},
                          {Color::cmyk(0.1f, 0.2f, 0.3f, 0.4f), false, 4},
                          {Color::hsl(-90.0f, 0.5f, 0.5f), true, 4}};
    for (const auto& c : cases) {
        auto result =
            h.call(*color_method_record("components"), {C(c.color), {"alpha", Value(c.alpha)}});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->get<Array>().storage.size(), c.count);
    }
    auto hsl = h.call(*color_method_record("components"), {C(Color::hsl(-90.0f, 0.5f, 0.5f))});
    // No alpha argument is given, so the default applies. The angle is stored in radians, and
    // converting it back to degrees can leave a rounding error, hence the tolerance.
    EXPECT_NEAR(hsl->get<Array>().storage[0].get<Angle>().to_deg(), 270.0, 1e-9);
}

TEST(ColorScope, BindsMapsColoursConstructorsAndMethods) {
    Scope scope = build_color_scope();
    // One map module, 18 named colours, 8 constructors (one for each colour space) and 12 methods.
    // The check is a lower bound, so further bindings may be added without touching it.
    ASSERT_GE(scope.size(), 1u + 18u + 8u + 12u);
    const Binding* map = scope.get("map");
    // Both lookups return pointers, and each is checked before it is followed.
    ASSERT_TRUE(map);
    const Module& module = map->value.get<Module>();
    const Binding* crest = module.scope().get("crest");
    ASSERT_TRUE(crest);
    // A map is bound as an array of colours inside the module, not as a function.
    EXPECT_FALSE(crest->value.get<Array>().storage.empty());
    // Takes names from each of the other groups: two named colours, two constructors and two
    // methods.
    for (const char* name : {"black", "lime", "linear-rgb", "hsv", "mix", "to-hex"})
        EXPECT_TRUE(scope.get(name)) << name;
}

}  // namespace
}  // namespace quorel
