#pragma once
// A small standard library and a compile host over one source text, for the
// evaluator's tests and the developer driver until the library assembly and
// the driver's host are linked in: the markup elements, `calc` and `repr`.
#include <optional>
#include <string>

#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/scopes.hpp"
#include "quorel/syntax/source_file.hpp"

namespace quorel::eval {

const StandardLibrary& stand_in_library();

// Holds the main source as `path` (default "document.qrl"); no other files.
// The library is the stand-in unless the caller brings the real one.
class StandInHost final : public CompileHost {
  public:
    explicit StandInHost(std::string text, std::string_view path = "document.qrl",
                         const StandardLibrary& library = stand_in_library());

    const StandardLibrary& library() const override { return *library_; }
    FileId main_file() const override { return main_.id(); }
    FileLoadResult<syntax::SourceFile> source(FileId id) const override;
    FileLoadResult<Bytes> file(FileId id) const override;
    std::optional<HostDate> today(std::optional<int64_t>) const override { return std::nullopt; }

    const syntax::SourceFile& main() const { return main_; }

  private:
    syntax::SourceFile main_;
    const StandardLibrary* library_;
};

}  // namespace quorel::eval
