#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quorel/utils/shared_string.hpp"

namespace quorel::syntax {

// An exact version: major.minor.patch.
struct VersionNumber {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;

    static std::expected<VersionNumber, SharedString> parse(std::string_view text);
    std::string to_string() const;

    friend constexpr bool operator==(const VersionNumber&, const VersionNumber&) = default;
    friend constexpr auto operator<=>(const VersionNumber&, const VersionNumber&) = default;
};

// A lower bound on a version with optional minor and patch parts ("0", "0.14").
struct VersionBound {
    std::uint32_t major = 0;
    std::optional<std::uint32_t> minor;
    std::optional<std::uint32_t> patch;

    static std::expected<VersionBound, SharedString> parse(std::string_view text);
    std::string to_string() const;

    friend bool operator==(const VersionBound&, const VersionBound&) = default;
};

// Whether the version is at or above the bound.
bool meets_bound(const VersionNumber& version, const VersionBound& bound);

// The compiler's own version, against which package manifests are checked.
inline constexpr VersionNumber kCompilerVersion{0, 14, 2};

// "@namespace/name:version".
struct PackageSpec {
    SharedString namespace_;
    SharedString name;
    VersionNumber version;

    static std::expected<PackageSpec, SharedString> parse(std::string_view text);
    std::string to_string() const;

    friend bool operator==(const PackageSpec&, const PackageSpec&) = default;
};

// "@namespace/name".
struct VersionlessPackageSpec {
    SharedString namespace_;
    SharedString name;

    std::string to_string() const;

    friend bool operator==(const VersionlessPackageSpec&, const VersionlessPackageSpec&) = default;
};

// What a package manifest's `package` section says that matters for loading it.
struct PackageManifestInfo {
    SharedString name;
    VersionNumber version;
    std::optional<VersionBound> compiler;
};

// Checks a loaded manifest against the package it was requested as.
std::expected<void, SharedString> validate_manifest(const PackageManifestInfo& manifest,
                                                    const PackageSpec& spec);

}  // namespace quorel::syntax
