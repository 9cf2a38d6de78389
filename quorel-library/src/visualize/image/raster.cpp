// The raster loader: raw pixels or an encoded file through its decoder, then
// the Exif orientation and the pixel density; memoised process-wide.
#include "quorel/visualize/image/raster.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "codecs.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/utils/process_memory.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel {

// The layout's enumerator value is the index, so the table must keep the enum's order, as must the
// names below: rgb16 at index 6 has three channels of two bytes, hence 6.
uint32_t pixel_buffer_bytes_per_pixel(PixelBufferLayout layout) {
    static constexpr uint32_t sizes[] = {1, 2, 3, 4, 2, 4, 6, 8, 12, 16};
    return sizes[static_cast<size_t>(layout)];
}
std::string_view pixel_buffer_layout_name(PixelBufferLayout layout) {
    static constexpr std::string_view names[] = {"luma8",  "lumaa8",  "rgb8",  "rgba8",
                                                 "luma16", "lumaa16", "rgb16", "rgba16",
                                                 "rgb32f", "rgba32f"};
    return names[static_cast<size_t>(layout)];
}

namespace {

// Raised by PixelBuffer's constructor and lowered by its destructor; HeldMemoryClaim compares it,
// together with the reserved bytes, with the limit.
std::atomic<uint64_t> held_bytes{0};
// Claimed by decodes under way, before their buffers exist.
std::atomic<uint64_t> reserved_bytes{0};
// Under an address space bound the limit is at most an eighth of it: 4 GiB gives 512 MiB, unless
// the constant is smaller.
std::atomic<uint64_t> held_limit{[] {
    // Exporting an image takes some four times its decoded pixels at its
    // peak (the pixels, their split into colour and alpha, the compressed
    // streams): under a bounded address space a limit the bound cannot hold
    // would end in a failed allocation rather than the refusal.
    const std::optional<std::size_t> bound = address_space_bound();
    return bound ? std::min<uint64_t>(kRasterHeldMemoryLimit, *bound / 8) : kRasterHeldMemoryLimit;
}()};

}  // namespace

PixelBuffer::PixelBuffer(uint32_t width, uint32_t height, PixelBufferLayout layout,
                         std::unique_ptr<uint8_t[]> samples)
    : width_(width), height_(height), layout_(layout), samples_(std::move(samples)) {
    // byte_size() reads the members set just above. The destructor subtracts the same product, so
    // size and layout must stay fixed for the buffer's life.
    held_bytes.fetch_add(byte_size(), std::memory_order_relaxed);
}

PixelBuffer::~PixelBuffer() {
    held_bytes.fetch_sub(byte_size(), std::memory_order_relaxed);
}

uint64_t raster_memory_held() {
    return held_bytes.load(std::memory_order_relaxed);
}

uint64_t set_raster_held_memory_limit(uint64_t bytes) {
    // Returns the limit it replaces, so that a caller can put it back. Buffers already held stay;
    // a lower limit affects only later claims.
    return held_limit.exchange(bytes, std::memory_order_relaxed);
}

size_t PixelBuffer::byte_size() const {
    // Widening the first factor makes the whole product size_t; 70000 × 70000 pixels would already
    // wrap in 32 bits.
    return size_t{width_} * height_ * pixel_buffer_bytes_per_pixel(layout_);
}

namespace image_codec {

SharedString too_large() {
    return SharedString("file is too large");
}
SharedString failure(std::string_view detail) {
    std::string text = "failed to decode image (";
    text += detail;
    text += ')';
    return SharedString(text);
}

// Gives nothing when either product overflows or the result exceeds the limit for one image, which
// itself is still allowed. Callers must test this before they allocate. A zero dimension passes as
// 0 bytes.
std::optional<size_t> image_bytes(uint64_t width, uint64_t height, uint64_t bytes_per_pixel) {
    uint64_t pixels = 0, bytes = 0;
    if (__builtin_mul_overflow(width, height, &pixels) ||
        __builtin_mul_overflow(pixels, bytes_per_pixel, &bytes) || bytes > kRasterMemoryLimit)
        return std::nullopt;
    return static_cast<size_t>(bytes);
}

namespace {

// Writes source rows [y0, y0 + count) of a w × h image, held in `rows` with
// the given stride, into the h × w target of an orientation that exchanges
// the axes: target pixel (tx, ty) comes from source column ty (5, 6) or
// w - 1 - ty (7, 8) and source row tx (5, 8) or h - 1 - tx (6, 7). Each
// target row receives one contiguous run per call.
template <uint32_t Orientation, uint32_t Bpp>
void turn(const uint8_t* rows, size_t stride, uint32_t y0, uint32_t count, uint8_t* dst, uint32_t w,
          uint32_t h) {
    // For orientation 6 and a 3 × 2 source, the bottom left pixel (column 0, row 1) goes to target
    // row 0 and column h - 1 - 1 = 0, the top left: a clockwise quarter turn.
    constexpr bool column_up = Orientation == 5 || Orientation == 6;
    constexpr bool row_up = Orientation == 5 || Orientation == 8;
    constexpr uint32_t band = 64;  // source rows per pass, so that they stay in cache
    for (uint32_t b0 = 0; b0 < count; b0 += band) {
        const uint32_t b1 = std::min(count, b0 + band);
        for (uint32_t ty = 0; ty < w; ++ty) {
            const uint8_t* column = rows + size_t{column_up ? ty : w - 1 - ty} * Bpp;
            // A target row is h pixels long, not w, because the axes are exchanged.
            uint8_t* line = dst + size_t{ty} * h * Bpp;
            for (uint32_t k = b0; k < b1; ++k) {
                // k counts rows within the buffer handed in, y rows of the whole image. With y0 =
                // 64 the buffer's first row is read at k = 0 but lands in target column 64, or h -
                // 65 when the order is reversed.
                const uint32_t y = y0 + k;
                std::memcpy(line + size_t{row_up ? y : h - 1 - y} * Bpp,
                            column + size_t{k} * stride, Bpp);
            }
        }
    }
}

// Turns the run-time pixel size into a template argument, so that the innermost memcpy has a
// constant length. The cases cover the sizes in the layout table, with 16 as the default; a new
// size there needs a case here.
template <uint32_t Orientation>
void turn_any(const uint8_t* rows, size_t stride, uint32_t y0, uint32_t count, uint8_t* dst,
              uint32_t w, uint32_t h, uint32_t bpp) {
    switch (bpp) {
        case 1:
            return turn<Orientation, 1>(rows, stride, y0, count, dst, w, h);
        case 2:
            return turn<Orientation, 2>(rows, stride, y0, count, dst, w, h);
        case 3:
            return turn<Orientation, 3>(rows, stride, y0, count, dst, w, h);
        case 4:
            return turn<Orientation, 4>(rows, stride, y0, count, dst, w, h);
        case 6:
            return turn<Orientation, 6>(rows, stride, y0, count, dst, w, h);
        case 8:
            return turn<Orientation, 8>(rows, stride, y0, count, dst, w, h);
        case 12:
            return turn<Orientation, 12>(rows, stride, y0, count, dst, w, h);
        default:
            return turn<Orientation, 16>(rows, stride, y0, count, dst, w, h);
    }
}

// The temporary holds the largest pixel, 16 bytes of rgba32f. The two pixels must not be the same
// one, since memcpy forbids overlap; the callers' loops stop at half for that reason too.
void swap_pixels(uint8_t* a, uint8_t* b, uint32_t bpp) {
    uint8_t tmp[16];
    std::memcpy(tmp, a, bpp);
    std::memcpy(a, b, bpp);
    std::memcpy(b, tmp, bpp);
}

// Swaps from both ends towards the middle: at a width of 5, columns 0 and 4, then 1 and 3, change
// places and column 2 stays.
void mirror_rows(uint8_t* p, uint32_t w, uint32_t h, uint32_t bpp) {
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = p + size_t{y} * w * bpp;
        for (uint32_t x = 0; x < w / 2; ++x)
            swap_pixels(row + size_t{x} * bpp, row + size_t{w - 1 - x} * bpp, bpp);
    }
}

}  // namespace

// Brings tightly packed samples upright. Orientations 2 to 4 keep the size and work in place, 5 to
// 8 exchange the axes and need a second buffer, and 1 or an unknown value changes nothing.
void apply_orientation(Decoded& image, uint32_t orientation) {
    const uint32_t w = image.width, h = image.height;
    const uint32_t bpp = pixel_buffer_bytes_per_pixel(image.layout);
    uint8_t* p = image.samples.get();
    const size_t stride = size_t{w} * bpp;
    switch (orientation) {
        case 2:
            mirror_rows(p, w, h, bpp);
            return;
        // A half turn reverses the sequence of pixels: in a 3 × 2 image pixel 0 swaps with 5, 1
        // with 4 and 2 with 3.
        case 3: {
            const size_t n = size_t{w} * h;
            for (size_t i = 0; i < n / 2; ++i) swap_pixels(p + i * bpp, p + (n - 1 - i) * bpp, bpp);
            return;
        }
        // Whole rows change places from top and bottom; the middle row of an odd height stays.
        case 4:
            for (uint32_t y = 0; y < h / 2; ++y)
                std::swap_ranges(p + y * stride, p + (y + 1) * stride,
                                 p + size_t{h - 1 - y} * stride);
            return;
        case 5:
        case 6:
        case 7:
        case 8:
            break;
        default:
            return;
    }
    // The old samples must live until the turn is done, so two full buffers exist for a while.
    auto turned = std::make_unique_for_overwrite<uint8_t[]>(size_t{w} * h * bpp);
    turn_rows(orientation, p, stride, 0, h, turned.get(), w, h, bpp);
    image.samples = std::move(turned);
    // The turn works with the source's size, kept in w and h; only now do the fields take the new
    // one, 4000 × 3000 becoming 3000 × 4000.
    std::swap(image.width, image.height);
}

// Takes the whole image from apply_orientation or one strip at a time from the JPEG decoder.
// Strips fill separate target columns, so their order does not matter. Width and height are those
// of the source, and the target must hold all its pixels. Whatever is not 5, 6 or 7 is treated as
// 8, so callers filter the orientation first.
void turn_rows(uint32_t orientation, const uint8_t* rows, size_t stride, uint32_t y0,
               uint32_t count, uint8_t* target, uint32_t width, uint32_t height, uint32_t bpp) {
    switch (orientation) {
        case 5:
            return turn_any<5>(rows, stride, y0, count, target, width, height, bpp);
        case 6:
            return turn_any<6>(rows, stride, y0, count, target, width, height, bpp);
        case 7:
            return turn_any<7>(rows, stride, y0, count, target, width, height, bpp);
        default:
            return turn_any<8>(rows, stride, y0, count, target, width, height, bpp);
    }
}

}  // namespace image_codec

namespace {

std::atomic<uint64_t> decode_runs{0};

// Builds the cache key from digests of the file and the profile rather than their bytes. The flag
// before the profile keeps an image without one apart from the same image with one. The key also
// becomes the raster's hash.
Hash128 loader_key(const Bytes& data, const RasterFormatSpec& format,
                   const std::optional<Bytes>& icc) {
    Hasher128 h;
    h.write_str("load raster image");
    const Hash128 content = hash_bytes_cached(data);
    h.write_u64(content.lo);
    h.write_u64(content.hi);
    hash(h, format);
    h.write_bool(icc.has_value());
    if (icc) {
        const Hash128 profile = hash_bytes_cached(*icc);
        h.write_u64(profile.lo);
        h.write_u64(profile.hi);
    }
    return h.finish128();
}

Bytes bytes_of(std::vector<uint8_t> v) {
    return bytes_from_vector(std::move(v));
}

// Raw pixels have one byte per channel, and their length must equal width × height × channels
// exactly, which also bounds the copy below.
RasterResult decode_pixels(const Bytes& data, const RasterFormatSpec& format,
                           const PixelFormat& pixel, const std::optional<Bytes>& icc, Hash128 key) {
    if (pixel.width == 0 || pixel.height == 0)
        return std::unexpected(SharedString("zero-sized images are not allowed"));
    // The results are 32 bits wide on purpose of the check: 65536 × 65536 fails at the first
    // product, before any comparison with the data.
    uint32_t pixels = 0, bytes = 0;
    if (__builtin_mul_overflow(pixel.width, pixel.height, &pixels) ||
        __builtin_mul_overflow(pixels, pixel_layout_channels(pixel.encoding), &bytes))
        return std::unexpected(SharedString("pixel dimensions are too large"));
    auto input = bytes_data(data);
    if (uint64_t{input.size()} != uint64_t{bytes})
        return std::unexpected(SharedString("pixel dimensions and pixel data do not match"));
    // Indexed by the encoding's enumerator value, so the order must follow that enum.
    static constexpr PixelBufferLayout layouts[] = {
        PixelBufferLayout::Rgb8, PixelBufferLayout::Rgba8, PixelBufferLayout::Luma8,
        PixelBufferLayout::LumaA8};
    auto samples = std::make_unique_for_overwrite<uint8_t[]>(input.size());
    std::memcpy(samples.get(), input.data(), input.size());
    return make_rc<DecodedRaster>(DecodedRaster{
        .data = data,
        .format = format,
        .pixels =
            make_rc<PixelBuffer>(pixel.width, pixel.height,
                                 layouts[static_cast<size_t>(pixel.encoding)], std::move(samples)),
        .exif_orientation = std::nullopt,
        .icc_profile = icc,
        .dpi = std::nullopt,
        .hash = key,
    });
}

}  // namespace

// Decodes anew at each call, without looking at the cache or the held-memory limit;
// load_raster_image adds both.
RasterResult decode_raster_image(const Bytes& data, const RasterFormatSpec& format,
                                 const std::optional<Bytes>& icc) {
    decode_runs.fetch_add(1, std::memory_order_relaxed);
    const Hash128 key = loader_key(data, format, icc);
    // Past this branch the exchange format is dereferenced without a test, so a format must hold
    // either pixels or an exchange format.
    if (const PixelFormat* pixel = format.pixel())
        return decode_pixels(data, format, *pixel, icc, key);

    auto input = bytes_data(data);
    // A profile given by the caller wins over an embedded one, so the decoder need not collect it.
    const bool want_icc = !icc.has_value();
    // A JPEG's Exif block lies in the file itself, so a quarter turn can be
    // made while decoding, strip by strip, without a second full buffer.
    const bool jpeg = *format.exchange() == ExchangeRasterFormat::Jpg;
    std::optional<image_codec::ExifFields> jpeg_exif;
    if (jpeg) jpeg_exif = image_codec::read_exif(input);
    // Without a tag this is 1, upright. decode_jpeg acts on 5 to 8 only and then sets `turned`;
    // the mirrored and half-turned cases are left to apply_orientation below.
    const uint32_t jpeg_turn = jpeg_exif && jpeg_exif->orientation ? *jpeg_exif->orientation : 1;
    image_codec::Result decoded = [&] {
        switch (*format.exchange()) {
            case ExchangeRasterFormat::Png:
                return image_codec::decode_png(input, want_icc);
            case ExchangeRasterFormat::Jpg:
                return image_codec::decode_jpeg(input, want_icc, jpeg_turn);
            case ExchangeRasterFormat::Gif:
                return image_codec::decode_gif(input, want_icc);
            case ExchangeRasterFormat::Webp:
                break;
        }
        return image_codec::decode_webp(input, want_icc);
    }();
    if (!decoded) return std::unexpected(std::move(decoded).error());
    image_codec::Decoded& image = *decoded;

    std::optional<Bytes> profile = icc;
    if (!profile && !image.icc.empty()) profile = bytes_of(std::move(image.icc));

    // Other formats have their Exif block handed over by the decoder in image.exif.
    std::optional<image_codec::ExifFields> exif =
        jpeg ? jpeg_exif : image_codec::read_exif(std::span<const uint8_t>(image.exif));
    std::optional<uint32_t> orientation;
    if (exif && exif->orientation) {
        // The tag is kept as the file gave it although the pixels are upright by the end, so it
        // must not be applied to them again.
        orientation = exif->orientation;
        if (!image.turned) image_codec::apply_orientation(image, *orientation);
    }

    // The first source that yields a number decides, even a rejected one.
    std::optional<double> density = exif ? exif->resolution : std::nullopt;
    // An Exif resolution of 0 ends the search and leaves dpi empty, even if the JFIF header says
    // 300.
    if (!density) density = image_codec::jfif_density(input);
    if (!density) density = image_codec::png_phys_density(input);
    std::optional<double> dpi;
    if (density && *density > 0 && std::isfinite(*density)) dpi = *density;

    return make_rc<DecodedRaster>(DecodedRaster{
        .data = data,
        .format = format,
        .pixels =
            make_rc<PixelBuffer>(image.width, image.height, image.layout, std::move(image.samples)),
        .exif_orientation = orientation,
        .icc_profile = std::move(profile),
        .dpi = dpi,
        .hash = key,
    });
}

namespace {

// What decoding the image will allocate, from its header; four bytes a pixel
// for an encoded file (its exact layout is known only once decoded). Nothing
// when the header tells nothing: the decoder then refuses the file.
std::optional<uint64_t> expected_bytes(const Bytes& data, const RasterFormatSpec& format) {
    // Raw pixels are counted exactly, a file by estimate: a 4000 × 3000 JPEG claims 48,000,000
    // bytes, though as rgb8 it ends up with 36,000,000.
    if (const PixelFormat* pixel = format.pixel())
        return uint64_t{pixel->width} * pixel->height * pixel_layout_channels(pixel->encoding);
    auto size = image_codec::header_size(bytes_data(data));
    if (!size) return std::nullopt;
    return uint64_t{size->width} * size->height * 4;
}

// A claim on the held-memory limit for one decode, released when the decode
// is over (its buffer is counted by then, if it was made).
class HeldMemoryClaim {
  public:
    // The bytes are added first and the sum before them is judged, so of two simultaneous claims
    // the later one sees the earlier. With a limit of 512 MiB, 400 taken and 100 wanted, 400 <=
    // 412 grants it. The first test keeps the subtraction from wrapping below zero.
    explicit HeldMemoryClaim(uint64_t bytes) : bytes_(bytes) {
        const uint64_t before = reserved_bytes.fetch_add(bytes_, std::memory_order_relaxed);
        const uint64_t held = held_bytes.load(std::memory_order_relaxed) + before;
        granted_ = bytes_ <= held_limit.load(std::memory_order_relaxed) &&
                   held <= held_limit.load(std::memory_order_relaxed) - bytes_;
    }
    // A refused claim gives its bytes back as well, since the constructor added them before
    // deciding.
    ~HeldMemoryClaim() { reserved_bytes.fetch_sub(bytes_, std::memory_order_relaxed); }
    // A copy would subtract the same bytes a second time.
    HeldMemoryClaim(const HeldMemoryClaim&) = delete;
    HeldMemoryClaim& operator=(const HeldMemoryClaim&) = delete;
    bool granted() const { return granted_; }

  private:
    uint64_t bytes_;
    bool granted_ = false;
};

SharedString held_memory_refusal() {
    // Bytes to MiB, rounded down: 536870912 gives 512.
    const uint64_t mib = held_limit.load(std::memory_order_relaxed) >> 20;
    return SharedString("images are too large together (their decoded pixels may take at most " +
                        std::to_string(mib) + " MiB at once)");
}

}  // namespace

// Looks in the cache first, so an image already decoded is returned even when the limit is used
// up. Otherwise it claims the expected memory and decodes through the cache under the same key.
RasterResult load_raster_image(const Bytes& data, const RasterFormatSpec& format,
                               const std::optional<Bytes>& icc) {
    TimingScope timing("load raster image");
    static NoDestructor<MemoCache<RasterResult>> cache;
    const Hash128 key = loader_key(data, format, icc);
    if (std::optional<RasterResult> held = cache->lookup(key)) return std::move(*held);
    // The refusal is not kept: the image may fit once others are freed.
    std::optional<uint64_t> bytes = expected_bytes(data, format);
    std::optional<HeldMemoryClaim> claim;
    // An unreadable header or a size above the limit for one image makes no claim and goes on to
    // the decode, so that an error, if there is one, is the decoder's own.
    if (bytes && *bytes <= kRasterMemoryLimit) {
        claim.emplace(*bytes);
        if (!claim->granted()) return std::unexpected(held_memory_refusal());
    }
    // The claim is destroyed only after this expression is evaluated, so a new buffer is briefly
    // counted twice rather than not at all.
    return cache->run(key, [&] { return decode_raster_image(data, format, icc); });
}

// Includes raw pixels and failed decodes, since the counter rises before any work.
uint64_t raster_decode_count() {
    return decode_runs.load(std::memory_order_relaxed);
}

}  // namespace quorel
