/*
 * Splits text, one line at a time, into byte ranges labelled with scope stacks, driven by a stack
 * of open contexts that carries over between lines. parse_line repeatedly finds the earliest match
 * among the open escapes and the top context's patterns, labels the text before it and the match
 * itself, then changes the stack. push_targets opens contexts and scopes works out the labels.
 * Frames hold plain pointers to definitions and patterns, so the built syntax set must outlive the
 * state. Lines must be fed in order, as a line starts in the contexts the previous one left open.
 */
#include "hl/highlight.hpp"

#include <algorithm>
#include <limits>

namespace hl {
namespace {

// Widens the last piece in place when it touches this range and has equal scopes. Empty ranges are
// dropped, so callers need not check for a match of no length.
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
    // Cutting at both ends of the groups gives stretches within which the covering groups do not
    // change. For a match 0..10 with group 1 at 2..5 the cuts are 0, 2, 5, 10, and only 2..5 gets
    // the capture's scopes.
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
        // A group inside a lookaround can lie outside the match. As start and end are cuts
        // themselves, no stretch straddles them.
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

// Captured text of the match that opened a context, and the deferred regexes built from it. Frames
// opened by one match share it, as do copies of the frame stack, so a regex compiled before a
// rewind is still there afterwards. Keys are the addresses of the patterns' source strings, which
// must stay put. An empty optional records a failed compile, so it is not tried again.
struct ParseState::Opening {
    std::vector<std::string> groups;
    std::map<const std::string*, std::optional<Regex>> compiled;
};

// Needs a definition from a built set, with a valid main index. This first frame is not removed
// later: pops stop above it and it has no escape.
ParseState::ParseState(const SyntaxDefinition& syntax) {
    // Nothing opened the main context: references in it stand for empty text.
    frames_.push_back(Frame{&syntax, syntax.main, nullptr, {}, std::make_shared<Opening>(), {}});
}

// Frames from content_limit up give their meta_scope but no content scopes. With two frames open
// and a third just pushed, scopes(2) includes the third's meta_scope and leaves out its
// meta_content_scope.
ScopeStack ParseState::scopes(size_t content_limit) const {
    ScopeStack out;
    if (!frames_.empty() && !frames_[0].syntax->scope.empty())
        out.push_back(frames_[0].syntax->scope);
    for (size_t i = 0; i < frames_.size(); ++i) {
        const Frame& f = frames_[i];
        const Context& ctx = f.syntax->contexts[f.context];
        // Clearing comes before the frame adds its own scopes, so it removes what outer frames
        // contributed, the base scope included. The count is capped: clearing 3 of 2 leaves none.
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

SearchStatus ParseState::search(const Frame& frame, const Regex* compiled,
                                const std::optional<DeferredRegex>& deferred, std::string_view text,
                                size_t start, RegexMatch* m) {
    if (compiled) {
        if (compiled->anchored_at_start()) return compiled->search(text, start, m);
        // The regex alone is the key. The cache is emptied per line and text is a prefix of that
        // line, so its length tells whether it is the same text. A match at 10 found from 3 also
        // answers a search from 7, but one from 11 must run again.
        auto [it, added] = searched_.try_emplace(compiled);
        CachedSearch& last = it->second;
        // A search from `from` found nothing, or its first match at or after
        // `start`: a search from `start` over the same text finds the same.
        if (!added && last.visible == text.size() && last.from <= start &&
            (last.status == SearchStatus::not_found ||
             (last.status == SearchStatus::found && size_t(last.match.groups[0].first) >= start))) {
            if (m && last.status == SearchStatus::found) *m = last.match;
            return last.status;
        }
        last.from = start;
        last.visible = text.size();
        last.status = compiled->search(text, start, &last.match);
        if (m && last.status == SearchStatus::found) *m = last.match;
        return last.status;
    }
    if (!deferred) return SearchStatus::not_found;
    Opening* opening = frame.opening.get();
    auto [it, added] = opening->compiled.try_emplace(&deferred->source);
    if (added) {
        // Escaped text always compiles where the empty text did; a failure
        // leaves the pattern without matches.
        auto regex = Regex::compile(substitute_backreferences(deferred->source, opening->groups));
        if (regex) it->second = std::move(*regex);
    }
    return it->second ? it->second->search(text, start, m) : SearchStatus::not_found;
}

// Pushes a frame per resolved target in order, so the last ends up on top. The captured text is
// cut out of `line`, which must be the line the match was made on.
void ParseState::push_targets(const Pattern& pattern, const std::vector<ContextRef>& targets,
                              const RegexMatch& m, std::string_view line,
                              const std::vector<const Context*>& prototypes, bool embed) {
    auto opening = std::make_shared<Opening>();
    for (const auto& [a, b] : m.groups)
        opening->groups.push_back(a < 0 ? std::string() : std::string(line.substr(a, b - a)));
    std::vector<const Context*> in_force = prototypes;
    // A pattern opening its own context again adds nothing new.
    if (pattern.with_prototype_context &&
        std::find(in_force.begin(), in_force.end(), pattern.with_prototype_context) ==
            in_force.end())
        in_force.push_back(pattern.with_prototype_context);
    for (const ContextRef& ref : targets) {
        if (!ref.syntax) continue;
        Frame f{ref.syntax, ref.index, embed ? &pattern : nullptr, {}, opening, in_force};
        // A non-empty embed scope takes the place of the foreign base scope, which is added only
        // while `extra` is empty.
        if (embed) f.extra = pattern.embed_scope;
        // Entering another definition's main context brings its base scope.
        if (f.extra.empty() && ref.syntax != pattern.owner && ref.index == ref.syntax->main &&
            !ref.syntax->scope.empty())
            f.extra.push_back(ref.syntax->scope);
        frames_.push_back(std::move(f));
    }
}

namespace {

// A `branch` taken on this line: what to restore when one of its
// alternatives fails.
struct BranchRecord {
    const Pattern* pattern = nullptr;
    size_t alternative = 0;
    RegexMatch match;
    size_t out_size = 0;
    // append can widen the piece that was last when the branch was taken, say from 0..4 to 0..9,
    // and cutting the output back to out_size would not undo that.
    std::optional<ScopedPiece> last_piece;
};

}  // namespace

// Either labels the whole line and leaves its open contexts for the next, or puts frames_ back as
// it was and returns an error.
std::expected<std::vector<ScopedPiece>, LineError> ParseState::parse_line(std::string_view line) {
    const std::vector<Frame> saved = frames_;
    searched_.clear();
    std::vector<ScopedPiece> out;
    auto fail = [&](std::string message) {
        frames_ = saved;
        return std::unexpected(LineError{std::move(message)});
    };
    // Branch points live until the end of the line they were taken on.
    std::vector<BranchRecord> branches;
    // Parallel to `branches`: the stack as it stood before that branch pushed anything.
    std::vector<std::vector<Frame>> branch_frames;
    auto take_alternative = [&](size_t index) {
        BranchRecord& record = branches[index];
        const Pattern& p = *record.pattern;
        std::vector<const Context*> prototypes = frames_.back().prototypes;
        size_t before = frames_.size();
        push_targets(p, {p.targets[record.alternative]}, record.match, line, prototypes, false);
        append_match(out, record.match, scopes(before), p.scope, p.captures);
        return size_t(record.match.groups[0].second);
    };

    // Contexts can open and close on empty matches without moving pos, and rewinds move it back,
    // so the line's length alone does not bound the loop.
    const size_t max_steps = base_steps + steps_per_byte * line.size();
    size_t pos = 0;
    RegexMatch m, best_match;
    std::vector<const std::vector<const Pattern*>*> lists;
    for (size_t step = 0;; ++step) {
        if (step > max_steps) return fail("too many steps on one line");
        if (frames_.size() > max_depth) return fail("too many contexts open");
        const Frame& top = frames_.back();
        const Context& ctx = top.syntax->contexts[top.context];

        // An embedded context ends at its escape, which takes precedence over
        // everything inside it; the outermost escape wins a tie.
        size_t best_start = std::numeric_limits<size_t>::max();
        const Pattern* best = nullptr;
        size_t escape_frame = 0;
        // Outer embeds are tried too, so one escape can end several nested ones. The search uses
        // the frame holding the embed because a deferred escape is filled from that frame's
        // captures.
        for (size_t i = 0; i < frames_.size(); ++i) {
            const Pattern* e = frames_[i].embed;
            if (!e) continue;
            SearchStatus st =
                search(frames_[i], e->compiled_escape, e->deferred_escape, line, pos, &m);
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
        // The `with_prototype` patterns in force come before the context's own.
        lists.clear();
        if (ctx.meta_include_prototype)
            for (const Context* proto : top.prototypes) lists.push_back(&proto->flat);
        lists.push_back(&ctx.flat);
        bool at_start = false;
        for (const auto* list : lists) {
            for (const Pattern* p : *list) {
                SearchStatus st = search(top, p->compiled, p->deferred, visible, pos, &m);
                if (st == SearchStatus::too_costly) return fail("a pattern is too costly to match");
                // The strict comparison lets the earliest start win and, on a tie, the pattern
                // listed first. With an escape at 8, a match must start at 7 or before to replace
                // it.
                if (st == SearchStatus::found && size_t(m.groups[0].first) < best_start) {
                    best_start = size_t(m.groups[0].first);
                    best = p;
                    is_escape = false;
                    best_match = m;
                    at_start = best_start == pos;
                    if (at_start) break;  // nothing can come earlier
                }
            }
            if (at_start) break;
        }
        if (!best) {
            append(out, pos, line.size(), scopes(frames_.size()));
            break;
        }
        // Must come before the stack changes, as this text belongs to the contexts still open.
        append(out, pos, best_start, scopes(frames_.size()));
        size_t end = size_t(best_match.groups[0].second);

        if (is_escape) {
            // Drops the embedding frame and everything above it, so the escape's own text is
            // labelled as content of the context outside.
            frames_.resize(escape_frame);
            append_match(out, best_match, scopes(frames_.size()), {}, best->escape_captures);
            pos = end;
            continue;
        }
        const Pattern& p = *best;
        if (!p.fail.empty()) {
            // Rewind to the latest branch point of that name and take its next
            // alternative; with none left the failure is an ordinary match.
            size_t index = branches.size();
            while (index > 0 && branches[index - 1].pattern->branch_point != p.fail) --index;
            // With three targets, alternatives 0 and 1 can move on, but for 2 the test 3 < 3 fails
            // and p.op is carried out below. Older records of the same name are not tried.
            if (index > 0 &&
                branches[index - 1].alternative + 1 < branches[index - 1].pattern->targets.size()) {
                --index;
                BranchRecord& record = branches[index];
                // Copied, not moved, as another failure may return to this record. Later branches
                // are dropped below because they were taken inside the alternative now given up.
                frames_ = branch_frames[index];
                out.resize(record.out_size);
                if (record.last_piece) out.back() = *record.last_piece;
                branches.resize(index + 1);
                branch_frames.resize(index + 1);
                ++record.alternative;
                pos = take_alternative(index);
                continue;
            }
        }
        size_t before = frames_.size();
        // A copy, because `set` pops the frame owning this list before push_targets reads it.
        std::vector<const Context*> prototypes = frames_.back().prototypes;
        switch (p.op) {
            case StackOp::none:
                append_match(out, best_match, scopes(before), p.scope, p.captures);
                break;
            case StackOp::push:
                // Pushing first lets scopes(before) pick up the new contexts' meta_scope for the
                // opening match.
                push_targets(p, p.targets, best_match, line, prototypes, false);
                append_match(out, best_match, scopes(before), p.scope, p.captures);
                break;
            case StackOp::pop: {
                // The main context stays: a pop_count of 5 with 3 frames removes 2. The match is
                // labelled before the resize, so it gets the closing contexts' meta_scope without
                // their content scopes.
                size_t count = std::min(size_t(p.pop_count), before - 1);
                append_match(out, best_match, scopes(before - count), p.scope, p.captures);
                frames_.resize(before - count);
                break;
            }
            case StackOp::set:
                // The replaced context is gone before labelling, so its meta_scope does not cover
                // the match. A lone main context is kept, with the targets on top of it.
                if (before > 1) frames_.pop_back();
                push_targets(p, p.targets, best_match, line, prototypes, false);
                append_match(out, best_match, scopes(before > 1 ? before - 1 : before), p.scope,
                             p.captures);
                break;
            case StackOp::embed:
                push_targets(p, p.targets, best_match, line, prototypes, true);
                append_match(out, best_match, scopes(before), p.scope, p.captures);
                break;
            case StackOp::branch: {
                // Taken after the text before the match was appended and before any push, so a
                // rewind keeps that text.
                BranchRecord record{&p, 0, best_match, out.size(), std::nullopt};
                if (!out.empty()) record.last_piece = out.back();
                branches.push_back(std::move(record));
                branch_frames.push_back(frames_);
                take_alternative(branches.size() - 1);
                break;
            }
        }
        if (end == best_start && p.op == StackOp::none) {
            // An empty match that changes nothing: step over one character.
            if (best_start >= line.size()) break;
            // Bytes of the form 10xxxxxx continue a UTF-8 character, so a two-byte é is stepped
            // over whole.
            size_t next = best_start + 1;
            while (next < line.size() && (static_cast<unsigned char>(line[next]) & 0xC0) == 0x80)
                ++next;
            append(out, best_start, next, scopes(frames_.size()));
            end = next;
        }
        pos = end;
    }
    return out;
}

}  // namespace hl
