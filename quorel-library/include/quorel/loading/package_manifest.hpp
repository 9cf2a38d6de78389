#pragma once
// The manifest `quorel.toml` at the root of every package: what the package
// is called, its version, the file it is entered through, and whatever else
// it says of itself (kept, never needed to load it).
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorel/foundations/value.hpp"
#include "quorel/syntax/package.hpp"
#include "quorel/utils/shared_string.hpp"

namespace quorel {

// The table `[package]`. `extra_keys` holds the names of unknown keys, in
// byte order.
struct PackageInfo {
    SharedString name;
    syntax::VersionNumber version;
    SharedString entrypoint;
    std::vector<SharedString> authors;
    std::optional<SharedString> license;
    std::optional<SharedString> description;
    std::optional<SharedString> homepage;
    std::optional<SharedString> repository;
    std::vector<SharedString> keywords;
    std::vector<SharedString> categories;
    std::vector<SharedString> disciplines;
    std::optional<syntax::VersionBound> compiler;
    std::vector<SharedString> exclude;
    std::vector<SharedString> extra_keys;
};

// The table `[template]`.
struct TemplateInfo {
    SharedString path;
    SharedString entrypoint;
    std::optional<SharedString> thumbnail;
    std::vector<SharedString> extra_keys;
};

// The table `[tool]`: one free-form table per tool, by name in byte order,
// each held as the data reader reads a TOML table (a dictionary).
struct ToolInfo {
    std::map<std::string, Value> tool_tables;
};

struct PackageManifest {
    PackageInfo package;
    std::optional<TemplateInfo> template_info;
    ToolInfo tool;
    std::vector<SharedString> extra_keys;
};

// Reads a manifest's text. Keys are read in file order and the first
// failure wins: a TOML syntax error (the reader's description, without its
// position), "invalid type: FOUND, expected EXPECTED" or "missing field
// `KEY`", or a version parser's message. Keeps no state.
std::expected<PackageManifest, SharedString> parse_package_manifest(std::string_view text);

}  // namespace quorel
