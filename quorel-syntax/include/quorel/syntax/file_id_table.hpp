#pragma once
// The key a file id stands for and the table that interns keys.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>

#include "quorel/syntax/file_id.hpp"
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
