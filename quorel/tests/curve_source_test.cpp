// `curve`, its components and the deprecated `path`, as documents call them.
#include <gtest/gtest.h>

#include "source_eval.hpp"

namespace quorel {
namespace {

using source_test::Errors;
using source_test::eval_code;
using source_test::run_table;

// Content of the wrong kind, such as a rect or text, is told apart from a value that is not
// content at all, such as 1. The order of the alternatives in a cast message belongs to the
// parameter: quad and the first control of cubic accept the same types but list them differently.
TEST(CurveSource, ComponentsAndTheirErrors) {
    // The second control of cubic takes none but not auto. Points fill from the left, so in
    // `curve.cubic(none, (1pt, 1pt))` the point becomes the second control and the end is missing.
    // Each coordinate is stored as a relative length: (10%, 1em) reads back as 10% + 0pt and 0% +
    // 1em.
    run_table({
        {"curve(rect())", "error: expecting a curve element"},
        {"curve(\"x\")", "error: expecting a curve element"},
        {"curve(none)", "error: expecting a curve element"},
        {"curve(1)", "error: expected content, found integer"},
        {"curve.quad(5pt, (1pt, 1pt))", "error: expected array, none, or auto, found length"},
        {"curve.cubic(5pt, none, (1pt, 1pt))",
         "error: expected array, auto, or none, found length"},
        {"curve.cubic(none, 5pt, (1pt, 1pt))", "error: expected array or none, found length"},
        {"curve.cubic(none, (1pt, 1pt))", "error: missing argument: end"},
        {"curve.move()", "error: missing argument: start"},
        {"curve.line((1pt,))", "error: array must contain exactly two items"},
        {"curve.close(mode: \"round\")", "error: expected \"smooth\" or \"straight\""},
        {"curve.line((1pt, 2pt), relative: 1)", "error: expected boolean, found integer"},
        {"curve().components", "()"},
        {"curve(curve.line((50pt, 0pt))).components.len()", "1"},
        {"curve(curve.move((1pt, 2pt)), curve.line((3pt, 4pt)), curve.quad(none, (1pt, 1pt)), "
         "curve.cubic(auto, none, (2pt, 2pt)), curve.close()).components.map(c => c.func())",
         "(move, line, quad, cubic, close)"},
        {"curve.cubic(none, none, (100pt, 50pt)).fields().values()",
         "(none, none, (0% + 100pt, 0% + 50pt))"},
        {"curve.quad(auto, (1pt, 2pt), relative: true).control", "auto"},
        {"curve.close(mode: \"straight\").mode", "\"straight\""},
        {"curve.line((10%, 1em)).end", "(10% + 0pt, 0% + 1em)"},
    });
    // The removal hint of a point passed by name.
    EXPECT_EQ(eval_code("curve.line(end: (1pt, 1pt))", Errors::first_with_hints),
              "error: the argument `end` is positional | try removing `end:`");
    // All failing components report together.
    EXPECT_EQ(eval_code("curve(1, rect(), curve.close())", Errors::all_with_hints),
              "error: expected content, found integer expecting a curve element");
}

// A set rule casts its values when it is evaluated, so a bad one fails even though no curve
// follows it. A good one wraps what comes after, here the 1 shown as [1], in a styled element.
TEST(CurveSource, SetRules) {
    run_table({
        {"{ set curve.line(relative: true); curve.line((1pt, 1pt)) }.func()", "styled"},
        {"{ set curve(fill: red, stroke: 2pt); 1 }", "styled(child: [1], ..)"},
        {"{ set curve(fill: 1); 1 }",
         "error: expected color, gradient, tiling, or none, found integer"},
        {"{ set curve.close(mode: \"smooth\"); 1 }", "styled(child: [1], ..)"},
        {"{ set curve.close(mode: \"x\"); 1 }", "error: expected \"smooth\" or \"straight\""},
    });
}

// A vertex is a bare point, or an array of one to three points. An array holding one point reads
// back as the bare point, while two or three points keep their nesting.
TEST(PathSource, VerticesInTheirThreeForms) {
    // The errors show how the forms are told apart. Two items starting with a length are read as a
    // point, so (0pt, (5pt, 0pt)) fails on its second coordinate. Three lengths are read as three
    // points, and the first is not an array. No items or four fail on the count.
    run_table({
        {"path((0pt, 0pt), (10pt, 10pt)).vertices",
         "((0% + 0pt, 0% + 0pt), (0% + 10pt, 0% + 10pt))"},
        {"path(((0pt, 0pt),)).vertices", "((0% + 0pt, 0% + 0pt),)"},
        {"path(((0pt, 0pt), (5pt, 0pt))).vertices",
         "(((0% + 0pt, 0% + 0pt), (0% + 5pt, 0% + 0pt)),)"},
        {"path(((0pt, 0pt), (5pt, 0pt), (0pt, 5pt))).vertices.first().len()", "3"},
        {"path(((0pt, 0pt), (5pt, 0pt), (0pt, 5pt))).vertices.first().last()",
         "(0% + 0pt, 0% + 5pt)"},
        {"path((0pt, (5pt, 0pt)))", "error: expected relative length, found array"},
        {"path((0pt, 0pt), ())", "error: path vertex must have 1, 2, or 3 points"},
        {"path((1pt, 2pt, 3pt, 4pt))", "error: path vertex must have 1, 2, or 3 points"},
        {"path((0pt, 0pt, 0pt))", "error: expected array, found length"},
        {"path(10pt)", "error: expected array, found length"},
        {"path(closed: 1)", "error: expected boolean, found integer"},
        {"path(closed: true).closed", "true"},
        {"path().vertices", "()"},
    });
}

TEST(PathSource, EveryUseWarnsOfTheDeprecation) {
    DiagnosticSink warnings;
    // The deprecated function still works: one vertex is counted, and the warning goes to the sink
    // without touching the result.
    EXPECT_EQ(eval_code("path((0pt, 0pt)).vertices.len()", Errors::first_message, &warnings), "1");
    const DiagnosticList& list = warnings.warnings();
    // One use gives one warning; reading the field and calling len add none.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].message.str(), "the `path` function is deprecated, use `curve` instead");
    // Unlike `pattern` below, this deprecation names no version for removal, so it carries no
    // hint.
    EXPECT_TRUE(list[0].hints.empty());
}

// `pattern` is the tiling type under its old name: equal to it, and every
// use warns with the version that removes it.
TEST(PatternSource, IsTilingAndWarns) {
    DiagnosticSink warnings;
    EXPECT_EQ(eval_code("pattern == tiling", Errors::first_message, &warnings), "true");
    const DiagnosticList& list = warnings.warnings();
    // The comparison names both, but only the old name warns. The size is asserted first because
    // the lines below index the list.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].message.str(), "the name `pattern` is deprecated, use `tiling` instead");
    ASSERT_EQ(list[0].hints.size(), 1u);
    EXPECT_EQ(list[0].hints[0].str(), "it will be removed in Quorel 0.15.0");
}

}  // namespace
}  // namespace quorel
