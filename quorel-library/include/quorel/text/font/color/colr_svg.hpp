#pragma once
// Colour glyphs (COLR/CPAL, layers or paint graphs) as self-contained SVG
// documents, for exporters that draw a glyph from such a picture.
#include <cstdint>
#include <optional>
#include <string>

namespace quorel {

class Font;

// The glyph's picture in font units with the y axis flipped and the face's
// bounding box at the origin, painted with palette 0 and black as the text
// colour. None when the face has no COLR table or the glyph cannot be
// painted (no colour definition, a broken or cyclic paint graph, a colour
// outside the palette).
std::optional<std::string> colr_glyph_to_svg(const Font& font, uint16_t glyph);

}  // namespace quorel
