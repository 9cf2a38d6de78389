/*
 * Converts between layout types and document values. The array builders produce one item per input
 * in the same order, writing none or auto where an entry has no value of its own, so positions
 * still match the source. The other functions turn a value into an element record, a character
 * into a symbol, and a paint into one placed relative to its parent.
 */
#include "quorel/layout/value_conversions.hpp"

#include <string>

#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/symbol.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/visualize/gradient.hpp"
#include "quorel/visualize/tiling.hpp"

namespace quorel {

HintedMessageResult<const ElementRecord*> cast_element_function(Value value) {
    if (value.is<Function>() || value.is<Symbol>() || value.is<Type>()) {
        Function function = QTRY(cast_to_function(std::move(value)));
        // Being a function is not enough: only one that holds a non-null element record passes,
        // and other functions get the "expected element" error.
        if (const auto* record = std::get_if<const ElementRecord*>(&function.repr))
            if (*record) return *record;
        return std::unexpected(hinted_message_from_text(SharedString("expected element")));
    }
    // The value is moved from only in the branch above, so it is still intact for the error text.
    return std::unexpected(
        describe_cast_error(AcceptedInput::of_type(NativeTypeId::function), value));
}

Array paints_to_array(std::span<const std::optional<Paint>> paints) {
    auto items = SharedVector<Value>::with_capacity(paints.size());
    for (const std::optional<Paint>& paint : paints)
        items.push_back(paint ? paint_into_value(*paint) : Value(NoneValue{}));
    return Array::from_items(std::move(items));
}

Array alignments_to_array(std::span<const Smart<Alignment>> alignments) {
    auto items = SharedVector<Value>::with_capacity(alignments.size());
    for (const Smart<Alignment>& alignment : alignments)
        items.push_back(alignment.is_auto() ? Value(AutoValue{})
                                            : alignment_value(*alignment.custom));
    return Array::from_items(std::move(items));
}

Array stack_children_to_array(std::span<const StackChild> children) {
    auto items = SharedVector<Value>::with_capacity(children.size());
    for (const StackChild& child : children) items.push_back(stack_child_to_value(child));
    return Array::from_items(std::move(items));
}

// Encodes the character as UTF-8 by hand, since a symbol holds text. U+00E9 takes the two-byte
// branch: 0xE9 >> 6 is 3, giving 0xC3, and the low six bits 0x29 give 0xA9.
Value symbol_from_char(char32_t c) {
    std::string text;
    if (c < 0x80) {
        text += char(c);
    } else if (c < 0x800) {
        text += char(0xC0 | (c >> 6));
        text += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += char(0xE0 | (c >> 12));
        text += char(0x80 | ((c >> 6) & 0x3F));
        text += char(0x80 | (c & 0x3F));
    } else {
        text += char(0xF0 | (c >> 18));
        text += char(0x80 | ((c >> 12) & 0x3F));
        text += char(0x80 | ((c >> 6) & 0x3F));
        text += char(0x80 | (c & 0x3F));
    }
    SharedVector<CustomSymbolVariant> variants;
    variants.push_back(CustomSymbolVariant{SharedString(), SharedString(text), std::nullopt});
    SymbolBody body{SymbolVariantList(std::move(variants)), SharedString(), false};
    return Value(Symbol{Rc<SymbolBody>::make(std::move(body))});
}

// Only gradients and tilings are changed here; a paint of another kind comes back as it was.
Paint paint_relative_to_parent(Paint paint) {
    if (auto* gradient = std::get_if<Gradient>(&paint))
        return Paint(gradient_with_relative(std::move(*gradient), RelativePlacement::Parent));
    if (auto* tiling = std::get_if<Tiling>(&paint))
        return Paint(tiling_with_relative(std::move(*tiling), RelativePlacement::Parent));
    return paint;
}

SidesStroke clone_sides_of_strokes(const SidesStroke& sides) {
    // Strokes are plain records; their dash lists are copied with them.
    return SidesStroke{sides.left, sides.top, sides.right, sides.bottom};
}

}  // namespace quorel
