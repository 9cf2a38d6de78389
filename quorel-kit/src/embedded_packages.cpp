/*
 * Looks up packages in a table built into the program, and files inside a package, both by linear
 * search; the results are views and pointers into that data.
 */
#include "quorel/kit/embedded_packages.hpp"

#include <algorithm>

namespace quorel::kit {

// Made at configure time from assets/packages (quorel-kit/CMakeLists.txt).
std::span<const EmbeddedPackage> embedded_package_table();

std::optional<std::string_view> EmbeddedPackage::file(std::string_view path) const {
    auto found = std::ranges::find(files, path, &EmbeddedPackageFile::path);
    if (found == files.end()) return std::nullopt;
    return found->text;
}

std::span<const EmbeddedPackage> embedded_packages() {
    return embedded_package_table();
}

const EmbeddedPackage* find_embedded_package(const syntax::PackageSpec& spec) {
    // The table holds versions as text, so the wanted version is formatted once and has to match
    // exactly: 1.2.0 does not stand in for 1.2.1.
    const std::string version = spec.version.to_string();
    for (const EmbeddedPackage& package : embedded_packages())
        if (package.namespace_ == spec.namespace_.view() && package.name == spec.name.view() &&
            package.version == version)
            return &package;
    return nullptr;
}

}  // namespace quorel::kit
