#include "quorel/text/font/math_variants.hpp"

#include <cstddef>
#include <optional>

#include "big_endian.hpp"
#include "font_face.hpp"
#include "quorel/text/fonts/face_description.hpp"

namespace quorel {

namespace {

using font_bytes::fits;
using font_bytes::u16;

// The glyph's index in a coverage table (format 1: a sorted glyph list,
// format 2: ranges with their first index).
std::optional<std::size_t> coverage_index(std::span<const uint8_t> table, std::size_t at,
                                          uint16_t glyph) {
    auto format = u16(table, at);
    auto count = u16(table, at + 2);
    if (!format || !count) return std::nullopt;
    if (*format == 1) {
        if (!fits(table, at + 4, std::size_t(*count) * 2)) return std::nullopt;
        for (std::size_t i = 0; i < *count; ++i)
            if (*u16(table, at + 4 + 2 * i) == glyph) return i;
        return std::nullopt;
    }
    if (*format == 2) {
        if (!fits(table, at + 4, std::size_t(*count) * 6)) return std::nullopt;
        for (std::size_t i = 0; i < *count; ++i) {
            std::size_t record = at + 4 + 6 * i;
            uint16_t start = *u16(table, record);
            uint16_t end = *u16(table, record + 2);
            uint16_t first = *u16(table, record + 4);
            if (glyph >= start && glyph <= end) return std::size_t(first) + (glyph - start);
        }
    }
    return std::nullopt;
}

// A construction record: an optional assembly (its parts included) and the
// list of larger variants, all inside the bytes.
bool construction_parses(std::span<const uint8_t> table, std::size_t at) {
    auto assembly = u16(table, at);
    auto variants = u16(table, at + 2);
    if (!assembly || !variants || !fits(table, at + 4, std::size_t(*variants) * 4)) return false;
    if (*assembly == 0) return true;
    std::size_t start = at + *assembly;
    auto parts = u16(table, start + 4);
    return parts && fits(table, start + 6, std::size_t(*parts) * 10);
}

// One axis: its coverage offset sits at `coverage_at`, its count at
// `count_at`, and its construction offsets start at `offsets_at`.
bool axis_has_construction(std::span<const uint8_t> variants, std::size_t coverage_at,
                           std::size_t count_at, std::size_t offsets_at, uint16_t glyph) {
    auto coverage = u16(variants, coverage_at);
    auto count = u16(variants, count_at);
    if (!coverage || !count || *coverage == 0) return false;
    auto index = coverage_index(variants, *coverage, glyph);
    if (!index || *index >= *count) return false;
    auto offset = u16(variants, offsets_at + 2 * *index);
    if (!offset || *offset == 0 || *offset >= variants.size()) return false;
    return construction_parses(variants, *offset);
}

}  // namespace

GlyphConstructionAxes math_table_glyph_constructions(std::span<const uint8_t> math,
                                                     uint16_t glyph) {
    auto offset = u16(math, 8);
    if (!offset || *offset == 0 || *offset >= math.size()) return {};
    std::span<const uint8_t> variants = math.subspan(*offset);
    auto vertical_count = u16(variants, 6);
    if (!vertical_count) return {};
    // The horizontal offsets follow the vertical ones.
    std::size_t horizontal_offsets = 10 + std::size_t(*vertical_count) * 2;
    return {axis_has_construction(variants, 4, 8, horizontal_offsets, glyph),
            axis_has_construction(variants, 2, 6, 10, glyph)};
}

GlyphConstructionAxes math_glyph_constructions(const Font& font, uint16_t glyph) {
    auto math = font.face().parsed.table(font_tag("MATH"));
    if (!math) return {};
    return math_table_glyph_constructions(*math, glyph);
}

}  // namespace quorel
