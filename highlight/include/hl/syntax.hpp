#pragma once
// Sublime-syntax definitions: reading one from YAML text, and syntax sets
// that resolve references between definitions.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hl/regex.hpp"
#include "hl/scope.hpp"

namespace hl {

struct SyntaxDefinition;

// Why a definition could not be read; `line` (0-based), `column` and `offset`
// are set for a YAML scan error.
struct ParseError {
    std::string message;
    std::optional<uint32_t> line, column, offset;
};

// A reference to a context: within the same definition by name (or an
// anonymous context by index), or to another definition by
// "scope:source.x#ctx" or by its file "Packages/X/X.sublime-syntax#ctx" (found
// by the file's stem as the definition's name, ASCII case ignored).
struct ContextRef {
    std::string scope;       // empty: the definition holding the reference
    std::string definition;  // the file stem of a "Packages/…" reference
    std::string name;        // empty with anonymous >= 0
    int anonymous = -1;
    // Filled in when the syntax set is built.
    const SyntaxDefinition* syntax = nullptr;
    int index = -1;
};

enum class StackOp : uint8_t { none, push, pop, set, embed, branch };

// A pattern of `match` with `pop` or `set`, or an `escape`, whose backreferences
// name the captures of the match that opened its context: kept as text and
// compiled per opening, with the captured text in place of each reference.
struct DeferredRegex {
    std::string source;
};

struct Pattern {
    bool is_include = false;
    ContextRef include;  // is_include

    int regex = -1;  // index into the definition's regexes, -1 with `deferred`
    std::optional<DeferredRegex> deferred;
    std::vector<Scope> scope;
    std::map<int, std::vector<Scope>> captures;
    StackOp op = StackOp::none;
    std::vector<ContextRef> targets;  // push, set, embed (one), branch (the alternatives)
    int pop_count = 0;
    int escape = -1;
    std::optional<DeferredRegex> deferred_escape;
    std::vector<Scope> embed_scope;
    std::map<int, std::vector<Scope>> escape_captures;
    // Patterns tried first in every context this one opens and in every
    // context opened from those (an anonymous context of the definition).
    int with_prototype = -1;
    std::string branch_point;  // with op == branch
    std::string fail;          // the branch point this pattern rewinds to
    // Filled in when the set is built.
    const SyntaxDefinition* owner = nullptr;
    const Regex* compiled = nullptr;
    const Regex* compiled_escape = nullptr;
    const struct Context* with_prototype_context = nullptr;
};

struct Context {
    std::string name;
    std::vector<Scope> meta_scope, meta_content_scope;
    bool meta_include_prototype = true;
    int clear_scopes = 0;  // scopes cleared from the top; -1 = all
    std::vector<Pattern> patterns;
    // Filled when the set is built: the patterns to try, includes expanded.
    std::vector<const Pattern*> flat;
    bool in_prototype = false;
};

struct SyntaxDefinition {
    std::string name;
    Scope scope;
    std::string scope_name;
    std::vector<std::string> file_extensions;
    std::optional<Regex> first_line_match;
    bool hidden = false;
    std::vector<Context> contexts;  // named and anonymous
    std::map<std::string, int> named;
    std::vector<Regex> regexes;
    int main = -1, prototype = -1;

    // Reads one definition; lines are matched without their terminators.
    static std::expected<SyntaxDefinition, ParseError> parse(std::string_view yaml);
};

// An immutable collection of definitions whose references are resolved.
class SyntaxSet {
  public:
    SyntaxSet() = default;
    SyntaxSet(SyntaxSet&&) = default;
    SyntaxSet& operator=(SyntaxSet&&) = default;

    void add(SyntaxDefinition definition);
    // Resolves references between contexts and definitions; call once after the adds.
    void build();

    const std::vector<std::unique_ptr<SyntaxDefinition>>& syntaxes() const { return syntaxes_; }
    const SyntaxDefinition* find_by_scope(std::string_view scope) const;
    // ASCII case ignored.
    const SyntaxDefinition* find_by_extension(std::string_view extension) const;
    const SyntaxDefinition* find_by_name(std::string_view name) const;
    // Extension first, then name.
    const SyntaxDefinition* find_by_token(std::string_view token) const;
    const SyntaxDefinition* find_by_first_line(std::string_view line) const;

    // The definitions written for this program, compiled once.
    static const SyntaxSet& builtin();

  private:
    std::vector<std::unique_ptr<SyntaxDefinition>> syntaxes_;
};

}  // namespace hl
