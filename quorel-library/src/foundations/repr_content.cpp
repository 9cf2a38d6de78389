// Content as a value's face, over the element header as it stands. Text,
// symbol and raw elements, content repr and span setting belong to the
// content code; these bodies hold until it defines them.
#include "quorel/foundations/repr.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {

SharedString repr_content(const Content& content) {
    if (content.is_empty()) return "[]";
    return SharedString(std::string(content.record()->name) + "(..)");
}

Content content_spanned(Content content, NodeSpan span) {
    if (content.is_empty()) return content;
    auto* header = const_cast<PackedElementHeader*>(content.header());
    header->count.fetch_add(1, std::memory_order_relaxed);
    return Content(header, content.record(), span);
}

Content display_value(Value value) {
    DisplayParts parts = display_parts(value);
    switch (parts.form) {
        case DisplayForm::empty:
            return Content();
        case DisplayForm::content:
            if (const auto* module = value.get_if<Module>()) return module_into_content(*module);
            return value.get<Content>();
        case DisplayForm::text:
        case DisplayForm::symbol:
        case DisplayForm::raw_code:
            break;
    }
    throw_internal_error("text, symbol and raw elements are not available yet");
}

}  // namespace quorel
