/*
 * Remembers the paths picked in dialogs and tests later requests against them. Both sides pass
 * through normalise_path, so "/a/./b" and "/a/c/../b" match a picked "/a/b".
 */
#include "tarvel/shell/picked_paths.hpp"

namespace tarvel::shell {

std::optional<std::filesystem::path> normalise_path(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
    std::filesystem::path p(path);
    if (!p.is_absolute()) return std::nullopt;
    p = p.lexically_normal();
    std::string text = p.string();
    while (text.size() > 1 && text.ends_with('/')) text.pop_back();
    return std::filesystem::path(text);
}

void PickedPaths::allow(std::string_view path) {
    auto normal = normalise_path(path);
    if (!normal) return;
    std::lock_guard lock(mutex_);
    allowed_.insert(normal->string());
}

std::expected<std::filesystem::path, std::string> PickedPaths::check(std::string_view path) const {
    auto normal = normalise_path(path);
    if (normal) {
        // allow and check share the set under the mutex; normalising needs no shared state and
        // stays outside the lock.
        std::lock_guard lock(mutex_);
        if (allowed_.contains(normal->string())) return *normal;
    }
    return std::unexpected("forbidden path: " + std::string(path));
}

}  // namespace tarvel::shell
