#pragma once
// The SVG exporter: one laid-out page as one self-contained SVG document.
// Everything drawn more than once (glyphs, clip paths, gradients, tilings)
// is a definition at the end of the document, stored once under the hash of
// its content, so the same page gives the same text in every run. Images
// travel inside the document as data URLs.
#include <optional>
#include <string>
#include <string_view>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/utils/shared_string.hpp"
#include "quorel/visualize/image/decoded.hpp"

namespace quorel {
struct DocumentPage;  // layout/laid_out_document.hpp
}  // namespace quorel

namespace quorel::svg {

// The page's SVG document. Never fails; `warnings`, when given, receives
// what the document leaves out (an image shown empty), once per item.
std::string svg(const DocumentPage& page, DiagnosticList* warnings = nullptr);

// "data:image/<subtype>;base64,..." of an image: encoded rasters and SVG
// data unchanged, raw pixels as PNG, a PDF page converted to SVG. Memoised
// for the process by the image's hash.
SharedString image_data_url(const DecodedImage& image);
// Why the data URL of an image shows it empty, as a warning at `span` (raw
// pixels the PNG encoder refuses, a page of a PDF file that cannot be
// converted); none when it shows the image
// or when loading the image already warned that it stays empty.
std::optional<Diagnostic> image_data_url_warning(const DecodedImage& image, NodeSpan span);

// "data:image/svg+xml;base64," and the text's bytes.
SharedString svg_data_url(std::string_view svg_text);

}  // namespace quorel::svg
