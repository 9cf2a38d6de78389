// The containers and placement elements as documents call them: field reads
// checked with assert.eq, and the errors their constructors report.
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
using source_test::eval_code;
using source_test::run_table;

// A passing assert.eq evaluates to none, so "none" means that the equality written in the source
// held. The last row shows a repr instead, and the row with a stray 1pt fails in the constructor
// before it compares anything.
TEST(ContainersSource, FieldReads) {
    // Several rows pin how fields are stored. An explicit none body counts as set, while an absent
    // one does not. An empty stroke dictionary stays an empty dictionary. Equal x and y insets
    // read back as the single value 1pt, and a left radius becomes the two left corners. For
    // blocks, `above` beats `spacing` in either order: spacing 2em with above 1em gives 1em above
    // and 2em below.
    run_table({
        {"assert.eq(repr(box(width: 10pt).width), \"0% + 10pt\")", "none"},
        {"assert.eq(box(width: 1fr).width, 1fr)", "none"},
        {"assert.eq(box(none).has(\"body\"), true)", "none"},
        {"assert.eq(box().has(\"body\"), false)", "none"},
        {"assert.eq(box(1pt, [x]).body, [x])", "error: unexpected argument"},
        {"assert.eq(box(stroke: none).stroke, none)", "none"},
        {"assert.eq(box(stroke: (left: 2pt)).stroke.keys(), (\"left\",))", "none"},
        {"assert.eq(box(stroke: (:)).stroke, (:))", "none"},
        {"assert.eq(block(stroke: (:)).stroke, (:))", "none"},
        {"assert.eq(block(stroke: (:)).has(\"stroke\"), true)", "none"},
        {"assert.eq(box(inset: (x: 1pt, y: 1pt)).inset, 1pt)", "none"},
        {"assert.eq(box(radius: (left: 2pt)).radius.keys(), (\"top-left\", \"bottom-left\"))",
         "none"},
        {"assert.eq(block(spacing: 2em, above: 1em).above, 1em)", "none"},
        {"assert.eq(block(spacing: 2em, above: 1em).below, 2em)", "none"},
        {"assert.eq(block(above: 1em, spacing: 2em).above, 1em)", "none"},
        {"assert.eq(block(above: 1em, spacing: 2em).below, 2em)", "none"},
        {"assert.eq(type(block(above: 50%).above), ratio)", "none"},
        {"assert.eq(block(above: 1fr).above, 1fr)", "none"},
        {"assert.eq(block(spacing: auto).below, auto)", "none"},
        {"assert.eq(block(height: 1fr).height, 1fr)", "none"},
        {"assert.eq(columns([x], 3).count, 3)", "none"},
        {"assert.eq(columns(3)[x].count, 3)", "none"},
        {"assert.eq(colbreak(weak: true).weak, true)", "none"},
        {"assert.eq(place(scope: \"parent\")[x].scope, \"parent\")", "none"},
        {"assert.eq(place([x], top + right).alignment, top + right)", "none"},
        {"assert.eq(place(auto)[x].alignment, auto)", "none"},
        {"place.flush()", "flush()"},
    });
}

// Fractions depend on the axis: a box takes 1fr as its width but not as its height, and a block
// the other way round. `spacing` is accepted by the block constructor yet is no field that can be
// read back, and a box does not know it at all.
TEST(ContainersSource, Errors) {
    // Some messages depend on the order of checks. `repeat(gap: "x")` reports the missing body
    // before the bad gap. In `columns(2.0)[x]` the float is not taken as a count, so it is tried
    // as the body and fails as content. A wrong string for `scope` lists the choices, while a
    // wrong type also names what was found.
    run_table({
        {"box(height: 1fr)", "error: expected relative length or auto, found fraction"},
        {"box(stroke: (left: 2pt, foo: 1pt))",
         "error: unexpected key \"foo\", valid keys are \"left\", \"top\", \"right\", \"bottom\", "
         "\"x\", \"y\", and \"rest\""},
        {"block(width: 1fr)", "error: expected relative length or auto, found fraction"},
        {"block(spacing: 1em).spacing", "error: block does not have field \"spacing\""},
        {"box(spacing: 1em)", "error: unexpected argument: spacing"},
        {"columns(0)[x]", "error: number must be positive"},
        {"columns(-1)[x]", "error: number must be positive"},
        {"columns(2.0)[x]", "error: expected content, found float"},
        {"colbreak(true)", "error: unexpected argument"},
        {"repeat()", "error: missing argument: body"},
        {"repeat(gap: \"x\")", "error: missing argument: body"},
        {"repeat(gap: 10%)[.]", "error: expected length, found ratio"},
        {"place(scope: \"Parent\")[x]", "error: expected \"column\" or \"parent\""},
        {"place(scope: 1)[x]", "error: expected \"column\" or \"parent\", found integer"},
        {"place(clearance: 10%)[x]", "error: expected length, found ratio"},
        {"place.flush(1)", "error: unexpected argument"},
        {"query(place)", "error: place is not locatable"},
        {"query(repeat)", "error: repeat is not locatable"},
        {"inline", "error: unknown variable: inline"},
    });
}

}  // namespace
}  // namespace quorel
