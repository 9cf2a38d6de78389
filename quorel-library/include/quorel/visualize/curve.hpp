#pragma once
// The path type frames carry: moves, straight lines, cubic Bézier segments
// and closes, in coordinates relative to the item that holds the curve, and
// its small geometry toolkit. Like every length, a NaN result is 0.
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "quorel/layout/dimensions.hpp"
#include "quorel/layout/point.hpp"

namespace quorel {

struct CurveMove {
    Point to;
    friend constexpr bool operator==(const CurveMove&, const CurveMove&) = default;
};
struct CurveLine {
    Point to;
    friend constexpr bool operator==(const CurveLine&, const CurveLine&) = default;
};
struct CurveCubic {
    Point control1;
    Point control2;
    Point end;
    friend constexpr bool operator==(const CurveCubic&, const CurveCubic&) = default;
};
struct CurveClose {
    friend constexpr bool operator==(const CurveClose&, const CurveClose&) = default;
};
using CurveSegment = std::variant<CurveMove, CurveLine, CurveCubic, CurveClose>;

struct Curve {
    std::vector<CurveSegment> segments;
    friend bool operator==(const Curve&, const Curve&) = default;
};

void curve_move_to(Curve& curve, Point point);
void curve_line_to(Curve& curve, Point point);
void curve_cubic_to(Curve& curve, Point control1, Point control2, Point end);
void curve_close(Curve& curve);

// Move (0, 0), three lines round the rectangle, Close.
Curve curve_rect(Dimensions size);
// The inscribed ellipse: a move to the middle of the left edge and four
// quarter arcs clockwise back to it, without a Close.
Curve curve_ellipse(Dimensions size);
// Every point moved by the offset; a zero offset leaves the curve alone.
void curve_translate(Curve& curve, Point offset);

// The tight axis-aligned box: the implicit start at the origin counts once
// something is drawn from it, moves alone extend nothing, and control points
// count only through the curve's own extent. A curve that draws nothing
// answers (+inf, +inf)–(-inf, -inf).
struct CurveBox {
    Point min;
    Point max;
};
CurveBox curve_bbox(const Curve& curve);

// The parameters strictly inside (0, 1) where the derivative of one
// coordinate of the cubic p0, c1, c2, p3 vanishes: at most two, in no
// particular order, NaN roots left out. A vanishing t² term is solved as a
// linear equation; when every coefficient vanishes there is none.
struct CubicRoots {
    std::array<double, 2> t{};
    std::size_t count = 0;
};
CubicRoots cubic_extremum_params(double p0, double c1, double c2, double p3) noexcept;
// The Bernstein form of one coordinate at t.
double cubic_at(double p0, double c1, double c2, double p3, double t) noexcept;

// Curve([Move(Point(0.0pt, 5.0pt)), Cubic(..), Close])
std::string debug_curve(const Curve& curve);

class Hasher128;
// Per segment its kind word (0 move, 1 line, 2 cubic, 3 close), then its
// points (x, y bits each); the caller feeds the count.
void hash_curve_segments(std::span<const CurveSegment> segments, Hasher128& hasher);
// The segment count, then the segments.
void hash(Hasher128& hasher, const Curve& curve);

}  // namespace quorel
