/*
 * Converts loosely typed values into an owned string or an outline indent. Both casts test the
 * kind of the value first, so that a mismatch is described from a value that has not been moved
 * yet.
 */
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/library_routines.hpp"

namespace quorel {

HintedMessageResult<std::string> cast_value_to_owned_text(Value value) {
    if (!value.is<SharedString>() && !value.is<Symbol>())
        return std::unexpected(
            describe_cast_error(AcceptedInput::of_type(NativeTypeId::str), value));
    SharedString text = QTRY(cast_value_to_str(std::move(value)));
    return std::string(text.view());
}

HintedMessageResult<OutlineIndent> cast_outline_indent(Value value) {
    // Tried before the function forms, so a value that can be read as a relative length never
    // becomes a function.
    if (Castable<Relative>::can_cast(value))
        return OutlineIndent(QTRY(Castable<Relative>::cast_from_value(std::move(value))));
    if (value.is<Function>() || value.is<Type>() || value.is<Symbol>())
        return OutlineIndent(QTRY(cast_to_function(std::move(value))));
    return std::unexpected(describe_cast_error(
        accepted_types({NativeTypeId::relative, NativeTypeId::function}), value));
}

}  // namespace quorel
