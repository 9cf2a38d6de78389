/*
 * Checks and pairs the delimiters that surround math content. A single value is cast to a
 * character that must have a delimiter class, and its partner is then derived from it; an array of
 * two supplies both sides explicitly. Missing delimiters are carried as empty optionals and appear
 * to users as none.
 */
#include "quorel/math/delimiter.hpp"

#include <string>

#include "quorel/foundations/array_ops.hpp"
#include "quorel/foundations/str.hpp"
#include "quorel/foundations/symbol.hpp"
#include "quorel/utils/math_class.hpp"
#include "quorel/utils/utf8.hpp"

namespace quorel {

namespace {

const AcceptedInput& delimiter_pair_input() {
    static const AcceptedInput input = accepted_types(
        {NativeTypeId::array, NativeTypeId::none, NativeTypeId::symbol, NativeTypeId::str});
    return input;
}

// Unicode scalar values end at U+10FFFF and leave out the surrogates U+D800 to U+DFFF, which
// cannot be encoded in UTF-8.
bool valid_scalar(uint32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

Value char_value(Delimiter c) {
    if (!c) return Value(NoneValue{});
    std::string text;
    append_utf8(text, *c);
    return Value(SharedString(text));
}

void debug_delimiter(std::string& out, Delimiter c) {
    out += "Delimiter(";
    if (c) {
        out += "Some('";
        append_utf8(out, *c);
        out += "')";
    } else {
        out += "None";
    }
    out += ')';
}

}  // namespace

// None succeeds at once with an empty delimiter. Symbols and strings both end in one character,
// which then has to pass the same class check.
HintedMessageResult<Delimiter> cast_delimiter(const Value& value) {
    char32_t c = 0;
    if (value.is<NoneValue>()) return Delimiter();
    if (const Symbol* symbol = value.get_if<Symbol>()) {
        // The symbol goes through the string cast, but a failure is reworded so that the message
        // speaks of a symbol.
        auto one = cast_char(Value(SharedString(symbol_text(*symbol))));
        if (!one)
            return std::unexpected(hinted_message_from_text("expected a single-codepoint symbol"));
        c = *one;
    } else if (value.is<SharedString>()) {
        c = QTRY(cast_char(value));
    } else {
        return std::unexpected(describe_cast_error(
            accepted_types({NativeTypeId::none, NativeTypeId::symbol, NativeTypeId::str}), value));
    }
    const auto math_class = math_class_of(c);
    // Fences such as `|` are allowed next to opening and closing characters. A letter is a single
    // character as well, yet it is turned down here.
    if (math_class != MathClass::Opening && math_class != MathClass::Closing &&
        math_class != MathClass::Fence) {
        std::string message = "invalid delimiter: \"";
        append_utf8(message, c);
        message += '"';
        return std::unexpected(hinted_message_from_text(SharedString(message)));
    }
    return Delimiter(c);
}

// With an array, both sides are cast independently and need not match, so two opening delimiters
// are accepted. With a single value, "[" becomes "[" and "]", while none gives none on both sides.
HintedMessageResult<DelimiterPair> cast_delimiter_pair(const Value& value) {
    if (const Array* array = value.get_if<Array>()) {
        const auto& items = array->items();
        if (items.size() != 2)
            return std::unexpected(hinted_message_from_text(
                SharedString("expected 2 delimiters, found " + std::to_string(items.size()))));
        Delimiter open = QTRY(cast_delimiter(items[0]));
        Delimiter close = QTRY(cast_delimiter(items[1]));
        return DelimiterPair{open, close};
    }
    if (value.is<NoneValue>() || value.is<Symbol>() || value.is<SharedString>()) {
        Delimiter open = QTRY(cast_delimiter(value));
        return DelimiterPair{open, matching_delimiter(open)};
    }
    return std::unexpected(describe_cast_error(delimiter_pair_input(), value));
}

Delimiter matching_delimiter(Delimiter open) {
    if (!open) return Delimiter();
    // Square and curly brackets are listed by hand because their partners are two code points
    // apart, as with U+005B and U+005D, so the step of one below would miss.
    switch (*open) {
        case U'[':
            return U']';
        case U']':
            return U'[';
        case U'{':
            return U'}';
        case U'}':
            return U'{';
        default:
            break;
    }
    uint32_t c = static_cast<uint32_t>(*open);
    const auto math_class = math_class_of(*open);
    // Partners are taken to be neighbours: "(" is U+0028 and gives U+0029, and ")" goes back the
    // other way. A fence keeps its value and so pairs with itself.
    if (math_class == MathClass::Opening)
        c += 1;
    else if (math_class == MathClass::Closing)
        c -= 1;
    if (!valid_scalar(c)) return Delimiter();
    return Delimiter(static_cast<char32_t>(c));
}

// Produces two items even when a side is missing, using none for it, so the array has the length
// that `cast_delimiter_pair` expects.
Value delimiter_pair_into_value(const DelimiterPair& pair) {
    auto items = SharedVector<Value>::with_capacity(2);
    items.push_back(char_value(pair.open));
    items.push_back(char_value(pair.close));
    return Value(Array::from_items(std::move(items)));
}

void debug_delimiter_pair(std::string& out, const DelimiterPair& pair) {
    out += "DelimiterPair { open: ";
    debug_delimiter(out, pair.open);
    out += ", close: ";
    debug_delimiter(out, pair.close);
    out += " }";
}

}  // namespace quorel
