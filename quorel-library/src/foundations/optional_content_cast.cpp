/*
 * Casts a value to content or none, with a second form that also takes auto. Auto is settled
 * first, then none, then a type check whose error lists the accepted types; what remains goes
 * through content_from_value.
 */
#include "quorel/foundations/optional_content_cast.hpp"

#include <utility>

#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/content_ops.hpp"

namespace quorel {

bool is_shape_body(const Value& value) {
    return value.is<NoneValue>() || value.is<Symbol>() || value.is<SharedString>() ||
           value.is<Content>();
}

HintedMessageResult<std::optional<Content>> cast_shape_body(Value value) {
    if (value.is<NoneValue>()) return std::optional<Content>();
    if (!is_shape_body(value))
        return std::unexpected(describe_cast_error(
            accepted_types({NativeTypeId::content, NativeTypeId::none}), value));
    auto content = content_from_value(value);
    // The conversion itself can still fail with plain text, which is wrapped as a hinted message.
    if (!content) return std::unexpected(hinted_message_from_text(std::move(content).error()));
    return std::optional<Content>(std::move(*content));
}

HintedMessageResult<Smart<std::optional<Content>>> cast_smart_optional_content(Value value) {
    if (value.is<AutoValue>()) return Smart<std::optional<Content>>::automatic();
    const bool accepted = value.is<NoneValue>() || value.is<Content>() ||
                          value.is<SharedString>() || value.is<Symbol>();
    // Repeats the test in cast_shape_body so that the error for a wrong type lists auto too.
    if (!accepted)
        return std::unexpected(describe_cast_error(
            accepted_types({NativeTypeId::content, NativeTypeId::none, NativeTypeId::auto_}),
            value));
    return Smart<std::optional<Content>>::of(QTRY(cast_shape_body(std::move(value))));
}

}  // namespace quorel
