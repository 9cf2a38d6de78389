// Counters, states and metadata as documents write them, through the
// standard library.
#include <gtest/gtest.h>

#include "source_eval.hpp"

namespace quorel {
namespace {

using source_test::Case;
using source_test::Errors;
using source_test::run_table;

// Each row pairs an expression with the text its result must print as. Counters are equal when
// their keys are, and states also compare their initial value, where the integer 0 equals the
// float 0.0. A step or update call yields content that keeps the key as given: page prints as
// page, a string key keeps its quotes. The function behind that content is not the method that
// made it, hence the false for counter.step.
TEST(IntrospectionSource, ValuesAndReprs) {
    run_table({
        {"counter(page)", "counter(page)"},
        {"counter(\"mine\")", "counter(\"mine\")"},
        {"counter(heading)", "counter(heading)"},
        {"counter(<intro>)", "counter(<intro>)"},
        {"counter(page) == counter(page)", "true"},
        {"counter(\"a\") == counter(\"b\")", "false"},
        {"type(counter(\"a\"))", "counter"},
        {"state(\"x\")", "state(\"x\", none)"},
        {"state(\"x\", 0) == state(\"x\", 0.0)", "true"},
        {"type(state(\"x\"))", "state"},
        {"metadata(5).value", "5"},
        {"metadata(1) == metadata(1.0)", "true"},
        {"counter(\"x\").step().func() == counter.step", "false"},
        {"counter(\"x\").step().key", "\"x\""},
        {"counter(page).update(1).key", "page"},
        {"state(\"s\").update(2).key", "\"s\""},
    });
}

// Level is checked at both ends: 0 falls under the positive minimum and 70000 is over the limit of
// 65536. In the last two rows func() gives the function behind an update's content, and calling it
// directly is refused, so such content comes only from the counter and state methods.
TEST(IntrospectionSource, Errors) {
    run_table({
        {"counter(\"x\").step(level: 0)", "error: number must be positive"},
        {"counter(\"x\").step(level: 70000)", "error: counter level is too large (at most 65536)"},
        {"counter(x => x)", "error: expected element"},
        {"counter(1)",
         "error: expected string, label, function, location, or selector, found integer"},
        {"counter(\"x\").display(5)", "error: expected string, function, or auto, found integer"},
        {"counter(\"x\").update(\"a\")",
         "error: expected integer, array, or function, found string"},
        {"counter()", "error: missing argument: key"},
        {"counter(\"x\").step(2)", "error: unexpected argument"},
        {"state(\"x\").update(relative)",
         "error: type relative length does not have a constructor"},
        {"state(1)", "error: expected string, found integer"},
        {"state(\"x\", 1, 2)", "error: unexpected argument"},
        {"metadata()", "error: missing argument: value"},
        {"counter(\"x\").step().func()()", "error: cannot be constructed manually"},
        {"state(\"x\").update(1).func()(\"x\")", "error: cannot be constructed manually"},
    });
    // One string holds the message and both hints, joined by " | ".
    const std::string context_error =
        "error: can only be used when context is known | try wrapping this in a `context` "
        "expression | the `context` expression should wrap everything that depends on this "
        "function";
    // None of these calls stands in a context expression. Argument types are checked earlier than
    // context: display(5) in the table above gives a type error, while display() here gets as far
    // as the context error.
    for (const char* source :
         {"counter(\"x\").get()", "counter(\"x\").final()", "counter(\"x\").display()",
          "counter(\"x\").at(<a>)", "state(\"x\").get()", "state(\"x\").final()", "measure([x])"})
        EXPECT_EQ(source_test::eval_code(source, Errors::first_with_hints), context_error)
            << source;
}

}  // namespace
}  // namespace quorel
