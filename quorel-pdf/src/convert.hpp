#pragma once
// The conversion sequence of an export and the steps the other parts of the
// exporter call: the page walk, page labels, metadata and finishing.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "pdfw/document.hpp"
#include "pdfw/error.hpp"
#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/pdf/export_context.hpp"
#include "quorel/pdf/page_cache.hpp"
#include "quorel/pdf/pdf.hpp"
#include "quorel/visualize/paint.hpp"

namespace quorel::pdf {

// The writer's settings for the options.
pdfw::Settings writer_settings(const PdfExportOptions& options);

// Deeply nested content is walked on the pool's workers as on the compile
// thread: they get the same large reserved stack as page runs do.
void reserve_worker_stacks();
// Whether work may go to the pool. Each worker reserves that large stack:
// in a process whose address space is bounded, starting workers can fail
// (and the pool then ends the process), so there the work stays on the
// calling thread.
bool pool_usable();

// How pages are converted: each apart first (on the pool) and then
// replayed in page order, a page that cannot be recorded walked in place;
// or every page walked in place. Unset, pages are recorded when a cache is
// given or the pool has more than one thread (recording costs a little more
// time than the walk on one thread), and never in a process whose address
// space is bounded (recordings take more memory than the pages they make).
// Recorded pages are looked up in and kept in `cache` when one is given.
struct PageConversion {
    std::optional<bool> recorded = std::nullopt;
    // Whether a tagged export marks its recorded pages on the pool ahead of
    // their writing (by default where pages are recorded on the pool).
    std::optional<bool> marked_ahead = std::nullopt;
    // Whether the marking, once it has marked the last page, resolves the
    // structure tree while the last pages are written (set by the export,
    // which resolves the tree next).
    bool resolve_ahead = false;
    // What the recordings made ahead of the writing may hold where a tagged
    // export marks ahead: a recording keeps its page's content uncompressed
    // until the page is written. Past it, recording runs only a window of
    // pages ahead of the writing.
    std::size_t recorded_ahead_bytes = std::size_t(16) << 20;
    PageCache* cache = nullptr;
    // What happened to the pages, for the tests: replayed (of them, kept
    // from an earlier export) or walked in place; the most pages that were
    // recorded on the pool and not yet replayed at one time; the pages
    // whose marks the last export's marking gave, and of them those from
    // its first page recorded anew on.
    struct Counts {
        std::size_t replayed = 0, kept = 0, walked = 0, most_ahead = 0, marked_ahead = 0,
                    marks_taken = 0, later_marks_taken = 0;
    };
    Counts* counts = nullptr;
    // For the tests: called before each exported page (by its index in the
    // export) is recorded, on whichever thread records it; what it throws
    // escapes the recording's own catch.
    std::function<void(std::size_t)> before_recording = nullptr;
    // For the tests: whether the document refuses the recording of an
    // exported page (by its index in the export), as it refuses one whose
    // glyph texts disagree with earlier pages'; the page is walked in place.
    std::function<bool(std::size_t)> refused = nullptr;
};

DiagResult<std::vector<uint8_t>> convert_document(const LaidOutDocument& document,
                                                  const PdfExportOptions& options,
                                                  PageConversion conversion = {},
                                                  DiagnosticList* warnings = nullptr);
// Fills the page index map, the excluded page count and, with `tags`, the
// tagging state; without, convert_pages sets that up.
DiagResult<void> setup_export(ExportContext& context, bool tags = true);
// With `cache`, the tree of tag groups is taken from its last export's where
// the pages give the same one; else it is built from `gathered` where given.
DiagResult<void> setup_tagging(ExportContext& context, PageCache* cache = nullptr,
                               tags::PageGathering* gathered = nullptr);

DiagResult<void> convert_pages(ExportContext& context, pdfw::Document& document,
                               PageConversion conversion = {});
// Walks any frame: a page's, a group's or a tiling's.
DiagResult<void> handle_page(PageContext& page, const Frame& frame,
                             const std::optional<Paint>& fill, pdfw::Surface& surface,
                             ExportContext& context);
DiagResult<void> handle_group(const GroupEntry& group, PageContext& page, ExportContext& context,
                              pdfw::Surface& surface);

std::optional<pdfw::PageLabel> page_label_from_numbering(const NumberingSpec& numbering,
                                                         uint64_t number);

// The date rule of the document information (and of attachments).
std::optional<pdfw::PdfDate> creation_date_for(const DocumentMetadata& metadata,
                                               const PdfExportOptions& options);
pdfw::Metadata build_metadata(const ExportContext& context, const std::optional<Locale>& lang);

DiagResult<std::vector<uint8_t>> finish_export(pdfw::Document&& document, ExportContext& context,
                                               PdfVersion version, PdfValidator validator);
// The diagnostics of one writer error.
DiagnosticList writer_error_diagnostics(const ExportContext& context, const pdfw::Error& error,
                                        PdfVersion version, PdfValidator validator);
Diagnostic validation_error_diagnostic(const ExportContext& context, PdfValidator validator,
                                       const pdfw::ValidationError& error);

}  // namespace quorel::pdf
