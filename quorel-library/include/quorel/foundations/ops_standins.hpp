#pragma once
// What the operators build of the text element, the stroke and the alignment
// value; each forwards to its own code.
#include <optional>
#include <variant>

#include "quorel/foundations/value.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/visualize/paint.hpp"

namespace quorel {

// A length added to a paint: a stroke of that paint and thickness, its cap,
// join, dash pattern and miter limit unset.
using StrokePaint = Paint;
Value stroke_into_value(StrokePaint paint, Length thickness);

Value alignment_into_value(Alignment alignment);
// The alignment inside a dynamic value; nothing for other values.
std::optional<Alignment> value_alignment(const Value& value);

}  // namespace quorel
