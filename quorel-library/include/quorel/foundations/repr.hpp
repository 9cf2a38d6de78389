#pragma once
// The two textual faces of a value: its repr (a language expression that
// denotes it, what `repr` returns and messages show) and its display (what
// it becomes when placed into the document).
#include <string_view>

#include "quorel/foundations/repr_number.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

SharedString repr_value(const Value& value);
// Quoted, with escapes for quotes, backslashes, controls, invisible and
// combining characters (\u{a0}).
SharedString repr_string(std::string_view text);
// <intro>, or label("a b") when the text is not literal label syntax.
SharedString repr_label(Label label);
// The name of a native function, element or named closure, else "(..) => ..".
SharedString repr_function(const Function& function);
// The content's language expression, and the content with its span set;
// both defined with the content code.
SharedString repr_content(const Content& content);
Content content_spanned(Content content, NodeSpan span);

// What a value becomes in the document, before an element is built for it.
enum class DisplayForm : uint8_t {
    empty,     // the shared empty content
    text,      // a text element holding `text`
    symbol,    // a symbol element holding `text`
    raw_code,  // a raw element in the code language holding the value's repr
    content,   // the value's own content (content, or a module's)
};
struct DisplayParts {
    DisplayForm form = DisplayForm::empty;
    SharedString text;
};
DisplayParts display_parts(const Value& value);
// The element for the value (text, symbol and raw elements come from the
// content code).
Content display_value(Value value);

// A content or function value without a span takes `span`; any other value
// is returned as it is.
Value spanned_value(Value value, NodeSpan span);

// `left` followed by `right`: in place when `left` is the only holder of its
// buffer, else in a new buffer; other holders keep their bytes.
void bytes_append(Bytes& left, Bytes right);

// Compiler diagnostics: Func(name) or Func(..), Bytes(n).
std::string debug_function(const Function& function);
std::string debug_bytes(const Bytes& bytes);

}  // namespace quorel
