/*
 * Converts a dynamic Value to a number, string, content or relative length by testing the held
 * type in a fixed order and returning the first match. Whatever fits no case becomes an error that
 * describe_cast_error builds from the accepted input and the value.
 */
#include "quorel/foundations/castable.hpp"

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/symbol.hpp"

namespace quorel {

HintedMessageResult<double> Castable<double>::cast_from_value(Value value) {
    if (const auto* f = value.get_if<double>()) return *f;
    // Integers beyond 2^53 in magnitude may round: 9007199254740993 becomes 9007199254740992.
    if (const auto* i = value.get_if<int64_t>()) return static_cast<double>(*i);
    return std::unexpected(describe_cast_error(input(), value));
}

HintedMessageResult<SharedString> Castable<SharedString>::cast_from_value(Value value) {
    if (const auto* text = value.get_if<SharedString>()) return *text;
    if (const auto* symbol = value.get_if<Symbol>()) return SharedString(symbol_text(*symbol));
    return std::unexpected(describe_cast_error(input(), value));
}

HintedMessageResult<Content> Castable<Content>::cast_from_value(Value value) {
    // Once this check has passed, a failure can only come from the conversion itself, whose plain
    // message has to be wrapped as a hinted one.
    if (!can_cast(value)) return std::unexpected(describe_cast_error(input(), value));
    auto content = content_from_value(value);
    if (!content) return std::unexpected(hinted_message_from_text(std::move(content).error()));
    return std::move(*content);
}

HintedMessageResult<Relative> Castable<Relative>::cast_from_value(Value value) {
    if (const auto* relative = value.get_if<Relative>()) return *relative;
    // A lone length or ratio fills the other half with zero.
    if (const auto* length = value.get_if<Length>()) return Relative{Ratio::zero(), *length};
    if (const auto* ratio = value.get_if<Ratio>()) return Relative{*ratio, Length{}};
    return std::unexpected(describe_cast_error(input(), value));
}

}  // namespace quorel
