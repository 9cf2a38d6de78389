#pragma once
// A run of shaped text as frames carry it: one font, size and paint, the
// run's text and its positioned glyphs.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quorel/layout/abs.hpp"
#include "quorel/syntax/span.hpp"
#include "quorel/text/font/font.hpp"
#include "quorel/text/lang.hpp"
#include "quorel/utils/shared_string.hpp"
#include "quorel/visualize/paint.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

// The doubles first and the 16-bit fields together: 48 bytes a glyph rather
// than 64 with the padding between mixed sizes, and a document holds every
// glyph it shows (twice while a pass replaces the one before).
struct PlacedGlyph {
    // In em of the run's size.
    double x_advance = 0;
    double x_offset = 0;
    double y_offset = 0;
    // In em; only the parts of a vertically stacked glyph assembly advance
    // upwards, every other glyph has 0.
    double y_advance = 0;
    syntax::NodeSpan span;
    uint16_t id = 0;
    // Byte offsets into the run's text.
    uint16_t range_start = 0;
    uint16_t range_end = 0;
    // Where the cluster starts in the text of the span's node.
    uint16_t span_offset = 0;
};
static_assert(sizeof(PlacedGlyph) == 48);

// Every run holds its face: layout measures it, the exporters embed it.
struct TextRun {
    explicit TextRun(Font font) : font(std::move(font)) {}

    Font font;
    AbsoluteLength size;
    Paint fill = Color::luma(0.0f);
    std::optional<FixedStroke> stroke;
    Lang lang;
    std::optional<Region> region;
    SharedString text;
    std::vector<PlacedGlyph> glyphs;
};

// 48 bytes per glyph: the id (16 bits); the x advance, x offset, y advance
// and y offset (bits each); the text
// range's ends (16 bits each); the span word and the span's offset (16
// bits). The caller feeds the count.
void hash_glyph_slice(std::span<const PlacedGlyph> glyphs, Hasher128& hasher);
// The font, size, fill, optional stroke, language, optional region, text,
// then the glyph count and the glyphs.
void hash(Hasher128& hasher, const TextRun& run);
// The same without the glyph count and the glyphs.
void hash_run_attributes(Hasher128& hasher, const TextRun& run);

}  // namespace quorel
