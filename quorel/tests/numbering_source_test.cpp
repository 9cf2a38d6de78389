// The function `numbering` as documents call it, through the standard library.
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

// Errors::all_with_hints joins the messages of a failing call into one expected string. The row
// with both -1 and 2.5 depends on it, since it expects two messages separated by a space.
void run_table(std::initializer_list<Case> cases) {
    source_test::run_table(cases, source_test::Errors::all_with_hints);
}

// Letters inside words count too: in "Chapter 1" the "a" takes 2 and becomes "b", and the "1"
// takes 3. When the numbers outnumber the symbols, the last symbol repeats with its prefix, so
// "(1)" gives "(3(4(5)", and the suffix is written once. Past a symbol's range the plain digits
// appear, as for ① at 51.
TEST(NumberingSource, Patterns) {
    run_table({
        {"numbering(\"1.1)\", 1, 2, 3)", "\"1.2.3)\""},
        {"numbering(\"(1)\", 3, 4, 5)", "\"(3(4(5)\""},
        {"numbering(\"Chapter 1\", 2, 3)", "\"Chbpter 3\""},
        {"numbering(\"1.\")", "\".\""},
        {"numbering(\"i\", 9000)", "\"v\\u{305}i\\u{305}v\\u{305}\""},
        {"numbering(\"α\", 10000)", "\"\u0375θ\u0375α\""},
        {"numbering(\"א\", 115)", "\"קטו\""},
        {"numbering(\"一\", 100010000)", "\"一亿零一万\""},
        {"numbering(\"壹\", 123)", "\"壹佰贰拾叁\""},
        {"numbering(\"①\", 51)", "\"51\""},
        {"numbering(\"*\", 6001)", "\"6001\""},
        {"numbering(\"*\", 6000).clusters().len()", "1000"},
        {"numbering(\"1\", 0) + numbering(\"a\", 0) + numbering(\"I\", 0)", "\"0-N\""},
        {"numbering(sym.ast.basic, 3)", "\"‡\""},
    });
}

// A function gets the numbers as positional arguments and its result comes back unchanged, so 2
// and 3 give the integer 5, not a string.
TEST(NumberingSource, Functions) {
    run_table({
        {"numbering((a, b) => a + b, 2, 3)", "5"},
        {"numbering((..n) => n.pos().len())", "0"},
        {"numbering(str, 7)", "\"7\""},
        {"numbering(n => n + \"x\", 1)", "error: cannot add integer and string"},
    });
}

// Numbers are cast together before any failure is returned, so -1 and 2.5 are both reported.
TEST(NumberingSource, Errors) {
    run_table({
        {"numbering(\"x\", 1)", "error: invalid numbering pattern"},
        {"numbering(\"\", 1)", "error: invalid numbering pattern"},
        {"numbering(\"1\", -1)", "error: number must be at least zero"},
        {"numbering(\"1\", -1, 2.5)",
         "error: number must be at least zero expected integer, found float"},
        {"numbering(5)", "error: expected string or function, found integer"},
        {"numbering()", "error: missing argument: numbering"},
        {"numbering(\"1\", 1, x: 2)", "error: unexpected argument: x"},
    });
}

}  // namespace
}  // namespace quorel
