// Source text evaluated with the standard library and the process routines,
// as a document sees them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../../quorel-library/tests/ops_cases.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/repr.hpp"
#include "source_eval.hpp"

namespace quorel {
namespace {

using source_test::Case;
using source_test::eval_code;
using source_test::run_table;

// A main file evaluated as the developer driver's `--eval` does: the repr of
// its content, or "error: " and the first message.
struct MarkupOutcome {
    std::string repr;
    std::string plain;
};
MarkupOutcome eval_document(std::string text) {
    eval::StandInHost host(std::move(text), "main.qrl", default_library());
    DiagnosticSink sink;
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    auto module = eval::eval_source(process_routines(), host, trace, sink, route, host.main());
    if (!module) return {"error: " + module.error().front().message.str(), ""};
    return {repr_value(Value(module->content())).str(), content_plain_text(module->content())};
}

TEST(EvalSource, ProcessRoutinesReachTheEvaluator) {
    EXPECT_NE(process_routines().eval_string, nullptr);
    EXPECT_NE(process_routines().eval_closure, nullptr);
    // A native function calling back into a closure goes through the table.
    run_table({
        {"let f(a, b) = a - b; f.with(5)(2)", "3"},
    });
}

TEST(EvalSource, FunctionsWithPreappliedArguments) {
    run_table({
        {"let f(a, b) = a - b; f.with(5)(2) == f(5, 2)", "true"},
        {"let f(x: 0) = x; f.with(x: 1)(x: 2)", "2"},
        {"repr.with(1)()", "\"1\""},
    });
}

TEST(EvalSource, ShadowedLibraryNamesThroughStd) {
    run_table({
        {"let red = 1; (red, std.red)", "(1, rgb(\"#ff4136\"))"},
        {"let repr = 2; std.repr(repr)", "\"2\""},
    });
}

// Whether an error says only that a name, constructor, field or method has
// not been registered with the library yet.
bool not_yet_bound(std::string_view outcome) {
    static constexpr std::string_view kinds[] = {
        "unknown variable: ", "does not have a constructor", "does not contain field",
        "has no method", "this function cannot be called yet"};
    if (!outcome.starts_with("error: ")) return false;
    for (std::string_view kind : kinds)
        if (outcome.find(kind) != std::string_view::npos) return true;
    return false;
}

// Rows whose library entry arrives with a later element, by their source.
// A row runs in full once it is off this list; a listed row that already
// runs fails too, so that the list only shrinks and a lost binding is seen.
constexpr std::string_view kWaitingRows[] = {
    "",  // (none yet)
};

bool waiting(std::string_view source) {
    for (std::string_view row : kWaitingRows)
        if (!row.empty() && row == source) return true;
    return false;
}

// A row that is not waiting must give its result; a waiting row must still
// be stopped by its missing binding alone.
void check_row(const std::string& source, const std::string& got, std::string_view expected) {
    if (waiting(source)) {
        EXPECT_TRUE(not_yet_bound(got))
            << "source: " << source << " now gives " << got << "; take it off the waiting list";
        return;
    }
    EXPECT_EQ(got, expected) << "source: " << source;
}

void run_when_bound(std::initializer_list<Case> cases) {
    for (const Case& c : cases) check_row(c.source, eval_code(c.source), c.expected);
}

TEST(EvalSource, RowsOfRegisteredTypesAndElements) {
    run_when_bound({
        {"(1, 2).len()", "2"},
        {"(a: 1, b: 2).keys()", "(\"a\", \"b\")"},
        {"range(3).map(x => x * 2)", "(0, 2, 4)"},
        {"\"ab\".len()", "2"},
        {"(5).bit-lshift(1)", "10"},
        {"int(\"-+5\")", "-5"},
        {"int(\"5\") + 1", "6"},
        {"strong(\"abc\")", "strong(body: [abc])"},
        {"emph(sym.arrow)", "emph(body: [\u2192])"},
        {"heading.where()", "heading.where(:)"},
        {"repr.where()", "error: `where()` can only be called on element functions"},
    });
}

TEST(EvalSource, SymbolsInCodeAndMath) {
    run_table({
        {"sym.arrow.r.long == sym.arrow.long.r", "false"},
        {"str(sym.arrow.r.long) == str(sym.arrow.long.r)", "true"},
        {"symbol(\"a\", (\"x\", \"b\")).x", "symbol(\"b\")"},
        {"symbol(\"a\", (\"x\", \"b\")).y", "error: unknown symbol modifier"},
        {"sym.alpha()", "error: symbol \u03B1 is not callable"},
        // Math reads the names without the prefix.
        {"$arrow.r$ == $#sym.arrow.r$", "true"},
        {"$aleph$.body.text", "\"\u05D0\""},
    });
    DiagnosticSink sink;
    EXPECT_EQ(eval_code("str(sym.diff)", source_test::Errors::first_message, &sink), "\"\u2202\"");
    ASSERT_EQ(sink.warnings().size(), 1u);
    EXPECT_EQ(sink.warnings()[0].message.view(), "`diff` is deprecated, use `partial` instead");
}

// The repr of the smallest integer is not a literal.
std::string writable(std::string source) {
    static constexpr std::string_view smallest = "-9223372036854775808";
    for (auto at = source.find(smallest); at != std::string::npos; at = source.find(smallest))
        source.replace(at, smallest.size(), "(-9223372036854775807 - 1)");
    return source;
}

// Every row of the operator table, written as source. An operand is written
// through its repr, which must read back as the same value.
TEST(EvalSource, OperatorTable) {
    for (const ops_cases::Row& row : ops_cases::all_rows()) {
        bool unary = row.op == "unary +" || row.op == "unary -" || row.op == "not";
        std::string source = writable(ops_cases::row_source(row));
        for (const Value* operand : {&row.left, unary ? nullptr : &row.right}) {
            if (!operand) continue;
            std::string text = repr_value(*operand).str();
            std::string got = eval_code(writable("(" + text + ")"));
            if (!waiting(source)) {
                EXPECT_EQ(got, text) << "the operand does not read back";
            }
        }
        check_row(source, eval_code(source), row.expected);
    }
}

// A type's members are its fields: methods take the receiver as their first
// argument, and a mutating one works on its own copy.
TEST(EvalSource, MembersReachedThroughTheType) {
    run_table({
        {"array.len((1, 2))", "2"},
        {"str.len(\"abc\")", "3"},
        {"str.from-unicode(97)", "\"a\""},
        {"let f = array.push; (f((1,), 2), f)", "(none, push)"},
        {"let f = array.pop; f((1, 2))", "2"},
        {"array.nope", "error: type array does not contain field `nope`"},
        {"array.nope(1)", "error: type array does not contain field `nope`"},
    });
}

TEST(EvalSource, MutatingMethodsCalledThroughTheType) {
    run_table({
        {"let a = (1, 2); (array.push(a, 3), a)", "(none, (1, 2))"},
        {"let a = (1, 2); (array.pop(a), array.remove(a, 0), array.insert(a, 0, 9), a)",
         "(2, 1, none, (1, 2))"},
        {"let d = (a: 1); (dictionary.insert(d, \"b\", 2), dictionary.remove(d, \"a\"), d)",
         "(none, 1, (a: 1))"},
        {"let a = (1,); (std.array.push(a, 2), a)", "(none, (1,))"},
        {"let t = array; let a = (1,); t.push(a, 2); a", "(1,)"},
        {"array.pop(())", "error: array is empty"},
        // a place still mutates, a library name is still no variable
        {"let a = (1,); a.push(2); a", "(1, 2)"},
        {"let d = (k: (1,)); d.k.push(2); d", "(k: (1, 2))"},
        {"array = 1", "error: cannot mutate a constant: array"},
        {"(1, 2).push(3)", "error: cannot mutate a temporary value"},
        {"nope.push(1)", "error: unknown variable: nope"},
        {"let s = \"ab\"; s.push(1)", "error: type string has no method `push`"},
    });
}

TEST(EvalSource, RelativeLengthFields) {
    run_table({
        {"(50% + 2pt).ratio", "50%"},
        {"(50% + 2pt).length", "2pt"},
        {"(10% - 1em).length", "-1em"},
        {"(50% + 2pt).abs", "error: relative length does not contain field \"abs\""},
        {"let r = 50% + 2pt; r.ratio = 10%",
         "error: fields on relative length are not yet mutable"},
    });
}

TEST(EvalSource, StrokeFields) {
    run_table({
        {"(2pt + red).thickness", "2pt"},
        {"(2pt + red).paint", "rgb(\"#ff4136\")"},
        {"(2pt + red).cap", "auto"},
        {"stroke(cap: \"round\").cap", "\"round\""},
        {"stroke(miter-limit: 2.5).miter-limit", "2.5"},
        {"stroke(dash: \"dotted\").dash", "(array: (\"dot\", 2pt), phase: 0pt)"},
        {"let s = 1pt + blue; s.join", "auto"},
        {"(2pt + red).nope", "error: stroke does not contain field \"nope\""},
        {"let s = 2pt + red; s.thickness = 1pt", "error: fields on stroke are not yet mutable"},
    });
}

// The other dynamic values answer field reads through the same entry: the
// alignment's components, and no fields at all for the rest.
TEST(EvalSource, DynamicValueFields) {
    run_table({
        {"(left + top).x", "left"},
        {"(left + top).y", "top"},
        {"left.y", "none"},
        {"left.z", "error: alignment does not contain field \"z\""},
        {"ltr.x", "error: cannot access fields on type direction"},
        {"regex(\"a\").pattern", "error: cannot access fields on type regex"},
        {"counter(\"c\").key", "error: cannot access fields on type counter"},
    });
}

TEST(EvalSource, LayoutFunction) {
    run_table({
        {"layout()", "error: missing argument: func"},
        {"layout(1)", "error: expected function, found integer"},
        {"layout(func: x => x)", "error: the argument `func` is positional"},
        {"layout(x => x, 2)", "error: unexpected argument"},
        {"let f = x => x; layout(f).func == f", "true"},
        {"type(layout(x => x).func)", "function"},
        {"(layout(x => x).func)(3)", "3"},
        {"layout(x => x).has(\"func\")", "true"},
        {"type(layout(x => x))", "content"},
        {"layout(x => x).nope", "error: layout does not have field \"nope\""},
    });
}

TEST(EvalSource, SimpleLayoutElements) {
    run_table({
        {"rotate(30deg, body: [X])", "error: the argument `body` is positional"},
        {"skew(30deg)[X]", "error: expected content, found angle"},
        {"scale(50%, x: 200%)[X].x", "200%"},
        {"scale(50%, x: 200%)[X].y", "50%"},
        {"scale(2)[X]", "error: expected content, found integer"},
        {"scale(x: auto, y: auto)[X].x", "auto"},
        {"scale(50%)[X].has(\"factor\")", "false"},
        {"move(dx: 4pt, dy: 6pt)[X].dx", "0% + 4pt"},
        {"move(dx: 1fr)[X]", "error: expected relative length, found fraction"},
        {"align(center)[x].alignment", "center"},
        {"set align(center, [x])", "error: unexpected argument"},
        {"pad(left: \"a\")[x]", "error: expected relative length, found string"},
        {"pad(x: 5pt, left: 2pt)[x].right", "0% + 5pt"},
        {"pad(x: 5pt, left: 2pt)[x].has(\"top\")", "false"},
        {"pad(5pt, rest: 10pt)[x].top", "0% + 10pt"},
        {"repr(h(0%).amount)", "\"0pt\""},
        {"type(h(30%).amount)", "ratio"},
        {"repr(h(10% + 2pt).amount)", "\"10% + 2pt\""},
        {"h(1fr).amount", "1fr"},
        {"h(2)", "error: expected relative length or fraction, found integer"},
        {"v(1pt, attach: true)", "error: unexpected argument: attach"},
        {"v(1pt, weak: true).weak", "true"},
        {"stack([a], 1em, [b]).children", "([a], 1em, [b])"},
        {"stack(\"a\", none, [b]).children.len()", "3"},
        {"stack(1, 2.5)", "error: expected relative length, fraction, or content, found integer"},
        {"stack(dir: \"ltr\", [a])", "error: expected direction, found string"},
        {"stack().children", "()"},
        {"hide()", "error: missing argument: body"},
        {"hide([a], [b])", "error: unexpected argument"},
        {"set hide([a])", "error: unexpected argument"},
        {"hide[a].body", "[a]"},
    });
}

TEST(EvalSource, LabelConstructor) {
    run_table({
        {"label(\"intro\")", "<intro>"},
        {"label(\"a label with spaces\") == label(\"a label with spaces\")", "true"},
        {"label()", "error: missing argument: name"},
        {"label(\"\")", "error: label name must not be empty"},
        {"label(1)", "error: expected string, found integer"},
        {"label(name: \"x\")", "error: the argument `name` is positional"},
    });
}

TEST(EvalSource, LengthAndAlignmentFields) {
    run_table({
        {"(3pt + 2em).abs", "3pt"},
        {"(3pt + 2em).em", "2.0"},
        {"(3pt).em", "0.0"},
        {"2em.abs", "0pt"},
        {"(3pt).nope", "error: length does not contain field \"nope\""},
        {"(left + top).x", "left"},
        {"(left + top).y", "top"},
        {"left.y", "none"},
        {"horizon.x", "none"},
        {"center.x", "center"},
        {"left.z", "error: alignment does not contain field \"z\""},
    });
}

TEST(EvalSource, NamedItemsOfPositionalFields) {
    run_table({
        {"let sequence = [a *b*].func(); sequence(([a], [b]))", "sequence([a], [b])"},
        {"let sequence = [a *b*].func(); sequence(children: ([a],))",
         "error: the argument `children` is positional"},
        {"let sequence = [a *b*].func(); sequence()", "error: missing argument: children"},
        {"strong(body: [a])", "error: the argument `body` is positional"},
    });
}

TEST(EvalSource, EquationNumberAlignment) {
    run_table({
        {"math.equation(number-align: left, $x$).number-align", "left"},
        {"math.equation(number-align: bottom, $x$).number-align", "bottom"},
        {"math.equation(number-align: end + top, $x$).number-align", "end + top"},
        {"math.equation(number-align: center, $x$)",
         "error: expected `start`, `left`, `right`, or `end`, found center"},
        {"math.equation(number-align: center + top, $x$)",
         "error: expected `start`, `left`, `right`, or `end`, found center"},
        {"math.equation(number-align: 1, $x$)", "error: expected alignment, found integer"},
        {"[#set math.equation(number-align: center)]",
         "error: expected `start`, `left`, `right`, or `end`, found center"},
        {"[#set math.equation(number-align: right)]", "styled(child: [], ..)"},
    });
}

// A nested description of `first` is a pattern of its own: `[day]` inside
// it is the text "day", `[[day]]` the day.
TEST(EvalSource, FirstOfNestedDisplayPatterns) {
    run_table({
        {"datetime(year: 2024, month: 3, day: 1).display(\"[first [day][month]]\")", "\"day\""},
        {"datetime(year: 2024, month: 3, day: 1).display(\"[first [[day]][[month]]]\")", "\"01\""},
        {"datetime(year: 2024, month: 3, day: 1).display(\"[optional [[month repr:short]]]\")",
         "\"Mar\""},
    });
}

TEST(EvalSource, RegexStepBoundIsALanguageError) {
    run_table({
        {"(\"a\" * 40).find(regex(\"\\\\b(a|aa)*c\"))", "error: regex matching took too long"},
        {"(\"a\" * 40).replace(regex(\"\\\\b(a|aa)*c\"), \"x\")",
         "error: regex matching took too long"},
        {"regex(\"\\\\b(a|aa)*c\") in \"a\" * 40", "error: regex matching took too long"},
        {"\"ab\".find(regex(\"\\\\bb\"))", "none"},
    });
}

// A malformed literal keeps the lexer's own message wherever it stands.
TEST(EvalSource, LiteralErrorsInBindings) {
    for (std::string literal : {"0b10pt", "1e", "12abc", "0b102"}) {
        std::string alone = eval_document("#(" + literal + ")").repr;
        EXPECT_TRUE(alone.starts_with("error: ")) << literal;
        EXPECT_EQ(eval_document("#let x = " + literal).repr, alone) << literal;
        EXPECT_EQ(eval_document("#{ let x = " + literal + " }").repr, alone) << literal;
    }
}

// Every escape of markup is the text of the character it names.
TEST(EvalSource, MarkupEscapesAreTheirCharacters) {
    const Case cases[] = {
        {"\\\\", "\\"},
        {"\\#", "#"},
        {"\\*", "*"},
        {"\\_", "_"},
        {"\\`", "`"},
        {"\\$", "$"},
        {"\\<", "<"},
        {"\\>", ">"},
        {"\\@", "@"},
        {"\\[", "["},
        {"\\]", "]"},
        {"\\~", "~"},
        {"\\/", "/"},
        {"\\=", "="},
        {"\\+", "+"},
        {"\\-", "-"},
        {"\\\"", "\""},
        {"\\'", "'"},
        {"\\a", "a"},
        {"\\:", ":"},
        {"\\\u00e9", "\u00e9"},  // any other character after the backslash
        {"\\u{41}", "A"},
        {"\\u{0041}", "A"},
        {"\\u{1F600}", "\U0001F600"},
        {"\\u{e9}", "\u00e9"},
        {"\\u{10FFFF}", "\U0010FFFF"},
        {"d \\= v t, \\$5 \\#1 a\\_b \\u{41}", "d = v t, $5 #1 a_b A"},
    };
    for (const Case& c : cases) {
        MarkupOutcome out = eval_document(c.source);
        EXPECT_EQ(out.plain, c.expected) << "source: " << c.source << " gives " << out.repr;
    }
    // Escapes in math are their characters too.
    EXPECT_EQ(eval_document("$a \\# b \\u{41}$").plain, "a # b A");
    // Symbols of every form show their text.
    EXPECT_EQ(eval_document("#sym.arrow.r").plain, "\u2192");
    EXPECT_EQ(eval_document("#sym.arrow").plain, "\u2192");
    // The lexer refuses bad Unicode escapes; a backslash before a space breaks the line.
    const Case errors[] = {
        {"\\u{41", "error: unclosed Unicode escape sequence"},
        {"\\u{}", "error: invalid Unicode codepoint: "},
        {"\\u{zz}", "error: invalid Unicode codepoint: zz"},
        {"\\u{D800}", "error: invalid Unicode codepoint: D800"},
        {"\\u{110000}", "error: invalid Unicode codepoint: 110000"},
        {"\\u{100000000}", "error: invalid Unicode codepoint: 100000000"},
        {"a \\ b", "sequence([a], [ ], linebreak(), [ ], [b])"},
    };
    for (const Case& c : errors) EXPECT_EQ(eval_document(c.source).repr, c.expected) << c.source;
}

// The editor's escaper writes each text of this file as the markup beside
// it (its own test checks that); evaluated, the markup gives the text back.
TEST(EvalSource, EditorEscapedTextReadsBackAsWritten) {
    std::ifstream file(TARVEL_SOURCE_DIR "/frontend/tests/unit/golden/escaped-text.tsv");
    ASSERT_TRUE(file) << "the editor's escaped-text file is missing";
    std::string line;
    int rows = 0;
    while (std::getline(file, line)) {
        if (line.empty()) continue;
        auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        std::string text = line.substr(0, tab);
        std::string markup = line.substr(tab + 1);
        MarkupOutcome out = eval_document("#[" + markup + "]");
        EXPECT_EQ(out.plain, text) << "markup: " << markup << " gives " << out.repr;
        ++rows;
    }
    EXPECT_GE(rows, 16);
}

}  // namespace
}  // namespace quorel
