#pragma once
// The paint of fills and strokes: a solid colour, a gradient or a tiling.
#include <optional>
#include <string>
#include <variant>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

class Hasher128;

// The alternative index is the paint's kind word: 0 solid, 1 gradient, 2 tiling.
using Paint = std::variant<Color, Gradient, Tiling>;

Value paint_into_value(Paint paint);
// The paint of a colour, gradient or tiling value; nothing for other values.
std::optional<Paint> value_paint(const Value& value);
bool is_paint_value(const Value& value);

// color, gradient, tiling.
AcceptedInput paint_input();
HintedMessageResult<Paint> cast_paint(Value value);

// Colours by their components; gradients and tilings by their shared record.
bool paints_equal(const Paint& a, const Paint& b);
// The kind word, then the payload.
void hash_paint(const Paint& paint, Hasher128& hasher);
std::string repr_paint(const Paint& paint);

template <>
struct Castable<Paint> {
    using Output = Paint;
    static AcceptedInput input() { return paint_input(); }
    static bool can_cast(const Value& value) { return is_paint_value(value); }
    static HintedMessageResult<Paint> cast_from_value(Value value) {
        return cast_paint(std::move(value));
    }
    static Value into_value(Paint value) { return paint_into_value(std::move(value)); }
};

}  // namespace quorel
