#pragma once
// Why a file or source asked of the compile host could not be given.
// Stands in for the library's FileLoadError until the library has one.

#include <expected>
#include <string>

namespace tarvel {

struct FileLoadError {
    enum class Kind { not_found, access_denied, invalid_utf8, package, other };
    Kind kind = Kind::other;
    // not_found: the path searched; package: the package error's text;
    // other: the system's text (may be empty).
    std::string detail;

    std::string message() const;
};

template <class T>
using FileLoadResult = std::expected<T, FileLoadError>;

}  // namespace tarvel
