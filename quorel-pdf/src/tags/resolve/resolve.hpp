#pragma once
// The structure tree of a tagged export, resolved from the groups once every
// page is converted: which groups get a tag and which attributes, loose
// content wrapped where the structure wants it, and the heading checks of
// PDF/UA-1. All errors come back together.
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "pdfw/tags.hpp"
#include "quorel/diag/diagnostic.hpp"
#include "quorel/pdf/pdf.hpp"
#include "quorel/text/lang.hpp"
#include "tags/tree/state.hpp"

namespace quorel::pdf::tags {

struct ResolvedTree {
    pdfw::StructurePool tree;
    std::optional<Locale> lang;  // of the document, when known
};

// `annotations` holds the identifier of each filled annotation slot.
DiagResult<ResolvedTree> resolve_tree(
    TreeState& state, PdfValidator validator,
    const std::vector<std::optional<pdfw::AnnotationId>>& annotations);

// The resolution made before the annotations' slots are filled: what
// resolve_tree returns, with each annotation's leaf left to be numbered.
struct ResolvedAhead {
    DiagResult<ResolvedTree> result;
    std::vector<std::pair<std::size_t, uint32_t>> annotations;  // pool entry, slot
    std::exception_ptr failure;  // what the resolution threw beyond its own errors
};
// Resolves the root's children that nothing can change any more, in order,
// while the pages are marked; resolve_tree_ahead and resolve_tree go on from
// there. Between pages only.
void resolve_ready_children(TreeState& state, PdfValidator validator);
// The same, taken by the marking's thread and resolved on another, in the
// order taken, while the pages are marked on: the tables, grids and figures
// inside the children taken are put into the tree as they are taken, in the
// order the walk would meet them, and from the first take on the tree's
// groups, tags and text pieces move to a larger buffer only between two
// children resolved. Every child taken is resolved before the state is read
// anywhere else (resolve_tree_ahead, a page walked by another thread).
// The tables closed meanwhile are handed with them, to be planned there
// first; a child holding a table not yet planned is taken later.
struct TakenChildren {
    std::shared_ptr<RootResolution> resolution;
    std::vector<GroupChild> children;  // in order
    std::vector<TableIdx> tables;
};
TakenChildren take_ready_children(TreeState& state, PdfValidator validator);
void resolve_taken_children(const TakenChildren& taken);
ResolvedAhead resolve_tree_ahead(TreeState& state, PdfValidator validator);
// What resolve_tree would have returned once the slots are filled: the
// first annotation whose slot is empty is the internal error it would have
// met first in the walk.
DiagResult<ResolvedTree> finish_tree_ahead(
    ResolvedAhead&& ahead, const std::vector<std::optional<pdfw::AnnotationId>>& annotations);

}  // namespace quorel::pdf::tags
