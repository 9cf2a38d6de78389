#pragma once
// The tight box of a text run's glyph outlines, in the run's own
// coordinates (y downwards, the baseline at 0).
#include "quorel/layout/point.hpp"

namespace quorel {

struct TextRun;

struct RunBounds {
    Point min;
    Point max;
};

// Glyphs without an outline only advance. The y coordinates are negated
// and not swapped: without any outline min is (+inf, -inf) and max
// (-inf, +inf).
RunBounds text_run_bounds(const TextRun& run);
// The same, measured once per equal run.
RunBounds text_run_bounds_memoized(const TextRun& run);

}  // namespace quorel
