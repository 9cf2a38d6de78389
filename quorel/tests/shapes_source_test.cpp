// The shape elements as documents call them: arguments, errors at their
// values, and what the fields read back as.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/visualize/shape_elements.hpp"

namespace quorel {
namespace {

// Flattens a diagnostic into plain strings, so that a table row can spell out the whole expected
// error and compare it in one step.
struct Error {
    std::string message;
    std::vector<std::string> hints;
    std::string at;  // the source text the error points at

    // Equality covers message, hints and place, so a row also fails on a missing hint or a wrong
    // span. EXPECT_EQ on the vectors in run_rows relies on it.
    friend bool operator==(const Error&, const Error&) = default;
};
// Lets a failed comparison print the errors in readable form; it must stay in the namespace of
// Error for the test library to find it.
std::ostream& operator<<(std::ostream& os, const Error& e) {
    os << '"' << e.message << "\" at `" << e.at << '`';
    for (const auto& h : e.hints) os << " hint: " << h;
    return os;
}

// The code runs inside a code block of a main file; assertions fail there.
std::vector<Error> run(const std::string& code) {
    // The code goes on lines of its own between the braces, so a row may hold several statements
    // separated by semicolons.
    eval::StandInHost host("#{\n" + code + "\n}", "main.qrl", default_library());
    DiagnosticSink sink;
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    auto module = eval::eval_source(process_routines(), host, trace, sink, route, host.main());
    std::vector<Error> out;
    // An empty list stands for success. A failed assert.eq inside the code is itself an error, so
    // it shows up as an unexpected entry. What the sink collected is not looked at.
    if (module) return out;
    for (const Diagnostic& d : module.error()) {
        // The place starts as "?" and stays so when the span has no range in the main file.
        Error e{d.message.str(), {}, "?"};
        for (const auto& h : d.hints) e.hints.push_back(h.str());
        // The range holds start and end offsets, while substr wants a length, hence the
        // subtraction. For line(1pt) this yields the text 1pt.
        if (auto range = host.main().range_of(d.span))
            e.at =
                std::string(host.main().text().substr(range->first, range->second - range->first));
        out.push_back(std::move(e));
    }
    return out;
}

// The value of a code expression.
DiagResult<Value> value_of(std::string_view code) {
    // The host's own source is empty because the expression is passed separately, so its errors
    // have no place in a file; callers look only at the value or the message.
    eval::StandInHost host{"", "test.qrl", default_library()};
    DiagnosticSink sink;
    return eval::eval_string(process_routines(), host, sink, code, NodeSpan::detached(),
                             EvalMode::code, Scope());
}

// Expected whenever a point does not have exactly two items, for line ends and polygon vertices
// alike.
const char* const kXYHint =
    "the first item determines the value for the X axis and the second item the value for the "
    "Y axis";

// A row that should succeed puts its checks into the code as assert.eq calls; a row that should
// fail lists its errors in the order they are reported.
struct Row {
    const char* code;
    std::vector<Error> errors;  // empty: the code runs through
};

// Uses EXPECT, so one failing row does not hide the ones after it, and names the row's code in the
// message.
void run_rows(std::initializer_list<Row> rows) {
    for (const Row& row : rows) EXPECT_EQ(run(row.code), row.errors) << row.code;
}

// The two ends differ: end may be none, start may not. A line also refuses none as its stroke,
// unlike the closed shapes and polygons below. Giving both end and length is accepted, and end
// still reads back as given.
TEST(ShapesSource, LineArguments) {
    run_rows({
        {"line()", {}},
        {"assert.eq(line(end: (50%, 50%), length: 5pt).end, (50%, 50%))", {}},
        {"assert.eq(line(length: 50% + 1pt).length, 50% + 1pt)", {}},
        {"assert.eq(line(stroke: 2pt + red).stroke, 2pt + red)", {}},
        {"line(stroke: none)",
         {{"expected length, color, gradient, tiling, dictionary, or stroke, found none",
           {},
           "none"}}},
        {"line(start: (1pt, 2pt, 3pt))",
         {{"array must contain exactly two items", {kXYHint}, "(1pt, 2pt, 3pt)"}}},
        {"line(start: 10pt)", {{"expected array, found length", {}, "10pt"}}},
        {"line(end: 10pt)", {{"expected array or none, found length", {}, "10pt"}}},
        {"line(angle: 1pt)", {{"expected angle, found length", {}, "1pt"}}},
        {"line(1pt)", {{"unexpected argument", {}, "1pt"}}},
    });
}

// Vertices are the positional arguments and may be mixed with named ones. Every bad vertex is
// reported in one go: in the row with (1pt,) and "x", two errors come back from a single call.
// Coordinates become relative lengths, so (1pt, 50%) reads back as (1pt + 0%, 0pt + 50%).
TEST(ShapesSource, PolygonArguments) {
    run_rows({
        {"assert.eq(polygon().vertices, ())", {}},
        {"assert.eq(polygon((1pt, 50%)).vertices, ((1pt + 0%, 0pt + 50%),))", {}},
        {"assert.eq(polygon(fill: red, (0pt, 0pt), fill-rule: \"even-odd\").fill-rule, "
         "\"even-odd\")",
         {}},
        {"polygon((0pt, 0pt), (1pt,), \"x\", fill: red, (2pt, 2pt))",
         {{"array must contain exactly two items", {kXYHint}, "(1pt,)"},
          {"expected array, found string", {}, "\"x\""}}},
        {"polygon(fill-rule: \"nonzero\")",
         {{"expected \"non-zero\" or \"even-odd\"", {}, "\"nonzero\""}}},
        {"polygon(stroke: 2)",
         {{"expected length, color, gradient, tiling, dictionary, stroke, none, or auto, found "
           "integer",
           {"a length needs a unit - did you mean 2pt?"},
           "2"}}},
        {"polygon(stroke: (paint: red, foo: 1))",
         {{"unexpected key \"foo\", valid keys are \"paint\", \"thickness\", \"cap\", \"join\", "
           "\"dash\", and \"miter-limit\"",
           {},
           "(paint: red, foo: 1)"}}},
        {"assert.eq(polygon(stroke: auto).stroke, auto)", {}},
        {"assert.eq(polygon(stroke: none).stroke, none)", {}},
    });
}

// The vertex list repeats its first point at the end, so the default call's 4 entries describe a
// triangle, and a count of 0 still leaves one point at the origin. The upper limit is tested with
// 100000000, which must be refused with an error and not attempted.
TEST(ShapesSource, RegularPolygonArguments) {
    run_rows({
        {"assert.eq(polygon.regular().vertices.len(), 4)", {}},
        {"assert.eq(polygon.regular(vertices: 0).vertices, ((0pt, 0pt),))", {}},
        {"polygon.regular(vertices: -1)", {{"number must be at least zero", {}, "-1"}}},
        {"polygon.regular(vertices: 1.5)", {{"expected integer, found float", {}, "1.5"}}},
        {"polygon.regular(size: 50%)", {{"expected length, found ratio", {}, "50%"}}},
        {"polygon.regular(vertices: 100000000)",
         {{"a regular polygon can have at most 16777216 vertices", {}, "100000000"}}},
        {"polygon.regular(3)", {{"unexpected argument", {}, "3"}}},
        // Only what is given is set.
        {"let p = polygon.regular(fill: none); assert.eq(p.fill, none); "
         "assert.eq(p.has(\"stroke\"), false); assert.eq(p.has(\"fill-rule\"), false)",
         {}},
    });
}

// The size of a square and the radius of a circle are shorthands stored as width and height, with
// the radius doubled part by part: 1em + 2pt becomes 2em + 4pt. That is why square has no size
// field to read. When the shorthand is given, width or height is left over and reported as
// unexpected. Fractions are accepted for height but not for width.
TEST(ShapesSource, ClosedShapeArguments) {
    run_rows({
        {"rect()", {}},
        {"assert.eq(square(size: 2cm).width, 2cm); assert.eq(square(size: 2cm).height, 2cm)", {}},
        {"assert.eq(square(size: auto).width, auto); assert.eq(square(size: auto).height, auto)",
         {}},
        {"square(size: 2cm, width: 1cm)", {{"unexpected argument: width", {}, "width: 1cm"}}},
        {"circle(height: 1cm, radius: 1cm)", {{"unexpected argument: height", {}, "height: 1cm"}}},
        {"square(size: 10%)", {{"expected length or auto, found ratio", {}, "10%"}}},
        {"circle(radius: \"a\")", {{"expected length or auto, found string", {}, "\"a\""}}},
        {"assert.eq(circle(radius: 1em + 2pt).width, 2em + 4pt); "
         "assert.eq(circle(radius: 1em + 2pt).height, 2em + 4pt)",
         {}},
        {"assert.eq(circle(radius: 1cm).width, 2cm)", {}},
        {"let s = square(width: 2cm, height: 1cm); assert.eq((s.width, s.height), (2cm, 1cm))", {}},
        {"assert.eq(square(width: 10%).width, 10%)", {}},
        {"rect(height: \"a\")",
         {{"expected auto, relative length, or fraction, found string", {}, "\"a\""}}},
        {"rect(width: 1fr)", {{"expected relative length or auto, found fraction", {}, "1fr"}}},
        {"assert.eq(rect(height: 1fr).height, 1fr)", {}},
        {"assert.eq(rect(\"hi\").body, [hi])", {}},
        {"assert.eq(ellipse(none).body, none)", {}},
        {"rect(5)", {{"unexpected argument", {}, "5"}}},
        {"rect([a], [b])", {{"unexpected argument", {}, "[b]"}}},
        {"rect(fill: 1pt)",
         {{"expected color, gradient, tiling, or none, found length", {}, "1pt"}}},
        {"rect(stroke: 2)",
         {{"expected length, color, gradient, tiling, dictionary, stroke, none, or auto, found "
           "integer",
           {"a length needs a unit - did you mean 2pt?"},
           "2"}}},
        {"ellipse(stroke: 2)",
         {{"expected length, color, gradient, tiling, dictionary, stroke, none, or auto, found "
           "integer",
           {"a length needs a unit - did you mean 2pt?"},
           "2"}}},
        {"ellipse(radius: 1pt)", {{"unexpected argument: radius", {}, "radius: 1pt"}}},
        {"square(size: 1cm).size", {{"square does not have field \"size\"", {}, "size"}}},
    });
}

// Per-side values read back in their shortest form: four equal insets become the single 1pt, and
// sides that were not given are left out. The more specific key wins, so x: 1pt with left: 3pt
// gives left 3pt and right 1pt, and top-left beats left for a radius. A dictionary with paint and
// thickness is one stroke for all sides, not a set of sides.
TEST(ShapesSource, ClosedShapeReadBack) {
    run_rows({
        {"assert.eq(rect(stroke: red).stroke, stroke(red))", {}},
        {"assert.eq(rect(stroke: auto).stroke, auto)", {}},
        {"assert.eq(rect(stroke: none).stroke, none)", {}},
        {"let s = rect(stroke: (rest: red, left: none)).stroke; "
         "assert.eq(s, (left: none, top: stroke(red), right: stroke(red), bottom: stroke(red)))",
         {}},
        {"assert.eq(rect(stroke: (top: red)).stroke, (top: stroke(red)))", {}},
        {"assert.eq(rect(stroke: (paint: red, thickness: 2pt)).stroke, 2pt + red)", {}},
        {"assert.eq(rect(stroke: (:)).stroke, (:))", {}},
        {"assert.eq(ellipse(stroke: 2pt).stroke, stroke(2pt))", {}},
        {"assert.eq(rect(radius: (left: 5pt, top-left: 1pt)).radius, "
         "(top-left: 1pt, bottom-left: 5pt))",
         {}},
        {"assert.eq(rect(radius: 2pt).radius, 2pt)", {}},
        {"assert.eq(rect(inset: (x: 1pt, left: 3pt)).inset, (left: 3pt, right: 1pt))", {}},
        {"assert.eq(rect(inset: (left: 1pt, right: 1pt, top: 1pt, bottom: 1pt)).inset, 1pt)", {}},
        {"rect(inset: (foo: 1pt))",
         {{"unexpected key \"foo\", valid keys are \"left\", \"top\", \"right\", "
           "\"bottom\", \"x\", \"y\", and \"rest\"",
           {},
           "(foo: 1pt)"}}},
    });
}

// Compares the points of a polygon in order, absolute parts in points. An ASSERT that fails here
// leaves only this helper, so the calling test goes on with its next shape.
void expect_vertices(std::string_view code, std::vector<std::pair<double, double>> expected) {
    auto value = value_of(code);
    ASSERT_TRUE(value) << code << ": " << value.error().front().message.str();
    // The pointer leads into value, which therefore has to outlive the content and the polygon
    // read through it.
    const Content* content = value->get_if<Content>();
    ASSERT_TRUE(content);
    const PolygonElem* polygon = content_as<PolygonElem>(*content);
    ASSERT_TRUE(polygon);
    // Checked before the loop, which indexes both lists by the same counter.
    ASSERT_EQ(polygon->vertices.size(), expected.size()) << code;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& v = polygon->vertices[i];
        // The expected numbers are rounded to four decimals, so the tolerance is 1e-4 and not
        // tighter.
        EXPECT_NEAR(v.x.length.abs.to_pt(), expected[i].first, 1e-4) << code << " #" << i;
        EXPECT_NEAR(v.y.length.abs.to_pt(), expected[i].second, 1e-4) << code << " #" << i;
        // The size is a plain length, so no vertex may carry a ratio that would depend on the
        // container.
        EXPECT_TRUE(v.x.ratio.is_zero() && v.y.ratio.is_zero());
    }
}

// The size is the diameter of the circle through the corners, and the figure is shifted so that
// its smallest x and y are zero. A count of n gives n + 1 points, the last equal to the first.
TEST(ShapesSource, RegularPolygonVertices) {
    // The radius is 15pt, so the width is 2 * 15 * sin 60° = 25.9808 and the height 15 + 7.5 =
    // 22.5. The list starts at the bottom right corner and goes on to the bottom left.
    expect_vertices("polygon.regular(vertices: 3, size: 30pt)",
                    {{25.9808, 22.5}, {0, 22.5}, {12.9904, 0}, {25.9808, 22.5}});
    // Two corners collapse into a flat segment as long as the diameter, traced there and back.
    expect_vertices("polygon.regular(vertices: 2, size: 10pt)", {{10, 0}, {0, 0}, {10, 0}});
    // With a radius of 10pt the hexagon is 20pt wide from corner to corner, but only 2 * 10 * cos
    // 30° = 17.3205 high, as its top and bottom are flat sides.
    expect_vertices(
        "polygon.regular(vertices: 6, size: 20pt)",
        {{15, 17.3205}, {5, 17.3205}, {0, 8.6603}, {5, 0}, {15, 0}, {20, 8.6603}, {15, 17.3205}});
    // A single corner is its own closing point, so the shift puts both entries at the origin
    // whatever the size.
    expect_vertices("polygon.regular(vertices: 1, size: 10pt)", {{0, 0}, {0, 0}});

    // Mixed units do not order: the shift is the closing point's, so the
    // first vertex lands at the origin.
    auto value = value_of("polygon.regular(vertices: 5, size: 1em + 2pt)");
    ASSERT_TRUE(value);
    const auto& first = content_as<PolygonElem>(*value->get_if<Content>())->vertices[0];
    // The point and em parts are checked separately, as both must cancel. The expected value is
    // exactly zero, so the tolerance can be far smaller than in the helper above.
    EXPECT_NEAR(first.x.length.abs.to_pt(), 0, 1e-9);
    EXPECT_NEAR(first.x.length.em.get(), 0, 1e-9);
    EXPECT_NEAR(first.y.length.abs.to_pt(), 0, 1e-9);
    EXPECT_NEAR(first.y.length.em.get(), 0, 1e-9);
}

}  // namespace
}  // namespace quorel
