#pragma once
// The text attributes in force for a text run: what the strong, emph,
// super, sub, highlight and decoration groups around it mean.
#include <optional>

#include "quorel/foundations/content.hpp"
#include "quorel/layout/abs.hpp"
#include "quorel/pdf/pdf.hpp"
#include "quorel/text/font/face_metrics.hpp"
#include "tags/tree/state.hpp"

namespace quorel {
struct TextRun;
}

namespace quorel::pdf::tags {

// From the current nesting entry's active attributes, innermost first, and
// cached there by the run's font and size. Under PDF/UA-1 two different
// decorations add an error to the state's collected errors.
// The baseline shift (up) and script size in points of a super or sub
// element at the font size, from the font's script metrics when it has them.
struct ScriptShift {
    float shift = 0;
    float size = 0;
};
ScriptShift script_shift(const Content& element, AbsoluteLength font_size,
                         const std::optional<ScriptMetrics>& font_metrics);

ResolvedTextAttrs resolve_text_attributes(TreeState& state, PdfValidator validator,
                                          const TextRun& run);

}  // namespace quorel::pdf::tags
