#include "hl/highlight.hpp"

#include <algorithm>
#include <limits>

namespace hl {
namespace {

void append(std::vector<ScopedPiece>& out, size_t start, size_t end, const ScopeStack& scopes) {
    if (end <= start) return;
    if (!out.empty() && out.back().end == start && out.back().scopes == scopes) {
        out.back().end = end;
        return;
    }
    out.push_back({start, end, scopes});
}

// The matched text [groups[0]] scoped as `base` + `scope`, with each capture's
// scopes added over its group's range (lower group numbers outermost).
void append_match(std::vector<ScopedPiece>& out, const RegexMatch& m, ScopeStack base,
                  const std::vector<Scope>& scope,
                  const std::map<int, std::vector<Scope>>& captures) {
    base.insert(base.end(), scope.begin(), scope.end());
    size_t start = size_t(m.groups[0].first), end = size_t(m.groups[0].second);
    std::vector<size_t> cuts{start, end};
    for (const auto& [group, _] : captures) {
        if (group < 0 || size_t(group) >= m.groups.size() || m.groups[group].first < 0) continue;
        cuts.push_back(size_t(m.groups[group].first));
        cuts.push_back(size_t(m.groups[group].second));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        size_t a = cuts[i], b = cuts[i + 1];
        if (a < start || b > end) continue;
        ScopeStack s = base;
        for (const auto& [group, scopes] : captures) {
            if (group < 0 || size_t(group) >= m.groups.size() || m.groups[group].first < 0)
                continue;
            if (size_t(m.groups[group].first) <= a && b <= size_t(m.groups[group].second))
                s.insert(s.end(), scopes.begin(), scopes.end());
        }
        append(out, a, b, s);
    }
}

}  // namespace

ParseState::ParseState(const SyntaxDefinition& syntax) {
    frames_.push_back(Frame{&syntax, syntax.main, nullptr, {}});
}

ScopeStack ParseState::scopes(size_t content_limit) const {
    ScopeStack out;
    if (!frames_.empty() && !frames_[0].syntax->scope.empty())
        out.push_back(frames_[0].syntax->scope);
    for (size_t i = 0; i < frames_.size(); ++i) {
        const Frame& f = frames_[i];
        const Context& ctx = f.syntax->contexts[f.context];
        if (ctx.clear_scopes < 0)
            out.clear();
        else
            out.resize(out.size() - std::min(out.size(), size_t(ctx.clear_scopes)));
        // The embed scope and a foreign base scope cover the content, not the opening match.
        if (i < content_limit) out.insert(out.end(), f.extra.begin(), f.extra.end());
        out.insert(out.end(), ctx.meta_scope.begin(), ctx.meta_scope.end());
        if (i < content_limit)
            out.insert(out.end(), ctx.meta_content_scope.begin(), ctx.meta_content_scope.end());
    }
    return out;
}

void ParseState::push_targets(const SyntaxDefinition& owner,
                              const std::vector<ContextRef>& targets) {
    for (const ContextRef& ref : targets) {
        if (!ref.syntax) continue;
        Frame f{ref.syntax, ref.index, nullptr, {}};
        // Entering another definition's main context brings its base scope.
        if (ref.syntax != &owner && ref.index == ref.syntax->main && !ref.syntax->scope.empty())
            f.extra.push_back(ref.syntax->scope);
        frames_.push_back(std::move(f));
    }
}

std::expected<std::vector<ScopedPiece>, LineError> ParseState::parse_line(std::string_view line) {
    const std::vector<Frame> saved = frames_;
    std::vector<ScopedPiece> out;
    auto fail = [&](std::string message) {
        frames_ = saved;
        return std::unexpected(LineError{std::move(message)});
    };
    const size_t max_steps = base_steps + steps_per_byte * line.size();
    size_t pos = 0;
    RegexMatch m, best_match;
    for (size_t step = 0;; ++step) {
        if (step > max_steps) return fail("too many steps on one line");
        const Frame& top = frames_.back();
        const Context& ctx = top.syntax->contexts[top.context];

        // An embedded context ends at its escape, which takes precedence over
        // everything inside it; the outermost escape wins a tie.
        size_t best_start = std::numeric_limits<size_t>::max();
        const Pattern* best = nullptr;
        size_t escape_frame = 0;
        for (size_t i = 0; i < frames_.size(); ++i) {
            const Pattern* e = frames_[i].embed;
            if (!e) continue;
            SearchStatus st = e->compiled_escape->search(line, pos, &m);
            if (st == SearchStatus::too_costly) return fail("a pattern is too costly to match");
            if (st == SearchStatus::found && size_t(m.groups[0].first) < best_start) {
                best_start = size_t(m.groups[0].first);
                best = e;
                escape_frame = i;
                best_match = m;
            }
        }
        bool is_escape = best != nullptr;
        // The embedded patterns see the line only up to the escape, so that none
        // of them runs past it.
        std::string_view visible = is_escape ? line.substr(0, best_start) : line;
        for (const Pattern* p : ctx.flat) {
            SearchStatus st = p->compiled->search(visible, pos, &m);
            if (st == SearchStatus::too_costly) return fail("a pattern is too costly to match");
            if (st == SearchStatus::found && size_t(m.groups[0].first) < best_start) {
                best_start = size_t(m.groups[0].first);
                best = p;
                is_escape = false;
                best_match = m;
                if (best_start == pos) break;  // nothing can come earlier
            }
        }
        if (!best) {
            append(out, pos, line.size(), scopes(frames_.size()));
            break;
        }
        append(out, pos, best_start, scopes(frames_.size()));
        size_t end = size_t(best_match.groups[0].second);

        if (is_escape) {
            frames_.resize(escape_frame);
            append_match(out, best_match, scopes(frames_.size()), {}, best->escape_captures);
        } else {
            const Pattern& p = *best;
            const SyntaxDefinition& owner = *p.owner;
            size_t before = frames_.size();
            switch (p.op) {
                case StackOp::none:
                    append_match(out, best_match, scopes(before), p.scope, p.captures);
                    break;
                case StackOp::push:
                    push_targets(owner, p.targets);
                    append_match(out, best_match, scopes(before), p.scope, p.captures);
                    break;
                case StackOp::pop: {
                    size_t count = std::min(size_t(p.pop_count), before - 1);
                    append_match(out, best_match, scopes(before - count), p.scope, p.captures);
                    frames_.resize(before - count);
                    break;
                }
                case StackOp::set:
                    if (before > 1) frames_.pop_back();
                    push_targets(owner, p.targets);
                    append_match(out, best_match, scopes(before > 1 ? before - 1 : before), p.scope,
                                 p.captures);
                    break;
                case StackOp::embed: {
                    const ContextRef& ref = p.targets[0];
                    if (ref.syntax) {
                        Frame f{ref.syntax, ref.index, &p, p.embed_scope};
                        if (f.extra.empty() && ref.syntax != &owner &&
                            ref.index == ref.syntax->main)
                            f.extra.push_back(ref.syntax->scope);
                        frames_.push_back(std::move(f));
                    }
                    append_match(out, best_match, scopes(before), p.scope, p.captures);
                    break;
                }
            }
            if (end == best_start && p.op == StackOp::none) {
                // An empty match that changes nothing: step over one character.
                if (best_start >= line.size()) break;
                size_t next = best_start + 1;
                while (next < line.size() &&
                       (static_cast<unsigned char>(line[next]) & 0xC0) == 0x80)
                    ++next;
                append(out, best_start, next, scopes(frames_.size()));
                end = next;
            }
        }
        pos = end;
    }
    return out;
}

}  // namespace hl
