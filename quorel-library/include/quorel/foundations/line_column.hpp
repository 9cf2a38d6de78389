#pragma once
// Where a byte offset lies in a loaded data file, for the messages of the
// data readers.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>

#include "quorel/foundations/value.hpp"
#include "quorel/syntax/line_index.hpp"

namespace quorel {

// Both counted from 0; a count beyond 32 bits is stored as 4294967295.
struct LineColumn {
    uint32_t line = 0;
    uint32_t column = 0;
    friend bool operator==(const LineColumn&, const LineColumn&) = default;
};

// Lines end at line feeds only; the column counts characters from the line
// start, an ill-formed sequence counting as one. An offset past the end is
// read as the end.
LineColumn line_column_of_offset(std::string_view bytes, std::size_t offset);

// Where decoding as UTF-8 failed.
struct Utf8DecodeError {
    std::size_t valid_up_to = 0;
    friend bool operator==(const Utf8DecodeError&, const Utf8DecodeError&) = default;
};

// The buffer as text with its line index, or where it stops being UTF-8.
// The last 16 contents asked for are remembered process-wide by their hash,
// failures included.
std::expected<syntax::LineIndex, Utf8DecodeError> text_lines_of_bytes(const Bytes& bytes);

}  // namespace quorel
