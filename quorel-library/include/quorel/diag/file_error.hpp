/*
 * Models load failures as values that travel in `FileLoadResult` until they are turned into text.
 * An `IoError` becomes a `FileLoadError` through `file_error_from_io`, while a `PackageLoadError`
 * is nested in one as its `Package` alternative. The message functions produce the wording at the
 * end.
 */
#pragma once
// Why a file or package was not provided.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "quorel/utils/shared_string.hpp"

namespace quorel {

struct PackageLoadError {
    enum class Kind : uint8_t {
        not_found,
        version_not_found,
        network_failed,
        malformed_archive,
        other
    };
    Kind kind = Kind::other;
    // The package searched for, the missing version, the download or
    // decompression error, or the reason; absent only for a malformed archive.
    std::optional<SharedString> detail;
    // Empty for the other kinds.
    SharedString latest;  // for `version_not_found`

    static PackageLoadError not_found(SharedString package) {
        return {Kind::not_found, package, {}};
    }
    static PackageLoadError version_not_found(SharedString version, SharedString latest) {
        // Filled by position: `detail` takes the missing version and `latest` the newest one.
        // Swapping the two fields in the struct would still compile here but exchange them.
        return {Kind::version_not_found, version, latest};
    }
    static PackageLoadError network_failed(SharedString error) {
        return {Kind::network_failed, error, {}};
    }
    static PackageLoadError malformed_archive(std::optional<SharedString> error = std::nullopt) {
        return {Kind::malformed_archive, error, {}};
    }
    static PackageLoadError other(SharedString reason) { return {Kind::other, reason, {}}; }
};

struct FileLoadError {
    struct NotFound {
        SharedString path;
    };
    struct AccessDenied {};
    struct IsDirectory {};
    struct NotSource {};
    struct InvalidUtf8 {};
    struct Package {
        PackageLoadError error;
    };
    struct Other {
        std::optional<SharedString> message;
    };
    // A default-constructed error holds the first alternative, `NotFound` with a default path, so
    // the order of the list matters.
    std::variant<NotFound, AccessDenied, IsDirectory, NotSource, InvalidUtf8, Package, Other> kind;
};

template <class T>
using FileLoadResult = std::expected<T, FileLoadError>;

// A failure reported by the file system.
struct IoError {
    enum class Kind : uint8_t { not_found, permission_denied, invalid_data, other };
    Kind kind = Kind::other;
    std::string text;

    // Pass `errno` as read right after the failed call, since later library calls may overwrite
    // it.
    static IoError from_errno(int error_number);
};

// The path comes separately because `IoError` carries only a kind and a text.
FileLoadError file_error_from_io(const IoError& error, std::string_view path);
SharedString file_error_message(FileLoadError error);
SharedString package_error_message(const PackageLoadError& error);

}  // namespace quorel
