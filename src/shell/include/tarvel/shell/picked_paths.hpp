#pragma once
// The files the page may read or write: exactly those the user picked in an
// open or save dialog during this run.

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tarvel::shell {

// An absolute path with "." and ".." resolved lexically and no trailing
// separator; nothing for a relative or empty path or one holding NUL.
std::optional<std::filesystem::path> normalise_path(std::string_view path);

class PickedPaths {
  public:
    void allow(std::string_view path);
    // The normalised path when it was picked, else "forbidden path: <path>".
    std::expected<std::filesystem::path, std::string> check(std::string_view path) const;

  private:
    mutable std::mutex mutex_;
    std::set<std::string> allowed_;
};

}  // namespace tarvel::shell
