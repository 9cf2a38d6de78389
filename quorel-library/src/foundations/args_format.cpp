/*
 * Writes lists as text, either as a phrase with a conjunction or as a parenthesized list that
 * breaks over lines when it is too wide. The list form first joins its parts into a body and then,
 * if that body holds a line break, indents it line by line. Trimming decodes UTF-8 by hand, from
 * both ends, so that multi-byte white space is removed whole.
 */
#include <cstdint>

#include "quorel/foundations/list_format.hpp"

namespace quorel {

namespace {

constexpr std::size_t kOneLineWidth = 50;

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The code point starting at `at` and its length; a broken sequence counts as
// one byte that is no white space.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
    auto byte = static_cast<unsigned char>(text[at]);
    std::size_t len = byte < 0x80           ? 1
                      : (byte >> 5) == 0x6  ? 2
                      : (byte >> 4) == 0xE  ? 3
                      : (byte >> 3) == 0x1E ? 4
                                            : 0;
    if (len == 0 || at + len > text.size()) return {0xFFFD, 1};
    // The mask drops the length bits of the lead byte. For C2 A0 it leaves 2, and 2 * 64 + 0x20
    // gives 0xA0, a no-break space.
    char32_t c = len == 1 ? byte : byte & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) {
        auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return {0xFFFD, 1};
        c = (c << 6) | (next & 0x3F);
    }
    return {c, len};
}

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        auto [c, len] = decode_at(text, 0);
        if (!is_white_space(c)) break;
        text.remove_prefix(len);
    }
    while (!text.empty()) {
        // Step back to the start of the last code point.
        std::size_t start = text.size() - 1;
        // Three steps back are enough, since a code point has at most four bytes.
        while (start > 0 && text.size() - start < 4 &&
               (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        auto [c, len] = decode_at(text, start);
        // A sequence that does not stop exactly at the end of the text is broken, so trimming ends
        // there.
        if (start + len != text.size() || !is_white_space(c)) break;
        text.remove_suffix(len);
    }
    return text;
}

}  // namespace

std::string join_with_conjunction(std::span<const SharedString> parts,
                                  std::string_view conjunction) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            // Two parts give "a or b", three give "a, b, or c".
            if (parts.size() > 2) out += ',';
            out += ' ';
            if (i + 1 == parts.size()) {
                out += conjunction;
                out += ' ';
            }
        }
        out += parts[i].view();
    }
    return out;
}

std::string pretty_list_repr(std::span<const SharedString> parts, bool trailing_comma) {
    // Counts bytes, with two for each separator: five parts of 9 bytes make 45 + 8 = 53, which is
    // over the limit.
    std::size_t width = parts.empty() ? 0 : 2 * (parts.size() - 1);
    for (const auto& part : parts) width += part.size();

    std::string body;
    if (width > kOneLineWidth) {
        for (const auto& part : parts) {
            body += trim_white_space(part.view());
            // In this form each part gets a comma, whatever trailing_comma says.
            body += ",\n";
        }
    } else {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) body += ", ";
            body += parts[i].view();
        }
        if (trailing_comma) body += ',';
    }

    // A narrow list still takes the indented form when one of its parts spans lines.
    if (body.find('\n') == std::string::npos) return "(" + body + ")";

    std::string out = "(\n";
    std::string_view rest = body;
    bool first = true;
    // A wide body ends in a line break, so `rest` is empty after its last line and no blank line
    // comes before the closing parenthesis.
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!first) out += '\n';
        first = false;
        out += "  ";
        out += line;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    out += "\n)";
    return out;
}

std::string symbol_variant_list_repr(std::span<const SharedString> variant_reprs) {
    return pretty_list_repr(variant_reprs, false);
}

}  // namespace quorel
