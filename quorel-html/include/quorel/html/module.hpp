#pragma once
// The `html` module, and what realization for HTML needs to know of its
// elements.
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/module.hpp"
#include "quorel/html/names.hpp"
#include "quorel/visualize/color.hpp"

namespace quorel {
class NativeRuleMap;  // foundations/native_rules.hpp
}  // namespace quorel

namespace quorel::html {

// `elem`, then `frame`, in the HTML category.
Module html_module();

// Whether the content stands in a paragraph of HTML output: an `html.frame`,
// or an `html.elem` whose tag is phrasing content of the HTML standard.
bool html_is_inline(const Content& content);

// Whether the tag is one of the 13 void elements of the HTML standard, which
// have no content and no end tag.
bool html_tag_is_void(HtmlTag tag);

// The native rules of the HTML target, and the paged rule of `html.frame`
// (its body). Registering twice is an internal error.
void register_html_rules(NativeRuleMap& map);

// The content in a span whose style gives it the colour: how coloured text
// (highlighted code, for one) reaches HTML output.
Content html_colored_span(Content content, const Color& color);

}  // namespace quorel::html
