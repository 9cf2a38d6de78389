#pragma once
// What the operators build of types whose own code is not here yet: the text
// element, the stroke and the alignment value. Each is the least that the
// operators need; the owning code replaces these bodies without changing the
// declarations.
#include <optional>
#include <variant>

#include "quorel/foundations/value.hpp"
#include "quorel/layout/align.hpp"

namespace quorel {

// Content of one text element holding `text`.
Content text_content_from_string(SharedString text);

// A stroke of a paint and a thickness, its cap, join, dash pattern and miter
// limit unset.
using StrokePaint = std::variant<Color, Gradient, Tiling>;
Value stroke_into_value(StrokePaint paint, Length thickness);

Value alignment_into_value(Alignment alignment);
// The alignment inside a dynamic value; nothing for other values.
std::optional<Alignment> value_alignment(const Value& value);

}  // namespace quorel
