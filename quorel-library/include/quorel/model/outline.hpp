#pragma once
// Tables of contents: `outline` (lists the elements a selector matches),
// `outline.entry` (one listed element: its prefix, body, fill and page) and
// the internal `prefix-info`, with which the entries of one outline publish
// the widths of their prefixes so that the next layout pass aligns them.
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include <absl/container/inlined_vector.h>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/query/tracked_index.hpp"

namespace quorel {

// How entries are indented by level: a length per level, or a function of
// the level (0 for the top level).
using OutlineIndent = std::variant<Relative, Function>;

struct OutlineElem {
    static constexpr ElementInfo info{
        "outline", "Outline",
        "A table of contents, figures, or other elements.\n\nThis function generates a list of all "
        "occurrences of an element in the document, up to a given depth.",
        "OutlineElem"};
    Settable<Smart<std::optional<Content>>> title;
    Settable<LocatableSelector> target;
    Settable<std::optional<PositiveInt>> depth;
    Settable<Smart<OutlineIndent>> indent;
    static constexpr auto fields();
    static Scope scope();
    static SharedString local_name(std::string_view lang, std::optional<std::string_view> region);
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

struct OutlineEntryElem {
    static constexpr ElementInfo info{"entry", "Outline Entry",
                                      "Represents an entry line in an outline.", "OutlineEntry"};
    PositiveInt level{1};
    Content element;
    Settable<std::optional<Content>> fill;
    // Past the field table, a style-only property: the outline being shown,
    // which only the outline's own styles set.
    static constexpr FieldId enclosing_outline_field = 3;
    static constexpr auto fields();
    static Scope scope();
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// What one entry with a prefix reported: its level and its prefix's width
// plus the gap. Occupies no space.
struct PrefixInfoElem {
    static constexpr ElementInfo info{"prefix-info", "Prefix Info",
                                      "The width of an outline entry's prefix.", "PrefixInfo"};
    static constexpr bool internal = true;
    Location key;
    Settable<uint64_t> level;
    Settable<Length> inset;
    static constexpr auto fields();
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The heading above the entries; nothing for `title: none`.
std::optional<Content> show_outline(const Content& outline, const StyleChain& styles);

// One entry per element the target matches (from the previous pass), in
// document order, without those not outlined or deeper than `depth`.
// "cannot outline …" for an element that cannot be listed.
DiagResult<std::vector<Content>> outline_entries(const Content& outline, PassContext& engine,
                                                 const StyleChain& styles);

// The nested form: an entry goes under the last entry of a lower level,
// unless an element left out in between ended that nesting.
struct EntryTreeNode {
    Content entry;
    uint64_t level = 1;
    std::vector<EntryTreeNode> children;
};
DiagResult<std::vector<EntryTreeNode>> outline_entry_tree(const Content& outline,
                                                          PassContext& engine,
                                                          const StyleChain& styles);

// Unnumbered, unlisted headings, ragged paragraphs spaced by their
// leading, and this outline for the entries to find.
Styles outline_show_set(const Content& content, const StyleChain& styles);

// The widest inset reported per level (index level − 1) by the entries of
// the outline at `outline_location` in the previous pass.
// Memoised on the index and the location: all entries of one outline share
// one query per pass.
using PrefixWidths = absl::InlinedVector<std::optional<AbsoluteLength>, 4>;
PrefixWidths prefix_widths_by_level(const TrackedIntrospector& introspector,
                                    Location outline_location);
// How often the query ran in this process (for tests).
uint64_t prefix_width_query_runs();

// The operations behind the entry's methods. `styles` are those of the
// calling context; `span` is where errors point. The prefix and the page ask
// the context for its styles only after the element's numbering and
// location, so an unnumbered prefix needs no context.
HintedMessageResult<Location> outline_entry_location(const OutlineEntryElem& entry);
MessageResult<Content> outline_entry_body(const OutlineEntryElem& entry);
DiagResult<std::optional<Content>> outline_entry_prefix(const OutlineEntryElem& entry,
                                                        PassContext& engine, const Context& context,
                                                        NodeSpan span);
DiagResult<Content> outline_entry_page(const OutlineEntryElem& entry, PassContext& engine,
                                       const Context& context, NodeSpan span);
// The body, the fill between shared spaces (or a 1fr space for none), a word
// joiner and the page.
Content outline_entry_compose(const OutlineEntryElem& entry, const StyleChain& styles, Content body,
                              Content page, NodeSpan span);
// The entry's line in a block inset by its level, the prefix hanging so that
// the bodies of one level align.
DiagResult<Content> outline_entry_indented(const OutlineEntryElem& entry, PassContext& engine,
                                           const StyleChain& styles, std::optional<Content> prefix,
                                           Content inner, Length gap, NodeSpan span);

}  // namespace quorel
