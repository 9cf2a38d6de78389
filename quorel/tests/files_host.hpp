// A compile host over project files given by path, for tests that compile
// small projects of several files.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "quorel/diag/file_error.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/syntax/package.hpp"
#include "quorel/syntax/project_path.hpp"
#include "quorel/syntax/source_file.hpp"

namespace quorel::source_test {

// Holds a project's files in memory and serves them to the compiler as parsed sources or raw
// bytes. Paths are normalized and interned into ids, and the id keys both maps, so two spellings
// of one path reach the same entry.
inline FileId project_file(std::string_view path) {
    return *FileId::intern(std::nullopt, syntax::ProjectPath::normalize(path));
}

// Project files by path; the main file is "/main.qrl".
class FilesHost final : public CompileHost {
  public:
    explicit FilesHost(std::map<std::string, std::string> files) {
        for (auto& [path, text] : files) set_file(path, text);
    }
    // Adds or replaces a file (between compilations, never during one).
    void set_file(std::string_view path, const std::string& text) {
        FileId id = project_file(path);
        texts_[id.value] = text;
        // Both maps are updated together, so source and bytes of an id agree. `insert_or_assign`
        // replaces an old entry without needing a default-constructed source.
        sources_.insert_or_assign(id.value, syntax::SourceFile(id, SharedString(text)));
    }
    const StandardLibrary& library() const override { return default_library(); }
    FileId main_file() const override { return project_file("/main.qrl"); }
    FileLoadResult<syntax::SourceFile> source(FileId id) const override {
        auto found = sources_.find(id.value);
        // An unknown id is returned as an error value, so a missing import, or a missing main
        // file, becomes an ordinary diagnosable failure.
        if (found == sources_.end())
            return std::unexpected(
                FileLoadError{FileLoadError::NotFound{SharedString(id.to_string())}});
        return found->second;
    }
    FileLoadResult<Bytes> file(FileId id) const override {
        auto found = texts_.find(id.value);
        if (found == texts_.end())
            return std::unexpected(
                FileLoadError{FileLoadError::NotFound{SharedString(id.to_string())}});
        return bytes_from_string(found->second);
    }
    // No date is offered, which keeps results independent of the clock.
    std::optional<HostDate> today(std::optional<int64_t>) const override { return std::nullopt; }

  private:
    std::map<uint16_t, std::string> texts_;
    std::map<uint16_t, syntax::SourceFile> sources_;
};

}  // namespace quorel::source_test
