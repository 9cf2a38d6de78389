/*
 * Turns diagnostics into the plain text of a reply, and byte offsets into line and column numbers.
 * place_in_text walks the text up to an offset, counting line breaks first and characters after
 * the last break; the formatting functions build one block per diagnostic and pick errors or
 * warnings by its flag. Nothing is kept between calls.
 */
#include "tarvel/quorel/error_report.hpp"

#include <cstdint>

namespace tarvel {
namespace {

bool continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the line break starting at byte i, or 0.
std::size_t break_length(std::string_view text, std::size_t i) {
    auto c = static_cast<unsigned char>(text[i]);
    // "\r\n" is one break of two bytes; counted apart, it would number every later line too high.
    if (c == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    if (c >= 0x0A && c <= 0x0D) return 1;
    std::string_view rest = text.substr(i);
    if (rest.starts_with("\xC2\x85")) return 2;
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;
    return 0;
}

}  // namespace

ReportLocation place_in_text(std::string path, std::string_view text, std::size_t start) {
    ReportLocation location{std::move(path), 1, 1};
    // An offset equal to the size is still valid and means the end of the text; one beyond it is
    // reported as 1:1.
    if (start > text.size()) return location;
    std::size_t line_start = 0, line = 0;
    for (std::size_t i = 0; i < start;) {
        std::size_t length = break_length(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        if (i + length > start) break;  // start sits inside the break itself
        i += length;
        line_start = i;
        ++line;
    }
    location.line = line + 1;
    // An offset inside a multi-byte character keeps the right line but stays at column 1.
    if (start < text.size() && continuation(static_cast<unsigned char>(text[start])))
        return location;
    std::size_t characters = 0;
    // Columns count characters, not bytes: in "aéb" the b starts at byte 3, two characters precede
    // it, so its column is 3.
    for (std::size_t i = line_start; i < start; ++i)
        if (!continuation(static_cast<unsigned char>(text[i]))) ++characters;
    location.column = characters + 1;
    return location;
}

std::string format_diagnostic(const ReportDiagnostic& diagnostic) {
    std::string block = (diagnostic.warning ? "warning: " : "error: ") + diagnostic.message;
    if (const auto& at = diagnostic.location) {
        block += "\n  at " + at->path + ":" + std::to_string(at->line) + ":" +
                 std::to_string(at->column);
    }
    for (const auto& hint : diagnostic.hints) block += "\n  hint: " + hint;
    return block;
}

std::optional<std::string> format_error_diagnostic(const ReportDiagnostic& diagnostic) {
    if (diagnostic.warning) return std::nullopt;
    return format_diagnostic(diagnostic);
}

std::vector<std::string> format_warnings(std::span<const ReportDiagnostic> diagnostics) {
    std::vector<std::string> blocks;
    for (const auto& diagnostic : diagnostics)
        if (diagnostic.warning) blocks.push_back(format_diagnostic(diagnostic));
    return blocks;
}

std::string format_compile_errors(std::span<const ReportDiagnostic> diagnostics) {
    std::string text;
    for (const auto& diagnostic : diagnostics) {
        auto block = format_error_diagnostic(diagnostic);
        if (!block) continue;
        if (!text.empty()) text += "\n\n";
        text += *block;
    }
    // Warnings alone leave the text empty, and the caller still gets a message.
    return text.empty() ? std::string(generic_compile_failure) : text;
}

}  // namespace tarvel
