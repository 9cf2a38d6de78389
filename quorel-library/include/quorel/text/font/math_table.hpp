#pragma once
// A read-only view over the bytes of an OpenType MATH table: the per-glyph
// data of its glyph info (italics corrections, top accent attachments, the
// extended shape coverage and the corner kerns) and of its variants (larger
// glyphs and assemblies). Every offset and count is checked against the
// bytes: whatever lies past the end reads as absent. Stretching runs along
// `Axis::X` (horizontal) or `Axis::Y` (vertical); kerns sit at a glyph's
// `Corner`s.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quorel/layout/axes.hpp"
#include "quorel/layout/corner.hpp"

namespace quorel {

class Font;

struct MathGlyphVariant {
    uint16_t glyph = 0;
    // Font units along the axis.
    uint16_t advance = 0;
};

struct MathGlyphPart {
    uint16_t glyph = 0;
    uint16_t start_connector = 0;
    uint16_t end_connector = 0;
    uint16_t full_advance = 0;
    bool extender = false;
};

struct MathGlyphAssembly {
    int16_t italics_correction = 0;
    std::vector<MathGlyphPart> parts;
};

// A glyph's construction along one axis: its variants in font order and the
// assembly, if the font has one.
struct MathGlyphConstruction {
    std::vector<MathGlyphVariant> variants;
    std::optional<MathGlyphAssembly> assembly;
};

class MathTableView {
  public:
    explicit MathTableView(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    // The MATH table of a font; none for a font without one.
    static std::optional<MathTableView> of(const Font& font);

    std::span<const uint8_t> bytes() const noexcept { return bytes_; }

    // Font units; none when the glyph has no record.
    std::optional<int16_t> italics_correction(uint16_t glyph) const;
    std::optional<int16_t> top_accent_attachment(uint16_t glyph) const;
    bool is_extended_shape(uint16_t glyph) const;
    // The corner kern at `height_em`: the value of the first
    // correction height at or above it, the last value above all of them.
    // None when the glyph has no kern at that corner or a record cannot be
    // read.
    std::optional<int16_t> kern_at(uint16_t glyph, Corner corner, double height_em,
                                   double units_per_em) const;

    // None without a variants subtable.
    std::optional<uint16_t> min_connector_overlap() const;
    // None when the glyph has no construction along the axis or its records
    // do not fit the table.
    std::optional<MathGlyphConstruction> construction(uint16_t glyph, Axis axis) const;

  private:
    std::span<const uint8_t> bytes_;
};

}  // namespace quorel
