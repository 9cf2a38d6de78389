/*
 * Checks the built-in syntax definitions from outside, through token lookup and the line parser.
 * One test makes sure that languages are found by extension or name; the other runs a table of
 * short snippets and compares the scopes at one position with the expected stack. The helpers
 * return failures as marker strings, so a missing syntax or a parse error appears as an ordinary
 * mismatch in the test output.
 */
#include <gtest/gtest.h>

#include <string>

#include "hl/highlight.hpp"
#include "hl/syntax.hpp"

namespace hl {
namespace {

// A piece covers its start but not its end, so a position on the border belongs to the piece that
// begins there. A position outside all pieces gives the marker, for example one past the end of
// the line.
std::string scopes_at(const std::vector<ScopedPiece>& pieces, size_t at) {
    for (const auto& p : pieces)
        if (p.start <= at && at < p.end) return stack_to_string(p.scopes);
    return "<none>";
}

// Scopes the lines in order and answers the scopes at `at` of the last one.
std::string scope_of(std::string_view token, std::vector<std::string_view> lines, size_t at) {
    const SyntaxDefinition* syntax = SyntaxSet::builtin().find_by_token(token);
    // No real scope stack looks like these bracketed markers, so they can't pass for an expected
    // value by accident.
    if (!syntax) return "<no syntax>";
    // One state is used for all lines, so a comment or string opened on one line is still open on
    // the next.
    ParseState state(*syntax);
    std::vector<ScopedPiece> last;
    for (std::string_view line : lines) {
        auto pieces = state.parse_line(line);
        if (!pieces) return "<error " + pieces.error().message + ">";
        // Overwritten on each round, so the earlier lines matter just for the state they leave
        // behind.
        last = std::move(*pieces);
    }
    return scopes_at(last, at);
}

TEST(Builtin, EveryLanguageIsThereByExtensionOrName) {
    // Mixes extensions and names, some in a different case such as JSON, because the lookup
    // ignores case and tries the extension before the name.
    const char* tokens[] = {
        "txt", "json", "yaml", "yml",        "toml",       "xml", "html",     "css",   "js",   "ts",
        "py",  "c",    "cpp",  "rs",         "java",       "go",  "sh",       "bash",  "diff", "md",
        "sql", "JSON", "Rust", "typescript", "Plain Text", "C++", "Markdown", "Python"};
    for (const char* t : tokens) EXPECT_NE(SyntaxSet::builtin().find_by_token(t), nullptr) << t;
    EXPECT_EQ(SyntaxSet::builtin().find_by_token("nosuchlanguage"), nullptr);
    // Extension first: "c" is the C language.
    EXPECT_EQ(SyntaxSet::builtin().find_by_token("C")->name, "C");
}

// Compares the whole stack from the outermost scope inwards, so a change in nesting fails the test
// as much as a renamed scope does.
TEST(Builtin, ScopesOfTypicalLines) {
    struct Case {
        const char* token;
        // Several lines are given where a construct has to survive a line break, as in the open
        // block comment for c or the code fence for md.
        std::vector<std::string_view> lines;
        // Counts from zero within the last line. In {"a": 1} position 1 is the opening quote, 2 is
        // the letter a and 6 is the number.
        size_t at;
        const char* scopes;
    };
    // The html rows test both sides of embedding. In <style>a { color: red }</style> position 11
    // is the c of color and must have css scopes. In <script>// note</script><b> position 20 lies
    // in the name of the closing tag, which must be html again although a line comment was open:
    // the escape has to win over the embedded language. The nested json row expects the mapping
    // scopes twice, once for each level.
    const Case cases[] = {
        {"json",
         {R"({"a": 1})"},
         1,
         "source.json meta.mapping.json meta.mapping.key.json string.quoted.double.json "
         "punctuation.definition.string.begin.json"},
        {"json",
         {R"({"a": 1})"},
         2,
         "source.json meta.mapping.json meta.mapping.key.json string.quoted.double.json"},
        {"json",
         {R"({"a": 1})"},
         6,
         "source.json meta.mapping.json meta.mapping.value.json constant.numeric.json"},
        {"json",
         {R"({"a": {"b": true}})"},
         13,
         "source.json meta.mapping.json meta.mapping.value.json meta.mapping.json "
         "meta.mapping.value.json constant.language.boolean.json"},
        {"c", {"int x; /* open", "still"}, 1, "source.c comment.block.c"},
        {"c", {"#include <stdio.h>"}, 10, "source.c string.quoted.other.include.c"},
        {"py", {"def f(x):"}, 4, "source.python entity.name.function.python"},
        {"py", {"s = '''a", "b'''"}, 0, "source.python string.quoted.single.block.python"},
        {"diff", {"+added"}, 2, "source.diff markup.inserted.diff"},
        {"diff", {"-gone"}, 2, "source.diff markup.deleted.diff"},
        {"diff", {"@@ -1,2 +1,3 @@ f"}, 5, "source.diff meta.diff.range.unified"},
        {"diff", {"--- a/x"}, 5, "source.diff meta.diff.header.from-file"},
        {"md",
         {"# Title"},
         3,
         "text.html.markdown markup.heading.markdown entity.name.section.markdown"},
        {"md", {"```js", "let"}, 1, "text.html.markdown markup.raw.code-fence.markdown"},
        {"html",
         {"<style>a { color: red }</style>"},
         11,
         "text.html.basic source.css.embedded.html meta.block.css support.type.property-name.css"},
        {"html", {"<style>a {}</style>"}, 13, "text.html.basic meta.tag.html entity.name.tag.html"},
        {"html",
         {"<script>let x = 1;</script><b>"},
         8,
         "text.html.basic source.js.embedded.html keyword.control.js"},
        {"html",
         {"<script>// note</script><b>"},
         20,
         "text.html.basic meta.tag.html entity.name.tag.html"},
        {"rs", {"fn main() {}"}, 0, "source.rust keyword.control.rust"},
        {"go", {"x := `a", "b`"}, 0, "source.go string.quoted.other.go"},
        {"sh",
         {"echo \"$HOME\""},
         7,
         "source.shell string.quoted.double.shell variable.other.shell"},
        {"sql", {"SELECT 1"}, 0, "source.sql keyword.other.sql"},
        {"toml", {"a = 1"}, 0, "source.toml meta.mapping.key.toml entity.name.tag.toml"},
        {"yaml", {"key: 'v'"}, 0, "source.yaml entity.name.tag.yaml"},
        {"xml", {"<a href=\"x\">"}, 3, "text.xml meta.tag.xml entity.other.attribute-name.xml"},
        {"ts", {"let n: number = 2"}, 7, "source.ts storage.type.ts"},
        {"java", {"@Override"}, 1, "source.java storage.type.annotation.java"},
        {"cpp", {"auto p = nullptr;"}, 9, "source.c++ constant.language.c++"},
        {"txt", {"anything"}, 0, "text.plain"},
    };
    // The snippet and position are added to the message because many rows share a token, which
    // alone would not tell which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(scope_of(c.token, c.lines, c.at), c.scopes)
            << c.token << ": " << c.lines.back() << " @" << c.at;
}

}  // namespace
}  // namespace hl
