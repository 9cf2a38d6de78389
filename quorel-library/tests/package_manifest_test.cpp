/*
 * Feeds manifest texts to `parse_package_manifest` and checks either the fields it reads or the
 * text of its failure. `kMinimal` serves as a text that must parse, and several cases put lines
 * before or after it, so a change to it shifts their meaning as well. `failure` folds success and
 * error into one string, so a whole table of texts can be compared by a single expectation, and
 * `names` makes lists of shared strings comparable with plain ones. The tests share no mutable
 * state and may run in any order.
 */
#include "quorel/loading/package_manifest.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorel {
namespace {

// The marker `(read)` stands for success, so a text that parses against expectation shows up as a
// mismatch with the expected message.
std::string failure(std::string_view text) {
    auto manifest = parse_package_manifest(text);
    if (manifest) return "(read)";
    return manifest.error().str();
}

// Keeps the order of the list, which the expectations on unknown keys depend on.
std::vector<std::string> names(const std::vector<SharedString>& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(s.str());
    return out;
}

// The text ends inside `[package]` and with a newline, so a line appended to it is one more key of
// that table unless it opens another section.
constexpr std::string_view kMinimal =
    "[package]\nname = \"p\"\nversion = \"0.1.0\"\nentrypoint = \"lib.qrl\"\n";

TEST(PackageManifest, AMinimalManifestHasEveryDefault) {
    auto manifest = parse_package_manifest(kMinimal);
    ASSERT_TRUE(manifest) << manifest.error().view();
    const PackageInfo& p = manifest->package;
    EXPECT_EQ(p.name, "p");
    EXPECT_EQ(p.version, (syntax::VersionNumber{0, 1, 0}));
    EXPECT_EQ(p.entrypoint, "lib.qrl");
    EXPECT_TRUE(p.authors.empty() && p.keywords.empty() && p.categories.empty() &&
                p.disciplines.empty() && p.exclude.empty() && p.extra_keys.empty());
    EXPECT_FALSE(p.license || p.description || p.homepage || p.repository || p.compiler);
    EXPECT_FALSE(manifest->template_info);
    EXPECT_TRUE(manifest->tool.tool_tables.empty());
    EXPECT_TRUE(manifest->extra_keys.empty());
}

TEST(PackageManifest, HugeOrDeepManifestsAreRefusedUnread) {
    std::string deep(kMinimal);
    // The key becomes `a` plus a million times `.a`, about two million bytes. It breaks the depth
    // limit as well, so the message shows that the size is checked first.
    deep += "a";
    for (int i = 0; i < 1'000'000; ++i) deep += ".a";
    deep += " = 1\n";
    EXPECT_EQ(failure(deep), "the manifest is larger than 1048576 bytes");
    // Cuts the key back to `a` and 200 times `.a`, that is 1 + 2 * 200 bytes. Its 201 parts are
    // few in bytes but more than 128 levels, so now the depth limit answers.
    deep.resize(kMinimal.size() + 1 + 2 * 200);
    deep += " = 1\n";
    EXPECT_EQ(failure(deep), "the manifest nests more than 128 levels deep");
}

TEST(PackageManifest, ReadsEveryFieldAndKeepsUnknownKeysByName) {
    // `zeta` and `alpha` have to stand before the first section header, since TOML would otherwise
    // count them to the table opened above them.
    auto manifest = parse_package_manifest(R"(zeta = 1
alpha = [1, {a = 2}]

[package]
name = "diagrams"
Name = "other"
version = "1.2.3"
entrypoint = "src/lib.qrl"
authors = ["A <a@example.org>", ""]
license = "MIT"
description = "Arrows\tand boxes"
homepage = "not a url"
repository = "r"
keywords = ["k"]
categories = ["c1", "c2"]
disciplines = ["d"]
compiler = "0.12"
exclude = ["*.pdf"]
b-extra = 2020-01-01

[template]
path = "template"
entrypoint = "main.qrl"
thumbnail = "thumb.png"
other = true

[tool.formatter]
width = 80
nested = { deep = [1, 2, [3]] }

[tool.another.sub]
x = "y"
)");
    ASSERT_TRUE(manifest) << manifest.error().view();
    const PackageInfo& p = manifest->package;
    EXPECT_EQ(names(p.authors), (std::vector<std::string>{"A <a@example.org>", ""}));
    EXPECT_EQ(p.description, SharedString("Arrows\tand boxes"));
    EXPECT_EQ(names(p.categories), (std::vector<std::string>{"c1", "c2"}));
    ASSERT_TRUE(p.compiler);
    EXPECT_EQ(p.compiler->major, 0u);
    EXPECT_EQ(p.compiler->minor, 12u);
    // The bound `0.12` leaves the patch unset, which is not the same as a patch of zero.
    EXPECT_FALSE(p.compiler->patch);
    // Keys match by case, so `Name` is an unknown key beside the known `name` and does not clash
    // with it.
    EXPECT_EQ(names(p.extra_keys), (std::vector<std::string>{"Name", "b-extra"}));
    ASSERT_TRUE(manifest->template_info);
    EXPECT_EQ(manifest->template_info->thumbnail, SharedString("thumb.png"));
    EXPECT_EQ(names(manifest->template_info->extra_keys), (std::vector<std::string>{"other"}));
    std::vector<std::string> tools;
    for (const auto& [name, table] : manifest->tool.tool_tables) tools.push_back(name);
    // `formatter` comes first in the text but second here: the tables come out by name. The same
    // holds for `alpha` and `zeta` below.
    EXPECT_EQ(tools, (std::vector<std::string>{"another", "formatter"}));
    EXPECT_EQ(names(manifest->extra_keys), (std::vector<std::string>{"alpha", "zeta"}));
}

TEST(PackageManifest, TheInlineFormReadsLikeTheSectionForm) {
    auto inline_form = parse_package_manifest(
        "package = { name = \"p\", version = \"0.1.0\", entrypoint = \"lib.qrl\" }\n");
    ASSERT_TRUE(inline_form) << inline_form.error().view();
    auto section_form = parse_package_manifest(kMinimal);
    EXPECT_EQ(inline_form->package.name, section_form->package.name);
    EXPECT_EQ(inline_form->package.version, section_form->package.version);
    EXPECT_EQ(inline_form->package.entrypoint, section_form->package.entrypoint);
}

TEST(PackageManifest, TheFirstFailureInFileOrderIsReported) {
    // Name and entrypoint are present and valid, so the line a case appends is the first that can
    // fail.
    const std::string head = "[package]\nname = \"p\"\nentrypoint = \"lib.qrl\"\n";
    struct Case {
        std::string text;
        std::string message;
    };
    // With no bad value, missing fields have a fixed order too: the second case lacks both `name`
    // and `entrypoint`, and `name` is the one reported.
    const Case cases[] = {
        {"", "missing field `package`"},
        {"[package]\nversion = \"1.0.0\"\n", "missing field `name`"},
        {"[package]\nversion = \"1.0.0\"\nname = \"p\"\n", "missing field `entrypoint`"},
        {head + "version = \"1.0\"\n", "version number is missing patch version"},
        {head + "version = \"1.0.0.0\"\n", "version number has unexpected fourth component: `0`"},
        {head + "version = 1\n", "invalid type: integer `1`, expected a string"},
        {head + "version = \"1.0.0\"\nauthors = \"x\"\n",
         "invalid type: string \"x\", expected a sequence"},
        {head + "version = \"1.0.0\"\nkeywords = [\"a\", 2]\n",
         "invalid type: integer `2`, expected a string"},
        {head + "version = \"1.0.0\"\ncompiler = \"x.1\"\n",
         "`x` is not a valid major version bound"},
        // The bad key comes before the missing one: its failure wins.
        {"[package]\nauthors = 3\n", "invalid type: integer `3`, expected a sequence"},
        {"package = 1\n", "invalid type: integer `1`, expected struct PackageInfo"},
        {std::string(kMinimal) + "[tool]\nx = 1\n", "invalid type: integer `1`, expected a map"},
        {"tool = true\n" + std::string(kMinimal),
         "invalid type: boolean `true`, expected struct ToolInfo"},
        {std::string(kMinimal) + "[template]\npath = \"t\"\n", "missing field `entrypoint`"},
        {"template = [1]\n" + std::string(kMinimal),
         "invalid type: sequence, expected struct TemplateInfo"},
        // A failing template before the package: the package is never read.
        {"[template]\n[package]\n", "missing field `path`"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.text), c.message) << c.text;
    // A syntax error is the reader's own text, without a position.
    std::string twice = failure(std::string(kMinimal) + std::string(kMinimal));
    // TOML forbids defining `[package]` twice, so the doubled text has to fail. The wording is
    // left open except that it must not mention a line.
    EXPECT_NE(twice, "(read)");
    EXPECT_EQ(twice.find("line"), std::string::npos) << twice;
}

}  // namespace
}  // namespace quorel
