#pragma once
// Whether laid-out pages hold tags. Only tags matter to the page counter and
// to the index of a document, and most pages hold none. A page is walked once,
// when it is first composed: a page reused from the compilation before keeps
// its answer with its composed frame (see finalize.cpp).
#include "quorel/layout/frame.hpp"
#include "quorel/layout/pages/page_run.hpp"

namespace quorel::layout {

// Whether a tag lies anywhere in the frame, its groups included.
bool frame_holds_tags(const Frame& frame);
// Whether a tag lies in the page's body or any of its marginals and layers.
bool laid_out_page_holds_tags(const LaidOutPage& page);

}  // namespace quorel::layout
