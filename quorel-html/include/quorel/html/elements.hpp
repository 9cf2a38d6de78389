#pragma once
// The elements of the `html` module: `html.elem`, the one element kind every
// HTML rule produces, `html.frame`, content laid out by the paged engine, and
// the internal container of the footnotes at the end of an HTML body.
#include <optional>
#include <string_view>
#include <tuple>

#include "quorel/foundations/element.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/html/names.hpp"
#include "quorel/query/location.hpp"

namespace quorel::html {

class CssProperties;

struct HtmlElem {
    static constexpr ElementInfo info{
        "elem", "Elem",
        "An HTML element that can contain Quorel content.\n\n"
        "The HTML output generates fitting tags for most elements by itself. "
        "This function gives you more control over it, for example to wrap each "
        "article of a blog into an `<article>` tag.\n\n"
        "The tag and its attributes must form syntactically valid HTML. Some tags, "
        "such as `meta`, accept no content: give them no body.\n\n"
        "When the document creates the `html`, `head` and `body` tags itself, the "
        "automatic ones are left out.",
        "HtmlElem"};

    HtmlTag tag;
    Settable<HtmlAttrs> attrs;
    Settable<std::optional<Content>> body;
    // The footnote an entry of the footnote container lists.
    Settable<Location> parent;

    static constexpr auto fields() {
        return std::tuple{field<&HtmlElem::tag>("tag", "The element's tag.",
                                                field_flag::positional | field_flag::required),
                          field<&HtmlElem::attrs>("attrs", "The element's HTML attributes.",
                                                  field_flag::settable, [] { return HtmlAttrs{}; }),
                          field<&HtmlElem::body>("body",
                                                 "The contents of the HTML element.\n\n"
                                                 "The body can be arbitrary Quorel content.",
                                                 field_flag::positional | field_flag::settable,
                                                 [] { return std::optional<Content>(); }),
                          internal_field<&HtmlElem::parent>("parent")};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();

    // An element of the tag, with neither attributes nor body set.
    static HtmlElem of(HtmlTag tag);
    // Appends the pair, after any pair of the same name.
    HtmlElem& with_attr(HtmlAttr name, SharedString value);
    HtmlElem& with_body(std::optional<Content> content);
    // Appends `style` with the declarations; an empty list adds nothing.
    HtmlElem& with_styles(const CssProperties& css);
};

// Style keys of `html.elem` beyond its field table.
inline constexpr FieldId html_elem_parent_key = 3;
inline constexpr FieldId html_elem_role_key = 4;

// The content with the role property of `html.elem` in front of the styles
// it carries; a shared styled element is copied first.
Content content_with_html_role(Content content, std::optional<SharedString> role);
// The role in force: none without one.
std::optional<SharedString> html_role_in(const StyleChain& chain);
// `attrs` and `body` of the element as the chain resolves them.
HtmlAttrs html_elem_attrs(const HtmlElem& elem, const StyleChain& chain);
std::optional<Content> html_elem_body(const HtmlElem& elem, const StyleChain& chain);

struct FrameElem {
    static constexpr ElementInfo info{
        "frame", "Frame",
        "An element that lays out its content as an inline SVG.\n\n"
        "Not all content converts well to HTML: plots and other content whose "
        "message depends on its exact positioning and styling do not. This "
        "function lays out its body with the same engine as the PDF, SVG and PNG "
        "outputs and embeds the result as an inline SVG.",
        "FrameElem"};

    Content body;

    static constexpr auto fields() {
        return std::tuple{field<&FrameElem::body>("body", "The content that shall be laid out.",
                                                  field_flag::positional | field_flag::required)};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

struct FootnoteContainer {
    static constexpr ElementInfo info{
        "footnote-container", "Footnote Container",
        "Inserted at the end of the body to display footnotes.\n\n"
        "It could later be exposed to let documents choose where the footnotes "
        "appear, and serve paged export too.",
        "FootnoteContainer"};
    static constexpr auto fields() { return std::tuple{}; }
    static const ElementRecord& record();
};

}  // namespace quorel::html
