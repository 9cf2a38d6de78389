// The HTML rules of paragraphs, emphasis, subscripts, boxes, lists, figure
// captions and raw text: each wraps the element's content in one element.
#include <string>
#include <utility>
#include <vector>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/html/css.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/model/figure.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/text/raw/raw.hpp"
#include "quorel/text/shift.hpp"
#include "rule_support.hpp"

namespace quorel::html {

namespace {

// A loose list's item body ends as a paragraph.
Content item_body(Content body, bool tight) {
    // The paragraph break makes the text before it a paragraph of its own, which gives loose items
    // their spacing. Tight items stay inline text.
    if (tight) return body;
    return content_concat(std::move(body), parbreak_shared());
}

}  // namespace

DiagResult<Content> par_rule(const Content& content, PassContext&, const StyleChain&) {
    return html_wrap(rule_names().p, content_as<ParElem>(content)->body);
}

DiagResult<Content> emph_rule(const Content& content, PassContext&, const StyleChain&) {
    return html_wrap(rule_names().em, content_as<EmphElem>(content)->body);
}

DiagResult<Content> sub_rule(const Content& content, PassContext&, const StyleChain&) {
    return html_wrap(rule_names().sub, content_as<SubElem>(content)->body);
}

// A `span` stays valid inside a paragraph, and `inline-block` makes it behave as one box within
// the line. The body is read through the style chain, so a value from a set rule counts too.
DiagResult<Content> box_rule(const Content& content, PassContext&, const StyleChain& styles) {
    const BoxElem& e = *content_as<BoxElem>(content);
    CssProperties css;
    css.push("display", "inline-block");
    HtmlElem wrapper = HtmlElem::of(rule_names().span);
    wrapper.with_styles(css).with_body(
        resolved_field<BoxElem, element_field_id<BoxElem>("body")>(e, styles));
    return html_content(std::move(wrapper));
}

DiagResult<Content> list_rule(const Content& content, PassContext&, const StyleChain& styles) {
    const ListElem& e = *content_as<ListElem>(content);
    // Resolved once for the list, so its items are either all tight or all loose.
    const bool tight = resolved_field<ListElem, element_field_id<ListElem>("tight")>(e, styles);
    std::vector<Content> items;
    items.reserve(e.children.size());
    // Each item keeps the span of its own child, not that of the list.
    for (const Content& child : e.children)
        items.push_back(html_wrap(
            rule_names().li, item_body(content_as<ListItem>(child)->body, tight), child.span()));
    return html_wrap(rule_names().ul, sequence_from_items(std::move(items)));
}

// The list carries the direction and the start, and an item carries a number only if it was given
// one; the browser counts the rest.
DiagResult<Content> enum_rule(const Content& content, PassContext&, const StyleChain& styles) {
    using E = EnumElem;
    const E& e = *content_as<E>(content);
    const RuleNames& names = rule_names();
    HtmlElem list = HtmlElem::of(names.ol);
    // In HTML the mere presence of `reversed` turns it on, whatever its value, so it must be left
    // out when false.
    if (resolved_field<E, element_field_id<E>("reversed")>(e, styles))
        list.with_attr(names.reversed, SharedString("reversed"));
    // For auto no attribute is written and the browser chooses the start: 1, or the number of
    // items when the list is reversed.
    const Smart<uint64_t> start = resolved_field<E, element_field_id<E>("start")>(e, styles);
    if (!start.is_auto()) list.with_attr(names.start, SharedString(std::to_string(*start.custom)));
    const bool tight = resolved_field<E, element_field_id<E>("tight")>(e, styles);
    std::vector<Content> items;
    items.reserve(e.children.size());
    for (const Content& child : e.children) {
        const EnumItem& item = *content_as<EnumItem>(child);
        HtmlElem li = HtmlElem::of(names.li);
        constexpr FieldId number_field = element_field_id<EnumItem>("number");
        // A number set on the item wins over one from the styles. If neither has one, or the value
        // is auto, `value` is left out and the item counts on from the one before.
        const std::optional<Smart<uint64_t>> number =
            item.number.is_set()
                ? std::optional(item.number.get())
                : style_find_typed<Smart<uint64_t>>(styles, EnumItem::record(), number_field);
        if (number && !number->is_auto())
            li.with_attr(names.value, SharedString(std::to_string(*number->custom)));
        li.with_body(item_body(item.body, tight));
        items.push_back(html_content(std::move(li), child.span()));
    }
    list.with_body(sequence_from_items(std::move(items)));
    return html_content(std::move(list));
}

// The content of the caption is put together by show_figure_caption, whose errors end the rule
// before an element is made.
DiagResult<Content> caption_rule(const Content& content, PassContext& engine,
                                 const StyleChain& styles) {
    Content shown = QTRY(show_figure_caption(content, engine, styles));
    return html_wrap(rule_names().figcaption, std::move(shown));
}

// Joins the lines inside a `code` element, and adds a `pre` around it for block-level raw text.
DiagResult<Content> raw_rule(const Content& content, PassContext&, const StyleChain& styles) {
    using E = RawElem;
    const E& e = *content_as<E>(content);
    const RuleNames& names = rule_names();
    // If the lines were never filled in, an empty list is used and the result is an empty `code`
    // element.
    const SharedVector<Content> lines = e.lines.is_set() ? e.lines.get() : SharedVector<Content>{};
    std::vector<Content> children;
    // Breaks stand only between lines, so 3 lines need 5 children. The check matters because the
    // size is unsigned: with no lines, 0 - 1 would wrap to a huge number.
    if (!lines.empty()) children.reserve(2 * lines.size() - 1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) children.push_back(linebreak_shared());
        children.push_back(lines[i]);
    }
    HtmlElem code = HtmlElem::of(names.code);
    const std::optional<SharedString> lang =
        resolved_field<E, element_field_id<E>("lang")>(e, styles);
    // The language is only recorded as `data-lang`, for scripts or styles to read; without one the
    // attribute is absent.
    if (lang) code.with_attr(names.data_lang, *lang);
    code.with_body(sequence_from_items(std::move(children)));
    Content made = html_content(std::move(code), content.span());
    // Inline raw text ends here. For a block, the span stays on the inner `code`, and the `pre`
    // gets none.
    if (!resolved_field<E, element_field_id<E>("block")>(e, styles)) return made;
    return html_wrap(names.pre, std::move(made));
}

}  // namespace quorel::html
