/*
 * Checks the direct children of one structure element against the kinds its own kind allows and
 * reports breaches as diagnostics. The flat pool is walked once: disallowed elements are reported
 * as they are met, while captions and loose leaves are noted and judged after the walk. Deeper
 * descendants are skipped, so each element needs its own call.
 */
#include "tags/resolve/nesting.hpp"

#include <string>

#include "tags/groups.hpp"
#include "util.hpp"

namespace quorel::pdf::tags {

namespace {

using S = StructureKind;

struct Rule {
    std::vector<S> allowed;
    bool caption = false;  // one caption is allowed
};

// None means the kind is unrestricted, and the check returns without looking at its children.
std::optional<Rule> rule_of(S kind) {
    switch (kind) {
        case S::Toc:
            return Rule{{S::Toc, S::Toci}};
        case S::Toci:
            return Rule{{S::Toc, S::P, S::Lbl, S::Reference, S::NonStruct}};
        case S::L:
            return Rule{{S::L, S::LI}, true};
        case S::LI:
            return Rule{{S::Lbl, S::LBody}};
        case S::Table:
            return Rule{{S::TR, S::THead, S::TBody, S::TFoot}, true};
        case S::TR:
            return Rule{{S::TH, S::TD}};
        case S::THead:
        case S::TBody:
        case S::TFoot:
            return Rule{{S::TR}};
        default:
            return std::nullopt;
    }
}

NodeSpan span_of(const std::optional<uint64_t>& location) {
    return location ? NodeSpan{*location} : NodeSpan::detached();
}

}  // namespace

void check_structure_nesting(std::vector<Diagnostic>& errors, PdfValidator validator,
                             const pdfw::StructurePool& pool, std::size_t element) {
    const pdfw::StructEntry& tag = pool.entries[element];
    const std::optional<Rule> rule = rule_of(tag.kind);
    if (!rule) return;
    const std::string parent(structure_kind_name(tag.kind));
    const std::string message =
        std::string(pdf_validator_name(validator)) + " error: invalid " + parent + " structure";
    const NodeSpan parent_span = span_of(tag.location_or_none());
    bool leaf = false;
    std::vector<NodeSpan> captions;
    // The size counts the entries below the element at every depth, so it must be final here. For
    // element 10 of size 5 the walk covers entries 11 to 15; a child at 11 of size 2 is followed
    // by its sibling at 14.
    const std::size_t end = element + 1 + tag.size;
    for (std::size_t i = element + 1; i < end;) {
        const pdfw::StructEntry& child = pool.entries[i];
        if (child.type != pdfw::StructEntry::Type::Element) {
            leaf = true;
            ++i;
            continue;
        }
        i += 1 + child.size;
        const pdfw::StructEntry* node = &child;
        bool allowed = false;
        for (S kind : rule->allowed) allowed = allowed || kind == node->kind;
        if (allowed) continue;
        // Under a kind without the caption flag, such as Toc, a caption falls through and is
        // reported as disallowed.
        if (rule->caption && node->kind == S::Caption) {
            captions.push_back(span_of(node->location_or_none()));
            continue;
        }
        // A child without a usable location is reported at its parent's.
        const NodeSpan at = node->has_location && !span_of(node->location_or_none()).is_detached()
                                ? span_of(node->location_or_none())
                                : parent_span;
        const std::string hint =
            parent + " may not contain " + std::string(structure_kind_name(node->kind));
        errors.push_back(
            hinted_diagnostic(message, {hint, "this is probably caused by a show rule"}, at));
    }
    if (captions.size() >= 2) {
        const std::string hint = parent + " may not contain multiple caption (Caption) tags";
        // Three located captions give three errors, one at each; if even one has no location, a
        // single error at the parent stands for all.
        bool detached = false;
        for (const NodeSpan& span : captions) detached = detached || span.is_detached();
        auto add = [&](NodeSpan at) {
            errors.push_back(
                hinted_diagnostic(message, {hint, "avoid manually calling `figure.caption`"}, at));
        };
        if (detached) {
            add(parent_span);
        } else {
            for (const NodeSpan& span : captions) add(span);
        }
    }
    // One error covers all loose leaves, however many were met.
    if (leaf)
        errors.push_back(hinted_diagnostic(message,
                                           {parent + " may not contain marked content directly",
                                            "this is probably caused by a show rule"},
                                           parent_span));
}

}  // namespace quorel::pdf::tags
