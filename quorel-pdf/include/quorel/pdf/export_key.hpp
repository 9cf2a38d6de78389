#pragma once
// The key of a whole export: everything the exporter reads of a laid-out
// document and of the options, so that two exports with the same key write
// the same bytes (for callers that keep exports).
#include "quorel/pdf/pdf.hpp"
#include "quorel/utils/hash128.hpp"

namespace quorel::pdf {

// The document's introspector is built from its pages (frames, numberings,
// supplements), so the pages stand for it.
Hash128 export_key(const LaidOutDocument& document, const PdfExportOptions& options);

}  // namespace quorel::pdf
