#pragma once
// A data reader's failure before it is placed: the finished message and where
// in the data it lies. The caller that knows where the data came from turns
// it into a diagnostic with `loaded_error_at`.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/data_source.hpp"
#include "quorel/foundations/line_column.hpp"
#include "quorel/utils/shared_string.hpp"

namespace quorel {

struct DataReadError;  // data_values.hpp

// Where a failure lies: a byte range, a line and column, both, or neither.
struct LoadErrorPosition {
    std::optional<LineColumn> line_column;
    std::optional<std::pair<uint32_t, uint32_t>> range;  // byte offsets

    static LoadErrorPosition none() { return {}; }
    static LoadErrorPosition at_range(uint32_t start, uint32_t end) {
        return {std::nullopt, std::pair{start, end}};
    }
    static LoadErrorPosition at_line_column(LineColumn lc) { return {lc, std::nullopt}; }
};

// The message always ends in a closing parenthesis ("base (cause)"), which
// placing it may extend.
struct DataLoadError {
    using Position = LoadErrorPosition;
    SharedString message;
    Position position;

    // "message (detail)"; the detail may be any text or any displayable error.
    template <class Detail>
    static DataLoadError with_detail(Position position, std::string_view message,
                                     const Detail& detail) {
        return with_detail_text(position, message, detail_text(detail));
    }

  private:
    // Out of line, so that the many includers need not parse the formatter.
    static DataLoadError with_detail_text(Position position, std::string_view message,
                                          std::string_view detail);
    static std::string_view detail_text(const SharedString& s) { return s.view(); }
    static std::string_view detail_text(std::string_view s) { return s; }
    static std::string_view detail_text(const std::string& s) { return s; }
    static std::string_view detail_text(const char* s) { return s; }
    template <class E>
    static auto detail_text(const E& e) -> decltype(e.to_string()) {
        return e.to_string();
    }
};
template <class T>
using DataLoadResult = std::expected<T, DataLoadError>;

// The bytes as UTF-8 text, or "failed to convert to string (file is not valid
// utf-8)" over the first invalid sequence (an empty range when the data ends
// inside it); offsets saturate at 32 bits.
// Bytes that view a string are trusted; others are checked, never indexed.
DataLoadResult<std::string_view> loaded_text(const Bytes& bytes);
// The bytes as a string: the very string that text bytes view, else a copy
// of the checked text.
DataLoadResult<SharedString> bytes_to_text(const Bytes& bytes);

// A reader's failure as "base (message)": over its region when it reports
// one, else at its offset (an empty range with the line and column there:
// lines end at line feeds, columns count characters), else nowhere.
DataLoadError data_read_error(std::string_view base, const DataReadError& error,
                              std::string_view text);

// "failed to parse YAML (message)" at the reader's byte offset in `text`,
// with the line and column (lines end at line feeds, columns count
// characters) the offset has there; no position without an offset.
DataLoadError format_yaml_error(std::string_view message, std::optional<size_t> offset,
                                std::string_view text);

// One error for `error` inside `loaded`. Text from a project or package file:
// at the error's bytes in that file (a line and column found in the file
// become an empty range there); with no such place, over the whole file with
// " at line:column)" in the message when a line and column are known. Inline
// text: at the argument, with " at line:column)" when known. Data that is no
// UTF-8: at the argument, the message ending " in path:line:column)" for a
// file, " at line:column)" for bytes. Lines and columns are shown from 1.
DiagnosticList loaded_error_at(const Loaded& loaded, const DataLoadError& error);

}  // namespace quorel
