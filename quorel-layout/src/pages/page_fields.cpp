/*
 * Gives page layout plain functions for reading style fields, so callers need neither the field
 * ids nor the lookup templates. Each page getter turns a field name into an id while compiling,
 * then passes that id as a template argument to a lookup on the chain it is given. The page break
 * getters also take the element.
 */
#include "page_fields.hpp"

#include "quorel/foundations/element_fields.hpp"

namespace quorel::layout::page_fields {

namespace {

// The return type is deduced from the lookup, so a getter's declared type must be one that the
// field's value converts to.
template <FieldId F>
auto page_get(const StyleChain& styles) {
    return style_get<PageElem, F>(styles);
}

template <std::size_t N>
consteval FieldId page_id(const char (&name)[N]) {
    // N counts the literal's terminating null, which must not reach the name lookup: "width" has N
    // = 6 and gives a view of 5 characters.
    return element_field_id<PageElem>(std::string_view(name, N - 1));
}

}  // namespace

Smart<Length> width(const StyleChain& styles) {
    return page_get<page_id("width")>(styles);
}
Smart<Length> height(const StyleChain& styles) {
    return page_get<page_id("height")>(styles);
}
bool flipped(const StyleChain& styles) {
    return page_get<page_id("flipped")>(styles);
}
Margin margin(const StyleChain& styles) {
    return page_get<page_id("margin")>(styles);
}
Smart<PageBinding> binding(const StyleChain& styles) {
    return page_get<page_id("binding")>(styles);
}
uint64_t columns(const StyleChain& styles) {
    return page_get<page_id("columns")>(styles);
}
PageFill fill(const StyleChain& styles) {
    return page_get<page_id("fill")>(styles);
}
std::optional<NumberingSpec> numbering(const StyleChain& styles) {
    return page_get<page_id("numbering")>(styles);
}
Smart<std::optional<Content>> supplement(const StyleChain& styles) {
    return page_get<page_id("supplement")>(styles);
}
PageNumberAlignment number_align(const StyleChain& styles) {
    // The lookup uses the hyphenated field name, not the function's underscored one.
    return page_get<page_id("number-align")>(styles);
}
Smart<std::optional<Content>> header(const StyleChain& styles) {
    return page_get<page_id("header")>(styles);
}
Relative header_ascent(const StyleChain& styles) {
    return page_get<page_id("header-ascent")>(styles);
}
Smart<std::optional<Content>> footer(const StyleChain& styles) {
    return page_get<page_id("footer")>(styles);
}
Relative footer_descent(const StyleChain& styles) {
    return page_get<page_id("footer-descent")>(styles);
}
std::optional<Content> background(const StyleChain& styles) {
    return page_get<page_id("background")>(styles);
}
std::optional<Content> foreground(const StyleChain& styles) {
    return page_get<page_id("foreground")>(styles);
}

bool pagebreak_weak(const PagebreakElem& elem, const StyleChain& styles) {
    // The id is made directly here because page_id looks names up on PageElem only.
    return resolved_field<PagebreakElem, element_field_id<PagebreakElem>("weak")>(elem, styles);
}
std::optional<Parity> pagebreak_to(const PagebreakElem& elem, const StyleChain& styles) {
    return resolved_field<PagebreakElem, element_field_id<PagebreakElem>("to")>(elem, styles);
}

}  // namespace quorel::layout::page_fields
