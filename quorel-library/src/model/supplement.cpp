/*
 * Turns a user value into a supplement, which is auto, none, content or a function, and reads a
 * supplement back as plain content.
 */
#include "quorel/model/supplement.hpp"

#include "quorel/foundations/content_ops.hpp"

namespace quorel {

HintedMessageResult<SupplementValue> cast_supplement(Value value) {
    // Strings and symbols stand as their text.
    if (value.is<SharedString>() || value.is<Symbol>()) {
        MessageResult<Content> text = content_from_value(value);
        if (!text) return std::unexpected(hinted_message_from_text(text.error()));
        return SupplementValue::of(ContentOrFunction(std::move(*text)));
    }
    return cast_auto_or_supplement(std::move(value));
}

Content supplement_content(const SupplementValue& supplement) {
    // Auto, none and a function all give empty content; no element is passed here that a function
    // could be called with.
    if (!supplement.is_auto() && *supplement.custom)
        if (const Content* content = std::get_if<Content>(&**supplement.custom)) return *content;
    return empty_content();
}

}  // namespace quorel
