/*
 * Answers questions about single glyphs from a font's MATH table: italics corrections, accent
 * positions, extended shapes, corner kerns and the pieces for stretching a glyph. A query starts
 * at the table header, follows 16-bit offsets to a subtable, looks the glyph up in a coverage
 * table and uses the index found there to pick a record from a parallel array. Nothing is checked
 * in advance or cached, so each step tests its own reads and a missing or truncated part ends in
 * an empty result. Numbers are returned as stored, in font units.
 */
#include "quorel/text/font/math_table.hpp"

#include "big_endian.hpp"
#include "quorel/text/font/face_description.hpp"
#include "quorel/text/font/font.hpp"
#include "quorel/text/font/parsed_face.hpp"

namespace quorel {

namespace {

using Bytes = std::span<const uint8_t>;
using font_bytes::fits;
using font_bytes::u16;

// Reinterprets the 16 bits as two's complement, so 0xFFFF reads as -1.
std::optional<int16_t> i16(Bytes b, std::size_t at) {
    auto v = u16(b, at);
    if (!v) return std::nullopt;
    return int16_t(*v);
}

// The subtable at the offset stored at `at` (relative to `base`); none for a
// null offset or one past the end.
std::optional<std::size_t> offset_at(Bytes b, std::size_t base, std::size_t at) {
    // `at` is an absolute position while the stored offset counts from `base`: with base 10 and a
    // stored 20 the target is 30. Only the first byte of the target is known to exist, so callers
    // still have to check what they read there.
    auto offset = u16(b, at);
    if (!offset || *offset == 0) return std::nullopt;
    std::size_t target = base + *offset;
    if (target >= b.size()) return std::nullopt;
    return target;
}

// The glyph's index in the coverage table at `at`: format 1 is a sorted
// glyph list, format 2 sorted ranges with the index of their first glyph.
// Both are searched by halving; a table out of order finds less, never
// reads out of bounds.
std::optional<std::size_t> coverage_index(Bytes b, std::size_t at, uint16_t glyph) {
    auto format = u16(b, at);
    auto count = u16(b, at + 2);
    if (!format || !count) return std::nullopt;
    // The search keeps the half-open range [low, high), so a count of 0 ends it at once.
    std::size_t low = 0;
    std::size_t high = *count;
    if (*format == 1) {
        // One check for the whole list covers every entry the search can reach, which is why the
        // reads below dereference without a test. A list cut short is refused as a whole.
        if (!fits(b, at + 4, std::size_t(*count) * 2)) return std::nullopt;
        while (low < high) {
            std::size_t mid = low + (high - low) / 2;
            uint16_t g = *u16(b, at + 4 + 2 * mid);
            if (g == glyph) return mid;
            if (g < glyph)
                low = mid + 1;
            else
                high = mid;
        }
        return std::nullopt;
    }
    if (*format == 2) {
        if (!fits(b, at + 4, std::size_t(*count) * 6)) return std::nullopt;
        while (low < high) {
            std::size_t mid = low + (high - low) / 2;
            std::size_t record = at + 4 + 6 * mid;
            // A range from 40 to 49 whose first index is 7 gives glyph 43 the index 7 + (43 - 40)
            // = 10. The index comes from the file, so callers must compare it with the length of
            // their own array.
            uint16_t start = *u16(b, record);
            uint16_t end = *u16(b, record + 2);
            if (glyph < start)
                high = mid;
            else if (glyph > end)
                low = mid + 1;
            else
                return std::size_t(*u16(b, record + 4)) + (glyph - start);
        }
    }
    // Reached when no range holds the glyph, and for unknown formats.
    return std::nullopt;
}

// Offsets of the two subtables the glyph data lives in.
std::optional<std::size_t> glyph_info(Bytes b) {
    return offset_at(b, 0, 6);
}
std::optional<std::size_t> variants(Bytes b) {
    return offset_at(b, 0, 8);
}

// A table of {coverage offset, count, value records of 4 bytes}: the
// italics corrections and the top accent attachments.
std::optional<int16_t> value_for(Bytes b, std::size_t table, uint16_t glyph) {
    // The coverage offset is the table's first field and counts from the table itself, hence the
    // same position twice.
    auto coverage = offset_at(b, table, table);
    auto count = u16(b, table + 2);
    if (!coverage || !count) return std::nullopt;
    auto index = coverage_index(b, *coverage, glyph);
    // The coverage table and the count are stored separately and may disagree; an index past the
    // count would read bytes that belong to something else.
    if (!index || *index >= *count) return std::nullopt;
    return i16(b, table + 4 + 4 * *index);
}

}  // namespace

// Tests only that the table exists. The view borrows bytes owned by the font's parsed face, so it
// must not outlive the font.
std::optional<MathTableView> MathTableView::of(const Font& font) {
    auto math = font.parsed_face().table(font_tag("MATH"));
    if (!math) return std::nullopt;
    return MathTableView(*math);
}

// The glyph info subtable starts with four offsets relative to itself: italics corrections at 0,
// accent attachments at 2, extended shapes at 4 and kerns at 6.
std::optional<int16_t> MathTableView::italics_correction(uint16_t glyph) const {
    auto info = glyph_info(bytes_);
    if (!info) return std::nullopt;
    auto table = offset_at(bytes_, *info, *info);
    if (!table) return std::nullopt;
    return value_for(bytes_, *table, glyph);
}

std::optional<int16_t> MathTableView::top_accent_attachment(uint16_t glyph) const {
    auto info = glyph_info(bytes_);
    if (!info) return std::nullopt;
    auto table = offset_at(bytes_, *info, *info + 2);
    if (!table) return std::nullopt;
    return value_for(bytes_, *table, glyph);
}

// Being listed in the coverage table is the whole answer here; the index is not used.
bool MathTableView::is_extended_shape(uint16_t glyph) const {
    auto info = glyph_info(bytes_);
    if (!info) return false;
    auto coverage = offset_at(bytes_, *info, *info + 4);
    return coverage && coverage_index(bytes_, *coverage, glyph).has_value();
}

// A corner's kerns form a staircase: n ascending heights separate n + 1 kern values. With heights
// 200 and 500 at 1000 units per em, 0.3 em lies above the first and below the second, so i ends at
// 1 and the second kern applies; 0.6 em passes both and gets the third. The height is given in em,
// the result is in font units.
std::optional<int16_t> MathTableView::kern_at(uint16_t glyph, Corner corner, double height_em,
                                              double units_per_em) const {
    auto info = glyph_info(bytes_);
    if (!info) return std::nullopt;
    auto kern_info = offset_at(bytes_, *info, *info + 6);
    if (!kern_info) return std::nullopt;
    auto coverage = offset_at(bytes_, *kern_info, *kern_info);
    auto count = u16(bytes_, *kern_info + 2);
    if (!coverage || !count) return std::nullopt;
    auto index = coverage_index(bytes_, *coverage, glyph);
    if (!index || *index >= *count) return std::nullopt;
    // The file's records run top right, top left, bottom right, bottom left.
    static constexpr std::size_t kSlot[4] = {1, 0, 2, 3};
    // Each glyph has four 16-bit offsets, one per corner, counted from the kern subtable. A null
    // offset means that this corner has no kerns.
    std::size_t record = *kern_info + 4 + 8 * *index;
    auto kern = offset_at(bytes_, *kern_info, record + 2 * kSlot[uint8_t(corner) & 3]);
    if (!kern) return std::nullopt;
    auto heights = u16(bytes_, *kern);
    if (!heights) return std::nullopt;
    std::size_t n = *heights;
    std::size_t i = 0;
    while (i < n) {
        auto h = i16(bytes_, *kern + 2 + 4 * i);
        if (!h) return std::nullopt;
        // A height exactly on a boundary belongs to the step below it.
        if (height_em <= double(*h) / units_per_em) break;
        ++i;
    }
    // The kerns follow the n heights, in records of 4 bytes as well. With n = 0 this reads the
    // single kern right after the count.
    return i16(bytes_, *kern + 2 + 4 * n + 4 * i);
}

std::optional<uint16_t> MathTableView::min_connector_overlap() const {
    auto table = variants(bytes_);
    if (!table) return std::nullopt;
    return u16(bytes_, *table);
}

// Collects the ready-made larger variants of a glyph and, if present, the assembly of parts for
// one axis. The variants subtable holds the overlap, the vertical and horizontal coverage offsets
// at 2 and 4, the two counts at 6 and 8, and then the construction offsets from 10 on.
std::optional<MathGlyphConstruction> MathTableView::construction(uint16_t glyph, Axis axis) const {
    auto table = variants(bytes_);
    if (!table) return std::nullopt;
    const std::size_t t = *table;
    auto vertical_count = u16(bytes_, t + 6);
    auto horizontal_count = u16(bytes_, t + 8);
    if (!vertical_count || !horizontal_count) return std::nullopt;
    const bool vertical = axis == Axis::Y;
    auto coverage = offset_at(bytes_, t, t + (vertical ? 2 : 4));
    if (!coverage) return std::nullopt;
    auto index = coverage_index(bytes_, *coverage, glyph);
    uint16_t count = vertical ? *vertical_count : *horizontal_count;
    if (!index || *index >= count) return std::nullopt;
    // The horizontal offsets follow the vertical ones.
    std::size_t offsets = t + 10 + (vertical ? 0 : std::size_t(*vertical_count) * 2);
    // With 3 vertical entries the horizontal offsets start at t + 10 + 6, so the vertical count is
    // needed for both axes.
    auto at = offset_at(bytes_, t, offsets + 2 * *index);
    if (!at) return std::nullopt;
    auto variant_count = u16(bytes_, *at + 2);
    if (!variant_count || !fits(bytes_, *at + 4, std::size_t(*variant_count) * 4))
        return std::nullopt;
    MathGlyphConstruction out;
    out.variants.reserve(*variant_count);
    for (std::size_t i = 0; i < *variant_count; ++i) {
        std::size_t record = *at + 4 + 4 * i;
        out.variants.push_back({*u16(bytes_, record), *u16(bytes_, record + 2)});
    }
    // Readable without a test, because the variant count two bytes further on has been read
    // already.
    auto assembly_offset = u16(bytes_, *at);
    // Zero means no assembly, and the variants are returned alone. An assembly that is present but
    // cut short drops the whole construction, variants included.
    if (*assembly_offset != 0) {
        std::size_t start = *at + *assembly_offset;
        auto italics = i16(bytes_, start);
        auto parts = u16(bytes_, start + 4);
        // The parts follow a 4-byte italics record and a 2-byte count, and take 10 bytes each.
        if (!italics || !parts || !fits(bytes_, start + 6, std::size_t(*parts) * 10))
            return std::nullopt;
        MathGlyphAssembly assembly;
        assembly.italics_correction = *italics;
        assembly.parts.reserve(*parts);
        for (std::size_t i = 0; i < *parts; ++i) {
            std::size_t p = start + 6 + 10 * i;
            // In order: the glyph, its start and end connector lengths, its full advance, and
            // flags whose lowest bit marks a part that may be repeated.
            assembly.parts.push_back({*u16(bytes_, p), *u16(bytes_, p + 2), *u16(bytes_, p + 4),
                                      *u16(bytes_, p + 6), (*u16(bytes_, p + 8) & 1) != 0});
        }
        out.assembly = std::move(assembly);
    }
    return out;
}

}  // namespace quorel
