#pragma once
// What the operators build of the text element, the stroke and the alignment
// value. The stroke is the least the operators need until strokes have their
// own code; text and alignment forward to theirs.
#include <optional>
#include <variant>

#include "quorel/foundations/value.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel {


// A stroke of a paint and a thickness, its cap, join, dash pattern and miter
// limit unset.
using StrokePaint = std::variant<Color, Gradient, Tiling>;
Value stroke_into_value(StrokePaint paint, Length thickness);

Value alignment_into_value(Alignment alignment);
// The alignment inside a dynamic value; nothing for other values.
std::optional<Alignment> value_alignment(const Value& value);

}  // namespace quorel
