/*
 * Turns the source text of a quoted string literal into the string it denotes. The first and last
 * byte are dropped as delimiters without being checked, and the rest is copied in one pass from
 * left to right with known escapes replaced. No input fails: an escape that cannot be resolved
 * ends up in the result as it was written.
 */
#include "quorel/syntax/literals.hpp"

#include <cstdint>

#include "quorel/utils/utf8.hpp"

namespace quorel::syntax {
namespace {

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string string_literal_value(std::string_view text) {
    std::string_view inner =
        text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view();
    if (inner.find('\\') == std::string_view::npos) return std::string(inner);
    std::string out;
    out.reserve(inner.size());
    std::size_t i = 0;
    while (i < inner.size()) {
        char c = inner[i];
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        // A backslash at the very end has nothing to escape and is kept; the test also keeps the
        // read of `inner[i + 1]` in range.
        if (i + 1 >= inner.size()) {
            out += c;
            ++i;
            continue;
        }
        char e = inner[i + 1];
        switch (e) {
            case '\\':
                out += '\\';
                i += 2;
                continue;
            case '"':
                out += '"';
                i += 2;
                continue;
            case 'n':
                out += '\n';
                i += 2;
                continue;
            case 'r':
                out += '\r';
                i += 2;
                continue;
            case 't':
                out += '\t';
                i += 2;
                continue;
            default:
                break;
        }
        if (e == 'u' && i + 2 < inner.size() && inner[i + 2] == '{') {
            std::size_t j = i + 3;
            while (j < inner.size() && is_hex(inner[j])) ++j;
            std::string_view digits = inner.substr(i + 3, j - (i + 3));
            std::size_t end = j < inner.size() && inner[j] == '}' ? j + 1 : j;
            std::uint64_t value = 0;
            bool fits = !digits.empty();
            for (char d : digits) {
                int v = d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10;
                value = value * 16 + static_cast<unsigned>(v);
                // Stopping here keeps a long run of digits from overflowing the 64-bit value.
                if (value > 0xFFFFFFFFu) {
                    fits = false;
                    break;
                }
            }
            // Surrogates and values above 0x10FFFF are no Unicode scalar values, so such an escape
            // is copied unchanged.
            if (fits && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
                append_utf8(out, static_cast<char32_t>(value));
            } else {
                out.append(inner.substr(i, end - i));
            }
            i = end;
            continue;
        }
        // Unknown escapes stay as written.
        out += c;
        ++i;
    }
    return out;
}

}  // namespace quorel::syntax
