// The conversion of the citation formatter's output trees into content.
#include <string>
#include <utility>

#include <csl/driver.hpp>

#include "quorel/diag/sink.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/scope.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/model/cite.hpp"
#include "quorel/model/link.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/works.hpp"
#include "quorel/text/case.hpp"
#include "quorel/text/deco.hpp"
#include "quorel/text/shift.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

namespace {

// A horizontal spacing of zero amount, marked weak, that apply_csl_formatting puts in front of
// superscripts and subscripts. It is built on the first call and shared by reference afterwards.
const Content& sticky_space() {
    static NoDestructor<Content> space([] {
        HElem h;
        h.amount = Spacing::rel(Relative{});
        h.weak.set(true);
        return make_content(std::move(h));
    }());
    return *space;
}

// Moves the body into a new element of type E. With keep_span false the span is left as
// make_content sets it, and a later wrap with keep_span true copies that one, not the text's.
template <class E>
Content wrap(Content body, bool keep_span) {
    // Read before the move below, after which body no longer holds the content.
    const NodeSpan span = body.span();
    E e;
    e.body = std::move(body);
    Content made = make_content(std::move(e));
    if (keep_span) made.set_span(span);
    return made;
}

// The no-break spaces U+00A0 and U+202F count as white space here, while the zero-width space
// U+200B does not, since the range stops at U+200A.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Drops leading characters of the White_Space property.
std::string_view trim_start(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = text[i];
        char32_t c;
        std::size_t n;
        if (b < 0x80) {
            c = b;
            n = 1;
        } else if ((b >> 5) == 0x6 && i + 1 < text.size()) {
            // Example: the bytes C2 A0 give (0x02 << 6) | 0x20 = 0xA0, a no-break space.
            c = ((b & 0x1F) << 6) | (text[i + 1] & 0x3F);
            n = 2;
        } else if ((b >> 4) == 0xE && i + 2 < text.size()) {
            // Example: the bytes E3 80 80 give 0x3 << 12 = 0x3000, the ideographic space.
            c = ((b & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
            n = 3;
        } else {
            // Four-byte leads, stray continuation bytes and cut-off sequences stop the trimming.
            // No space is missed, as is_white_space accepts nothing above U+3000.
            break;
        }
        if (!is_white_space(c)) break;
        i += n;
    }
    // The result views the caller's storage, so it lives no longer than that text. Text made up of
    // white space alone gives an empty view.
    return text.substr(i);
}

Content text_at(std::string_view text, NodeSpan span) {
    Content made = text_content_from_string(SharedString(text));
    made.set_span(span);
    return made;
}

}  // namespace

// Later checks wrap the result of earlier ones, so italics end up innermost and vertical alignment
// outermost: bold italic text becomes a StrongElem around an EmphElem. Values not tested here
// leave the content as it is.
Content apply_csl_formatting(Content content, const csl::Formatting& f) {
    if (f.font_style == csl::FontStyle::Italic) content = wrap<EmphElem>(std::move(content), true);
    if (f.font_variant == csl::FontVariant::SmallCaps)
        content = wrap<SmallcapsElem>(std::move(content), false);
    if (f.font_weight == csl::FontWeight::Bold)
        content = wrap<StrongElem>(std::move(content), true);
    if (f.font_weight == csl::FontWeight::Light)
        content = wrap<CslLightElem>(std::move(content), false);
    if (f.text_decoration == csl::TextDecoration::Underline)
        content = wrap<UnderlineElem>(std::move(content), true);
    if (f.vertical_align == csl::VerticalAlign::Sup)
        content = content_concat(sticky_space(), wrap<SuperElem>(std::move(content), true));
    if (f.vertical_align == csl::VerticalAlign::Sub)
        content = content_concat(sticky_space(), wrap<SubElem>(std::move(content), true));
    return content;
}

// Recurses with render_element_child and joins the pieces in order; an error from a child ends the
// call. The citation flag reaches the first element alone, so " a" followed by " b" gives "a" and
// " b", keeping the inner space.
MessageResult<Content> render_element_children(const RenderContext& context,
                                               const std::vector<csl::Element>& elements,
                                               std::optional<Content>* prefix, bool citation) {
    std::vector<Content> pieces;
    pieces.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i)
        pieces.push_back(
            QTRY(render_element_child(context, elements[i], prefix, citation && i == 0)));
    return sequence_from_items(std::move(pieces));
}

// Handles one variant of the element tree per branch. A non-null prefix collects left-margin
// content on the side; with a null prefix such content stays in the flow.
MessageResult<Content> render_element_child(const RenderContext& context,
                                            const csl::Element& element,
                                            std::optional<Content>* prefix, bool citation) {
    if (const auto* text = std::get_if<csl::Text>(&element.value)) {
        std::string_view s = citation ? trim_start(text->text) : std::string_view(text->text);
        return apply_csl_formatting(text_at(s, context.span), text->formatting);
    }
    if (const auto* container = std::get_if<csl::Container>(&element.value)) {
        // Block and indent containers start a flow of their own: their children get no prefix to
        // write to, and their leading white space is kept even in a citation.
        const bool own_block =
            container->display == csl::Display::Block || container->display == csl::Display::Indent;
        Content content = QTRY(render_element_children(
            context, container->children, own_block ? nullptr : prefix, citation && !own_block));
        if (container->display == csl::Display::Block) {
            content = block_with_body(block_new(), BlockBody{std::move(content)});
        } else if (container->display == csl::Display::Indent) {
            CslIndentElem indent;
            indent.body = std::move(content);
            content = make_content(std::move(indent));
        } else if (container->display == csl::Display::LeftMargin && prefix) {
            *prefix =
                content_concat(*prefix ? std::move(**prefix) : empty_content(), std::move(content));
            return empty_content();
        }
        // A span the content already carries wins over the citation's span.
        if (content.span().is_detached()) content.set_span(context.span);
        if (container->cited_item && context.link)
            if (std::optional<Location> target = context.link(*container->cited_item)) {
                // Span and alternative text are both taken while content is still whole, because
                // the move into link.body empties it.
                const NodeSpan span = content.span();
                DirectLinkElem link;
                link.loc = *target;
                link.alt.set(SharedString(content_plain_text(content)));
                link.body = std::move(content);
                content = make_content(std::move(link));
                content.set_span(span);
            }
        return content;
    }
    if (const auto* math = std::get_if<csl::Math>(&element.value)) {
        if (context.routines && context.routines->eval_string && context.host) {
            // Diagnostics land in this local sink and go away with it, so math that fails to
            // evaluate raises no error and falls through to its source text.
            DiagnosticSink sink;
            auto value =
                context.routines->eval_string(*context.routines, *context.host, sink, math->text,
                                              context.span, EvalMode::math, Scope(), nullptr);
            if (value) return display_value(std::move(*value));
        }
        return text_at(math->text, context.span);
    }
    if (const auto* link = std::get_if<csl::Link>(&element.value)) {
        Url url = QTRY(make_url(link->url));
        // Formatting is applied to the text inside the link, so the LinkElem stays outermost.
        Content body = apply_csl_formatting(text_at(link->text, context.span), link->formatting);
        LinkElem made;
        made.dest = LinkDest(LinkTarget(LinkUrl{url}));
        made.body = std::move(body);
        Content content = make_content(std::move(made));
        content.set_span(context.span);
        return content;
    }
    // The last alternative left; std::get would throw if the variant held any other type.
    const auto& transparent = std::get<csl::Transparent>(element.value);
    // Without a callback, or when it returns nothing for this item, empty content is formatted and
    // returned.
    std::optional<Content> supplement =
        context.supplement ? context.supplement(transparent.item) : std::nullopt;
    return apply_csl_formatting(supplement ? std::move(*supplement) : empty_content(),
                                transparent.formatting);
}

}  // namespace quorel
