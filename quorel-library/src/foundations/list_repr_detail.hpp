#pragma once

// The parenthesised list layout of the date and duration reprs: one line up to
// a width of 50 bytes (parts plus two per gap), one part per line beyond.
// Parts here never hold line breaks of their own, so the simple form suffices.

#include <string>
#include <vector>

namespace quorel::detail {

inline std::string paren_list_repr(const std::vector<std::string>& parts) {
    std::size_t width = parts.empty() ? 0 : 2 * (parts.size() - 1);
    for (const auto& p : parts) width += p.size();
    std::string out = "(";
    if (width > 50) {
        out += '\n';
        for (const auto& p : parts) {
            out += "  ";
            out += p;
            out += ",\n";
        }
    } else {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) out += ", ";
            out += parts[i];
        }
    }
    out += ')';
    return out;
}

}  // namespace quorel::detail
