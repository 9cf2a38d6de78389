// Whatever a document nests, shares or asks to allocate ends in a value or a
// language error: never a crash, a hang or an exhausted memory.
#include <gtest/gtest.h>

#include <optional>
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

// Whether evaluating the text as a whole file fails with the nesting error
// (a syntax error among others).
bool fails_with_nesting_error(std::string text) {
    eval::StandInHost host{std::move(text), "test.qrl", default_library()};
    DiagnosticSink sink;
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    auto module = eval::eval_source(process_routines(), host, trace, sink, route, host.main());
    if (module) return false;
    for (const Diagnostic& d : module.error())
        if (d.message.view() == "maximum nesting depth exceeded") return true;
    return false;
}

std::string repeated(std::string_view unit, int times) {
    std::string out;
    out.reserve(unit.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

TEST(Limits, MillionDeepArrayIsMadePrintedComparedHashedAndDropped) {
    // The closure call hashes its argument for the memo.
    EXPECT_EQ(
        eval_code("let a = (); for i in range(1000000) { a = (a,) }\n"
                  "let b = (); for i in range(1000000) { b = (b,) }\n"
                  "let f(x) = x.len()\n"
                  "let r = repr(a)\n"
                  "(a == b, a == (a,), a < (a,), f(a), r.len() < 1000000, r.ends-with(\")\"))"),
        "(true, false, true, 1, true, true)");
    // Dropped while unwinding from an error.
    EXPECT_EQ(eval_code("let a = (); for i in range(1000000) { a = (a,) }; panic(a)")
                  .rfind("error: panicked with: ", 0),
              0u);
}

TEST(Limits, DeepDictionariesContentAndFunctions) {
    run_table({
        {"let d = (:); for i in range(100000) { d = (k: d) }; let f(x) = 1; "
         "(d == d, f(d), repr(d).len() < 1000000)",
         "(true, 1, true)"},
        {"let c = []; for i in range(50000) { c = strong(c) }; let f(x) = 1; "
         "(c == c, f(c), repr(c).len() < 1000000)",
         "(true, 1, true)"},
        {"let a = arguments(1); for i in range(50000) { a = arguments(a) }; "
         "repr(a).len() < 1000000",
         "true"},
        {"let s = selector(heading); for i in range(30000) { s = s.and(heading) }; "
         "repr(s).len() < 1000000",
         "true"},
        // A closure wrapping itself: hashed for the memo at each call.
        {"let f = x => x; for i in range(50000) { let g = f; f = x => g(x) }; let h(x) = 1; h(f)",
         "1"},
        // Wrappers are hashed, compared and called in loops, however many.
        {"let b = (..a) => a.pos().len(); let f = b; let g = b; "
         "for i in range(300000) { f = f.with(); g = g.with() }; let h(x) = 1; "
         "(h(f), f(), f.with(1)(2), f == g, f.with(1) == g.with(1), f.with(1) == g)",
         "(1, 0, 2, true, true, false)"},
    });
}

TEST(Limits, SharedValuesCostTheirDistinctParts) {
    run_table({
        {"let c = (1,); for i in range(60) { c = (c, c) }; let f(x) = 1; "
         "(c == c, c <= c, f(c), repr(c).len() > 0)",
         "(true, true, 1, true)"},
        {"let s = sym.arrow; for i in range(10000) { s = s.r }; str(s) == str(sym.arrow.r)",
         "true"},
    });
}

TEST(Limits, RecursionThroughEvalMeetsTheCallDepth) {
    EXPECT_EQ(eval_code("let f(n) = eval(\"f(n)\", scope: (f: f, n: n)); f(1)"),
              "error: maximum function call depth exceeded");
}

// Joining strings, arrays, content and bytes is bounded by the same caps as
// repetition; reaching a cap takes as much memory as the cap itself, so those
// are not run here.
TEST(Limits, SizesAreBoundedBeforeAllocating) {
    run_table({
        {"range(100000).windows(50000)", "error: the result is too large"},
        {"range(10).windows(12)", "()"},
        {"lorem(1000000000)", "error: cannot make a blind text of 1000000000 words"},
    });
}

TEST(Limits, DeepSourceIsANestingErrorNotACrash) {
    EXPECT_TRUE(fails_with_nesting_error(repeated("#[", 100000)));
    EXPECT_TRUE(fails_with_nesting_error("#" + repeated("{", 100000)));
    EXPECT_TRUE(fails_with_nesting_error(repeated("*_", 100000)));
    EXPECT_TRUE(fails_with_nesting_error("#(" + repeated("1 + ", 80000) + "1)"));
    EXPECT_TRUE(fails_with_nesting_error("#f" + repeated("(1)", 100000)));
    EXPECT_TRUE(fails_with_nesting_error("#x" + repeated(".a", 100000)));
    EXPECT_TRUE(fails_with_nesting_error("#x" + repeated(".rev()", 100000)));
    EXPECT_TRUE(fails_with_nesting_error("$" + repeated("1/", 100000) + "1$"));
}

}  // namespace
}  // namespace quorel
