#pragma once
// The registry's index of packages, read from its JSON.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "quorel/kit/package_store.hpp"

namespace quorel::kit {

// The entries of an index (a JSON array; entries that are not a name and a
// version are left out), or why the body is no index.
std::expected<std::vector<MinimalPackageInfo>, std::string> read_package_index(
    const std::vector<uint8_t>& body);

}  // namespace quorel::kit
