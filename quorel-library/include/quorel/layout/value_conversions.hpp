#pragma once
// Small conversions between values and library types that several
// subsystems share: element functions from values, list fields back into
// arrays, the symbol of one character and the paint that math draws its own
// lines with.
#include <optional>
#include <span>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/sides.hpp"
#include "quorel/layout/stack_element.hpp"
#include "quorel/visualize/paint.hpp"

namespace quorel {

struct ElementRecord;

// A function, symbol or type that stands for an element gives its record;
// another function fails with "expected element", another value with the
// cast error for a function.
HintedMessageResult<const ElementRecord*> cast_element_function(Value value);

// The list forms of grid and table fields, and stack children, as arrays:
// none, a colour, a gradient or a tiling; auto or an alignment; content, a
// fraction, or a relative spacing as a length, a ratio or a relative length.
Array paints_to_array(std::span<const std::optional<Paint>> paints);
Array alignments_to_array(std::span<const Smart<Alignment>> alignments);
Array stack_children_to_array(std::span<const StackChild> children);

// A symbol of one variant: no modifiers, the character as its text.
Value symbol_from_char(char32_t c);

// A solid colour unchanged; a gradient or tiling placed relative to its
// parent (its record copied first when it is shared).
Paint paint_relative_to_parent(Paint paint);

// A copy side by side: unset, none, or the stroke with its dash list.
SidesStroke clone_sides_of_strokes(const SidesStroke& sides);

}  // namespace quorel
