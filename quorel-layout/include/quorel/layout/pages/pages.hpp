#pragma once
// Paged layout of a whole document: the realized pairs cut into page items,
// the runs laid out in parallel, the pages finalized in document order, and
// the index the next layout pass reads built from them.
#include <span>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/pages/page_items.hpp"
#include "quorel/layout/pages/page_run.hpp"
#include "quorel/query/locator.hpp"

namespace quorel {
class Introspector;      // query/element_index.hpp
struct DocumentPage;     // layout/laid_out_document.hpp
struct LaidOutDocument;  // layout/laid_out_document.hpp
}  // namespace quorel

namespace quorel::layout {

// For tests: lay the runs out one after another, the last first.
void set_page_runs_reversed(bool reversed);

// The document's pages. `styles` are the document's outermost styles, the
// initial styles of the first run.
DiagResult<std::vector<DocumentPage>> layout_pages(PassContext& engine,
                                                   std::span<const ContentWithChain> pairs,
                                                   const Locator& locator, StyleChain styles);

// The index of the pages (timing scope "introspect pages").
Introspector introspect_document_pages(std::span<const DocumentPage> pages);

// One layout pass: the content realized as a paged document (which fills its
// metadata), its pages and their index. Each run of pages is laid out on the
// pool as soon as realization has settled its pairs, while the caller
// realizes the rest; then the caller places each run's pages once it is laid
// out, laying out later runs itself while it waits for one.
DiagResult<LaidOutDocument> layout_document_body(PassContext& engine, const Content& content,
                                                 StyleChain styles);

}  // namespace quorel::layout
