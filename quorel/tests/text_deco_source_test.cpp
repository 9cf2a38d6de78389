// Decorations, scripts, small capitals and case conversion as documents call
// them: arguments, errors at their values, and what comes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/eval/stand_in.hpp"

namespace quorel {
namespace {

// Runs pieces of code and compares each error's message together with the source text its span
// covers, so the tests fix where an error points as well as what it says. Evaluation and
// collecting happen in run, comparison in run_rows. Value checks are written as `assert.eq` in the
// code itself, so a wrong value shows up as an unexpected error.
struct Error {
    std::string message;
    std::string at;  // the source text the error points at

    friend bool operator==(const Error&, const Error&) = default;
};
// Lets googletest print the errors in a failed comparison readably, for example "missing argument:
// body" at `sub()`.
std::ostream& operator<<(std::ostream& os, const Error& e) {
    return os << '"' << e.message << "\" at `" << e.at << '`';
}

// The code runs inside a code block of a main file; assertions fail there.
std::vector<Error> run(const std::string& code) {
    eval::StandInHost host("#{\n" + code + "\n}", "main.qrl", default_library());
    DiagnosticSink sink;
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    auto module = eval::eval_source(process_routines(), host, trace, sink, route, host.main());
    std::vector<Error> out;
    // Success is an empty list; warnings left in the sink are not reported.
    if (module) return out;
    for (const Diagnostic& d : module.error()) {
        // The "?" stays when the span has no range in the main file.
        Error e{d.message.str(), "?"};
        // The range is a start and an end offset while substr wants a length. For `sub()` after
        // the three characters of the wrapper it is 3 to 8, so five characters are cut out.
        if (auto range = host.main().range_of(d.span))
            e.at =
                std::string(host.main().text().substr(range->first, range->second - range->first));
        out.push_back(std::move(e));
    }
    return out;
}

struct Row {
    const char* code;
    std::vector<Error> errors;  // empty: the code runs through
};

// Number and order of the errors must match too, since whole lists are compared.
void run_rows(std::initializer_list<Row> rows) {
    for (const Row& row : rows) EXPECT_EQ(run(row.code), row.errors) << row.code;
}

// An unexpected named argument is marked with its name and value, a bad value alone, and a missing
// argument by the whole call.
TEST(TextDecoSource, ElementArguments) {
    run_rows({
        {"strike(evade: true)[x]", {{"unexpected argument: evade", "evade: true"}}},
        {"sub()", {{"missing argument: body", "sub()"}}},
        {"underline(stroke: 1)[x]",
         {{"expected length, color, gradient, tiling, dictionary, stroke, or auto, found integer",
           "1"}}},
        {"highlight(top-edge: \"descender\")[x]",
         {{"expected \"ascender\", \"cap-height\", \"x-height\", \"baseline\", \"bounds\", or "
           "length",
           "\"descender\""}}},
        {"set strike(evade: false)", {{"unexpected argument: evade", "evade: false"}}},
        {"smallcaps(all: 1)[x]", {{"expected boolean, found integer", "1"}}},
        {"underline(stroke: 2pt + red, offset: 1pt, extent: -1pt, evade: false, "
         "background: true)[x]",
         {}},
        {"overline(stroke: auto)[x]; strike(offset: auto)[x]", {}},
        {"highlight(fill: none, stroke: (top: red), radius: (rest: 2pt), top-edge: 1em, "
         "bottom-edge: \"bounds\")[x]",
         {}},
        {"sub(typographic: false, baseline: 0.2em, size: 0.6em)[x]; super[x]", {}},
        {"assert.eq(underline(stroke: 2pt)[x].stroke, stroke(2pt))", {}},
        {"assert.eq(underline(stroke: auto)[x].stroke, auto)", {}},
        {"assert.eq(highlight(radius: 2pt)[x].radius, 0% + 2pt)", {}},
        {"assert.eq(super(baseline: -0.3em)[x].baseline, -0.3em)", {}},
        {"assert.eq(smallcaps(all: true)[x].all, true)", {}},
        {"assert.eq(strike[x].body, [x])", {}},
    });
}

// Conversion follows Unicode rather than single letters: a sigma at the end of a word becomes ς,
// and ß grows to SS. Strings and symbols give strings, content and none give content.
TEST(TextDecoSource, CaseConversion) {
    run_rows({
        {"assert.eq(upper(\"abc\"), \"ABC\")", {}},
        {"assert.eq(lower(\"ΟΔΟΣ\"), \"οδος\")", {}},
        {"assert.eq(upper(\"straße\"), \"STRASSE\")", {}},
        {"assert.eq(upper(sym.alpha), \"Α\")", {}},
        {"assert.eq(type(upper([a])), content)", {}},
        {"assert.eq(type(lower(none)), content)", {}},
        {"upper(1)", {{"expected string or content, found integer", "1"}}},
        {"lower()", {{"missing argument: text", "lower()"}}},
        {"upper(\"a\", \"b\")", {{"unexpected argument", "\"b\""}}},
    });
}

}  // namespace
}  // namespace quorel
