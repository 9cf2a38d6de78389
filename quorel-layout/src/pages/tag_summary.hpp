#pragma once
// Which tags laid-out pages hold. Only tags matter to the page counter and to
// the index of a document, and most pages hold none. A page is walked once,
// by the run that laid it out: a run reused from the caches brings its pages'
// answers along.
#include "quorel/layout/frame.hpp"
#include "quorel/layout/pages/page_run.hpp"

namespace quorel::layout {

// The tags in the page's body and all its marginals and layers.
PageTags laid_out_page_tags(const LaidOutPage& page);
// The page's own answer, or a walk where it has none.
PageTags known_page_tags(const LaidOutPage& page);

}  // namespace quorel::layout
