// The HTML rules of text-level elements, and the coloured span other parts
// of the library wrap coloured text in. Paged settings such as strokes,
// offsets and fills have no HTML form and are left out.
#include <utility>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/html/css.hpp"
#include "quorel/html/module.hpp"
#include "quorel/model/cite.hpp"
#include "quorel/model/link.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/works.hpp"
#include "quorel/text/case.hpp"
#include "quorel/text/deco.hpp"
#include "quorel/text/shift.hpp"
#include "rule_support.hpp"

namespace quorel::html {

namespace {

// Writes the declaration into the style attribute as it stands, with no checking or escaping here,
// so callers pass complete CSS declarations. The underline, overline and small capitals rules
// share it.
Content styled_span(Content body, const char* declaration) {
    const RuleNames& names = rule_names();
    // The chained calls return a reference to the temporary element; std::move lets it be moved
    // into the content before the statement ends.
    return html_content(std::move(HtmlElem::of(names.span)
                                      .with_attr(names.style, SharedString(declaration))
                                      .with_body(std::move(body))));
}

}  // namespace

// The simple rules from here on wrap the element's body in the matching tag and cannot fail. They
// ignore the style chain, so settings of the element have no effect on the result.
DiagResult<Content> strong_rule(const Content& content, PassContext&, const StyleChain&) {
    return html_wrap(rule_names().strong, content_as<StrongElem>(content)->body);
}

DiagResult<Content> super_rule(const Content& content, PassContext&, const StyleChain&) {
    return html_wrap(rule_names().sup, content_as<SuperElem>(content)->body);
}

DiagResult<Content> strike_rule(const Content& content, PassContext&, const StyleChain&) {
    return html_wrap(rule_names().s, content_as<StrikeElem>(content)->body);
}

DiagResult<Content> highlight_rule(const Content& content, PassContext&, const StyleChain&) {
    return html_wrap(rule_names().mark, content_as<HighlightElem>(content)->body);
}

DiagResult<Content> underline_rule(const Content& content, PassContext&, const StyleChain&) {
    // Underlining uses a span with CSS in place of a tag, and so does the overline rule.
    return styled_span(content_as<UnderlineElem>(content)->body, "text-decoration: underline");
}

DiagResult<Content> overline_rule(const Content& content, PassContext&, const StyleChain&) {
    return styled_span(content_as<OverlineElem>(content)->body, "text-decoration: overline");
}

DiagResult<Content> smallcaps_rule(const Content& content, PassContext&, const StyleChain& styles) {
    using E = SmallcapsElem;
    const E& e = *content_as<E>(content);
    // Read through the style chain, so a value from a set rule counts when the element has none of
    // its own. It chooses between small capitals for all letters and for lowercase letters alone.
    const bool all = resolved_field<E, element_field_id<E>("all")>(e, styles);
    return styled_span(e.body,
                       all ? "font-variant-caps: all-small-caps" : "font-variant-caps: small-caps");
}

DiagResult<Content> csl_light_rule(const Content& content, PassContext&, const StyleChain&) {
    const RuleNames& names = rule_names();
    // Marks the text with a class and sets no style itself, so its look depends on a style sheet.
    return html_content(std::move(HtmlElem::of(names.span)
                                      .with_attr(names.class_, SharedString("light"))
                                      .with_body(content_as<CslLightElem>(content)->body)));
}

DiagResult<Content> csl_indent_rule(const Content& content, PassContext&, const StyleChain&) {
    const RuleNames& names = rule_names();
    // A div and not a span as for light text, because the indented part is a block of its own.
    return html_content(std::move(HtmlElem::of(names.div)
                                      .with_attr(names.class_, SharedString("indent"))
                                      .with_body(content_as<CslIndentElem>(content)->body)));
}

DiagResult<Content> cite_group_rule(const Content& content, PassContext& engine,
                                    const StyleChain&) {
    // The citation logic is shared, and its errors are passed on unchanged. Its result can be any
    // content, so the role is attached as a style property and not as an attribute.
    Content cited = QTRY(realize_cite_group(content, engine));
    return content_with_html_role(std::move(cited), SharedString("doc-biblioref"));
}

// Every link of an HTML document goes through the `link` rule.
DiagResult<Content> direct_link_rule(const Content& content, PassContext&, const StyleChain&) {
    const DirectLinkElem& e = *content_as<DirectLinkElem>(content);
    // Only the target and the body are carried over: the result is an ordinary link element, not
    // finished HTML, and the location becomes a link target.
    LinkElem link;
    link.dest = LinkTarget(e.loc);
    link.body = e.body;
    return make_content(std::move(link));
}

Content html_colored_span(Content content, const Color& color) {
    CssProperties css;
    css.push_value("color", color);
    // The position must be read before the content is moved into the wrapper below; it is then
    // given to the span, so that the coloured text still points to its source.
    const NodeSpan span = content.span();
    HtmlElem wrapper = HtmlElem::of(rule_names().span);
    wrapper.with_styles(css).with_body(std::move(content));
    return html_content(std::move(wrapper), span);
}

}  // namespace quorel::html
