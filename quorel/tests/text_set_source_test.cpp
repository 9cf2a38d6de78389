// The set rule and the constructor of `text` as documents use them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/repr.hpp"

namespace quorel {
namespace {

// "line:column message [hint] …" (1-based, bytes) of a diagnostic.
std::string placed(const eval::StandInHost& host, const Diagnostic& d) {
    std::string out;
    // A span without a range in the main file yields the message alone, with no position in front.
    if (auto range = host.main().range_of(d.span)) {
        std::string_view text = host.main().text();
        std::size_t line = 1, column = 1;
        // Counts up to the start of the range. In `#set text(lang: "en-US")` the value starts at
        // offset 16, which gives 1:17. A non-ASCII character earlier on the line would count once
        // for each of its bytes.
        for (std::size_t i = 0; i < range->first && i < text.size(); ++i) {
            // The line break still belongs to the line it ends; the byte after it is column 1 of
            // the next.
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        out = std::to_string(line) + ":" + std::to_string(column) + " ";
    }
    out += d.message.str();
    for (const SharedString& hint : d.hints) out += " [" + hint.str() + "]";
    return out;
}

// Warnings are filled whether or not evaluation succeeds, so they can stand beside either a repr
// or errors.
struct Outcome {
    std::string repr;                   // of the content; empty on error
    std::vector<std::string> errors;    // placed
    std::vector<std::string> warnings;  // placed
};

// The document is evaluated but not realized, so the repr still shows the `styled` wrappers that
// set rules leave behind. Positions are worked out here, while the host that owns the source is
// alive.
Outcome eval_document(std::string text) {
    eval::StandInHost host(std::move(text), "main.qrl", default_library());
    DiagnosticSink sink;
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    auto module = eval::eval_source(process_routines(), host, trace, sink, route, host.main());
    Outcome out;
    if (module)
        out.repr = repr_value(Value(module->content())).str();
    else
        for (const Diagnostic& d : module.error()) out.errors.push_back(placed(host, d));
    // Read from the sink outside the branch above, so a document that evaluates well still reports
    // its warnings.
    for (const Diagnostic& d : sink.warnings()) out.warnings.push_back(placed(host, d));
    return out;
}

// The first error, or "ok".
std::string first_error(std::string text) {
    // "ok" means only that there were no errors; warnings and the repr are dropped here.
    Outcome out = eval_document(std::move(text));
    return out.errors.empty() ? "ok" : out.errors.front();
}

TEST(TextSetSource, LanguageRegionAndScriptErrors) {
    // The hint appears only when the code splits into a language and a two-letter region: "en-US"
    // gets it, "en-USA" does not. "ü" takes two bytes in UTF-8 and is still refused, so byte
    // length alone does not decide. Upper and lower case both pass. A symbol is taken as a string
    // first, so it fails as a language code and not as a wrong type.
    const std::pair<const char*, const char*> cases[] = {
        {"#set text(lang: \"en-US\")",
         "1:17 expected two or three letter language code (ISO 639-1/2/3) [you should leave only "
         "\"en\" in the `lang` parameter and specify \"US\" in the `region` parameter]"},
        {"#set text(lang: \"english\")",
         "1:17 expected two or three letter language code (ISO 639-1/2/3)"},
        {"#set text(lang: \"e\")",
         "1:17 expected two or three letter language code (ISO 639-1/2/3)"},
        {"#set text(lang: \"en-USA\")",
         "1:17 expected two or three letter language code (ISO 639-1/2/3)"},
        {"#set text(lang: \"ü\")",
         "1:17 expected two or three letter language code (ISO 639-1/2/3)"},
        {"#set text(lang: 12)", "1:17 expected string, found integer"},
        {"#set text(region: \"USA\")", "1:19 expected two letter region code (ISO 3166-1 alpha-2)"},
        {"#set text(script: \"la\")",
         "1:19 expected three or four letter script code (ISO 15924 or 'math')"},
        {"#set text(lang: \"EN\", region: \"us\", script: \"Latn\")", "ok"},
        {"#set text(script: 1)", "1:19 expected string or auto, found integer"},
        {"#set text(script: auto, region: none)", "ok"},
        {"#set text(region: 1)", "1:19 expected string or none, found integer"},
        {"#set text(lang: sym.ast.op)",
         "1:17 expected two or three letter language code (ISO 639-1/2/3)"},
    };
    for (const auto& [source, expected] : cases) EXPECT_EQ(first_error(source), expected) << source;
}

TEST(TextSetSource, PropertyValueCasts) {
    // Errors point at the whole value of the argument, even when one array item or dictionary
    // entry is at fault: `(2, 21)` is marked at its opening parenthesis, column 26. The number
    // 4294967296 is 2^32, one more than 32 unsigned bits can hold. A gradient relative to itself
    // is refused on text, while "parent" and the default both pass.
    const std::pair<const char*, const char*> cases[] = {
        {"#set text(stylistic-set: 21)", "1:26 stylistic set must be between 1 and 20"},
        {"#set text(stylistic-set: (2, 21))", "1:26 stylistic set must be between 1 and 20"},
        {"#set text(stylistic-set: (1, \"2\"))", "1:26 expected integer, found string"},
        {"#set text(dir: ttb)", "1:16 text direction must be horizontal"},
        {"#set text(top-edge: \"descender\")",
         "1:21 expected \"ascender\", \"cap-height\", \"x-height\", \"baseline\", \"bounds\", or "
         "length"},
        {"#set text(costs: (widows: 50%))",
         "1:18 unexpected key \"widows\", valid keys are \"hyphenation\", \"runt\", \"widow\", and "
         "\"orphan\""},
        {"#set text(costs: (runt: 2))", "1:18 expected ratio, found integer"},
        {"#set text(features: (calt: -1))", "1:21 number must be at least zero"},
        {"#set text(features: (calt: 4294967296))", "1:21 number too large"},
        {"#set text(weight: \"bold\", size: 1)",
         "1:33 expected length, found integer [a length needs a unit - did you mean 1pt?]"},
        {"#set text(fill: gradient.linear(red, blue, relative: \"self\"))",
         "1:17 gradients and tilings on text must be relative to the parent [make sure to set "
         "`relative: auto` on your text fill]"},
        {"#set text(fill: gradient.linear(red, blue, relative: \"parent\"))", "ok"},
        {"#set text(fill: gradient.linear(red, blue))", "ok"},
        {"#set text(top-edge: 1em, bottom-edge: \"descender\", costs: (hyphenation: 200%))", "ok"},
    };
    for (const auto& [source, expected] : cases) EXPECT_EQ(first_error(source), expected) << source;
}

// The repeated family warns once, names are reported in lower case, and both warnings point at the
// whole font value instead of the single names.
TEST(TextSetSource, UnknownFamiliesWarnOnceEachAndStillSetTheFont) {
    Outcome out = eval_document("#set text(font: (\"Nope Sans\", \"Nope Sans\", \"Other\"))\nx");
    // Stops the test here on an error, since the checks below expect a document that evaluated.
    ASSERT_TRUE(out.errors.empty()) << out.errors.front();
    EXPECT_EQ(out.warnings, (std::vector<std::string>{"1:17 unknown font family: nope sans",
                                                      "1:17 unknown font family: other"}));
    // The wrapper shows that the set rule took effect despite the warnings.
    EXPECT_EQ(out.repr, "styled(child: [x], ..)");
    // The constructor runs the same checks.
    Outcome call = eval_document("#text(font: \"Nope\")[x]");
    EXPECT_EQ(call.warnings, std::vector<std::string>{"1:13 unknown font family: nope"});
}

TEST(TextSetSource, Constructor) {
    // A missing body is placed at the call itself, just after the hash, while the other rows are
    // placed at the offending argument.
    const std::pair<const char*, const char*> cases[] = {
        {"#text(size: 12pt)", "1:2 missing argument: body"},
        {"#text(body: [x])", "1:7 the argument `body` is positional [try removing `body:`]"},
        {"#text(foo: 1)[x]", "1:7 unexpected argument: foo"},
        {"#text(1)", "1:7 expected content, found integer"},
        // The first positional argument is the body: no stand-in fill any more.
        {"#text(red)[x]", "1:7 expected content, found color"},
    };
    for (const auto& [source, expected] : cases) EXPECT_EQ(first_error(source), expected) << source;
    // A body alone comes back without a styled wrapper.
    EXPECT_EQ(eval_document("#text[x]").repr, "[x]");
    // Any property given beside the body needs styles to carry it, so the wrapper appears.
    EXPECT_EQ(eval_document("#text(size: 2pt)[x]").repr, "styled(child: [x], ..)");
}

}  // namespace
}  // namespace quorel
