// The pixel size a raster file's header declares, read without decoding.
#include "codecs.hpp"
#include "quorel/visualize/image/detect.hpp"

namespace quorel::image_codec {

namespace {

// These readers do not check bounds; callers must have done so. The bytes 01 2C give 300.
uint32_t be16(std::span<const uint8_t> d, size_t at) {
    return uint32_t{d[at]} << 8 | d[at + 1];
}
uint32_t be32(std::span<const uint8_t> d, size_t at) {
    return be16(d, at) << 16 | be16(d, at + 2);
}
uint32_t le16(std::span<const uint8_t> d, size_t at) {
    return uint32_t{d[at + 1]} << 8 | d[at];
}
uint32_t le24(std::span<const uint8_t> d, size_t at) {
    return uint32_t{d[at + 2]} << 16 | le16(d, at);
}

// The first frame header (SOFn) after the segments before it.
std::optional<HeaderSize> jpeg_size(std::span<const uint8_t> d) {
    // Skips the two-byte start marker.
    size_t at = 2;
    while (at + 4 <= d.size()) {
        if (d[at] != 0xFF) return std::nullopt;
        const uint8_t marker = d[at + 1];
        // Repeated 0xFF bytes are padding before a marker, so only one is stepped over.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // These markers stand alone, with no length after them.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        // The length includes its own two bytes, so less than 2 is invalid, and the next segment
        // lies 2 + length further on.
        const size_t length = be16(d, at + 2);
        if (length < 2) return std::nullopt;
        // C4, C8 and CC lie in the range but are not frame headers.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > d.size()) return std::nullopt;
            return HeaderSize{be16(d, at + 7), be16(d, at + 5)};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

// The 30 bytes cover the furthest read, offsets 28 and 29.
std::optional<HeaderSize> webp_size(std::span<const uint8_t> d) {
    if (d.size() < 30) return std::nullopt;
    auto chunk = [&](std::string_view tag) {
        return std::equal(tag.begin(), tag.end(), d.begin() + 12);
    };
    if (chunk("VP8X")) return HeaderSize{le24(d, 24) + 1, le24(d, 27) + 1};
    if (chunk("VP8L")) {
        // Two 14-bit fields hold width and height less one: a stored 799 means 800.
        const uint32_t bits = le16(d, 21) | uint32_t{d[23]} << 16 | uint32_t{d[24]} << 24;
        return HeaderSize{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
    }
    // The top two bits are a scaling hint, not size.
    if (chunk("VP8 ")) return HeaderSize{le16(d, 26) & 0x3FFF, le16(d, 28) & 0x3FFF};
    return std::nullopt;
}

}  // namespace

std::optional<HeaderSize> header_size(std::span<const uint8_t> d) {
    std::optional<ExchangeRasterFormat> format = detect_exchange_format(d);
    if (!format) return std::nullopt;
    switch (*format) {
        case ExchangeRasterFormat::Png:
            // Width and height follow the 8-byte signature and the first chunk's length and type,
            // hence offset 16.
            if (d.size() < 24) return std::nullopt;
            return HeaderSize{be32(d, 16), be32(d, 20)};
        case ExchangeRasterFormat::Jpg:
            return jpeg_size(d);
        case ExchangeRasterFormat::Gif:
            if (d.size() < 10) return std::nullopt;
            return HeaderSize{le16(d, 6), le16(d, 8)};
        case ExchangeRasterFormat::Webp:
            return webp_size(d);
    }
    return std::nullopt;
}

}  // namespace quorel::image_codec
