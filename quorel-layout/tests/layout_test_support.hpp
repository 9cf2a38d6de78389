/*
 * Gives the layout tests short builders for lengths, strokes, radii and outsets, checks on the
 * segments of a curve, and a sampler that finds the paint on top at a point of a frame. The
 * sampler starts in paint_at, which turns each shape into a curve with as_curve and asks
 * inside_fill and inside_stroke about it; both work on the polylines made by flatten. Groups are
 * sampled by recursion, and name turns the result into a word that a test can compare. The sampler
 * works in points, while near compares raw units.
 */
#pragma once
// Builders and checks shared by the layout tests.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorel/foundations/style_value.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/shapes/rect.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel::layout::test {

// The content value of a code expression, evaluated with the real library
// (in layout_test_support.cpp).
Content code_content(const std::string& code);

inline AbsoluteLength pt(double v) {
    return AbsoluteLength::pt(v);
}
inline Point at(double x, double y) {
    return {pt(x), pt(y)};
}
inline Dimensions dims(double w, double h) {
    return {pt(w), pt(h)};
}

// What a link's show rule would store; the reads only compare the type.
struct LinkCurrentOps {
    // Only the presence of a target is hashed, so two different targets give the same hash.
    static void hash(Hasher128& h, const std::optional<LinkTarget>& v) {
        h.write_bool(v.has_value());
    }
    static void debug(std::string& out, const std::optional<LinkTarget>& v) {
        out += v ? "Some(..)" : "None";
    }
};

// Builds the property directly, without running a show rule. An empty target is still pushed as a
// stored value, which differs from having no entry at all.
inline void push_link_current(Styles& styles, std::optional<LinkTarget> target) {
    StyleProperty property;
    property.element = &LinkElem::record();
    property.field = link_current_field;
    property.value =
        StyleValueBox::make<std::optional<LinkTarget>, LinkCurrentOps>(std::move(target));
    styles.entries.push_back(StyleEntry(std::move(property)));
}

inline const Color kBlue = Color::rgb(0.0f, 0.0f, 1.0f);
inline const Color kRed = Color::rgb(1.0f, 0.0f, 0.0f);
inline const Color kYellow = Color::rgb(1.0f, 1.0f, 0.0f);

inline FixedStroke stroke(double thickness, Color paint = kBlue, StrokeCap cap = StrokeCap::Butt,
                          std::vector<double> dash = {}) {
    FixedStroke s;
    s.paint = paint;
    s.thickness = pt(thickness);
    s.cap = cap;
    // Without dash lengths the pattern stays at its default instead of becoming a pattern with an
    // empty array.
    if (!dash.empty()) {
        FixedDashPattern pattern;
        for (double d : dash) pattern.array.push_back(pt(d));
        s.dash = pattern;
    }
    return s;
}

inline SideStrokes all_sides(std::optional<FixedStroke> s) {
    return SideStrokes::splat(s);
}

inline ResolvedRelative rel_pt(double v) {
    return {Ratio(), pt(v)};
}
inline ResolvedRelative rel_percent(double v) {
    return {Ratio::percent(v), AbsoluteLength::zero()};
}
inline CornerRadii radii(double v) {
    return CornerRadii::splat(rel_pt(v));
}
inline SidesResolved outset_pt(double v) {
    return SidesResolved::splat(rel_pt(v));
}

// Points equal within a thousandth of a raw unit.
inline bool near(Point a, Point b) {
    // The axes are compared separately. Two infinite coordinates are not close, because their
    // difference is NaN and the comparison is then false.
    auto close = [](AbsoluteLength x, AbsoluteLength y) {
        double d = x.to_raw() - y.to_raw();
        return (d < 0 ? -d : d) < 1e-3;
    };
    return close(a.x, b.x) && close(a.y, b.y);
}

// The end points of the segments, in order (a close has none).
inline std::vector<Point> end_points(const Curve& curve) {
    std::vector<Point> out;
    for (const CurveSegment& seg : curve.segments) {
        if (auto* m = std::get_if<CurveMove>(&seg)) out.push_back(m->to);
        if (auto* l = std::get_if<CurveLine>(&seg)) out.push_back(l->to);
        if (auto* c = std::get_if<CurveCubic>(&seg)) out.push_back(c->end);
    }
    return out;
}

// Compares segment ends only, so a cubic's control point or a point halfway along a line is not
// found.
inline bool has_point(const Curve& curve, Point p) {
    for (Point q : end_points(curve)) {
        if (near(p, q)) return true;
    }
    return false;
}

inline int count_cubics(const Curve& curve) {
    int n = 0;
    for (const CurveSegment& seg : curve.segments) n += std::holds_alternative<CurveCubic>(seg);
    return n;
}

// Only the last segment counts: with several subpaths, the earlier ones may be open. An empty
// curve is not closed.
inline bool is_closed(const Curve& curve) {
    return !curve.segments.empty() && std::holds_alternative<CurveClose>(curve.segments.back());
}

// A tiny point sampler over frames, standing in for rendering: which paint
// ends up on top at a point, with fills by the non-zero rule, strokes as
// the band of half the thickness around the path, and clipped groups.
struct Polyline {
    // The first point is not repeated at the end of a closed subpath; the code that walks the
    // edges appends it.
    std::vector<std::pair<double, double>> points;
    // Matters to strokes only, since fills join the last point to the first in any case.
    bool closed = false;
};

// Each subpath flattened, in points.
inline std::vector<Polyline> flatten(const Curve& curve) {
    std::vector<Polyline> out;
    // The current point, kept between segments because a cubic stores its controls and end but not
    // its start.
    double x = 0, y = 0;
    auto start = [&](double px, double py) {
        out.push_back({});
        out.back().points.push_back({px, py});
    };
    for (const CurveSegment& seg : curve.segments) {
        if (auto* m = std::get_if<CurveMove>(&seg)) {
            x = m->to.x.to_pt(), y = m->to.y.to_pt();
            start(x, y);
        } else if (auto* l = std::get_if<CurveLine>(&seg)) {
            // A path that begins without a move starts at the origin.
            if (out.empty()) start(x, y);
            x = l->to.x.to_pt(), y = l->to.y.to_pt();
            out.back().points.push_back({x, y});
        } else if (auto* c = std::get_if<CurveCubic>(&seg)) {
            if (out.empty()) start(x, y);
            double x1 = c->control1.x.to_pt(), y1 = c->control1.y.to_pt();
            double x2 = c->control2.x.to_pt(), y2 = c->control2.y.to_pt();
            double x3 = c->end.x.to_pt(), y3 = c->end.y.to_pt();
            // Starts at 1 because the curve's start is already the last point of the polyline. At
            // i = 32, t is 0.5 and the four weights are 1/8, 3/8, 3/8 and 1/8.
            for (int i = 1; i <= 64; ++i) {
                double t = i / 64.0, u = 1 - t;
                out.back().points.push_back(
                    {u * u * u * x + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3,
                     u * u * u * y + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3});
            }
            // Updated only after the loop, since each step still needs the start of the curve.
            x = x3, y = y3;
        } else if (!out.empty()) {
            out.back().closed = true;
        }
    }
    return out;
}

// Counts the edges that cross the ray from the point towards larger x, adding one for rising y and
// subtracting one for falling y. Two nested squares drawn the same way give 2 in the inner one,
// which is filled; drawn opposite ways they give 0, a hole.
inline bool inside_fill(const Curve& curve, double px, double py) {
    int winding = 0;
    for (const Polyline& line : flatten(curve)) {
        // There is always a front point, because flatten opens each polyline with its start.
        std::vector<std::pair<double, double>> pts = line.points;
        pts.push_back(pts.front());  // fills close every subpath
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            auto [x0, y0] = pts[i];
            auto [x1, y1] = pts[i + 1];
            double cross = (x1 - x0) * (py - y0) - (px - x0) * (y1 - y0);
            // The range of y is half open, so a ray through a vertex shared by two rising edges
            // counts once, and horizontal edges never count.
            if (y0 <= py && y1 > py && cross > 0) ++winding;
            if (y0 > py && y1 <= py && cross < 0) --winding;
        }
    }
    return winding != 0;
}

// Measures the distance to the nearest place on each edge. Cap and dash play no part: open ends
// come out round and the gaps of a dashed stroke count as painted.
inline bool inside_stroke(const Curve& curve, double width, double px, double py) {
    for (const Polyline& line : flatten(curve)) {
        std::vector<std::pair<double, double>> pts = line.points;
        if (line.closed) pts.push_back(pts.front());
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            auto [x0, y0] = pts[i];
            auto [x1, y1] = pts[i + 1];
            double dx = x1 - x0, dy = y1 - y0;
            double len2 = dx * dx + dy * dy;
            // Clamping keeps the nearest place on the edge itself; an edge of no length is treated
            // as its start point, which avoids a division by zero.
            double t =
                len2 > 0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / len2, 0.0, 1.0) : 0;
            if (std::hypot(px - x0 - t * dx, py - y0 - t * dy) <= width / 2) return true;
        }
    }
    return false;
}

inline Curve as_curve(const ShapeGeometry& g) {
    if (auto* c = std::get_if<Curve>(&g)) return *c;
    if (auto* d = std::get_if<Dimensions>(&g)) return curve_rect(*d);
    Curve line;
    curve_move_to(line, Point::zero());
    curve_line_to(line, std::get<Point>(g));
    return line;
}

// The paint on top at (x, y) in the frame, nothing where nothing is drawn.
inline std::optional<Paint> paint_at(const Frame& frame, double x, double y) {
    std::optional<Paint> top;
    // Later items lie over earlier ones, so the loop runs to the end and the last hit wins. Items
    // that are neither shapes nor groups, such as text, change nothing.
    for (const auto& [pos, entry] : frame.items()) {
        // Moves the point into the item's own coordinates: (30, 5) against an item at (10, 0) is
        // tested at (20, 5).
        double lx = x - pos.x.to_pt(), ly = y - pos.y.to_pt();
        if (const ShapeItem* item = entry.shape()) {
            const Shape& s = *item->shape;
            Curve curve = as_curve(s.geometry);
            if (s.fill && inside_fill(curve, lx, ly)) top = s.fill;
            // Tested after the fill, so the stroke wins where both cover the point.
            if (s.stroke && inside_stroke(curve, s.stroke->thickness.to_pt(), lx, ly)) {
                top = s.stroke->paint;
            }
        } else if (const GroupEntry* group = entry.group()) {
            if (group->clip && !inside_fill(*group->clip, lx, ly)) continue;
            // A group that paints nothing here leaves the paint below it visible.
            if (auto inner = paint_at(group->frame, lx, ly)) top = inner;
        }
    }
    return top;
}

// "white" means that nothing was painted; a shape filled with white gives "other".
inline std::string name(const std::optional<Paint>& p) {
    if (!p) return "white";
    if (paints_equal(*p, Paint(kRed))) return "red";
    if (paints_equal(*p, Paint(kBlue))) return "blue";
    if (paints_equal(*p, Paint(kYellow))) return "yellow";
    return "other";
}

}  // namespace quorel::layout::test
