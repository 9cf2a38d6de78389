#pragma once
// The compile host of one request: what the compiler may ask of the world.
// The main file is `document.qrl` with the request's source; project files
// are the request's attached files; package files come from the package
// directory the store prepares; fonts come from the process font set.

#include "tarvel/quorel/error_report.hpp"
#include "tarvel/quorel/font_set.hpp"

#include "quorel/diag/file_error.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/kit/package_store.hpp"
#include "quorel/syntax/file_id.hpp"
#include "quorel/syntax/source_file.hpp"
#include "quorel/syntax/span.hpp"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

using RequestFiles = std::map<std::string, std::vector<std::uint8_t>>;

// A date the language can hold: years -9999 to 9999.
struct CalendarDate {
    std::int32_t year = 1970;
    unsigned month = 1;
    unsigned day = 1;
    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// The date `hours` after the UTC instant `unix_seconds`; none when the sum or
// the year is out of range.
std::optional<CalendarDate> utc_date_after(std::int64_t unix_seconds, std::int64_t hours);
// The date of `unix_seconds` in the system's time zone.
std::optional<CalendarDate> local_date_at(std::time_t unix_seconds);

// Where the files of a package version are read from (a local directory or
// a stand-in compiled into the program), prepared on demand.
using PackageDirectory =
    std::function<std::expected<quorel::kit::PackageLocation, quorel::PackageLoadError>(
        const quorel::syntax::PackageSpec&)>;

// The process-wide package store: default folders, a downloader with the
// user agent "tarvel" and the certificate setting; built on first need.
const quorel::kit::PackageStore& process_package_store();
// The process package store, preparing packages without progress reports.
PackageDirectory process_package_directory();

class RequestHost final : public quorel::CompileHost {
  public:
    static constexpr std::string_view main_path = "document.qrl";

    // Takes the request's source and decoded files; the file buffers are
    // moved in, never copied. The library is the default one unless the
    // caller brings another, which must outlive the host.
    RequestHost(std::string source, RequestFiles files, const FontSet& fonts,
                PackageDirectory packages = process_package_directory(),
                const quorel::StandardLibrary* library = nullptr);

    // The request's main file parsed before the host is made (beside the
    // font scan of a process's first request), with the main file of the
    // request before when this one takes its place.
    struct ParsedMain {
        quorel::syntax::SourceFile main;
        std::optional<quorel::syntax::SourceFile> replaced;
    };
    static ParsedMain parse_main(std::string_view source);
    RequestHost(ParsedMain main, RequestFiles files, const FontSet& fonts,
                PackageDirectory packages = process_package_directory(),
                const quorel::StandardLibrary* library = nullptr);

    const quorel::StandardLibrary& library() const override;
    quorel::FileId main_file() const override { return main_.id(); }
    // The main source for `document.qrl`; otherwise the file, which must be
    // UTF-8 (a byte-order mark is kept). Each file is read and parsed once
    // per request, so that every answer of a compilation is the same.
    quorel::FileLoadResult<quorel::syntax::SourceFile> source(quorel::FileId id) const override;
    // An attached file or a file of a package. `document.qrl` itself is no
    // attached file.
    quorel::FileLoadResult<quorel::Bytes> file(quorel::FileId id) const override;
    // Today in the system's time zone, or in UTC shifted by `offset_hours`.
    std::optional<quorel::HostDate> today(std::optional<std::int64_t> offset_hours) const override;
    // The faces of the process font set, and the face of one book entry
    // (none past the book's end or when it cannot be loaded).
    const quorel::FontBook& font_book() const override { return fonts_.book; }
    std::optional<quorel::Font> font(std::size_t index) const override {
        return fonts_.font(index);
    }

    const FontSet& fonts() const { return fonts_; }

    // The file, line and column of a span's first byte; none for a detached
    // span or one whose file does not load. Project files show without a
    // root ("document.qrl"), package files after their package
    // ("@preview/name:1.0.0/lib.qrl").
    std::optional<ReportLocation> locate(quorel::syntax::NodeSpan span) const;

  private:
    quorel::FileLoadResult<quorel::Bytes> read_file(quorel::FileId id) const;

    // The main file the request before left, if this one took its place:
    // dropped with the host, after the reply, not while parsing.
    std::optional<quorel::syntax::SourceFile> replaced_main_;
    quorel::syntax::SourceFile main_;
    std::map<std::string, quorel::Bytes, std::less<>> files_;
    const FontSet& fonts_;
    PackageDirectory packages_;
    const quorel::StandardLibrary* library_;
    mutable std::mutex mutex_;
    mutable std::map<std::uint16_t, quorel::FileLoadResult<quorel::Bytes>> bytes_;
    mutable std::map<std::uint16_t, quorel::FileLoadResult<quorel::syntax::SourceFile>> sources_;
};

}  // namespace tarvel
