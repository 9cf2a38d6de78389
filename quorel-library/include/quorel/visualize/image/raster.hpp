#pragma once
// Raster images: the bytes of a PNG, JPEG, GIF or WebP file, or raw pixels,
// decoded once per distinct (data, format, profile) in the process into a
// shared, immutable record with the pixels, the colour profile, the Exif
// orientation and the pixel density.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>

#include "quorel/foundations/bytes.hpp"
#include "quorel/utils/hash128.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/utils/shared_string.hpp"
#include "quorel/visualize/image/format.hpp"

namespace quorel {

// The sample layouts of decoded pixels: 8 or 16 bits per channel (16-bit
// samples in the machine's byte order), or 32-bit floats.
enum class PixelBufferLayout : uint8_t {
    Luma8,
    LumaA8,
    Rgb8,
    Rgba8,
    Luma16,
    LumaA16,
    Rgb16,
    Rgba16,
    Rgb32F,
    Rgba32F,
};
uint32_t pixel_buffer_bytes_per_pixel(PixelBufferLayout layout);
std::string_view pixel_buffer_layout_name(PixelBufferLayout layout);

// A decoded bitmap, rows top to bottom without padding.
class PixelBuffer {
  public:
    // Counted in `raster_memory_held` while it lives.
    PixelBuffer(uint32_t width, uint32_t height, PixelBufferLayout layout,
                std::unique_ptr<uint8_t[]> samples);
    ~PixelBuffer();
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    PixelBufferLayout layout() const { return layout_; }
    std::span<const uint8_t> samples() const { return {samples_.get(), byte_size()}; }
    uint8_t* samples_mut() { return samples_.get(); }
    size_t byte_size() const;

  private:
    uint32_t width_;
    uint32_t height_;
    PixelBufferLayout layout_;
    std::unique_ptr<uint8_t[]> samples_;
};

struct DecodedRaster {
    Bytes data;  // the input, shared
    RasterFormatSpec format;
    // Oriented already for encoded files.
    Rc<PixelBuffer> pixels;
    // The raw Orientation value of the file's Exif data, whatever it is.
    std::optional<uint32_t> exif_orientation;
    std::optional<Bytes> icc_profile;
    // Pixels per inch, above zero.
    std::optional<double> dpi;
    // Of the loader's inputs: data, format and profile.
    Hash128 hash;

    uint32_t width() const { return pixels->width(); }
    uint32_t height() const { return pixels->height(); }
};

using RasterResult = std::expected<Rc<DecodedRaster>, SharedString>;

// The decoded images' limit on their pixel memory.
inline constexpr uint64_t kRasterMemoryLimit = 536'870'912;
// The limit on the pixel memory all decoded images hold at once, in the
// process: an image that would pass it (by its header's size) is refused
// before it is decoded. The images of earlier compilations count while the
// cache keeps them, that is until the memo eviction drops them.
inline constexpr uint64_t kRasterHeldMemoryLimit = 2 * kRasterMemoryLimit;
// The pixel memory of the decoded images alive now.
uint64_t raster_memory_held();
// Sets the held-memory limit (for tests); returns the one before.
uint64_t set_raster_held_memory_limit(uint64_t bytes);

// Memoised on the content hash of `data`, `format` and the presence and
// content of `icc` (the element's explicit profile; absent lets the file's
// own profile govern). Failures are kept too, but for a refusal by the
// held-memory limit, which may pass once other images are freed.
RasterResult load_raster_image(const Bytes& data, const RasterFormatSpec& format,
                               const std::optional<Bytes>& icc);
// The uncached body: reads nothing but its arguments.
RasterResult decode_raster_image(const Bytes& data, const RasterFormatSpec& format,
                                 const std::optional<Bytes>& icc);
// How often the body has run in this process (for tests).
uint64_t raster_decode_count();

}  // namespace quorel
