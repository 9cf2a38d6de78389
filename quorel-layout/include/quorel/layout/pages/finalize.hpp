#pragma once
// Finalization: a laid-out page of a run becomes a page of the document, with
// what only its place in the whole document decides: which margin is the
// inner one, which tags from between pages it opens with, and its number.
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/layout/pages/page_run.hpp"
#include "quorel/query/counter.hpp"
#include "quorel/query/tag.hpp"

namespace quorel::layout {

// The physical position of the next page and the page counter's value for
// it; both held at their maximum instead of overflowing.
using PageNumberTracker = PageCounterTracker;

// Empties `pending` into the page. On an error of a page counter update the
// tracker is left as it was.
DiagResult<DocumentPage> finalize_page(PassContext& engine, PageNumberTracker& tracker,
                                       std::vector<Tag>& pending, LaidOutPage page);
// The same, telling in `holds_tags` whether the page's own frames hold a tag
// (those from between pages aside).
DiagResult<DocumentPage> finalize_page(PassContext& engine, PageNumberTracker& tracker,
                                       std::vector<Tag>& pending, LaidOutPage page,
                                       bool& holds_tags);

}  // namespace quorel::layout
