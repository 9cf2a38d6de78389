// Placing the failures of the data readers inside the data they read.
#include "quorel/loading/load_error.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/loading/data_values.hpp"

namespace quorel {

// The text takes the form "message (detail)". loaded_error_at relies on that closing parenthesis:
// it removes the last character to write a position inside the brackets.
DataLoadError DataLoadError::with_detail_text(Position position, std::string_view message,
                                              std::string_view detail) {
    return DataLoadError{SharedString(fmt::format("{} ({})", message, detail)), position};
}

namespace {

// Error positions hold 32-bit offsets, so a larger one is pinned to 4294967295 rather than
// wrapping round to a small, misleading number.
uint32_t saturate(uint64_t n) {
    return n > UINT32_MAX ? UINT32_MAX : uint32_t(n);
}

// The first invalid UTF-8 sequence at `at`: its bytes up to the one that
// breaks it, or the empty range when the data ends inside it.
std::pair<uint32_t, uint32_t> invalid_sequence_at(std::string_view text, size_t at) {
    auto lead = static_cast<unsigned char>(text[at]);
    // The number of continuation bytes the lead byte calls for.
    size_t need = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead == 0xE0) {
        // A second byte below 0xA0 would make an overlong form, a character that fits in fewer
        // bytes.
        need = 2, low = 0xA0;
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
        need = 2;
    } else if (lead == 0xED) {
        // The limit 0x9F keeps out the surrogates U+D800 to U+DFFF, which UTF-8 may not encode.
        need = 2, high = 0x9F;
    } else if (lead == 0xF0) {
        need = 3, low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        need = 3;
    } else if (lead == 0xF4) {
        // The limit 0x8F stops at U+10FFFF, the last code point.
        need = 3, high = 0x8F;
    } else {
        // A stray continuation byte, 0xC0, 0xC1 or anything from 0xF5 up can't start a character,
        // so the range is that single byte.
        return {saturate(at), saturate(at + 1)};
    }
    size_t i = at + 1;
    for (size_t k = 0; k < need; ++k, ++i) {
        if (i >= text.size()) return {saturate(at), saturate(at)};
        auto c = static_cast<unsigned char>(text[i]);
        // The breaking byte stays outside the range, since it may start a character of its own:
        // for E2 28 at offset 0 the loop stops at i = 1 and the range is 0 to 1.
        if (k == 0 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) break;
    }
    return {saturate(at), saturate(i)};
}

}  // namespace

// The returned view points into `bytes`, which must outlive it.
DataLoadResult<std::string_view> loaded_text(const Bytes& bytes) {
    std::string_view text = bytes_chars(bytes);
    // Bytes that view a string are text already.
    if (bytes_text(bytes)) return text;
    size_t valid = utf8_valid_up_to(text);
    if (valid == text.size()) return text;
    auto [start, end] = invalid_sequence_at(text, valid);
    return std::unexpected(DataLoadError::with_detail(LoadErrorPosition::at_range(start, end),
                                                      "failed to convert to string",
                                                      "file is not valid utf-8"));
}

// Bytes that already view a string give that string back; others must pass the UTF-8 check in
// loaded_text first.
DataLoadResult<SharedString> bytes_to_text(const Bytes& bytes) {
    if (const SharedString* text = bytes_text(bytes)) return *text;
    return SharedString(QTRY(loaded_text(bytes)));
}

// A reader's error takes one of three shapes: no offset gives no position, an offset with an end
// gives a range alone, and an offset alone gives an empty range together with its line and column.
DataLoadError data_read_error(std::string_view base, const DataReadError& error,
                              std::string_view text) {
    DataLoadError out = DataLoadError::with_detail(LoadErrorPosition::none(), base, error.message);
    if (!error.offset) return out;
    // Limiting the start to the text's size also keeps the clamp below valid, as its lower bound
    // must not exceed its upper one. For a text of 10 bytes, offset 12 and end 20 become 10 and
    // 10.
    size_t at = std::min(*error.offset, text.size());
    if (error.end) {
        out.position.range =
            std::pair{saturate(at), saturate(std::clamp(*error.end, at, text.size()))};
        return out;
    }
    out.position.range = std::pair{saturate(at), saturate(at)};
    out.position.line_column = line_column_of_offset(text, at);
    return out;
}

DataLoadError format_yaml_error(std::string_view message, std::optional<size_t> offset,
                                std::string_view text) {
    return data_read_error("failed to parse YAML", DataReadError{std::string(message), offset},
                           text);
}

// Three cases decide where the error goes. Text from a file gets a span inside that file. Text
// from elsewhere keeps the span of its source and has the position written into the message. Data
// without a line index also keeps its span, and its message names the file if there is one.
DiagnosticList loaded_error_at(const Loaded& loaded, const DataLoadError& error) {
    const LoadErrorPosition& at = error.position;
    std::string message(error.message.view());
    auto append_line_column = [&](std::string_view word, LineColumn lc) {
        // Reopens the bracket, so "failed (bad value)" becomes "failed (bad value at 3:7)". The
        // stored numbers count from zero; they are widened before adding one so that a saturated
        // value can't wrap to zero.
        if (!message.empty()) message.pop_back();
        message += fmt::format(" {} {}:{})", word, uint64_t(lc.line) + 1, uint64_t(lc.column) + 1);
    };
    const bool from_file = loaded.origin != syntax::FileId{};
    NodeSpan span = loaded.span;
    auto lines = text_lines_of_bytes(loaded.data);
    if (lines && from_file) {
        std::optional<std::pair<size_t, size_t>> range;
        // A byte range wins over a line and column when the error has both.
        if (at.range) {
            range = *at.range;
        } else if (at.line_column) {
            // The line must exist, its start and the column's place must be
            // character boundaries; the column stops at the line's end.
            std::string_view text = lines->text();
            const auto& starts = lines->line_starts();
            size_t line = at.line_column->line;
            if (line < starts.size()) {
                size_t start = starts[line].byte_offset;
                size_t end = line + 1 < starts.size() ? starts[line + 1].byte_offset : text.size();
                size_t offset = start;
                // Each column is one character, so a step also passes the continuation bytes,
                // those of the form 10xxxxxx. In a line "é=1", column 2 lands 3 bytes after the
                // start, because "é" takes two.
                for (uint32_t c = 0; c < at.line_column->column && offset < end; ++c) {
                    ++offset;
                    while (offset < end &&
                           (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
                        ++offset;
                }
                if (lines->byte_to_column(start) && lines->byte_to_column(offset))
                    range = std::pair{offset, offset};
            }
        }
        if (range) {
            span = NodeSpan::from_range(loaded.origin, range->first, range->second);
        } else {
            // The position could not be placed, so the whole file is marked and the message
            // carries the line and column, if known.
            span = NodeSpan::from_range(loaded.origin, 0, bytes_data(loaded.data).size());
            if (at.line_column) append_line_column("at", *at.line_column);
        }
    } else if (lines) {
        std::optional<LineColumn> lc = at.line_column;
        if (!lc && at.range) {
            auto line = lines->byte_to_line(at.range->first);
            auto column = lines->byte_to_column(at.range->first);
            if (line && column) lc = LineColumn{saturate(*line), saturate(*column)};
        }
        if (lc) append_line_column("at", *lc);
    } else {
        std::optional<LineColumn> lc = at.line_column;
        // Without a line index the position is worked out from the raw bytes.
        if (!lc && at.range) lc = line_column_of_offset(bytes_chars(loaded.data), at.range->first);
        if (from_file) {
            if (!message.empty()) message.pop_back();
            std::string path = loaded.origin.to_string();
            // A project file is named without its leading separator.
            if (!loaded.origin.package() && path.starts_with('/')) path.erase(0, 1);
            message += " in " + path;
            if (lc)
                message += fmt::format(":{}:{}", uint64_t(lc->line) + 1, uint64_t(lc->column) + 1);
            message += ')';
        } else if (lc) {
            append_line_column("at", *lc);
        }
    }
    // error_at_span gives a failed result; only the diagnostics inside it are wanted here.
    return error_at_span(span, SharedString(message)).error();
}

}  // namespace quorel
