/*
 * Tells whether a glyph has a stretchable construction along each axis, by trying to read one from
 * the MATH table.
 */
#include "quorel/text/font/math_variants.hpp"

#include "quorel/text/font/math_table.hpp"

namespace quorel {

GlyphConstructionAxes math_table_glyph_constructions(std::span<const uint8_t> math,
                                                     uint16_t glyph) {
    MathTableView view(math);
    // X comes first and Y second; the constructions themselves are discarded.
    return {view.construction(glyph, Axis::X).has_value(),
            view.construction(glyph, Axis::Y).has_value()};
}

GlyphConstructionAxes math_glyph_constructions(const Font& font, uint16_t glyph) {
    std::optional<MathTableView> view = MathTableView::of(font);
    if (!view) return {};
    return math_table_glyph_constructions(view->bytes(), glyph);
}

}  // namespace quorel
