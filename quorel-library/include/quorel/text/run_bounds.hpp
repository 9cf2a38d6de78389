#pragma once
// The tight box of a text run's glyph outlines, in the run's own
// coordinates (y downwards, the baseline at 0).
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "quorel/layout/point.hpp"
#include "quorel/text/font/glyph_bounds.hpp"

namespace quorel {

struct TextRun;
struct PlacedGlyph;
struct GlyphShift;

struct RunBounds {
    Point min;
    Point max;
};

// Glyphs without an outline only advance. The y coordinates are negated
// and not swapped: without any outline min is (+inf, -inf) and max
// (-inf, +inf).
RunBounds text_run_bounds(const TextRun& run);
// The measure itself, with the outline box of a glyph id in font units; the
// shifts as a run keeps them (zero past the list's end).
RunBounds glyph_run_bounds(std::span<const PlacedGlyph> glyphs, std::span<const GlyphShift> shifts,
                           AbsoluteLength size, double units_per_em,
                           const std::function<std::optional<GlyphBounds>(uint16_t)>& outline);
// The same, measured once per equal run.
RunBounds text_run_bounds_memoized(const TextRun& run);

}  // namespace quorel
