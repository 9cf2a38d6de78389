/*
 * Builds the HTML elements and reads their fields back. Call arguments pass through take_attrs and
 * take_body, which construct and set share: construct stores the results on one element, while set
 * pushes the same results as style properties. html_elem_attrs and html_elem_body bring the two
 * together again, looking at the element first and at the style chain second. C++ code skips the
 * arguments and chains of() with the with_ methods. A role takes a separate way, as a style
 * property that content_with_html_role pushes and html_role_in reads.
 */
#include "quorel/html/elements.hpp"

#include <utility>

#include "dom/field_ops.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/optional_string_field_ops.hpp"
#include "quorel/html/css.hpp"
#include "quorel/model/location_field_ops.hpp"
#include "quorel/visualize/shape_field_types.hpp"

namespace quorel::html {

namespace {

constexpr FieldId attrs_key = element_field_id<HtmlElem>("attrs");
constexpr FieldId body_key = element_field_id<HtmlElem>("body");
// Pins the ids, so that a change in the field order stops the build instead of shifting the keys
// under which styles are pushed and looked up.
static_assert(element_field_id<HtmlElem>("tag") == 0 && attrs_key == 1 && body_key == 2);

// What a body argument may be: the rest stays for the argument check.
bool is_body_value(const Value& value) {
    return value.is<NoneValue>() || value.is<Symbol>() || value.is<SharedString>() ||
           value.is<Content>();
}

// An empty optional means that the argument was not given, so the callers leave the field unset
// and the style chain can still supply it.
DiagResult<std::optional<HtmlAttrs>> take_attrs(Arguments& args) {
    std::optional<TakenArgument> taken = element_take_named(args, "attrs");
    if (!taken) return std::optional<HtmlAttrs>();
    return std::optional<HtmlAttrs>(
        QTRY(hinted_result_at_span(cast_html_attrs(taken->value), taken->span)));
}

// The outer optional tells whether a body was given, the inner one whether it holds content. An
// explicit none thus gives a filled outer and an empty inner optional, which still counts as a set
// body.
DiagResult<std::optional<std::optional<Content>>> take_body(Arguments& args) {
    std::optional<TakenArgument> taken = element_find_positional(args, &is_body_value);
    if (!taken) return std::optional<std::optional<Content>>();
    using Ops = FieldOps<std::optional<Content>>;
    return std::optional<std::optional<Content>>(
        QTRY(result_at_span(Ops::from(taken->value), taken->span)));
}

}  // namespace

QUOREL_DEFINE_ELEMENT(HtmlElem)
QUOREL_DEFINE_ELEMENT(FrameElem)
QUOREL_DEFINE_ELEMENT(FootnoteContainer)

DiagResult<Content> HtmlElem::construct(PassContext&, Arguments& args) {
    // The tag must be taken before the body: is_body_value accepts strings too, so a search for
    // the body made first could pick up the tag.
    std::optional<TakenArgument> tag = element_take_positional(args);
    if (!tag) return std::unexpected(single_diagnostic_list(missing_argument_error(args, "tag")));
    HtmlElem elem = of(QTRY(hinted_result_at_span(cast_html_tag(tag->value), tag->span)));
    if (auto attrs = QTRY(take_attrs(args))) elem.attrs.set(std::move(*attrs));
    if (auto body = QTRY(take_body(args))) elem.body.set(std::move(*body));
    return make_content(std::move(elem));
}

DiagResult<Styles> HtmlElem::set(PassContext&, Arguments& args) {
    Styles styles;
    if (auto attrs = QTRY(take_attrs(args)))
        push_style_property(styles, record(), attrs_key, std::move(*attrs));
    if (auto body = QTRY(take_body(args)))
        push_style_property(styles, record(), body_key, std::move(*body));
    return styles;
}

HtmlElem HtmlElem::of(HtmlTag tag) {
    HtmlElem elem;
    elem.tag = tag;
    return elem;
}

// Starts from the element's own list and ignores attributes from styles. Once the field is set,
// html_elem_attrs no longer looks at the chain.
HtmlElem& HtmlElem::with_attr(HtmlAttr name, SharedString value) {
    HtmlAttrs list = attrs.is_set() ? attrs.get() : HtmlAttrs{};
    list.push(name, std::move(value));
    attrs.set(std::move(list));
    return *this;
}

HtmlElem& HtmlElem::with_body(std::optional<Content> content) {
    body.set(std::move(content));
    return *this;
}

// An empty property list adds no style attribute at all.
HtmlElem& HtmlElem::with_styles(const CssProperties& css) {
    if (!css.is_empty()) with_attr(HtmlAttr::constant("style"), SharedString(css.text()));
    return *this;
}

Content content_with_html_role(Content content, std::optional<SharedString> role) {
    Styles styles;
    push_style_property(styles, HtmlElem::record(), html_elem_role_key, std::move(role));
    return content_with_styles(std::move(content), std::move(styles));
}

std::optional<SharedString> html_role_in(const StyleChain& chain) {
    auto role =
        style_chain_get<std::optional<SharedString>>(chain, HtmlElem::record(), html_elem_role_key);
    return role ? *role : std::nullopt;
}

// The element's own list replaces the one from the styles; the two are not merged.
HtmlAttrs html_elem_attrs(const HtmlElem& elem, const StyleChain& chain) {
    if (elem.attrs.is_set()) return elem.attrs.get();
    return style_chain_get<HtmlAttrs>(chain, HtmlElem::record(), attrs_key).value_or(HtmlAttrs{});
}

std::optional<Content> html_elem_body(const HtmlElem& elem, const StyleChain& chain) {
    // A body explicitly set to none is set, so it hides a body from the styles.
    if (elem.body.is_set()) return elem.body.get();
    return style_chain_get<std::optional<Content>>(chain, HtmlElem::record(), body_key)
        .value_or(std::nullopt);
}

DiagResult<Content> FrameElem::construct(PassContext&, Arguments& args) {
    std::optional<TakenArgument> taken = element_take_positional(args);
    if (!taken)
        return std::unexpected(single_diagnostic_list(missing_argument_error(args, "body")));
    FrameElem frame;
    // An explicit none makes an empty frame, whereas leaving the argument out is the error above.
    if (taken->value.is<NoneValue>()) {
        frame.body = empty_content();
    } else {
        frame.body = QTRY(result_at_span(content_from_value(taken->value), taken->span));
    }
    return make_content(std::move(frame));
}

}  // namespace quorel::html
