/*
 * Turns the document's headings into named destinations and into a nested bookmark outline, both
 * starting from the same introspector query. collect_named_destinations fills the map that link
 * targets are looked up in, so it has to run before links are resolved and after the page index
 * map is filled. build_outline makes a record of every heading, lets nest_bookmarks arrange the
 * records as a tree of indices, and then turns that tree into outline items from the last node to
 * the first.
 */
#include "outline.hpp"

#include <optional>
#include <string>
#include <unordered_set>

#include "link.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/layout/page_ranges.hpp"
#include "quorel/model/heading.hpp"

namespace quorel::pdf {

namespace {

ContentList document_headings(const ExportContext& context) {
    return context.document.introspector.query(Selector::elem(HeadingElem::record()));
}

}  // namespace

std::vector<std::pair<Location, Label>> heading_destination_candidates(
    const ContentList& headings) {
    std::vector<std::pair<Location, Label>> out;
    // Labels are compared by their interned value, so no text is resolved until a destination is
    // made.
    std::unordered_set<uint64_t> taken;
    for (const Content& heading : headings) {
        const std::optional<Label> label = content_label(heading);
        const std::optional<Location> location = content_location(heading);
        if (!label || !location) continue;
        // The insertion both tests and reserves the label. Pages are looked up only by the caller,
        // so the first located heading holds its label even where its page is not exported.
        if (!taken.insert(label->name.value()).second) continue;
        out.emplace_back(*location, *label);
    }
    return out;
}

void collect_named_destinations(ExportContext& context) {
    for (const auto& [location, label] :
         heading_destination_candidates(document_headings(context))) {
        const PagePosition position = context.document.introspector.position(location);
        if (auto destination = position_destination(context.page_index_map, position))
            context.named_destinations.emplace(
                location, NamedHeadingDestination{label.name.resolve().str(), *destination});
    }
}

// Keeps the path from a root to the latest node and cuts it back before each new one. Levels 1, 2,
// 3, 2 give one root with two children, the first of which has a child. Each node joins the path
// once and leaves it at most once, so the work grows linearly with the records.
BookmarkTree nest_bookmarks(const std::vector<BookmarkRecord>& records) {
    BookmarkTree tree;
    // The last node of each level of the tree's right edge, top first. Its
    // levels grow strictly downwards, so the walk down from the roots stops
    // where the edge is cut back to.
    std::vector<std::size_t> edge;
    // The smallest level among the headings left out since the last bookmarked one; empty where
    // there were none.
    std::optional<uint64_t> skipped;
    for (const BookmarkRecord& record : records) {
        if (!record.bookmarked) {
            skipped = skipped ? std::min(*skipped, record.level) : record.level;
            continue;
        }
        // Take levels 1 and 2 bookmarked, another 2 left out, then a bookmarked 3. The bound is 2,
        // so the earlier level 2 leaves the path and the 3 goes below the 1. With its own level as
        // the bound it would land under a section it is not part of.
        const uint64_t bound = skipped ? std::min(*skipped, record.level) : record.level;
        while (!edge.empty() && tree.nodes[edge.back()].level >= bound) edge.pop_back();
        const std::size_t index = tree.nodes.size();
        tree.nodes.push_back({record.heading, record.level, {}});
        if (edge.empty()) {
            tree.roots.push_back(index);
        } else {
            tree.nodes[edge.back()].children.push_back(index);
        }
        edge.push_back(index);
        skipped.reset();
    }
    return tree;
}

std::vector<pdfw::OutlineItem> build_outline(const ExportContext& context) {
    const Introspector& introspector = context.document.introspector;
    const ContentList headings = document_headings(context);
    const auto& ranges = context.options.page_ranges;
    std::vector<BookmarkRecord> records;
    records.reserve(headings.size());
    // Headings that get no bookmark are recorded too, because they limit how deep later ones may
    // nest.
    for (std::size_t i = 0; i < headings.size(); ++i) {
        const HeadingElem& heading = *content_as<HeadingElem>(headings[i]);
        bool bookmarked = heading_bookmarked(heading, StyleChain{});
        if (bookmarked && ranges) {
            const std::optional<Location> location = content_location(headings[i]);
            // The page is looked up only where ranges could still exclude the heading; one without
            // a location counts as being on page 1.
            const std::size_t page = location ? introspector.page(*location) : 1;
            bookmarked = page_ranges_include(*ranges, page);
        }
        records.push_back({i, heading_resolved_level(heading, StyleChain{}), bookmarked});
    }
    const BookmarkTree tree = nest_bookmarks(records);

    // Children come after their parent, so going backwards finishes every
    // child before its parent takes it: no recursion however deep the tree.
    std::vector<std::optional<pdfw::OutlineItem>> items(tree.nodes.size());
    for (std::size_t n = tree.nodes.size(); n-- > 0;) {
        const BookmarkTree::Node& node = tree.nodes[n];
        const Content& content = headings[node.heading];
        const std::optional<Location> location = content_location(content);
        const PagePosition position = location ? introspector.position(*location) : PagePosition{};
        std::optional<pdfw::XyzDestination> destination =
            position_destination(context.page_index_map, position);
        // The slot stays empty, so the parent passes over it. Children already built are then
        // taken by nobody, which leaves out the whole branch.
        if (!destination) continue;
        pdfw::OutlineItem item;
        item.title = std::string(heading_bookmark_title(*content_as<HeadingElem>(content)).view());
        item.destination = *destination;
        // Node indices are stored in document order, so the children come out in reading order
        // although the nodes are finished backwards.
        for (std::size_t child : node.children)
            if (items[child]) item.children.push_back(std::move(*items[child]));
        items[n] = std::move(item);
    }
    std::vector<pdfw::OutlineItem> outline;
    for (std::size_t root : tree.roots)
        if (items[root]) outline.push_back(std::move(*items[root]));
    return outline;
}

}  // namespace quorel::pdf
