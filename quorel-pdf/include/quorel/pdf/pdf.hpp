#pragma once
// The PDF exporter's entry: a laid-out document into the bytes of one PDF
// file, with the options that select pages and fix identifier, timestamp,
// conformance and tagging.
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/datetime.hpp"
#include "quorel/layout/page_ranges.hpp"
#include "quorel/utils/shared_string.hpp"

namespace quorel {
struct LaidOutDocument;  // the pages and the index (layout/laid_out_document.hpp)
}  // namespace quorel

namespace quorel::pdf {

enum class PdfVersion : uint8_t { Pdf14 = 0, Pdf15 = 1, Pdf16 = 2, Pdf17 = 3, Pdf20 = 4 };

enum class PdfValidator : uint8_t {
    None = 0,
    PdfA1a = 1,
    PdfA1b = 2,
    PdfA2a = 3,
    PdfA2b = 4,
    PdfA2u = 5,
    PdfA3a = 6,
    PdfA3b = 7,
    PdfA3u = 8,
    PdfUa1 = 9,
    PdfA4 = 10,
    PdfA4f = 11,
    PdfA4e = 12,
};

// "PDF 1.4" … "PDF 2.0".
std::string_view pdf_version_name(PdfVersion version);
// "None", "PDF/A-1a" … "PDF/A-4e".
std::string_view pdf_validator_name(PdfValidator validator);

struct PdfConformance {
    PdfVersion version = PdfVersion::Pdf17;
    PdfValidator validator = PdfValidator::None;
};

// The time zone of an export timestamp: UTC, or an offset from it.
struct UtcZone {};
struct LocalOffset {
    int32_t hours = 0;
    uint32_t minutes = 0;
};
using TimestampZone = std::variant<UtcZone, LocalOffset>;

struct PdfTimestamp {
    Datetime datetime;
    TimestampZone zone;
};

struct PdfExportOptions {
    // Absent: every page.
    std::optional<std::vector<PageRange>> page_ranges;
    // Automatic leaves the document identifier to the writer.
    Smart<SharedString> identifier;
    // The creation date when the document's own date is automatic.
    std::optional<PdfTimestamp> timestamp;
    PdfConformance conformance;
    bool tagged = true;
};

// Every page, automatic identifier, no timestamp, PDF 1.7 without
// validator, tagged.
PdfExportOptions pdf_default_options();

// The file's bytes, or the export's errors (timing scope "pdf"). Nothing is
// written when a step fails. `warnings`, when given, receives what the file
// leaves out (an image that could not be drawn stays empty), once per item.
DiagResult<std::vector<uint8_t>> pdf(const LaidOutDocument& document,
                                     const PdfExportOptions& options,
                                     DiagnosticList* warnings = nullptr);

}  // namespace quorel::pdf
