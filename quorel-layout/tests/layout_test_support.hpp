#pragma once
// Builders and checks shared by the layout tests.
#include <optional>
#include <vector>

#include "quorel/layout/shapes/rect.hpp"

namespace quorel::layout::test {

inline AbsoluteLength pt(double v) {
    return AbsoluteLength::pt(v);
}
inline Point at(double x, double y) {
    return {pt(x), pt(y)};
}
inline Dimensions dims(double w, double h) {
    return {pt(w), pt(h)};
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

inline bool is_closed(const Curve& curve) {
    return !curve.segments.empty() && std::holds_alternative<CurveClose>(curve.segments.back());
}

}  // namespace quorel::layout::test
