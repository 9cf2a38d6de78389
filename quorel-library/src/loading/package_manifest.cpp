/*
 * Turns the TOML text of a package manifest into a PackageManifest, or into one message saying why
 * it can't. parse_package_manifest refuses text that is too large or too deeply nested, then
 * parses it and hands the root table to read_manifest. The package and template sections go
 * through read_record, driven by tables of Field entries, while the tables under tool are kept as
 * plain values. Keys are visited in file order and a value that can't be read ends the work at
 * once. Unknown keys of the root, package and template are collected in extra_keys rather than
 * refused.
 */
#include "quorel/loading/package_manifest.hpp"

#include <algorithm>
#include <sstream>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "quorel/loading/data_values.hpp"
#include "toml_nesting.hpp"

namespace quorel {
namespace {

// One mebibyte, 1048576 bytes; a text of exactly this size is still accepted.
constexpr std::size_t kMaxManifestSize = std::size_t(1) << 20;

using Failure = std::unexpected<SharedString>;

// The bare std::unexpected converts to a std::expected of any value type, so readers with
// different results can all return it directly.
Failure fail(std::string text) {
    return Failure(SharedString(text));
}

// How an invalid-type failure names the value it found.
std::string found_text(const toml::node& node) {
    // Each as_ call gives null for a node of another kind, so the first match names the value.
    // Dates, times and date-times match none of them and share the last return.
    if (auto s = node.as_string()) return fmt::format("string \"{}\"", s->get());
    if (auto i = node.as_integer()) return fmt::format("integer `{}`", i->get());
    if (auto f = node.as_floating_point()) return fmt::format("floating point `{}`", f->get());
    if (auto b = node.as_boolean()) return fmt::format("boolean `{}`", b->get() ? "true" : "false");
    if (node.is_array()) return "sequence";
    if (node.is_table()) return "map";
    return "date-time";
}

// For `name = 3` this gives "invalid type: integer `3`, expected a string".
Failure invalid_type(const toml::node& node, std::string_view expected) {
    return fail(fmt::format("invalid type: {}, expected {}", found_text(node), expected));
}

// A table's keys in the order the file gives them (the reader keeps them
// sorted; their source positions keep the file's order).
std::vector<std::pair<std::string_view, const toml::node*>> in_file_order(
    const toml::table& table) {
    // The views and node pointers borrow from `table`, so the result must not outlive it.
    std::vector<std::pair<toml::source_position, std::pair<std::string_view, const toml::node*>>>
        keyed;
    keyed.reserve(table.size());
    for (auto&& [key, node] : table) keyed.push_back({key.source().begin, {key.str(), &node}});
    // Line first, then column, which also orders the keys of an inline table written on one line.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first.line != b.first.line ? a.first.line < b.first.line
                                            : a.first.column < b.first.column;
    });
    std::vector<std::pair<std::string_view, const toml::node*>> out;
    out.reserve(keyed.size());
    for (auto& entry : keyed) out.push_back(entry.second);
    return out;
}

std::expected<SharedString, SharedString> read_string(const toml::node& node) {
    auto s = node.as_string();
    if (!s) return invalid_type(node, "a string");
    return SharedString(std::string_view(s->get()));
}

// The first element that isn't a string fails the whole list, and the message names that element
// and not the list.
std::expected<std::vector<SharedString>, SharedString> read_list(const toml::node& node) {
    auto array = node.as_array();
    if (!array) return invalid_type(node, "a sequence");
    std::vector<SharedString> out;
    out.reserve(array->size());
    for (const toml::node& element : *array) {
        auto s = read_string(element);
        if (!s) return std::unexpected(s.error());
        out.push_back(std::move(*s));
    }
    return out;
}

// Unknown keys arrive in file order and leave in byte order, so the result doesn't depend on how
// the manifest is arranged.
std::vector<SharedString> sorted_names(std::vector<std::string_view> names) {
    std::sort(names.begin(), names.end());
    std::vector<SharedString> out;
    out.reserve(names.size());
    for (std::string_view name : names) out.push_back(SharedString(name));
    return out;
}

// One field of a record: its key, whether it must be present, and how its
// value is read into the record.
template <class Record>
struct Field {
    std::string_view key;
    bool required;
    // A plain function pointer is enough because the readers in the tables below are lambdas
    // without captures. A reader either sets its part of `record` or returns the message of the
    // failure.
    std::expected<void, SharedString> (*read)(const toml::node& node, Record& record);
};

// Reads one table into a Record by looking up each key in `fields`. N comes from the array itself,
// so `seen` always has one flag per field. Optional fields that are absent keep the value that
// Record{} gave them.
template <class Record, std::size_t N>
std::expected<Record, SharedString> read_record(const toml::node& node, std::string_view expected,
                                                const Field<Record> (&fields)[N]) {
    auto table = node.as_table();
    if (!table) return invalid_type(node, expected);
    Record record{};
    bool seen[N] = {};
    std::vector<std::string_view> unknown;
    for (auto [key, value] : in_file_order(*table)) {
        std::size_t k = 0;
        while (k < N && fields[k].key != key) ++k;
        if (k == N) {
            // An unknown key is no failure; it is noted and its value is not looked at.
            unknown.push_back(key);
            continue;
        }
        auto read = fields[k].read(*value, record);
        if (!read) return std::unexpected(read.error());
        seen[k] = true;
    }
    // This runs after all the values are read, so a bad value is reported before a missing field:
    // a package with `version = 1` and no name fails on the version's type. Of several missing
    // fields, the first in `fields` is named.
    for (std::size_t k = 0; k < N; ++k)
        if (fields[k].required && !seen[k])
            return fail(fmt::format("missing field `{}`", fields[k].key));
    record.extra_keys = sorted_names(std::move(unknown));
    return record;
}

// Macros, because the member to assign differs per field while the reader must stay a capture-free
// lambda with the signature of Field::read.
#define QUOREL_STRING_FIELD(Record, member)                                   \
    [](const toml::node& n, Record& r) -> std::expected<void, SharedString> { \
        auto s = read_string(n);                                              \
        if (!s) return std::unexpected(s.error());                            \
        r.member = std::move(*s);                                             \
        return {};                                                            \
    }
#define QUOREL_LIST_FIELD(Record, member)                                     \
    [](const toml::node& n, Record& r) -> std::expected<void, SharedString> { \
        auto l = read_list(n);                                                \
        if (!l) return std::unexpected(l.error());                            \
        r.member = std::move(*l);                                             \
        return {};                                                            \
    }

// The flag says whether the key is required. The order of the entries matters only for which
// missing field is reported first; the values are read in file order.
const Field<PackageInfo> kPackageFields[] = {
    {"name", true, QUOREL_STRING_FIELD(PackageInfo, name)},
    {"version", true,
     [](const toml::node& n, PackageInfo& r) -> std::expected<void, SharedString> {
         auto s = read_string(n);
         if (!s) return std::unexpected(s.error());
         // A string that is no version fails with the parser's own message, passed on unchanged.
         auto version = syntax::VersionNumber::parse(s->view());
         if (!version) return std::unexpected(version.error());
         r.version = *version;
         return {};
     }},
    {"entrypoint", true, QUOREL_STRING_FIELD(PackageInfo, entrypoint)},
    {"authors", false, QUOREL_LIST_FIELD(PackageInfo, authors)},
    {"license", false, QUOREL_STRING_FIELD(PackageInfo, license)},
    {"description", false, QUOREL_STRING_FIELD(PackageInfo, description)},
    {"homepage", false, QUOREL_STRING_FIELD(PackageInfo, homepage)},
    {"repository", false, QUOREL_STRING_FIELD(PackageInfo, repository)},
    {"keywords", false, QUOREL_LIST_FIELD(PackageInfo, keywords)},
    {"categories", false, QUOREL_LIST_FIELD(PackageInfo, categories)},
    {"disciplines", false, QUOREL_LIST_FIELD(PackageInfo, disciplines)},
    {"compiler", false,
     [](const toml::node& n, PackageInfo& r) -> std::expected<void, SharedString> {
         auto s = read_string(n);
         if (!s) return std::unexpected(s.error());
         // Like the version, the compiler bound is checked while reading, so a malformed one fails
         // the whole manifest even though the key is optional.
         auto bound = syntax::VersionBound::parse(s->view());
         if (!bound) return std::unexpected(bound.error());
         r.compiler = *bound;
         return {};
     }},
    {"exclude", false, QUOREL_LIST_FIELD(PackageInfo, exclude)},
};

const Field<TemplateInfo> kTemplateFields[] = {
    {"path", true, QUOREL_STRING_FIELD(TemplateInfo, path)},
    {"entrypoint", true, QUOREL_STRING_FIELD(TemplateInfo, entrypoint)},
    {"thumbnail", false, QUOREL_STRING_FIELD(TemplateInfo, thumbnail)},
};

#undef QUOREL_STRING_FIELD
#undef QUOREL_LIST_FIELD

// A tool's table as the data reader reads TOML, so that it is kept as read.
Value tool_table_value(const toml::table& table) {
    // The table is written out as TOML again and read by read_toml_value, the reader behind the
    // `toml` function, so a tool's settings get the same conversion as other TOML data. If that
    // second reading fails, the tool's value becomes none and the manifest still loads.
    std::ostringstream text;
    text << table;
    auto value = read_toml_value(text.str());
    return value ? *value : Value(NoneValue{});
}

// Every entry under `tool` must itself be a table: `[tool.x]` is accepted, while `x = 1` directly
// under `[tool]` fails with "expected a map".
std::expected<ToolInfo, SharedString> read_tool(const toml::node& node) {
    auto table = node.as_table();
    if (!table) return invalid_type(node, "struct ToolInfo");
    ToolInfo tool;
    for (auto [key, value] : in_file_order(*table)) {
        auto inner = value->as_table();
        if (!inner) return invalid_type(*value, "a map");
        tool.tool_tables.emplace(std::string(key), tool_table_value(*inner));
    }
    return tool;
}

// Only `package` is required. Its absence is checked after the loop, so a failure inside
// `template` or `tool` is reported first.
std::expected<PackageManifest, SharedString> read_manifest(const toml::table& root) {
    PackageManifest manifest;
    bool has_package = false;
    std::vector<std::string_view> unknown;
    for (auto [key, value] : in_file_order(root)) {
        if (key == "package") {
            auto package = read_record(*value, "struct PackageInfo", kPackageFields);
            if (!package) return std::unexpected(package.error());
            manifest.package = std::move(*package);
            has_package = true;
        } else if (key == "template") {
            auto info = read_record(*value, "struct TemplateInfo", kTemplateFields);
            if (!info) return std::unexpected(info.error());
            manifest.template_info = std::move(*info);
        } else if (key == "tool") {
            auto tool = read_tool(*value);
            if (!tool) return std::unexpected(tool.error());
            manifest.tool = std::move(*tool);
        } else {
            unknown.push_back(key);
        }
    }
    if (!has_package) return fail("missing field `package`");
    manifest.extra_keys = sorted_names(std::move(unknown));
    return manifest;
}

}  // namespace

std::expected<PackageManifest, SharedString> parse_package_manifest(std::string_view text) {
    // A manifest names a package and a few settings; anything this large or
    // deep is not one, and the parser must not be handed it.
    if (text.size() > kMaxManifestSize)
        return fail("the manifest is larger than " + std::to_string(kMaxManifestSize) + " bytes");
    if (toml_nesting_too_deep(text))
        return fail("the manifest nests more than " + std::to_string(kMaxTomlNesting) +
                    " levels deep");
    // Only syntax errors arrive as exceptions; read_manifest reports through its result. The root
    // table stays alive for the whole call, which the borrowed keys and nodes need.
    try {
        toml::table root = toml::parse(text);
        return read_manifest(root);
    } catch (const toml::parse_error& error) {
        // Only the parser's description is kept, without the position it found.
        return fail(std::string(error.description()));
    }
}

}  // namespace quorel
