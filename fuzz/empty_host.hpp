/*
 * Turns requests for sources and for raw files alike into a not-found error naming the requested
 * id, so a loader runs its missing-file paths without touching the disk.
 */
#pragma once
// A compile host for the fuzz targets: a project without files or fonts, so
// every file an input links to is missing.
#include <expected>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "quorel/foundations/bytes.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/syntax/file_id.hpp"
#include "quorel/syntax/package.hpp"
#include "quorel/syntax/project_path.hpp"
#include "quorel/syntax/source_file.hpp"

namespace fuzz {

inline quorel::FileId project_file(std::string_view path) {
    // The interning result is dereferenced unchecked, so `path` must be one that interns
    // successfully.
    return *quorel::FileId::intern(std::nullopt, quorel::syntax::ProjectPath::normalize(path));
}

class EmptyHost final : public quorel::CompileHost {
  public:
    const quorel::StandardLibrary& library() const override {
        // There is no library object to return a reference to, so code run on this host must not
        // ask for one.
        throw std::logic_error("no library");
    }
    // Only an id: `source()` reports this file missing too.
    quorel::FileId main_file() const override { return project_file("/main.qrl"); }
    quorel::FileLoadResult<quorel::syntax::SourceFile> source(quorel::FileId id) const override {
        return missing(id);
    }
    quorel::FileLoadResult<quorel::Bytes> file(quorel::FileId id) const override {
        return missing(id);
    }
    std::optional<quorel::HostDate> today(std::optional<int64_t>) const override {
        return std::nullopt;
    }

  private:
    // `std::unexpected` carries no value type, so one helper serves both result types.
    static std::unexpected<quorel::FileLoadError> missing(quorel::FileId id) {
        return std::unexpected(quorel::FileLoadError{
            quorel::FileLoadError::NotFound{quorel::SharedString(id.to_string())}});
    }
};

}  // namespace fuzz
