#pragma once
// The extent of a run of text above and below its baseline, from the text
// properties `top-edge` and `bottom-edge`.
#include <cstdint>
#include <functional>
#include <utility>
#include <variant>

#include "quorel/layout/abs.hpp"
#include "quorel/text/text_values.hpp"

namespace quorel {

class Font;
class Frame;

// What the metric "bounds" measures: nothing, one glyph of the font, or a
// laid-out frame.
struct TextEdgeBounds {
    std::variant<std::monostate, uint16_t, std::reference_wrapper<const Frame>> of;

    static TextEdgeBounds none() { return {}; }
    static TextEdgeBounds glyph(uint16_t id) { return {id}; }
    static TextEdgeBounds frame(const Frame& frame) { return {std::cref(frame)}; }
};

// (top, bottom): the height above the baseline and the depth below it
// (positive downwards) at font size `size`. Never fails; a product that is
// NaN or infinite counts 0.
std::pair<AbsoluteLength, AbsoluteLength> resolve_text_edges(const Font& font, const TopEdge& top,
                                                             const BottomEdge& bottom,
                                                             AbsoluteLength size,
                                                             const TextEdgeBounds& bounds);

}  // namespace quorel
