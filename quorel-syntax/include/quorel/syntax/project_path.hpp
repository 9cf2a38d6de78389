#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorel::syntax {

// A normalised path inside a project or package: it always starts with the
// root separator and holds only normal names, except for leading ".." that
// climb above the root (kept, so that resolving can refuse them).
class ProjectPath {
  public:
    // The root itself.
    ProjectPath() : text_("/") {}

    // Normalises any path: "." and repeated separators vanish, ".." removes the
    // previous name or, with none left, is kept.
    static ProjectPath normalize(std::string_view path);

    // The other path taken relative to this path's directory; an other path
    // that starts with a separator is taken from the root.
    ProjectPath join(std::string_view other) const;

    // The same path with the extension of its last name replaced or added (an
    // empty extension removes it). Not normalised again.
    ProjectPath with_extension(std::string_view extension) const;

    // The path without its root separator ("a/b", "..", or "" for the root).
    std::string_view as_rootless() const { return std::string_view(text_).substr(1); }

    // The real file under the root directory, or none when the path would leave it.
    std::optional<std::filesystem::path> resolve(const std::filesystem::path& root) const;

    // The path's names, in order.
    std::vector<std::string_view> components() const;

    // The display form, with the root separator ("/a/b").
    const std::string& text() const { return text_; }

    friend bool operator==(const ProjectPath&, const ProjectPath&) = default;
    friend auto operator<=>(const ProjectPath&, const ProjectPath&) = default;

  private:
    explicit ProjectPath(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

}  // namespace quorel::syntax
