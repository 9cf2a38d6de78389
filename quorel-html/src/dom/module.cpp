/*
 * Assembles the html module and answers two questions about tags: whether one is void and whether
 * content counts as inline. The module scope receives the two element constructors first and then
 * a function for each typed element record. The tag questions are answered from tables of interned
 * names built at compile time, so no text is compared at run time.
 */
#include "quorel/html/module.hpp"

#include <algorithm>
#include <array>

#include "quorel/foundations/func.hpp"
#include "quorel/foundations/scope.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/html/elements.hpp"
#include "quorel/html/typed.hpp"

namespace quorel::html {

namespace {

// The function refers to the element's static record, and its span is detached because it comes
// from no source text.
template <class E>
void define_element(Scope& scope, std::string_view name) {
    scope_define_value(scope, name,
                       Value(Function{FunctionRepr(&E::record()), NodeSpan::detached()}));
}

// The phrasing content of the HTML standard, by interned value. `area`,
// `link` and `meta` are phrasing only in some places: they are left out, so
// that a head's metadata never opens a paragraph.
constexpr auto kPhrasingTags = [] {
    constexpr std::string_view names[] = {
        "a",        "abbr", "audio",  "b",     "bdi",      "bdo",    "br",       "button",
        "canvas",   "cite", "code",   "data",  "datalist", "del",    "dfn",      "em",
        "embed",    "i",    "iframe", "img",   "input",    "ins",    "kbd",      "label",
        "map",      "mark", "math",   "meter", "noscript", "object", "output",   "picture",
        "progress", "q",    "ruby",   "s",     "samp",     "script", "select",   "slot",
        "small",    "span", "strong", "sub",   "sup",      "svg",    "template", "textarea",
        "time",     "u",    "var",    "video", "wbr"};
    std::array<uint64_t, std::size(names)> values{};
    // Interning happens in a constant expression, so a name that cannot be interned as a constant
    // fails the build.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = InternedName::intern_constant(names[i]).value();
    // html_is_inline uses a binary search, which needs ascending numbers. The alphabetical order
    // of the names above says nothing about the order of their interned values.
    std::sort(values.begin(), values.end());
    return values;
}();

// Kept in written order, since html_tag_is_void scans it from front to back; a new name can go
// anywhere, but the array size must grow with it.
constexpr std::array<InternedName, 13> kVoidTags = [] {
    constexpr std::string_view names[] = {"area",  "base", "br",   "col",    "embed", "hr", "img",
                                          "input", "link", "meta", "source", "track", "wbr"};
    std::array<InternedName, 13> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = InternedName::intern_constant(names[i]);
    return out;
}();

}  // namespace

bool html_tag_is_void(HtmlTag tag) {
    return std::find(kVoidTags.begin(), kVoidTags.end(), tag.name()) != kVoidTags.end();
}

Module html_module() {
    Scope scope;
    scope.set_deduplicate(true);
    scope.set_category(Category::html);
    define_element<HtmlElem>(scope, "elem");
    define_element<FrameElem>(scope, "frame");
    for (const NativeFuncRecord& record : typed_element_functions())
        scope_define_native_func(scope, record);
    return module_with_name(module_new_from_scope(std::move(scope)), SharedString("html"));
}

// Frames are inline whatever they hold. Content that is neither a frame nor an HTML element gives
// false, as the null pointer ends the test before the tag is read.
bool html_is_inline(const Content& content) {
    if (content_is<FrameElem>(content)) return true;
    const HtmlElem* elem = content_as<HtmlElem>(content);
    return elem &&
           std::binary_search(kPhrasingTags.begin(), kPhrasingTags.end(), elem->tag.name().value());
}

}  // namespace quorel::html
