#pragma once
// What some structure elements may contain under PDF/UA-1: an outline only
// entries, a list only items (and one caption), a row only cells, and so on.
#include <cstddef>
#include <vector>

#include "pdfw/tags.hpp"
#include "quorel/diag/diagnostic.hpp"
#include "quorel/pdf/pdf.hpp"

namespace quorel::pdf::tags {

// Appends one error per violation among the children of the pool's element
// at `element`, which is closed; changes nothing.
void check_structure_nesting(std::vector<Diagnostic>& errors, PdfValidator validator,
                             const pdfw::StructurePool& pool, std::size_t element);

}  // namespace quorel::pdf::tags
