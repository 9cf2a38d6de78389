/*
 * Keeps project paths in one textual form, rooted at '/' and without empty or "." names, and maps
 * them onto a directory. Normalizing works on the names alone and keeps a ".." that it cannot
 * cancel, which resolving then refuses. Splitting into names goes through one helper that hands
 * out views into its input, so those views must not outlive that text.
 */
#include "quorel/syntax/project_path.hpp"

namespace quorel::syntax {
namespace {

// Calls f for each name of a '/'-separated path, skipping empty names and ".".
template <typename F>
void for_each_name(std::string_view path, F&& f) {
    std::size_t i = 0;
    // A trailing '/' gives one last empty name, which is dropped; i then passes size() and ends
    // the loop.
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view name = path.substr(i, j - i);
        if (!name.empty() && name != ".") f(name);
        i = j + 1;
    }
}

}  // namespace

ProjectPath ProjectPath::normalize(std::string_view path) {
    std::vector<std::string_view> out;
    for_each_name(path, [&](std::string_view name) {
        // A ".." removes the name before it, unless there is none or that name is itself a kept
        // "..": "a/../../b" gives "/../b".
        if (name == ".." && !out.empty() && out.back() != "..") {
            out.pop_back();
        } else {
            out.push_back(name);
        }
    });
    std::string text;
    for (auto name : out) {
        text += '/';
        text += name;
    }
    if (text.empty()) text.push_back('/');
    return ProjectPath(std::move(text));
}

ProjectPath ProjectPath::join(std::string_view other) const {
    if (!other.empty() && other.front() == '/') return normalize(other);
    std::size_t slash = text_.rfind('/');
    if (text_ == "/") return normalize(other);  // the root has no parent
    // Keeps the part up to the last slash, so the other path is taken beside this one: "/dir/a"
    // joined with "b" gives "/dir/b".
    std::string combined = text_.substr(0, slash + 1);
    combined += other;
    return normalize(combined);
}

ProjectPath ProjectPath::with_extension(std::string_view extension) const {
    std::size_t slash = text_.rfind('/');
    std::string_view name = std::string_view(text_).substr(slash + 1);
    if (name.empty() || name == "..") return *this;
    // A leading dot names a hidden file, not an extension.
    std::size_t dot = name.rfind('.');
    // Only the last dot counts: "/a/b.tar.gz" with "zip" gives "/a/b.tar.zip", and an empty
    // extension just drops ".gz".
    std::string_view stem =
        (dot == std::string_view::npos || dot == 0) ? name : name.substr(0, dot);
    std::string text = text_.substr(0, slash + 1);
    text += stem;
    if (!extension.empty()) {
        text += '.';
        text += extension;
    }
    return ProjectPath(std::move(text));
}

std::optional<std::filesystem::path> ProjectPath::resolve(const std::filesystem::path& root) const {
    // Track the names added below the root; popping past them leaves the root.
    std::vector<std::string_view> added;
    bool escaped = false;
    for_each_name(text_, [&](std::string_view name) {
        // The helper cannot be stopped early, so the names after an escape are ignored here.
        if (escaped) return;
        if (name == "..") {
            if (added.empty()) {
                escaped = true;
            } else {
                added.pop_back();
            }
        } else {
            added.push_back(name);
        }
    });
    if (escaped) return std::nullopt;
    std::filesystem::path out = root;
    for (auto name : added) out /= std::filesystem::path(name);
    return out;
}

// The views point into text_ and are valid only as long as it is.
std::vector<std::string_view> ProjectPath::components() const {
    std::vector<std::string_view> out;
    for_each_name(text_, [&](std::string_view name) { out.push_back(name); });
    return out;
}

}  // namespace quorel::syntax
