// The HTML rules that read introspection: links become fragment links to
// anchors, outline entries links to what they list, the footnotes a list of
// endnotes, and the bibliography a section of references.
#include <utility>
#include <vector>

#include "quorel/diag/sink.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/html/css.hpp"
#include "quorel/model/bibliography.hpp"
#include "quorel/model/figure.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/model/link.hpp"
#include "quorel/model/link_destination.hpp"
#include "quorel/model/outline.hpp"
#include "quorel/model/works.hpp"
#include "quorel/query/element_index.hpp"
#include "quorel/query/query_functions.hpp"
#include "rule_support.hpp"

namespace quorel::html {

namespace {

// Shared by the outline and bibliography rules, so the label before an entry has the same markup
// in both: a span with class "prefix" that a stylesheet can select.
Content prefix_wrapper(Content prefix, NodeSpan span) {
    const RuleNames& names = rule_names();
    return html_content(std::move(HtmlElem::of(names.span)
                                      .with_attr(names.class_, SharedString("prefix"))
                                      .with_body(std::move(prefix))),
                        span);
}

}  // namespace

// Resolves the destination first, then fills one `a` element by what it turned out to be: a URL is
// used as it stands, a location becomes a fragment, and what remains is a position in paged
// output, which gets no href.
DiagResult<Content> link_rule(const Content& content, PassContext& engine, const StyleChain&) {
    const LinkElem& e = *content_as<LinkElem>(content);
    const RuleNames& names = rule_names();
    const TrackedIntrospector introspector = engine_introspector(engine);
    // A destination that can't be resolved ends the rule here, with the error placed at the link's
    // span.
    LinkTarget target =
        QTRY(result_at_span(link_destination(e.dest, introspector), content.span()));
    HtmlElem link = HtmlElem::of(names.a);
    if (const LinkUrl* url = std::get_if<LinkUrl>(&target)) {
        link.with_attr(names.href, url->url);
    } else if (const Location* location = std::get_if<Location>(&target)) {
        // The location has to have an anchor already, since the rule only looks it up and never
        // makes one. A missing anchor is an error, not a link that leads nowhere.
        const std::optional<SharedString> anchor = introspector_anchor_of(introspector, *location);
        if (!anchor)
            return error_at_span(content.span(), SharedString("failed to determine link anchor"));
        // The anchor is kept without the hash, so an anchor `intro` gives the href `#intro`.
        link.with_attr(names.href, SharedString("#" + std::string(anchor->view())));
    } else if (engine.sink) {
        // Reached only for positions, and only when the engine has a sink. The export goes on: the
        // element below still shows the body, just without an href.
        Diagnostic warning;
        warning.span = content.span();
        warning.severity = Severity::warning;
        warning.message = SharedString("positional link was ignored during HTML export");
        engine.sink->warn(std::move(warning));
    }
    // All three outcomes that get this far keep the body, so the link text is shown even when the
    // destination was dropped.
    link.with_body(e.body);
    return html_content(std::move(link));
}

// Builds the entry's text and wraps it in a LinkElem, not in an `a`. That element is handled by
// link_rule, which keeps the anchor lookup and its error in one place.
DiagResult<Content> outline_entry_rule(const Content& content, PassContext& engine,
                                       const StyleChain& styles) {
    const OutlineEntryElem& entry = *content_as<OutlineEntryElem>(content);
    const NodeSpan span = content.span();
    Content inner = QTRY(result_at_span(outline_entry_body(entry), span));
    const Context context{std::nullopt, styles};
    // An entry without a prefix skips this block and consists of its body alone, with no separator
    // in front.
    if (std::optional<Content> prefix = QTRY(outline_entry_prefix(entry, engine, context, span))) {
        // Figures have a separator of their own that depends on the styles; other elements get a
        // plain space.
        Content separator = content_as<FigureElem>(entry.element)
                                ? resolve_figure_separator(entry.element, styles)
                                : space_shared();
        // Prefix, separator and body in reading order. All three end up inside the link, so the
        // whole entry can be clicked.
        inner = sequence_from_items(
            {prefix_wrapper(std::move(*prefix), span), std::move(separator), std::move(inner)});
    }
    // Without a location there is nothing to link to, so the rule fails here, and hints that come
    // with the error are kept.
    const Location location = QTRY(hinted_result_at_span(outline_entry_location(entry), span));
    LinkElem link;
    link.dest = LinkTarget(location);
    link.body = std::move(inner);
    return make_content(std::move(link));
}

// The marker gets the role `doc-backlink`, which tells assistive technology that it leads back to
// the note's reference in the text.
DiagResult<Content> footnote_entry_rule(const Content& content, PassContext& engine,
                                        const StyleChain& styles) {
    auto [marker, body] = QTRY(show_footnote_entry(content, engine, styles));
    return content_concat(content_with_html_role(std::move(marker), SharedString("doc-backlink")),
                          std::move(body));
}

// Ignores its own content and asks the introspector for the footnotes instead. Each one becomes a
// list item around a FootnoteEntryElem, which footnote_entry_rule turns into marker and body.
DiagResult<Content> footnote_container_rule(const Content&, PassContext& engine,
                                            const StyleChain&) {
    const ContentList notes =
        introspector_query(engine_introspector(engine), Selector::elem(FootnoteElem::record()));
    // Without footnotes the output has no endnotes section at all, not an empty one.
    if (notes.empty()) return empty_content();
    const RuleNames& names = rule_names();
    std::vector<Content> items;
    items.reserve(notes.size());
    for (const Content& note : notes) {
        // A note that refers to another by label lists nothing of its own.
        if (!std::holds_alternative<Content>(content_as<FootnoteElem>(note)->body)) continue;
        // The item's parent and its own location both come from the note's location, so a note
        // that has none can't be listed.
        const std::optional<Location> location = content_location(note);
        if (!location) continue;
        FootnoteEntryElem entry;
        entry.note = note;
        Content entry_content = make_content(std::move(entry));
        // The entry is newly made and has no span of its own; taking the note's lets errors raised
        // while showing it point to the note in the source.
        entry_content.set_span(note.span());
        HtmlElem item = HtmlElem::of(names.li);
        item.parent.set(*location);
        item.with_body(std::move(entry_content));
        // The item's location is derived from the note's, not from its place in the list, so
        // skipped notes don't affect it.
        items.push_back(content_with_location(html_content(std::move(item), note.span()),
                                              location_derive(*location, 1)));
    }
    // Each entry already shows its own marker, and the numbers a browser draws for an `ol` would
    // stand beside it a second time.
    CssProperties css;
    css.push("list-style-type", "none");
    HtmlElem list = HtmlElem::of(names.ol);
    list.with_styles(css).with_body(sequence_from_items(std::move(items)));
    return html_content(std::move(HtmlElem::of(names.section)
                                      .with_attr(names.role, SharedString("doc-endnotes"))
                                      .with_body(html_content(std::move(list)))));
}

// Yields a section that holds the optional heading and then a `ul` with one item for each
// reference, in the order the style check returned them.
DiagResult<Content> bibliography_rule(const Content& content, PassContext& engine,
                                      const StyleChain& styles) {
    const NodeSpan span = content.span();
    const RuleNames& names = rule_names();
    // The failed result carries an error without a place, so it is given the bibliography's span
    // here.
    auto works = bibliography_works(engine);
    if (!works) return error_at_span(span, std::move(works).error());
    const std::vector<ReferenceEntry> references =
        QTRY(check_bibliography_style(**works, content, styles));
    std::optional<Content> heading = bibliography_heading(content, styles);

    std::vector<Content> items;
    items.reserve(references.size());
    for (const ReferenceEntry& reference : references) {
        // Works on a copy, because the references are const. Without a prefix the copy goes into
        // the item unchanged.
        Content body = reference.body;
        if (reference.prefix) {
            Content prefix = *reference.prefix;
            // Only a prefix that is itself a direct link is marked as a backlink; other prefixes
            // stay plain text in the wrapper.
            if (content_as<DirectLinkElem>(prefix))
                prefix = content_with_html_role(std::move(prefix), SharedString("doc-backlink"));
            body = sequence_from_items(
                {prefix_wrapper(std::move(prefix), span), space_shared(), std::move(body)});
        }
        // The item takes the location stored with the reference, so links made to that location
        // arrive at this entry.
        items.push_back(
            content_with_location(html_wrap(names.li, std::move(body), span), reference.backlink));
    }
    HtmlElem list = HtmlElem::of(names.ul);
    list.with_attr(names.style, SharedString("list-style-type: none"))
        .with_body(sequence_from_items(std::move(items)));
    HtmlElem section = HtmlElem::of(names.section);
    section.with_attr(names.role, SharedString("doc-bibliography"));
    // Only a class is written, with no CSS for the indent, so the look is left to the stylesheet.
    if ((*works)->hanging_indent) section.with_attr(names.class_, SharedString("hanging-indent"));
    section.with_body(content_concat(heading ? std::move(*heading) : empty_content(),
                                     html_content(std::move(list), span)));
    return html_content(std::move(section));
}

}  // namespace quorel::html
