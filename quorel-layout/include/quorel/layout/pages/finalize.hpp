#pragma once
// Finalization: a laid-out page of a run becomes a page of the document, with
// what only its place in the whole document decides: which margin is the
// inner one, which tags from between pages it opens with, and its number.
#include <optional>
#include <span>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/layout/pages/page_run.hpp"
#include "quorel/query/counter.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/utils/hash128.hpp"

namespace quorel {
struct DocumentPage;  // layout/laid_out_document.hpp
}  // namespace quorel

namespace quorel::layout {

// The physical position of the next page and the page counter's value for
// it; both held at their maximum instead of overflowing.
using PageNumberTracker = PageCounterTracker;

// What of a page's finalization follows from the pages before it, found in
// document order: which margin is the inner one, the page counter's updates
// (the tags from between pages first) and the page's number.
struct PagePlacement {
    AbsoluteLength x;  // the body's left edge
    uint64_t number = 1;
    bool holds_tags = false;  // the page's own frames, not the tags from between pages
};

// Places the next page and steps the tracker past it; on an error of a page
// counter update the tracker is left as it was. `composed`, when given, is
// the frame the page's layers were already composed into, with no tags from
// between pages, and is visited in their place.
DiagResult<PagePlacement> place_page(PassContext& engine, PageNumberTracker& tracker,
                                     std::span<const Tag> pending, const LaidOutPage& page,
                                     const Frame* composed = nullptr);
// The page's frame, composed of its layers (which it takes from `page`) with
// `pending` first, on the side the placement gives. Needs nothing of the
// other pages, so pages are composed on any thread; the number is the
// placement's. `place` tells where the page is in the document, the same in
// every pass: in a one-shot process a page composed anew there drops what an
// earlier pass composed there and this one has not used.
DocumentPage compose_placed_page(LaidOutPage& page, std::vector<Tag> pending,
                                 const PagePlacement& placement,
                                 const std::optional<Hash128>& place = std::nullopt);

// The page as `compose_placed_page` gives it without tags from between
// pages, where the frame it is composed into is kept from an earlier
// composition: the lookup alone, with no copy of items. None otherwise.
std::optional<DocumentPage> kept_placed_page(LaidOutPage& page, const PagePlacement& placement);

// Both in one: empties `pending` into the page. On an error of a page counter update the
// tracker is left as it was.
DiagResult<DocumentPage> finalize_page(PassContext& engine, PageNumberTracker& tracker,
                                       std::vector<Tag>& pending, LaidOutPage page);
// The same, telling in `holds_tags` whether the page's own frames hold a tag
// (those from between pages aside).
DiagResult<DocumentPage> finalize_page(PassContext& engine, PageNumberTracker& tracker,
                                       std::vector<Tag>& pending, LaidOutPage page,
                                       bool& holds_tags);

}  // namespace quorel::layout
