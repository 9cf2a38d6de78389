#pragma once
// Whether laid-out pages hold tags. Only tags matter to the page counter and
// to the index of a document, and most pages hold none; the pages of runs
// taken from the memo caches are the very frames of the compilation before,
// so what was learnt about them then is kept and a page is not walked again.
#include <cstddef>

#include "quorel/layout/frame.hpp"
#include "quorel/layout/pages/page_run.hpp"

namespace quorel::layout {

// Whether a tag lies anywhere in the frame, its groups included.
bool frame_holds_tags(const Frame& frame);
// Whether a tag lies in the page's body or any of its marginals and layers.
bool laid_out_page_holds_tags(const LaidOutPage& page);

// The number of item lists whose answer is kept (for tests).
std::size_t kept_tag_summaries();

}  // namespace quorel::layout
