// Fuzz target for the image loaders. The first byte picks the loader (its
// value modulo 3): 0 the raster decoders, 1 the SVG loader, 2 the PDF reader.
// For raster images the second byte picks the format (modulo 6): PNG, JPEG,
// GIF, WebP, the format the data's signature names, or raw pixels whose
// layout, width and height (1 to 64) are the next three bytes. The rest is
// the file. Any bytes give an image or an error, never a crash; an image
// loaded is drawn (SVG) or turned into its page's SVG (PDF).
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "empty_host.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/visualize/image/detect.hpp"
#include "quorel/visualize/image/pdf.hpp"
#include "quorel/visualize/image/raster.hpp"
#include "quorel/visualize/image/svg.hpp"

namespace {

using namespace quorel;
using fuzz::EmptyHost;
using fuzz::project_file;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

Bytes bytes_of_span(std::span<const uint8_t> data) {
    return bytes_from_vector(std::vector<uint8_t>(data.begin(), data.end()));
}

void raster(std::span<const uint8_t> data) {
    if (data.empty()) return;
    const uint8_t pick = data[0] % 6;
    data = data.subspan(1);
    std::optional<RasterFormatSpec> format;
    if (pick < 4) {
        format = RasterFormatSpec{static_cast<ExchangeRasterFormat>(pick)};
    } else if (pick == 4) {
        if (auto found = detect_exchange_format(data)) format = RasterFormatSpec{*found};
    } else if (data.size() >= 3) {
        PixelFormat pixel{static_cast<PixelLayout>(data[0] % 4), uint32_t(data[1] % 64) + 1,
                          uint32_t(data[2] % 64) + 1};
        format = RasterFormatSpec{pixel};
        data = data.subspan(3);
    }
    if (!format) return;
    auto image = decode_raster_image(bytes_of_span(data), *format, std::nullopt);
    if (!image) {
        check(!image.error().view().empty());
        return;
    }
    const PixelBuffer& pixels = *(*image)->pixels;
    check(pixels.width() > 0 && pixels.height() > 0);
    check(pixels.samples().size() ==
          size_t(pixels.width()) * pixels.height() * pixel_buffer_bytes_per_pixel(pixels.layout()));
}

void svg(std::span<const uint8_t> data) {
    static const EmptyHost host;
    static const FileId base = project_file("/images/drawing.svg");
    auto image = parse_svg_tree(bytes_of_span(data), host, {}, base);
    if (!image) return;
    const DecodedSvg& decoded = **image;
    check(decoded.width() > 0 && decoded.height() > 0);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    cairo_t* cr = cairo_create(surface);
    (void)svg_render(decoded, cr, 16, 16);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void pdf(std::span<const uint8_t> data) {
    auto document = read_pdf_document(bytes_of_span(data));
    if (!document) return;
    // A file may claim many pages; the first two show what a page does.
    for (uint32_t index = 0; index < 2 && index < (*document)->page_count(); ++index) {
        auto page = load_pdf_page_image(*document, index);
        check(page.has_value());
        (void)pdf_page_to_svg(**page);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::span<const uint8_t> rest(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            raster(rest);
            break;
        case 1:
            svg(rest);
            break;
        default:
            pdf(rest);
            break;
    }
    // Nothing of one input outlives the next one's loading.
    evict_memo_caches(0);
    return 0;
}
