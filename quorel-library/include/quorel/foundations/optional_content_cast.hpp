#pragma once
// Casts to optional content: none stays none; a symbol, a string or content
// becomes content (the body of a closed shape, a caption, a page's
// background), and the same with auto (a page's header, an outline's title).
#include <optional>

#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

// The body of a closed shape: none stays none; a symbol, a string or content
// becomes content. Nothing else is a body.
bool is_shape_body(const Value& value);
HintedMessageResult<std::optional<Content>> cast_shape_body(Value value);

// auto, none, or content (a string or symbol becomes text); lists content,
// none and auto.
HintedMessageResult<Smart<std::optional<Content>>> cast_smart_optional_content(Value value);

}  // namespace quorel
