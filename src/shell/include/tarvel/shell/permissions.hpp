#pragma once
// Which group commands ("plugin:<group>|<command>") a window may call, by
// the window's label. The program's own commands are not listed here.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::shell {

struct Grant {
    std::string command;                       // "plugin:dialog|open"
    std::vector<std::string> window_patterns;  // globs over window labels
};

// Glob matching over a window label: "*" stands for any run of characters.
bool glob_match(std::string_view pattern, std::string_view text);

class Capability {
  public:
    Capability() = default;
    // Grants sorted by command; a command may have more than one.
    explicit Capability(std::vector<Grant> grants);

    bool allows(std::string_view command, std::string_view window_label) const;
    std::span<const Grant> grants() const { return grants_; }

  private:
    std::vector<Grant> grants_;
};

// The refusal the page gets for a command its window may not call.
std::string refusal_message(std::string_view command, std::string_view window_label);

}  // namespace tarvel::shell
