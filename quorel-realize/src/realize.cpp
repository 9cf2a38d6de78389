// Realization: the entry, the visit, styled content, the grouping engine,
// its finishers and space collapsing.
#include "quorel/realize/realize.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <memory_resource>
#include <span>
#include <string>
#include <utility>

#include <absl/container/inlined_vector.h>

#include "native_memo.hpp"
#include "quorel/diag/route.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/context.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/foundations/target.hpp"
#include "quorel/layout/align_element.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/page.hpp"
#include "quorel/layout/pagebreak.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/model/cite.hpp"
#include "quorel/model/document_element.hpp"
#include "quorel/model/document_metadata.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/query/locator_split.hpp"
#include "quorel/query/query_functions.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/timing.hpp"
#include "regex_rules.hpp"
#include "segment_memo.hpp"
#include "state.hpp"

namespace quorel::realize {

namespace {

// One loop that finishes groups fails after this many finishes.
constexpr std::size_t max_group_finishes = 513;

// Shared by the three loops that finish groups. Each counts its own finishes and fails when the
// count reaches 513, so 512 finishes pass and the 513th is an error even if it closed the last
// group.
std::unexpected<DiagnosticList> grouping_depth_error(NodeSpan span) {
    return error_at_span(span, SharedString("maximum grouping depth exceeded"));
}

bool is_container_kind(const RealizationKind& kind) {
    return std::holds_alternative<PagedContainer>(kind.variant) ||
           std::holds_alternative<HtmlContainer>(kind.variant);
}

bool is_root_kind(const RealizationKind& kind) {
    return std::holds_alternative<PagedRoot>(kind.variant) ||
           std::holds_alternative<HtmlRoot>(kind.variant);
}

// ---- Rules -------------------------------------------------------------

bool any_kind(const ElementRecord*) {
    // The textual rule's interruption test. A setting for whatever element ends a run of text, so
    // text on the two sides of a style change never lands in one textual group.
    return true;
}
// Spaces let a group go on but do not start one. A space after the group's last start is therefore
// cut off again by `finish_grouping` and visited anew.
bool continues_space(const Content& c) {
    return content_is<SpaceElem>(c);
}
// The list rules also tolerate paragraph breaks between items. Such a break keeps the list
// together and makes it loose, see `finish_list_group`.
bool continues_space_or_parbreak(const Content& c) {
    return content_is<SpaceElem>(c) || content_is<ParbreakElem>(c);
}

bool textual_starts(const Content& c, const RealizeState&) {
    return content_is<TextElem>(c) || content_is<LinebreakElem>(c) || content_is<SmartQuoteElem>(c);
}

// Null both when the kind is not an HTML one and when an HTML kind brings no test. Callers check
// for null before calling it, and `apply_grouping_rules` uses null as the sign that starting rules
// depend on the element kind alone.
InlineTest html_inline_test(const RealizationKind& kind) {
    if (const auto* root = std::get_if<HtmlRoot>(&kind.variant)) return root->is_inline;
    if (const auto* container = std::get_if<HtmlContainer>(&kind.variant))
        return container->is_inline;
    return nullptr;
}

bool paragraph_starts(const Content& c, const RealizeState& state) {
    if (content_is<BoxElem>(c) || content_is<InlineElem>(c) || content_is<SmartQuoteElem>(c) ||
        content_is<LinebreakElem>(c) || content_is<TextElem>(c) || content_is<HElem>(c))
        return true;
    // The test looks at the content itself, so two elements of one kind may get different answers.
    // That is why the answers are not remembered per kind while a test is set.
    InlineTest test = html_inline_test(*state.kind);
    return test && test(c);
}
// Closing on a paragraph or alignment setting makes such a setting apply to whole paragraphs: the
// content on each side of it ends up in a paragraph of its own.
bool paragraph_interrupted(const ElementRecord* e) {
    return e == &ParElem::record() || e == &AlignElem::record();
}

bool citation_starts(const Content& c, const RealizeState&) {
    return content_is<CiteElem>(c);
}
// A paragraph setting closes the citation run too. The run may lie above an open paragraph group,
// and groups are only ever closed from the top.
bool citation_interrupted(const ElementRecord* e) {
    return e == &CiteGroup::record() || e == &ParElem::record() || e == &AlignElem::record();
}

bool bullet_starts(const Content& c, const RealizeState&) {
    return content_is<ListItem>(c);
}
bool bullet_interrupted(const ElementRecord* e) {
    return e == &ListElem::record() || e == &AlignElem::record();
}
bool numbered_starts(const Content& c, const RealizeState&) {
    return content_is<EnumItem>(c);
}
bool numbered_interrupted(const ElementRecord* e) {
    return e == &EnumElem::record() || e == &AlignElem::record();
}
bool term_starts(const Content& c, const RealizeState&) {
    return content_is<TermItem>(c);
}
bool term_interrupted(const ElementRecord* e) {
    return e == &TermsElem::record() || e == &AlignElem::record();
}

// Declared ahead because the rule constants below take their addresses, while the bodies need the
// engine that is itself driven by those constants.
DiagResult<void> finish_paragraph_group(RealizeState& state, std::size_t start);
DiagResult<void> finish_citation_group(RealizeState& state, std::size_t start);
DiagResult<void> finish_bullet_list_group(RealizeState& state, std::size_t start);
DiagResult<void> finish_numbered_list_group(RealizeState& state, std::size_t start);
DiagResult<void> finish_term_list_group(RealizeState& state, std::size_t start);

}  // namespace

// The fields are the start test, the continue test, the interruption test, the finisher, the
// priority and whether tags stay in the run. Priority 3 is the highest, so text can open this
// group on top of a paragraph, citation or list group.
const GroupRule textual_rule{
    &textual_starts, &continues_space, &any_kind, &regex_show_rule_matches, 3, true};
// The lowest priority, 1: a paragraph group opens only when no other group is open, and text,
// citation and list groups can open above it. Tags stay inside the run and become part of the
// paragraph body.
const GroupRule paragraph_rule{
    &paragraph_starts, &continues_space, &paragraph_interrupted, &finish_paragraph_group, 1, true};
// Priority 2 lies between paragraph and text. Tags are taken out of the run before the finisher
// sees it and are visited again after the grouped element.
const GroupRule citation_rule{
    &citation_starts, &continues_space, &citation_interrupted, &finish_citation_group, 2, false};
// The three list rules share priority 2, so one kind of list cannot open above another. An enum
// item arriving while a bullet list is open finishes the bullet list first and then opens its own
// group.
const GroupRule bullet_list_rule{
    &bullet_starts, &continues_space_or_parbreak, &bullet_interrupted, &finish_bullet_list_group, 2,
    false};
const GroupRule numbered_list_rule{&numbered_starts,
                                   &continues_space_or_parbreak,
                                   &numbered_interrupted,
                                   &finish_numbered_list_group,
                                   2,
                                   false};
const GroupRule term_list_rule{
    &term_starts, &continues_space_or_parbreak, &term_interrupted, &finish_term_list_group, 2,
    false};

namespace {

// The order matters: a rule's index is its bit in `starting_rules`, and the lowest set bit wins.
// Text starts both the textual and the paragraph rule, bits 0 and 1, and must come to the textual
// one first.
constexpr std::array<const GroupRule*, 6> full_rule_set{&textual_rule,       &paragraph_rule,
                                                        &citation_rule,      &bullet_list_rule,
                                                        &numbered_list_rule, &term_list_rule};
// Without the paragraph rule, because the content is already the inside of a paragraph and must
// not be wrapped in another.
constexpr std::array<const GroupRule*, 5> inline_rule_set{
    &textual_rule, &citation_rule, &bullet_list_rule, &numbered_list_rule, &term_list_rule};
// Also without the textual rule: in math, `realize_visit` matches regex rules against each symbol
// or text on its own.
constexpr std::array<const GroupRule*, 4> math_rule_set{&citation_rule, &bullet_list_rule,
                                                        &numbered_list_rule, &term_list_rule};

// The returned span views one of the static arrays, so it stays valid for the whole realization.
std::span<const GroupRule* const> rules_of(const RealizationKind& kind) {
    if (std::holds_alternative<PagedParagraph>(kind.variant)) return inline_rule_set;
    if (std::holds_alternative<MathBody>(kind.variant)) return math_rule_set;
    return full_rule_set;
}

// The container may still turn out to be inline only: text alone, with
// nothing but tags before its one paragraph group.
bool container_may_be_inline(const RealizeState& state) {
    // Only a single open group qualifies. With a textual or citation group still above the
    // paragraph, the callers first finish that one and ask again.
    if (!is_container_kind(*state.kind) || state.saw_paragraph_break || state.open != 1 ||
        state.groups[0].rule != &paragraph_rule)
        return false;
    // Tags produce no block, so they do not count against being inline. The first other pair
    // before the group settles that the container holds blocks.
    for (std::size_t i = 0; i < state.groups[0].start; ++i)
        if (!is_tag_element(*state.output[i].content)) return false;
    return true;
}

ContainerContentKind* container_out(const RealizationKind& kind) {
    if (const auto* c = std::get_if<PagedContainer>(&kind.variant)) return c->content_kind;
    if (const auto* c = std::get_if<HtmlContainer>(&kind.variant)) return c->content_kind;
    return nullptr;
}

// ---- Grouping engine ---------------------------------------------------

// Tag locations, scanned when few, searched by halving when many.
class LocationSet {
  public:
    // All locations must be added before `seal`. One added later would break the sorted order that
    // the halving search relies on once there are 16 or more.
    void add(Location location) { items_.push_back(location); }
    void seal() {
        if (items_.size() >= 16)
            std::sort(items_.begin(), items_.end(),
                      [](Location a, Location b) { return a.to_u128() < b.to_u128(); });
    }
    // The limit of 16 must match the one in `seal`: below it the items are unsorted and need the
    // linear search.
    bool contains(Location location) const {
        if (items_.size() < 16)
            return std::find(items_.begin(), items_.end(), location) != items_.end();
        return std::binary_search(items_.begin(), items_.end(), location,
                                  [](Location a, Location b) { return a.to_u128() < b.to_u128(); });
    }

  private:
    // A group's edges hold a few tags: no allocation for those.
    absl::InlinedVector<Location, 8> items_;
};

// Empty for content that is no tag. The start and end tag of one element carry the same location,
// which is how `finish_grouping` pairs them up.
std::optional<Location> tag_location(const Content& content) {
    const Tag* tag = content_tag(content);
    if (!tag) return std::nullopt;
    return tag->location();
}

DiagResult<bool> apply_grouping_rules(RealizeState& state, const Content& content, StyleChain chain,
                                      KindAnswers& kind);
DiagResult<bool> apply_filter_rules(RealizeState& state, const Content& content, StyleChain chain);

// Visits a pair the output held already. It reached the output through a
// visit with the same chain, whose show rules left it as it is and would
// again: only the steps after them are taken.
DiagResult<void> revisit(RealizeState& state, const RealizedPair& pair) {
    const Content& content = *pair.content;
    // Tags join no group and pass no filter, so the plain visit, which appends them at once, is
    // the right path for them.
    if (std::holds_alternative<MathBody>(state.kind->variant) || content_is<TagElem>(content))
        return realize_visit(state, content, pair.chain);
    KindAnswers& kind = kind_answers_of(state, content.element());
    // True means a group took the pair and has already pushed it. Going on would put it in the
    // output twice.
    if (QTRY(apply_grouping_rules(state, content, pair.chain, kind))) return {};
    if (QTRY(apply_filter_rules(state, content, pair.chain))) return {};
    state.output.push_back(pair);
    return {};
}

}  // namespace

// A copy is needed because the finishers cut the output back and append to it, which would
// overwrite or drop the pairs still to be visited. It lives in the bump arena with the other
// short-lived data of the pass.
std::pmr::vector<RealizedPair> copy_pairs(RealizeState& state, std::size_t from) {
    std::pmr::vector<RealizedPair> copy(state.arenas->bump());
    copy.assign(state.output.begin() + static_cast<std::ptrdiff_t>(from), state.output.end());
    return copy;
}

// Closes the topmost group in four steps: find where its content really ends, settle which tags
// belong to it, let the rule's finisher replace the run with its result, and then visit again what
// was cut off. Those visits can open new groups, so callers loop instead of assuming one group
// fewer afterwards.
DiagResult<void> finish_grouping(RealizeState& state) {
    if (state.open == 0) throw_internal_error("finish_grouping without an open group");
    // Taken off the stack, and copied, before anything is visited. The finisher's result must not
    // be offered to the group it came from, and a group opened meanwhile may reuse the slot.
    OpenGroup group = state.groups[--state.open];
    const GroupRule& rule = *group.rule;
    auto& out = state.output;
    std::size_t s = group.start;
    // Just past the group's last start.
    std::size_t e = s;
    // Searched from the back, since only trailing pairs that merely continue the group are to be
    // cut off. In text, space, text, space the end lies after the second text, so the inner space
    // stays and the last one goes to the tail.
    for (std::size_t i = out.size(); i > s; --i) {
        if (rule.starts(*out[i - 1].content, state)) {
            e = i;
            break;
        }
    }

    if (rule.keeps_tags) {
        // Spaces after a paragraph's last start have no use, and they would stand between the
        // paragraph and closing tags. With them gone, those tags follow directly at `e` and can be
        // matched below.
        if (&rule == &paragraph_rule) {
            // Only the pairs after the group's last start: the output before
            // the group can be the whole document so far.
            out.erase(std::remove_if(out.begin() + static_cast<std::ptrdiff_t>(e), out.end(),
                                     [](const RealizedPair& pair) {
                                         return content_is<SpaceElem>(*pair.content);
                                     }),
                      out.end());
        }
        // Three neighbouring stretches are compared: the tags directly before the run, those
        // within it, and those directly after it. The run may grow only over tags whose partner
        // lies in one of the other stretches.
        LocationSet before, inside, after;
        std::size_t first_before = s;
        while (first_before > 0 && is_tag_element(*out[first_before - 1].content)) --first_before;
        for (std::size_t i = first_before; i < s; ++i) before.add(*tag_location(*out[i].content));
        for (std::size_t i = s; i < e; ++i)
            if (auto location = tag_location(*out[i].content)) inside.add(*location);
        std::size_t last_after = e;
        while (last_after < out.size() && is_tag_element(*out[last_after].content)) ++last_after;
        for (std::size_t i = e; i < last_after; ++i) after.add(*tag_location(*out[i].content));
        before.seal();
        inside.seal();
        after.seal();
        // Walks outwards from the run and moves the start to each tag that has a partner further
        // in. For start A, start B, text, end B with s = 2 and e = 3, B is found after the run, so
        // s becomes 1, while A has no partner and stays outside.
        for (std::size_t i = s; i-- > first_before;) {
            Location location = *tag_location(*out[i].content);
            if (inside.contains(location) || after.contains(location)) s = i;
        }
        // The mirror step. In the same example end B at index 3 has its partner before the run, so
        // e becomes 4 and the group takes start B, text, end B. Tags lying between the run and a
        // matched one are taken along, because the run must stay contiguous.
        for (std::size_t i = e; i < last_after; ++i) {
            Location location = *tag_location(*out[i].content);
            if (inside.contains(location) || before.contains(location)) e = i + 1;
        }
    }

    // What follows the run is set aside so that the finisher finds its run at the very end of the
    // output and can treat everything from `s` on as its own.
    std::pmr::vector<RealizedPair> tail = copy_pairs(state, e);
    out.resize(e);
    std::pmr::vector<RealizedPair> tags(state.arenas->bump());
    // A list or citation group wants only its own elements. The loop compacts the other pairs in
    // place, keeping their order, and collects the tags to be visited after the grouped element.
    if (!rule.keeps_tags) {
        std::size_t write = s;
        for (std::size_t read = s; read < out.size(); ++read) {
            if (is_tag_element(*out[read].content)) {
                tags.push_back(out[read]);
            } else {
                out[write++] = out[read];
            }
        }
        out.resize(write);
    }
    // The finisher goes first, then the tags, then the tail, which keeps the result in front of
    // what followed it. The tail's spaces may then continue a group that is still open underneath.
    QTRY(rule.finish(state, s));
    for (const RealizedPair& pair : tags) QTRY(revisit(state, pair));
    for (const RealizedPair& pair : tail) QTRY(revisit(state, pair));
    return {};
}

namespace {

// Must run before the opening content is pushed, because the group starts at the current output
// size. Groups open only over ones of strictly lower priority, and with the priorities 1, 2 and 3
// the stack cannot pass three.
void open_group(RealizeState& state, const GroupRule& rule) {
    if (state.open == state.groups.size()) throw_internal_error("a fourth open group");
    state.groups[state.open++] = OpenGroup{&rule, state.output.size(), false};
}

static_assert(full_rule_set.size() <= 8, "a rule's bit in KindAnswers::starting_rules");

// Whether `rule` starts a group with the content whose starting rules are
// `starting`.
bool rule_starts(const RealizeState& state, const GroupRule& rule, uint8_t starting,
                 const Content& content) {
    // Reads the remembered bit at the rule's position in the active set rather than testing the
    // content again. A rule outside the set has no bit and is asked directly.
    for (std::size_t i = 0; i < state.rules.size(); ++i)
        if (state.rules[i] == &rule) return (starting >> i) & 1;
    return rule.starts(content, state);
}

bool group_accepts(const RealizeState& state, const OpenGroup& group, uint8_t starting,
                   const Content& content) {
    // An interrupted group takes nothing more, not even a space. It stays open only because its
    // container may still prove to be inline.
    return !group.interrupted &&
           (rule_starts(state, *group.rule, starting, content) || group.rule->continues(content));
}

DiagResult<bool> apply_grouping_rules(RealizeState& state, const Content& content, StyleChain chain,
                                      KindAnswers& kind) {
    // Nothing open and nothing to open: the common case of a block.
    if (state.open == 0 && kind.group_known && kind.starting_rules == 0) return false;
    // Kept here: finishing a group below may reuse the answers' slot.
    uint8_t starting_rules = kind.starting_rules;
    if (!kind.group_known) {
        // Collects one bit per rule. With the full set, text gives bits 0 and 1, so the value is
        // 3, and a box gives bit 1 alone, so the value is 2.
        starting_rules = 0;
        for (std::size_t i = 0; i < state.rules.size(); ++i)
            if (state.rules[i]->starts(content, state)) starting_rules |= uint8_t(1u << i);
        // Remembered only if no inline test can intervene. With one, the result holds for this
        // content but not for others of its kind.
        if (!html_inline_test(*state.kind)) {
            kind.group_known = true;
            kind.starting_rules = starting_rules;
        }
    }
    // The first rule of the set that starts one.
    const GroupRule* starting =
        starting_rules ? state.rules[std::countr_zero(unsigned(starting_rules))] : nullptr;
    std::size_t finished = 0;
    // Each round opens a group, joins the top one, or finishes it and looks again. Finishing
    // visits further content and can open new groups, so the loop is bounded by a count and not by
    // the depth of the stack.
    while (true) {
        if (state.open == 0) {
            if (!starting) return false;
            open_group(state, *starting);
            state.output.push_back({&content, chain});
            return true;
        }
        // Read anew in each round, because finishing a group changes which one is on top.
        const OpenGroup& top = state.groups[state.open - 1];
        // Strictly higher priority nests and equal priority does not. Text (3) opens above a
        // bullet list (2), while a box, which starts a paragraph (1), has to wait until the list
        // is finished.
        if (starting && starting->priority > top.rule->priority) {
            open_group(state, *starting);
            state.output.push_back({&content, chain});
            return true;
        }
        if (group_accepts(state, top, starting_rules, content)) {
            state.output.push_back({&content, chain});
            return true;
        }
        QTRY(finish_grouping(state));
        if (++finished == max_group_finishes) return grouping_depth_error(content.span());
    }
}

// Looks at the whole stack, not just the top. A paragraph setting does not name the list rules,
// yet it must close a list lying above an open paragraph to reach the paragraph.
bool any_open_interrupted_by(const RealizeState& state, const ElementRecord* element) {
    for (std::size_t i = 0; i < state.open; ++i)
        if (state.groups[i].rule->interrupted_by(element)) return true;
    return false;
}

// Called for settings about to take effect or to end. It finishes from the top until no open group
// objects to the element, including groups that do not object themselves but lie above one that
// does.
DiagResult<void> finish_interrupted_groupings(RealizeState& state, const ElementRecord* element) {
    std::size_t finished = 0;
    while (any_open_interrupted_by(state, element)) {
        if (container_may_be_inline(state)) {
            // Finishing now would produce a paragraph and rule out an inline-only result. The mark
            // puts off the decision: either later content forces the finish, or the end of
            // `realize` leaves the run unwrapped.
            state.groups[0].interrupted = true;
            return {};
        }
        QTRY(finish_grouping(state));
        if (++finished == max_group_finishes) return grouping_depth_error(NodeSpan::detached());
    }
    return {};
}

// ---- Finishers ---------------------------------------------------------

NodeSpan run_span(std::span<const RealizedPair> run) {
    for (const RealizedPair& pair : run)
        if (!pair.content->span().is_detached()) return pair.content->span();
    return NodeSpan::detached();
}

// Links that carry a list; the empty root counts for none.
std::size_t chain_depth(const StyleChain& chain) {
    std::size_t n = 0;
    for (const StyleChain* link = &chain; link; link = link->tail)
        if (link->entries) ++n;
    return n;
}

// The styles of `chain` beyond its first `depth` links. A single link that
// views one of the lists entered last shares that list instead of copying
// its entries, whose values each copy would clone.
Styles local_styles(const RealizeState& state, const StyleChain& chain, std::size_t depth) {
    // Exactly one local link is required, since a shared list can stand for one link only. The
    // address and length of the entries identify the list, so it must be the very same storage and
    // not just equal content.
    if (chain.entries && chain.len > 0 && chain_depth(chain) == depth + 1) {
        for (const Styles* list : state.lists)
            if (list && list->entries.data() == chain.entries && list->entries.size() == chain.len)
                return *list;
    }
    return style_chain_suffix(chain, depth);
}

DiagResult<void> finish_paragraph_group(RealizeState& state, std::size_t start) {
    auto& out = state.output;
    // Must come before `run` is taken, because collapsing shortens the output and moves pairs.
    collapse_space_runs(out, start);
    std::span<const RealizedPair> run(out.data() + start, out.size() - start);
    NodeSpan span = run_span(run);
    // The chain shared by the whole run goes to the paragraph itself, and only what lies beyond it
    // is put on the pieces. Otherwise the shared styles would apply twice.
    StyleChain trunk = styles_common_trunk(run).value_or(StyleChain{});
    std::size_t depth = chain_depth(trunk);

    // Built as the sequence's own children, as `sequence_from_items` would.
    auto sequence_of = [](SharedVector<Content> items) {
        if (items.empty()) return empty_content();
        if (items.size() == 1) return items[0];
        return make_content(SequenceElem{std::move(items)});
    };
    auto pieces = SharedVector<Content>::with_capacity(run.size());
    for (std::size_t i = 0; i < run.size();) {
        // Neighbours under an equal chain form one stretch and get their styles once. With trunk T
        // and the pairs a and b under T plus S, then c under T, the body is a sequence of a and b
        // styled with S, followed by c bare.
        std::size_t j = i + 1;
        while (j < run.size() && run[j].chain == run[i].chain) ++j;
        Styles local = local_styles(state, run[i].chain, depth);
        if (local.entries.empty()) {
            for (std::size_t k = i; k < j; ++k) pieces.push_back(*run[k].content);
        } else if (j - i == 1) {
            pieces.push_back(content_with_styles(*run[i].content, std::move(local)));
        } else {
            auto stretch = SharedVector<Content>::with_capacity(j - i);
            for (std::size_t k = i; k < j; ++k) stretch.push_back(*run[k].content);
            pieces.push_back(
                content_with_styles(sequence_of(std::move(stretch)), std::move(local)));
        }
        i = j;
    }
    Content body = sequence_of(std::move(pieces));
    // From here on `run` views pairs that are gone. Body, span and trunk were all taken out of it
    // before.
    out.resize(start);
    ParElem fields;
    fields.body = std::move(body);
    Content par = make_content(std::move(fields));
    par.set_span(span);
    // The output keeps pointers to content, so the new paragraph has to live in the arena. It
    // takes the full visit, so show rules apply to it like to a written one.
    return realize_visit(state, state.arenas->store(std::move(par)), trunk);
}

template <class Item, class List>
DiagResult<void> finish_list_group(RealizeState& state, std::size_t start,
                                   Content (*styled)(Content, Styles)) {
    // Shared by the three list kinds, which differ only in item type, list type and the function
    // that gives an item its local styles.
    auto& out = state.output;
    std::span<const RealizedPair> run(out.data() + start, out.size() - start);
    NodeSpan span = run_span(run);
    // Only a break between items counts. One after the last item was already moved to the tail by
    // `finish_grouping`, so it does not loosen the list.
    bool tight = std::none_of(run.begin(), run.end(), [](const RealizedPair& pair) {
        return content_is<ParbreakElem>(*pair.content);
    });
    // The outer part all items of the kind share; other pairs of the run do
    // not shorten it.
    StyleChain trunk = styles_common_trunk(run, [](const Content& content) {
                           return content_is<Item>(content);
                       }).value_or(StyleChain{});
    std::size_t depth = chain_depth(trunk);
    SharedVector<Content> children;
    for (const RealizedPair& pair : run) {
        // Spaces and paragraph breaks between items have done their work by now and are dropped
        // with the run.
        if (!content_is<Item>(*pair.content)) continue;
        Styles local = local_styles(state, pair.chain, depth);
        children.push_back(local.entries.empty() ? *pair.content
                                                 : styled(*pair.content, std::move(local)));
    }
    out.resize(start);
    List list;
    list.tight = tight;
    list.children = std::move(children);
    Content grouped = make_content(std::move(list));
    grouped.set_span(span);
    return realize_visit(state, state.arenas->store(std::move(grouped)), trunk);
}

// The citations of the run, under the chain of the first one; spaces
// between them are dropped with the run.
DiagResult<void> finish_citation_group(RealizeState& state, std::size_t start) {
    auto& out = state.output;
    std::span<const RealizedPair> run(out.data() + start, out.size() - start);
    NodeSpan span = run_span(run);
    // The group was opened by a citation and the tags have been taken out, so the run is not empty
    // and its first pair is that citation. Later citations lose any styles of their own that
    // differ from it.
    StyleChain chain = run.front().chain;
    SharedVector<Content> children;
    for (const RealizedPair& pair : run)
        if (content_is<CiteElem>(*pair.content)) children.push_back(*pair.content);
    out.resize(start);
    CiteGroup group;
    group.children = std::move(children);
    Content grouped = make_content(std::move(group));
    grouped.set_span(span);
    return realize_visit(state, state.arenas->store(std::move(grouped)), chain);
}

DiagResult<void> finish_bullet_list_group(RealizeState& state, std::size_t start) {
    return finish_list_group<ListItem, ListElem>(state, start, &list_item_styled);
}
DiagResult<void> finish_numbered_list_group(RealizeState& state, std::size_t start) {
    return finish_list_group<EnumItem, EnumElem>(state, start, &restyle_enum_item_body);
}
DiagResult<void> finish_term_list_group(RealizeState& state, std::size_t start) {
    return finish_list_group<TermItem, TermsElem>(state, start, &term_item_styled);
}

// ---- Styled content and filtering ----------------------------------------

// Once per run of entries of the same element.
DiagResult<void> finish_interrupted_for_list(RealizeState& state, const Styles& list) {
    const ElementRecord* previous = nullptr;
    // Entries without an element interrupt nothing. Skipping repeats spares work only, since a
    // second call for the same element in a row would find nothing left to interrupt.
    for (const StyleEntry& entry : list.entries) {
        const ElementRecord* element = style_entry_element(entry);
        if (!element || element == previous) continue;
        previous = element;
        QTRY(finish_interrupted_groupings(state, element));
    }
    return {};
}

// Sees only content that no group took, and returns true if it is to be dropped. Paragraph and
// math bodies keep everything here; their spaces are handled at the end of `realize`.
DiagResult<bool> apply_filter_rules(RealizeState& state, const Content& content, StyleChain chain) {
    if (std::holds_alternative<PagedParagraph>(state.kind->variant) ||
        std::holds_alternative<MathBody>(state.kind->variant))
        return false;
    // A space outside every group stands between blocks, where it has no effect.
    if (content_is<SpaceElem>(content)) return true;
    if (content_is<ParbreakElem>(content)) {
        // A break produces no output but leaves two marks: attached spacing after it no longer
        // counts as following a paragraph, and the container can no longer be inline only.
        state.after_paragraph = false;
        state.saw_paragraph_break = true;
        return true;
    }
    if (const VElem* v = content_as<VElem>(content)) {
        // The element's own value wins and the style chain is asked only if none is set. Attached
        // spacing is kept just when the last block was a paragraph.
        bool attach = v->attach.is_set()
                          ? v->attach.get()
                          : style_get_typed<bool>(chain, VElem::record(), v_attach_field, false);
        if (attach && !state.after_paragraph) return true;
    }
    // Kept spacing clears the mark as well, so of two attached spacings after one paragraph only
    // the first survives.
    state.after_paragraph = content_is<ParElem>(content);
    return false;
}

}  // namespace

namespace {

// Null for kinds that are no root, and then settings do not reach any metadata.
DocumentMetadata* root_metadata(const RealizationKind& kind) {
    if (const auto* root = std::get_if<PagedRoot>(&kind.variant)) return root->metadata;
    if (const auto* root = std::get_if<HtmlRoot>(&kind.variant)) return root->metadata;
    return nullptr;
}

// Where document-wide settings may stand: the metadata takes `document` and
// `text` settings at the root, and a page setting at the paged root breaks
// the page around its content (true). Elsewhere those two fail, or warn in
// HTML output.
DiagResult<bool> check_document_settings(RealizeState& state, const Styles& list) {
    const auto& kind = state.kind->variant;
    const bool at_root =
        std::holds_alternative<PagedRoot>(kind) || std::holds_alternative<HtmlRoot>(kind);
    DocumentMetadata* metadata = root_metadata(*state.kind);
    // Each populate reads the whole list: once per list is enough.
    bool took_document = false, took_text = false;
    bool breaks = false;
    // Entries of all three element types are checked in one pass. A misplaced one stops the
    // realization, with an error at the entry's own position rather than at the styled content.
    for (const StyleEntry& entry : list.entries) {
        const ElementRecord* element = style_entry_element(entry);
        if (element == &DocumentElem::record()) {
            if (!at_root)
                return error_at_span(
                    style_entry_span(entry),
                    SharedString("document set rules are not allowed inside of containers"));
            if (metadata && !took_document) {
                document_metadata_populate(*metadata, list);
                if (state.recording) note_metadata(state, MetadataStep::document, list);
            }
            took_document = true;
        } else if (element == &TextElem::record()) {
            if (metadata && !took_text) {
                document_metadata_populate_locale(*metadata, list);
                if (state.recording) note_metadata(state, MetadataStep::locale, list);
            }
            took_text = true;
        } else if (element == &PageElem::record()) {
            if (std::holds_alternative<PagedRoot>(kind)) {
                breaks = true;
                // A page setting brings the state back to root level even inside the output of a
                // show rule, where the flag had been cleared. `visit_styled` reads it right after
                // this check, and `apply_show_rules` restores the old value.
                state.root = true;
            } else if (std::holds_alternative<HtmlRoot>(kind)) {
                if (state.engine->sink)
                    state.engine->sink->warn(
                        Diagnostic{style_entry_span(entry),
                                   {},
                                   {},
                                   SharedString("page set rule was ignored during HTML export"),
                                   Severity::warning});
            } else {
                return error_at_span(
                    style_entry_span(entry),
                    SharedString("page configuration is not allowed inside of containers"));
            }
        }
    }
    return breaks;
}

// The length of the list's prefix that ends with its last page setting.
std::size_t page_settings_prefix(const Styles& list) {
    // A length rather than an index, so it can serve directly as the size of a chain link. For the
    // entries text, page, text, page, par the result is 4; without a page setting it is 0.
    std::size_t end = 0;
    for (std::size_t i = 0; i < list.entries.size(); ++i)
        if (style_entry_element(list.entries[i]) == &PageElem::record()) end = i + 1;
    return end;
}

}  // namespace

DiagResult<void> visit_styled(RealizeState& state, const Content& child, const Styles& list,
                              bool owned, StyleChain outer) {
    // An empty list would add a link without effect and make otherwise equal chains differ.
    if (list.entries.empty()) return realize_visit(state, child, outer);
    // Must come first, because it may set `state.root`, which decides below whether the list is
    // marked.
    const bool breaks = QTRY(check_document_settings(state, list));
    const Styles* local = &list;
    // Chains hold pointers to the entries, so the list must live as long as the output. A list to
    // be marked is copied first, since the given one is constant; one the caller owns only briefly
    // is copied too; any other is used where it lies and has to outlive the pass.
    if (state.root) {
        Styles marked = list;
        styles_mark_all(marked);
        local = &state.arenas->store(std::move(marked));
    } else if (owned) {
        local = &state.arenas->store(Styles(list));
    }
    // The inner chain points to its tail, and `outer` is a parameter that dies with this call, so
    // the tail is stored in the arena.
    const StyleChain* tail = state.arenas->store(outer);
    StyleChain inner{local->entries.data(), local->entries.size(), tail};
    // A small ring of the lists entered last. `local_styles` searches it to share a list instead
    // of rebuilding it; a list pushed out of the ring is merely copied again.
    state.lists[state.next_list] = local;
    state.next_list = (state.next_list + 1) % state.lists.size();
    if (breaks) {
        // The weak break carries this list's page settings to the page layout.
        QTRY(realize_visit(state, state.arenas->store(PagebreakElem::shared_weak()),
                           StyleChain{local->entries.data(), page_settings_prefix(*local), tail}));
    }
    // Groups are closed on both sides of the child. Before it, so that earlier content does not
    // join a group under the new settings; after it, so that content following the styled part
    // does not join a group begun inside.
    QTRY(finish_interrupted_for_list(state, *local));
    QTRY(realize_visit(state, child, inner));
    QTRY(finish_interrupted_for_list(state, *local));
    // The closing break carries the outer chain, which returns the pages after the styled content
    // to the settings from before it.
    if (breaks)
        QTRY(realize_visit(state, state.arenas->store(PagebreakElem::shared_weak_boundary()),
                           outer));
    return {};
}

namespace {
bool show_step_needed(RealizeState& state, const Content& content, StyleChain chain,
                      KindAnswers& answers);
bool show_step_by_chain(RealizeState& state, StyleChain chain, KindAnswers& answers);
}  // namespace

// A plain kind is neither space nor paragraph break, the only content that rules continue with. If
// it starts no rule either, no open group can accept it.
bool closes_groups(RealizeState& state, const Content& content) {
    KindAnswers& kind = kind_answers_of(state, content.element());
    if (!kind.plain) return false;
    if (kind.group_known) return kind.starting_rules == 0;
    for (const GroupRule* rule : state.rules)
        if (rule->starts(content, state)) return false;
    return true;
}

// Tells without visiting whether the content would end up in the output unchanged. Unlike the
// quick path of `realize_visit`, it does not ask whether a group is open.
bool passes_as_is(RealizeState& state, const Content& content, StyleChain chain) {
    if (!closes_groups(state, content)) return false;
    KindAnswers& kind = kind_answers_of(state, content.element());
    return !show_step_needed(state, content, chain, kind);
}

// Asks only what the chain and the kind decide. A label, a location or missing preparation on the
// content itself is not looked at, so a caller needs to know about those on its own.
bool passes_as_is_quiet(RealizeState& state, const Content& content, StyleChain chain) {
    if (!closes_groups(state, content)) return false;
    KindAnswers& kind = kind_answers_of(state, content.element());
    return !show_step_by_chain(state, chain, kind);
}

namespace {
// A pair that is no tag, just output with no group open: it and those before
// it stay as they are (a group opened later reaches back over tags only).
void tell_so_far(RealizeState& state) {
    // While recording, nothing is reported from here. With a group open, the last pairs may still
    // be replaced by the group's result.
    if (!state.settled || state.open != 0 || state.recording) return;
    state.settled->realized_so_far(
        std::span<const RealizedPair>(state.output).subspan(state.told_so_far));
    // Moves on so that each pair is reported once. With 3 pairs told and 5 in the output, this
    // call passed on those at index 3 and 4.
    state.told_so_far = state.output.size();
}
}  // namespace

// The quick path of `realize_visit` for callers that already know the content itself needs no
// preparation. On false nothing was added, and the caller has to visit the content in the usual
// way.
bool pass_quiet_block(RealizeState& state, const Content& content, StyleChain chain) {
    if (std::holds_alternative<MathBody>(state.kind->variant)) return false;
    KindAnswers& kind = kind_answers_of(state, content.element());
    if (!kind.plain || state.open != 0 || !kind.group_known || kind.starting_rules != 0 ||
        show_step_by_chain(state, chain, kind))
        return false;
    if (!std::holds_alternative<PagedParagraph>(state.kind->variant)) state.after_paragraph = false;
    // Noted before the push, while the output size is still the index the new pair will get.
    note_plain_pairs(state, state.output.size(), 1);
    state.output.push_back({&content, chain});
    return true;
}

// The recursive heart of the pass. The output stores the address of `content`, so the content must
// outlive the result; anything made on the way goes to the arena first. The steps run in a fixed
// order: tags, math conversions, show rules, sequences and styles, grouping, filters. Whatever
// passes them all is output as it is.
DiagResult<void> realize_visit(RealizeState& state, const Content& content, StyleChain chain) {
    // A plain block outside any group that meets no show step goes to the
    // output as it is, as the steps below would send it: the usual case,
    // answered from what is known of its kind.
    if (!std::holds_alternative<MathBody>(state.kind->variant)) {
        KindAnswers& kind = kind_answers_of(state, content.element());
        if (kind.plain && state.open == 0 && kind.group_known && kind.starting_rules == 0 &&
            !show_step_needed(state, content, chain, kind)) {
            // What the filters remember of a block that is no paragraph.
            if (!std::holds_alternative<PagedParagraph>(state.kind->variant))
                state.after_paragraph = false;
            note_plain_pairs(state, state.output.size(), 1);
            state.output.push_back({&content, chain});
            tell_so_far(state);
            return {};
        }
    }
    // Tags skip show rules, grouping and filters. They may thus fall inside the range of an open
    // group, which sorts them out when it finishes.
    if (content_is<TagElem>(content)) {
        state.output.push_back({&content, chain});
        return {};
    }
    // The answers for the content's kind, asked once for the steps below;
    // valid until a step visits further content.
    KindAnswers* kind = nullptr;
    if (std::holds_alternative<MathBody>(state.kind->variant)) {
        // Already inside math, a nested equation is replaced by its body.
        if (const EquationElem* eq = content_as<EquationElem>(content))
            return realize_visit(state, eq->body, chain);
        if (content_is<SymbolElem>(content) || content_is<TextElem>(content)) {
            std::string_view text = content_is<SymbolElem>(content)
                                        ? content_as<SymbolElem>(content)->text.view()
                                        : content_as<TextElem>(content)->text.view();
            if (auto match = QTRY(leftmost_regex_match(text, chain))) {
                // A run of one pair. The textual group that would collect neighbouring text does
                // not exist in math, so a match cannot span two elements here.
                RealizedPair pair{&content, chain};
                return apply_regex_match(state, std::span<const RealizedPair>(&pair, 1), *match);
            }
        }
    } else if (!content_is<EquationElem>(content) &&
               (kind = &kind_answers_of(state, content.element()))->math_layout) {
        // Math-only content found outside an equation gets one around it. Equations are excluded
        // by the condition above, or the wrapping would never end.
        EquationElem equation;
        equation.body = content;
        Content wrapped = make_content(std::move(equation));
        wrapped.set_span(content.span());
        return realize_visit(state, state.arenas->store(std::move(wrapped)), chain);
    } else if (const SymbolElem* symbol = content_as<SymbolElem>(content)) {
        // Outside math a symbol is ordinary text and must be able to join textual groups. Position
        // and label are carried over, so that messages and label selectors still find it.
        Content text = text_content_from_string(symbol->text);
        text.set_span(content.span());
        if (auto label = content_label(content)) content_set_label(text, *label);
        return realize_visit(state, state.arenas->store(std::move(text)), chain);
    }
    // Still null in math and for equations, where the branches above did not ask.
    if (!kind) kind = &kind_answers_of(state, content.element());
    // Answering false, the show rules visit nothing: `kind` still holds.
    if (show_step_needed(state, content, chain, *kind) &&
        QTRY(apply_show_rules(state, content, chain, *kind)))
        return {};
    if (const SequenceElem* seq = content_as<SequenceElem>(content)) {
        if (visits_in_segments(state)) return visit_in_segments(state, seq->children, chain);
        // The children share the sequence's chain and are visited in order, so groups can run on
        // from one child into the next and beyond the end of the sequence.
        for (const Content& child : seq->children) QTRY(realize_visit(state, child, chain));
        return {};
    }
    if (const StyledElem* styled = content_as<StyledElem>(content))
        return visit_styled(state, styled->child, styled->styles, false, chain);
    // Comes only after show rules and unpacking, so groups collect finished leaves and not content
    // that a rule would still replace.
    if (QTRY(apply_grouping_rules(state, content, chain, *kind))) return {};
    if (QTRY(apply_filter_rules(state, content, chain))) return {};
    state.output.push_back({&content, chain});
    // Groups take no break, and a group opened later reaches back over tags
    // only: with none open, the break settles all pairs up to it.
    if (state.settled && state.open == 0 && content_is<PagebreakElem>(content)) {
        const std::size_t told = state.told;
        // The leading pairs noted as plain, counted from what was told last and without the break
        // itself. With told 10, 16 pairs in the output and a plain end of 13, this is min(13, 15)
        // - 10 = 3 of the 6 pairs passed on.
        const std::size_t plain = std::min(state.plain_end, state.output.size() - 1) - told;
        state.settled->settled(std::span<const RealizedPair>(state.output).subspan(told), plain);
        // Both marks move past the break, so the next stretch starts empty and its plain count
        // cannot reach back into this one.
        state.told = state.output.size();
        state.plain_end = state.told;
        if (state.recording) note_settled(state);
    }
    tell_so_far(state);
    return {};
}

// ---- Show rules ------------------------------------------------------------

namespace {

template <class C>
const C* capability_of(const ElementRecord& record, CapabilityId id) {
    return record.capability ? static_cast<const C*>(record.capability(id)) : nullptr;
}

// Taken before the element has a location, since the location is derived from this key. The end
// tag carries the same key.
Hash128 content_key(const Content& content) {
    Hasher128 hasher;
    hash_content(hasher, content);
    return hasher.finish128();
}

// Without a show rule in the chain nothing can match, whatever synthesis
// would fill in.
bool chain_has_show_rule(const StyleChain& chain) {
    for (const StyleChain* link = &chain; link; link = link->tail)
        for (std::size_t i = 0; i < link->len; ++i)
            if (link->entries[i].show_rule()) return true;
    return false;
}

// A memory of one chain, useful because neighbouring content mostly shares it. The reference is to
// that single slot, so its values have to be read before another chain is asked about.
const ChainAnswers& chain_answers(RealizeState& state, const StyleChain& chain) {
    ChainAnswers& answers = state.last_chain;
    if (answers.known && answers.chain == chain) return answers;
    answers.chain = chain;
    answers.known = true;
    answers.show_rules = chain_has_show_rule(chain);
    answers.target = target_of_chain(chain);
    return answers;
}

// The rule table stays the same for the whole realization, so the kind's
// rule for a target is looked up once.
const NativeRule* native_rule_for(RealizeState& state, KindAnswers& answers, Target target) {
    const RoutineTable* routines = state.engine->routines;
    if (!routines || !routines->native_rules) return nullptr;
    // A failed lookup is remembered too, as a null rule with `native_known` set. A different
    // target replaces the remembered answer.
    if (!answers.native_known || answers.native_target != target) {
        answers.native = native_rule_lookup(*routines->native_rules, target, answers.record);
        answers.native_target = target;
        answers.native_known = true;
    }
    return answers.native;
}

}  // namespace

// Tries the last kind, then the table, and otherwise replaces the slots in turn. The reference
// stays right only until its slot is given to another kind, so it must not be used after further
// content has been visited.
KindAnswers& kind_answers_of(RealizeState& state, const ElementRecord& record) {
    if (state.kinds[state.last_kind].record == &record) return state.kinds[state.last_kind];
    for (std::size_t i = 0; i < state.kinds.size(); ++i) {
        if (state.kinds[i].record == &record) {
            state.last_kind = i;
            return state.kinds[i];
        }
    }
    state.last_kind = state.next_kind;
    KindAnswers& answers = state.kinds[state.next_kind];
    state.next_kind = (state.next_kind + 1) % state.kinds.size();
    // Reset in full, or the new kind would inherit the grouping bits and native rule of the one it
    // replaces.
    answers = KindAnswers{};
    answers.record = &record;
    answers.synthesis = capability_of<SynthesizeCapability>(record, capability::synthesize);
    answers.show_set = capability_of<ShowSetCapability>(record, capability::show_set);
    answers.math_layout = element_has_capability(record, capability::math_layout);
    answers.tagged = element_has_capability(record, capability::tag_bearing);
    answers.locatable = element_has_capability(record, capability::locatable);
    // Kinds that `realize_visit`, the grouping rules or the filters treat in a special way. A kind
    // given such treatment later has to be added here, or the quick path would send it to the
    // output untouched.
    static const std::array<const ElementRecord*, 10> apart{
        &TagElem::record(),      &EquationElem::record(), &SymbolElem::record(),
        &SequenceElem::record(), &StyledElem::record(),   &SpaceElem::record(),
        &ParbreakElem::record(), &VElem::record(),        &ParElem::record(),
        &PagebreakElem::record()};
    answers.plain =
        !answers.math_layout && std::find(apart.begin(), apart.end(), &record) == apart.end();
    return answers;
}

namespace {

// Whether `apply_show_rules` can do anything with the content: most meets no
// show rule, has no native one and needs no preparation, and is answered
// here without setting up what a show step needs.
bool show_step_by_chain(RealizeState& state, StyleChain chain, KindAnswers& answers) {
    const ChainAnswers& in_chain = chain_answers(state, chain);
    // True if any show rule is in the chain, whether it matches or not. `apply_show_rules` does
    // the matching and may still find nothing to do.
    return in_chain.show_rules || native_rule_for(state, answers, in_chain.target);
}

// The rest is the content's own: what its kind is and what its header says,
// which do not change while the node lives.
bool show_step_needed(RealizeState& state, const Content& content, StyleChain chain,
                      KindAnswers& answers) {
    if (show_step_by_chain(state, chain, answers)) return true;
    // Preparation happens once. A prepared element needs the show step only for a rule.
    if (content_is_prepared(content)) return false;
    return answers.locatable || answers.tagged || answers.show_set || answers.synthesis ||
           content_label(content) || content_location(content);
}

}  // namespace

// Prepares the element if that has not been done, shows it by a matching rule or else the native
// one, and visits the result between its start and end tag. False means nothing was visited and
// the caller goes on with the content itself.
DiagResult<bool> apply_show_rules(RealizeState& state, const Content& content, StyleChain chain,
                                  KindAnswers& answers) {
    const ElementRecord& record = content.element();
    const bool prepared = content_is_prepared(content);
    // Copied: visiting the output below may reuse the answers' slot.
    const KindAnswers kind = answers;
    const auto* synthesis = kind.synthesis;
    const auto* show_set = kind.show_set;

    // Selectors may test fields that only synthesis fills, so an unprepared
    // element is matched as a synthesized copy. Its errors wait for the
    // synthesis of preparation, which reports them.
    const ChainAnswers& in_chain = chain_answers(state, chain);
    // Copied out at once: the visits below ask about other chains and overwrite the slot behind
    // `in_chain`.
    const bool show_rules = in_chain.show_rules;
    const Target target = in_chain.target;
    std::optional<Content> matching;
    if (!prepared && synthesis && show_rules) {
        matching = content;
        (void)synthesis->synthesize(*matching, *state.engine, chain);
    }
    // Without a show rule in the chain nothing matches and nothing is collected.
    ShowRuleMatch match =
        show_rules ? find_show_rule(chain, matching ? *matching : content) : ShowRuleMatch{};
    matching.reset();
    // A matching show rule takes precedence, and the native rule is not even looked up.
    const NativeRule* native = match.rule ? nullptr : native_rule_for(state, answers, target);
    const bool tagged = kind.tagged;
    const bool introspectable =
        kind.locatable || content_label(content) || content_location(content);

    // Nothing to show, no collected styles and nothing to prepare. This exit lies before any
    // change to the state, which the caller relies on when it keeps using its answers.
    if (!match.rule && !native && match.collected.entries.empty() &&
        (prepared || !(introspectable || tagged || show_set || synthesis)))
        return false;

    // Preparation writes to the element, and the given content is constant, so it works on its own
    // handle.
    Content element = content;
    Styles map = std::move(match.collected);
    std::optional<Tag> start, end;
    if (!prepared) {
        const Hash128 key = content_key(element);
        // An element that already has a location keeps it, and the locator does not hand out
        // another.
        if (!content_location(element) && (introspectable || tagged)) {
            if (state.recording) note_located(state, key);
            content_set_location(element,
                                 locator_next_location(state.locator, state.introspector, key));
        }
        // Computed before synthesis and under the original chain. Synthesis then runs under the
        // extended one and sees these styles.
        if (show_set) styles_apply_outer(map, show_set->show_set(element, chain));
        StyleChain extended = chain.chain(map);
        if (synthesis) {
            // A heading's numbers come from the counter.
            if (native && content_location(element) && shows_from_the_pass(record))
                QTRY(synthesize_memoized(*synthesis, element, *state.engine, extended));
            else
                QTRY(synthesis->synthesize(element, *state.engine, extended));
        }
        content_materialize(element, extended);
        if (auto location = content_location(element)) {
            // Hashed before the start tag takes its copy, so that the tag's
            // copy and the prepared element share one computation: later keys
            // hash both.
            (void)content_field_hash(element);
            const TagFlags flags{introspectable, tagged};
            // The start tag keeps the element as it is before the prepared bit.
            start = Tag::start(element, flags);
            end = Tag::end(*location, key, flags);
        }
        // Set after the start tag took its copy. If a show rule puts the element back into its
        // output, it arrives with the bit and gets no second pair of tags.
        content_mark_prepared(element);
    }

    // `extended` viewed the local map, which is moved here, so the chain is built again over the
    // stored one. An empty map need not be stored, as it contributes no entries.
    const Styles& stored_map = map.entries.empty() ? map : state.arenas->store(std::move(map));
    const StyleChain chained = chain.chain(stored_map);
    std::optional<Content> output;
    if (match.rule) {
        // Counts over the whole realization, not per element. Exactly `kMaxShowApplications` are
        // allowed and the next one fails, which ends rules that keep producing content they match
        // again.
        if (++state.show_applications > kMaxShowApplications) {
            HintedMessage message;
            message.push_back(SharedString("maximum number of show rule applications exceeded"));
            message.push_back(SharedString("maybe a show rule shows its content more than once"));
            return hinted_error_at_span(content.span(), std::move(message));
        }
        // The index of the matched rule goes with the element, so the output can be told apart
        // from an element that rule has not yet handled.
        Content guarded = content_guarded(std::move(element), match.index);
        Context context{content_location(guarded), chained};
        output = delay_show_result(
            *state.engine,
            apply_show_transformation(*match.rule, *state.engine, context, std::move(guarded)));
    } else if (native) {
        DiagResult<Content> result = [&] {
            TimingScope timing(record.name, element.span().bits);
            // A located element is shown the same wherever the element, its
            // styles and what the rule asks are: the rule's output is reused.
            if (content_location(element) && shows_from_the_pass(record))
                return apply_native_rule_memoized(*native, element, *state.engine, chained);
            return apply_native_rule(*native, element, *state.engine, chained);
        }();
        // Content built by a native rule often has no position. It takes the element's, so later
        // messages still point into the source.
        if (result && result->span().is_detached()) result->set_span(element.span());
        output = delay_show_result(*state.engine, std::move(result));
    }
    // Without any rule the prepared element itself is shown. `element` is still whole in that
    // case, since only the show rule branch moves from it.
    const Content& shown = state.arenas->store(output ? std::move(*output) : std::move(element));

    // The tags are visited under the outer chain, outside the element's own styles, and enclose
    // everything the element turns into.
    if (start)
        QTRY(realize_visit(state, state.arenas->store(TagElem::packed(std::move(*start))), chain));
    // Restored after the visit, because both the line below and a page setting inside the output
    // may change it.
    const bool root = state.root;
    // A show rule's output no longer lies at the document's root; a context
    // element stays transparent.
    if (&record != &ContextElem::record()) state.root = false;
    const NestingRoute* route = state.engine->route;
    if (route) {
        // Held while the output is visited, so that show steps nested within one another add up
        // and a too deep nesting is reported as an error.
        route->raise_show_count();
        if (auto within = route->check_show_depth(); !within)
            return hinted_error_at_span(content.span(), std::move(within).error());
    }
    QTRY(visit_styled(state, shown, stored_map, false, chain));
    state.root = root;
    if (route) route->lower_show_count();
    if (end)
        QTRY(realize_visit(state, state.arenas->store(TagElem::packed(std::move(*end))), chain));
    return true;
}

// Sets up the state for one kind of content, visits it, and then finishes the groups still open.
// The pairs returned point into `arenas` and into `content`, so both must outlive them.
DiagResult<std::vector<RealizedPair>> realize(const RealizationKind& kind, PassContext& engine,
                                              const Locator& locator, RealizationArenas& arenas,
                                              const Content& content, StyleChain styles) {
    TimingScope timing("realize");
    RealizeState state(kind, engine, locator, arenas);
    state.rules = rules_of(kind);
    state.root = is_root_kind(kind);
    if (!locator.outer) state.plain_locator = locator.local;
    if (const auto* root = std::get_if<PagedRoot>(&kind.variant)) state.settled = root->settled;
    // Most children of a document's sequence become one pair each: grown
    // once rather than doubling through the whole document.
    if (const SequenceElem* seq = content_as<SequenceElem>(content))
        state.output.reserve(seq->children.size());
    QTRY(realize_visit(state, content, styles));
    std::size_t finished = 0;
    // Nothing can follow that would close these groups. A finish may open another while visiting
    // its tail, so the loop runs until the stack is empty.
    while (state.open > 0) {
        if (container_may_be_inline(state)) {
            *container_out(kind) = ContainerContentKind::InlineOnly;
            // The group is dropped without its finisher, which leaves the inline content bare
            // instead of wrapped in a paragraph. The content kind is written only in this case, so
            // the caller's initial value stands for the others.
            state.open = 0;
            collapse_space_runs(state.output, 0);
            break;
        }
        QTRY(finish_grouping(state));
        if (++finished == max_group_finishes) return grouping_depth_error(NodeSpan::detached());
    }
    // These kinds have no paragraph group, whose finisher would collapse the spaces, so it is done
    // here over the whole output.
    if (std::holds_alternative<PagedParagraph>(kind.variant) ||
        std::holds_alternative<MathBody>(kind.variant))
        collapse_space_runs(state.output, 0);
    return std::move(state.output);
}

// ---- Space collapsing ----------------------------------------------------

namespace {
// Spaces next to such a pair vanish on both sides: at a line break, at fractional spacing, and at
// weak spacing, where the style chain decides if the element sets nothing.
bool collapses_like_linebreak(const RealizedPair& pair) {
    if (content_is<LinebreakElem>(*pair.content)) return true;
    const HElem* h = content_as<HElem>(*pair.content);
    if (!h) return false;
    if (h->amount.is_fractional()) return true;
    return h->weak.is_set() ? h->weak.get()
                            : style_get_typed<bool>(pair.chain, HElem::record(), 1, false);
}
}  // namespace

// Works in place from `start` on, with `write` never ahead of `read`. In the collapsing state a
// space is dropped, in the supporting state it is kept for now, and while pending a further one is
// dropped. At the beginning and the end of the range no space survives.
void collapse_space_runs(std::vector<RealizedPair>& output, std::size_t start) {
    enum class Space { collapsing, supporting, pending };
    Space state = Space::collapsing;
    std::size_t pending = 0;
    std::size_t write = start;
    auto drop_pending = [&] {
        // Closes the gap by moving everything written after the pending space one place down.
        // Those pairs are tags or firm spacing, which do not decide about the space.
        std::move(output.begin() + static_cast<std::ptrdiff_t>(pending + 1),
                  output.begin() + static_cast<std::ptrdiff_t>(write),
                  output.begin() + static_cast<std::ptrdiff_t>(pending));
        --write;
    };
    for (std::size_t read = start; read < output.size(); ++read) {
        RealizedPair pair = output[read];
        const Content& c = *pair.content;
        // Tags are invisible and leave the state alone. Space, tag, space therefore still counts
        // as one run and keeps only the first space.
        if (is_tag_element(c)) {
            output[write++] = pair;
        } else if (content_is<SpaceElem>(c)) {
            if (state != Space::supporting) continue;
            pending = write;
            output[write++] = pair;
            state = Space::pending;
        } else if (collapses_like_linebreak(pair)) {
            // For text, space, tag, linebreak the pending space at index 1 is removed, the tag
            // moves there, and the break is written at index 2.
            if (state == Space::pending) drop_pending();
            output[write++] = pair;
            state = Space::collapsing;
        } else if (content_is<HElem>(c)) {
            // Firm spacing keeps the state as it is: it neither supports a space at the beginning
            // nor removes a pending one before it.
            output[write++] = pair;
        } else {
            output[write++] = pair;
            // Ordinary content confirms a pending space, which stays where it was written.
            state = Space::supporting;
        }
    }
    if (state == Space::pending) drop_pending();
    output.resize(write);
}

}  // namespace quorel::realize
