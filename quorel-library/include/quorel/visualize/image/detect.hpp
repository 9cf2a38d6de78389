#pragma once
// Which format an image's data is in: the element's own `format` (or a set
// rule's), else the path's extension, else the data's first bytes.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/visualize/image/format.hpp"

namespace quorel {

struct ImageElem;
struct StyleChain;

// The signature of an encoded raster file.
std::optional<ExchangeRasterFormat> detect_exchange_format(std::span<const uint8_t> data);
// The signatures, then gzip (svg), the SVG namespace or "%PDF-" in the first
// 2048 bytes.
std::optional<ImageFormatSpec> detect_image_format(std::span<const uint8_t> data);
// The extension after the last dot of the last component, lower-cased; a
// name whose only dot leads has none.
std::optional<ImageFormatSpec> format_from_extension(std::string_view path);

// "unknown image format" at `span` when nothing decides.
DiagResult<ImageFormatSpec> decide_image_format(const ImageElem& image, const StyleChain& styles,
                                                NodeSpan span);

}  // namespace quorel
