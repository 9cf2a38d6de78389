#pragma once
// The frame item that draws geometry: a line, a rectangle or a curve, filled,
// stroked or both. Coordinates are relative to the item's position.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// How the inside of a self-intersecting or nested outline is decided.
enum class FillRuleMode : uint8_t { NonZero, EvenOdd };

struct Shape {
    ShapeGeometry geometry;
    std::optional<Paint> fill;
    FillRuleMode fill_rule = FillRuleMode::NonZero;
    std::optional<FixedStroke> stroke;
};

// The geometry (its variant word: 0 line with its end point, 1 rectangle with
// its size, 2 curve with its segments), the optional fill, the fill rule and
// the optional stroke.
void hash(Hasher128& hasher, const Shape& shape);

// What the exporters size a shape's paints by: a line's end point itself
// (components may be negative), a rectangle's size, a curve's bounding box
// (0 × 0 for a curve that draws nothing).
Dimensions geometry_bounding_size(const ShapeGeometry& geometry);

// Shape { geometry: Line(Point(..)), fill: None, fill_rule: NonZero,
// stroke: Some(FixedStroke { .. }) }
std::string debug_shape(const Shape& shape);

// "non-zero", "even-odd".
std::string_view fill_rule_name(FillRuleMode mode);

template <>
struct Castable<FillRuleMode> {
    using Output = FillRuleMode;
    static AcceptedInput input();
    static bool can_cast(const Value& value);
    static HintedMessageResult<FillRuleMode> cast_from_value(Value value);
    static Value into_value(FillRuleMode value);
};

}  // namespace quorel
