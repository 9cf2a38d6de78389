// What an outline lists and how its entries are composed: the listed
// elements and their tree, the title, the prefix widths by level, and an
// entry's location, body, prefix, page and indented form (the elements
// themselves are defined in outline.cpp).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "model/outline_fields.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/context.hpp"
#include "quorel/foundations/library_routines.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/model/heading.hpp"
#include "quorel/model/numbering.hpp"
#include "quorel/model/referenceable.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/pdf/marker_tag.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/query/query_functions.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/text/text_direction.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

namespace {

// Turns the elements matched by an outline's target into entries, and turns an entry into its
// displayed form. One listing step serves both the flat list and the tree, and keeps unlisted
// elements because the tree needs their levels. Indented entries cooperate through the document:
// an entry with a prefix places a hidden record of its prefix width, and prefix_widths_by_level
// reads the records of the same outline back through the introspector. Entries on one level can
// thus align although they are built separately. Levels start at 1, which the indexing by level -
// 1 depends on.
const OutlineSourceCapability* outline_source_of(const Content& element) {
    return static_cast<const OutlineSourceCapability*>(
        element.element().capability(capability::outline_source));
}

SharedString cannot_outline(const Content& element) {
    return SharedString("cannot outline " + std::string(element.element().name));
}

// Em parts are resolved against the text size in the styles, so 1.2em at a 10pt text size gives
// 12pt. An infinite or NaN result becomes zero, which keeps it out of the sums and differences
// taken later.
AbsoluteLength resolved(const Length& length, const StyleChain& styles) {
    const double raw = length.to_absolute([&] { return text_size_in(styles); }).abs.to_raw();
    return AbsoluteLength::raw(std::isfinite(raw) ? raw : 0.0);
}

Content spacing_h(AbsoluteLength amount) {
    HElem h;
    h.amount = Spacing::rel(Relative::from_length(Length::from_abs(amount)));
    return make_content(std::move(h));
}

Content detached_text(const char* text) {
    return text_content_from_string(SharedString(text));
}

// Every matched element with its entry, its level and whether it is listed.
struct ListedItem {
    Content entry;
    uint64_t level;
    // Unlisted items are kept with this flag off, because outline_entry_tree uses their levels to
    // decide where the next listed entry belongs.
    bool included;
};

// Runs the target query and wraps the matches in query order. A single match that cannot be
// outlined fails the whole call, even if the depth limit would have left it out.
DiagResult<std::vector<ListedItem>> listed_items(const Content& outline, PassContext& engine,
                                                 const StyleChain& styles) {
    const OutlineElem& e = *content_as<OutlineElem>(outline);
    const LocatableSelector target = resolved_field<OutlineElem, outline_field::target>(e, styles);
    const std::optional<PositiveInt> depth =
        resolved_field<OutlineElem, outline_field::depth>(e, styles);
    std::vector<ListedItem> items;
    for (const Content& element :
         introspector_query(engine_introspector(engine), target.selector)) {
        const OutlineSourceCapability* source = outline_source_of(element);
        if (!source) return error_at_span(outline.span(), cannot_outline(element));
        const uint64_t level = source->level(element);
        OutlineEntryElem entry;
        entry.level = PositiveInt{level};
        entry.element = element;
        Content made = make_content(std::move(entry));
        // Entries have no source text of their own, so they take the span of the outline that
        // produced them.
        made.set_span(outline.span());
        // The element must allow being outlined and lie within the depth. With a depth of 2, a
        // level 3 element is not included; with no depth set, the level does not matter.
        const bool included = source->outlined(element) && (!depth || level <= depth->value);
        items.push_back({std::move(made), level, included});
    }
    return items;
}

}  // namespace

// Built on first use and then shared. NoDestructor keeps the content from being destroyed at
// program exit, so the returned reference stays valid.
const Content& default_outline_fill() {
    static NoDestructor<Content> fill([] {
        RepeatElem repeat;
        repeat.body = detached_text(".");
        repeat.gap.set(Length::ems(0.15));
        return make_content(std::move(repeat));
    }());
    return *fill;
}

// Shows the title only; the entries come from the functions below. The language and region of the
// styles are passed along with the term key "outline" for a title that is not given explicitly.
std::optional<Content> show_outline(const Content& outline, const StyleChain& styles) {
    const Smart<std::optional<Content>> title = resolved_field<OutlineElem, outline_field::title>(
        *content_as<OutlineElem>(outline), styles);
    const auto lang_region = styles_lang_region(styles);
    return title_heading(title, "outline", lang_region.lang, lang_region.region, outline.span());
}

DiagResult<std::vector<Content>> outline_entries(const Content& outline, PassContext& engine,
                                                 const StyleChain& styles) {
    std::vector<Content> entries;
    for (ListedItem& item : QTRY(listed_items(outline, engine, styles)))
        if (item.included) entries.push_back(std::move(item.entry));
    return entries;
}

// Nests the flat list by level. After levels 1, 3 and 2, both the 3 and the 2 are children of the
// 1, since the 3 is not below the 2. A skipped level therefore creates no empty node.
DiagResult<std::vector<EntryTreeNode>> outline_entry_tree(const Content& outline,
                                                          PassContext& engine,
                                                          const StyleChain& styles) {
    std::vector<EntryTreeNode> root;
    // The lowest level among the unlisted items seen since the last listed one.
    std::optional<uint64_t> pending;
    for (ListedItem& item : QTRY(listed_items(outline, engine, styles))) {
        if (!item.included) {
            pending = pending ? std::min(*pending, item.level) : item.level;
            continue;
        }
        // An unlisted item still closes the branches it would have ended. For a listed level 1, an
        // unlisted level 1 and a listed level 2, the target is min(1, 2) = 1, so the last entry
        // goes to the root and not under the first, whose section it is not part of.
        const uint64_t target = pending ? std::min(*pending, item.level) : item.level;
        // The descent follows the last node of each list while its level is below the target. It
        // starts again from the root for each item, because a push_back can move nodes and leave
        // older pointers dangling.
        std::vector<EntryTreeNode>* list = &root;
        while (!list->empty() && list->back().level < target) list = &list->back().children;
        list->push_back({std::move(item.entry), item.level, {}});
        // The gap has been accounted for; keeping it would also pull later entries up.
        pending.reset();
    }
    return root;
}

namespace {

// Counts actual queries, not calls: it grows only inside the cached computation, so calls answered
// from the cache leave it unchanged.
std::atomic<uint64_t> prefix_width_runs{0};

}  // namespace

// Returns the widest prefix inset for each level, with level n at index n - 1. A level without a
// record stays empty, and the list ends at the deepest recorded level, so readers have to check
// both the size and the slot.
PrefixWidths prefix_widths_by_level(const TrackedIntrospector& introspector,
                                    Location outline_location) {
    // Every entry of an outline asks; one query per pass serves them all.
    static NoDestructor<MemoCache<PrefixWidths, TrackedIntrospector>> cache;
    // The outline's location is the key, which keeps the widths of several outlines in one
    // document apart.
    Hasher128 key;
    key.write_hash(outline_location);
    return cache->call(
        key.finish128(),
        [&](const TrackedIntrospector& tracked) {
            prefix_width_runs.fetch_add(1, std::memory_order_relaxed);
            // Matches only the records that entries of this outline left behind, as their key
            // field holds its location.
            FieldFilter filter;
            filter.push_back(
                FieldCondition{outline_field::prefix_key, location_into_value(outline_location)});
            const Selector selector = Selector::elem(PrefixInfoElem::record(), std::move(filter));
            PrefixWidths widths;
            for (const Content& found : introspector_query(tracked, selector)) {
                const PrefixInfoElem& info = *content_as<PrefixInfoElem>(found);
                const uint64_t level = info.level.is_set() ? info.level.get() : 1;
                // Reading only the absolute part is enough, because outline_entry_indented writes
                // the inset with from_abs after resolving the gap.
                const AbsoluteLength inset =
                    info.inset.is_set() ? info.inset.get().abs : AbsoluteLength();
                // Records may arrive in any level order. If level 3 comes first, the list grows to
                // three slots, of which the first two are still empty.
                if (widths.size() < level) widths.resize(level);
                std::optional<AbsoluteLength>& slot = widths[level - 1];
                // Keeps the maximum: insets of 12pt and 18pt on level 2 leave 18pt at index 1.
                slot = slot ? std::max(*slot, inset) : inset;
            }
            return widths;
        },
        introspector);
}

uint64_t prefix_width_query_runs() {
    return prefix_width_runs.load(std::memory_order_relaxed);
}

// Distinguishes two failures. An element that could be outlined but was never placed gets an error
// with a hint about show rules, while one that cannot be outlined gets the general message.
HintedMessageResult<Location> outline_entry_location(const OutlineEntryElem& entry) {
    if (std::optional<Location> location = content_location(entry.element)) return *location;
    if (outline_source_of(entry.element)) {
        HintedMessage message;
        message.push_back(
            SharedString(std::string(entry.element.element().name) + " must have a location"));
        message.push_back(
            SharedString("try using a show rule to customize the outline.entry instead"));
        return std::unexpected(std::move(message));
    }
    HintedMessage message;
    message.push_back(cannot_outline(entry.element));
    return std::unexpected(std::move(message));
}

// Needs no location, so it also works for an element that has not been placed in the document.
MessageResult<Content> outline_entry_body(const OutlineEntryElem& entry) {
    const OutlineSourceCapability* source = outline_source_of(entry.element);
    if (!source) return std::unexpected(cannot_outline(entry.element));
    return source->body(entry.element);
}

DiagResult<std::optional<Content>> outline_entry_prefix(const OutlineEntryElem& entry,
                                                        PassContext& engine, const Context& context,
                                                        NodeSpan span) {
    const OutlineSourceCapability* source = outline_source_of(entry.element);
    if (!source) return error_at_span(span, cannot_outline(entry.element));
    const std::optional<NumberingSpec> numbering = source->numbering(entry.element);
    // Leaves before the location and context are asked for, so an unnumbered element yields no
    // prefix instead of an error about either of them.
    if (!numbering) return std::optional<Content>();
    const Location location = QTRY(hinted_result_at_span(outline_entry_location(entry), span));
    const StyleChain styles = QTRY(hinted_result_at_span(context_styles(context), span));
    // The counter is evaluated at the element's location, so the number is the one in force there
    // and not at the outline.
    Content number =
        QTRY(source->counter(entry.element).display_at(engine, location, styles, *numbering));
    return std::optional<Content>(source->prefix(entry.element, number));
}

DiagResult<Content> outline_entry_page(const OutlineEntryElem& entry, PassContext& engine,
                                       const Context& context, NodeSpan span) {
    const Location location = QTRY(hinted_result_at_span(outline_entry_location(entry), span));
    const StyleChain styles = QTRY(hinted_result_at_span(context_styles(context), span));
    // The numbering is that of the page holding the element. Where that page has none, the pattern
    // "1" is used, so an entry still shows a number.
    std::optional<NumberingSpec> numbering =
        introspector_page_numbering(engine_introspector(engine), location);
    if (!numbering) numbering = NumberingSpec{*parse_numbering_pattern("1")};
    return Counter(CounterKey::page()).display_at(engine, location, styles, *numbering);
}

// Lays out one line as body, flexible filler, page number. Both kinds of filler take a fraction of
// the free width, which pushes the page number to the far end.
Content outline_entry_compose(const OutlineEntryElem& entry, const StyleChain& styles, Content body,
                              Content page, NodeSpan span) {
    std::vector<Content> items;
    // U+202B opens a right-to-left embedding and U+202C closes it. The body is wrapped in the pair
    // so that its direction holds apart from the filler and the number; the two characters have to
    // stay balanced.
    if (text_dir_or_lang_dir(text_dir_in(styles), styles) == Direction::RTL) {
        items.push_back(detached_text("\u202B"));
        items.push_back(std::move(body));
        items.push_back(detached_text("\u202C"));
    } else {
        items.push_back(std::move(body));
    }
    const std::optional<Content> fill =
        resolved_field<OutlineEntryElem, outline_field::fill>(entry, styles);
    if (fill) {
        BoxElem box;
        // The one-fraction width gives the box the space left on the line, and the fill is laid
        // out inside it.
        box.width.set(SizeSpec::fr(Fraction::one()));
        box.body.set(std::optional<Content>(*fill));
        Content boxed = make_content(std::move(box));
        boxed.set_span(span);
        items.push_back(space_shared());
        items.push_back(std::move(boxed));
        items.push_back(space_shared());
    } else {
        // Without a fill, an empty fractional space does the same pushing.
        HElem h;
        h.amount = Spacing::fr(Fraction::one());
        Content made = make_content(std::move(h));
        made.set_span(span);
        items.push_back(std::move(made));
    }
    // U+2060 is a zero-width word joiner that forbids a line break on either side, so the page
    // number cannot wrap away from the filler before it.
    items.push_back(detached_text("\u2060"));
    items.push_back(std::move(page));
    return sequence_from_items(std::move(items));
}

// Places the entry in a block inset by the indentation of its level plus a hanging part for the
// prefix. The prefix is pulled back into the hanging part, so the inner content and its wrapped
// lines share one edge.
DiagResult<Content> outline_entry_indented(const OutlineEntryElem& entry, PassContext& engine,
                                           const StyleChain& styles, std::optional<Content> prefix,
                                           Content inner, Length gap, NodeSpan span) {
    // A property that was never set and one that holds no content are folded into the same empty
    // result.
    const std::optional<Content> outline =
        style_find_typed<std::optional<Content>>(styles, OutlineEntryElem::record(),
                                                 outline_field::enclosing)
            .value_or(std::nullopt);
    if (!outline)
        return error_at_span(span, SharedString("must be called within the context of an outline"));
    // The location identifies the outline in the prefix records and serves as the base locator for
    // measuring, so an outline without one is of no use here.
    const std::optional<Location> outline_location = content_location(*outline);
    if (!outline_location)
        return error_at_span(span, SharedString("must be called within the context of an outline"));

    std::optional<AbsoluteLength> prefix_width;
    AbsoluteLength prefix_inset;
    if (prefix) {
        if (!engine.routines || !engine.routines->layout_frame)
            return error_at_span(span, SharedString("outline entries cannot be measured here"));
        // The region is unbounded, so the prefix is not wrapped and its frame has its natural
        // width.
        const LayoutRegion region{{AbsoluteLength::inf(), AbsoluteLength::inf()}, {false, false}};
        Frame frame = QTRY(engine.routines->layout_frame(
            engine, *prefix, Locator{*outline_location, nullptr}, styles, region));
        prefix_width = frame.width();
        // A prefix 14pt wide with a gap of 0.5em at a 10pt text size gives an inset of 19pt.
        prefix_inset = *prefix_width + resolved(gap, styles);
    }

    // The indent belongs to the outline, not to the entry, and is therefore read from the
    // enclosing element found above.
    const Smart<OutlineIndent> indent = resolved_field<OutlineElem, outline_field::indent>(
        *content_as<OutlineElem>(*outline), styles);
    const uint64_t level = entry.level.value;
    Relative base;
    std::optional<AbsoluteLength> hang;
    // Automatic indentation lines an entry up with the content of the levels above it. With widths
    // of 12pt and 18pt on levels 1 and 2, a level 3 entry starts at 30pt.
    if (indent.is_auto()) {
        const PrefixWidths widths =
            prefix_widths_by_level(engine_introspector(engine), *outline_location);
        const AbsoluteLength fallback = resolved(Length::ems(1.2), styles);
        auto get = [&](uint64_t i) {
            // Covers levels beyond the end of the list as well as empty slots within it, so a
            // level whose entries have no prefix still counts as 1.2em.
            return i < widths.size() && widths[i] ? *widths[i] : fallback;
        };
        AbsoluteLength sum;
        for (uint64_t i = 0; i + 1 < level; ++i) sum = sum + get(i);
        base = Relative::from_length(Length::from_abs(sum));
        // The entry's own inset takes part in the maximum because the recorded widths may lack it
        // or be smaller. The hang is thus never narrower than the prefix plus its gap.
        if (prefix) hang = std::max(prefix_inset, get(level - 1));
    } else if (const Relative* step = std::get_if<Relative>(&*indent.custom)) {
        // The first level is not indented, so a step of 1em puts level 3 at 2em.
        const double n = double(level - 1);
        // An infinite step times zero is NaN, which is turned into zero so that the first level
        // stays at the margin.
        auto clean = [](double v) { return std::isnan(v) ? 0.0 : v; };
        base.ratio = Ratio::from(clean(step->ratio.get() * n));
        base.length.abs = AbsoluteLength::raw(clean(step->length.abs.to_raw() * n));
        base.length.em = EmLength::from(clean(step->length.em.get() * n));
        if (prefix) hang = prefix_inset;
    } else {
        SharedVector<ArgumentItem> items;
        // The function receives the level counted from zero, so a level 1 entry passes 0.
        items.push_back(ArgumentItem{std::nullopt, Value(int64_t(level - 1)), span, span});
        Value result = QTRY(call_function(std::get<Function>(*indent.custom), engine,
                                          Context{std::nullopt, styles},
                                          Arguments::from_items(span, std::move(items))));
        // The result must cast to a relative length; anything else is reported at the span of the
        // call.
        base = QTRY(hinted_result_at_span(cast_relative_length(std::move(result)), span));
        if (prefix) hang = prefix_inset;
    }

    Content body = std::move(inner);
    if (prefix) {
        std::vector<Content> items;
        // Only automatic indentation reads the recorded widths, so the other modes leave no
        // record.
        if (indent.is_auto()) {
            PrefixInfoElem info;
            info.key = *outline_location;
            info.level.set(level);
            // Records the entry's own inset and not the hang. The hang already includes the
            // level's maximum, and writing that back would keep a column wide after its widest
            // prefix had gone.
            info.inset.set(Length::from_abs(prefix_inset));
            items.push_back(make_content(std::move(info)));
        }
        // Steps back by the hang, so the prefix starts at the base indentation. With a hang of
        // 20pt and a prefix of 12pt, the line moves by -20, 12 and then 8, and the inner content
        // begins exactly at the block's inset. The hang is set in all three branches above
        // whenever there is a prefix.
        items.push_back(spacing_h(AbsoluteLength::raw(-hang->to_raw())));
        // Read before the prefix is moved into the marker, then put back on the marked content.
        const NodeSpan prefix_span = prefix->span();
        Content marked = pdf_marker(std::move(*prefix), PdfMarkerTagKind::Label);
        marked.set_span(prefix_span);
        items.push_back(std::move(marked));
        items.push_back(spacing_h(*hang - *prefix_width));
        items.push_back(std::move(body));
        body = sequence_from_items(std::move(items));
    }

    Relative start = base;
    // Without a prefix there is no hang, and the inner content starts at the base itself.
    if (hang) start.length.abs = start.length.abs + *hang;
    // Adding infinities of opposite sign gives NaN, which would otherwise end up in the block's
    // inset.
    if (std::isnan(start.length.abs.to_raw())) start.length.abs = AbsoluteLength();
    SidesRel inset;
    // The inset goes on the side where text starts, so right-to-left outlines are indented from
    // the right.
    switch (text_dir_or_lang_dir(text_dir_in(styles), styles)) {
        case Direction::LTR:
            inset.left = start;
            break;
        case Direction::RTL:
            inset.right = start;
            break;
        case Direction::TTB:
            inset.top = start;
            break;
        case Direction::BTT:
            inset.bottom = start;
            break;
    }
    BlockElem block;
    block.inset.set(inset);
    block.body.set(BlockBody{std::move(body)});
    Content made = make_content(std::move(block));
    made.set_span(span);
    return made;
}

}  // namespace quorel
