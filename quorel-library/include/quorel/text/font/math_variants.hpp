#pragma once
// Which axes a math font can stretch a glyph along: whether the MATH table
// view finds a glyph construction (larger variants or an assembly) for it.
#include <cstdint>
#include <span>

namespace quorel {

class Font;

struct GlyphConstructionAxes {
    bool horizontal = false;
    bool vertical = false;
    friend bool operator==(const GlyphConstructionAxes&, const GlyphConstructionAxes&) = default;
};

// From the font's MATH table; a font without one has none.
GlyphConstructionAxes math_glyph_constructions(const Font& font, uint16_t glyph);

// The same over the bytes of a MATH table. Every offset and count is checked
// against the bytes: damage answers false for the axis it touches.
GlyphConstructionAxes math_table_glyph_constructions(std::span<const uint8_t> math, uint16_t glyph);

}  // namespace quorel
