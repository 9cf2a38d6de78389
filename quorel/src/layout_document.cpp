/*
 * Hands the memoized paged layout to the driver's `compile` as a plain function pointer, the form
 * of pass under which a whole compilation can be kept.
 */
#include "quorel/driver/layout_document.hpp"

#include "quorel/layout/memo.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel {

DiagResult<LaidOutDocument> layout_document(PassContext& engine, const Content& content,
                                            StyleChain styles) {
    TimingScope timing("layout document");
    return layout::layout_document_memoized(engine, content, styles);
}

WithWarnings<LaidOutDocument> compile(const CompileHost& host) {
    return compile(host, LayoutDocumentFn(&layout_document));
}

}  // namespace quorel
