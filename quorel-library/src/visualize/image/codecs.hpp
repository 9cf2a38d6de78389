#pragma once
// What the raster decoders share: their output, the memory limit check and
// the failure messages. Private to the image folder.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quorel/utils/shared_string.hpp"
#include "quorel/visualize/image/raster.hpp"

namespace quorel::image_codec {

struct Decoded {
    uint32_t width = 0;
    uint32_t height = 0;
    PixelBufferLayout layout = PixelBufferLayout::Rgba8;
    std::unique_ptr<uint8_t[]> samples;
    // Empty: none embedded, or unreadable.
    std::vector<uint8_t> icc;
    // An Exif block that the Exif reader takes as it is (data that begins
    // with "Exif\0\0"); empty when the container has none. A JPEG's block is
    // read from the file itself.
    std::vector<uint8_t> exif;
    // The orientation asked of the decoder has been applied already.
    bool turned = false;
};
using Result = std::expected<Decoded, SharedString>;

SharedString too_large();
SharedString failure(std::string_view detail);

// The byte size of a width × height × bytes-per-pixel image, or nothing when
// it exceeds the memory limit or the address space.
std::optional<size_t> image_bytes(uint64_t width, uint64_t height, uint64_t bytes_per_pixel);

// The width and height a PNG, JPEG, GIF or WebP header declares; nothing
// for another format or an unreadable header.
struct HeaderSize {
    uint32_t width, height;
};
std::optional<HeaderSize> header_size(std::span<const uint8_t> data);

// Each reads the profile only when `want_icc`; a broken profile is none.
Result decode_png(std::span<const uint8_t> data, bool want_icc);
// Applies an orientation that exchanges the axes (5 to 8) while decoding.
Result decode_jpeg(std::span<const uint8_t> data, bool want_icc, uint32_t orientation);
Result decode_gif(std::span<const uint8_t> data, bool want_icc);
Result decode_webp(std::span<const uint8_t> data, bool want_icc);

// The fields of IFD 0 the loader uses; nothing when there is no readable
// Exif data.
struct ExifFields {
    std::optional<uint32_t> orientation;
    // The larger of XResolution and YResolution, of those that count.
    std::optional<double> resolution;
};
std::optional<ExifFields> read_exif(std::span<const uint8_t> block);

// Density from a JFIF header; nothing when there is none or its unit says
// nothing.
std::optional<double> jfif_density(std::span<const uint8_t> data);
// Density from a pHYs chunk before the image data of a PNG.
std::optional<double> png_phys_density(std::span<const uint8_t> data);
// The data of the first chunk of that type anywhere in a PNG.
std::optional<std::span<const uint8_t>> find_png_chunk(std::span<const uint8_t> data,
                                                       std::string_view type);

// Applies an Exif orientation (2 to 8; others leave it) to the buffer.
void apply_orientation(Decoded& image, uint32_t orientation);
// Writes source rows [y0, y0 + count) of a width × height image (held in
// `rows` with the given stride) into the height × width target of an
// orientation from 5 to 8.
void turn_rows(uint32_t orientation, const uint8_t* rows, size_t stride, uint32_t y0,
               uint32_t count, uint8_t* target, uint32_t width, uint32_t height, uint32_t bpp);

}  // namespace quorel::image_codec
