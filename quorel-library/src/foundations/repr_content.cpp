// Content as a value's face: its repr goes through the element records (the
// content code), with the value repr and list layout handed in as hooks.
#include <span>
#include <vector>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/list_format.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {
namespace {

// The hook has to return a std::string, hence the wrapper. Going back through repr_value keeps
// values nested in content under the same depth and step limits.
std::string repr_value_text(const Value& value) {
    return repr_value(value).str();
}

std::string repr_list(std::span<const std::string> items, bool trailing_comma) {
    std::vector<SharedString> parts(items.begin(), items.end());
    return pretty_list_repr(parts, trailing_comma);
}

}  // namespace

// Calls the two-argument overload, which walks the content and uses the hooks for field values and
// lists.
SharedString repr_content(const Content& content) {
    return SharedString(repr_content(content, ReprHooks{&repr_value_text, &repr_list}));
}

// Empty content is returned as it is and gets no span.
Content content_spanned(Content content, NodeSpan span) {
    if (content.is_empty()) return content;
    content.set_span(span);
    return content;
}

Content display_value(Value value) {
    DisplayParts parts = display_parts(value);
    switch (parts.form) {
        case DisplayForm::empty:
            return Content();
        case DisplayForm::content:
            // This form covers both modules and content, so the module has to be tested for before
            // the value is read as Content.
            if (const auto* module = value.get_if<Module>()) return module_into_content(*module);
            return value.get<Content>();
        case DisplayForm::text:
            return text_content_from_string(std::move(parts.text));
        case DisplayForm::symbol:
            return make_content(SymbolElem{std::move(parts.text)});
        case DisplayForm::raw_code: {
            RawElem raw;
            raw.text = RawContent{std::move(parts.text), {}};
            // Tags the fallback repr as code in this language.
            raw.lang = std::optional<SharedString>(SharedString("qrlc"));
            return make_content(std::move(raw));
        }
    }
    // Reached only if the form is none of those handled above.
    throw_internal_error("display_value: unknown display form");
}

}  // namespace quorel
