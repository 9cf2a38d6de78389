/*
 * Turns data URLs into bytes and keeps a running account of the surface memory that a document's
 * images will need. Raster images are measured by their header, embedded SVG images by the size
 * passed in. Both kinds add to one total that is held against kRasterMemoryLimit, and a refused
 * image leaves the total as it was.
 */
#include "svg_images.hpp"

#include <algorithm>
#include <cmath>

#include "codecs.hpp"
#include "quorel/visualize/image/raster.hpp"

namespace quorel {

namespace {

// Accepts the standard alphabet and the URL one ("-" and "_") alike, even mixed in one payload.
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
                // Padding and white space are skipped wherever they stand; the count of real
                // digits alone decides how the data ends.
                if (c == '=' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f')
                    continue;
                return std::nullopt;
            }
            // Four digits of six bits fill three bytes: "TWFu" gives 77, 97, 110.
            bits = bits << 6 | static_cast<uint32_t>(v);
            if (++count == 4) {
                out.push_back(static_cast<uint8_t>(bits >> 16));
                out.push_back(static_cast<uint8_t>(bits >> 8));
                out.push_back(static_cast<uint8_t>(bits));
                bits = 0;
                count = 0;
            }
        }
        // One digit left over holds six bits, too few for a byte. Two hold 12, of which the low 4
        // are dropped, so "TQ" gives 77; three hold 18 and give two bytes.
        if (count == 1) return std::nullopt;
        if (count >= 2) out.push_back(static_cast<uint8_t>(bits >> (count == 2 ? 4 : 10)));
        if (count == 3) out.push_back(static_cast<uint8_t>(bits >> 2));
        return out;
    }
    out.reserve(payload.size());
    for (size_t i = 0; i < payload.size(); ++i) {
        // "%41" becomes the byte 0x41. A "%" without two hex digits after it is kept as it stands
        // and is no error.
        if (payload[i] == '%' && i + 2 < payload.size() && hex_value(payload[i + 1]) >= 0 &&
            hex_value(payload[i + 2]) >= 0) {
            out.push_back(
                static_cast<uint8_t>(hex_value(payload[i + 1]) << 4 | hex_value(payload[i + 2])));
            i += 2;
        } else {
            out.push_back(static_cast<uint8_t>(payload[i]));
        }
    }
    return out;
}

std::optional<std::string> SvgImageBudget::add(std::span<const uint8_t> data) {
    std::optional<image_codec::HeaderSize> size = image_codec::header_size(data);
    if (!size) return "image format is unknown or its header is unreadable";
    // Four bytes a pixel: the surface the renderer draws from.
    const uint64_t bytes = uint64_t{size->width} * size->height * 4;
    // The image is tested alone first, so a huge one cannot wrap the sum.
    if (bytes > kRasterMemoryLimit || bytes_ + bytes > kRasterMemoryLimit)
        return "image is too large";
    bytes_ += bytes;
    return std::nullopt;
}

std::optional<std::string> SvgImageBudget::add_surface(double width, double height) {
    // Partial pixels round up and negative sides count as zero: 10.2 by 5 takes 11 * 5 * 4 = 220
    // bytes.
    const double bytes = std::ceil(std::max(width, 0.0)) * std::ceil(std::max(height, 0.0)) * 4;
    // Written as a negated "<=" so that NaN is refused too. The cast below then only sees a value
    // that fits.
    if (!(bytes <= static_cast<double>(kRasterMemoryLimit - bytes_))) return "image is too large";
    bytes_ += static_cast<uint64_t>(bytes);
    return std::nullopt;
}

}  // namespace quorel
