/*
 * Measures how deep a TOML text nests in one pass over its bytes, without recursion. The depth at
 * any point is the sum of the dots in the last table header, the dots of the keys that own open
 * brackets, the open brackets themselves and the dots of the key being read. Strings and comments
 * are skipped, so dots and brackets inside them don't count. The scan does not check syntax; a
 * closing bracket with nothing open is simply passed over.
 */
#include "toml_nesting.hpp"

#include <utility>
#include <vector>

namespace quorel {

std::optional<std::size_t> toml_nesting_too_deep(std::string_view text) {
    // '[' for arrays and '{' for inline tables, innermost last, each with the
    // key parts of the key it is the value of.
    std::vector<std::pair<char, std::size_t>> open;
    std::size_t outer_parts = 0;   // the key parts of every open bracket
    std::size_t header_parts = 0;  // dots of the last table header
    std::size_t key_parts = 0;     // dots of the key being read
    bool in_key = true;            // at a key, not a value
    bool in_header = false;
    const std::size_t n = text.size();
    // For `a.b = [[1]]` the second bracket gives 3: one dot held in outer_parts and two open
    // brackets.
    auto depth = [&] { return header_parts + outer_parts + open.size() + key_parts; };
    auto close = [&] {
        outer_parts -= open.back().second;
        open.pop_back();
        key_parts = 0;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '#') {
            while (i < n && text[i] != '\n') ++i;
            // Steps back so that the loop's own increment lands on the newline, which must still
            // reset the key state.
            --i;
            continue;
        }
        if (c == '"' || c == '\'') {
            const bool multi = text.substr(i, 3) == std::string_view(c == '"' ? "\"\"\"" : "'''");
            const std::size_t quote = multi ? 3 : 1;
            std::size_t j = i + quote;
            while (j < n) {
                // Only double-quoted strings have escapes; in single quotes a backslash is an
                // ordinary character.
                if (c == '"' && text[j] == '\\') {
                    j += 2;
                    continue;
                }
                if (text.substr(j, quote) == text.substr(i, quote)) break;
                if (!multi && text[j] == '\n') break;
                ++j;
            }
            i = j + quote - 1;
            continue;
        }
        switch (c) {
            case '\n':
                // Inside brackets a newline ends nothing, because arrays may run over several
                // lines.
                if (open.empty()) {
                    in_key = true;
                    key_parts = 0;
                    in_header = false;
                }
                break;
            case '.':
                // A dot in a value, as in 1.5, adds no depth.
                if (in_key || in_header) {
                    ++(in_header ? header_parts : key_parts);
                    if (depth() > kMaxTomlNesting) return i;
                }
                break;
            case '=':
                // key_parts is kept here, so that a bracket opening the value can take it over.
                in_key = false;
                break;
            case ',':
                if (!open.empty()) {
                    // After a comma an inline table expects another key, an array another value.
                    in_key = open.back().first == '{';
                    key_parts = 0;
                }
                break;
            case '[':
                if (open.empty() && in_key && !in_header) {
                    // A table header: its dots replace the last header's.
                    in_header = true;
                    header_parts = 0;
                    // Takes both brackets of an array-of-tables header as one.
                    if (i + 1 < n && text[i + 1] == '[') ++i;
                    break;
                }
                open.emplace_back('[', key_parts);
                outer_parts += key_parts;
                key_parts = 0;
                in_key = false;
                if (depth() > kMaxTomlNesting) return i;
                break;
            case '{':
                open.emplace_back('{', key_parts);
                outer_parts += key_parts;
                key_parts = 0;
                in_key = true;
                if (depth() > kMaxTomlNesting) return i;
                break;
            case ']':
                if (in_header && open.empty()) {
                    in_header = false;
                    in_key = false;
                } else if (!open.empty()) {
                    close();
                }
                break;
            case '}':
                if (!open.empty()) close();
                break;
            default:
                break;
        }
    }
    return std::nullopt;
}

}  // namespace quorel
