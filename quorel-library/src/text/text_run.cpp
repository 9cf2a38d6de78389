#include "quorel/text/text_run.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "quorel/utils/hasher128.hpp"

namespace quorel {

namespace {

// Little-endian bytes of `v`, as the hasher's writes feed them.
template <class T>
unsigned char* put(unsigned char* out, T v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &v, sizeof(T));
    } else {
        for (std::size_t i = 0; i < sizeof(T); ++i)
            out[i] = static_cast<unsigned char>(uint64_t(v) >> (8 * i));
    }
    return out + sizeof(T);
}

}  // namespace

void hash_glyph_slice(std::span<const PlacedGlyph> glyphs, Hasher128& h) {
    // The bytes that writing each field would feed, packed into a buffer and
    // fed in blocks of glyphs: the same hash for a fraction of the calls (a
    // document's glyphs are hashed once for every run that shares them).
    constexpr std::size_t kGlyphBytes = 48;
    constexpr std::size_t kBlock = 64;
    unsigned char buffer[kGlyphBytes * kBlock];
    for (std::size_t first = 0; first < glyphs.size(); first += kBlock) {
        const std::size_t count = std::min(kBlock, glyphs.size() - first);
        unsigned char* out = buffer;
        for (const PlacedGlyph& g : glyphs.subspan(first, count)) {
            out = put(out, g.id);
            out = put(out, std::bit_cast<uint64_t>(g.x_advance));
            out = put(out, std::bit_cast<uint64_t>(g.x_offset));
            out = put(out, std::bit_cast<uint64_t>(g.y_advance));
            out = put(out, std::bit_cast<uint64_t>(g.y_offset));
            out = put(out, g.range_start);
            out = put(out, g.range_end);
            out = put(out, uint64_t(g.span.bits));
            out = put(out, g.span_offset);
        }
        h.write(buffer, static_cast<std::size_t>(out - buffer));
    }
}

void hash(Hasher128& h, const TextRun& run) {
    hash_run_attributes(h, run);
    h.write_length_prefix(run.glyphs.size());
    hash_glyph_slice(run.glyphs, h);
}

void hash_run_attributes(Hasher128& h, const TextRun& run) {
    hash(h, run.font);
    h.write_f64(run.size.to_raw());
    hash_paint(run.fill, h);
    h.write_u64(run.stroke ? 1 : 0);
    if (run.stroke) hash_fixed_stroke(*run.stroke, h);
    h.write_length_prefix(run.lang.code.size());
    h.write(run.lang.code.data(), run.lang.code.size());
    h.write_u8(run.lang.length);
    h.write_u64(run.region ? 1 : 0);
    if (run.region) {
        h.write_length_prefix(run.region->code.size());
        h.write(run.region->code.data(), run.region->code.size());
    }
    h.write_str(run.text.view());
}

}  // namespace quorel
