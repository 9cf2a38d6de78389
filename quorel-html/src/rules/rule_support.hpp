#pragma once
// What the HTML rules share: the fixed tag and attribute names, one helper
// that makes an element, and the registration rows of each rule file.
#include <optional>
#include <utility>

#include "quorel/foundations/native_rules.hpp"
#include "quorel/html/elements.hpp"

namespace quorel::html {

// Interned once; several rules share a name where their output is one kind
// of element (the styling wrapper, the list elements, the landmark).
struct RuleNames {
    HtmlTag p, strong, em, sub, sup, s, mark, span, div, ul, ol, li, dl, dt, dd, figure, figcaption,
        blockquote, nav, section, a, h1, h2, h3, h4, h5, h6, table, thead, tbody, tfoot, tr, th, td,
        img, pre, code;
    HtmlAttr style, class_, role, aria_level, reversed, start, value, cite, href, colspan, rowspan,
        src, alt, data_lang;
};
const RuleNames& rule_names();

// The element as content, at the span when one is given.
Content html_content(HtmlElem elem, NodeSpan span = NodeSpan::detached());
// An element of the tag without attributes around the body.
Content html_wrap(HtmlTag tag, std::optional<Content> body, NodeSpan span = NodeSpan::detached());

// The rules, one declaration each, in the files of their kind.
#define QUOREL_HTML_RULE(name) \
    DiagResult<Content> name(const Content& content, PassContext& engine, const StyleChain& styles)
// Paragraphs, emphasis, subscripts, boxes, lists, captions and raw text.
QUOREL_HTML_RULE(par_rule);
QUOREL_HTML_RULE(emph_rule);
QUOREL_HTML_RULE(sub_rule);
QUOREL_HTML_RULE(box_rule);
QUOREL_HTML_RULE(list_rule);
QUOREL_HTML_RULE(enum_rule);
QUOREL_HTML_RULE(caption_rule);
QUOREL_HTML_RULE(raw_rule);
// Text-level elements.
QUOREL_HTML_RULE(strong_rule);
QUOREL_HTML_RULE(super_rule);
QUOREL_HTML_RULE(strike_rule);
QUOREL_HTML_RULE(highlight_rule);
QUOREL_HTML_RULE(underline_rule);
QUOREL_HTML_RULE(overline_rule);
QUOREL_HTML_RULE(smallcaps_rule);
QUOREL_HTML_RULE(csl_light_rule);
QUOREL_HTML_RULE(csl_indent_rule);
QUOREL_HTML_RULE(cite_group_rule);
QUOREL_HTML_RULE(direct_link_rule);
// Document structure.
QUOREL_HTML_RULE(title_rule);
QUOREL_HTML_RULE(heading_rule);
QUOREL_HTML_RULE(figure_rule);
QUOREL_HTML_RULE(quote_rule);
QUOREL_HTML_RULE(terms_rule);
QUOREL_HTML_RULE(block_rule);
QUOREL_HTML_RULE(footnote_rule);
QUOREL_HTML_RULE(outline_rule);
// Links and what introspection feeds.
QUOREL_HTML_RULE(link_rule);
QUOREL_HTML_RULE(outline_entry_rule);
QUOREL_HTML_RULE(footnote_entry_rule);
QUOREL_HTML_RULE(footnote_container_rule);
QUOREL_HTML_RULE(bibliography_rule);
// Tables and images.
QUOREL_HTML_RULE(table_rule);
QUOREL_HTML_RULE(image_rule);
#undef QUOREL_HTML_RULE

}  // namespace quorel::html
