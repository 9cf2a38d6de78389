#include "svg_images.hpp"

#include "quorel/visualize/image/detect.hpp"
#include "quorel/visualize/image/raster.hpp"

namespace quorel {

namespace {

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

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
std::optional<SvgRasterSize> jpeg_size(std::span<const uint8_t> d) {
    size_t at = 2;
    while (at + 4 <= d.size()) {
        if (d[at] != 0xFF) return std::nullopt;
        const uint8_t marker = d[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        const size_t length = be16(d, at + 2);
        if (length < 2) return std::nullopt;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                           marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > d.size()) return std::nullopt;
            return SvgRasterSize{be16(d, at + 7), be16(d, at + 5)};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<SvgRasterSize> webp_size(std::span<const uint8_t> d) {
    if (d.size() < 30) return std::nullopt;
    auto chunk = [&](std::string_view tag) {
        return std::equal(tag.begin(), tag.end(), d.begin() + 12);
    };
    if (chunk("VP8X")) return SvgRasterSize{le24(d, 24) + 1, le24(d, 27) + 1};
    if (chunk("VP8L")) {
        const uint32_t bits = le16(d, 21) | uint32_t{d[23]} << 16 | uint32_t{d[24]} << 24;
        return SvgRasterSize{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
    }
    if (chunk("VP8 ")) return SvgRasterSize{le16(d, 26) & 0x3FFF, le16(d, 28) & 0x3FFF};
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<uint8_t>> svg_data_url_bytes(std::string_view url) {
    if (!url.starts_with("data:")) return std::nullopt;
    const size_t comma = url.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const std::string_view header = url.substr(5, comma - 5);
    const std::string_view payload = url.substr(comma + 1);
    std::vector<uint8_t> out;
    if (header.ends_with(";base64")) {
        out.reserve(payload.size() / 4 * 3 + 3);
        uint32_t bits = 0;
        int count = 0;
        for (char c : payload) {
            const int v = base64_value(c);
            if (v < 0) {
                if (c == '=' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f')
                    continue;
                return std::nullopt;
            }
            bits = bits << 6 | static_cast<uint32_t>(v);
            if (++count == 4) {
                out.push_back(static_cast<uint8_t>(bits >> 16));
                out.push_back(static_cast<uint8_t>(bits >> 8));
                out.push_back(static_cast<uint8_t>(bits));
                bits = 0;
                count = 0;
            }
        }
        if (count == 1) return std::nullopt;
        if (count >= 2) out.push_back(static_cast<uint8_t>(bits >> (count == 2 ? 4 : 10)));
        if (count == 3) out.push_back(static_cast<uint8_t>(bits >> 2));
        return out;
    }
    out.reserve(payload.size());
    for (size_t i = 0; i < payload.size(); ++i) {
        if (payload[i] == '%' && i + 2 < payload.size() && hex_value(payload[i + 1]) >= 0 &&
            hex_value(payload[i + 2]) >= 0) {
            out.push_back(static_cast<uint8_t>(hex_value(payload[i + 1]) << 4 |
                                               hex_value(payload[i + 2])));
            i += 2;
        } else {
            out.push_back(static_cast<uint8_t>(payload[i]));
        }
    }
    return out;
}

std::optional<SvgRasterSize> svg_raster_size(std::span<const uint8_t> d) {
    std::optional<ExchangeRasterFormat> format = detect_exchange_format(d);
    if (!format) return std::nullopt;
    switch (*format) {
        case ExchangeRasterFormat::Png:
            if (d.size() < 24) return std::nullopt;
            return SvgRasterSize{be32(d, 16), be32(d, 20)};
        case ExchangeRasterFormat::Jpg:
            return jpeg_size(d);
        case ExchangeRasterFormat::Gif:
            if (d.size() < 10) return std::nullopt;
            return SvgRasterSize{le16(d, 6), le16(d, 8)};
        case ExchangeRasterFormat::Webp:
            return webp_size(d);
    }
    return std::nullopt;
}

std::optional<std::string> SvgImageBudget::add(std::span<const uint8_t> data) {
    std::optional<SvgRasterSize> size = svg_raster_size(data);
    if (!size) return "image format is unknown or its header is unreadable";
    // Four bytes a pixel: the surface the renderer draws from.
    const uint64_t bytes = uint64_t{size->width} * size->height * 4;
    if (bytes > kRasterMemoryLimit || bytes_ + bytes > kRasterMemoryLimit)
        return "image is too large";
    bytes_ += bytes;
    return std::nullopt;
}

}  // namespace quorel
