#pragma once
// Where packages live on this machine: a data directory the user fills and a
// cache directory that packages of the registry namespace "preview" are
// downloaded into, one directory per namespace, name and version.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "quorel/diag/file_error.hpp"
#include "quorel/kit/embedded_packages.hpp"
#include "quorel/kit/package_downloader.hpp"
#include "quorel/syntax/package.hpp"

namespace quorel::kit {

// The registry namespace: the only one ever downloaded.
inline constexpr std::string_view kRegistryNamespace = "preview";
// The registry's address when `TARVEL_PACKAGE_REGISTRY` does not name another.
inline constexpr std::string_view kDefaultPackageRegistry = "https://packages.quorel.org";

// `TARVEL_PACKAGE_REGISTRY` (read once per process), else the default.
const std::string& package_registry_setting();
// `TARVEL_PACKAGE_CERTIFICATE` (read once per process): a PEM file the
// downloader trusts besides the system's roots.
const std::optional<std::filesystem::path>& package_certificate_setting();

// `$XDG_DATA_HOME/quorel/packages` (else `$HOME/.local/share/...`) and
// `$XDG_CACHE_HOME/quorel/packages` (else `$HOME/.cache/...`); none when no
// absolute variable or home gives one.
std::optional<std::filesystem::path> default_package_data_directory(
    const EnvironmentReader& environment);
std::optional<std::filesystem::path> default_package_cache_directory(
    const EnvironmentReader& environment);

// One entry of the registry's index.
struct MinimalPackageInfo {
    std::string name;
    syntax::VersionNumber version;
};
// An index element as an entry: an object with the strings "name" and
// "version" (further keys ignored), or the array [name, version]; none
// otherwise.
std::optional<MinimalPackageInfo> read_index_entry(std::string_view json);

// Unpacks a gzip'd tar archive into the existing, empty directory `target`.
// Only regular files and directories are taken: an absolute or climbing
// path, a link, a device or a FIFO refuses the whole archive, as do more
// than 20,000 entries, 256 MiB of content, or a path longer than 4096 bytes
// or 128 levels. The error is the detail text.
std::expected<void, std::string> unpack_package_archive(std::span<const uint8_t> archive,
                                                        const std::filesystem::path& target);

// The most the downloaded packages in the cache may take together. Each use
// of a cached version marks it; past the bound, installing a version removes
// the least recently used others until the rest fit.
inline constexpr uint64_t kMaxPackageCacheBytes = uint64_t{1} << 30;

// Where the files of a package version are read from: a directory, or a
// stand-in compiled into the program.
using PackageLocation = std::variant<std::filesystem::path, const EmbeddedPackage*>;

class PackageStore {
  public:
    // Absent directories take their defaults. `registry` is the base address
    // without a trailing slash.
    PackageStore(std::optional<std::filesystem::path> cache_directory,
                 std::optional<std::filesystem::path> data_directory, PackageDownloader downloader,
                 std::string registry = package_registry_setting(),
                 const EnvironmentReader& environment = process_environment());
    ~PackageStore();

    const std::optional<std::filesystem::path>& cache_directory() const { return cache_directory_; }
    const std::optional<std::filesystem::path>& data_directory() const { return data_directory_; }
    uint64_t cache_limit() const { return cache_limit_; }
    void set_cache_limit(uint64_t bytes) { cache_limit_ = bytes; }

    // The directory of the package version: from the data directory, else
    // from the cache, downloading a "preview" package first. Holds no lock:
    // concurrent installs of one version each unpack apart and the first to
    // move into place wins.
    std::expected<std::filesystem::path, PackageLoadError> prepare_package(
        const syntax::PackageSpec& spec, ProgressReporter& reporter) const;

    // Where to read the package version from: the data directory first (a
    // user's own copy wins), then a stand-in compiled into the program, then
    // the cache, downloading a "preview" package as `prepare_package` does.
    std::expected<PackageLocation, PackageLoadError> locate_package(
        const syntax::PackageSpec& spec, ProgressReporter& reporter) const;

    // The greatest version known: from the registry's index for "preview",
    // from the data directory's folders otherwise.
    std::expected<syntax::VersionNumber, std::string> latest_version(
        const syntax::VersionlessPackageSpec& spec) const;

  private:
    struct Index;
    std::expected<void, PackageLoadError> install(const syntax::PackageSpec& spec,
                                                  ProgressReporter& reporter) const;
    void evict_beyond_limit(const std::filesystem::path& keep) const;

    std::optional<std::filesystem::path> cache_directory_;
    std::optional<std::filesystem::path> data_directory_;
    PackageDownloader downloader_;
    std::string registry_;
    uint64_t cache_limit_ = kMaxPackageCacheBytes;
    std::unique_ptr<Index> index_;
};

}  // namespace quorel::kit
