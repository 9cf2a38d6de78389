/*
 * Turns the registry's JSON into pairs of package name and version. Both readers parse their text
 * and leave each value to entry_of, so they accept the same two shapes. In an index a bad element
 * is dropped, whereas broken JSON or a top level that is not an array fails the whole read.
 */
#include "package_index.hpp"

#include <nlohmann/json.hpp>

namespace quorel::kit {

namespace {

// Accepts {"name": ..., "version": ...} or a two-element array in that order. Both values must be
// strings and the version must parse.
std::optional<MinimalPackageInfo> entry_of(const nlohmann::json& value) {
    const nlohmann::json *name = nullptr, *version = nullptr;
    if (value.is_object()) {
        auto n = value.find("name");
        auto v = value.find("version");
        if (n == value.end() || v == value.end()) return std::nullopt;
        name = &*n;
        version = &*v;
    } else if (value.is_array() && value.size() == 2) {
        name = &value[0];
        version = &value[1];
    } else {
        return std::nullopt;
    }
    if (!name->is_string() || !version->is_string()) return std::nullopt;
    auto parsed = syntax::VersionNumber::parse(version->get_ref<const std::string&>());
    if (!parsed) return std::nullopt;
    return MinimalPackageInfo{name->get<std::string>(), *parsed};
}

}  // namespace

std::optional<MinimalPackageInfo> read_index_entry(std::string_view json) {
    // The false turns exceptions off, so broken JSON comes back as a discarded value.
    auto value = nlohmann::json::parse(json, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return entry_of(value);
}

std::expected<std::vector<MinimalPackageInfo>, std::string> read_package_index(
    const std::vector<uint8_t>& body) {
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(body.begin(), body.end());
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected("failed to parse package index: " + std::string(error.what()));
    }
    if (!json.is_array())
        return std::unexpected(
            std::string("failed to parse package index: the index is not an array"));
    std::vector<MinimalPackageInfo> read;
    for (const auto& element : json)
        if (auto entry = entry_of(element)) read.push_back(std::move(*entry));
    return read;
}

}  // namespace quorel::kit
