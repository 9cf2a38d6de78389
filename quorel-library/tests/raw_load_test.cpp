/*
 * Turns syntax and theme arguments into compiled definitions and checks where a failure is
 * reported. An argument carries the span in_main, whose file anchors relative paths; a path is
 * read through the in-memory FilesHost, while bytes go to the decoder directly. A decoding failure
 * is placed inside the loaded file when its data is text, and otherwise at the argument, with the
 * position written into the message. The last tests call the lower steps by hand: placing an
 * error, folding two lists and loading a list of sources.
 */
#include <gtest/gtest.h>

#include <string>

#include "call_support.hpp"
#include "quorel/foundations/array_ops.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/syntax/project_path.hpp"
#include "quorel/text/raw/load.hpp"

namespace quorel {
namespace {

using syntax::FileId;
using syntax::ProjectPath;

// Interning gives equal ids for equal paths, and the tests rely on it: the id put stores under is
// the one the loader later asks for, and spans built from a second call compare equal.
FileId project_file(const char* path) {
    return *FileId::intern(std::nullopt, ProjectPath::normalize(path));
}

// The capital in Mine matters to the fold test, which replaces the first occurrence to get a
// second definition; the lower-case source.mine is left alone by that.
constexpr std::string_view good_syntax =
    "name: Mine\nscope: source.mine\ncontexts:\n  main:\n    - match: x\n      scope: "
    "keyword.mine\n";
// Line 4 (0-based 3) opens a flow sequence that never closes.
constexpr std::string_view bad_syntax = "name: Mine\nscope: source.mine\ncontexts:\n  main: [\n";
// The one settings entry names no scope, so it gives defaults for the whole theme and adds nothing
// to the theme's item list.
constexpr std::string_view good_theme =
    R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
    R"(<key>settings</key><array><dict><key>settings</key><dict>)"
    R"(<key>foreground</key><string>#123456</string></dict></dict></array></dict></plist>)";

class FilesHost : public testing::TestHost {
  public:
    std::map<uint16_t, Bytes> files;
    // An id without an entry becomes a not-found error that carries the path's text, which ends up
    // in the message the user reads.
    FileLoadResult<Bytes> file(FileId id) const override {
        if (auto it = files.find(id.value); it != files.end()) return it->second;
        return std::unexpected(
            FileLoadError{FileLoadError::NotFound{SharedString(id.path().text())}});
    }
    void put(const char* path, std::string_view text) {
        files[project_file(path).value] = bytes_from_string(text);
    }
};

// Relative names resolve against the directory of this span's file, so mine.sublime-syntax is
// looked up as /doc/mine.sublime-syntax. Failures that cannot be placed in loaded data are
// expected at exactly this range.
const NodeSpan in_main = NodeSpan::from_range(project_file("/doc/main.qrl"), 5, 9);

WithSpan<Value> arg(Value value) {
    return {std::move(value), in_main};
}

TEST(RawLoad, SyntaxesFromPathsBytesAndMixedLists) {
    FilesHost host;
    host.put("/doc/mine.sublime-syntax", good_syntax);
    auto one = load_raw_syntax_list(arg(Value(SharedString("mine.sublime-syntax"))), host);
    ASSERT_TRUE(one) << one.error()[0].message.view();
    ASSERT_EQ(one->derived.size(), 1u);
    EXPECT_NE(one->derived[0].syntaxes().find_by_scope("source.mine"), nullptr);

    // The same definition twice, once by path and once as bytes, so that the two ways of loading
    // can be compared.
    Value both = Value(Array::from_items(SharedVector<Value>{
        Value(SharedString("mine.sublime-syntax")), Value(bytes_from_string(good_syntax))}));
    auto mixed = load_raw_syntax_list(arg(both), host);
    ASSERT_TRUE(mixed);
    ASSERT_EQ(mixed->derived.size(), 2u);
    // Equal bytes are compiled once: both entries share one compiled set.
    EXPECT_EQ(mixed->derived[0].data.get(), mixed->derived[1].data.get());
    // The sharing also reaches across calls: this set was compiled by the earlier load of the path
    // alone.
    EXPECT_EQ(mixed->derived[0].data.get(), one->derived[0].data.get());
    // The sources keep the form the user wrote, in order, next to the compiled sets: the path
    // stays a string and is not replaced by the bytes it led to.
    ASSERT_EQ(mixed->sources.size(), 2u);
    EXPECT_TRUE(mixed->sources[0].is<SharedString>());
    EXPECT_TRUE(mixed->sources[1].is<Bytes>());
}

TEST(RawLoad, SyntaxFailuresArePlacedInTheData) {
    FilesHost host;
    host.put("/doc/bad.sublime-syntax", bad_syntax);
    // The byte 0xff cannot occur in UTF-8. Decoding therefore stops at offset 1, after the "a".
    host.files[project_file("/doc/latin1.sublime-syntax").value] =
        bytes_from_vector({'a', 0xff, 'b'});

    auto bad = load_raw_syntax_list(arg(Value(SharedString("bad.sublime-syntax"))), host);
    ASSERT_FALSE(bad);
    const Diagnostic& d = bad.error()[0];
    EXPECT_TRUE(d.message.view().starts_with("failed to parse syntax (")) << d.message.view();
    // Straight through the decoder: the scan error's line and column, and its
    // offset as an empty range, where the diagnostic lies in the file.
    auto direct = load_syntaxes(bytes_from_string(bad_syntax));
    ASSERT_FALSE(direct);
    const LoadError::Position& at = direct.error().position;
    ASSERT_TRUE(at.line_column && at.range);
    EXPECT_EQ(at.line_column->line, 4u);
    EXPECT_EQ(at.range->first, at.range->second);
    // The diagnostic moves from the argument into the syntax file, at the offset the decoder gave.
    // Its message then needs no position and stays the same as the decoder's.
    EXPECT_EQ(d.span, NodeSpan::from_range(project_file("/doc/bad.sublime-syntax"), at.range->first,
                                           at.range->first));
    EXPECT_EQ(d.message, direct.error().message);

    auto latin = load_raw_syntax_list(arg(Value(SharedString("latin1.sublime-syntax"))), host);
    ASSERT_FALSE(latin);
    // Data that is no text cannot be pointed into: the argument, naming the file.
    EXPECT_EQ(latin.error()[0].message.view(),
              "failed to convert to string (file is not valid utf-8 in "
              "doc/latin1.sublime-syntax:1:2)");
    EXPECT_EQ(latin.error()[0].span, in_main);
    // The range covers just the offending byte, 1 to 2. In the message above the same place reads
    // 1:2, because lines and columns are printed from 1.
    auto direct_latin = load_syntaxes(bytes_from_vector({'a', 0xff, 'b'}));
    ASSERT_FALSE(direct_latin);
    EXPECT_EQ(direct_latin.error().position.range, (std::pair<uint32_t, uint32_t>{1, 2}));

    // Inline bytes have no file to name, so the message says "at 1:1" where the file's message
    // says "in" and the path.
    auto inline_bytes = load_raw_syntax_list(arg(Value(bytes_from_vector({255, 254}))), host);
    ASSERT_FALSE(inline_bytes);
    EXPECT_EQ(inline_bytes.error()[0].message.view(),
              "failed to convert to string (file is not valid utf-8 at 1:1)");
    EXPECT_EQ(inline_bytes.error()[0].span, in_main);

    // A failed load keeps no reference to what it was given.
    Bytes given = bytes_from_vector({255, 254});
    EXPECT_FALSE(load_raw_syntax_list(arg(Value(given)), host));
    // The temporary argument is gone once the statement above ends, so a second owner could only
    // be something the failed load had kept, such as a cache entry or the error.
    EXPECT_TRUE(given.source.is_unique());

    // The path is not in the host's map. This message shows it with its leading slash, unlike the
    // one for undecodable data.
    auto missing = load_raw_syntax_list(arg(Value(SharedString("nowhere.sublime-syntax"))), host);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error()[0].message.view(),
              "file not found (searched at /doc/nowhere.sublime-syntax)");
    EXPECT_EQ(missing.error()[0].span, in_main);

    auto wrong = load_raw_syntax_list(arg(Value(int64_t{3})), host);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error()[0].message.view(), "expected string or bytes, found integer");
}

TEST(RawLoad, Themes) {
    FilesHost host;
    host.put("/doc/t.tmTheme", good_theme);
    // This text is 24 bytes long, which is where the end of the whole-file span expected below
    // comes from.
    host.put("/doc/junk.tmTheme", "this is no property list");

    auto loaded = load_raw_theme(arg(Value(SharedString("t.tmTheme"))), host);
    ASSERT_TRUE(loaded);
    const auto* theme = std::get_if<RawThemeSource>(&*loaded);
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->derived.theme().items.size(), 0u);
    auto again = load_raw_theme(arg(Value(bytes_from_string(good_theme))), host);
    ASSERT_TRUE(again);
    // Themes are shared by content as syntaxes are: the path and the equal bytes lead to one
    // compiled theme.
    EXPECT_EQ(std::get<RawThemeSource>(*again).derived.data.get(), theme->derived.data.get());

    // Auto and none are valid settings and not sources, so they come back as they are and nothing
    // is loaded.
    EXPECT_TRUE(std::holds_alternative<AutoValue>(*load_raw_theme(arg(Value(AutoValue{})), host)));
    EXPECT_TRUE(std::holds_alternative<NoneValue>(*load_raw_theme(arg(Value(NoneValue{})), host)));

    auto junk = load_raw_theme(arg(Value(SharedString("junk.tmTheme"))), host);
    ASSERT_FALSE(junk);
    EXPECT_TRUE(junk.error()[0].message.view().starts_with("failed to parse theme ("))
        << junk.error()[0].message.view();
    // No position: the whole theme file.
    EXPECT_EQ(junk.error()[0].span, NodeSpan::from_range(project_file("/doc/junk.tmTheme"), 0, 24));
    auto junk_bytes = load_raw_theme(arg(Value(bytes_from_string("junk"))), host);
    ASSERT_FALSE(junk_bytes);
    EXPECT_EQ(junk_bytes.error()[0].span, in_main);

    auto number = load_raw_theme(arg(Value(int64_t{1})), host);
    ASSERT_FALSE(number);
    EXPECT_EQ(number.error()[0].message.view(),
              "expected string, bytes, none, or auto, found integer");
}

TEST(RawLoad, LoadedErrorsArePlacedByOriginAndPosition) {
    const FileId file = project_file("/doc/data.txt");
    // Line 1 holds a two-byte character before "x".
    const Bytes text = bytes_from_string("ab\n\xc3\xa9x\n");
    const Bytes broken = bytes_from_vector({'a', '\n', 'b', 0xff, 'c'});
    using Range = std::pair<uint32_t, uint32_t>;
    // One error and the place it should end up. A default FileId in loaded means the data came as
    // inline bytes; the first span is the argument's.
    struct Case {
        const char* what;
        Loaded loaded;
        LoadError::Position position;
        NodeSpan span;
        const char* message;
    };
    const Case cases[] = {
        {"file, range",
         {in_main, file, text},
         {std::nullopt, Range{3, 5}},
         NodeSpan::from_range(file, 3, 5),
         "bad (cause)"},
        {"file, line and column",
         {in_main, file, text},
         {LineColumn{1, 1}, std::nullopt},
         NodeSpan::from_range(file, 5, 5),
         "bad (cause)"},
        {"file, column past the line end",
         {in_main, file, text},
         {LineColumn{0, 9}, std::nullopt},
         NodeSpan::from_range(file, 3, 3),
         "bad (cause)"},
        {"file, no such line",
         {in_main, file, text},
         {LineColumn{7, 0}, std::nullopt},
         NodeSpan::from_range(file, 0, 7),
         "bad (cause at 8:1)"},
        {"file, no position",
         {in_main, file, text},
         {},
         NodeSpan::from_range(file, 0, 7),
         "bad (cause)"},
        {"bytes, range",
         {in_main, FileId{}, text},
         {std::nullopt, Range{5, 6}},
         in_main,
         "bad (cause at 2:2)"},
        {"bytes, range inside a character",
         {in_main, FileId{}, text},
         {std::nullopt, Range{4, 4}},
         in_main,
         "bad (cause)"},
        {"bytes, full",
         {in_main, FileId{}, text},
         {LineColumn{0, 1}, Range{5, 5}},
         in_main,
         "bad (cause at 1:2)"},
        {"bytes, none", {in_main, FileId{}, text}, {}, in_main, "bad (cause)"},
        {"file not text, range",
         {in_main, file, broken},
         {std::nullopt, Range{4, 5}},
         in_main,
         "bad (cause in doc/data.txt:2:3)"},
        {"file not text, none",
         {in_main, file, broken},
         {},
         in_main,
         "bad (cause in doc/data.txt)"},
        {"bytes not text, range",
         {in_main, FileId{}, broken},
         {std::nullopt, Range{4, 5}},
         in_main,
         "bad (cause at 2:3)"},
    };
    for (const Case& c : cases) {
        // Where the span cannot show the position, it is written into the message just before the
        // closing parenthesis.
        DiagnosticList list =
            loaded_error_at(c.loaded, LoadError{SharedString("bad (cause)"), c.position});
        ASSERT_EQ(list.size(), 1u) << c.what;
        EXPECT_EQ(list[0].span, c.span) << c.what;
        EXPECT_EQ(list[0].message.view(), c.message) << c.what;
    }
}

TEST(RawLoad, SyntaxListsFoldOuterFirst) {
    auto outer = load_raw_syntax_list(arg(Value(bytes_from_string(good_syntax))), FilesHost{});
    std::string other(good_syntax);
    // Different bytes are needed here, since equal ones would give the same compiled set. Both
    // names have four letters.
    other.replace(other.find("Mine"), 4, "Else");
    auto inner = load_raw_syntax_list(arg(Value(bytes_from_string(other))), FilesHost{});
    ASSERT_TRUE(outer && inner);
    // The inner value is passed first, yet the outer one comes first in the result; sources and
    // derived grow together.
    RawSyntaxList folded = StyleFold<RawSyntaxList>::fold(*inner, *outer);
    ASSERT_EQ(folded.derived.size(), 2u);
    ASSERT_EQ(folded.sources.size(), 2u);
    EXPECT_NE(folded.derived[0].syntaxes().find_by_name("Mine"), nullptr);
    EXPECT_NE(folded.derived[1].syntaxes().find_by_name("Else"), nullptr);
}

TEST(RawLoad, SyntaxListStopsAtTheFirstFailingSource) {
    const NodeSpan first = NodeSpan::from_range(project_file("/doc/main.qrl"), 1, 2);
    const NodeSpan second = NodeSpan::from_range(project_file("/doc/main.qrl"), 3, 4);
    // The third source is broken too but carries the first span, so an error from it could not be
    // mistaken for the one expected at second.
    std::vector<Loaded> sources{{first, FileId{}, bytes_from_string(good_syntax)},
                                {second, FileId{}, bytes_from_string(bad_syntax)},
                                {first, FileId{}, bytes_from_vector({0xff})}};
    auto failed = load_syntax_list(sources);
    ASSERT_FALSE(failed);
    ASSERT_EQ(failed.error().size(), 1u);
    EXPECT_EQ(failed.error()[0].span, second);
    EXPECT_TRUE(failed.error()[0].message.view().starts_with("failed to parse syntax ("));

    auto good = load_syntax_list(std::span(sources).first(1));
    ASSERT_TRUE(good);
    ASSERT_EQ(good->size(), 1u);
    EXPECT_NE((*good)[0].syntaxes().find_by_name("Mine"), nullptr);
}

}  // namespace
}  // namespace quorel
