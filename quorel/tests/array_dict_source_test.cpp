// Arrays and dictionaries as documents use them: method calls on variables,
// operators, conversions and messages, evaluated with the standard library.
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

// Evaluates small code snippets and compares each result, written as source text, with the
// expected string. A row that must fail expects `error: ` and the message, with any hint after ` |
// `, because this wrapper asks the shared runner for the first error with its hints. The tests
// below are tables of such rows, and each row declares the variables it needs.
void run_table(std::initializer_list<Case> cases) {
    source_test::run_table(cases, source_test::Errors::first_with_hints);
}

// Changing one variable must not show through another that was assigned from it, whether the
// change comes from an operator, a method or an assignment through `at`. A negative insert index
// counts from the end: -1 in (1, 2) puts the 9 before the last item.
TEST(ArraySources, VariablesAndCopyOnWrite) {
    run_table({
        {"let a = (1, 2); let b = a; b += (3,); (a, b)", "((1, 2), (1, 2, 3))"},
        {"let a = (1, 2); let b = a; b.push(3); a.at(0) = 9; (a, b)", "((9, 2), (1, 2, 3))"},
        {"let a = (1, 2); a.insert(5, 0)", "error: array index out of bounds (index: 5, len: 2)"},
        {"let a = (1, 2); a.insert(-1, 9); a", "(1, 9, 2)"},
        {"let a = (3, 1, 2); let b = a.sorted(); (a, b)", "((3, 1, 2), (1, 2, 3))"},
    });
}

// The limits must be checked on the computed size, before memory is asked for. Two items times
// 4611686018427387904 is 2^63, one more than a signed 64-bit integer holds. The range spans
// 18446744073709551614 items, which fits only in an unsigned one. The last row shows that the end
// is left out when counting down as well.
TEST(ArraySources, SizesAreBoundedBeforeAllocating) {
    run_table({
        {"(1, 2) * 4611686018427387904",
         "error: cannot repeat this array 4611686018427387904 times"},
        {"4611686018427387904 * (1, 2)",
         "error: cannot repeat this array 4611686018427387904 times"},
        {"range(-9223372036854775807, 9223372036854775807).len()",
         "error: range is too large (18446744073709551614 items)"},
        {"range(3, step: 0)", "error: number must not be zero"},
        {"range(5, 2, step: -1)", "(5, 4, 3)"},
    });
}

// The hint after a failed comparison depends on whether a `key` was given. In the `by` row the
// keys are the lengths 6, 2, 10 and 6, and `sorted` stays ahead of `length` although they tie.
// When to-dict meets a key twice, the last value wins but the first position stays, hence (a: 3,
// b: 2).
TEST(ArraySources, MethodsAndTheirMessages) {
    run_table({
        {"().sum()", "error: cannot calculate sum of empty array with no default"},
        {"(1, \"a\").sorted()",
         "error: cannot compare integer and string | consider choosing a `key` or defining the "
         "comparison with `by`"},
        {"(1, \"a\").sorted(key: x => x)",
         "error: cannot compare integer and string | consider defining the comparison with `by` "
         "or choosing a different `key`"},
        {"(1, 2).sorted(by: (x, y) => 1)",
         "error: expected boolean from `by` function, got integer"},
        {"(\"sorted\", \"by\", \"decreasing\", \"length\").sorted(key: s => s.len(), "
         "by: (x, y) => x >= y)",
         "(\"decreasing\", \"sorted\", \"length\", \"by\")"},
        {"(1, 2).zip((3, 4, 5), exact: true)",
         "error: second array has different length (3) from first array (2)"},
        {"(1, 2).to-dict()", "error: expected (str, any) pairs, found integer"},
        {"((\"a\", 1), (\"b\", 2), (\"a\", 3)).to-dict()", "(a: 3, b: 2)"},
        {"array(bytes(\"AB\"))", "(65, 66)"},
        {"array(version(1, 2))", "(1, 2)"},
        {"array(5)", "error: expected array, bytes, or version, found integer"},
        {"repr(())", "\"()\""},
        {"repr((1,))", "\"(1,)\""},
    });
}

// Order is kept for display but ignored by equality. Inserting under an existing key keeps its
// place, while removing a key and inserting it again moves it to the end, which gives (a: 9, c: 3,
// b: 0). Adding to a missing key is an error rather than a start from zero. In the output a key
// like `1a` needs quotes and `a-b` does not.
TEST(DictionarySources, LookupsOrderAndEquality) {
    run_table({
        {"let d = (a: 1); d.at(\"k\")",
         "error: dictionary does not contain key \"k\" and no default value was specified"},
        {"let d = (a: 1); d.at(\"k\", default: 0)", "0"},
        {"let d = (a: 1); d.k", "error: dictionary does not contain key \"k\""},
        {"let d = (a: 1); d.k += 2",
         "error: dictionary does not contain key \"k\" | use `insert` to add or update values"},
        {"let d = (a: 1); d.remove(\"k\")", "error: dictionary does not contain key \"k\""},
        {"(a: 1, b: 2) == (b: 2, a: 1)", "true"},
        {"let d = (a: 1, b: 2, c: 3); d.insert(\"a\", 9); let b = d.remove(\"b\"); d.insert(\"b\", "
         "0); d",
         "(a: 9, c: 3, b: 0)"},
        {"let d = (a: 1); let e = d; e.insert(\"b\", 2); (d, e)", "((a: 1), (a: 1, b: 2))"},
        {"repr((:))", "\"(:)\""},
        {"(\"a-b\": 1, \"1a\": 2, \"\": 3)", "(a-b: 1, \"1a\": 2, \"\": 3)"},
        {"dictionary((a: 1))", "error: expected module, found dictionary"},
    });
}

}  // namespace
}  // namespace quorel
