#pragma once
// Drawing a rectangle with corner radii and a stroke per side. The plain
// case is one rectangle shape; otherwise a fill curve along the middle of
// the border and one shape per run of sides drawn alike: an open path
// along the middle of the stroke, or, where widths or radii differ, the
// stroke's area filled between its outer and inner edge.
//
// Callers (boxes, blocks, the rectangle elements, text highlights) resolve
// their fields first; nothing here knows an element.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "quorel/layout/abs.hpp"
#include "quorel/layout/corner.hpp"
#include "quorel/layout/dimensions.hpp"
#include "quorel/layout/point.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/layout/sides.hpp"
#include "quorel/visualize/curve.hpp"
#include "quorel/visualize/paint.hpp"
#include "quorel/visualize/shape.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel::layout {

using quorel::Corner;

using SideStrokes = Sides<std::optional<FixedStroke>>;
using CornerRadii = Corners<ResolvedRelative>;

// All parts equal (paint, thickness, cap, join, dash, miter limit); two
// absent strokes are equal.
bool eq_fixed_stroke(const FixedStroke& a, const FixedStroke& b);
bool eq_optional_fixed_stroke(const std::optional<FixedStroke>& a,
                              const std::optional<FixedStroke>& b);

// One corner of the rectangle. The side before the corner ends there going
// clockwise, the side after starts there.
struct CornerGeometry {
    // Clamped; the outer radius. Negative stays negative (no arcs).
    AbsoluteLength radius;
    // Half widths of the strokes after and before the corner (0 unstroked).
    AbsoluteLength after;
    AbsoluteLength before;
    Corner corner = Corner::top_left;
    Dimensions size;
    // Both sides unstroked, or stroked with equal paint and dash.
    bool same = false;
};

// The half widths are left, top, right, bottom; the radii are the clamped
// ones.
CornerGeometry make_corner_geometry(Corner corner, const Corners<AbsoluteLength>& radii,
                                    const Sides<AbsoluteLength>& half_widths, Dimensions size,
                                    const SideStrokes& strokes);

// Half of each side's thickness, 0 for an unstroked side.
Sides<AbsoluteLength> stroke_half_widths(const SideStrokes& strokes);
// Each corner's radius against twice its limit, capped at the limit: half
// the smaller extent plus the thinner of its two half widths.
Corners<AbsoluteLength> clamp_corner_radii(Dimensions size, const CornerRadii& radius,
                                           const Sides<AbsoluteLength>& half_widths);
// The four corners, top left first.
std::array<CornerGeometry, 4> build_corner_geometries(Dimensions size, const CornerRadii& radius,
                                                      const SideStrokes& strokes);

// Radii of a corner's three arcs and whether each exists.
AbsoluteLength corner_middle_radius(const CornerGeometry& c);
AbsoluteLength corner_inner_radius(const CornerGeometry& c);

// The corner's points, in rectangle coordinates.
struct CornerPoints {
    Point outer_corner;
    Point outer_centre;
    Point middle_centre;
    Point inner_centre;
    Point outer_start, middle_start, inner_start;
    Point outer_end, middle_end, inner_end;
    Point outer_mid, middle_mid, inner_mid;
};
CornerPoints corner_points(const CornerGeometry& c);

// Where the middle radius meets the corner's diagonal, measured from the
// outer arc's centre (the middle arc's midpoint).
Point corner_inner_point(const CornerGeometry& c);
inline Point corner_middle_arc_midpoint(const CornerGeometry& c) {
    return corner_inner_point(c);
}

// A circular arc from start around centre to end as one cubic (up to a half
// turn). `append_arc` expects the current point at the start; the others
// first draw a line or move there.
void append_arc(Curve& curve, Point start, Point centre, Point end);
void append_arc_with_line(Curve& curve, Point start, Point centre, Point end);
void append_arc_with_move(Curve& curve, Point start, Point centre, Point end);

// The shapes in drawing order.
std::vector<Shape> build_rect_shapes(Dimensions size, const CornerRadii& radius,
                                     std::optional<Paint> fill, const SideStrokes& strokes);
// The one shape of build_rect_shapes for square corners and one stroke all
// round (or none), or nothing for any other box. `fill` is taken only when
// a shape is returned.
std::optional<Shape> plain_rect_shape(Dimensions size, const CornerRadii& radius,
                                      std::optional<Paint>& fill, const SideStrokes& strokes);

// The run of sides from corner `start` to `end` clockwise (the whole border
// when they are equal), drawn with `stroke`. The flag is set for a filled
// outline, which goes above the stroked runs.
std::pair<Shape, bool> build_border_run(Corner start, Corner end, StrokeCap start_cap,
                                        StrokeCap end_cap,
                                        const std::array<CornerGeometry, 4>& corners,
                                        const FixedStroke& stroke);

}  // namespace quorel::layout
