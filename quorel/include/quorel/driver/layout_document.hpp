#pragma once
// The paged layout pass of a compilation: the evaluated content realized as
// a document and laid out into pages, with the index of those pages.
#include "quorel/diag/diagnostic.hpp"
#include "quorel/driver/compile.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/laid_out_document.hpp"

namespace quorel {

// One pass (timing scope "layout document").
DiagResult<LaidOutDocument> layout_document(PassContext& engine, const Content& content,
                                            StyleChain styles);

// The whole compilation into pages.
WithWarnings<LaidOutDocument> compile(const CompileHost& host);

}  // namespace quorel
