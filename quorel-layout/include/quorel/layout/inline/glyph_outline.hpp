#pragma once
// Glyph outlines as text decorations see them: the font parser traces a
// glyph into a collector, which places the outline along the run in the
// frame's lengths (y downwards from the baseline), and the crossings of
// such outlines with a horizontal line tell a decoration where to stop.
#include <span>
#include <variant>
#include <vector>

#include "quorel/layout/abs.hpp"
#include "quorel/layout/point.hpp"
#include "quorel/text/font/parsed_face.hpp"

namespace quorel::layout {

struct PathMoveTo {
    Point to;
};
struct PathLineTo {
    Point to;
};
struct PathQuadTo {
    Point control;
    Point to;
};
struct PathCubicTo {
    Point control1;
    Point control2;
    Point to;
};
struct PathClose {};
// Quadratic curves stay quadratic: TrueType outlines are made of them.
using PathElement = std::variant<PathMoveTo, PathLineTo, PathQuadTo, PathCubicTo, PathClose>;

// One glyph's outline, each point (x, y) in font units placed at
// (x / units_per_em × size + x_offset, −y / units_per_em × size); a part
// that is not finite counts 0, so a broken font yields points, not failures.
struct GlyphOutlineCollector final : OutlineSink {
    std::vector<PathElement> path;
    double units_per_em = 0;
    AbsoluteLength size;
    // The glyph origin's place along the run.
    AbsoluteLength x_offset;

    GlyphOutlineCollector(double units_per_em, AbsoluteLength size, AbsoluteLength x_offset)
        : units_per_em(units_per_em), size(size), x_offset(x_offset) {}

    Point convert(float x, float y) const;

    void move_to(float x, float y) override;
    void line_to(float x, float y) override;
    void quad_to(float x1, float y1, float x, float y) override;
    void curve_to(float x1, float y1, float x2, float y2, float x, float y) override;
    void close() override;
};

// Where an outline crosses a horizontal line, and which way: +1 where it
// goes downwards (y growing), −1 where it goes upwards.
struct LineCrossing {
    AbsoluteLength x;
    int direction = 0;
};

// The crossings of the path's contours (each closed, with or without a
// close element) with the line at height `y`, appended in no particular
// order. A contour that only touches the line crosses it twice at the
// touching point, downwards and back, so the crossings of every contour
// balance; one that runs along the line for a stretch crosses at both ends
// of the stretch.
void collect_line_crossings(std::span<const PathElement> path, AbsoluteLength y,
                            std::vector<LineCrossing>& out);

// The stretches of the line inside the outline by the non-zero rule, from
// its crossings: sorted, disjoint pairs (left, right); a touch gives a
// stretch of no length. Reorders `crossings`.
std::vector<std::pair<AbsoluteLength, AbsoluteLength>> inside_stretches(
    std::vector<LineCrossing>& crossings);

}  // namespace quorel::layout
