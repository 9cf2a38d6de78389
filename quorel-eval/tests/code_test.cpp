/*
 * Checks expressions and blocks in code mode, mostly through tables of source and expected text.
 * Separate tests look at several errors from one expression, at hints, at how far a set rule
 * reaches, and at a long run of rules evaluated on a small stack.
 */
#include <gtest/gtest.h>

#include "eval_helpers.hpp"

namespace quorel::eval::testing {
namespace {

// Statement results in a block are joined: strings and content combine, `none` drops out, and two
// integers are an error. A spread key that already exists replaces the value but keeps its place,
// so `a` stays first with 3. The undefined `x` after `false and` goes unnoticed because the right
// side is never evaluated.
TEST(Code, ExpressionsAndBlocks) {
    run_table({
        {"{ 1 + 2 }", "3"},
        {"{ let x = 1; x }", "1"},
        {"{ let x = 1 }; x", "unknown variable: x"},
        {"{ \"a\"; \"b\" }", "\"ab\""},
        {"{ 1; 2 }", "cannot join integer with integer"},
        {"{ [a]; none; [b] }", "sequence([a], [b])"},
        {"(a: 1, b: 2, ..(a: 3))", "(a: 3, b: 2)"},
        {"(a: 1, ..5)", "cannot spread integer into dictionary"},
        {"(a: 1, ..none)", "(a: 1)"},
        {"(1, ..none)", "(1,)"},
        {"(1, ..(2, 3))", "(1, 2, 3)"},
        {"(1, ..2)", "cannot spread integer into array"},
        {"(\"k\": 1)", "(k: 1)"},
        {"false and x", "false"},
        {"true or x", "true"},
        {"1 and true", "cannot apply 'and' to integer and boolean"},
        {"1 + \"a\"", "cannot add integer and string"},
        {"9223372036854775807 + 1", "value is too large"},
        {"(set text(fill: red))", "set is only allowed directly in code and content blocks"},
        {"(show: it => it)", "show is only allowed directly in code and content blocks"},
        {"(1, 2).len", "cannot access fields on type array"},
        {"let f(x) = x; f.x", "cannot access fields on user-defined functions"},
        {"(a: 1).b", "dictionary does not contain key \"b\""},
        {"text.size", "can only be used when context is known"},
        {"text.nonexistent", "function `text` does not contain field `nonexistent`"},
        {"calc.abs(-3)", "3"},
        {"2 in (1, 2)", "true"},
        {"\"b\" not in \"abc\"", "false"},
    });
}

// Both keys are wrong, and both must be reported instead of stopping at the first.
TEST(Code, DictionaryKeyErrorsAreCollected) {
    Outcome out = eval_code("(1: \"a\", 2: \"b\")");
    ASSERT_EQ(out.errors.size(), 2u);
    EXPECT_EQ(out.errors[0], "expected string, found integer");
    EXPECT_EQ(out.errors[1], "expected string, found integer");
}

TEST(Code, ContextErrorCarriesItsHints) {
    Outcome out = eval_code("text.size");
    ASSERT_EQ(out.error_hints.size(), 1u);
    EXPECT_EQ(out.error_hints[0],
              (std::vector<std::string>{"try wrapping this in a `context` expression",
                                        "the `context` expression should wrap everything that "
                                        "depends on this function"}));
}

// `[a]` comes before the rule and stays plain; only `[b]` ends up inside the styled element.
TEST(Code, SetRuleStylesOnlyTheRestOfTheBlock) {
    Outcome out = eval_code("{ [a]; set text(fill: red); [b] }");
    ASSERT_TRUE(out.errors.empty()) << out.errors.front();
    EXPECT_EQ(out.repr, "sequence([a], styled(child: [b], ..))");
}

TEST(Code, ManyRulesInOneBlockDoNotExhaustTheStack) {
    std::string source = "{";
    for (int i = 0; i < 3000; ++i) source += "set text(fill: red)\n";
    source += "[x] }";
    Outcome out;
    // Each rule governs the rest of its block, so one level of recursion per rule would be 3000
    // deep. The outcome is captured by reference to remain available after the run.
    run_on_small_stack([&] { out = eval_code(source); });
    EXPECT_TRUE(out.errors.empty());
}

// Each literal must print with the unit it was written in.
TEST(Code, NumericLiterals) {
    run_table({
        {"12pt", "12pt"},
        {"50%", "50%"},
        {"2em", "2em"},
        {"1fr", "1fr"},
    });
}

}  // namespace
}  // namespace quorel::eval::testing
