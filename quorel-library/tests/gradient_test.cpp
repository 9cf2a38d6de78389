// Gradients and tilings: stop processing, constructors, methods, sampling,
// printed forms, placement setters and the tiling constructor with a
// stand-in frame layout.
#include "quorel/visualize/gradient.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_support.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/scopes.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/foundations/type_scopes.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/visualize/color_methods.hpp"
#include "quorel/visualize/color_named.hpp"
#include "quorel/visualize/color_repr.hpp"
#include "quorel/visualize/color_scope.hpp"
#include "quorel/visualize/tiling.hpp"

namespace quorel {
namespace {

using testing::arg_span;
using testing::Harness;
using testing::kCallSpan;
using testing::named;
using testing::pos;

// Searches the named palette by name and throws on an unknown one, so a typo fails the test at
// once instead of testing some other colour.
Value color_of(std::string_view name) {
    for (const NamedColor& c : kNamedColors)
        if (c.name == name) return Value(c.color);
    throw std::runtime_error("no colour " + std::string(name));
}
// Prints as rgb("#ff4136"), which the expected texts below spell out; blue is #0074d9 and green
// #2ecc40.
Value red() {
    return color_of("red");
}
Value blue() {
    return color_of("blue");
}
Value green() {
    return color_of("green");
}
// Takes percent and not a factor: pct(50) holds a ratio of 0.5.
Value pct(double n) {
    return Value(Ratio::percent(n));
}
// An explicit stop is a two-entry array with the colour first and the offset second. A bare colour
// passed without this wrapper is a stop with no offset.
Value stop(Value color, double percent) {
    return Value(array_from_pair(std::move(color), pct(percent)));
}
Value pair(Value a, Value b) {
    return Value(array_from_pair(std::move(a), std::move(b)));
}

// Looks the name up in the scope of the gradient type, which holds the constructors (linear,
// radial, conic) as well as the methods (stops, sharp, repeat).
const NativeFuncRecord& member(std::string_view name) {
    return testing::method(type_scope(Type(NativeTypeId::gradient)), name);
}

// The parts of a failed call that the tests compare. messages and spans run in parallel, one entry
// per diagnostic, and everything stays empty after a success.
struct Outcome {
    std::vector<std::string> messages;
    std::vector<std::string> hints;  // of the first diagnostic
    std::vector<NodeSpan> spans;
};
Outcome outcome_of(const DiagResult<Value>& result) {
    Outcome out;
    if (result) return out;
    for (const Diagnostic& d : result.error()) {
        out.messages.push_back(d.message.str());
        out.spans.push_back(d.span);
    }
    // Reads the first diagnostic directly, so a failed result must carry at least one.
    for (const SharedString& hint : result.error()[0].hints) out.hints.push_back(hint.str());
    return out;
}

// Gives the printed value or the first error message, so a wrong failure shows up as readable text
// in the comparison.
std::string repr_of(const DiagResult<Value>& result) {
    if (!result) return "error: " + result.error()[0].message.str();
    return repr_value(*result).str();
}

// Builds a linear gradient from arguments that are expected to be valid. ASSERT_TRUE cannot be
// used in a function that returns a value, so a failure is only recorded here and does not stop
// the test.
Gradient linear(std::vector<testing::Arg> args) {
    auto result = testing::call_native(member("linear"), std::move(args));
    EXPECT_TRUE(result.has_value()) << testing::error_text(result);
    return result->get<Gradient>();
}

// --- Stops ---------------------------------------------------------------------

TEST(GradientStops, ChecksComeInOrderAndPointAtTheStop) {
    struct Case {
        std::vector<testing::Arg> stops;
        std::string message;
        std::string hint;
        std::size_t at;  // argument index
    };
    // Several cases break more than one rule, and the expected message shows which check runs
    // first. In the second case 50% is followed by 40%, which is also not a valid last offset, yet
    // the order is reported, at the third stop. Likewise 120% is reported as out of range and not
    // as a wrong last offset.
    const std::vector<Case> cases = {
        {{pos(red()), pos(stop(blue(), 50))},
         "either all stops must have an offset or none of them",
         "try adding an offset to all stops",
         0},
        {{pos(stop(red(), 0)), pos(stop(blue(), 50)), pos(stop(green(), 40))},
         "offsets must be in monotonic order",
         "",
         2},
        {{pos(stop(red(), 0)), pos(stop(blue(), 120))}, "offset must be between 0 and 1", "", 1},
        // The range comes before the first-stop rule.
        {{pos(stop(red(), -10)), pos(stop(blue(), 100))}, "offset must be between 0 and 1", "", 0},
        {{pos(stop(red(), 10)), pos(stop(blue(), 100))},
         "first stop must have an offset of 0",
         "try setting this stop to `0%`",
         0},
        {{pos(stop(red(), 0)), pos(stop(blue(), 90))},
         "last stop must have an offset of 100%",
         "try setting this stop to `100%`",
         1},
    };
    for (const Case& c : cases) {
        Outcome got = outcome_of(testing::call_native(member("linear"), c.stops));
        // Must stop the test on a mismatch, since the lines below index the first entry.
        ASSERT_EQ(got.messages.size(), 1u) << c.message;
        EXPECT_EQ(got.messages[0], c.message);
        EXPECT_EQ(got.hints,
                  c.hint.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.hint});
        // Each error points at the argument at fault. When offsets are mixed with bare colours,
        // that is the stop without an offset.
        EXPECT_EQ(got.spans[0].bits, arg_span(c.at).bits) << c.message;
    }
}

TEST(GradientStops, OffsetsSpreadEvenlyOrAreKept) {
    // Pulls the resolved offsets out of a gradient as plain doubles, so a whole list is compared
    // at once.
    auto offsets = [](const Gradient& g) {
        std::vector<double> out;
        for (const GradientStop& s : gradient_stops(g)) out.push_back(s.offset.get());
        return out;
    };
    // Stops without offsets are placed at i / (n - 1): two give 0 and 1, four give steps of a
    // third.
    EXPECT_EQ(offsets(linear({pos(red()), pos(blue())})), (std::vector<double>{0, 1}));
    EXPECT_EQ(offsets(linear({pos(red()), pos(green()), pos(blue()), pos(red())})),
              (std::vector<double>{0, 1.0 / 3, 2.0 / 3, 1}));
    // Equal neighbours make a hard edge.
    EXPECT_EQ(offsets(linear({pos(stop(red(), 0)), pos(stop(green(), 50)), pos(stop(blue(), 50)),
                              pos(stop(red(), 100))})),
              (std::vector<double>{0, 0.5, 0.5, 1}));
}

TEST(GradientStops, EveryBadStopReportsAndShortListsFailAtTheCall) {
    // Casting goes on after the first bad stop, so the integer and the string both get a
    // diagnostic at their own argument, while the valid red gets none.
    Outcome two = outcome_of(testing::call_native(
        member("linear"), {pos(red()), pos(Value(int64_t{5})), pos(testing::str("blue"))}));
    ASSERT_EQ(two.messages.size(), 2u);
    EXPECT_EQ(two.spans[0].bits, arg_span(1).bits);
    EXPECT_EQ(two.spans[1].bits, arg_span(2).bits);
    EXPECT_EQ(two.messages[0], "expected color or array, found integer");

    Outcome one = outcome_of(testing::call_native(member("linear"), {pos(red())}));
    EXPECT_EQ(one.messages, std::vector<std::string>{"a gradient must have at least two stops"});
    EXPECT_EQ(one.hints,
              std::vector<std::string>{"try filling the shape with a single color instead"});
    // Too few stops is not the fault of one argument, so the error points at the whole call.
    EXPECT_EQ(one.spans[0].bits, kCallSpan.bits);

    // A stop array needs exactly two entries, a colour and then a ratio. A float or an angle is
    // not converted to an offset, and swapped entries fail on the colour.
    const std::vector<std::pair<Value, std::string>> casts = {
        {Value(Array::from_items({red(), pct(0), pct(1)})),
         "a color stop must contain exactly two entries"},
        {pair(red(), Value(0.5)), "expected ratio, found float"},
        {pair(pct(0), red()), "expected color, found ratio"},
        {pair(red(), Value(Angle::deg(10))), "expected ratio, found angle"},
    };
    // The second stop is valid, so the first one is the only thing wrong in each call.
    for (const auto& [value, message] : casts)
        EXPECT_EQ(
            testing::error_text(testing::call_native(member("linear"), {pos(value), pos(blue())})),
            message);
}

TEST(GradientStops, SamplingAtTheEdgesAndAtStops) {
    // a and b share offset 0, which makes b the colour that counts from there on.
    const Color a = Color::rgb(1, 0, 0, 1), b = Color::rgb(0, 1, 0, 1), c = Color::rgb(0, 0, 1, 1);
    const std::vector<GradientStop> stops = {
        {a, Ratio::zero()}, {b, Ratio::zero()}, {c, Ratio::one()}};
    // The last stop at 0 wins, as written (not converted).
    EXPECT_TRUE(color_eq(sample_stops(stops, ColorSpace::Oklab, 0.0), b));
    // Positions outside the range are clamped: -0.2 samples as 0 and 1.5 as 1.
    EXPECT_TRUE(color_eq(sample_stops(stops, ColorSpace::Oklab, -0.2), b));
    EXPECT_TRUE(color_eq(sample_stops(stops, ColorSpace::Oklab, 1.5),
                         sample_stops(stops, ColorSpace::Oklab, 1.0)));
    // Between b at 0 and c at 1, the middle must match an even mix of the two.
    const WeightedColor half[] = {{b, 0.5f}, {c, 0.5f}};
    EXPECT_TRUE(color_eq(sample_stops(stops, ColorSpace::Oklab, 0.5), *color_mix(half)));
    // At an inner stop: that stop's colour in the mixing space.
    const std::vector<GradientStop> three = {
        {a, Ratio::zero()}, {b, Ratio::from(0.5)}, {c, Ratio::one()}};
    // Unlike the start of the range, an inner stop goes through interpolation, so b comes back
    // converted to the mixing space and has to be compared in that form.
    EXPECT_TRUE(color_eq(sample_stops(three, ColorSpace::Oklab, 0.5),
                         color_to_space(b, ColorSpace::Oklab)));

    // Hues take the short way round.
    const std::vector<GradientStop> hues = {{Color::hsl(350, 1, 0.5f, 1), Ratio::zero()},
                                            {Color::hsl(10, 1, 0.5f, 1), Ratio::one()}};
    // From 350 to 10 the short way is 20 degrees across the top, so the middle is 350 + 10 = 360.
    // Averaging the raw numbers would give 180, the opposite hue.
    Color mid = sample_stops(hues, ColorSpace::Hsl, 0.5);
    EXPECT_FLOAT_EQ(mid.c[0], 360.0f);
}

// --- Constructors --------------------------------------------------------------

TEST(GradientConstructors, ArgumentsAndTheirErrors) {
    Harness h;
    auto call = [&](std::string_view name, std::vector<testing::Arg> args) {
        return h.call(member(name), std::move(args));
    };
    // angle and dir describe the same thing. Once angle is given dir is not consumed, so it is
    // reported as a leftover argument.
    EXPECT_EQ(testing::error_text(
                  call("linear", {pos(red()), pos(blue()), named("angle", Value(Angle::deg(10))),
                                  named("dir", direction_value(Direction::TTB))})),
              "unexpected argument: dir");
    // The message lists the accepted colour spaces; an ordinary colour is not one of them.
    EXPECT_EQ(testing::error_text(call("linear", {pos(red()), pos(blue()), named("space", red())})),
              "expected `rgb`, `luma`, `cmyk`, `oklab`, `oklch`, `color.linear-rgb`, "
              "`color.hsl`, or `color.hsv`, found color");
    EXPECT_EQ(testing::error_text(
                  call("linear", {pos(red()), pos(blue()), named("relative", testing::str("x"))})),
              "expected \"self\", \"parent\", or auto");

    // Radial: focal radius first (at its argument), then the focal circle (at the call).
    Outcome big =
        outcome_of(call("radial", {pos(red()), pos(blue()), named("focal-radius", pct(60))}));
    // The end radius defaults to 50%, so a focal radius of 60% already fails on its own, before
    // any centres are considered.
    EXPECT_EQ(big.messages,
              std::vector<std::string>{"the focal radius must be smaller than the end radius"});
    EXPECT_EQ(big.hints, std::vector<std::string>{"try using a focal radius of `0%` instead"});
    EXPECT_EQ(big.spans[0].bits, arg_span(2).bits);
    // Equal radii get past the radius check but leave no room between the circles, so the later
    // containment check refuses them and points at the call.
    Outcome equal =
        outcome_of(call("radial", {pos(red()), pos(blue()), named("focal-radius", pct(50))}));
    EXPECT_EQ(equal.messages,
              std::vector<std::string>{"the focal circle must be inside of the end circle"});
    EXPECT_EQ(equal.hints, std::vector<std::string>{"try using a focal center of `auto` instead"});
    EXPECT_EQ(equal.spans[0].bits, kCallSpan.bits);
    // The focal centre lies 45% from the default centre at 50%, and 45% + 5% = 50% equals the end
    // radius. Circles that only touch are refused.
    EXPECT_EQ(testing::error_text(call(
                  "radial", {pos(red()), pos(blue()), named("focal-center", pair(pct(5), pct(50))),
                             named("focal-radius", pct(5))})),
              "the focal circle must be inside of the end circle");
    // Here the distance is sqrt(40² + 10²) = 41.2%, and with the 5% radius it stays below 50%, so
    // the circle lies inside.
    EXPECT_TRUE(
        call("radial", {pos(red()), pos(blue()), named("focal-center", pair(pct(10), pct(40))),
                        named("focal-radius", pct(5))})
            .has_value());
    // One stop hides the other problems; leftovers come before everything.
    EXPECT_EQ(testing::error_text(call("radial", {pos(red()), named("focal-radius", pct(60))})),
              "a gradient must have at least two stops");
    // A leftover argument is reported even though the call also has too few stops.
    EXPECT_EQ(testing::error_text(call("radial", {pos(red()), named("x", pct(60))})),
              "unexpected argument: x");
    EXPECT_EQ(testing::error_text(call("conic", {pos(red()), named("x", pct(60))})),
              "unexpected argument: x");
    // The centre needs both coordinates, so an array with one entry fails in the cast.
    EXPECT_EQ(
        testing::error_text(call("radial", {pos(red()), pos(blue()),
                                            named("center", Value(Array::from_items({pct(1)})))})),
        "array must contain exactly two items");
}

TEST(GradientConstructors, MethodsReadTheRecords) {
    Harness h;
    // Puts the gradient in front of the other arguments, because a method receives the value it
    // acts on as its first positional argument.
    auto run = [&](std::string_view name, Value self, std::vector<testing::Arg> more = {}) {
        std::vector<testing::Arg> args{pos(std::move(self))};
        for (auto& a : more) args.push_back(std::move(a));
        return repr_of(h.call(member(name), std::move(args)));
    };
    // Only the centre is given, so that the focal centre and the radius below have to come from
    // their defaults.
    Value radial = *h.call(member("radial"),
                           {pos(red()), pos(blue()), named("center", pair(pct(20), pct(30)))});
    Value lin = *h.call(member("linear"),
                        {pos(red()), pos(blue()), named("dir", direction_value(Direction::RTL))});
    EXPECT_EQ(run("kind", radial), "radial");
    // Asking a radial gradient for its angle, or a linear one for its centre, answers none and not
    // an error.
    EXPECT_EQ(run("angle", radial), "none");
    // A direction is kept as an angle, with rtl as 180deg.
    EXPECT_EQ(run("angle", lin), "180deg");
    EXPECT_EQ(run("center", lin), "none");
    // No focal centre was given, so it follows the centre that was set and not the default one.
    EXPECT_EQ(run("focal-center", radial), "(20%, 30%)");
    EXPECT_EQ(run("radius", radial), "50%");
    EXPECT_EQ(run("relative", radial), "auto");
    EXPECT_EQ(run("space", radial), "oklab");
    EXPECT_EQ(run("stops", lin), "((rgb(\"#ff4136\"), 0%), (rgb(\"#0074d9\"), 100%))");
    // stops takes nothing beyond the gradient itself.
    EXPECT_EQ(run("stops", lin, {pos(red())}), "error: unexpected argument");
}

// --- Methods -------------------------------------------------------------------

std::vector<std::pair<std::string, double>> stop_list(const Value& value) {
    // Pairs the printed colour with the offset, so that stop lists compare with plain literals.
    std::vector<std::pair<std::string, double>> out;
    for (const GradientStop& s : gradient_stops(value.get<Gradient>()))
        out.emplace_back(repr_color(s.color), s.offset.get());
    return out;
}

TEST(GradientMethods, SharpAndRepeat) {
    Harness h;
    Value g = Value(linear({pos(red()), pos(blue())}));
    Value sharp =
        *h.call(member("sharp"), {pos(g), pos(Value(int64_t{3})), named("smoothness", pct(20))});
    // Each inner edge is softened by smoothness / (4 * steps) on both sides: 0.2 / (4 * 3) =
    // 0.0167. The edge at 1/3 therefore becomes two stops near 0.3167 and 0.35.
    const double x = 0.2 / 12;
    auto stops = stop_list(sharp);
    // Three steps give two stops each, one at either end of the step.
    ASSERT_EQ(stops.size(), 6u);
    const double expected[] = {0, 1.0 / 3 - x, 1.0 / 3 + x, 2.0 / 3 - x, 2.0 / 3 + x, 1};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(stops[i].second, expected[i], 1e-12) << i;
    // sharp switches anti-aliasing off, since smoothing would blur the edges it has just made.
    EXPECT_FALSE(gradient_anti_alias(sharp.get<Gradient>()));
    // A later repeat keeps anti-aliasing off.
    Value again = *h.call(member("repeat"), {pos(sharp), pos(Value(int64_t{2}))});
    EXPECT_FALSE(gradient_anti_alias(again.get<Gradient>()));

    // With no smoothness the inner stops meet: two steps give offsets 0, 0.5, 0.5 and 1, a hard
    // edge in the middle.
    auto two = stop_list(*h.call(member("sharp"), {pos(g), pos(Value(int64_t{2}))}));
    ASSERT_EQ(two.size(), 4u);
    EXPECT_EQ(two[0].first, "rgb(\"#ff4136\")");
    EXPECT_EQ(two[1].second, 0.5);
    EXPECT_EQ(two[2].second, 0.5);

    // Each of the two copies is squeezed into half the range and the second runs backwards, so
    // blue meets blue at 0.5 and no jump is visible.
    auto mirrored = stop_list(
        *h.call(member("repeat"), {pos(g), pos(Value(int64_t{2})), named("mirror", Value(true))}));
    const std::vector<std::pair<std::string, double>> want = {{"rgb(\"#ff4136\")", 0},
                                                              {"rgb(\"#0074d9\")", 0.5},
                                                              {"rgb(\"#0074d9\")", 0.5},
                                                              {"rgb(\"#ff4136\")", 1}};
    EXPECT_EQ(mirrored, want);

    // The count is checked in stages. -1 fails as a number, 1 is a valid number but too few steps,
    // and 1 << 40 is refused before a stop list of that size would be built. Smoothness has to lie
    // between 0 and 1.
    const std::vector<std::pair<std::vector<testing::Arg>, std::string>> errors = {
        {{pos(g), pos(Value(int64_t{1}))}, "sharp gradients must have at least two stops"},
        {{pos(g), pos(Value(int64_t{4})), named("smoothness", pct(120))},
         "smoothness must be between 0 and 1"},
        {{pos(g), pos(Value(int64_t{-1}))}, "number must be at least zero"},
        {{pos(g), pos(Value(int64_t{1} << 40))}, "cannot make a gradient with 1099511627776 steps"},
    };
    for (const auto& [args, message] : errors)
        EXPECT_EQ(testing::error_text(h.call(member("sharp"), args)), message);
    EXPECT_EQ(testing::error_text(h.call(member("repeat"), {pos(g), pos(Value(int64_t{0}))})),
              "must repeat at least once");
    // steps has no default, unlike smoothness.
    EXPECT_EQ(testing::error_text(h.call(member("sharp"), {pos(g)})), "missing argument: steps");
}

TEST(GradientMethods, SamplePositions) {
    Gradient g = linear({pos(red()), pos(green()), pos(blue())});
    // Samples by either kind of position; the two lambdas below build a ratio or an angle.
    auto at = [&](SamplePosition p) { return gradient_sample_at(g, p); };
    auto ratio = [](double x) { return SamplePosition{Ratio::from(x)}; };
    auto deg = [](double x) { return SamplePosition{Angle::deg(x)}; };
    // An angle is divided by a full turn, 90 / 360 = 0.25, and wraps around, so -90deg is 0.75.
    EXPECT_TRUE(color_eq(at(deg(90)), at(ratio(0.25))));
    EXPECT_TRUE(color_eq(at(deg(-90)), at(ratio(0.75))));
    // A full turn lands on the start and not on the end, while the ratios below are clamped: 1.5
    // gives the last colour. The ends are red and blue, so mixing up the two rules would show.
    EXPECT_TRUE(color_eq(at(deg(360)), at(ratio(0))));
    EXPECT_TRUE(color_eq(at(ratio(1.5)), at(ratio(1))));
    EXPECT_TRUE(color_eq(at(ratio(-0.2)), at(ratio(0))));
}

// --- Printed forms -------------------------------------------------------------

TEST(GradientRepr, ConstructorCallsWithoutDefaults) {
    Harness h;
    auto show = [&](std::string_view name, std::vector<testing::Arg> args) {
        return repr_of(h.call(member(name), std::move(args)));
    };
    // The common tail of the expected texts. Its last parenthesis closes the constructor call, so
    // the expectations below only add what comes before the stops.
    const std::string stops = "(rgb(\"#ff4136\"), 0%), (rgb(\"#0074d9\"), 100%))";
    auto lin_angle = [&](double deg) {
        return show("linear", {pos(red()), pos(blue()), named("angle", Value(Angle::deg(deg)))});
    };
    // Whole turns are removed before a direction is looked for: -270 + 360 = 90 and 450 - 360 = 90
    // both print as ttb.
    EXPECT_EQ(lin_angle(-270), "gradient.linear(dir: ttb, " + stops);
    EXPECT_EQ(lin_angle(450), "gradient.linear(dir: ttb, " + stops);
    EXPECT_EQ(lin_angle(180), "gradient.linear(dir: rtl, " + stops);
    EXPECT_EQ(lin_angle(-90), "gradient.linear(dir: btt, " + stops);
    // 720deg comes down to 0, the default angle, so nothing is printed for it.
    EXPECT_EQ(lin_angle(720), "gradient.linear(" + stops);
    EXPECT_EQ(lin_angle(45), "gradient.linear(angle: 45deg, " + stops);
    // An angle that matches no direction keeps its sign and is not turned into 315deg.
    EXPECT_EQ(lin_angle(-45), "gradient.linear(angle: -45deg, " + stops);
    // space and relative appear only because they differ from their defaults; the angle was not
    // given and stays out.
    EXPECT_EQ(show("linear", {pos(red()), pos(blue()),
                              named("space", color_space_value(ColorSpace::LinearRgb)),
                              named("relative", testing::str("parent"))}),
              "gradient.linear(space: linear-rgb, relative: \"parent\", " + stops);
    // The focal centre follows the centre here and is left out. In the next case it is set on its
    // own, and then the centre is the one omitted.
    EXPECT_EQ(show("radial", {pos(red()), pos(blue()), named("center", pair(pct(20), pct(50))),
                              named("radius", pct(40)), named("focal-radius", pct(10))}),
              "gradient.radial(center: (20%, 50%), radius: 40%, focal-radius: 10%, " + stops);
    EXPECT_EQ(
        show("radial", {pos(red()), pos(blue()), named("focal-center", pair(pct(40), pct(50)))}),
        "gradient.radial(focal-center: (40%, 50%), " + stops);
    // A conic gradient prints offsets as angles of the full turn, so the middle stop at 0.5
    // becomes 180deg.
    EXPECT_EQ(show("conic", {pos(red()), pos(green()), pos(blue())}),
              "gradient.conic((rgb(\"#ff4136\"), 0deg), (rgb(\"#2ecc40\"), 180deg), "
              "(rgb(\"#0074d9\"), 360deg))");
    EXPECT_EQ(show("conic", {pos(red()), pos(blue()), named("angle", Value(Angle::deg(30)))}),
              "gradient.conic(angle: 30deg, (rgb(\"#ff4136\"), 0deg), (rgb(\"#0074d9\"), 360deg))");
    // rfind with position 0 can match only at the start, so just the prefix is pinned and the rest
    // of the debug text is free to change.
    EXPECT_EQ(
        debug_gradient(linear({pos(red()), pos(blue())})).rfind("LinearGradient { stops: [", 0),
        0u);
}

// --- Placement -----------------------------------------------------------------

TEST(GradientPlacement, CopyOnWrite) {
    Gradient shared = linear({pos(red()), pos(blue()), named("relative", testing::str("self"))});
    Gradient other = shared;
    // other is passed as a copy while shared still holds the same record, so the change must go to
    // a new record and leave shared at self.
    Gradient changed = gradient_with_relative(other, RelativePlacement::Parent);
    EXPECT_EQ(*gradient_relative(shared).custom, RelativePlacement::Self_);
    EXPECT_EQ(*gradient_relative(changed).custom, RelativePlacement::Parent);
    EXPECT_EQ(
        repr_gradient(changed),
        "gradient.linear(relative: \"parent\", (rgb(\"#ff4136\"), 0%), (rgb(\"#0074d9\"), 100%))");

    // The only holder changes in place.
    Gradient alone = linear({pos(red()), pos(blue())});
    // Index 0 selects the linear alternative of the record. The address is kept only for
    // comparison and is not dereferenced.
    const void* before = std::get<0>(alone.record).get();
    // The move hands over the last reference, so no copy is needed and the address stays the same.
    Gradient moved = gradient_with_relative(std::move(alone), RelativePlacement::Parent);
    EXPECT_EQ(std::get<0>(moved.record).get(), before);
}

// --- Tilings -------------------------------------------------------------------

class TilingTest : public ::testing::Test {
  protected:
    // Supplies a library with known styles, so the tests can tell whether those styles reach the
    // layout call.
    struct Host : testing::TestHost {
        StandardLibrary lib{Module{}, Module{}, Binding{}, library_styles()};
        const StandardLibrary& library() const override { return lib; }
        static Styles library_styles() {
            // One property is enough, but the list must not be empty: an empty vector may have a
            // null data pointer, and the pointer comparison below would then prove little.
            Styles styles;
            push_style_property(styles, HeadingElem::record(), 0, int64_t{2});
            return styles;
        }
    };

    // What the stand-in layout was given, and the size it answers with.
    static inline Dimensions measured{};
    // These are static because the layout hook is a plain function pointer and cannot capture the
    // fixture. They survive from test to test, so each test sets measured before it calls.
    static inline LayoutRegion seen{};
    static inline const StyleEntry* seen_entries = nullptr;
    static inline bool seen_bare_chain = false;

    // Takes the place of real layout: it records what it was handed, ignores the content, and
    // answers with a frame of the size in measured.
    static DiagResult<Frame> stand_in(PassContext&, const Content&, const Locator& locator,
                                      StyleChain styles, const LayoutRegion& region) {
        seen = region;
        seen_entries = styles.entries;
        // True when the chain has exactly one link below the top and nothing under that, and the
        // locator starts at zero. The body is then laid out free of its surroundings.
        seen_bare_chain = styles.tail && !styles.tail->tail && locator.local.is_zero();
        return frame_new_soft(measured);
    }

    Host host;
    DiagnosticSink sink;
    RoutineTable routines{.layout_frame = &stand_in};
    // The engine keeps pointers to the three members above, which therefore have to be declared
    // before it and live as long.
    PassContext engine{.routines = &routines, .host = &host, .sink = &sink};

    // Each call gets an empty Context and goes through call_function, so arguments are parsed as
    // they are for any native function.
    DiagResult<Value> call(std::vector<testing::Arg> args) {
        Context context;
        return call_function(testing::native(tiling_constructor_record()), engine, context,
                             testing::call_args(std::move(args)));
    }
    // Makes an array of two lengths in points, the form that both size and spacing take.
    static Value lengths(double a, double b) {
        return pair(Value(Length::pt(a)), Value(Length::pt(b)));
    }
    // Empty content will do, because the layout hook does not look at it.
    static Value body() { return Value(Content()); }
};

TEST_F(TilingTest, LaysTheBodyOutOnceWithTheLibraryStyles) {
    // Differs from the requested 10pt by 20pt on purpose, so the printed size shows which of the
    // two was used.
    measured = Dimensions{AbsoluteLength::pt(3), AbsoluteLength::pt(4)};
    auto sized = call({named("size", lengths(10, 20)), pos(body())});
    ASSERT_TRUE(sized) << testing::error_text(sized);
    EXPECT_EQ(repr_value(*sized).str(), "tiling((10pt, 20pt), ..)");
    // The explicit size becomes the region for the body, and with expand off the body does not
    // have to fill it.
    EXPECT_EQ(seen.size.width.to_pt(), 10);
    EXPECT_FALSE(seen.expand.x || seen.expand.y);
    // Comparing addresses shows that the chain refers to the library's own entries and not to a
    // copy of them.
    EXPECT_EQ(seen_entries, host.lib.styles().entries.data());
    EXPECT_TRUE(seen_bare_chain);

    // Spacing is printed once it is set, with its zero component included.
    auto spaced =
        call({named("size", lengths(10, 20)), named("spacing", lengths(5, 0)), pos(body())});
    EXPECT_EQ(repr_value(*spaced).str(), "tiling((10pt, 20pt), spacing: (5pt, 0pt), ..)");

    // Auto measures the body in an unbounded region.
    measured = Dimensions{AbsoluteLength::pt(5), AbsoluteLength::pt(5)};
    auto measured_tile = call({pos(body())});
    EXPECT_EQ(repr_value(*measured_tile).str(), "tiling((5pt, 5pt), ..)");
    // The region has no width limit when the size is auto, so the tile takes the measured 5pt by
    // 5pt.
    EXPECT_FALSE(seen.size.width.is_finite());
}

TEST_F(TilingTest, ChecksInOrder) {
    // A zero measurement makes the auto-sized case below fail on its size.
    measured = Dimensions{};
    struct Case {
        std::vector<testing::Arg> args;
        std::string message;
    };
    // The first case has ems in both size and spacing, and the size is reported, so it is checked
    // first. The last case has a zero size and a second body, and there the leftover argument
    // wins. An explicit zero and a measured zero have different messages.
    const std::vector<Case> cases = {
        {{named("size", pair(Value(Length::ems(2)), Value(Length::pt(10)))),
          named("spacing", pair(Value(Length::ems(1)), Value(Length::pt(0)))), pos(body())},
         "tile size must be absolute"},
        {{named("size", lengths(0, 10)), pos(body())},
         "tile size must be non-zero and non-infinite"},
        {{named("size", pair(pct(50), Value(Length::pt(10)))), pos(body())},
         "expected length, found ratio"},
        {{named("size", Value(Length::pt(10))), pos(body())},
         "expected array or auto, found length"},
        {{named("spacing", pair(Value(Length::ems(1)), Value(Length::pt(0)))), pos(body())},
         "tile spacing must be absolute"},
        {{pos(body())}, "tile size must be non-zero"},
        {{}, "missing argument: body"},
        {{named("size", lengths(0, 10)), pos(body()), pos(body())}, "unexpected argument"},
    };
    for (const Case& c : cases) EXPECT_EQ(testing::error_text(call(c.args)), c.message);
    // Repeats the auto-sized failure to read its hint: an empty body gives no usable size, so the
    // user has to set one.
    auto empty = call({pos(body())});
    EXPECT_EQ(outcome_of(empty).hints, std::vector<std::string>{"try setting the size manually"});
    // Negative spacing overlaps the tiles.
    measured = Dimensions{AbsoluteLength::pt(1), AbsoluteLength::pt(1)};
    // -5pt is larger than the 1pt tile itself and is still accepted.
    EXPECT_TRUE(call({named("spacing", lengths(-5, -5)), pos(body())}).has_value());
}

TEST_F(TilingTest, PlacementCopyOnWrite) {
    measured = Dimensions{AbsoluteLength::pt(1), AbsoluteLength::pt(1)};
    Tiling shared = call({pos(body())})->get<Tiling>();
    Tiling copy = shared;
    // The record is shared between shared and copy, so the change must produce a new one. shared
    // keeps auto, just as gradients behave above.
    Tiling parent = tiling_with_relative(copy, RelativePlacement::Parent);
    EXPECT_TRUE(tiling_relative(shared).is_auto());
    EXPECT_EQ(*tiling_relative(parent).custom, RelativePlacement::Parent);
    // The two tilings have the same size and body, so only the placement can make the hashes
    // differ. If it were left out of the hash, they would look like the same tiling.
    Hasher128 a, b;
    hash_tiling(shared, a);
    hash_tiling(parent, b);
    EXPECT_NE(a.finish128(), b.finish128());
}

}  // namespace
}  // namespace quorel
