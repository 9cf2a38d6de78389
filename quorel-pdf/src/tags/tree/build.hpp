#pragma once
// The build walk: every page's frames once, in order, turned into the tree
// of tag groups with the record of the current group after each event.
#include "quorel/diag/diagnostic.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "tags/tree/state.hpp"

namespace quorel::pdf::tags {

class PageGathering;

// The tree of a tagged export, or the first error that stops the walk.
// With `counts`, the locations of its walk events are counted into it. With
// `gathered`, the pages' walk events are taken from it (gathered for this
// document), else read off the frames one page after another.
DiagResult<TreeState> build_tag_tree(const LaidOutDocument& document, PdfValidator validator,
                                     LocationCounts* counts = nullptr,
                                     PageGathering* gathered = nullptr);
// The tree of an untagged export: the root alone, no frame walked.
TreeState untagged_tree(const LaidOutDocument& document);
// Keeps the sizes of a tagged export's finished state: the next tree
// reserves its vectors from them.
void remember_tree_sizes(const TreeState& state);

}  // namespace quorel::pdf::tags
