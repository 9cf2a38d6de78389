#pragma once
// Small routines that element, layout, text and operator code share: the
// top-or-bottom cast of an alignment, the language version, supplements,
// owned texts, outline indents and the quotient of relative lengths.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/rel.hpp"

namespace quorel {

struct PassContext;

enum class TopOrBottom : uint8_t { top = 0, bottom = 1 };
// Only a vertical-only top or bottom: "expected `top` or `bottom`, found {}".
MessageResult<TopOrBottom> alignment_to_top_or_bottom(Alignment alignment);

Version version_from_components(uint32_t major, uint32_t minor, uint32_t patch);
// The version of the language this compiler implements.
Version language_version();

// Content is shown as it is; a function is called with `argument` alone, in
// a context that knows only the styles, and its result is shown.
using Supplement = std::variant<Content, Function>;
DiagResult<Content> resolve_content_or_func(const Supplement& supplement, PassContext& engine,
                                            const StyleChain& styles, Content argument);

// A string, or a symbol's current text, copied into a buffer of its own.
HintedMessageResult<std::string> cast_value_to_owned_text(Value value);

// A relative length, or a function (a type gives its constructor).
using OutlineIndent = std::variant<Relative, Function>;
HintedMessageResult<OutlineIndent> cast_outline_indent(Value value);

// left / right where both are lengths of one kind (absolute or em) or both
// are ratios; none otherwise. A zero divisor is the caller's to reject.
std::optional<double> relative_try_div(const Relative& left, const Relative& right);
// The same, with "cannot divide these two relative lengths" for none.
MessageResult<double> relative_div(const Relative& left, const Relative& right);

}  // namespace quorel
