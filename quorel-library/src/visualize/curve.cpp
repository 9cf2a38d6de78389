/*
 * Builds vector outlines as an ordered list of move, line, cubic and close segments, and then
 * shifts, measures, prints or hashes that list. The shape builders append through the same small
 * functions that callers can use to draw by hand. A line or cubic stores no start point: it begins
 * where the previous segment ended, so order matters and curve_bbox carries the current point
 * along as it walks. Its cubic case finds the turning points with cubic_extremum_params and
 * evaluates them with cubic_at.
 */
#include "quorel/visualize/curve.hpp"

#include <cmath>
#include <limits>

#include "quorel/utils/hasher128.hpp"

namespace quorel {

void curve_move_to(Curve& curve, Point point) {
    // Points are stored as given, in the curve's own coordinates, not relative to the previous
    // segment.
    curve.segments.emplace_back(CurveMove{point});
}
void curve_line_to(Curve& curve, Point point) {
    curve.segments.emplace_back(CurveLine{point});
}
void curve_cubic_to(Curve& curve, Point control1, Point control2, Point end) {
    curve.segments.emplace_back(CurveCubic{control1, control2, end});
}
void curve_close(Curve& curve) {
    curve.segments.emplace_back(CurveClose{});
}

Curve curve_rect(Dimensions size) {
    Curve curve;
    curve.segments.reserve(5);
    curve_move_to(curve, Point::zero());
    curve_line_to(curve, {size.width, AbsoluteLength::zero()});
    curve_line_to(curve, {size.width, size.height});
    curve_line_to(curve, {AbsoluteLength::zero(), size.height});
    // The close stands in for the fourth side, from (0, height) back to the origin, so five
    // segments are enough.
    curve_close(curve);
    return curve;
}

Curve curve_ellipse(Dimensions size) {
    // The control distance that makes a cubic closest to a quarter circle.
    constexpr double k = 0.551784;
    const AbsoluteLength rx = size.width / 2.0;
    const AbsoluteLength ry = size.height / 2.0;
    const AbsoluteLength mx = rx * k;
    const AbsoluteLength my = ry * k;
    const AbsoluteLength w = rx * 2.0;
    const AbsoluteLength h = ry * 2.0;
    const AbsoluteLength z = AbsoluteLength::zero();
    Curve curve;
    curve.segments.reserve(5);
    // Starts at the middle of the left edge and passes the top, right and bottom middles. For a
    // size of 100 by 50, rx is 50 and mx about 27.59, so the first quarter runs from (0, 25) to
    // (50, 0) with its second control at about (22.41, 0).
    curve_move_to(curve, {z, ry});
    curve_cubic_to(curve, {z, ry - my}, {rx - mx, z}, {rx, z});
    curve_cubic_to(curve, {rx + mx, z}, {w, ry - my}, {w, ry});
    curve_cubic_to(curve, {w, ry + my}, {rx + mx, h}, {rx, h});
    // The last quarter ends exactly on the starting point, so the outline meets itself without a
    // close segment.
    curve_cubic_to(curve, {rx - mx, h}, {z, ry + my}, {z, ry});
    return curve;
}

void curve_translate(Curve& curve, Point offset) {
    if (offset.x.is_zero() && offset.y.is_zero()) return;
    for (CurveSegment& segment : curve.segments) {
        if (auto* move = std::get_if<CurveMove>(&segment)) {
            move->to = move->to + offset;
        } else if (auto* line = std::get_if<CurveLine>(&segment)) {
            line->to = line->to + offset;
        } else if (auto* cubic = std::get_if<CurveCubic>(&segment)) {
            // Both controls must move with the end point, or the cubic would change shape. Close
            // segments hold no point and match no branch.
            cubic->control1 = cubic->control1 + offset;
            cubic->control2 = cubic->control2 + offset;
            cubic->end = cubic->end + offset;
        }
    }
}

// Finds where one coordinate of a cubic turns, by solving its derivative for zero. Only parameters
// strictly between 0 and 1 are kept, at most two and in no fixed order, so callers must account
// for the end points themselves.
CubicRoots cubic_extremum_params(double p0, double c1, double c2, double p3) noexcept {
    // B'(t)/3 = d0 + 2(d1 - d0)t + (d0 - 2d1 + d2)t².
    const double d0 = c1 - p0, d1 = c2 - c1, d2 = p3 - c2;
    const double a = d0 - 2.0 * d1 + d2;
    const double b = 2.0 * (d1 - d0);
    const double c = d0;
    CubicRoots out;
    auto keep = [&](double t) {
        if (t > 0.0 && t < 1.0) out.t[out.count++] = t;  // false for NaN
    };
    // The derivative is linear here, and dividing by a would fail. Values 0, 1, 1, 0 give a = 0, b
    // = -2 and c = 1, hence t = 0.5. If b is zero too, the slope is constant and there is no
    // single turning point.
    if (a == 0.0) {
        if (b != 0.0) keep(-c / b);
        return out;
    }
    const double disc = b * b - 4.0 * a * c;
    if (disc < 0.0) return out;
    const double root = std::sqrt(disc);
    // The form that loses no digits when b² dwarfs 4ac.
    const double q = -0.5 * (b + std::copysign(root, b));
    // Values 0, 2, -1, 1 give a = 10, b = -10, c = 2 and q of about 7.236, so the roots are about
    // 0.724 here and 0.276 from c / q.
    keep(q / a);
    // A zero discriminant means a double root, already kept above. Skipping it also avoids 0 / 0
    // when b and c are both zero; with a positive discriminant q cannot be zero.
    if (disc > 0.0) keep(c / q);
    return out;
}

double cubic_at(double p0, double c1, double c2, double p3, double t) noexcept {
    const double u = 1.0 - t;
    return u * u * u * p0 + 3.0 * u * u * t * c1 + 3.0 * u * t * t * c2 + t * t * t * p3;
}

CurveBox curve_bbox(const Curve& curve) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // std::fmin and std::fmax let the other operand win over a NaN.
    double min_x = inf, min_y = inf, max_x = -inf, max_y = -inf;
    auto extend = [&](double x, double y) {
        min_x = std::fmin(min_x, x);
        min_y = std::fmin(min_y, y);
        max_x = std::fmax(max_x, x);
        max_y = std::fmax(max_y, y);
    };
    Point current = Point::zero();
    for (const CurveSegment& segment : curve.segments) {
        if (const auto* move = std::get_if<CurveMove>(&segment)) {
            // A move alone does not widen the box. Its point counts once a line or cubic starts
            // from it.
            current = move->to;
        } else if (const auto* line = std::get_if<CurveLine>(&segment)) {
            extend(current.x.to_raw(), current.y.to_raw());
            extend(line->to.x.to_raw(), line->to.y.to_raw());
            current = line->to;
        } else if (const auto* cubic = std::get_if<CurveCubic>(&segment)) {
            // In points, so that the root finding works on moderate numbers.
            const double p[4][2] = {{current.x.to_pt(), current.y.to_pt()},
                                    {cubic->control1.x.to_pt(), cubic->control1.y.to_pt()},
                                    {cubic->control2.x.to_pt(), cubic->control2.y.to_pt()},
                                    {cubic->end.x.to_pt(), cubic->end.y.to_pt()}};
            double lo[2], hi[2];
            for (int axis = 0; axis < 2; ++axis) {
                // The end points seed the range because the root search leaves out t = 0 and t =
                // 1.
                lo[axis] = std::fmin(p[0][axis], p[3][axis]);
                hi[axis] = std::fmax(p[0][axis], p[3][axis]);
            }
            for (int root_axis = 0; root_axis < 2; ++root_axis) {
                CubicRoots roots = cubic_extremum_params(p[0][root_axis], p[1][root_axis],
                                                         p[2][root_axis], p[3][root_axis]);
                for (std::size_t i = 0; i < roots.count; ++i) {
                    // A root found on one axis is evaluated on both. The result is a point on the
                    // curve, so it cannot push the box beyond the true extent, apart from
                    // rounding.
                    for (int axis = 0; axis < 2; ++axis) {
                        double v =
                            cubic_at(p[0][axis], p[1][axis], p[2][axis], p[3][axis], roots.t[i]);
                        lo[axis] = std::fmin(lo[axis], v);
                        hi[axis] = std::fmax(hi[axis], v);
                    }
                }
            }
            auto back = [](double pt) {
                double raw = pt * AbsoluteLength::kRawPerPt;
                // Only NaN differs from itself, so an undefined bound becomes 0.
                return raw != raw ? 0.0 : raw;
            };
            extend(back(lo[0]), back(lo[1]));
            extend(back(hi[0]), back(hi[1]));
            current = cubic->end;
        }
    }
    // With no line or cubic in the curve, the minimums are still +infinity and the maximums
    // -infinity here.
    return {{AbsoluteLength::raw(min_x), AbsoluteLength::raw(min_y)},
            {AbsoluteLength::raw(max_x), AbsoluteLength::raw(max_y)}};
}

std::string debug_curve(const Curve& curve) {
    std::string out = "Curve([";
    bool first = true;
    for (const CurveSegment& segment : curve.segments) {
        if (!first) out += ", ";
        first = false;
        if (const auto* move = std::get_if<CurveMove>(&segment)) {
            out += "Move(" + move->to.debug() + ")";
        } else if (const auto* line = std::get_if<CurveLine>(&segment)) {
            out += "Line(" + line->to.debug() + ")";
        } else if (const auto* cubic = std::get_if<CurveCubic>(&segment)) {
            out += "Cubic(" + cubic->control1.debug() + ", " + cubic->control2.debug() + ", " +
                   cubic->end.debug() + ")";
        } else {
            out += "Close";
        }
    }
    out += "])";
    return out;
}

namespace {

void hash_point(Hasher128& h, Point p) {
    h.write_f64(p.x.to_raw());
    h.write_f64(p.y.to_raw());
}

}  // namespace

void hash_curve_segments(std::span<const CurveSegment> segments, Hasher128& h) {
    for (const CurveSegment& segment : segments) {
        // The variant index goes first, so a move and a line to the same point feed different
        // data, and a close still leaves a mark. Reordering the variant's alternatives would
        // change the hashes.
        h.write_u64(segment.index());
        if (const auto* move = std::get_if<CurveMove>(&segment)) {
            hash_point(h, move->to);
        } else if (const auto* line = std::get_if<CurveLine>(&segment)) {
            hash_point(h, line->to);
        } else if (const auto* cubic = std::get_if<CurveCubic>(&segment)) {
            hash_point(h, cubic->control1);
            hash_point(h, cubic->control2);
            hash_point(h, cubic->end);
        }
    }
}

void hash(Hasher128& h, const Curve& curve) {
    // The count marks where this curve ends within a longer hashed sequence. hash_curve_segments
    // writes no count, so its direct callers must delimit the segments themselves if they need
    // that.
    h.write_length_prefix(curve.segments.size());
    hash_curve_segments(curve.segments, h);
}

}  // namespace quorel
