#pragma once
// Pages of PDF files as images. A file is read once per distinct content
// into plain data (its page sizes, version and whether it declares optional
// content); the reader's objects are dropped at once, so the record is safe
// to read from any thread. A page record is that document and an index.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "quorel/foundations/bytes.hpp"
#include "quorel/utils/hash128.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/utils/shared_string.hpp"

namespace quorel {

enum class PdfLoadError : uint8_t { Encrypted, Invalid };

struct PdfVersion {
    uint8_t major = 1;
    uint8_t minor = 0;
    friend bool operator==(const PdfVersion&, const PdfVersion&) = default;
};

// The size a page shows, in points, rotation applied.
struct PdfPageSize {
    float width = 0;
    float height = 0;
};

struct PdfSourceDocument {
    Bytes data;    // shared with the caller
    Hash128 hash;  // of the data's content
    std::vector<PdfPageSize> pages;
    // Of each page, normalised to 0, 90, 180 or 270.
    std::vector<uint16_t> rotations;
    PdfVersion version;
    bool has_optional_content = false;

    std::size_t page_count() const { return pages.size(); }
};

// Drawing a page whose form XObjects call each other over and over costs
// the product of their calls: past this many, the page is not converted to
// SVG (the PDF export embeds the page as it is and never expands them).
inline constexpr uint64_t kPdfPageDrawingLimit = 100000;

struct DecodedPdfPage {
    Rc<PdfSourceDocument> document;
    uint32_t page_index = 0;
    float width = 0;
    float height = 0;
    // The page's content and every form XObject call it makes, nested calls
    // counted out in full, up to one more than kPdfPageDrawingLimit.
    uint64_t drawings = 0;
};

using PdfDocumentResult = std::expected<Rc<PdfSourceDocument>, PdfLoadError>;

// Memoised on the data's content, failures too; inside the "load pdf
// document" timing scope.
PdfDocumentResult load_pdf_document(const Bytes& data);
// The uncached body.
PdfDocumentResult read_pdf_document(const Bytes& data);
// How often the body has run in this process (for tests).
uint64_t pdf_document_reads();

// The first "%PDF-" within the first 2,000 bytes with 1.0 to 1.7 or 2.0
// after it; 1.0 for anything else.
PdfVersion pdf_header_version(std::span<const uint8_t> data);

// Memoised on the document's hash and the index; none past the last page.
std::optional<Rc<DecodedPdfPage>> load_pdf_page_image(const Rc<PdfSourceDocument>& document,
                                                      uint32_t page_index);

// How many drawings a page makes with its form XObjects expanded, counted
// up to `cap` (a call cycle counts once; an unreadable page counts 0).
uint64_t pdf_page_drawings(const PdfSourceDocument& document, uint32_t page_index, uint64_t cap);

// The page drawn at its displayed size as an SVG document, or why not.
// Memoised on the document and the index.
std::expected<SharedString, SharedString> pdf_page_to_svg(const DecodedPdfPage& page);

}  // namespace quorel
