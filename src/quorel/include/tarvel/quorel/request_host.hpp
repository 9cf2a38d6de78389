#pragma once
// The compile host of one request: what the compiler may ask of the world.
//
// Until the file-id interner, source files and byte buffers of the compiler's
// own exist, files are named by their path inside the project ("media/a.png"),
// sources are shared texts and files shared byte vectors.

#include "tarvel/quorel/file_load_error.hpp"
#include "tarvel/quorel/font_set.hpp"

#include "quorel/syntax/file_id.hpp"
#include "quorel/syntax/span.hpp"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

using FileBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
using SourceText = std::shared_ptr<const std::string>;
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

// Where a span points: the file's path, its text and the span's first byte.
struct SpanSource {
    std::string path;
    SourceText text;
    std::size_t start = 0;
};

class RequestHost {
public:
    static constexpr std::string_view main_path = "document.qrl";

    // Takes the request's source and decoded files; the file buffers are
    // moved in, never copied.
    RequestHost(std::string source, RequestFiles files, const FontSet& fonts);

    const FontSet& fonts() const { return fonts_; }
    // The faces of the process font set, and the face of one book entry
    // (none past the book's end or when it cannot be loaded).
    const quorel::FontBook& font_book() const { return fonts_.book; }
    std::optional<quorel::Font> font(std::size_t index) const { return fonts_.font(index); }

    // The id of `document.qrl`. Stands in as 1 until the interner lands,
    // which will intern that path for every request alike.
    quorel::syntax::FileId main_file() const { return quorel::syntax::FileId{1}; }

    // The main source for `document.qrl`; otherwise the file of that path,
    // which must be UTF-8 (a byte-order mark is kept).
    FileLoadResult<SourceText> source(std::string_view path) const;
    // An attached file. The project has no other files: `document.qrl`
    // itself is not one.
    FileLoadResult<FileBytes> file(std::string_view path) const;

    // Today in the system's time zone, or in UTC shifted by `offset_hours`.
    std::optional<CalendarDate> today(std::optional<std::int64_t> offset_hours) const;

    // Resolves a span to its file and first byte. Until source files with
    // numbered trees land, only raw byte ranges of the main file resolve.
    std::optional<SpanSource> locate(quorel::syntax::NodeSpan span) const;

private:
    SourceText main_;
    std::map<std::string, FileBytes, std::less<>> files_;
    const FontSet& fonts_;
};

}  // namespace tarvel
