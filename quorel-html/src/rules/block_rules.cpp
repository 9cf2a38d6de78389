// The HTML rules of the document's structure: the title, headings, figures,
// quotes, term lists, blocks, footnote references and the outline. They
// reuse the paged logic of these elements and change only the container.
#include <string>
#include <utility>
#include <vector>

#include "quorel/diag/sink.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/html/css.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/model/cite.hpp"
#include "quorel/model/figure.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/model/heading.hpp"
#include "quorel/model/link.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/outline.hpp"
#include "quorel/model/quote.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/model/title_element.hpp"
#include "quorel/query/counter.hpp"
#include "quorel/text/shift.hpp"
#include "rule_support.hpp"

namespace quorel::html {

namespace {

// Takes the content by value, so that a freshly made piece can be given its source position within
// an expression.
Content spanned(Content content, NodeSpan span) {
    content.set_span(span);
    return content;
}

// An `ol` without markers around the items.
Content unmarked_list(std::vector<Content> items) {
    CssProperties css;
    css.push("list-style-type", "none");
    HtmlElem list = HtmlElem::of(rule_names().ol);
    list.with_styles(css).with_body(sequence_from_items(std::move(items)));
    return html_content(std::move(list));
}

// The nested lists of the outline. Entries nest as deep as the headings of
// a document go, so the tree is walked with a stack of its own.
Content outline_entry_list(const std::vector<EntryTreeNode>& roots) {
    // One level of the tree being built. The nodes are borrowed from the caller's tree, next is
    // the entry in progress and items holds the finished list items of this level.
    struct Frame {
        const std::vector<EntryTreeNode>* nodes;
        std::size_t next = 0;
        std::vector<Content> items = {};
    };
    const RuleNames& names = rule_names();
    // With roots A and C, where A has a child B: A opens a second frame, B becomes an item there,
    // the frame closes into a list, that list joins A in one item, and then C is added as a leaf.
    std::vector<Frame> stack;
    stack.push_back(Frame{&roots});
    while (true) {
        // This reference dies when a frame is pushed or popped, so it must not be used after
        // either.
        Frame& top = stack.back();
        if (top.next < top.nodes->size()) {
            const EntryTreeNode& node = (*top.nodes)[top.next];
            if (node.children.empty()) {
                top.items.push_back(html_wrap(names.li, node.entry));
                ++top.next;
            } else {
                // The parent's next stays on this node while its children are built, because the
                // entry is needed again once their list is done.
                stack.push_back(Frame{&node.children});
            }
            continue;
        }
        // The items must be moved out before the pop destroys their frame.
        Content list = unmarked_list(std::move(top.items));
        stack.pop_back();
        // The last frame was the root level, so its list is the result. An empty tree ends here in
        // the first round with an empty list.
        if (stack.empty()) return list;
        Frame& parent = stack.back();
        // The node whose children were just finished. Its entry and the nested list share one
        // item, and only now does the parent move on.
        const EntryTreeNode& node = (*parent.nodes)[parent.next];
        Content held = html_wrap(names.div, content_concat(node.entry, std::move(list)));
        parent.items.push_back(html_wrap(names.li, std::move(held)));
        ++parent.next;
    }
}

}  // namespace

DiagResult<Content> title_rule(const Content& content, PassContext&, const StyleChain& styles) {
    // A failure to determine the title is reported at the title element's own position.
    Content body = QTRY(
        hinted_result_at_span(title_body(*content_as<TitleElem>(content), styles), content.span()));
    return html_wrap(rule_names().h1, std::move(body));
}

// The document's one `h1` is its title, so section headings start at `h2`.
DiagResult<Content> heading_rule(const Content& content, PassContext& engine,
                                 const StyleChain& styles) {
    const HeadingElem& e = *content_as<HeadingElem>(content);
    const RuleNames& names = rule_names();
    Content realized = e.body;
    if (const std::optional<NumberingSpec> numbering = heading_numbering_in(e, styles)) {
        // The counter is displayed as it stands at this heading, so a numbered heading without a
        // location is an error. An unnumbered one never gets here and needs none.
        const std::optional<Location> location = content_location(content);
        if (!location)
            return error_at_span(content.span(), SharedString("heading must have a location"));
        Content number = QTRY(heading_counter().display_at(engine, *location, styles, *numbering));
        // The number goes before the body with a space between, inside the same heading tag.
        realized = sequence_from_items({std::move(number), space_shared(), std::move(realized)});
    }
    const uint64_t level = heading_resolved_level(e, styles);
    // Level 1 takes index 0 and becomes h2, level 5 takes index 4 and becomes h6. The lower bound
    // keeps level - 1 from wrapping around.
    if (level >= 1 && level <= 5) {
        const HtmlTag tags[] = {names.h2, names.h3, names.h4, names.h5, names.h6};
        return html_wrap(tags[level - 1], std::move(realized));
    }
    // Levels count up to 2^64 - 1, so the one beyond is written apart.
    const std::string shown = std::to_string(level);
    const std::string next =
        level == UINT64_MAX ? std::string("18446744073709551616") : std::to_string(level + 1);
    // The sink may be null; the heading is then converted all the same, without the warning.
    if (engine.sink) {
        Diagnostic warning;
        warning.span = content.span();
        warning.severity = Severity::warning;
        warning.message =
            SharedString("heading of level " + shown +
                         " was transformed to <div role=\"heading\" aria-level=\"" + next +
                         "\">, which is not supported by all assistive technology");
        warning.hints.push_back(
            SharedString("HTML only supports <h1> to <h6>, not <h" + next + ">"));
        warning.hints.push_back(SharedString(
            "you may want to restructure your document so that it doesn't contain deep headings"));
        engine.sink->warn(std::move(warning));
    }
    // A level 6 heading becomes a div with role heading and aria-level 7, the same shift by one as
    // for the real tags. The with_ methods return an lvalue reference, so std::move is what avoids
    // a copy of the element.
    return html_content(std::move(HtmlElem::of(names.div)
                                      .with_attr(names.role, SharedString("heading"))
                                      .with_attr(names.aria_level, SharedString(next))
                                      .with_body(std::move(realized))));
}

DiagResult<Content> figure_rule(const Content& content, PassContext&, const StyleChain& styles) {
    const FigureElem& e = *content_as<FigureElem>(content);
    Content realized = e.body;
    if (std::optional<Content> caption = figure_caption_in(e, styles)) {
        // The position is read from the caption, not from the figure, and decides the order in the
        // output.
        const bool on_top = caption_position_in(*content_as<FigureCaptionElem>(*caption), styles) ==
                            TopOrBottom::top;
        realized = on_top ? content_concat(std::move(*caption), std::move(realized))
                          : content_concat(std::move(realized), std::move(*caption));
    }
    Content parbreak = parbreak_shared();
    // The break takes over the figure's position only when it has none of its own.
    if (parbreak.span().is_detached()) parbreak.set_span(content.span());
    return html_wrap(rule_names().figure, content_concat(std::move(realized), std::move(parbreak)));
}

DiagResult<Content> quote_rule(const Content& content, PassContext&, const StyleChain& styles) {
    const QuoteElem& e = *content_as<QuoteElem>(content);
    const auto [block, quotes, attribution] = quote_settings(e, styles);
    Content realized = e.body;
    // With automatic quotes, an inline quote gets marks and a block quote does not. An explicit
    // setting decides for both kinds.
    if (quotes.is_auto() ? !block : *quotes.custom)
        realized = quote_with_marks(styles, std::move(realized));

    if (block) {
        const RuleNames& names = rule_names();
        HtmlElem quote = HtmlElem::of(names.blockquote);
        // The cite attribute needs an address, so it is set only if the attribution is itself a
        // link whose target is a URL. Text that merely contains a link, a label or a link to
        // another kind of target leaves it out.
        if (attribution && std::holds_alternative<Content>(*attribution)) {
            if (const LinkElem* link = content_as<LinkElem>(std::get<Content>(*attribution)))
                if (const LinkTarget* target = std::get_if<LinkTarget>(&link->dest))
                    if (const LinkUrl* url = std::get_if<LinkUrl>(target))
                        quote.with_attr(names.cite, url->url);
        }
        quote.with_body(std::move(realized));
        Content made = html_content(std::move(quote), content.span());
        // Without an attribution the blockquote is the whole result. Otherwise the attribution
        // line follows the blockquote as a sibling and is not part of the quoted body.
        if (!attribution) return made;
        Content line = QTRY(quote_attribution(*attribution, content.span()));
        return content_concat(std::move(made), std::move(line));
    }
    // Inline quotes show a label attribution as a citation, no other.
    if (attribution && std::holds_alternative<Label>(*attribution)) {
        // The citation is made as an element of its own and takes the quote's position, as it has
        // no source text of its own.
        CiteElem cite;
        cite.key = std::get<Label>(*attribution);
        return sequence_from_items({std::move(realized), space_shared(),
                                    spanned(make_content(std::move(cite)), content.span())});
    }
    return realized;
}

DiagResult<Content> terms_rule(const Content& content, PassContext&, const StyleChain& styles) {
    using E = TermsElem;
    const E& e = *content_as<E>(content);
    const RuleNames& names = rule_names();
    const bool tight = resolved_field<E, element_field_id<E>("tight")>(e, styles);
    std::vector<Content> pieces;
    // Every item adds exactly two pieces, a dt and a dd.
    pieces.reserve(2 * e.children.size());
    for (const Content& child : e.children) {
        const TermItem& item = *content_as<TermItem>(child);
        Content description = item.description;
        // In a list that is not tight, each description ends with a paragraph break; a tight list
        // goes without.
        if (!tight) description = content_concat(std::move(description), parbreak_shared());
        // Term and description keep their own positions where they have one and fall back to that
        // of the item. The position is read from the item, since the description may by now be a
        // new sequence.
        const NodeSpan term_span = item.term.span().is_detached() ? child.span() : item.term.span();
        const NodeSpan description_span =
            item.description.span().is_detached() ? child.span() : item.description.span();
        pieces.push_back(html_wrap(names.dt, item.term, term_span));
        pieces.push_back(html_wrap(names.dd, std::move(description), description_span));
    }
    return html_wrap(names.dl, sequence_from_items(std::move(pieces)));
}

DiagResult<Content> block_rule(const Content& content, PassContext&, const StyleChain& styles) {
    const BlockElem& e = *content_as<BlockElem>(content);
    const std::optional<BlockBody> body =
        resolved_field<BlockElem, element_field_id<BlockElem>("body")>(e, styles);
    // A block without a body still gives an empty div, so it does not vanish from the output.
    if (!body) return html_content(HtmlElem::of(rule_names().div));
    // The body is a variant, and only its content form can be written as HTML. The check must come
    // before the std::get below, which would throw for another form.
    if (!std::holds_alternative<Content>(body->body))
        return error_at_span(content.span(),
                             SharedString("blocks with layout routines should not occur in HTML "
                                          "export \u2013 this is a bug"));
    return html_wrap(rule_names().div, std::get<Content>(body->body));
}

DiagResult<Content> footnote_rule(const Content& content, PassContext& engine,
                                  const StyleChain& styles) {
    // show_footnote yields both the link target and the number to show; a failure there ends the
    // rule.
    auto [target, number] = QTRY(show_footnote(content, engine, styles));
    SuperElem script;
    script.body = std::move(number);
    LinkElem link;
    link.dest = std::move(target);
    // Number, superscript and link are nested from the inside out, so the whole raised number is
    // clickable. The superscript gets the footnote's position because it is newly made.
    link.body = spanned(make_content(std::move(script)), content.span());
    Content linked =
        content_with_html_role(make_content(std::move(link)), SharedString("doc-noteref"));
    Content marker = spanned(make_content(FootnoteMarkerElem{}), content.span());
    // The marker comes right after the link, so it sits where the footnote is referenced.
    return sequence_from_items({HElem::shared(), std::move(linked), std::move(marker)});
}

DiagResult<Content> outline_rule(const Content& content, PassContext& engine,
                                 const StyleChain& styles) {
    // The title is optional; if there is none, empty content takes its place in front of the list.
    std::optional<Content> title = show_outline(content, styles);
    // The tree must outlive the call to outline_entry_list, whose frames point into it.
    const std::vector<EntryTreeNode> tree = QTRY(outline_entry_tree(content, engine, styles));
    const RuleNames& names = rule_names();
    return html_content(
        std::move(HtmlElem::of(names.nav)
                      .with_attr(names.role, SharedString("doc-toc"))
                      .with_body(content_concat(title ? std::move(*title) : empty_content(),
                                                outline_entry_list(tree)))));
}

}  // namespace quorel::html
