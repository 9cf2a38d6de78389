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
// anonymous context by index), or by "scope:source.x#ctx" to another one.
struct ContextRef {
    std::string scope;  // empty: the definition holding the reference
    std::string name;   // empty with anonymous >= 0
    int anonymous = -1;
    // Filled in when the syntax set is built.
    const SyntaxDefinition* syntax = nullptr;
    int index = -1;
};

enum class StackOp : uint8_t { none, push, pop, set, embed };

struct Pattern {
    bool is_include = false;
    ContextRef include;  // is_include

    int regex = -1;  // index into the definition's regexes
    std::vector<Scope> scope;
    std::map<int, std::vector<Scope>> captures;
    StackOp op = StackOp::none;
    std::vector<ContextRef> targets;  // push, set, embed (one)
    int pop_count = 0;
    int escape = -1;
    std::vector<Scope> embed_scope;
    std::map<int, std::vector<Scope>> escape_captures;
    // Filled in when the set is built.
    const SyntaxDefinition* owner = nullptr;
    const Regex* compiled = nullptr;
    const Regex* compiled_escape = nullptr;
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
