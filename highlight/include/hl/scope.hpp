#pragma once
// Scopes ("string.quoted.double.json") as lists of interned atoms, scope
// stacks, and selectors ("a.b c, d - e") with their match scores.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hl {

// A scope name split at its dots, each atom interned process-wide.
class Scope {
  public:
    Scope() = default;
    explicit Scope(std::string_view name);

    const std::vector<uint32_t>& atoms() const { return atoms_; }
    bool empty() const { return atoms_.empty(); }
    // Whether `this` is an atom-wise prefix of `other` ("string" of "string.quoted").
    bool is_prefix_of(const Scope& other) const;
    std::string name() const;
    bool operator==(const Scope&) const = default;

  private:
    std::vector<uint32_t> atoms_;
};

// Outermost first.
using ScopeStack = std::vector<Scope>;

std::string stack_to_string(const ScopeStack& stack);

// How well a selector matches a stack; higher is better. Pairs of (depth of the
// matched stack entry + 1, atoms matched), from the innermost matched path
// element outwards, compared lexicographically. Empty = no match.
struct MatchScore {
    std::vector<std::pair<uint32_t, uint32_t>> parts;
    bool matched = false;
    auto operator<=>(const MatchScore&) const = default;
};

// "a.b c, d - e": comma-separated alternatives, each a space-separated path of
// scopes that must appear in order in the stack, minus any excluded paths.
class ScopeSelectors {
  public:
    ScopeSelectors() = default;
    static ScopeSelectors parse(std::string_view text);

    // Best score over the alternatives; `matched` false when none matches.
    MatchScore score(const ScopeStack& stack) const;
    bool matches(const ScopeStack& stack) const { return score(stack).matched; }
    bool empty() const { return alternatives_.empty(); }

  private:
    struct Alternative {
        std::vector<Scope> path;
        std::vector<std::vector<Scope>> excluded;
    };
    std::vector<Alternative> alternatives_;

    static MatchScore score_path(const std::vector<Scope>& path, const ScopeStack& stack);
};

}  // namespace hl
