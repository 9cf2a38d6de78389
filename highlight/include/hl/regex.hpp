#pragma once
// An Oniguruma pattern with a bounded search.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hl {

struct RegexMatch {
    // Byte ranges of the groups; -1 for a group that took no part.
    std::vector<std::pair<int, int>> groups;
};

enum class SearchStatus : uint8_t { found, not_found, too_costly };

class Regex {
  public:
    static std::expected<Regex, std::string> compile(std::string_view pattern);
    const std::string& pattern() const { return pattern_; }
    // Searches `text` from `start` (which `\G` anchors to).
    SearchStatus search(std::string_view text, size_t start, RegexMatch* match) const;
    // Whether a match may depend on where the search starts (`\G`); where it
    // cannot, a match found from one start stands for every later start up to it.
    bool anchored_at_start() const { return pattern_.find("\\G") != std::string::npos; }

    // Backtracking steps allowed in one search before it gives up.
    static constexpr unsigned long retry_limit = 1'000'000;

  private:
    struct Free {
        void operator()(void* regex) const;
    };
    std::string pattern_;
    std::unique_ptr<void, Free> regex_;
};

// Whether `pattern` holds a backreference \1 to \9 outside a character class.
bool has_backreference(std::string_view pattern);
// `pattern` with each backreference \1 to \9 outside a character class replaced
// by the text of that group, escaped to match itself; a group past the end of
// `groups` stands for empty text.
std::string substitute_backreferences(std::string_view pattern,
                                      const std::vector<std::string>& groups);

}  // namespace hl
