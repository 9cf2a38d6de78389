#pragma once
// Line-by-line highlighting: a parse state carries the context stack from
// one line to the next and answers the scoped pieces of each line.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hl/scope.hpp"
#include "hl/syntax.hpp"

namespace hl {

struct ScopedPiece {
    size_t start = 0, end = 0;  // byte range in the line
    ScopeStack scopes;
};

struct LineError {
    std::string message;
};

class ParseState {
  public:
    // `syntax` must belong to a built set that outlives the state.
    explicit ParseState(const SyntaxDefinition& syntax);

    // Scopes one line (without its terminator). On an error the state stays as
    // it was before the line, so the next line still highlights.
    std::expected<std::vector<ScopedPiece>, LineError> parse_line(std::string_view line);

    // Most pattern applications tried for one line, per byte plus a base.
    static constexpr size_t steps_per_byte = 8, base_steps = 4096;
    // Most contexts open at once; a line that opens more is an error (the
    // scopes of every piece walk the whole stack).
    static constexpr size_t max_depth = 1024;

  private:
    // The groups of the match that opened a context, and the patterns of that
    // context compiled with them (shared by the copies of a frame).
    struct Opening;
    struct Frame {
        const SyntaxDefinition* syntax = nullptr;
        int context = -1;
        const Pattern* embed = nullptr;  // set for an embedded context with its escape
        std::vector<Scope> extra;        // the embed scope, or the base scope of another definition
        std::shared_ptr<Opening> opening;
        // The `with_prototype` patterns in force, outermost first.
        std::vector<const Context*> prototypes;
    };
    std::vector<Frame> frames_;

    ScopeStack scopes(size_t content_limit) const;
    // Opens `targets` for the match `m` of `pattern` on `line`; the new frames
    // keep `prototypes` and the pattern's own `with_prototype`.
    void push_targets(const Pattern& pattern, const std::vector<ContextRef>& targets,
                      const RegexMatch& m, std::string_view line,
                      const std::vector<const Context*>& prototypes, bool embed);
    SearchStatus search(const Frame& frame, const Regex* compiled,
                        const std::optional<DeferredRegex>& deferred, std::string_view text,
                        size_t start, RegexMatch* m);

    // The last search of each of the syntax's own patterns on the line being
    // parsed. Without it every step searches every pattern to the line's end
    // again, which is quadratic in the length of the line.
    struct CachedSearch {
        size_t from = 0;     // where it started
        size_t visible = 0;  // the length of the text it saw
        SearchStatus status = SearchStatus::not_found;
        RegexMatch match;
    };
    std::unordered_map<const Regex*, CachedSearch> searched_;
};

}  // namespace hl
