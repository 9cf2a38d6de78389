// Gradients, tilings and the shared conversions as documents use them,
// through the standard library and the process routines.
#include <gtest/gtest.h>

#include <string>

#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/repr.hpp"
#include "source_eval.hpp"

namespace quorel {
namespace {

using source_test::Case;

// Evaluates gradient and tiling expressions and compares the printed value, or the complete error
// text, with an expected string. Each test hands its rows to this wrapper, which fixes the error
// mode to all messages with their hints; several errors from one call are joined by a space and
// hints follow in square brackets. It has the name of the shared helper but calls it qualified, so
// it does not call itself.
void run_table(std::initializer_list<Case> cases) {
    source_test::run_table(cases, source_test::Errors::all_with_hints);
}

TEST(GradientSource, Stops) {
    // Stops without offsets are spread evenly, so three of them land on 0%, 50% and 100%. Given
    // offsets must not decrease: 40% after 50% is refused. Bad stops are collected rather than
    // ending at the first, so `5` and `"blue"` both appear in one result.
    run_table({
        {"gradient.linear(red, (blue, 50%))",
         "error: either all stops must have an offset or none of them [try adding an offset to "
         "all stops]"},
        {"gradient.linear((red, 0%), (blue, 50%), (green, 40%))",
         "error: offsets must be in monotonic order"},
        {"gradient.linear((red, 0%), (blue, 120%))", "error: offset must be between 0 and 1"},
        {"gradient.linear(red)",
         "error: a gradient must have at least two stops [try filling the shape with a single "
         "color instead]"},
        {"gradient.linear(red, 5, \"blue\")",
         "error: expected color or array, found integer expected color or array, found string"},
        {"gradient.linear(red, green, blue).stops().map(s => s.at(1))", "(0%, 50%, 100%)"},
    });
}

TEST(GradientSource, Arguments) {
    // Take an end circle centred at 50%, 50% with radius 50%. A focal radius of 60% fails the size
    // check; 50% passes it but fails the inside check. A focal centre at 5%, 50% lies 45% away,
    // and its radius of 5% reaches exactly the edge, which is refused too. At 10%, 40% the
    // distance is about 41.2%, so the sum of 46.2% fits.
    run_table({
        {"gradient.linear(red, blue, angle: 10deg, dir: ttb)", "error: unexpected argument: dir"},
        {"gradient.linear(red, blue, space: red)",
         "error: expected `rgb`, `luma`, `cmyk`, `oklab`, `oklch`, `color.linear-rgb`, "
         "`color.hsl`, or `color.hsv`, found color"},
        {"gradient.radial(red, blue, focal-radius: 60%)",
         "error: the focal radius must be smaller than the end radius [try using a focal radius "
         "of `0%` instead]"},
        {"gradient.radial(red, blue, focal-radius: 50%)",
         "error: the focal circle must be inside of the end circle [try using a focal center of "
         "`auto` instead]"},
        {"gradient.radial(red, blue, focal-center: (5%, 50%), focal-radius: 5%)",
         "error: the focal circle must be inside of the end circle [try using a focal center of "
         "`auto` instead]"},
        {"gradient.radial(red, blue, focal-center: (10%, 40%), focal-radius: 5%).focal-center()",
         "(10%, 40%)"},
        {"gradient.radial(red, blue).focal-center() == gradient.radial(red, blue).center()",
         "true"},
        {"gradient.linear(red, blue).relative()", "auto"},
        // A named argument between stops stays for its own read.
        {"gradient.linear(red, space: oklch, blue).space() == oklch", "true"},
        {"gradient.conic(red, blue).kind() == gradient.conic", "true"},
        {"gradient.linear(red, blue, space: color.hsl).space() == color.hsl", "true"},
    });
}

TEST(GradientSource, Sampling) {
    // Angles become ratios of a full turn: 90deg is 25%, and -90deg wraps to 75%, while a ratio of
    // 150% is clamped to the end. Mirroring reverses the second copy, giving red, blue, blue, red.
    // Three sharp bands are 33.33% wide; a smoothness of 20% moves each inner edge by a quarter of
    // 20% of that, 1.67%, so the edge at 33.33% splits into 31.67% and 35%.
    run_table({
        {"let g = gradient.linear(red, green, blue); assert.eq(g.sample(90deg), g.sample(25%)); "
         "assert.eq(g.sample(-90deg), g.sample(75%)); assert.eq(g.sample(150%), g.sample(100%)); "
         "g.samples(0%, 100%)",
         // The end is mixed, so it comes in the mixing space.
         "(rgb(\"#ff4136\"), oklab(56.22%, -0.05, -0.17))"},
        {"gradient.linear(red, blue).sharp(1)",
         "error: sharp gradients must have at least two stops"},
        {"gradient.linear(red, blue).repeat(2, mirror: true).stops().map(s => s.at(1))",
         "(0%, 50%, 50%, 100%)"},
        {"gradient.linear(red, blue).repeat(2, mirror: true).stops().map(s => s.at(0)) == "
         "(red, blue, blue, red)",
         "true"},
        {"gradient.linear(red, blue).repeat(0)", "error: must repeat at least once"},
        {"gradient.linear(red, blue).sharp(3, smoothness: 20%).stops().map(s => s.at(1))",
         "(0%, 31.67%, 35%, 65%, 68.33%, 100%)"},
        {"gradient.linear(red, blue).sample(red)", "error: expected ratio or angle, found color"},
    });
}

TEST(GradientSource, PrintedForms) {
    // An angle is normalized before printing: -270deg equals 90deg, which has the direction name
    // `ttb`, while 45deg has none and stays an angle. Conic stops print as degrees, so the middle
    // one of three is 180deg.
    run_table({
        {"gradient.linear(red, blue, angle: -270deg)",
         "gradient.linear(dir: ttb, (rgb(\"#ff4136\"), 0%), (rgb(\"#0074d9\"), 100%))"},
        {"gradient.linear(red, blue, angle: 45deg)",
         "gradient.linear(angle: 45deg, (rgb(\"#ff4136\"), 0%), (rgb(\"#0074d9\"), 100%))"},
        {"gradient.conic(red, green, blue)",
         "gradient.conic((rgb(\"#ff4136\"), 0deg), (rgb(\"#2ecc40\"), 180deg), "
         "(rgb(\"#0074d9\"), 360deg))"},
        {"gradient.linear(red, blue, relative: \"parent\")",
         "gradient.linear(relative: \"parent\", (rgb(\"#ff4136\"), 0%), (rgb(\"#0074d9\"), "
         "100%))"},
    });
}

// The checks that come before the tile is laid out.
TEST(GradientSource, TilingChecks) {
    // One font-relative or zero component is enough to refuse the pair, even if the other is fine.
    // A single length is not taken for both axes.
    run_table({
        {"tiling(size: (2em, 10pt))[]", "error: tile size must be absolute"},
        {"tiling(size: (0pt, 10pt))[]", "error: tile size must be non-zero and non-infinite"},
        {"tiling(spacing: (1em, 0pt))[]", "error: tile spacing must be absolute"},
        {"tiling(size: 10pt)[]", "error: expected array or auto, found length"},
        {"tiling(size: (10pt, 10pt))", "error: missing argument: body"},
    });
}

}  // namespace
}  // namespace quorel
