// Style lists, show rules and the walks over style chains.
#include <absl/container/inlined_vector.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/messages.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {

// Show rules.

ShowRuleRef::ShowRuleRef(Rc<ShowRule> rule) noexcept : rule_(std::move(rule)) {}
ShowRuleRef::ShowRuleRef(const ShowRuleRef& other) noexcept = default;
ShowRuleRef::ShowRuleRef(ShowRuleRef&& other) noexcept = default;
// Taking the argument by value lets one body serve copy and move assignment. The copy or move is
// made before the body runs, so assigning a handle to itself works on a separate handle.
ShowRuleRef& ShowRuleRef::operator=(ShowRuleRef other) noexcept {
    rule_ = std::move(other.rule_);
    return *this;
}
ShowRuleRef::~ShowRuleRef() = default;
const ShowRule* ShowRuleRef::get() const noexcept {
    return rule_.get();
}

// Allocates a fresh rule and wraps it in an entry whose outside flag starts off; styles_mark_all
// turns it on later. A rule made without a selector is passed over by find_show_rule.
StyleEntry make_show_rule(std::optional<Selector> selector, ShowTransform transform,
                          NodeSpan span) {
    return StyleEntry(ShowRuleEntry{
        ShowRuleRef(Rc<ShowRule>::make(std::move(selector), std::move(transform), span)), false});
}

// Entries.

Hash128 StyleEntry::hash() const {
    Hash128 known = load_cached_hash128(&hash_);
    // An all-zero hash in the cache slot means nothing has been computed yet. Should an entry
    // really hash to zero, it is hashed again on each call and the result is still right.
    if (!known.is_zero()) return known;
    Hash128 computed = hash_style(*this);
    store_cached_hash128(&hash_, computed);
    return computed;
}

// Gives the element a property sets or a show rule selects. The result is null for a revocation,
// for a rule without a selector and for a rule with any other kind of selector, so callers have to
// test it.
const ElementRecord* style_entry_element(const StyleEntry& entry) {
    if (const StyleProperty* p = entry.property()) return p->element;
    if (const ShowRuleEntry* s = entry.show_rule())
        if (s->rule->selector)
            if (auto* elem = s->rule->selector->get_if<ElemSelector>()) return elem->element;
    return nullptr;
}

NodeSpan style_entry_span(const StyleEntry& entry) {
    if (const StyleProperty* p = entry.property()) return p->span;
    if (const ShowRuleEntry* s = entry.show_rule()) return s->rule->span;
    return NodeSpan::detached();
}

namespace {

std::string_view field_name_of(const ElementRecord& element, uint8_t field) {
    // The reserved label index is tested first so that it is not taken for a position in the
    // element's field list.
    if (field == label_field_index) return "label";
    if (field >= element.fields.size()) return "internal";
    return element.fields[field].name;
}

void debug_function(const Function& function, std::string& out) {
    out += "Func(";
    switch (function.kind()) {
        case FunctionKind::native:
            out += std::get<const NativeFuncRecord*>(function.repr)->name;
            break;
        case FunctionKind::element:
            out += std::get<const ElementRecord*>(function.repr)->name;
            break;
        default:
            out += "..";
    }
    out += ")";
}

}  // namespace

// Prints a property as Set(element.field: value) and a show rule as Show(selector, transform). A
// rule whose transform is a style list calls debug_styles, which comes back here for each nested
// entry.
void debug_style_entry(const StyleEntry& entry, std::string& out) {
    if (const StyleProperty* p = entry.property()) {
        out += "Set(";
        out += p->element->name;
        out += '.';
        out += field_name_of(*p->element, p->field);
        out += ": ";
        p->value.debug(out);
        out += ')';
    } else if (const ShowRuleEntry* s = entry.show_rule()) {
        out += "Show(";
        if (s->rule->selector) {
            debug_selector(*s->rule->selector, out);
            out += ", ";
        }
        const ShowTransform& transform = s->rule->transform;
        if (auto* content = std::get_if<Content>(&transform)) {
            debug_content(*content, out);
        } else if (auto* function = std::get_if<Function>(&transform)) {
            debug_function(*function, out);
        } else {
            out += "Styles ";
            debug_styles(std::get<Styles>(transform), out);
        }
        out += ')';
    } else {
        // Neither a property nor a show rule, so the entry must be a revocation here; the pointer
        // is used without a test.
        out += "RecipeIndex(" + std::to_string(entry.revocation()->index) + ")";
    }
}

// What content_ops declares for lists.

void hash_styles(Hasher128& hasher, const Styles& styles) {
    // Writing the length first keeps the list's end distinct from whatever the caller hashes next.
    hasher.write_length_prefix(styles.entries.size());
    for (const StyleEntry& entry : styles.entries) hasher.write_hash(entry.hash());
}

bool styles_hash_eq(const Styles& a, const Styles& b) {
    if (a.entries.size() != b.entries.size()) return false;
    // Entries are compared by their 128-bit hashes, which StyleEntry::hash caches, so comparing
    // the same lists again need not hash their contents anew. Order matters: the same entries in
    // another order are unequal.
    for (std::size_t i = 0; i < a.entries.size(); ++i)
        if (a.entries[i].hash() != b.entries[i].hash()) return false;
    return true;
}

void debug_styles(const Styles& styles, std::string& out) {
    out += '[';
    for (std::size_t i = 0; i < styles.entries.size(); ++i) {
        if (i) out += ", ";
        debug_style_entry(styles.entries[i], out);
    }
    out += ']';
}

// List operations.

Styles styles_from_one(StyleEntry entry) {
    Styles styles{SharedVector<StyleEntry>::with_capacity(1)};
    styles.entries.push_back(std::move(entry));
    return styles;
}

// Appends source after target, which places its entries further inside. With [a] and [b, c] the
// target becomes [a, b, c].
void extend_style_list(Styles& target, Styles source) {
    if (source.entries.empty()) return;
    // An empty target takes over the source's storage whole, so nothing is copied entry by entry.
    if (target.entries.empty()) {
        target = std::move(source);
        return;
    }
    auto& out = target.entries;
    out.reserve(out.size() + source.entries.size());
    // Entries may be moved out only when no other list holds this storage. A shared list must keep
    // its entries for its other holders, so those are copied.
    if (source.entries.is_unique()) {
        for (StyleEntry& entry : source.entries.make_mut()) out.push_back(std::move(entry));
    } else {
        for (const StyleEntry& entry : source.entries) out.push_back(entry);
    }
}

// Puts outer in front by appending styles to it and then handing the result back. With styles [c]
// and outer [a, b] the result is [a, b, c].
void styles_apply_outer(Styles& styles, Styles outer) {
    extend_style_list(outer, std::move(styles));
    styles = std::move(outer);
}

void styles_insert_front(Styles& styles, StyleEntry entry) {
    // Room for the new entry and the whole old list is set aside at once. The entry goes in first
    // and so ends up as the outermost one.
    auto out = SharedVector<StyleEntry>::with_capacity(styles.entries.size() + 1);
    out.push_back(std::move(entry));
    Styles front{std::move(out)};
    extend_style_list(front, std::move(styles));
    styles = std::move(front);
}

namespace {
template <class F>
void for_each_mut(Styles& styles, F&& f) {
    if (styles.entries.empty()) return;
    for (StyleEntry& entry : styles.entries.make_mut()) f(entry);
}
}  // namespace

// Only properties take the new span; a show rule keeps the one stored in its rule, which other
// entries may share.
void styles_spanned(Styles& styles, NodeSpan span) {
    for_each_mut(styles, [&](StyleEntry& e) {
        if (e.property()) e.property_mut()->span = span;
    });
}

// The flag matters in styles_root, where a property beyond the part shared with the initial styles
// is kept only if it is liftable as well as outside.
void styles_liftable(Styles& styles) {
    for_each_mut(styles, [](StyleEntry& e) {
        if (e.property()) e.property_mut()->liftable = true;
    });
}

// Sets the flag on properties and show rules alike. styles_root drops entries that lack it, and a
// revocation has no such flag to set.
void styles_mark_all(Styles& styles) {
    for_each_mut(styles, [](StyleEntry& e) {
        if (e.property()) e.property_mut()->outside = true;
        if (e.show_rule()) e.show_rule_mut()->outside = true;
    });
}

// Chains.

// The message names the label by the same reserved id the styles use.
static_assert(label_field_index == label_field_id);

void style_property_type_mismatch(const StyleProperty& property) {
    const ElementRecord& element = *property.element;
    // The label index is reserved and exempt from the range check. Any other index past the
    // element's fields is an internal error, raised before the message is put together from the
    // field names.
    if (property.field != label_field_index && property.field >= element.fields.size())
        throw_internal_error("style property names a field the element does not have");
    std::vector<std::string_view> names;
    names.reserve(element.fields.size());
    for (const ElementFieldEntry& entry : element.fields) names.push_back(entry.name);
    std::string value;
    property.value.debug(value);
    style_property_type_mismatch(element.name, property.field, names, value);
}

Styles style_chain_flatten(const StyleChain& chain) {
    std::size_t total = 0;
    // A first pass adds up the lengths so that the result is allocated once, and a chain without
    // entries returns early.
    for (const StyleChain* link = &chain; link; link = link->tail) total += link->len;
    if (total == 0) return Styles{};
    auto out = SharedVector<StyleEntry>::with_capacity(total);
    // Outermost link first; inside a link the list keeps its order.
    std::vector<const StyleChain*> links;
    // The tail pointers lead from the innermost link outwards, so the links are gathered first and
    // then walked backwards. An inner link [c] whose tail holds [a, b] gives [a, b, c].
    for (const StyleChain* link = &chain; link; link = link->tail) links.push_back(link);
    for (auto it = links.rbegin(); it != links.rend(); ++it)
        for (std::size_t i = 0; i < (*it)->len; ++i) out.push_back((*it)->entries[i]);
    return Styles{std::move(out)};
}

// Returns the entries of the links that lie inside the outermost len links. With five links that
// have a list and a len of 3, the two innermost are taken.
Styles style_chain_suffix(const StyleChain& chain, std::size_t len) {
    std::size_t links = 0;
    for (const StyleChain* link = &chain; link; link = link->tail)
        if (link->entries) ++links;
    // This also keeps the unsigned subtraction below from wrapping around when len is larger than
    // the number of links.
    if (len >= links) return Styles{};
    std::size_t take = links - len;
    // The taken links innermost first (a few sit inline), then their lists
    // from the outermost one on, each in its own order.
    absl::InlinedVector<const StyleChain*, 8> taken;
    std::size_t total = 0;
    for (const StyleChain* link = &chain; link && take > 0; link = link->tail) {
        if (!link->entries) continue;
        // A link with a list of length zero still uses up one of the links to take, because the
        // count above included it. Testing the length first would take one link too many from the
        // outer side.
        --take;
        if (link->len == 0) continue;
        taken.push_back(link);
        total += link->len;
    }
    if (total == 0) return Styles{};
    Styles out;
    out.entries.reserve(total);
    for (std::size_t k = taken.size(); k-- > 0;)
        for (std::size_t i = 0; i < taken[k]->len; ++i) out.entries.push_back(taken[k]->entries[i]);
    return out;
}

// Finds what the pairs' common styles add to outer by cutting off the leading entries both have. A
// trunk of [a, b, c] against an outer [a, b] leaves [c]; against [a, x] it leaves [b, c]. If no
// pair counts towards the trunk, the result is empty.
Styles run_styles_beyond_outer(std::span<const ContentWithChain> pairs, const StyleChain& outer) {
    std::optional<StyleChain> trunk = styles_common_trunk(pairs);
    if (!trunk) return Styles{};
    Styles own = style_chain_flatten(*trunk);
    Styles base = style_chain_flatten(outer);
    std::size_t shared = 0;
    while (shared < own.entries.size() && shared < base.entries.size() &&
           own.entries[shared].hash() == base.entries[shared].hash())
        ++shared;
    if (shared == own.entries.size()) return Styles{};
    auto rest = SharedVector<StyleEntry>::with_capacity(own.entries.size() - shared);
    for (std::size_t i = shared; i < own.entries.size(); ++i) rest.push_back(own.entries[i]);
    return Styles{std::move(rest)};
}

bool is_tag_element(const Content& content) {
    return content_is<TagElem>(content);
}

// Tags are left out, so the chain a tag happens to carry cannot shorten the trunk.
std::optional<StyleChain> styles_common_trunk(std::span<const ContentWithChain> pairs) {
    return styles_common_trunk(pairs,
                               [](const Content& content) { return !is_tag_element(content); });
}

// Folds the pairs into the longest chain that is a common outer part of all that count. Each new
// chain is first brought to the same depth as the trunk, then both lose inner links together until
// they are equal. The result is empty only if no pair counts.
std::optional<StyleChain> styles_common_trunk(std::span<const ContentWithChain> pairs,
                                              bool (*counts)(const Content&)) {
    std::optional<StyleChain> trunk;
    std::size_t depth = 0;
    for (const ContentWithChain& pair : pairs) {
        if (!counts(*pair.content)) continue;
        if (!trunk) {
            trunk = pair.chain;
            depth = trunk->link_count();
            continue;
        }
        StyleChain c = pair.chain;
        std::size_t n = c.link_count();
        // At most one of these two loops runs. With a trunk of depth 3 and a chain of depth 5, the
        // chain is popped twice and the trunk stays. depth has to follow each pop of the trunk,
        // since its links are not counted again.
        for (; n < depth; --depth) trunk = trunk->pop();
        for (; n > depth; --n) c = c.pop();
        while (depth > 0 && !(c == *trunk)) {
            c = c.pop();
            trunk = trunk->pop();
            --depth;
        }
    }
    return trunk;
}

// Picks the entries of the common trunk, or of initial if no pair counts, that hold for the whole
// run. A property must be marked outside and also either lie in the prefix shared with initial or
// be liftable. A show rule needs only the outside mark, and revocations are dropped.
Styles styles_root(std::span<const ContentWithChain> pairs, const StyleChain& initial) {
    std::optional<StyleChain> trunk = styles_common_trunk(pairs);
    Styles base = style_chain_flatten(trunk ? *trunk : initial);
    Styles start = style_chain_flatten(initial);
    std::size_t shared = 0;
    while (shared < base.entries.size() && shared < start.entries.size() &&
           base.entries[shared].hash() == start.entries[shared].hash())
        ++shared;
    Styles kept;
    for (std::size_t i = 0; i < base.entries.size(); ++i) {
        const StyleEntry& entry = base.entries[i];
        bool keep = false;
        if (const StyleProperty* p = entry.property()) {
            keep = p->outside && (i < shared || p->liftable);
        } else if (const ShowRuleEntry* s = entry.show_rule()) {
            keep = s->outside;
        }
        if (keep) kept.entries.push_back(entry);
    }
    return kept;
}

// Walks from the innermost rule outwards, gathering matching style-list transforms and the first
// other matching rule that the target is not guarded against. The result points at the rule
// without owning it, so the entry that holds the rule must outlive the match.
ShowRuleMatch find_show_rule(const StyleChain& chain, const Content& target) {
    ShowRuleMatch match;
    // Counted only once a rule that needs its index matches.
    std::optional<std::size_t> total;
    bool prepared = content_is_prepared(target);
    std::size_t position = 0;
    for (const StyleChain* link = &chain; link; link = link->tail) {
        for (std::size_t i = link->len; i-- > 0;) {
            const ShowRuleEntry* entry = link->entries[i].show_rule();
            if (!entry) continue;
            // The position moves on for each show rule, matching or not, because the total below
            // counts them all in the same way.
            std::size_t before = position++;
            const ShowRule& rule = *entry->rule;
            // The selector is given the whole chain rather than the link that holds the rule, so
            // it sees the target's full styles.
            if (!rule.selector || !selector_matches(*rule.selector, target, &chain)) continue;
            if (auto* styles = std::get_if<Styles>(&rule.transform)) {
                // Rules met earlier lie further inside and keep precedence.
                if (!prepared) styles_apply_outer(match.collected, *styles);
                continue;
            }
            // Once a rule is chosen, the walk goes on only to gather style lists from rules
            // further out.
            if (match.rule) continue;
            if (!total) {
                total = 0;
                for (const StyleChain* l = &chain; l; l = l->tail)
                    for (std::size_t k = 0; k < l->len; ++k)
                        if (l->entries[k].show_rule()) ++*total;
            }
            // Indices count from the outermost rule, starting at 1. With three rules the innermost
            // has before = 0 and index 3, the outermost before = 2 and index 1. Rules added
            // further inside raise both numbers alike, so the existing indices stay the same and
            // guards remain valid.
            RecipeIndex index = *total - before;
            // A guarded rule is skipped rather than ending the search, which lets a rule further
            // out apply instead.
            if (content_is_guarded(target, index)) continue;
            match.rule = &rule;
            match.index = index;
            // A prepared element collects no show-set lists, so nothing is left to find.
            if (prepared) return match;
        }
    }
    return match;
}

}  // namespace quorel
