// Raster loading against the bare decoders: a 4000 × 3000 JPEG (also with an
// Exif orientation of 6) and PNG, made here. Prints the median of each and
// the ratios: a load should cost at most 1.25 × the bare decode (1.6 × when
// it turns the image), a cached load at most 1/1000 of the first.
#include <cstdio>  // jpeglib.h needs FILE

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

#include "quorel/foundations/hash.hpp"
#include "quorel/visualize/image/raster.hpp"

namespace {

constexpr uint32_t kWidth = 4000, kHeight = 3000;

// Each channel weighs x and y differently: x + 3y, 2x + 2y and 3x + y, plus 0 to 15 from the xor,
// wrapped to a byte. For x = 100, y = 50, channel 0 this is 100 + 150 + 6 = 256, which wraps to 0.
uint8_t sample(uint32_t x, uint32_t y, int channel) {
    // Smooth gradients with some texture, so that both codecs do real work.
    return static_cast<uint8_t>((x * (channel + 1) + y * (3 - channel) + ((x ^ y) & 15)) & 0xFF);
}

// Encodes the sample picture in memory. Both variants have the same pixels and differ only in the
// orientation marker, so their decode times can be compared.
std::vector<uint8_t> make_jpeg(bool turned) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    // Starting from a null buffer and size 0, libjpeg allocates the output itself and replaces it
    // as it grows. The final buffer belongs to this function.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so they come after it, and they would
    // overwrite a quality set earlier.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    if (turned) {
        // Exif, big-endian TIFF, IFD 0 with Orientation = 6.
        const uint8_t exif[] = {'E',  'x',  'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                0x01, 0x12, 0,   3,   0, 0, 0,   1,   0, 6,  0, 0, 0, 0, 0, 0};
        // libjpeg accepts extra markers only between the start of compression and the first
        // scanline.
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
    }
    std::vector<uint8_t> row(kWidth * 3);
    // jpeg_write_scanlines advances next_scanline, which serves both as the loop counter and as
    // the y of the row being filled.
    while (cinfo.next_scanline < kHeight) {
        for (uint32_t x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) row[x * 3 + c] = sample(x, cinfo.next_scanline, c);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The buffer and size are final only once compression has finished. Destroying the compressor
    // does not release the buffer, hence the separate free after the copy.
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

std::vector<uint8_t> make_png() {
    std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 3);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) pixels[(size_t{y} * kWidth + x) * 3 + c] = sample(x, y, c);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With no output memory this call only reports the size needed; the second call writes the
    // file into a vector of that size. A row stride of 0 means tightly packed rows.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
}

// The baseline decodes to packed RGB and drops the pixels. It does not apply the Exif orientation,
// so for the turned file the ratio includes the whole cost of turning.
void bare_jpeg(const std::vector<uint8_t>& data) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), data.size());
    jpeg_read_header(&cinfo, TRUE);
    // The output colour space must be set after the header is read, which picks a default, and
    // before decompression starts, which fixes the output dimensions used below.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // Leaves the memory uninitialised, so the baseline does not pay for clearing 4000 × 3000 × 3 =
    // 36,000,000 bytes that the decoder overwrites anyway.
    auto pixels = std::make_unique_for_overwrite<uint8_t[]>(size_t{cinfo.output_width} *
                                                            cinfo.output_height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.get() + size_t{cinfo.output_scanline} * cinfo.output_width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

void bare_png(const std::vector<uint8_t>& data) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, data.data(), data.size());
    // Reading the header sets the format to the file's own, so the choice of RGB comes after it.
    // PNG_IMAGE_SIZE depends on this format, so the allocation has to follow.
    image.format = PNG_FORMAT_RGB;
    auto pixels = std::make_unique_for_overwrite<uint8_t[]>(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr);
}

// Takes the middle of the sorted times, index 3 of 7 or 50 of 101, so a few slow outliers do not
// move the figure. An even count would give the upper of the two middle values.
double median_ms(const std::function<void()>& run, int trials = 7) {
    std::vector<double> times;
    for (int i = 0; i < trials; ++i) {
        auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The limit is only printed beside the ratio. Exceeding it does not change the exit status, so the
// output has to be read.
void compare(const char* name, const std::vector<uint8_t>& file,
             quorel::ExchangeRasterFormat format, const std::function<void()>& bare, double limit) {
    const quorel::Bytes bytes = quorel::bytes_from_vector(file);
    const quorel::RasterFormatSpec spec{format};
    const double bare_ms = median_ms(bare);
    // The loader's body is what an uncached load runs.
    const double load_ms =
        median_ms([&] { (void)quorel::decode_raster_image(bytes, spec, std::nullopt); });
    // Timed once rather than as a median, because a repeat would find the cached result. It must
    // also stay ahead of the cached trials, which count on that result being there.
    auto start = std::chrono::steady_clock::now();
    auto first = quorel::load_raster_image(bytes, spec, std::nullopt);
    const double first_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double cached_ms =
        median_ms([&] { (void)quorel::load_raster_image(bytes, spec, std::nullopt); }, 101);
    std::printf(
        "%-14s bare %8.2f ms  load %8.2f ms  ratio %.3f (limit %.2f)  first %8.2f ms  cached %.4f "
        "ms  "
        "ratio 1/%.0f%s\n",
        name, bare_ms, load_ms, load_ms / bare_ms, limit, first_ms, cached_ms, first_ms / cached_ms,
        first ? "" : "  (failed!)");
}

}  // namespace

int main() {
    const auto jpeg = make_jpeg(false);
    const auto turned = make_jpeg(true);
    const auto png = make_png();
    std::printf("files: jpeg %zu bytes, png %zu bytes, %ux%u\n", jpeg.size(), png.size(), kWidth,
                kHeight);
    compare(
        "jpeg", jpeg, quorel::ExchangeRasterFormat::Jpg, [&] { bare_jpeg(jpeg); }, 1.25);
    compare(
        "jpeg turned 6", turned, quorel::ExchangeRasterFormat::Jpg, [&] { bare_jpeg(turned); },
        1.6);
    compare(
        "png", png, quorel::ExchangeRasterFormat::Png, [&] { bare_png(png); }, 1.25);
    return 0;
}
