#pragma once
// The structure tree of a tagged export, resolved from the groups once every
// page is converted: which groups get a tag and which attributes, loose
// content wrapped where the structure wants it, and the heading checks of
// PDF/UA-1. All errors come back together.
#include <optional>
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

}  // namespace quorel::pdf::tags
