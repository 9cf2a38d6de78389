// The grid family as documents call it: constructors, their argument errors,
// children, field reads and equality, and the cell settings' casts as the
// grid's arguments reach them.
#include <gtest/gtest.h>

#include "source_eval.hpp"

namespace quorel {
namespace {

using source_test::Case;
using source_test::Errors;
using source_test::run_table;

// Checks the grid elements by evaluating short expressions and comparing each with an expected
// text, which is either the printed result or, after "error: ", the message the call must raise.
// The tables go from the arguments of headers, footers and lines, through child handling, grid and
// cell arguments and equality, to the casts of cell settings and corner dictionaries. The rows use
// only built-in names, so none relies on a binding made by another. The tables with two bad
// children pass an extra mode to run_table, under which both messages are expected in a single
// string.
TEST(GridSource, HeaderFooterAndLineArguments) {
    // The level rows pin both ends of the range: 0 is refused, 4294967295 (2^32 - 1) reads back
    // unchanged and 4294967296 is too large. A float such as 1.5 is refused, not rounded. Line
    // bounds differ by end: `start` and `y` are refused below zero, while `end` must be at least 1
    // or `none`. A position has to suit the line's direction, so `top` is valid for an hline but
    // not for a vline, and `center` or a two-axis alignment like `right + top` fits neither.
    run_table({
        {"grid.header(level: 0)[a]", "error: number must be positive"},
        {"grid.header(level: 4294967296)[a]", "error: number too large"},
        {"grid.header(level: 4294967295)[a].level", "4294967295"},
        {"grid.header(level: 1.5)[a]", "error: expected integer, found float"},
        {"grid.header(repeat: 1)[a]", "error: expected boolean, found integer"},
        {"grid.footer(level: 2)[a]", "error: unexpected argument: level"},
        {"grid.header().children", "()"},
        {"grid.hline(y: -1)", "error: number must be at least zero"},
        {"grid.hline(start: -1)", "error: number must be at least zero"},
        {"grid.hline(end: 0)", "error: number must be positive"},
        {"grid.hline(end: none).end", "none"},
        {"grid.hline(y: \"a\")", "error: expected integer or auto, found string"},
        {"grid.hline(position: center)", "error: expected `top` or `bottom`, found center"},
        {"grid.hline(position: left)", "error: expected `top` or `bottom`, found left"},
        {"grid.hline(position: 1)", "error: expected alignment, found integer"},
        {"grid.hline(position: bottom).position", "bottom"},
        {"grid.vline(position: top)",
         "error: expected `start`, `left`, `right`, or `end`, found top"},
        {"grid.vline(position: center)",
         "error: expected `start`, `left`, `right`, or `end`, found center"},
        {"grid.vline(position: right + top)",
         "error: expected `start`, `left`, `right`, or `end`, found right + top"},
        {"grid.vline(position: right).position", "right"},
        {"grid.hline(1)", "error: unexpected argument"},
        {"grid.vline(x: auto, start: 2).start", "2"},
    });
}

TEST(GridSource, ChildrenOfHeadersAndFooters) {
    // Bare children are wrapped in cells: content, a string and `none` give three cells with the
    // bodies [a], [b] and []. Lines are kept as they are, which is why the hline row answers false
    // first and true for the explicit cell. Headers and footers refuse each other, and the message
    // names the inner element first, so the two texts are not interchangeable.
    run_table({
        {"grid.footer(grid.header[a])",
         "error: cannot place a grid header within another header or footer"},
        {"grid.header(grid.footer[a])",
         "error: cannot place a grid footer within another footer or header"},
        {"grid.header(1)", "error: expected content, found integer"},
        {"grid.header([a], \"b\", none).children.map(c => c.func() == grid.cell)",
         "(true, true, true)"},
        {"grid.header([a], \"b\", none).children.map(c => c.body)", "([a], [b], [])"},
        {"grid.header(grid.hline(), grid.cell[x]).children.map(c => c.func() == grid.cell)",
         "(false, true)"},
    });
    // Every failing child is reported, in order.
    run_table({{"grid.header(1, [a], 2.5)",
                "error: expected content, found integer expected content, found float"}},
              Errors::all_with_hints);
}

TEST(GridSource, GridAndCellArguments) {
    // An integer track count expands, so `columns: 3` equals three `auto` tracks. `gutter` is a
    // shorthand that fills both directions, and the specific argument wins: with `gutter: 5pt,
    // column-gutter: 1pt` the columns get 1pt and the rows keep 5pt. The shorthand itself is not
    // stored, hence `has("gutter")` is false even when it was given. Wrapping [a] in a cell leaves
    // `x` unset, so an automatically placed cell can still be told from one with an explicit
    // position.
    run_table({
        {"grid(columns: 3).columns == (auto, auto, auto)", "true"},
        {"grid(gutter: 5pt, column-gutter: 1pt).column-gutter", "(0% + 1pt,)"},
        {"grid(gutter: 5pt, column-gutter: 1pt).row-gutter == (5pt,)", "true"},
        {"grid(gutter: 5pt, column-gutter: 1pt).has(\"gutter\")", "false"},
        {"grid(gutter: 5pt).has(\"column-gutter\")", "true"},
        {"grid().has(\"columns\")", "false"},
        {"grid().children", "()"},
        {"grid.cell()", "error: missing argument: body"},
        {"grid.cell(body: [a])", "error: the argument `body` is positional"},
        {"grid.cell(colspan: 0)[a]", "error: number must be positive"},
        {"grid.cell(x: -1)[a]", "error: number must be at least zero"},
        {"grid.cell(breakable: 1)[a]", "error: expected boolean or auto, found integer"},
        {"grid.cell(inset: 1)[a]",
         "error: expected relative length, dictionary, or auto, found integer"},
        {"grid.cell(inset: (x: 2pt))[a].inset == (left: 2pt, right: 2pt)", "true"},
        {"grid.cell(align: 1)[a]", "error: expected alignment or auto, found integer"},
        {"grid.cell(fill: red, x: 2)[a].x", "2"},
        {"grid.cell[a].is-repeated", "error: cell does not have field \"is-repeated\""},
        {"grid([a], grid.cell[b]).children.map(c => c.func() == grid.cell)", "(true, true)"},
        {"grid([a]).children.first().has(\"x\")", "false"},
        {"grid(grid.header[a], [b], grid.footer[c]).children.map(c => c.func())",
         "(header, cell, footer)"},
    });
    // The valid child [a] adds nothing to the result; the messages for 1 and 2.5 follow in
    // argument order, joined by a space. A cast that stopped at the first bad child would lose the
    // second message.
    run_table({{"grid([a], 1, 2.5)",
                "error: expected content, found integer expected content, found float"}},
              Errors::all_with_hints);
}

TEST(GridSource, EqualityFollowsTheFields) {
    // Unset and explicitly empty are different states: `columns: ()` is not equal to no columns,
    // and `stroke: none` is not equal to a line without a stroke argument. Spellings that are
    // normalized at construction do compare equal, such as `gutter: 2pt` against both specific
    // gutters, or [a] against `grid.cell[a]`.
    run_table({
        {"grid() == grid(columns: ())", "false"},
        {"grid(gutter: 2pt) == grid(column-gutter: 2pt, row-gutter: 2pt)", "true"},
        {"grid(grid.header[a]) == grid([a])", "false"},
        {"grid([a]) == grid(grid.cell[a])", "true"},
        {"grid.hline(stroke: 2pt) == grid.hline(stroke: 2pt)", "true"},
        {"grid.hline(stroke: none) == grid.hline()", "false"},
    });
}

// The cell settings' casts and read-back, as the grid's and cells'
// arguments reach them.
TEST(GridSource, CellSettingsThroughTheElements) {
    // Side keys are resolved from general to specific: with `rest: 1pt, x: 2pt, top: none`, `x`
    // gives left and right 2pt, `top` stays none and only the bottom falls back to 1pt. A stroke
    // dictionary is read as sides once it holds a side key, so `paint` beside `left` is an
    // unexpected key, while `paint` with `thickness` makes one stroke. Items of an array are cast
    // more narrowly than the whole setting, so the error for `(red, 5)` offers neither array nor
    // function. The panicking fill shows that construction stores a function without calling it.
    run_table({
        {"grid.cell(stroke: (rest: 1pt, x: 2pt, top: none))[].stroke",
         "(left: 2pt, top: none, right: 2pt, bottom: 1pt)"},
        {"grid.cell(stroke: (left: 1pt, paint: red))[]",
         "error: unexpected key \"paint\", valid keys are \"left\", \"top\", \"right\", "
         "\"bottom\", \"x\", \"y\", and \"rest\""},
        {"grid.cell(stroke: (paint: red, thickness: 2pt))[].stroke", "2pt + rgb(\"#ff4136\")"},
        {"grid.cell(stroke: (rest: 5))[]",
         "error: expected length, color, gradient, tiling, dictionary, stroke, or none, found "
         "integer"},
        {"grid.cell(stroke: (:))[].stroke", "(:)"},
        {"grid.cell(stroke: auto)[]",
         "error: expected length, color, gradient, tiling, dictionary, stroke, or none, found "
         "auto"},
        {"grid(fill: (red, 5))", "error: expected color, gradient, tiling, or none, found integer"},
        {"grid(fill: auto)",
         "error: expected color, gradient, tiling, none, array, or function, found auto"},
        {"grid(inset: 1)",
         "error: expected relative length, dictionary, array, or function, found integer"},
        {"grid(align: (left, 1))", "error: expected alignment or auto, found integer"},
        {"type(grid(fill: (x, y) => panic(\"called\")).fill)", "function"},
        {"grid(fill: (red, blue)).fill", "(rgb(\"#ff4136\"), rgb(\"#0074d9\"))"},
        {"grid(inset: (x: 2pt)).inset", "(left: 0% + 2pt, right: 0% + 2pt)"},
        {"grid(stroke: 1pt).stroke", "1pt"},
        {"grid(align: center).align", "center"},
        // Track sizes.
        {"grid(columns: (auto, 2fr, 30%)).columns", "(auto, 2fr, 30% + 0pt)"},
        {"grid(rows: 0)", "error: number must be positive"},
        {"grid(rows: -1)", "error: number must be positive"},
        {"grid(columns: 1.5)",
         "error: expected auto, relative length, fraction, integer, or array, found float"},
        {"grid(columns: (1pt, 2pt, \"x\"))",
         "error: expected auto, relative length, or fraction, found string"},
        {"grid(gutter: 100000)", "error: number too large"},
    });
}

TEST(GridSource, CornerDictionariesThroughRect) {
    // `top: 1pt, left: 2pt` both cover the top-left corner, and there `top` wins with 1pt;
    // top-right also gets 1pt, bottom-left gets 2pt, and bottom-right stays absent because no key
    // reaches it. With `rest` alone, all corners agree and the value equals a plain 2pt. An
    // unknown key is reported whether or not a known one stands beside it.
    run_table({
        {"rect(radius: (rest: 2pt)).radius == 2pt", "true"},
        {"rect(radius: (top: 1pt, left: 2pt)).radius == (top-left: 1pt, top-right: 1pt, "
         "bottom-left: 2pt)",
         "true"},
        {"rect(radius: (rest: 1pt, radius: 2pt))",
         "error: unexpected key \"radius\", valid keys are \"top-left\", \"top-right\", "
         "\"bottom-right\", \"bottom-left\", \"left\", \"top\", \"right\", \"bottom\", and "
         "\"rest\""},
        {"rect(radius: (radius: 2pt))", "error: unexpected key \"radius\""},
        {"rect(radius: none)", "error: expected relative length or dictionary, found none"},
    });
}

}  // namespace
}  // namespace quorel
