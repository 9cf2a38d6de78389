#pragma once
// Text runs as glyph runs of the writer, and the writer fonts behind them.
#include <optional>
#include <string>

#include "pdfw/font.hpp"
#include "pdfw/surface.hpp"
#include "quorel/diag/diagnostic.hpp"
#include "quorel/pdf/export_context.hpp"
#include "quorel/text/font/font.hpp"
#include "quorel/text/text_run.hpp"

namespace quorel::pdf {

DiagResult<void> handle_text(PageContext& page, const TextRun& run, pdfw::Surface& surface,
                             ExportContext& context);

// The writer font of a face, sharing its bytes; memoised process-wide by the
// font's 128-bit hash. "failed to process font `…`" (detached) when the
// writer cannot read it.
DiagResult<pdfw::Font> build_pdf_font(const Font& font);

// "font `\"Family\"`", or "a font".
std::string display_font(const Font* font);

}  // namespace quorel::pdf
