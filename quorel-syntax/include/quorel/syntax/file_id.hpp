#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quorel/syntax/package.hpp"
#include "quorel/syntax/project_path.hpp"
#include "quorel/utils/shared_string.hpp"

namespace quorel::syntax {

// What a file identifier stands for: a path inside the project (no package) or
// inside a package.
struct FileKey {
    std::optional<PackageSpec> package;
    ProjectPath path;

    friend bool operator==(const FileKey&, const FileKey&) = default;
};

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
    const ProjectPath& path() const { return lookup().path; }
    const std::optional<PackageSpec>& package() const { return lookup().package; }

    // The path taken relative to this file's directory, in the same package.
    std::expected<FileId, SharedString> join(std::string_view path) const;
    // The same file with another extension, in the same package.
    std::expected<FileId, SharedString> with_extension(std::string_view extension) const;

    // "@ns/name:1.0.0/path" for package files, "/path" for project files.
    std::string to_string() const;

    friend constexpr bool operator==(FileId, FileId) = default;
};

// A table of file identifiers. The process uses one (behind FileId); separate
// tables exist so that exhaustion can be exercised without using up the real one.
class FileIdTable {
  public:
    static constexpr std::size_t kCapacity = 65535;

    explicit FileIdTable(std::size_t capacity = kCapacity);
    ~FileIdTable();
    FileIdTable(const FileIdTable&) = delete;
    FileIdTable& operator=(const FileIdTable&) = delete;

    std::expected<FileId, SharedString> intern(const std::optional<PackageSpec>& package,
                                               const ProjectPath& path);
    // Null for an id this table never handed out.
    const FileKey* lookup(FileId id) const;
    std::size_t size() const;

    static FileIdTable& global();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quorel::syntax
