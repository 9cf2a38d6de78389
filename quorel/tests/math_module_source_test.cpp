// The math module as documents use it: the equation's fields, the text
// operators and spacings, the class element and the style functions.
#include <vector>

#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "source_eval.hpp"

namespace quorel {
namespace {

using source_test::Errors;
using source_test::run_table;

// The horizontal part of the alignment may not be `center`, but a vertical one may stand alone or
// be combined with `left`. A field that was not given differs from one given as `none`: has() is
// false for the first, and the second reads back as `none`.
TEST(MathModuleSource, EquationFields) {
    run_table({
        {"math.equation()", "error: missing argument: body"},
        {"math.equation(number-align: center)[x]",
         "error: expected `start`, `left`, `right`, or `end`, found center"},
        {"math.equation(number-align: bottom)[x].number-align", "bottom"},
        {"math.equation(number-align: left + top)[x].number-align", "left + top"},
        {"math.equation[x].has(\"number-align\")", "false"},
        {"math.equation(supplement: 1)[x]",
         "error: expected content, function, none, or auto, found integer"},
        {"math.equation(supplement: none)[x].supplement", "none"},
        // A name given twice (here through a spread) keeps the last value.
        {"math.equation(..(alt: \"a\"), alt: \"b\")[x].alt", "\"b\""},
        {"math.equation(alt: 1)[x]", "error: expected string or none, found integer"},
        {"math.equation(numbering: \"(1)\")[x].numbering", "\"(1)\""},
        {"math.equation(numbering: \"x\")[x]", "error: invalid numbering pattern"},
        {"math.equation(block: true)[x].block", "true"},
    });
}

// The `sin` row calls repr itself and the table prints the resulting string, hence the extra
// quotes around it. Operators made with `math.op` leave `limits` unset unless it is given, so set
// rules can still supply it.
TEST(MathModuleSource, OperatorsAndSpacings) {
    run_table({
        {"math.thin == h(1em/6)", "true"},
        {"math.wide == h(2em)", "true"},
        {"math.thin.has(\"weak\")", "false"},
        {"math.dif.children.first().weak", "true"},
        {"math.Dif.children.len()", "2"},
        {"repr(math.sin)", "\"op(text: [sin], limits: false)\""},
        {"math.lim.limits", "true"},
        {"math.liminf.text.text == \"lim\\u{2009}inf\"", "true"},
        // The predefined operators give `limits` themselves: set rules leave them be.
        {"math.sin.has(\"limits\")", "true"},
        {"math.op(\"custom\").has(\"limits\")", "false"},
        {"math.op(\"custom\").text", "[custom]"},
        {"math.op()", "error: missing argument: text"},
        {"math.op([x], limits: 1)", "error: expected boolean, found integer"},
    });
}

// A string outside the list gets the bare list of choices, while a value of another type also gets
// `found` and its type. With one string alone, the class is satisfied and the body is what is
// missing.
TEST(MathModuleSource, ClassElement) {
    run_table(
        {
            {"math.class(\"alphabetic\")[x]",
             "error: expected \"normal\", \"punctuation\", \"opening\", \"closing\", \"fence\", "
             "\"large\", \"relation\", \"unary\", \"binary\", or \"vary\""},
            {"math.class(class: \"normal\")",
             "error: the argument `class` is positional | try removing `class:`"},
            // The body given alone is taken for the class.
            {"math.class(class: \"normal\")[x]",
             "error: expected \"normal\", \"punctuation\", \"opening\", \"closing\", \"fence\", "
             "\"large\", \"relation\", \"unary\", \"binary\", or \"vary\", found content"},
            {"math.class(\"relation\")", "error: missing argument: body"},
            {"math.class(\"relation\")[x].class", "\"relation\""},
        },
        Errors::first_with_hints);
}

// Names resolve here without the `math.` prefix. The `#` embeds a code value, so `cramped`
// receives an integer and the cast names that type.
TEST(MathModuleSource, MathModeFindsTheModule) {
    run_table({
        {"$sin x$.body.children.first()", "op(text: [sin], limits: false)"},
        {"$floor(x)$.body.func() == math.lr", "true"},
        {"$script(x, cramped: #1)$", "error: expected boolean, found integer"},
    });
}

// Every `&` of math markup is the one shared alignment point.
TEST(MathModuleSource, AlignmentPointsAreShared) {
    // Evaluated directly instead of through the table, because the table compares printed text and
    // this test needs the identity of the values.
    eval::StandInHost host{"", "test.qrl", default_library()};
    DiagnosticSink sink;
    auto result = eval::eval_string(process_routines(), host, sink, "$a & b & c$.body",
                                    NodeSpan::detached(), EvalMode::code, Scope());
    ASSERT_TRUE(result);
    // The body is a pointer into the content held by result, so result must stay alive while it is
    // used.
    const SequenceElem* body = content_as<SequenceElem>(result->get<Content>());
    ASSERT_NE(body, nullptr);
    std::vector<const void*> points;
    // Addresses are collected, not values: two alignment points that were equal but allocated
    // separately would fail the comparisons below.
    for (const Content& child : body->children)
        if (content_is<AlignPointElem>(child)) points.push_back(child.header());
    // One point per `&` in the source. The check is fatal because both entries are indexed next.
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], points[1]);
    // Ties the points to the shared instance that C++ code gets, not merely to each other.
    EXPECT_EQ(points[0], align_point_shared().header());
}

}  // namespace
}  // namespace quorel
