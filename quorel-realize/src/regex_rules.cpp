// Regular-expression show rules over textual runs.
#include "regex_rules.hpp"

#include <string>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/regex.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel::realize {

namespace {

// Counts the same entries that leftmost_regex_match counts in r, whatever their selector. The two
// counts must agree, or the recipe index worked out from them names another rule.
std::size_t show_rule_depth(const StyleChain& chain) {
    std::size_t depth = 0;
    for (const StyleChain* link = &chain; link; link = link->tail)
        for (std::size_t i = 0; i < link->len; ++i)
            if (link->entries[i].show_rule()) ++depth;
    return depth;
}

bool smartquote_double(const RealizedPair& pair) {
    const SmartQuoteElem* quote = content_as<SmartQuoteElem>(*pair.content);
    return quote->double_.is_set()
               ? quote->double_.get()
               : style_get_typed<bool>(pair.chain, SmartQuoteElem::record(), 0, true);
}

// Bytes an element covers in the run text.
std::size_t covered_length(const Content& content) {
    if (const TextElem* text = content_as<TextElem>(content)) return text->text.size();
    if (const SymbolElem* symbol = content_as<SymbolElem>(content)) return symbol->text.size();
    // Spaces, line breaks and smart quotes each add one byte when the run's text is gathered, so
    // one byte here keeps the offsets in step.
    return 1;
}

// Both offsets are bytes within this element, not within the run. The slice is made on a copy,
// since one match can cut a front and a back piece from the same element.
Content text_slice(const Content& content, std::size_t from, std::size_t to) {
    Content copy = content;
    TextElem& fields = content_fields_mut<TextElem>(copy);
    fields.text = SharedString(fields.text.view().substr(from, to - from));
    return copy;
}

DiagResult<Content> apply_transformation(RealizeState& state, const ShowRule& rule, Content target,
                                         StyleChain chain) {
    return apply_show_transformation(rule, *state.engine, Context{std::nullopt, chain},
                                     std::move(target));
}

struct Emitter {
    RealizeState& state;
    const TextMatch& match;
    Content output;
    bool pending = true;

    // Visits the rule's output at most once, whichever element of the run asks first. The
    // revocation sits on top of the match's chain, so the rule cannot match again inside its own
    // output while other rules still can. The styles and the tail go to the arenas because the new
    // chain holds pointers to them.
    DiagResult<void> emit() {
        if (!pending) return {};
        pending = false;
        const Styles& revoke = state.arenas->store(styles_from_one(Revocation{match.index}));
        const StyleChain* tail = state.arenas->store(match.chain);
        StyleChain chain{revoke.entries.data(), revoke.entries.size(), tail};
        return realize_visit(state, state.arenas->store(std::move(output)), chain);
    }
};

}  // namespace

// Walks from the innermost link outwards and through each link's entries from last to first, so a
// revocation is met before the rules below it that it switches off.
DiagResult<std::optional<TextMatch>> leftmost_regex_match(std::string_view text, StyleChain chain) {
    std::vector<RecipeIndex> revoked;
    std::size_t r = 0;
    std::optional<std::size_t> depth;
    std::optional<TextMatch> best;
    for (const StyleChain* link = &chain; link; link = link->tail) {
        for (std::size_t i = link->len; i-- > 0;) {
            const StyleEntry& entry = link->entries[i];
            if (const Revocation* revocation = entry.revocation()) {
                revoked.push_back(revocation->index);
                continue;
            }
            const ShowRuleEntry* show = entry.show_rule();
            if (!show) continue;
            ++r;
            const ShowRule& rule = *show->rule;
            if (!rule.selector) continue;
            const RegexSelector* selector = rule.selector->get_if<RegexSelector>();
            if (!selector) continue;
            auto found = regex_search(selector->object(), text, 0);
            if (!found) return error_at_span(rule.span, std::move(found).error());
            if (!*found || (*found)->start == (*found)->end) continue;
            if (best && (*found)->start >= best->offset) continue;
            if (!depth) depth = show_rule_depth(chain);
            // Numbers the rules from the outermost, so an index stays the same when more styles
            // are put on top. With three show rules, the innermost has r = 1 and index 3, the
            // outermost r = 3 and index 1.
            RecipeIndex index = *depth - (r - 1);
            if (std::find(revoked.begin(), revoked.end(), index) != revoked.end()) continue;
            best = TextMatch{
                (*found)->start,
                SharedString(text.substr((*found)->start, (*found)->end - (*found)->start)), index,
                &rule, chain};
        }
    }
    return best;
}

namespace {

// Whether a show rule is in force for any pair from `start` on; without one
// no regex can match and the run's text is not worth gathering.
bool run_has_show_rule(const std::vector<RealizedPair>& out, std::size_t start) {
    const StyleChain* seen = nullptr;
    for (std::size_t i = start; i < out.size(); ++i) {
        const StyleChain& chain = out[i].chain;
        if (seen && chain == *seen) continue;
        seen = &chain;
        for (const StyleChain* link = &chain; link; link = link->tail)
            for (std::size_t k = 0; k < link->len; ++k)
                if (link->entries[k].show_rule()) return true;
    }
    return false;
}

}  // namespace

DiagResult<void> regex_show_rule_matches(RealizeState& state, std::size_t start) {
    auto& out = state.output;
    // Decides what the next space does: it is dropped while collapsing (at the start or after a
    // line break), written while supporting, and dropped while pending, when one has just been
    // written.
    enum class Space { collapsing, supporting, pending };
    Space space = Space::collapsing;
    std::string text;
    std::size_t base = 0;
    StyleChain current{};
    std::optional<TextMatch> match;
    const bool searching = run_has_show_rule(out, start);
    for (std::size_t i = start; searching && i < out.size() && !match; ++i) {
        const RealizedPair& pair = out[i];
        const Content& c = *pair.content;
        // Skipped before the chains are compared, so that a tag's own chain does not split the
        // text around it.
        if (is_tag_element(c)) continue;
        if (content_is<LinebreakElem>(c) && space == Space::pending) text.pop_back();
        // A change of chain ends the text to be searched, so a match cannot span two chains: b
        // under one and c under another do not match bc. The bytes already searched add up in
        // base, which turns an offset in a later piece into one in the run, such as 2 after 3
        // earlier bytes into 5.
        if (!(pair.chain == current) && !text.empty()) {
            match = QTRY(leftmost_regex_match(text, current));
            if (match) break;
            base += text.size();
            text.clear();
        }
        current = pair.chain;
        if (content_is<SpaceElem>(c)) {
            if (space != Space::supporting) continue;
            text += ' ';
            space = Space::pending;
        } else if (content_is<LinebreakElem>(c)) {
            text += '\n';
            space = Space::collapsing;
        } else if (content_is<SmartQuoteElem>(c)) {
            text += smartquote_double(pair) ? '"' : '\'';
            space = Space::supporting;
        } else if (const TextElem* t = content_as<TextElem>(c)) {
            text += t->text.view();
            space = Space::supporting;
        }
    }
    if (!match && !text.empty()) match = QTRY(leftmost_regex_match(text, current));

    if (match) {
        match->offset += base;
        collapse_space_runs(out, start);
        // The run is copied out before the output is cut back, because visiting its pieces writes
        // to the same output again.
        std::pmr::vector<RealizedPair> run = copy_pairs(state, start);
        out.resize(start);
        return apply_regex_match(state, run, *match);
    }

    if (state.open > 0) {
        const OpenGroup& top = state.groups[state.open - 1];
        if (top.rule == &paragraph_rule && !top.interrupted) return {};
        // Finishing a group may write to the output, so the run is set aside and put back behind
        // what the groups produce. The loop stops at an uninterrupted paragraph, which the run
        // then joins, or when no group is open.
        std::pmr::vector<RealizedPair> run = copy_pairs(state, start);
        out.resize(start);
        std::size_t finished = 0;
        while (state.open > 0 && (state.groups[state.open - 1].rule != &paragraph_rule ||
                                  state.groups[state.open - 1].interrupted)) {
            QTRY(finish_grouping(state));
            if (++finished == 513)
                return error_at_span(NodeSpan::detached(),
                                     SharedString("maximum grouping depth exceeded"));
        }
        start = out.size();
        out.insert(out.end(), run.begin(), run.end());
    }
    // With no group left to take the run, a paragraph starts at its first pair. Where the
    // paragraph rule is not among the state's rules, the pairs stay in the output ungrouped.
    if (state.open == 0 &&
        std::find(state.rules.begin(), state.rules.end(), &paragraph_rule) != state.rules.end())
        state.groups[state.open++] = OpenGroup{&paragraph_rule, start, false};
    return {};
}

// Walks the run with a byte cursor and sends the parts around the match back through
// realize_visit. For the texts Hel and lo with ell matched at offset 1, the match ends at 4: the
// first text gives H and then the rule's output, and the second, covering 3 to 5, gives its slice
// from 1 to 2, o. An element wholly inside the match is replaced by the output, but tags there are
// still visited.
DiagResult<void> apply_regex_match(RealizeState& state, std::span<const RealizedPair> run,
                                   const TextMatch& match) {
    Content piece;
    if (run.size() == 1 && content_is<SymbolElem>(*run[0].content)) {
        piece = *run[0].content;
    } else {
        piece = text_content_from_string(match.text);
    }
    Content output = QTRY(apply_transformation(state, *match.rule, std::move(piece), match.chain));
    Emitter emitter{state, match, std::move(output)};
    std::size_t match_end = match.offset + match.text.size();
    std::size_t cursor = 0;
    for (const RealizedPair& pair : run) {
        const Content& c = *pair.content;
        if (is_tag_element(c)) {
            QTRY(realize_visit(state, c, pair.chain));
            continue;
        }
        std::size_t begin = cursor;
        std::size_t end = cursor + covered_length(c);
        bool is_text = content_is<TextElem>(c);
        if (begin < match.offset) {
            if (end <= match.offset || !is_text) {
                QTRY(realize_visit(state, c, pair.chain));
            } else {
                const Content& before = state.arenas->store(text_slice(c, 0, match.offset - begin));
                QTRY(realize_visit(state, before, pair.chain));
            }
        }
        if (match.offset < end) QTRY(emitter.emit());
        if (end > match_end && is_text && begin < match_end) {
            const Content& after =
                state.arenas->store(text_slice(c, match_end - begin, end - begin));
            QTRY(realize_visit(state, after, pair.chain));
        } else if (end > match_end && begin >= match_end) {
            QTRY(realize_visit(state, c, pair.chain));
        }
        cursor = end;
    }
    // Does nothing if the loop has sent the output already; otherwise no element reached past the
    // match's start, and the output is visited here.
    return emitter.emit();
}

}  // namespace quorel::realize
