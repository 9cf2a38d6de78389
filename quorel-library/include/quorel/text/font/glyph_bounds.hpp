#pragma once
#include <cstdint>

namespace quorel {

// A glyph's bounding box in font units.
struct GlyphBounds {
    int32_t x_min = 0;
    int32_t y_min = 0;
    int32_t x_max = 0;
    int32_t y_max = 0;
};

}  // namespace quorel
