#pragma once
// The path type frames carry: moves, straight lines, cubic Bézier segments
// and closes, in coordinates relative to the item that holds the curve.
#include <variant>
#include <vector>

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

}  // namespace quorel
