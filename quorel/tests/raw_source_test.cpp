// The syntaxes and theme of `raw`, loaded from project files and bytes when
// the argument is read, as a document sees them.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/text/raw/load.hpp"
#include "source_eval.hpp"

namespace quorel {
namespace {

using source_test::project_file;

// A run fills either repr or errors, so a test checks that errors is empty before it looks at
// repr.
struct Outcome {
    std::string repr;
    DiagnosticList errors;
    // Gives an empty string when there are no errors, so it can be streamed into any assertion.
    std::string message() const { return errors.empty() ? "" : errors[0].message.str(); }
};

// Evaluates main as /main.qrl beside the given files, whose keys are project paths with a leading
// slash. The map is taken by value because the main source is added to it, replacing any entry
// already under that path.
Outcome run(std::string main, std::map<std::string, std::string> files = {}) {
    files["/main.qrl"] = std::move(main);
    auto module = source_test::eval_files(std::move(files));
    Outcome out;
    if (module)
        out.repr = repr_value(Value(module->content())).str();
    else
        out.errors = module.error();
    return out;
}

// Line 3 (from 0) opens a flow sequence that never closes.
constexpr const char* bad_syntax = "name: Bad\nscope: source.bad\ncontexts:\n  main: [\n";

// A fault in a file's contents is reported inside that file, while a bad argument, a missing file
// or undecodable bytes are reported in the main file.
TEST(RawSource, LoadFailuresAreErrorsOfTheCall) {
    const FileId main = project_file("/main.qrl");
    {
        Outcome out = run("#raw(\"x\", syntaxes: \"bad.sublime-syntax\")",
                          {{"/bad.sublime-syntax", bad_syntax}});
        // Asserted, not expected, because the lines below index errors[0]. A failure here ends the
        // whole test, later blocks included.
        ASSERT_EQ(out.errors.size(), 1u);
        EXPECT_TRUE(out.message().starts_with("failed to parse syntax (")) << out.message();
        // Inside the definition file, at the scanner's place on its last line.
        EXPECT_EQ(out.errors[0].span.file_id(), project_file("/bad.sublime-syntax"));
        // An empty range marks a single point, the place where the scanner gave up, not a stretch
        // of text.
        auto range = out.errors[0].span.raw_range();
        ASSERT_TRUE(range.has_value());
        EXPECT_EQ(range->first, range->second);
        // The search runs backwards from offset 40 and finds the newline at 37, which ends the
        // contexts line. Without that limit it would find the final newline at 47. The error must
        // therefore lie at 37 or later, on or just before the unclosed line.
        EXPECT_GE(range->first, std::string_view(bad_syntax).rfind('\n', 40));
    }
    {
        Outcome out = run("#set raw(theme: \"junk.tmTheme\")", {{"/junk.tmTheme", "no plist"}});
        ASSERT_EQ(out.errors.size(), 1u);
        EXPECT_TRUE(out.message().starts_with("failed to parse theme (")) << out.message();
        // The junk text is 8 bytes long, so the range 0 to 8 covers the whole file.
        EXPECT_EQ(out.errors[0].span, NodeSpan::from_range(project_file("/junk.tmTheme"), 0, 8));
    }
    struct Case {
        const char* source;
        const char* message;
    };
    // The byte 255 can never start a UTF-8 sequence, so decoding stops at the first position, 1:1.
    // In the array row only the second item is wrong, and the message names the types allowed for
    // an item, not for the whole argument.
    const Case cases[] = {
        {"#raw(\"x\", syntaxes: bytes((255, 254)))",
         "failed to convert to string (file is not valid utf-8 at 1:1)"},
        {"#raw(\"x\", theme: 1)", "expected string, bytes, none, or auto, found integer"},
        {"#set raw(syntaxes: (\"a\", 2))", "expected string or bytes, found integer"},
        {"#raw(\"x\", syntaxes: \"nowhere.sublime-syntax\")",
         "file not found (searched at /nowhere.sublime-syntax)"},
    };
    for (const Case& c : cases) {
        Outcome out = run(c.source);
        ASSERT_EQ(out.errors.size(), 1u) << c.source;
        EXPECT_EQ(out.message(), c.message) << c.source;
        // At the argument in the main file.
        EXPECT_EQ(out.errors[0].span.file_id(), main) << c.source;
    }
}

// The fields give back what the call was given, a path or bytes, and not the loaded syntax. The
// inline definition has doubled backslashes because its line breaks must reach the document as
// escapes inside a string literal; the file's text has real ones.
TEST(RawSource, FieldsReadBackTheirSources) {
    std::string good = "name: Readback\nscope: source.readback\ncontexts:\n  main: []\n";
    Outcome out = run(
        "#let r = raw(\"x\", syntaxes: (\"good.sublime-syntax\", bytes(\"" +
            std::string("name: Inline\\nscope: source.inline\\ncontexts:\\n  main: []\\n") +
            "\")), theme: none)\n#repr(r.syntaxes.len()) #repr(r.syntaxes.first()) #repr(r.theme)",
        {{"/good.sublime-syntax", good}});
    ASSERT_TRUE(out.errors.empty()) << out.message();
    // Each repr result is placed in the document as text, so the length 2 shows up as [2] in the
    // printed content.
    EXPECT_NE(out.repr.find("[2]"), std::string::npos) << out.repr;
    EXPECT_NE(out.repr.find("good.sublime-syntax"), std::string::npos) << out.repr;
    EXPECT_NE(out.repr.find("[none]"), std::string::npos) << out.repr;
}

// The inner rule names the same file again within its own scope, so the path is read for two
// separate set rules in one evaluation.
TEST(RawSource, OneFileNamedByTwoSetRulesIsCompiledOnce) {
    std::string once = "name: Once\nscope: source.once.twice\ncontexts:\n  main: []\n";
    // The counter may already include compilations from other tests, so only the difference
    // counts. Exactly one more means the file was compiled, and the second rule reused the result.
    uint64_t before = raw_syntax_compilations();
    Outcome out =
        run("#set raw(syntaxes: \"once.sublime-syntax\")\n"
            "#[#set raw(syntaxes: \"once.sublime-syntax\")\n#raw(\"x\")]",
            {{"/once.sublime-syntax", once}});
    ASSERT_TRUE(out.errors.empty()) << out.message();
    EXPECT_EQ(raw_syntax_compilations(), before + 1);
}

// The fenced rows show that the line breaks next to the fences are not part of the text, which is
// why the block equals a call with "a\nb". The language tag keeps its case, and a vertical
// alignment such as top is refused.
TEST(RawSource, ArgumentsAndEquality) {
    source_test::run_table({
        {"raw(\"x\", tab-size: -1)", "error: number must be at least zero"},
        {"raw(\"x\", align: top)",
         "error: expected `start`, `left`, `center`, `right`, or `end`, found top"},
        {"raw(1)", "error: expected string, found integer"},
        {"raw.line(1, 1, \"a\")", "error: missing argument: body"},
        {"raw.line(1, 2, \"a\", [b]).count", "2"},
        {"raw(\"a\\nb\", block: true) == [```\na\nb\n```]", "true"},
        {"[```\na\nb\n```].text", "\"a\\nb\""},
        {"raw(\"a\\nb\") == raw(\"a\\nc\")", "false"},
        {"raw(\"x\", align: center).align", "center"},
        {"raw(\"x\", lang: \"Py\").lang", "\"Py\""},
        {"raw(\"x\", tab-size: 4).tab-size", "4"},
    });
}

}  // namespace
}  // namespace quorel
