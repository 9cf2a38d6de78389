/*
 * Supplies math tests with real fonts, measured glyph fragments and fonts whose MATH table is made
 * to order. A test describes kerns and constructions in spec structs, math_table serialises them,
 * with_math_table puts the bytes into a copy of a font file, and font_from loads the result as a
 * new font. Fragments can then be built from either kind of font.
 */
#pragma once
// Fonts, glyph fragments and hand-written MATH tables for the math tests.
#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "quorel/foundations/hash.hpp"
#include "quorel/layout/math/fragment.hpp"
#include "quorel/text/font/font.hpp"
#include "quorel/text/font/parsed_face.hpp"
#include "shaping_support.hpp"

namespace quorel::layout::test {

// Loads the face at index 0 and throws if the bytes are rejected, so a malformed table built by a
// test can surface here.
inline Font font_from(std::vector<uint8_t> bytes) {
    std::optional<Font> font = load_font_face(bytes_from_vector(std::move(bytes)), 0);
    if (!font) throw std::runtime_error("test font did not load");
    return *font;
}

// Loaded on the first call and kept until the program ends, so callers may hold the reference. The
// other font accessors work the same way.
inline const Font& new_cm_math() {
    static const Font font =
        load_test_font(std::string(QUOREL_SOURCE_DIR) + "/assets/fonts/NewCMMath-Book.otf");
    return font;
}

// The path is absolute, so the DejaVu fonts must be installed on the machine running the tests.
inline const Font& dejavu_math() {
    static const Font font =
        load_test_font("/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf");
    return font;
}

inline const Font& dejavu_sans() {
    static const Font font = load_test_font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    return font;
}

// Throws when the font does not map the character, so a test cannot carry on with a missing glyph.
inline uint16_t glyph_of(const Font& font, char32_t c) {
    std::optional<uint16_t> id = font.parsed_face().glyph_index(c);
    if (!id) throw std::runtime_error("no glyph for a test character");
    return *id;
}

// A one-glyph fragment as shaping would make it, metrics computed.
inline MathGlyphFragment fragment_of_glyph(const Font& font, uint16_t id, double size_pt) {
    TextRun run(font);
    run.size = AbsoluteLength::pt(size_pt);
    // The text is a one-byte placeholder whatever the glyph is; it only has to agree with the
    // range end of 1 below.
    run.text = SharedString("x");
    PlacedGlyph glyph;
    glyph.id = id;
    glyph.x_advance = font_advance(font, id).value_or(0.0);
    glyph.range_end = 1;
    run.push_glyph(glyph);
    MathGlyphFragment fragment(std::move(run));
    fragment.base_glyph = glyph;
    // Comes last, once the run and the base glyph are both in place.
    glyph_fragment_update_metrics(fragment);
    return fragment;
}

inline MathGlyphFragment fragment_of(const Font& font, char32_t c, double size_pt) {
    return fragment_of_glyph(font, glyph_of(font, c), size_pt);
}

// Big-endian bytes with offsets patched in once their targets are known.
struct Blob {
    std::vector<uint8_t> bytes;
    std::size_t here() const { return bytes.size(); }
    // Keeps the low 16 bits, high byte first, so 0x1234 is stored as 12 34. Anything larger loses
    // its upper bits.
    void u16(uint32_t v) {
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v));
    }
    // Negative values are stored in two's complement, so -1 becomes FF FF.
    void i16(int v) { u16(uint16_t(int16_t(v))); }
    // Overwrites two bytes that must already have been written, usually a zero placeholder.
    // Offsets have to fit in 16 bits.
    void patch(std::size_t at, std::size_t v) {
        bytes[at] = uint8_t(v >> 8);
        bytes[at + 1] = uint8_t(v);
    }
};

// The font file with its MATH table replaced by (or extended with) `math`.
inline Font with_math_table(const Font& base, const std::vector<uint8_t>& math) {
    std::span<const uint8_t> in = base.bytes();
    auto rd16 = [&](std::size_t at) { return uint32_t(in[at]) << 8 | in[at + 1]; };
    auto rd32 = [&](std::size_t at) { return rd16(at) << 16 | rd16(at + 2); };
    struct Table {
        uint32_t tag;
        std::vector<uint8_t> data;
    };
    std::vector<Table> tables;
    const uint32_t math_tag = 0x4D415448;
    for (std::size_t i = 0, n = rd16(4); i < n; ++i) {
        // A 12-byte header is followed by 16-byte records holding tag, checksum, offset and
        // length, so record 2 starts at byte 44.
        std::size_t record = 12 + 16 * i;
        uint32_t tag = rd32(record);
        // Dropping the old table here leaves exactly one MATH entry after the new one is added.
        if (tag == math_tag) continue;
        uint32_t offset = rd32(record + 8);
        uint32_t length = rd32(record + 12);
        tables.push_back({tag, {in.begin() + offset, in.begin() + offset + length}});
    }
    tables.push_back({math_tag, math});
    // The font directory must be in ascending tag order. The data is later written in this same
    // order, which the running offsets rely on.
    std::sort(tables.begin(), tables.end(),
              [](const Table& a, const Table& b) { return a.tag < b.tag; });
    Blob out;
    out.u16(rd16(0));
    out.u16(rd16(2));
    out.u16(uint32_t(tables.size()));
    out.u16(0);
    out.u16(0);
    out.u16(0);
    // Table data starts right after the directory: with 10 tables, at byte 172.
    std::size_t offset = 12 + 16 * tables.size();
    for (const Table& t : tables) {
        out.u16(t.tag >> 16);
        out.u16(t.tag & 0xffff);
        out.u16(0);
        out.u16(0);
        out.u16(uint32_t(offset >> 16));
        out.u16(uint32_t(offset & 0xffff));
        out.u16(uint32_t(t.data.size() >> 16));
        out.u16(uint32_t(t.data.size() & 0xffff));
        // The record above stores the true length, while the next offset is rounded up to a
        // multiple of 4: 10 bytes take up 12. The padding in the loop below must match this.
        offset += (t.data.size() + 3) & ~std::size_t(3);
    }
    for (const Table& t : tables) {
        out.bytes.insert(out.bytes.end(), t.data.begin(), t.data.end());
        while (out.bytes.size() % 4) out.bytes.push_back(0);
    }
    return font_from(std::move(out.bytes));
}

// Corner kerns of one glyph, indexed by `Corner`; a corner without values
// has no kern.
struct KernSpec {
    uint16_t glyph = 0;
    // By the MATH format, a corner with n heights takes n + 1 values, one for each range between
    // heights. A constant kern therefore has no heights and one value.
    std::array<std::vector<int>, 4> heights;
    std::array<std::vector<int>, 4> values;
};
// One piece of a glyph assembly, in font units: the connector lengths at its start and end and its
// full advance. An extender may be repeated or left out.
struct PartSpec {
    uint16_t glyph = 0;
    uint16_t start = 0;
    uint16_t end = 0;
    uint16_t full = 0;
    bool extender = false;
};
struct ConstructionSpec {
    uint16_t glyph = 0;
    // Pairs of glyph and advance, written in the order given.
    std::vector<std::pair<uint16_t, uint16_t>> variants;
    std::optional<std::vector<PartSpec>> parts;
    // Italics correction of the assembly, written only when parts are present.
    int italics = 0;
};

// A MATH table without constants: glyph info with only kerns, variants with
// the given constructions.
inline std::vector<uint8_t> math_table(std::vector<KernSpec> kerns, uint16_t min_overlap,
                                       std::vector<ConstructionSpec> vertical,
                                       std::vector<ConstructionSpec> horizontal) {
    // Coverage lists glyphs in ascending order, and the entry at index i belongs to the covered
    // glyph i. Sorting each list first keeps both in step; a glyph should appear once per list.
    auto by_glyph = [](const auto& a, const auto& b) { return a.glyph < b.glyph; };
    std::sort(kerns.begin(), kerns.end(), by_glyph);
    std::sort(vertical.begin(), vertical.end(), by_glyph);
    std::sort(horizontal.begin(), horizontal.end(), by_glyph);
    Blob b;
    b.u16(1);
    b.u16(0);
    b.u16(0);
    b.u16(0);  // glyph info, patched
    b.u16(0);  // variants, patched
    // Writes a format 1 coverage table and returns its position from the start of the blob.
    // Callers subtract the start of the table that holds the offset.
    auto coverage = [&](const auto& list) {
        std::size_t at = b.here();
        b.u16(1);
        b.u16(uint32_t(list.size()));
        for (const auto& entry : list) b.u16(entry.glyph);
        return at;
    };

    const std::size_t info = b.here();
    b.patch(6, info);
    b.u16(0);
    b.u16(0);
    b.u16(0);
    // Kern info directly follows these four 2-byte offsets, hence 8.
    b.u16(8);
    const std::size_t kern_info = b.here();
    b.u16(0);  // coverage, patched
    b.u16(uint32_t(kerns.size()));
    const std::size_t records = b.here();
    // Four offsets per glyph, one for each corner. Those left at zero mean no kern.
    for (std::size_t i = 0; i < kerns.size() * 4; ++i) b.u16(0);
    b.patch(kern_info, coverage(kerns) - kern_info);
    // The file's order: top right, top left, bottom right, bottom left.
    static constexpr std::size_t kSlot[4] = {1, 0, 2, 3};
    for (std::size_t i = 0; i < kerns.size(); ++i) {
        for (std::size_t corner = 0; corner < 4; ++corner) {
            const std::vector<int>& values = kerns[i].values[corner];
            if (values.empty()) continue;
            // Maps the spec's corner index to the file's slot: for the second glyph, corner 0 goes
            // to slot 1, at records + 8 + 2.
            b.patch(records + 8 * i + 2 * kSlot[corner], b.here() - kern_info);
            const std::vector<int>& heights = kerns[i].heights[corner];
            b.u16(uint32_t(heights.size()));
            for (int h : heights) {
                b.i16(h);
                // Each value is followed by a device table offset, with zero for none.
                b.u16(0);
            }
            for (int v : values) {
                b.i16(v);
                b.u16(0);
            }
        }
    }

    const std::size_t variants = b.here();
    b.patch(8, variants);
    b.u16(min_overlap);
    b.u16(0);
    b.u16(0);
    b.u16(uint32_t(vertical.size()));
    b.u16(uint32_t(horizontal.size()));
    const std::size_t offsets = b.here();
    // One array serves both directions, with vertical entries first and horizontal ones after
    // them.
    for (std::size_t i = 0; i < vertical.size() + horizontal.size(); ++i) b.u16(0);
    // With nothing in this direction the coverage offset stays zero, which means absent.
    if (!vertical.empty()) b.patch(variants + 2, coverage(vertical) - variants);
    if (!horizontal.empty()) b.patch(variants + 4, coverage(horizontal) - variants);
    auto constructions = [&](const std::vector<ConstructionSpec>& list, std::size_t first) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const ConstructionSpec& c = list[i];
            const std::size_t at = b.here();
            // The offset counts from the start of the variants table, and first is where this
            // direction begins in the shared array.
            b.patch(offsets + 2 * (first + i), at - variants);
            b.u16(0);
            b.u16(uint32_t(c.variants.size()));
            for (auto [glyph, advance] : c.variants) {
                b.u16(glyph);
                b.u16(advance);
            }
            if (!c.parts) continue;
            // Fills in the assembly offset, counted from the construction itself. After two
            // variants it is 4 + 2 * 4 = 12; without parts it stays zero.
            b.patch(at, b.here() - at);
            b.i16(c.italics);
            b.u16(0);
            b.u16(uint32_t(c.parts->size()));
            for (const PartSpec& p : *c.parts) {
                b.u16(p.glyph);
                b.u16(p.start);
                b.u16(p.end);
                b.u16(p.full);
                b.u16(p.extender ? 1 : 0);
            }
        }
    };
    constructions(vertical, 0);
    constructions(horizontal, vertical.size());
    return b.bytes;
}

}  // namespace quorel::layout::test
