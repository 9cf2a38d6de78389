#pragma once
// The frame item that draws geometry: a line, a rectangle or a curve, filled,
// stroked or both. Coordinates are relative to the item's position.
#include <cstdint>
#include <optional>
#include <variant>

#include "quorel/layout/dimensions.hpp"
#include "quorel/layout/point.hpp"
#include "quorel/visualize/curve.hpp"
#include "quorel/visualize/paint.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

// Line: from the position to position + point. Rect: from the position to
// position + size.
using ShapeGeometry = std::variant<Point, Dimensions, Curve>;

enum class FillRuleMode : uint8_t { NonZero, EvenOdd };

struct Shape {
    ShapeGeometry geometry;
    std::optional<Paint> fill;
    FillRuleMode fill_rule = FillRuleMode::NonZero;
    std::optional<FixedStroke> stroke;
};

}  // namespace quorel
