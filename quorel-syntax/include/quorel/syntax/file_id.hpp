#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quorel/utils/shared_string.hpp"

namespace quorel::syntax {

// Only named here; file_id_table.hpp has the key and the table, package.hpp
// and project_path.hpp the parts of a key. Spans carry file ids into nearly
// every unit, which need none of them.
struct PackageSpec;
class ProjectPath;
struct FileKey;

// The interned identifier of a file (1 .. 65535; 0 names no file). Ids are
// handed out by one process-wide table and stay valid until the process ends.
struct FileId {
    std::uint16_t value = 0;

    // The id of the pair, interning it if new. Fails with "out of file ids" once
    // 65,535 pairs exist; earlier ids stay valid.
    static std::expected<FileId, SharedString> intern(const std::optional<PackageSpec>& package,
                                                      const ProjectPath& path);

    // The stored pair. An id this process never handed out throws InternalError.
    const FileKey& lookup() const;
    const ProjectPath& path() const;
    const std::optional<PackageSpec>& package() const;

    // The path taken relative to this file's directory, in the same package.
    std::expected<FileId, SharedString> join(std::string_view path) const;
    // The same file with another extension, in the same package.
    std::expected<FileId, SharedString> with_extension(std::string_view extension) const;

    // "@ns/name:1.0.0/path" for package files, "/path" for project files.
    std::string to_string() const;

    friend constexpr bool operator==(FileId, FileId) = default;
};

}  // namespace quorel::syntax
