#pragma once
// The SVG exporter: one laid-out page as one self-contained SVG document.
// Everything drawn more than once (glyphs, clip paths, gradients, tilings)
// is a definition at the end of the document, stored once under the hash of
// its content, so the same page gives the same text in every run. Images
// travel inside the document as data URLs.
#include <string>
#include <string_view>

#include "quorel/utils/shared_string.hpp"
#include "quorel/visualize/image/decoded.hpp"

namespace quorel {
struct DocumentPage;  // layout/laid_out_document.hpp
}  // namespace quorel

namespace quorel::svg {

// The page's SVG document. Never fails.
std::string svg(const DocumentPage& page);

// "data:image/<subtype>;base64,..." of an image: encoded rasters and SVG
// data unchanged, raw pixels as PNG, a PDF page converted to SVG. Memoised
// for the process by the image's hash.
SharedString image_data_url(const DecodedImage& image);

// "data:image/svg+xml;base64," and the text's bytes.
SharedString svg_data_url(std::string_view svg_text);

}  // namespace quorel::svg
