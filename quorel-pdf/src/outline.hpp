#pragma once
// The document's headings in the exported file: the named destinations of
// labelled headings and the bookmark outline.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "pdfw/document.hpp"
#include "quorel/foundations/label.hpp"
#include "quorel/pdf/export_context.hpp"
#include "quorel/query/element_index.hpp"

namespace quorel::pdf {

// The located, labelled headings among `headings` (in document order), the
// first of each label only; a heading without location reserves no label.
std::vector<std::pair<Location, Label>> heading_destination_candidates(const ContentList& headings);

// Fills the context's named destinations: one per candidate heading on an
// exported page, named by its label's text.
void collect_named_destinations(ExportContext& context);

struct BookmarkRecord {
    std::size_t heading = 0;  // an index into the caller's headings
    uint64_t level = 1;
    bool bookmarked = true;
};

// The bookmarked records as a tree, nodes in document order (so a node's
// children come after it). A heading nests below the nearest earlier
// bookmarked one of a smaller level; headings left out in between bound how
// deep the next one may nest.
struct BookmarkTree {
    struct Node {
        std::size_t heading = 0;
        uint64_t level = 1;
        std::vector<std::size_t> children;  // node indices
    };
    std::vector<Node> nodes;
    std::vector<std::size_t> roots;
};
BookmarkTree nest_bookmarks(const std::vector<BookmarkRecord>& records);

// The outline of the document's headings; a heading on a page that is not
// exported is left out with everything below it.
std::vector<pdfw::OutlineItem> build_outline(const ExportContext& context);

}  // namespace quorel::pdf
