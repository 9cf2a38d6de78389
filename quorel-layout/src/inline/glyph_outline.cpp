/*
 * Turns glyph outlines into layout paths and finds where a horizontal line passes through such a
 * path. The collector receives drawing calls in font units and appends path elements in layout
 * lengths. For the search, a walker cuts each contour into pieces along which y is monotone,
 * closes the contour if need be, then walks its pieces once and appends signed crossings to the
 * caller's vector. Those crossings, gathered from one or more paths, can then be sorted and folded
 * by winding number into the stretches of the line that lie inside.
 */
#include "quorel/layout/inline/glyph_outline.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "quorel/visualize/curve.hpp"

namespace quorel::layout {

namespace {

// For infinities and NaN, v - v is NaN, so the comparison fails and the result is 0.
double finite_or_zero(double v) {
    return v - v == 0.0 ? v : 0.0;
}

}  // namespace

// Font outlines have y growing upward, while layout has it growing downward, hence the negated y.
// The x offset is added after scaling, so it is already in layout lengths.
Point GlyphOutlineCollector::convert(float x, float y) const {
    auto scale = [&](double v) {
        double em = v / units_per_em;
        // With zero units per em, 0 / 0 gives NaN and is caught here; a nonzero coordinate gives
        // infinity, which finite_or_zero turns into 0 after the multiplication.
        if (em != em) em = 0;
        return finite_or_zero(em * size.to_raw());
    };
    return {AbsoluteLength::raw(scale(x)) + x_offset, AbsoluteLength::raw(-scale(y))};
}

void GlyphOutlineCollector::move_to(float x, float y) {
    path.emplace_back(PathMoveTo{convert(x, y)});
}
void GlyphOutlineCollector::line_to(float x, float y) {
    path.emplace_back(PathLineTo{convert(x, y)});
}
void GlyphOutlineCollector::quad_to(float x1, float y1, float x, float y) {
    path.emplace_back(PathQuadTo{convert(x1, y1), convert(x, y)});
}
void GlyphOutlineCollector::curve_to(float x1, float y1, float x2, float y2, float x, float y) {
    path.emplace_back(PathCubicTo{convert(x1, y1), convert(x2, y2), convert(x, y)});
}
void GlyphOutlineCollector::close() {
    path.emplace_back(PathClose{});
}

namespace {

struct P {
    double x = 0, y = 0;
    friend bool operator==(P, P) = default;
};
P raw(Point p) {
    return {p.x.to_raw(), p.y.to_raw()};
}

// A stretch of a contour along which y does not turn back: a line, or a
// parameter range of a cubic (quadratics are raised to cubics for the sums).
struct Piece {
    std::array<P, 4> curve;
    bool straight = true;
    double t0 = 0, t1 = 1;
    P start, end;
};

P cubic_point(const std::array<P, 4>& c, double t) {
    return {cubic_at(c[0].x, c[1].x, c[2].x, c[3].x, t),
            cubic_at(c[0].y, c[1].y, c[2].y, c[3].y, t)};
}

int side_of(double y, double line) {
    return y < line ? -1 : y > line ? 1 : 0;
}

// The x where a piece whose ends lie strictly on either side meets the line.
double crossing_x(const Piece& piece, double line) {
    if (piece.straight) {
        // The ends lie strictly on either side, so the divisor cannot be zero.
        double t = (line - piece.start.y) / (piece.end.y - piece.start.y);
        return piece.start.x + (piece.end.x - piece.start.x) * t;
    }
    // y is monotone on the piece: halve the range until it collapses.
    double lo = piece.t0, hi = piece.t1;
    int lo_side = side_of(piece.start.y, line);
    const auto& c = piece.curve;
    for (int i = 0; i < 80; ++i) {
        double mid = 0.5 * (lo + hi);
        // Once no double lies strictly between the bounds, further halving changes nothing; the
        // loop limit is a second bound.
        if (mid <= lo || mid >= hi) break;
        double y = cubic_at(c[0].y, c[1].y, c[2].y, c[3].y, mid);
        int s = side_of(y, line);
        if (s == 0) return cubic_point(c, mid).x;
        if (s == lo_side)
            lo = mid;
        else
            hi = mid;
    }
    return cubic_point(c, 0.5 * (lo + hi)).x;
}

class ContourWalker {
  public:
    ContourWalker(double line, std::vector<LineCrossing>& out) : line_(line), out_(out) {}

    void move(P to) {
        // A contour left open by the path is closed and walked before the next one begins.
        finish();
        start_ = current_ = to;
        open_ = true;
    }
    void line(P to) {
        begin_if_needed();
        pieces_.push_back(Piece{{current_, current_, to, to}, true, 0, 1, current_, to});
        current_ = to;
    }
    void cubic(P c1, P c2, P to) {
        std::array<P, 4> curve{current_, c1, c2, to};
        // Cutting where y turns makes each piece monotone, which the bisection in crossing_x
        // relies on. There are at most two such parameters, and split needs them ascending.
        CubicRoots roots = cubic_extremum_params(current_.y, c1.y, c2.y, to.y);
        std::sort(roots.t.begin(), roots.t.begin() + roots.count);
        std::array<P, 2> at{};
        for (std::size_t i = 0; i < roots.count; ++i) at[i] = cubic_point(curve, roots.t[i]);
        split(curve, {roots.t.data(), roots.count}, {at.data(), roots.count});
    }
    void quad(P c, P to) {
        P from = current_;
        // Each cubic control point lies two thirds of the way from an end to the quadratic's
        // control. With ends 0 and 6 and control 3, the controls become 2 and 4.
        auto raise = [](double a, double b) { return a + 2.0 / 3.0 * (b - a); };
        std::array<P, 4> curve{from,
                               {raise(from.x, c.x), raise(from.y, c.y)},
                               {raise(to.x, c.x), raise(to.y, c.y)},
                               to};
        // The turning point from the quadratic itself, where it is exact.
        double denominator = from.y - 2 * c.y + to.y;
        // For y values 0, 2, 0 this gives -2 / -4 = 0.5, where y is 1. A zero denominator means
        // that y changes at a constant rate, so there is no turn to cut at.
        double t = denominator != 0 ? (from.y - c.y) / denominator : 0;
        if (t > 0 && t < 1) {
            double u = 1 - t;
            P at{u * u * from.x + 2 * u * t * c.x + t * t * to.x,
                 u * u * from.y + 2 * u * t * c.y + t * t * to.y};
            split(curve, {&t, 1}, {&at, 1});
        } else {
            split(curve, {}, {});
        }
    }
    void finish() {
        // The walk treats the pieces as a ring, so the contour must return to its start. Calling
        // this again without new drawing adds nothing, as the pieces are cleared.
        if (open_ && !(current_ == start_)) line(start_);
        walk();
        pieces_.clear();
        open_ = false;
    }

  private:
    void begin_if_needed() {
        if (!open_) {
            // Drawing without a move starts where the last contour began.
            start_ = current_;
            open_ = true;
        }
    }

    // The curve cut at its turning points (sorted, inside (0, 1)), which
    // lie at `at`.
    void split(const std::array<P, 4>& curve, std::span<const double> ts, std::span<const P> at) {
        begin_if_needed();
        double t0 = 0;
        P from = current_;
        // Runs once more than there are cuts, the last round reaching the curve's own end.
        // Neighbouring pieces share the very same cut point, so they agree on which side of the
        // line it lies.
        for (std::size_t i = 0; i <= ts.size(); ++i) {
            double t1 = i < ts.size() ? ts[i] : 1.0;
            P to = i < ts.size() ? at[i] : curve[3];
            pieces_.push_back(Piece{curve, false, t0, t1, from, to});
            t0 = t1;
            from = to;
        }
        current_ = curve[3];
    }

    void emit(double x, int direction) { out_.push_back({AbsoluteLength::raw(x), direction}); }

    // Pieces run from vertex to vertex. Crossings inside a piece come from
    // ends on either side; vertices on the line are taken a run at a time,
    // by the sides the contour comes from and goes to.
    void walk() {
        std::size_t n = pieces_.size();
        // Starting at a vertex off the line keeps a run of vertices on the line from being split
        // by the wrap-around. As the ring ends at that same vertex, each run is also left before
        // the loop ends.
        std::size_t first = n;
        for (std::size_t i = 0; i < n; ++i) {
            if (side_of(pieces_[i].start.y, line_) != 0) {
                first = i;
                break;
            }
        }
        if (first == n) return;  // the whole contour lies on the line
        int before = 0;
        bool in_run = false;
        double run_first = 0, run_min = 0, run_max = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const Piece& piece = pieces_[(first + k) % n];
            int a = side_of(piece.start.y, line_);
            int b = side_of(piece.end.y, line_);
            if (a != 0) before = a;
            if (a != 0 && b != 0) {
                // A monotone piece with both ends on one side cannot reach the line. Otherwise the
                // direction is 1 where y grows and -1 where it falls.
                if (a != b) emit(crossing_x(piece, line_), b > a ? 1 : -1);
            } else if (b == 0) {
                double x = piece.end.x;
                if (!in_run) {
                    in_run = true;
                    run_first = run_min = run_max = x;
                } else {
                    run_min = std::min(run_min, x);
                    run_max = std::max(run_max, x);
                }
            } else {
                in_run = false;
                // Passing through counts once, at the first vertex of the run. Coming from smaller
                // y, touching from x 3 to x 7 and turning back gives (3, 1) and (7, -1), which
                // cancel out.
                if (before != b) {
                    emit(run_first, b > before ? 1 : -1);
                } else {
                    // A touch: across the line and straight back.
                    emit(run_min, -before);
                    emit(run_max, before);
                }
            }
        }
    }

    double line_;
    std::vector<LineCrossing>& out_;
    std::vector<Piece> pieces_;
    P start_, current_;
    bool open_ = false;
};

}  // namespace

void collect_line_crossings(std::span<const PathElement> path, AbsoluteLength y,
                            std::vector<LineCrossing>& out) {
    ContourWalker walker(y.to_raw(), out);
    for (const PathElement& element : path) {
        if (const auto* m = std::get_if<PathMoveTo>(&element)) {
            walker.move(raw(m->to));
        } else if (const auto* l = std::get_if<PathLineTo>(&element)) {
            walker.line(raw(l->to));
        } else if (const auto* q = std::get_if<PathQuadTo>(&element)) {
            walker.quad(raw(q->control), raw(q->to));
        } else if (const auto* c = std::get_if<PathCubicTo>(&element)) {
            walker.cubic(raw(c->control1), raw(c->control2), raw(c->to));
        } else {
            walker.finish();
        }
    }
    // The last contour may lack a close element.
    walker.finish();
}

std::vector<std::pair<AbsoluteLength, AbsoluteLength>> inside_stretches(
    std::vector<LineCrossing>& crossings) {
    // Sorts the caller's vector in place; crossings at equal x keep the order in which they were
    // found.
    std::stable_sort(crossings.begin(), crossings.end(),
                     [](const LineCrossing& a, const LineCrossing& b) { return a.x < b.x; });
    std::vector<std::pair<AbsoluteLength, AbsoluteLength>> out;
    int winding = 0;
    AbsoluteLength open;
    for (const LineCrossing& c : crossings) {
        int before = winding;
        winding += c.direction;
        // Nonzero winding counts as inside, so overlapping contours merge: directions 1, 1, -1, -1
        // at x 0, 2, 5, 8 give the single stretch 0 to 8.
        if (before == 0 && winding != 0) open = c.x;
        if (before != 0 && winding == 0) out.emplace_back(open, c.x);
    }
    return out;
}

}  // namespace quorel::layout
