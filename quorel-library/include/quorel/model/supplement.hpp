#pragma once
// The supplement setting of numbered elements (headings, figures, equations,
// references): the word put before an element's number. auto asks for the
// element's localized name, none for nothing, content stands as given and a
// function is called with the element.
#include <optional>

#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/castable.hpp"

namespace quorel {

using SupplementValue = Smart<std::optional<ContentOrFunction>>;

// auto; none; content, a string or a symbol (as text); a function, or a type
// for its constructor. Anything else: "expected content, function, none, or
// auto, found …".
HintedMessageResult<SupplementValue> cast_supplement(Value value);

// The stored content of a synthesized supplement; empty content for auto,
// none and a function.
Content supplement_content(const SupplementValue& supplement);

}  // namespace quorel
