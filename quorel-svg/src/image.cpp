// Images as data URLs: encoded rasters and SVG data travel unchanged, raw
// pixels are encoded as PNG, a page of a PDF file is converted to SVG.
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "conversions.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/svg/svg.hpp"
#include "quorel/utils/base64.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "writer.hpp"

namespace quorel::svg {

namespace {

// Turns an image into a data URL, choosing the bytes by the image's kind, and explains in a
// warning why a URL shows nothing. `image_data_url` looks in a process-wide cache and converts on
// a miss; raw pixels pass through `png_rows` and `encode_png`, the rest goes straight to
// `data_url`. Failures are not reported on the way: they become an empty PNG or an empty page.
// `image_data_url_warning` finds them afterwards by asking the same cached conversions again, so
// the two functions must agree on what a failure looks like. This counter records the cache
// misses.
std::atomic<uint64_t> image_runs{0};

// With no bytes the result is just the prefix, "data:image/png;base64," for a PNG. The warning
// code below recognises a failed encoding by exactly that text.
SharedString data_url(std::string_view subtype, std::span<const uint8_t> bytes) {
    std::string out = "data:image/";
    out += subtype;
    out += ";base64,";
    append_base64(out, bytes);
    return SharedString(out);
}

// A view, not a copy: the text must live until the bytes have been used. A temporary passed within
// the call to `data_url` is fine, as that copies the bytes into its own string.
std::span<const uint8_t> text_bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string_view exchange_subtype(ExchangeRasterFormat format) {
    switch (format) {
        case ExchangeRasterFormat::Png:
            return "png";
        // The registered media type is image/jpeg; "jpg" is only a file extension.
        case ExchangeRasterFormat::Jpg:
            return "jpeg";
        case ExchangeRasterFormat::Gif:
            return "gif";
        case ExchangeRasterFormat::Webp:
            return "webp";
    }
    return "png";
}

struct PngOutput {
    std::vector<uint8_t> bytes;
};

// libpng delivers the file in pieces, in order, so each one is appended at the end.
void png_append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
    out->bytes.insert(out->bytes.end(), data, data + length);
}
// Nothing is buffered outside the vector, so there is nothing to flush.
void png_flush(png_structp) {}
// libpng requires that an error handler does not return. The jump lands at the `setjmp` in
// `encode_png`, which must be set before any call that can fail while writing.
void png_fail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
// Without a handler of its own, libpng would print warnings to stderr.
void png_ignore(png_structp, png_const_charp) {}

// The samples as 8-bit channels of a PNG colour type; 16-bit samples keep
// their depth, floats are narrowed to 8 bits.
struct PngRows {
    int color_type = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    std::size_t row_bytes = 0;
    std::vector<uint8_t> samples;
};

PngRows png_rows(const PixelBuffer& pixels) {
    PngRows rows;
    const PixelBufferLayout layout = pixels.layout();
    int channels = 3;
    switch (layout) {
        case PixelBufferLayout::Luma8:
        case PixelBufferLayout::Luma16:
            rows.color_type = PNG_COLOR_TYPE_GRAY, channels = 1;
            break;
        case PixelBufferLayout::LumaA8:
        case PixelBufferLayout::LumaA16:
            rows.color_type = PNG_COLOR_TYPE_GRAY_ALPHA, channels = 2;
            break;
        case PixelBufferLayout::Rgb8:
        case PixelBufferLayout::Rgb16:
        case PixelBufferLayout::Rgb32F:
            rows.color_type = PNG_COLOR_TYPE_RGB, channels = 3;
            break;
        case PixelBufferLayout::Rgba8:
        case PixelBufferLayout::Rgba16:
        case PixelBufferLayout::Rgba32F:
            rows.color_type = PNG_COLOR_TYPE_RGB_ALPHA, channels = 4;
            break;
    }
    const std::span<const uint8_t> samples = pixels.samples();
    // Counts samples, not bytes. Widening the width first makes the whole product run in `size_t`.
    // A 2 by 3 RGBA16 image has 2 * 3 * 4 = 24 samples, so 48 bytes, and its rows take 2 * 4 * 2 =
    // 16 bytes each.
    const std::size_t count = std::size_t(pixels.width()) * pixels.height() * channels;
    switch (layout) {
        case PixelBufferLayout::Luma16:
        case PixelBufferLayout::LumaA16:
        case PixelBufferLayout::Rgb16:
        case PixelBufferLayout::Rgba16: {
            // Machine order in the buffer, big-endian in the file.
            rows.depth = 16;
            rows.samples.resize(count * 2);
            for (std::size_t i = 0; i < count; ++i) {
                uint16_t v;
                // Copied out because the byte buffer need not be aligned for 16-bit reads. The
                // shifts then give the file's order on any machine: 0x1234 becomes 0x12, 0x34.
                std::memcpy(&v, samples.data() + 2 * i, 2);
                rows.samples[2 * i] = uint8_t(v >> 8);
                rows.samples[2 * i + 1] = uint8_t(v);
            }
            break;
        }
        case PixelBufferLayout::Rgb32F:
        case PixelBufferLayout::Rgba32F: {
            rows.samples.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                float v;
                std::memcpy(&v, samples.data() + 4 * i, 4);
                // NaN is caught first, since it would pass through `clamp` unchanged and has no
                // defined rounding. Values outside 0 to 1 are cut off: 1.7 gives 255, while 0.5
                // gives 127.5, which rounds to 128.
                const float scaled = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f) * 255.0f;
                rows.samples[i] = uint8_t(std::lround(scaled));
            }
            break;
        }
        default:
            rows.samples.assign(samples.begin(), samples.begin() + std::ptrdiff_t(count));
    }
    rows.row_bytes = std::size_t(pixels.width()) * channels * (rows.depth / 8);
    return rows;
}

// Fast compression, each row with the filter that suits it, the ICC profile
// when there is one; no Exif data.
std::optional<std::vector<uint8_t>> encode_png(const PngRows& rows, uint32_t width, uint32_t height,
                                               const std::optional<Bytes>& icc) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_ignore);
    if (!png) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return std::nullopt;
    }
    // The output and the row pointers are created before `setjmp`, so that a jump back skips no
    // destructor and both are released by the normal return.
    PngOutput out;
    std::vector<png_bytep> row_pointers(height);
    for (uint32_t y = 0; y < height; ++y)
        row_pointers[y] =
            const_cast<png_bytep>(rows.samples.data() + std::size_t(y) * rows.row_bytes);
    // Reached a second time, with a non-zero result, when `png_fail` jumps. The bytes written so
    // far are dropped, so a caller gets a whole file or nothing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::nullopt;
    }
    png_set_write_fn(png, &out, png_append, png_flush);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_IHDR(png, info, width, height, rows.depth, rows.color_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The profile must be set before `png_write_info`, which writes the chunks that precede the
    // pixels. If libpng raises an error over it, the whole attempt fails and `raster_png` tries
    // again without it.
    if (icc) {
        const std::span<const uint8_t> profile = bytes_data(*icc);
        png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, profile.data(),
                     png_uint_32(profile.size()));
    }
    png_write_info(png, info);
    png_write_image(png, row_pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::move(out.bytes);
}

std::vector<uint8_t> raster_png(const DecodedRaster& raster) {
    const PngRows rows = png_rows(*raster.pixels);
    if (auto png = encode_png(rows, raster.width(), raster.height(), raster.icc_profile))
        return *png;
    // libpng refuses some profiles; the pixels go without one then.
    if (raster.icc_profile) {
        if (auto png = encode_png(rows, raster.width(), raster.height(), std::nullopt)) return *png;
    }
    // An empty result stands for failure; it becomes the bare prefix that the warning code
    // compares with.
    return {};
}

// A page the renderer could not convert shows as an empty page of its size.
std::string empty_page_svg(const DecodedPdfPage& page) {
    // The view box has the same numbers as the size, so one unit inside the page is one unit
    // outside.
    const std::string w = format_number(double(page.width)), h = format_number(double(page.height));
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
           "\" viewBox=\"0 0 " + w + " " + h + "\"/>\n";
}

SharedString image_data_url_uncached(const DecodedImage& image) {
    // Counted here and not in the cached function, so a repeated request for the same image leaves
    // the number as it is. Relaxed order is enough because no other data depends on the counter.
    image_runs.fetch_add(1, std::memory_order_relaxed);
    switch (image.kind()) {
        case DecodedImageKind::Raster: {
            const DecodedRaster& raster = *image.raster();
            // A raster that came in an exchange format keeps its original file bytes, so it is
            // neither decoded again nor loses quality. Only the others are encoded.
            if (const ExchangeRasterFormat* format = raster.format.exchange())
                return data_url(exchange_subtype(*format), bytes_data(raster.data));
            return data_url("png", raster_png(raster));
        }
        case DecodedImageKind::Svg: {
            // The text the image was drawn from: the file's bytes unchanged,
            // except that compressed data is inflated and linked image files
            // are carried inside as data URLs (inside a data URL neither
            // would show: viewers inflate nothing there and have no folder
            // to resolve links against).
            return data_url("svg+xml", text_bytes(image.svg()->prepared_text()));
        }
        case DecodedImageKind::PdfPage: {
            const DecodedPdfPage& page = *image.pdf_page();
            auto converted = pdf_page_to_svg(page);
            if (converted) return data_url("svg+xml", text_bytes(converted->view()));
            return data_url("svg+xml", text_bytes(empty_page_svg(page)));
        }
    }
    return data_url("png", {});
}

}  // namespace

uint64_t image_data_url_conversions() {
    return image_runs.load(std::memory_order_relaxed);
}

SharedString image_data_url(const DecodedImage& image) {
    static NoDestructor<MemoCache<SharedString>> cache;
    // The key is the image's own hash, so equal images held in different objects share one
    // conversion. A failed conversion is cached like any other result and is not tried again while
    // its entry stays.
    return cache->call(key_hash([&](Hasher128& h) { h.write_hash(image.hash()); }),
                       [&] { return image_data_url_uncached(image); });
}

std::optional<Diagnostic> image_data_url_warning(const DecodedImage& image, NodeSpan span) {
    if (image.kind() == DecodedImageKind::Raster) {
        // The file's bytes are passed on unchanged here, so there is no encoding that could fail.
        if (image.raster()->format.exchange()) return std::nullopt;
        // Memoised: an empty URL is what a failed encoding gives.
        static const SharedString empty = data_url("png", {});
        // This may be the first request for the URL, in which case it runs the encoding; the
        // answer does not depend on whether the image was exported before.
        if (image_data_url(image).view() != empty.view()) return std::nullopt;
        Diagnostic warning;
        warning.span = span;
        warning.message = SharedString("the image could not be encoded as PNG");
        warning.severity = Severity::warning;
        warning.hints.push_back(SharedString("the PNG encoder refused its pixels"));
        warning.hints.push_back(SharedString("the image stays empty in SVG and HTML export"));
        return warning;
    }
    if (image.kind() != DecodedImageKind::PdfPage) return std::nullopt;
    const DecodedPdfPage& page = *image.pdf_page();
    // Tested before the conversion is asked for, so a page over the limit gets no second warning.
    // A page with exactly the limit goes on to the check below.
    if (page.drawings > kPdfPageDrawingLimit) return std::nullopt;
    // Memoised: the conversion behind the data URL, asked again.
    auto converted = pdf_page_to_svg(page);
    if (converted) return std::nullopt;
    Diagnostic warning;
    warning.span = span;
    warning.message = SharedString("the PDF image could not be converted");
    warning.severity = Severity::warning;
    // The converter's own error text comes first, as it tells the cause; the general consequence
    // follows.
    warning.hints.push_back(converted.error());
    warning.hints.push_back(SharedString("the image stays empty in SVG and HTML export"));
    return warning;
}

SharedString svg_data_url(std::string_view svg_text) {
    return data_url("svg+xml", text_bytes(svg_text));
}

}  // namespace quorel::svg
