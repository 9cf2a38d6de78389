#pragma once
// The text attributes in force for a text run: what the strong, emph,
// super, sub, highlight and decoration groups around it mean.
#include "quorel/pdf/pdf.hpp"
#include "tags/tree/state.hpp"

namespace quorel {
struct TextRun;
}

namespace quorel::pdf::tags {

// From the current nesting entry's active attributes, innermost first, and
// cached there by the run's font and size. Under PDF/UA-1 two different
// decorations add an error to the state's collected errors.
ResolvedTextAttrs resolve_text_attributes(TreeState& state, PdfValidator validator,
                                          const TextRun& run);

}  // namespace quorel::pdf::tags
