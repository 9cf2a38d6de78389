/*
 * Computes the box around the outlines of a glyph run by moving a cursor along the glyphs and
 * merging each outline's box, scaled from font units to the run's size. text_run_bounds supplies
 * the font's units per em and outlines, while glyph_run_bounds does the arithmetic for whatever
 * outline source it is given. text_run_bounds_memoized puts a cache in front, keyed by the run's
 * hash.
 */
#include "quorel/text/run_bounds.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quorel/text/font/font.hpp"
#include "quorel/text/text_run.hpp"
#include "quorel/utils/hash128.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

namespace {

// A NaN of any step counts as 0.
double clean(double v) {
    return std::isnan(v) ? 0.0 : v;
}

// An em quantity at the run's size, in raw units; not finite counts as 0.
double at_size(double em, double size) {
    const double v = em * size;
    return std::isfinite(v) ? v : 0.0;
}

}  // namespace

RunBounds text_run_bounds(const TextRun& run) {
    return glyph_run_bounds(run.glyphs, run.shifts, run.size, run.font.metrics().units_per_em,
                            [&](uint16_t id) { return font_glyph_bounds(run.font, id); });
}

RunBounds glyph_run_bounds(std::span<const PlacedGlyph> glyphs, std::span<const GlyphShift> shifts,
                           AbsoluteLength run_size, double per_em,
                           const std::function<std::optional<GlyphBounds>(uint16_t)>& outline) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The inverted infinities let the first box replace all four values. If no glyph has an
    // outline, they go on into the result, so such a run does not yield a zero box.
    double min_x = inf, min_y = inf, max_x = -inf, max_y = -inf;
    double cursor_x = 0, cursor_y = 0;
    const double size = run_size.to_raw();
    auto to_em = [&](double units) { return clean(units / per_em); };
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const PlacedGlyph& glyph = glyphs[i];
        // The shifts may be fewer than the glyphs; a glyph without one gets a default GlyphShift.
        const GlyphShift shift = i < shifts.size() ? shifts[i] : GlyphShift{};
        if (std::optional<GlyphBounds> box = outline(glyph.id)) {
            const double x = clean(cursor_x + at_size(shift.x_offset, size));
            const double y = clean(cursor_y + at_size(shift.y_offset, size));
            // With 1000 units per em and size 10, an x_min of 100 is 0.1 em and adds 1 raw unit.
            // Both corners enter min and max below because a negative size swaps them.
            const double ax = clean(x + at_size(to_em(box->x_min), size));
            const double ay = clean(y + at_size(to_em(box->y_min), size));
            const double bx = clean(x + at_size(to_em(box->x_max), size));
            const double by = clean(y + at_size(to_em(box->y_max), size));
            min_x = std::min({min_x, ax, bx});
            min_y = std::min({min_y, ay, by});
            max_x = std::max({max_x, ax, bx});
            max_y = std::max({max_y, ay, by});
        }
        // The cursor advances for glyphs without an outline too. The offsets are left out, since
        // they displace only their own glyph.
        cursor_x = clean(cursor_x + at_size(glyph.x_advance, size));
        cursor_y = clean(cursor_y + at_size(shift.y_advance, size));
    }
    // The sums have y growing upward and the result has it growing downward. A min_y of -2 and a
    // max_y of 7 become 2 and -7, so the first point is the lower left corner.
    return RunBounds{Point{AbsoluteLength::raw(min_x), AbsoluteLength::raw(-min_y)},
                     Point{AbsoluteLength::raw(max_x), AbsoluteLength::raw(-max_y)}};
}

RunBounds text_run_bounds_memoized(const TextRun& run) {
    static NoDestructor<MemoCache<RunBounds>> cache;
    Hasher128 hasher;
    // The hash is the whole cache key, so whatever can change the bounds must be part of the run's
    // hash.
    hash(hasher, run);
    return cache->call(hasher.finish128(), [&] { return text_run_bounds(run); });
}

}  // namespace quorel
