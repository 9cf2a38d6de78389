/*
 * Decides whether a window may call a command. The constructor sorts the grants by command, allows
 * finds the run of equal commands by binary search and accepts when one of their patterns matches
 * the window's label, so no grant means no.
 */
#include "tarvel/shell/permissions.hpp"

#include <algorithm>

namespace tarvel::shell {

bool glob_match(std::string_view pattern, std::string_view text) {
    // Iterative matching with one back-tracking point: linear in practice and
    // without recursion, whatever the page puts in a label.
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // The star matches nothing at first, and the place to resume is noted. For "a*b" and
            // "axbyb" the first b uses up the pattern too early, so the star takes one character
            // more until the last b fits.
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

Capability::Capability(std::vector<Grant> grants) : grants_(std::move(grants)) {
    std::stable_sort(grants_.begin(), grants_.end(),
                     [](const Grant& a, const Grant& b) { return a.command < b.command; });
}

bool Capability::allows(std::string_view command, std::string_view window_label) const {
    // The comparator is called with a Grant on either side, hence the inner lambda that reads a
    // name from both types.
    auto [first, last] =
        std::equal_range(grants_.begin(), grants_.end(), command, [](const auto& a, const auto& b) {
            auto name = [](const auto& x) -> std::string_view {
                if constexpr (std::is_same_v<std::decay_t<decltype(x)>, Grant>)
                    return x.command;
                else
                    return x;
            };
            return name(a) < name(b);
        });
    for (auto it = first; it != last; ++it)
        for (const std::string& pattern : it->window_patterns)
            if (glob_match(pattern, window_label)) return true;
    return false;
}

std::string refusal_message(std::string_view command, std::string_view window_label) {
    return std::string(command) + " not allowed in window \"" + std::string(window_label) + "\"";
}

}  // namespace tarvel::shell
