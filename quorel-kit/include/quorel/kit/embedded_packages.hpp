#pragma once
// The stand-in packages compiled into the program: small packages of our own
// for the registry packages the front end imports, read in place and never
// written to disk.
#include <optional>
#include <span>
#include <string_view>

#include "quorel/syntax/package.hpp"

namespace quorel::kit {

struct EmbeddedPackageFile {
    std::string_view path;  // relative to the package's root, e.g. "lib.qrl"
    std::string_view text;
};

struct EmbeddedPackage {
    std::string_view namespace_;
    std::string_view name;
    std::string_view version;
    std::span<const EmbeddedPackageFile> files;

    // The file at `path` (relative to the package's root, without a leading
    // slash), if the package has one.
    std::optional<std::string_view> file(std::string_view path) const;
};

// Every stand-in package, ordered by namespace, name and version.
std::span<const EmbeddedPackage> embedded_packages();
// The stand-in for exactly this namespace, name and version, if any.
const EmbeddedPackage* find_embedded_package(const syntax::PackageSpec& spec);

}  // namespace quorel::kit
