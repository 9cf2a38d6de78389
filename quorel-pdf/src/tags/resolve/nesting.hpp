#pragma once
// What some structure elements may contain under PDF/UA-1: an outline only
// entries, a list only items (and one caption), a row only cells, and so on.
#include <vector>

#include "pdfw/tags.hpp"
#include "quorel/diag/diagnostic.hpp"
#include "quorel/pdf/pdf.hpp"

namespace quorel::pdf::tags {

// Appends one error per violation among the tag's children; changes nothing.
void check_structure_nesting(std::vector<Diagnostic>& errors, PdfValidator validator,
                             const pdfw::TagNode& tag);

}  // namespace quorel::pdf::tags
