#include <gtest/gtest.h>

#include <string>

#include "call_support.hpp"
#include "quorel/foundations/array.hpp"
#include "quorel/foundations/bytes.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/text/raw/load.hpp"

namespace quorel {
namespace {

using syntax::FileId;
using syntax::ProjectPath;

FileId project_file(const char* path) {
    return *FileId::intern(std::nullopt, ProjectPath::normalize(path));
}

constexpr std::string_view good_syntax =
    "name: Mine\nscope: source.mine\ncontexts:\n  main:\n    - match: x\n      scope: "
    "keyword.mine\n";
// Line 4 (0-based 3) opens a flow sequence that never closes.
constexpr std::string_view bad_syntax = "name: Mine\nscope: source.mine\ncontexts:\n  main: [\n";
constexpr std::string_view good_theme =
    R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
    R"(<key>settings</key><array><dict><key>settings</key><dict>)"
    R"(<key>foreground</key><string>#123456</string></dict></dict></array></dict></plist>)";

class FilesHost : public testing::TestHost {
  public:
    std::map<uint16_t, Bytes> files;
    FileLoadResult<Bytes> file(FileId id) const override {
        if (auto it = files.find(id.value); it != files.end()) return it->second;
        return std::unexpected(
            FileLoadError{FileLoadError::NotFound{SharedString(id.path().text())}});
    }
    void put(const char* path, std::string_view text) {
        files[project_file(path).value] = bytes_from_string(text);
    }
};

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

    Value both = Value(Array::from_items(SharedVector<Value>{
        Value(SharedString("mine.sublime-syntax")), Value(bytes_from_string(good_syntax))}));
    auto mixed = load_raw_syntax_list(arg(both), host);
    ASSERT_TRUE(mixed);
    ASSERT_EQ(mixed->derived.size(), 2u);
    // Equal bytes are compiled once: both entries share one compiled set.
    EXPECT_EQ(mixed->derived[0].data.get(), mixed->derived[1].data.get());
    EXPECT_EQ(mixed->derived[0].data.get(), one->derived[0].data.get());
    EXPECT_EQ(mixed->source.get_if<Array>()->items().size(), 2u);
}

TEST(RawLoad, SyntaxFailuresArePlacedInTheData) {
    FilesHost host;
    host.put("/doc/bad.sublime-syntax", bad_syntax);
    host.files[project_file("/doc/latin1.sublime-syntax").value] =
        bytes_from_vector({'a', 0xff, 'b'});

    auto bad = load_raw_syntax_list(arg(Value(SharedString("bad.sublime-syntax"))), host);
    ASSERT_FALSE(bad);
    const Diagnostic& d = bad.error()[0];
    EXPECT_TRUE(d.message.view().starts_with("failed to parse syntax (")) << d.message.view();
    EXPECT_EQ(d.span.file_id(), project_file("/doc/bad.sublime-syntax"));
    // Straight through the decoder: the scan error's line and column.
    auto direct = load_syntaxes(bytes_from_string(bad_syntax));
    ASSERT_FALSE(direct);
    ASSERT_TRUE(direct.error().position);
    EXPECT_EQ(direct.error().position->line_column.line, 4u);
    EXPECT_EQ(direct.error().position->range.first, direct.error().position->range.second);

    auto latin = load_raw_syntax_list(arg(Value(SharedString("latin1.sublime-syntax"))), host);
    ASSERT_FALSE(latin);
    EXPECT_EQ(latin.error()[0].message.view(),
              "failed to convert to string (file is not valid utf-8)");
    EXPECT_EQ(latin.error()[0].span,
              NodeSpan::from_range(project_file("/doc/latin1.sublime-syntax"), 1, 2));

    auto inline_bytes = load_raw_syntax_list(arg(Value(bytes_from_vector({255, 254}))), host);
    ASSERT_FALSE(inline_bytes);
    EXPECT_EQ(inline_bytes.error()[0].message.view(),
              "failed to convert to string (file is not valid utf-8)");
    EXPECT_EQ(inline_bytes.error()[0].span, in_main);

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
    host.put("/doc/junk.tmTheme", "this is no property list");

    auto loaded = load_raw_theme(arg(Value(SharedString("t.tmTheme"))), host);
    ASSERT_TRUE(loaded);
    const auto* theme = std::get_if<RawThemeSource>(&*loaded);
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->derived.theme().items.size(), 0u);
    auto again = load_raw_theme(arg(Value(bytes_from_string(good_theme))), host);
    ASSERT_TRUE(again);
    EXPECT_EQ(std::get<RawThemeSource>(*again).derived.data.get(), theme->derived.data.get());

    EXPECT_TRUE(std::holds_alternative<AutoValue>(*load_raw_theme(arg(Value(AutoValue{})), host)));
    EXPECT_TRUE(std::holds_alternative<NoneValue>(*load_raw_theme(arg(Value(NoneValue{})), host)));

    auto junk = load_raw_theme(arg(Value(SharedString("junk.tmTheme"))), host);
    ASSERT_FALSE(junk);
    EXPECT_TRUE(junk.error()[0].message.view().starts_with("failed to parse theme ("))
        << junk.error()[0].message.view();
    EXPECT_EQ(junk.error()[0].span, in_main);

    auto number = load_raw_theme(arg(Value(int64_t{1})), host);
    ASSERT_FALSE(number);
    EXPECT_EQ(number.error()[0].message.view(),
              "expected string, bytes, none, or auto, found integer");
}

}  // namespace
}  // namespace quorel
