// The math functions that wrap an expression in scaling delimiters, and the
// positional body of the generated element constructors, as documents call
// them.
#include "source_eval.hpp"

namespace quorel {
namespace {

using source_test::Case;
using source_test::Errors;
using source_test::run_table;

TEST(MathDelimitersSource, EachFunctionWrapsItsBody) {
    run_table({
        {"$abs(x)$.body", "lr(body: sequence([|], [x], [|]))"},
        {"$norm(x)$.body", "lr(body: sequence([‖], [x], [‖]))"},
        {"$round(x)$.body", "lr(body: sequence([⌊], [x], [⌉]))"},
        {"$floor(x)$.body", "lr(body: sequence([⌊], [x], [⌋]))"},
        {"$ceil(x)$.body", "lr(body: sequence([⌈], [x], [⌉]))"},
        // Called from code, and with values embedded in math (where `150%`
        // alone is the text "150" and "%").
        {"math.abs([x])", "lr(body: sequence([|], [x], [|]))"},
        {"math.floor", "symbol((\"l\", \"⌊\"), (\"r\", \"⌋\"))"},
        // The size is set only when given.
        {"$floor(x)$.body.has(\"size\")", "false"},
        {"$floor(x, size: #150%)$.body.size", "150% + 0pt"},
        {"math.round([x], size: 2em).size", "0% + 2em"},
        {"$floor(x, size: #none)$", "error: expected relative length, found none"},
        {"$abs(x, size: 150%)$", "error: expected relative length, found content"},
        {"$abs()$", "error: missing argument: body"},
        {"$abs(x, y)$", "error: unexpected argument"},
        {"$norm(x, sizes: #1pt)$", "error: unexpected argument: sizes"},
    });
}

TEST(MathDelimitersSource, ABodyGivenByNameIsRefused) {
    run_table(
        {
            {"emph(body: [x])", "error: the argument `body` is positional | try removing `body:`"},
            {"strong(body: [x])",
             "error: the argument `body` is positional | try removing `body:`"},
            {"heading(body: [x])",
             "error: the argument `body` is positional | try removing `body:`"},
            {"emph()", "error: missing argument: body"},
            {"emph[x]", "emph(body: [x])"},
        },
        Errors::first_with_hints);
}

}  // namespace
}  // namespace quorel
