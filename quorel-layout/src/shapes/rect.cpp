/*
 * Builds the shapes of a rectangle with fill, borders and rounded corners. The strokes are centred
 * on the edge of the box, so each corner has an outer, a middle and an inner line.
 * `build_rect_shapes` first tries a plain rectangle; otherwise it clamps the radii, works out the
 * four corners and joins sides with equal paint and dash into runs. A run is drawn as a stroke
 * along the middle line or, where a stroke cannot give the right outline, as a filled area between
 * outer and inner edge. Corners and sides are taken clockwise throughout.
 */
#include "quorel/layout/shapes/rect.hpp"

#include <cmath>

namespace quorel::layout {

namespace {

// The code relies on the corners being numbered clockwise from top left, 0 to 3. The side lookups,
// the neighbour functions and the corner arrays all build on it.
constexpr int index(Corner c) {
    return static_cast<int>(c);
}
constexpr Corner next_cw(Corner c) {
    return static_cast<Corner>((index(c) + 1) % 4);
}
// Adding 3 instead of subtracting 1 keeps the value from going negative at top left: (0 + 3) % 4
// is bottom left.
constexpr Corner next_ccw(Corner c) {
    return static_cast<Corner>((index(c) + 3) % 4);
}

// The sides in record order left, top, right, bottom, by index.
template <class T>
const T& side_at(const Sides<T>& sides, int i) {
    // The order has to match the numbering of the corners, so that side i is the one that ends at
    // corner i.
    switch (i) {
        case 0:
            return sides.left;
        case 1:
            return sides.top;
        case 2:
            return sides.right;
        default:
            return sides.bottom;
    }
}
// Top left: before left, after top; and so on clockwise.
template <class T>
const T& side_before(const Sides<T>& sides, Corner c) {
    return side_at(sides, index(c));
}
template <class T>
const T& side_after(const Sides<T>& sides, Corner c) {
    // For bottom left the sum wraps: the side before is 3, bottom, and the side after is 4 % 4 =
    // 0, left.
    return side_at(sides, (index(c) + 1) % 4);
}

template <class T>
const T& corner_at(const Corners<T>& corners, Corner c) {
    switch (c) {
        case Corner::top_left:
            return corners.top_left;
        case Corner::top_right:
            return corners.top_right;
        case Corner::bottom_right:
            return corners.bottom_right;
        default:
            return corners.bottom_left;
    }
}

// Stricter than a test for NaN alone: infinite values become zero too.
AbsoluteLength finite_or_zero(AbsoluteLength v) {
    return v.is_finite() ? v : AbsoluteLength::zero();
}
double finite_or_zero(double v) {
    return std::isfinite(v) ? v : 0.0;
}
// A safety net: no shape leaves here with a coordinate that is not a number.
Point finite(Point p) {
    return {finite_or_zero(p.x), finite_or_zero(p.y)};
}

void move_to(Curve& curve, Point p) {
    curve_move_to(curve, finite(p));
}
void line_to(Curve& curve, Point p) {
    curve_line_to(curve, finite(p));
}

// A point written for the top-left corner, moved to its corner.
Point place(Corner c, Dimensions size, AbsoluteLength x, AbsoluteLength y) {
    // Turns the point by a quarter for each corner, so the geometry has to be written only once.
    // In a box of 100 by 50, the point (3, 7) becomes (3, 7), (93, 3), (97, 43) and (7, 47),
    // clockwise from top left.
    switch (c) {
        case Corner::top_left:
            return {x, y};
        case Corner::top_right:
            return {size.width - y, x};
        case Corner::bottom_right:
            return {size.width - x, size.height - y};
        default:
            return {y, size.height - x};
    }
}

double dot(Point a, Point b) {
    return a.x.to_raw() * b.x.to_raw() + a.y.to_raw() * b.y.to_raw();
}
double norm(Point a) {
    return std::hypot(a.x.to_raw(), a.y.to_raw());
}

// from + (towards - from) · radius / |towards - from|, a NaN factor 0.
Point toward(Point from, Point towards, AbsoluteLength radius) {
    Point d = towards - from;
    // If both points coincide, the division by zero gives no finite factor and the result is
    // `from` itself.
    double f = finite_or_zero(radius.to_raw() / norm(d));
    return from + d * f;
}

// Unit vectors of one raw unit.
Point unit(double x, double y) {
    return {AbsoluteLength::raw(x), AbsoluteLength::raw(y)};
}
// Along the side after the corner, clockwise.
Point dir_after(Corner c) {
    switch (c) {
        case Corner::top_left:
            return unit(1, 0);
        case Corner::top_right:
            return unit(0, 1);
        case Corner::bottom_right:
            return unit(-1, 0);
        default:
            return unit(0, -1);
    }
}
// Back along the side before the corner.
Point dir_back_before(Corner c) {
    switch (c) {
        case Corner::top_left:
            return unit(0, 1);
        case Corner::top_right:
            return unit(-1, 0);
        case Corner::bottom_right:
            return unit(0, -1);
        default:
            return unit(1, 0);
    }
}

// Together with the two tests below this decides between an arc and a sharp corner. The three can
// differ at one corner: a thick border may be round outside and sharp inside.
bool has_outer(const CornerGeometry& c) {
    return c.radius > AbsoluteLength::zero();
}
bool has_middle(const CornerGeometry& c) {
    return corner_middle_radius(c) > AbsoluteLength::zero();
}
bool has_inner(const CornerGeometry& c) {
    return corner_inner_radius(c) > AbsoluteLength::zero();
}

// Two strokes without a dash pattern are equal, while an absent pattern and a present one are not,
// even if the latter is empty.
bool dash_equal(const std::optional<FixedDashPattern>& a,
                const std::optional<FixedDashPattern>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return a->array == b->array && a->phase == b->phase;
}

// An empty dash array draws no gaps and counts as solid.
bool is_solid(const FixedStroke& stroke) {
    return !stroke.dash || stroke.dash->array.empty();
}

// The widths are half widths. A stroke has one width, so unequal sides need a filled outline. So
// does a radius too small for a round inner edge: with half widths of 4, a radius of 10 leaves a
// middle radius of 6 and can be stroked, while 6 leaves 2 and is filled.
bool needs_filling(const CornerGeometry& c) {
    return c.before != c.after || corner_middle_radius(c) < c.before;
}

// Expects the curve to stand at `inner_end`. Its caller uses it only where the side before has no
// width and the corner is sharp, so the two points it joins face each other across the stroke.
void start_cap(Curve& curve, const CornerGeometry& c, const CornerPoints& p, StrokeCap cap) {
    Point u = dir_after(c.corner);
    double a = c.after.to_raw();
    if (cap == StrokeCap::Square) {
        // The cap reaches half the stroke's thickness past the corner. At top left with a half
        // width of 2 it runs from (0, 2) over (-2, 2) to (-2, -2).
        line_to(curve, p.inner_end - u * a);
        line_to(curve, p.outer_corner - u * a);
    } else {
        // The centre lies half a unit off the line between the two points. Exactly on that line
        // `append_arc` would find no finite factor and draw a chord instead of a round cap.
        append_arc(curve, p.inner_end, (p.inner_end + u + p.outer_corner) * 0.5, p.outer_corner);
    }
}

// The counterpart of `start_cap` at the far end of a run, walking from the outer to the inner
// side. Here the side after the corner has no width.
void end_cap(Curve& curve, const CornerGeometry& c, const CornerPoints& p, StrokeCap cap) {
    Point d = dir_back_before(c.corner);
    double b = c.before.to_raw();
    if (cap == StrokeCap::Square) {
        line_to(curve, p.outer_corner - d * b);
        line_to(curve, p.inner_centre - d * b);
    } else {
        append_arc(curve, p.outer_corner, (p.outer_corner + d + p.inner_centre) * 0.5,
                   p.inner_centre);
    }
}

// A butt cap ends flush with the corner and needs no extra outline.
bool cap_draws(StrokeCap cap) {
    return cap == StrokeCap::Square || cap == StrokeCap::Round;
}

// Follows the middle line from s to e as an open curve. Equal corners mean a full ring.
Curve stroked_run(Corner s, Corner e, const std::array<CornerGeometry, 4>& corners) {
    Curve curve;
    const CornerGeometry& sc = corners[index(s)];
    CornerPoints sp = corner_points(sc);
    // A ring starts behind its first corner and draws that corner's arc at the very end. An
    // ordinary run starts in the middle of the arc, where the run before it stops, so two paints
    // meet halfway round the corner.
    if (s == e || !has_middle(sc)) {
        move_to(curve, sp.middle_end);
    } else {
        append_arc_with_move(curve, sp.middle_mid, sp.middle_centre, sp.middle_end);
    }
    // The corners strictly between the ends; for a ring these are the other three.
    for (Corner c = next_cw(s); c != e; c = next_cw(c)) {
        const CornerGeometry& g = corners[index(c)];
        CornerPoints p = corner_points(g);
        if (has_middle(g)) {
            append_arc_with_line(curve, p.middle_start, p.middle_centre, p.middle_end);
        } else {
            line_to(curve, p.middle_end);
        }
    }
    const CornerGeometry& ec = corners[index(e)];
    CornerPoints ep = corner_points(ec);
    if (!has_middle(ec)) {
        line_to(curve, ep.middle_start);
    } else if (s == e) {
        // Completes the ring: the arc ends at `middle_end`, the point the curve started from.
        append_arc_with_line(curve, ep.middle_start, ep.middle_centre, ep.middle_end);
    } else {
        append_arc_with_line(curve, ep.middle_start, ep.middle_centre, ep.middle_mid);
    }
    return curve;
}

// Outlines the border as one closed contour: clockwise along the outer edge, then back along the
// inner one. The opposite directions leave the inside of a ring empty under the non-zero rule.
Curve filled_run(Corner s, Corner e, StrokeCap scap, StrokeCap ecap,
                 const std::array<CornerGeometry, 4>& corners) {
    Curve curve;
    const CornerGeometry& sc = corners[index(s)];
    CornerPoints sp = corner_points(sc);
    if (s == e) {
        // A ring is cut open at this corner. The line out to the outer edge is retraced when the
        // contour closes, so the cut encloses no area.
        move_to(curve, sp.inner_end);
        line_to(curve, sp.outer_end);
    } else {
        // Half of the inner arc comes first, walked backwards to its middle. From there the
        // outline crosses to `outer_mid`, which gives the slanted end shared with the neighbouring
        // run.
        if (has_inner(sc)) {
            append_arc_with_move(curve, sp.inner_end, sp.inner_centre, sp.inner_mid);
        } else {
            move_to(curve, sp.inner_end);
        }
        if (has_outer(sc)) {
            append_arc_with_line(curve, sp.outer_mid, sp.outer_centre, sp.outer_end);
        } else {
            // A cap appears only at a free end, where the neighbouring side has no width and the
            // corner is sharp. Elsewhere the line to the outer corner forms a mitre.
            if (sc.before.is_zero() && sc.radius.is_zero() && cap_draws(scap)) {
                start_cap(curve, sc, sp, scap);
            } else {
                line_to(curve, sp.outer_corner);
            }
            line_to(curve, sp.outer_end);
        }
    }

    // The outer edge, clockwise.
    for (Corner c = next_cw(s); c != e; c = next_cw(c)) {
        const CornerGeometry& g = corners[index(c)];
        CornerPoints p = corner_points(g);
        if (has_outer(g)) {
            append_arc_with_line(curve, p.outer_start, p.outer_centre, p.outer_end);
        } else {
            line_to(curve, p.outer_corner);
        }
    }

    const CornerGeometry& ec = corners[index(e)];
    CornerPoints ep = corner_points(ec);
    // For a ring the last corner is also the first, so it is drawn as a whole on both edges
    // instead of up to its middle.
    if (s == e) {
        if (has_outer(ec)) {
            append_arc_with_line(curve, ep.outer_start, ep.outer_centre, ep.outer_end);
        } else {
            line_to(curve, ep.outer_corner);
            line_to(curve, ep.outer_end);
        }
        if (has_inner(ec)) {
            append_arc_with_line(curve, ep.inner_end, ep.inner_centre, ep.inner_start);
        } else {
            line_to(curve, ep.inner_centre);
        }
    } else {
        if (has_outer(ec)) {
            append_arc_with_line(curve, ep.outer_start, ep.outer_centre, ep.outer_mid);
        } else {
            line_to(curve, ep.outer_corner);
        }
        // Mirrors the start of the run: second half of the inner arc, cap or mitre. The test looks
        // at the side after the corner, because that is the one beyond the run.
        if (has_inner(ec)) {
            append_arc_with_line(curve, ep.inner_mid, ep.inner_centre, ep.inner_start);
        } else if (ec.after.is_zero() && ec.radius.is_zero() && cap_draws(ecap)) {
            end_cap(curve, ec, ep, ecap);
        } else {
            line_to(curve, ep.inner_centre);
        }
    }

    // The inner edge, backwards.
    for (Corner c = next_ccw(e); c != s; c = next_ccw(c)) {
        const CornerGeometry& g = corners[index(c)];
        CornerPoints p = corner_points(g);
        if (has_inner(g)) {
            append_arc_with_line(curve, p.inner_end, p.inner_centre, p.inner_start);
        } else {
            line_to(curve, p.inner_centre);
        }
    }
    curve_close(curve);
    return curve;
}

}  // namespace

bool eq_fixed_stroke(const FixedStroke& a, const FixedStroke& b) {
    return paints_equal(a.paint, b.paint) && a.thickness == b.thickness && a.cap == b.cap &&
           a.join == b.join && dash_equal(a.dash, b.dash) && a.miter_limit == b.miter_limit;
}

bool eq_optional_fixed_stroke(const std::optional<FixedStroke>& a,
                              const std::optional<FixedStroke>& b) {
    // Two missing strokes are equal; a missing one never equals a present one.
    if (a.has_value() != b.has_value()) return false;
    return !a || eq_fixed_stroke(*a, *b);
}

Sides<AbsoluteLength> stroke_half_widths(const SideStrokes& strokes) {
    // A missing stroke counts as zero width, so the corner formulas need no special case for it.
    auto half = [](const std::optional<FixedStroke>& s) {
        return s ? s->thickness / 2.0 : AbsoluteLength::zero();
    };
    return {half(strokes.left), half(strokes.top), half(strokes.right), half(strokes.bottom)};
}

Corners<AbsoluteLength> clamp_corner_radii(Dimensions size, const CornerRadii& radius,
                                           const Sides<AbsoluteLength>& half_widths) {
    auto clamp = [&](Corner c) {
        // The radius belongs to the outer edge, so the limit is half the shorter side plus the
        // smaller adjoining half width. For 100 by 60 with half widths of 2 it is 30 + 2 = 32. A
        // ratio of 25% then gives 16, and a length of 40 is cut to 32.
        AbsoluteLength max_c = length_min(size.width, size.height) / 2.0 +
                               length_min(side_before(half_widths, c), side_after(half_widths, c));
        ResolvedRelative rel = corner_at(radius, c);
        // Ratio::of counts a product that is not finite as nothing; an
        // unbounded length part is treated the same way, so that no
        // coordinate derived from the radius can be infinite.
        AbsoluteLength r = rel.ratio.of(max_c * 2.0) + finite_or_zero(rel.abs);
        return length_min(r, max_c);
    };
    return {clamp(Corner::top_left), clamp(Corner::top_right), clamp(Corner::bottom_right),
            clamp(Corner::bottom_left)};
}

CornerGeometry make_corner_geometry(Corner corner, const Corners<AbsoluteLength>& radii,
                                    const Sides<AbsoluteLength>& half_widths, Dimensions size,
                                    const SideStrokes& strokes) {
    // The optional strokes are compared here, not the half widths, because a stroke of zero
    // thickness still differs from none.
    const std::optional<FixedStroke>& before = side_before(strokes, corner);
    const std::optional<FixedStroke>& after = side_after(strokes, corner);
    bool same;
    if (!before && !after) {
        same = true;
    } else if (before && after) {
        // Thickness is left out on purpose of the comparison: sides of different width can share a
        // run, and for solid strokes `needs_filling` then has it drawn as an outline.
        same = paints_equal(before->paint, after->paint) && dash_equal(before->dash, after->dash);
    } else {
        same = false;
    }
    return {corner_at(radii, corner),
            side_after(half_widths, corner),
            side_before(half_widths, corner),
            corner,
            size,
            same};
}

std::array<CornerGeometry, 4> build_corner_geometries(Dimensions size, const CornerRadii& radius,
                                                      const SideStrokes& strokes) {
    // The half widths come first because the limit on the radii depends on them, and the corners
    // need both.
    Sides<AbsoluteLength> half = stroke_half_widths(strokes);
    Corners<AbsoluteLength> r = clamp_corner_radii(size, radius, half);
    std::array<CornerGeometry, 4> out;
    for (int i = 0; i < 4; ++i) {
        Corner c = static_cast<Corner>(i);
        // Slot i holds the corner numbered i, and the run functions look corners up in this way.
        out[i] = make_corner_geometry(c, r, half, size, strokes);
    }
    return out;
}

AbsoluteLength corner_middle_radius(const CornerGeometry& c) {
    // The narrower side decides for the middle line, twice the wider half width for the inner one.
    // A radius of 10 with half widths of 2 and 4 gives 8 in the middle and 10 - 8 = 2 inside.
    return length_max(c.radius - length_min(c.before, c.after), AbsoluteLength::zero());
}
AbsoluteLength corner_inner_radius(const CornerGeometry& c) {
    return length_max(c.radius - length_max(c.before, c.after) * 2.0, AbsoluteLength::zero());
}

Point corner_inner_point(const CornerGeometry& c) {
    const AbsoluteLength r = c.radius, b = c.before, a = c.after;
    // This is the centre of the outer arc. The result lies on the way from there to the outer
    // corner, at the distance of the middle radius.
    Point centre = place(c.corner, c.size, r - b, r - a);
    Point outer = place(c.corner, c.size, -b, -a);
    Point d = outer - centre;
    // With a radius of zero the centre and the corner coincide. The divisions then give NaN, which
    // becomes a zero direction, and the centre is returned.
    double len = norm(d);
    Point dir = {AbsoluteLength::raw(finite_or_zero(d.x.to_raw() / len)),
                 AbsoluteLength::raw(finite_or_zero(d.y.to_raw() / len))};
    return centre + dir * corner_middle_radius(c).to_raw();
}

// All points are written for the top-left corner and turned by `place`. With a radius of 10 and
// half widths of 2, the three arcs share the centre (8, 8): the outer one runs from (-2, 8) to (8,
// -2), the middle one from (0, 8) to (8, 0) and the inner one from (2, 8) to (8, 2).
CornerPoints corner_points(const CornerGeometry& c) {
    const AbsoluteLength r = c.radius, b = c.before, a = c.after;
    const AbsoluteLength zero = AbsoluteLength::zero();
    const AbsoluteLength r_mid = corner_middle_radius(c);
    const AbsoluteLength r_in = corner_inner_radius(c);
    auto at = [&](AbsoluteLength x, AbsoluteLength y) { return place(c.corner, c.size, x, y); };
    CornerPoints p;
    p.outer_corner = at(-b, -a);
    p.outer_centre = at(r - b, r - a);
    p.middle_centre = at(r_mid, r_mid);
    // Without an inner radius this is (b, a), the sharp inner corner. The drawing code uses it as
    // such.
    p.inner_centre = at(b + r_in, a + r_in);
    p.outer_start = at(-b, r - a);
    p.middle_start = at(zero, r_mid);
    p.inner_start = at(b, a + r_in);
    p.outer_end = at(r - b, -a);
    p.middle_end = at(r_mid, zero);
    p.inner_end = at(b + r_in, a);

    p.inner_mid = toward(p.inner_centre, p.outer_corner, r_in);
    p.middle_mid = corner_inner_point(c);
    // Where the line from the inner centre towards the outer corner meets
    // the outer circle: the larger root of |M + tD|² = r².
    Point dv = p.outer_corner - p.inner_centre;
    // M runs from the outer centre to the inner one and vanishes for equal half widths; t is then
    // the radius divided by the length of D. In the example above that is 10 / 14.14, or about
    // 0.71.
    Point m = p.inner_centre - p.outer_centre;
    double qa = dot(dv, dv);
    double qb = 2.0 * dot(dv, m);
    double qc = dot(m, m) - r.to_raw() * r.to_raw();
    // Rounding can push the discriminant slightly below zero, and its root would then be NaN. If D
    // has no length, t becomes zero and the point falls on the inner centre.
    double disc = std::max(qb * qb - 4.0 * qa * qc, 0.0);
    double t = finite_or_zero((-qb + std::sqrt(disc)) / (2.0 * qa));
    p.outer_mid = p.inner_centre + dv * t;
    return p;
}

// Approximates the arc with a single cubic. The curve must already stand at `start`, which serves
// only for the calculation and is not written.
void append_arc(Curve& curve, Point start, Point centre, Point end) {
    const double ax = (start - centre).x.to_raw(), ay = (start - centre).y.to_raw();
    const double bx = (end - centre).x.to_raw(), by = (end - centre).y.to_raw();
    const double q1 = ax * ax + ay * ay;
    const double q2 = q1 + ax * bx + ay * by;
    // Start, centre and end on one line give no finite factor: a chord.
    const double k =
        finite_or_zero(4.0 / 3.0 * (std::sqrt(2.0 * q1 * q2) - q2) / (ax * by - ay * bx));
    const double zx = centre.x.to_raw(), zy = centre.y.to_raw();
    auto pt = [](double x, double y) { return finite(unit(x, y)); };
    curve_cubic_to(curve, pt(zx + ax - k * ay, zy + ay + k * ax),
                   pt(zx + bx + k * by, zy + by - k * bx), finite(end));
}

// For an arc inside a contour; the line joins it to the previous corner.
void append_arc_with_line(Curve& curve, Point start, Point centre, Point end) {
    line_to(curve, start);
    append_arc(curve, start, centre, end);
}

// For an arc that opens a contour.
void append_arc_with_move(Curve& curve, Point start, Point centre, Point end) {
    move_to(curve, start);
    append_arc(curve, start, centre, end);
}

// The flag in the result tells whether the run was filled, and `build_rect_shapes` orders the
// shapes by it.
std::pair<Shape, bool> build_border_run(Corner start, Corner end, StrokeCap start_cap,
                                        StrokeCap end_cap,
                                        const std::array<CornerGeometry, 4>& corners,
                                        const FixedStroke& stroke) {
    bool filled = false;
    // Dashed strokes are never filled, since an outline could not show the gaps.
    if (is_solid(stroke)) {
        // Every corner of the run, ends included; all four for a full ring.
        const Corner stop = start == end ? start : next_cw(end);
        Corner c = start;
        // The test stands at the end because c may equal `stop` from the outset: for a ring, and
        // for a run over three sides, where the corner after the end is the start again.
        do {
            filled = filled || needs_filling(corners[index(c)]);
            c = next_cw(c);
        } while (c != stop);
    }
    if (!filled) {
        Shape shape{stroked_run(start, end, corners), std::nullopt, FillRuleMode::NonZero, stroke};
        return {std::move(shape), false};
    }
    // The stroke's paint becomes the fill. The caps passed in matter only here, as a stroked run
    // takes the cap of its own stroke.
    Shape shape{filled_run(start, end, start_cap, end_cap, corners), stroke.paint,
                FillRuleMode::NonZero, std::nullopt};
    return {std::move(shape), true};
}

// The fill is taken by reference and moved only on success, so a caller that gets nullopt can
// still use it for the detailed shapes.
std::optional<Shape> plain_rect_shape(Dimensions size, const CornerRadii& radius,
                                      std::optional<Paint>& fill, const SideStrokes& strokes) {
    auto zero = [](const ResolvedRelative& r) { return r.ratio.is_zero() && r.abs.is_zero(); };
    // Three comparisons cover all four sides, and any side could then stand for the others.
    bool strokes_equal = eq_optional_fixed_stroke(strokes.left, strokes.top) &&
                         eq_optional_fixed_stroke(strokes.top, strokes.right) &&
                         eq_optional_fixed_stroke(strokes.right, strokes.bottom);
    if (strokes_equal && zero(radius.top_left) && zero(radius.top_right) &&
        zero(radius.bottom_right) && zero(radius.bottom_left)) {
        return Shape{size, std::move(fill), FillRuleMode::NonZero, strokes.top};
    }
    return std::nullopt;
}

// The shapes come back in painting order: the fill, then stroked runs, then filled ones.
std::vector<Shape> build_rect_shapes(Dimensions size, const CornerRadii& radius,
                                     std::optional<Paint> fill, const SideStrokes& strokes) {
    if (std::optional<Shape> plain = plain_rect_shape(size, radius, fill, strokes)) {
        std::vector<Shape> shapes;
        shapes.push_back(std::move(*plain));
        return shapes;
    }

    std::array<CornerGeometry, 4> corners = build_corner_geometries(size, radius, strokes);
    std::vector<Shape> shapes;
    // Where the next stroked run goes. It moves along with each insertion, so these runs stay
    // above the fill and in their own order.
    std::size_t insert_at = 0;

    // The fill reaches to the middle line of the strokes, which covers its edge by half their
    // width.
    if (fill) {
        Curve curve;
        for (int i = 0; i < 4; ++i) {
            const CornerGeometry& g = corners[i];
            CornerPoints p = corner_points(g);
            if (has_middle(g)) {
                if (i == 0) {
                    append_arc_with_move(curve, p.middle_start, p.middle_centre, p.middle_end);
                } else {
                    append_arc_with_line(curve, p.middle_start, p.middle_centre, p.middle_end);
                }
            } else if (i == 0) {
                move_to(curve, p.middle_centre);
            } else {
                line_to(curve, p.middle_centre);
            }
        }
        curve_close(curve);
        shapes.push_back(
            Shape{std::move(curve), std::move(fill), FillRuleMode::NonZero, std::nullopt});
        insert_at = 1;
    }

    // A run can start only where paint or dash changes. The first such corner is the anchor for
    // the walk around the box.
    int first = -1;
    for (int i = 0; i < 4; ++i) {
        if (!corners[i].same) {
            first = i;
            break;
        }
    }
    if (first >= 0) {
        Corner current = static_cast<Corner>(first);
        Corner last = current;
        // Four steps lead back to the first corner and close the last run there. If only the top
        // differs, the changes are at top left and top right: one run covers the top, the other
        // goes from top right over right, bottom and left.
        for (int step = 0; step < 4; ++step) {
            current = next_cw(current);
            if (corners[index(current)].same) continue;
            Corner start = last, end = current;
            // Advanced before the test for a missing stroke, so that a side without a border still
            // ends its run and the next one starts at the right corner.
            last = current;
            const std::optional<FixedStroke>& stroke = side_after(strokes, start);
            if (!stroke) continue;
            const std::optional<FixedStroke>& end_side = side_before(strokes, end);
            // The far end takes the cap of the run's last side, since caps are not compared when
            // sides are joined.
            StrokeCap end_cap = end_side ? end_side->cap : stroke->cap;
            auto [shape, on_top] =
                build_border_run(start, end, stroke->cap, end_cap, corners, *stroke);
            if (on_top) {
                shapes.push_back(std::move(shape));
            } else {
                shapes.insert(shapes.begin() + static_cast<std::ptrdiff_t>(insert_at),
                              std::move(shape));
                ++insert_at;
            }
        }
    } else if (strokes.top) {
        auto [shape, on_top] =
            build_border_run(Corner::top_left, Corner::top_left, strokes.top->cap, strokes.top->cap,
                             corners, *strokes.top);
        (void)on_top;
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

}  // namespace quorel::layout
