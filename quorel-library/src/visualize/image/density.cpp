// Pixel density from file headers: a JFIF APP0 segment, and the chunks of a
// PNG before its image data.
#include <algorithm>
#include <cstring>

#include "codecs.hpp"

namespace quorel::image_codec {

namespace {

// Reads big-endian, so the bytes 0x01 0x2C give 300. The caller makes sure that two bytes are
// there.
uint32_t be16(const uint8_t* p) {
    return uint32_t{p[0]} << 8 | p[1];
}
uint32_t be32(const uint8_t* p) {
    // Widening comes before the shift: a byte of 0x80 or more moved up by 24 would not fit a
    // signed int.
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct Chunk {
    std::string_view type;
    std::span<const uint8_t> body;
};

// Walks the chunks in order; `visit` returns false to stop. Stops too at a
// truncated chunk.
template <class F>
void walk_png(std::span<const uint8_t> data, F&& visit) {
    if (data.size() < 8 || std::memcmp(data.data(), kPngSignature, 8) != 0) return;
    size_t at = 8;
    while (data.size() - at >= 12) {
        const uint64_t length = be32(data.data() + at);
        // The 12 bytes are the length, type and checksum around the body. Comparing with what
        // remains, instead of adding to the length, cannot overflow and keeps `at` within the
        // data, so the subtraction in the loop condition never wraps.
        if (length > data.size() - at - 12) return;
        Chunk chunk{std::string_view(reinterpret_cast<const char*>(data.data() + at + 4), 4),
                    data.subspan(at + 8, static_cast<size_t>(length))};
        if (!visit(chunk)) return;
        at += 12 + static_cast<size_t>(length);
    }
}

}  // namespace

std::optional<double> jfif_density(std::span<const uint8_t> data) {
    static constexpr uint8_t start[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00};
    if (data.size() < 18 || std::memcmp(data.data(), start, 5) != 0) return std::nullopt;
    if (std::memcmp(data.data() + 6, "JFIF\0", 5) != 0 || data[11] != 1) return std::nullopt;
    if (be16(data.data() + 4) < 16) return std::nullopt;
    const uint8_t units = data[13];
    const double density = std::max(be16(data.data() + 14), be16(data.data() + 16));
    if (units == 1) return density;
    // Dots per centimetre become dots per inch: 118 gives 299.72.
    if (units == 2) return density * 2.54;
    return std::nullopt;
}

std::optional<double> png_phys_density(std::span<const uint8_t> data) {
    std::optional<double> out;
    walk_png(data, [&](const Chunk& chunk) {
        if (chunk.type == "IDAT" || chunk.type == "IEND") return false;
        if (chunk.type == "pHYs") {
            // Unit 1 means pixels per metre, so 2835 gives about 72.009 per inch. The larger axis
            // wins, as for JFIF.
            if (chunk.body.size() >= 9 && chunk.body[8] == 1)
                out = std::max(be32(chunk.body.data()), be32(chunk.body.data() + 4)) * 0.0254;
            // The first pHYs chunk ends the walk even when its unit is not usable, which leaves
            // the result empty.
            return false;
        }
        return true;
    });
    return out;
}

std::optional<std::span<const uint8_t>> find_png_chunk(std::span<const uint8_t> data,
                                                       std::string_view type) {
    std::optional<std::span<const uint8_t>> out;
    walk_png(data, [&](const Chunk& chunk) {
        if (chunk.type == type) {
            // A view into the caller's data, not a copy; it is valid only as long as that data.
            out = chunk.body;
            return false;
        }
        return chunk.type != "IEND";
    });
    return out;
}

}  // namespace quorel::image_codec
