/*
 * Runs small programs through the evaluator to pin down loops, conditionals, jumps and recursion.
 * Snippets mostly go through eval_code, which gives each one a fresh sink and scope, so no binding
 * carries over from one to the next. A table row matches the repr of the joined result or the
 * first error's text, and it does not look at warnings; cases about warnings keep the Outcome
 * instead. The invariance case parses without evaluating.
 */
#include <gtest/gtest.h>

#include "eval_helpers.hpp"
#include "evaluator.hpp"
#include "quorel/syntax/parser.hpp"

namespace quorel::eval::testing {
namespace {

TEST(Flow, Loops) {
    // Each pass of a loop yields a value and the values are joined: strings concatenate, arrays
    // append, integers cannot join. In the nested row the break ends just the inner loop, so x = 1
    // gives (11,), x = 2 gives (21,), and the join is (11, 21).
    run_table({
        {"while true {}", "condition is always true"},
        {"while true { continue }", "condition is always true"},
        {"while 1 < 2 { }", "condition is always true"},
        {"while false {}", "none"},
        {"let x = 0; while true { x += 1; if x == 3 { break } }; x", "3"},
        {"let x = 0; while x < 10 {}", "loop seems to be infinite"},
        {"let n = 0; for c in \"e\\u{301}x\" { n += 1 }; n", "2"},
        {"for c in \"e\\u{301}x\" { (c,) }", "(\"e\\u{301}\", \"x\")"},
        {"for (c) in \"abc\" { c }", "\"abc\""},
        {"for (a, b) in \"ab\" {}", "cannot destructure values of string"},
        {"for x in 5 {}", "cannot loop over integer"},
        {"for (k, v) in (a: 1, b: 2) { k }", "\"ab\""},
        {"for p in (a: 1) { (p,) }", "((\"a\", 1),)"},
        {"for x in (1, 2, 3) [#x]", "sequence([1], [2], [3])"},
        {"for x in (1, 2) { (x,) }", "(1, 2)"},
        {"for x in (1, 2) { x }", "cannot join integer with integer"},
        {"for x in (1, 2, 3) { if x == 2 { continue }; (x,) }", "(1, 3)"},
        {"for x in (1, 2) { for y in (1, 2) { if y == 2 { break }; (x * 10 + y,) } }", "(11, 21)"},
        {"if 1 { }", "expected boolean, found integer"},
        {"if false { 1 } else { 2 }", "2"},
        {"if false { 1 }", "none"},
        {"return 1", "cannot return outside of function"},
        {"break", "cannot break outside of loop"},
        {"continue", "cannot continue outside of loop"},
        {"let f() = { for x in (1, 2, 3) { if x == 2 { return x } } }; f()", "2"},
        {"let f() = { break }; f()", "cannot break outside of loop"},
    });
}

TEST(Flow, LoopLimitAllowsTenThousandRuns) {
    // The condition holds for n = 0 to 9999, which is exactly 10000 runs.
    Outcome out = eval_code("let n = 0; while n < 10000 { n += 1 }; n");
    EXPECT_EQ(out.repr, "10000");
    out = eval_code("let n = 0; while n < 10001 { n += 1 }; n");
    ASSERT_FALSE(out.errors.empty());
    EXPECT_EQ(out.errors.front(), "loop seems to be infinite");
}

TEST(Flow, TopLevelReturnInAFileFails) {
    Outcome out = eval_file("Hello #return");
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_EQ(out.errors.front(), "cannot return outside of function");
}

TEST(Flow, ReturnDiscardingContentWarns) {
    Outcome out = eval_code("let f() = { [a]; return 5 }; f()");
    EXPECT_EQ(out.repr, "5");
    ASSERT_EQ(out.warnings.size(), 1u);
    EXPECT_EQ(out.warnings[0], "this return unconditionally discards the content before it");
    EXPECT_EQ(
        out.warning_hints[0],
        std::vector<std::string>{"try omitting the `return` to automatically join all values"});

    // The condition is true at run time, yet a return inside an `if` does not count as
    // unconditional.
    out = eval_code("let f() = { [a]; if true { return 5 } }; f()");
    EXPECT_EQ(out.repr, "5");
    EXPECT_TRUE(out.warnings.empty());
}

TEST(Flow, DeepRecursionOnASmallStack) {
    Outcome out;
    // `out` may be captured by reference because the helper joins the thread before it returns.
    run_on_small_stack(
        [&] { out = eval_code("let f(n) = if n == 0 { 0 } else { f(n - 1) + 1 }; f(75)"); });
    EXPECT_EQ(out.repr, "75");
    out = eval_code("let f(n) = f(n + 1); f(0)");
    ASSERT_FALSE(out.errors.empty());
    EXPECT_EQ(out.errors.front(), "maximum function call depth exceeded");
}

TEST(Flow, FirstJumpWins) {
    // Had `continue` won, the second pass would have joined another pair onto the result.
    Outcome out = eval_code("for x in (1, 2) { (break, continue) }");
    EXPECT_TRUE(out.errors.empty());
    EXPECT_EQ(out.repr, "(none, none)");
}

TEST(Flow, Invariance) {
    struct Row {
        const char* code;
        bool invariant;
    };
    // The answer comes from syntax alone: calc.abs(-1) cannot change, but it starts from a name,
    // so it counts as variable.
    for (Row row : {Row{"true", true}, Row{"1 < 2", true}, Row{"\"abc\".len() > 0", true},
                    Row{"x < 3", false}, Row{"f()", false}, Row{"calc.abs(-1) > 0", false}}) {
        syntax::SyntaxNode root = syntax::parse_code(row.code);
        EXPECT_EQ(is_invariant(root), row.invariant) << row.code;
    }
}

}  // namespace
}  // namespace quorel::eval::testing
