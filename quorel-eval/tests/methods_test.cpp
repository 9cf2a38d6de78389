// Methods found through a value's type, and the library's operators as the
// evaluator reaches them.
#include <gtest/gtest.h>

#include "eval_helpers.hpp"

namespace quorel::eval::testing {
namespace {

struct Case {
    const char* source;
    const char* expected;  // the repr, or the first error's message
};

void run_table(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        Outcome out = eval_code(c.source);
        std::string got = out.errors.empty() ? out.repr : out.errors.front();
        EXPECT_EQ(got, c.expected) << "source: " << c.source;
    }
}

TEST(TypeMethods, FoundThroughTheTypeScope) {
    run_table({
        // `with` belongs to the function type, not to the function's own scope
        {"let f(x) = x; f.with(1)()", "1"},
        {"(1, 2).nope()", "type array has no method `nope`"},
        {"let f(x) = x; f.nope()", "cannot access fields on user-defined functions"},
        // only mutating methods need a place
        {"(1, 2).push(3)", "cannot mutate a temporary value"},
        // a library name that holds no collection is read, not written
        {"calc.push(1)", "module `calc` does not contain `push`"},
        {"calc = 1", "cannot mutate a constant: calc"},
    });
}

TEST(TypeMethods, FunctionWith) {
    run_table({
        {"let f(a, b) = a - b; f.with(5)(2) == f(5, 2)", "true"},
        {"let f(a, b) = a - b; f.with(5)(2)", "3"},
        {"let f(x: 0) = x; f.with(x: 1)(x: 2)", "2"},
        {"let f(x: 0) = x; f.with(x: 1)()", "1"},
        {"let f(..a) = a; f.with(1).with(2)(3)", "arguments(1, 2, 3)"},
        {"repr.with(1)()", "\"1\""},
    });
}

TEST(Operators, LibraryRowsThroughTheEvaluator) {
    run_table({
        {"6 / 3", "2.0"},
        {"1 == 1.0", "true"},
        {"\"ab\" * 2.0", "cannot multiply string with float"},
        {"(1pt + 1em) / 0%", "cannot divide by zero"},
        {"1pt / 1em", "cannot divide these two lengths"},
        {"none - 1", "cannot subtract integer from none"},
        {"1pt < 1em", "cannot compare 1pt with 1em"},
        {"calc.inf - calc.inf == calc.inf - calc.inf", "false"},
        {"(1, 2) < (1, 3)", "true"},
        {"+\"a\"", "cannot apply unary '+' to string"},
        {"\"ab\" * 9223372036854775807", "cannot repeat this string 9223372036854775807 times"},
        {"{ 1pt; red }", "cannot join length with color"},
        {"1pt + red", "1pt + rgb(\"#ff4136\")"},
        {"false and x", "false"},
        {"1 and true", "cannot apply 'and' to integer and boolean"},
    });
}

TEST(ContentFromValue, StringsAndSymbolsBecomeText) {
    run_table({
        {"strong(\"abc\")", "strong(body: [abc])"},
        {"strong(none)", "strong(body: [])"},
        {"strong(1)", "expected content, found integer"},
    });
}

}  // namespace
}  // namespace quorel::eval::testing
