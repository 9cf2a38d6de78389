/*
 * Runs short programs through the evaluator and compares the printed result, or the error, with
 * the expected text. A table row pairs a source with one string, which may be either a value or a
 * message. Hints, warnings and traces do not fit that form, so tests for them inspect the outcome
 * directly. The cases cover calls, destructuring and assignment.
 */
#include <gtest/gtest.h>

#include "eval_helpers.hpp"

namespace quorel::eval::testing {
namespace {

// Returns the hints of the first error only. The marker text keeps a program that unexpectedly
// succeeds apart from one whose error has no hints, which gives an empty list.
std::vector<std::string> first_hints(const char* source) {
    Outcome out = eval_code(source);
    if (out.error_hints.empty()) return {"<no error>"};
    return out.error_hints.front();
}

// The sink takes what the plain parameters leave: in `f(1, 2, 3, 4)`, `a` gets 1, `b` gets 4 and
// `s` keeps 2 and 3. With one argument `a` is served first, so `b` is missing. A bare `..` drops
// the surplus. The later of two equal names wins, which gives 2 for `f(..(a: 1), a: 2)`. A closure
// keeps the `x` it saw when defined, hence 1 and not 2, yet it can see its own name, as `fact`
// needs.
TEST(Calls, ClosuresAndArguments) {
    run_table({
        {"let f(a, ..s, b) = (a, s, b); f(1, 2, 3, 4)", "(1, arguments(2, 3), 4)"},
        {"let f(a, ..s, b) = b; f(1)", "missing argument: b"},
        {"let f(x) = x; f(1, 2)", "unexpected argument"},
        {"let f(x, ..) = x; f(1, 2)", "1"},
        {"let f(a: 0) = a; f(..(a: 1), a: 2)", "2"},
        {"let f(a: 0) = a; f()", "0"},
        {"let f(x) = x; f(x: 1)", "the argument `x` is positional"},
        {"let x = 1; let f() = x; let x = 2; f()", "1"},
        {"let fact(n) = if n < 2 { 1 } else { n * fact(n - 1) }; fact(5)", "120"},
        {"let f((a, b)) = a + b; f((1, 2))", "3"},
        {"let f(..args) = args; f(..none)", "arguments()"},
        {"let f(..args) = args; f(..\"ab\")", "cannot spread string"},
        {"let f(x) = x; f(..(1,))", "1"},
        {"let f(..args) = args; f(..(a: 1))", "arguments(a: 1)"},
        {"let y = 1; let f() = { y += 1 }; f()",
         "variables from outside the function are read-only and cannot be modified"},
        {"let a = (1,); let f() = { a.push(2) }; f()",
         "variables from outside the function are read-only and cannot be modified"},
        {"[a].foo()", "element text has no method `foo`"},
        {"1.foo()", "type integer has no method `foo`"},
        {"let d = (f: x => x); d.f(1)", "type dictionary has no method `f`"},
        {"let f(x) = x; f.foo(1)", "cannot access fields on user-defined functions"},
        {"5()", "expected function, found integer"},
    });
}

// The hint depends on what sits under the name: a stored function calls for parentheses around the
// access, while a plain value or a content field suggests leaving out the call.
TEST(Calls, MissingMethodHints) {
    EXPECT_EQ(first_hints("let d = (f: x => x); d.f(1)"),
              std::vector<std::string>{"to call the function stored in the dictionary, surround "
                                       "the field access with parentheses, e.g. `(dict.f)(..)`"});
    EXPECT_EQ(first_hints("let d = (n: 1); d.n()"),
              std::vector<std::string>{"did you mean to access the field `n`?"});
    EXPECT_EQ(first_hints("strong[a].body()"),
              std::vector<std::string>{"did you mean to access the field `body`?"});
}

// Since `ab` is 1 and not a function, the call is laid out as the value followed by its arguments
// in an `lr` group. The trailing comma of `b,` must survive as its own `[,]`.
TEST(Calls, MathCallOfANonFunction) {
    Outcome out = eval_file("#let ab = 1\n$ab(a, b,)$");
    ASSERT_TRUE(out.errors.empty()) << out.errors.front();
    EXPECT_EQ(out.repr,
              "sequence(\n  [],\n  equation(\n    block: false,\n    body: sequence(\n      [1],\n"
              "      lr(body: sequence([(], [a], [,], [b], [,], [)])),\n    ),\n  ),\n)");
    // A named argument cannot be laid out that way, so it has to be an error.
    out = eval_file("#let ab = 1\n$ab(a, x: b)$");
    ASSERT_FALSE(out.errors.empty());
    EXPECT_EQ(out.errors.front(), "unexpected argument: x");
}

// The addition fails inside the body of `f`, so the error gets one trace entry for the call that
// led there.
TEST(Calls, TraceEntriesOnlyForErrorsFromOutsideTheCall) {
    Outcome out = eval_file("#let f() = 1 + \"a\"\n#f()");
    ASSERT_EQ(out.diagnostics.size(), 1u);
    EXPECT_EQ(out.diagnostics[0].message.str(), "cannot add integer and string");
    EXPECT_EQ(out.diagnostics[0].trace.size(), 1u);

    // Here the addition fails while the argument is being evaluated, before the body runs, so no
    // entry is added.
    out = eval_file("#let f(x) = x\n#f(1 + \"a\")");
    ASSERT_EQ(out.diagnostics.size(), 1u);
    EXPECT_TRUE(out.diagnostics[0].trace.empty());

    // A surplus argument is the fault of the call itself, and the error already points there
    // without a trace.
    out = eval_file("#let f(x) = x\n#f(1, 2)");
    ASSERT_EQ(out.diagnostics.size(), 1u);
    EXPECT_EQ(out.diagnostics[0].message.str(), "unexpected argument");
    EXPECT_TRUE(out.diagnostics[0].trace.empty());
}

// Arrays are matched by position and dictionaries by key. In `(a, ..r, z)` against four elements
// the ends take 1 and 4 and the sink gets `(2, 3)`. In a dictionary pattern `b: c` reads key `b`
// into the variable `c`, and a sink collects the keys not named before. Mixing the two forms, such
// as a named pattern on an array, is an error.
TEST(Bindings, Destructuring) {
    run_table({
        {"let (a, b) = (1, 2); (b, a)", "(2, 1)"},
        {"let (a, b) = (1, 2, 3)", "too many elements to destructure"},
        {"let (a, b, c) = (1, 2)", "not enough elements to destructure"},
        {"let (a, ..r) = (1, 2, 3); r", "(2, 3)"},
        {"let (a, ..r, z) = (1, 2, 3, 4); (a, r, z)", "(1, (2, 3), 4)"},
        {"let (a, .., z) = (1, 2, 3, 4); (a, z)", "(1, 4)"},
        {"let (_, b) = (1, 2); b", "2"},
        {"let ((a, b), c) = ((1, 2), 3); a + b + c", "6"},
        {"let (a, b: c) = (a: 1, b: 2); (a, c)", "(1, 2)"},
        {"let (a, ..rest) = (a: 1, b: 2, c: 3); rest", "(b: 2, c: 3)"},
        {"let (a,) = (b: 1)", "dictionary does not contain key \"a\""},
        {"let (a: x) = (1,)", "cannot destructure named pattern from an array"},
        {"let ((a,),) = (a: 1)", "cannot destructure unnamed pattern from dictionary"},
        {"let (a, b) = 1", "cannot destructure integer"},
        {"let x = { break }", "cannot break outside of loop"},
    });
    EXPECT_EQ(first_hints("let (a, b) = (1, 2, 3)"),
              std::vector<std::string>{
                  "the provided array has a length of 3, but the pattern expects 2 elements"});
    // The sink may stay empty and is not counted: `a` and `b` alone make the minimum of 2, hence
    // "at least".
    EXPECT_EQ(first_hints("let (a, ..r, b) = (1,)"),
              std::vector<std::string>{
                  "the provided array has a length of 1, but the pattern expects at least 2 "
                  "elements"});
    // One expected element has its own wording instead of a count.
    EXPECT_EQ(
        first_hints("let (a,) = (1, 2)"),
        std::vector<std::string>{
            "the provided array has a length of 2, but the pattern expects a single element"});
}

// The name still binds and evaluates to 1. It occurs twice in the source, but there must be
// exactly one warning.
TEST(Bindings, IsNameWarns) {
    Outcome out = eval_code("let is = 1; is");
    EXPECT_EQ(out.repr, "1");
    ASSERT_EQ(out.warnings.size(), 1u);
    EXPECT_EQ(out.warnings[0],
              "`is` will likely become a keyword in future versions and will not be allowed as "
              "an identifier");
}

// The right side is evaluated first: that is why `(a, b) = (b, a)` swaps and why `y = z` complains
// about `z`. Plain `d.k = 2` adds a key, but `d.k += 1` must read the old value and so fails, as
// does assigning through `d.at("k")`. Negative indexes count from the end: `insert(-1, 9)` turns
// `(1, 2)` into `(1, 9, 2)`, after which index 3 equals the length and appends.
TEST(Assignment, Places) {
    run_table({
        {"let x = 1; x = 5; x", "5"},
        {"let x = 1; x += 1; x", "2"},
        {"let x = 1; x += \"a\"", "cannot add integer and string"},
        {"let x = 1; (x) = 2; ((x)) += 1; x", "3"},
        {"let a = 1; let b = 2; (a, b) = (b, a); (a, b)", "(2, 1)"},
        {"let a = 0; let r = 0; (a, ..r) = (1, 2, 3); (a, r)", "(1, (2, 3))"},
        {"let a = 0; (a, q) = (1, 2)", "unknown variable: q"},
        {"(1, 2).push(3)", "cannot mutate a temporary value"},
        {"y = z", "unknown variable: z"},
        {"let d = (a: 1); d.k = 2; d", "(a: 1, k: 2)"},
        {"let d = (a: 1); d.k += 1", "dictionary does not contain key \"k\""},
        {"let l = 1pt; l.x = 2", "fields on length are not yet mutable"},
        {"let s = \"a\"; s.k = 1", "string does not have accessible fields"},
        {"let c = [a]; c.k = 1", "cannot mutate fields on content"},
        {"let a = (1, 2); let b = a; a.push(3); (a, b)", "((1, 2, 3), (1, 2))"},
        {"let d = (l: (1,)); let e = d; d.l.push(2); (d, e)", "((l: (1, 2)), (l: (1,)))"},
        {"let a = ((1,), 2); a.at(0).push(5); a", "((1, 5), 2)"},
        {"let a = (1, 2, 3); a.first() = 5; a.at(-1) = 7; a", "(5, 2, 7)"},
        {"let a = (1, 2, 3); a.at(3) = 5", "array index out of bounds (index: 3, len: 3)"},
        {"let a = (1, 2); a.insert(-1, 9); a.insert(3, 0); a", "(1, 9, 2, 0)"},
        {"let a = (1, 2); (a.remove(10, default: 0), a)", "(0, (1, 2))"},
        {"let a = (1, 2); (a.pop(), a)", "(2, (1,))"},
        {"let d = (a: 1); d.insert(\"b\", 2); (d.remove(\"a\"), d)", "(1, (b: 2))"},
        {"let d = (a: 1); d.at(\"k\") = 1", "dictionary does not contain key \"k\""},
        {"let d = (a: 1); d.pop()", "type dictionary has no method `pop`"},
        {"let x = 0; (x = 1)", "none"},
        {"let f(x) = x; f(1) = 2", "cannot mutate a temporary value"},
    });
    EXPECT_EQ(first_hints("let d = (a: 1); d.k += 1"),
              std::vector<std::string>{"use `insert` to add or update values"});
    EXPECT_EQ(
        first_hints("let l = 1pt; l.x = 2"),
        std::vector<std::string>{"try creating a new length with the updated field value instead"});
}

// Appends grow a value in place only when no one else holds it: every other
// holder keeps what it had, whichever form the append takes.
TEST(Assignment, AppendsLeaveOtherHoldersAlone) {
    // Covers sharing through a second variable, a nested array, a loop that joins `a` three times,
    // and a parameter. In the row with the block, the left operand is read as `(1,)` first; the
    // block then pushes 5 and gives `b` the value `(1, 5)`, yet the sum is still `(1, 2)`. The
    // failing rows check that a bad append reports its usual error.
    run_table({
        {"let a = (1, 2); let b = a; a += (3,); (a, b)", "((1, 2, 3), (1, 2))"},
        {"let a = (1, 2); let b = a; a = a + (3,); (a, b)", "((1, 2, 3), (1, 2))"},
        {"let a = (1,); let b = (a, a); a += (2,); a = a + (3,); (a, b)",
         "((1, 2, 3), ((1,), (1,)))"},
        {"let s = \"sixteen bytes ok\"; let t = s; s += \"!\"; s = s + \"?\"; (s, t)",
         "(\"sixteen bytes ok!?\", \"sixteen bytes ok\")"},
        {"let c = [a]; let d = c; c = c + [b]; c += [c]; (c, d)", "(sequence([a], [b], [c]), [a])"},
        {"let d = (a: 1); let e = d; d = d + (b: 2); (d, e)", "((a: 1, b: 2), (a: 1))"},
        {"let a = (1,); let b = for i in (1, 2, 3) { a }; (a, b)", "((1,), (1, 1, 1))"},
        {"let a = (1,); let f(x) = { x += (2,); x = x + (3,); x }; (f(a), a)", "((1, 2, 3), (1,))"},
        // The right side runs before the variable lets go of its value.
        {"let a = (1,); let b = none; a = a + { a.push(5); b = a; (2,) }; (a, b)",
         "((1, 2), (1, 5))"},
        {"let a = (1,); a = a + 1", "cannot add array and integer"},
        {"let a = (1,); let f() = { a = a + (2,) }; f()",
         "variables from outside the function are read-only and cannot be modified"},
        {"let a = \"x\"; a = a + 1", "cannot add string and integer"},
    });
}

}  // namespace
}  // namespace quorel::eval::testing
