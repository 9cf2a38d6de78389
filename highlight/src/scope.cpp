/*
 * Turns dotted scope names into lists of integers and ranks selectors against stacks of them.
 * Atoms get their ids from one locked table shared by the whole process, so comparing scopes is
 * plain integer work that needs no lock. ScopeSelectors::parse splits its text into alternatives;
 * score runs score_path on them, drops those with a matching exclusion and keeps the best.
 */
#include "hl/scope.hpp"

#include <deque>
#include <mutex>
#include <unordered_map>

namespace hl {
namespace {

// An atom's id is its index in `names`, so both containers must grow together under the lock. Ids
// follow the order of first use and can differ between runs, so they serve for equality, not for
// sorting or storing.
struct AtomTable {
    std::mutex lock;
    std::unordered_map<std::string, uint32_t> ids;
    std::deque<std::string> names;
};

AtomTable& atoms() {
    static AtomTable* table = new AtomTable();  // never torn down
    return *table;
}

uint32_t intern(std::string_view atom) {
    AtomTable& table = atoms();
    std::lock_guard guard(table.lock);
    auto [it, inserted] = table.ids.try_emplace(std::string(atom), uint32_t(table.names.size()));
    if (inserted) table.names.emplace_back(atom);
    return it->second;
}

// The copy is made while the lock is held. An unknown id gives an empty string.
std::string atom_name(uint32_t id) {
    AtomTable& table = atoms();
    std::lock_guard guard(table.lock);
    return id < table.names.size() ? table.names[id] : std::string();
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

std::vector<Scope> parse_path(std::string_view text) {
    std::vector<Scope> path;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n') ++i;
        if (i > start) path.emplace_back(text.substr(start, i - start));
    }
    return path;
}

}  // namespace

Scope::Scope(std::string_view name) {
    name = trim(name);
    size_t start = 0;
    // Empty atoms are dropped, so a..b holds a and b, and name() returns a.b. After a trailing dot
    // `start` equals the size, which substr accepts, and the empty rest is skipped.
    while (start <= name.size() && !name.empty()) {
        size_t dot = name.find('.', start);
        std::string_view atom = name.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!atom.empty()) atoms_.push_back(intern(atom));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
}

// Whole atoms are compared: string is a prefix of string.quoted but not of strings. An empty scope
// is a prefix of any scope.
bool Scope::is_prefix_of(const Scope& other) const {
    if (atoms_.size() > other.atoms_.size()) return false;
    for (size_t i = 0; i < atoms_.size(); ++i)
        if (atoms_[i] != other.atoms_[i]) return false;
    return true;
}

std::string Scope::name() const {
    std::string out;
    for (size_t i = 0; i < atoms_.size(); ++i) {
        if (i) out += '.';
        out += atom_name(atoms_[i]);
    }
    return out;
}

std::string stack_to_string(const ScopeStack& stack) {
    std::string out;
    for (size_t i = 0; i < stack.size(); ++i) {
        if (i) out += ' ';
        out += stack[i].name();
    }
    return out;
}

ScopeSelectors ScopeSelectors::parse(std::string_view text) {
    ScopeSelectors selectors;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string_view part = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // "a b - c - d": the first piece is the path, the others are excluded.
        Alternative alt;
        size_t piece_start = 0;
        bool first = true;
        while (piece_start <= part.size()) {
            // The marker is a space and a minus, so a hyphen inside an atom does not start an
            // exclusion. A minus opening the text has no space before it and needs the separate
            // test.
            size_t minus = part.find(" -", piece_start);
            if (minus == std::string_view::npos && first &&
                part.substr(piece_start).starts_with("-"))
                minus = piece_start;
            std::string_view piece =
                part.substr(piece_start, minus == std::string_view::npos ? std::string_view::npos
                                                                         : minus - piece_start);
            std::vector<Scope> path = parse_path(piece);
            if (first)
                alt.path = std::move(path);
            else if (!path.empty())
                alt.excluded.push_back(std::move(path));
            first = false;
            if (minus == std::string_view::npos) break;
            // Skips one byte for an opening minus, two for a space and minus. In "a - b" the
            // marker is at 1 and the next piece starts at 3; in "- b" it is at 0 and the piece
            // starts at 1.
            piece_start = minus + (part[minus] == '-' ? 1 : 2);
        }
        if (!alt.path.empty() || !alt.excluded.empty())
            selectors.alternatives_.push_back(std::move(alt));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return selectors;
}

MatchScore ScopeSelectors::score_path(const std::vector<Scope>& path, const ScopeStack& stack) {
    MatchScore score;
    if (path.empty()) {
        // A bare exclusion ("- comment") matches any stack, with the lowest score.
        score.matched = true;
        return score;
    }
    // Match from the innermost path element against the deepest stack entries,
    // so that the score reflects the deepest possible placement.
    size_t depth = stack.size();
    // Taking the deepest fit leaves the most entries for the elements further out, so a match is
    // found if one exists. Path "a c" on the stack "a b c.d" gives (3, 1), then (1, 1). As depth
    // only falls, a stack entry serves at most one element.
    for (size_t k = path.size(); k-- > 0;) {
        bool found = false;
        while (depth > 0) {
            --depth;
            if (path[k].is_prefix_of(stack[depth])) {
                score.parts.emplace_back(uint32_t(depth + 1), uint32_t(path[k].atoms().size()));
                found = true;
                break;
            }
        }
        if (!found) return MatchScore{};
    }
    score.matched = true;
    return score;
}

MatchScore ScopeSelectors::score(const ScopeStack& stack) const {
    MatchScore best;
    for (const Alternative& alt : alternatives_) {
        MatchScore s = score_path(alt.path, stack);
        if (!s.matched) continue;
        bool excluded = false;
        // An excluded path counts wherever it fits in the stack, even away from the entries the
        // main path matched. It rejects this alternative alone; another may still match.
        for (const auto& ex : alt.excluded)
            if (score_path(ex, stack).matched) excluded = true;
        if (excluded) continue;
        // Depth is compared before atom count, so (5, 1) beats (4, 3).
        if (!best.matched || best < s) best = std::move(s);
    }
    return best;
}

}  // namespace hl
