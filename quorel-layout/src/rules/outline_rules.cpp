// The paged rules of the outline, its entries and their prefix widths: the
// outline is its title over the marked entries; an entry is one indented
// line linked to its element.
#include "outline_rules.hpp"

#include <string>
#include <utility>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/page.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/model/link.hpp"
#include "quorel/model/outline.hpp"
#include "quorel/pdf/marker_tag.hpp"
#include "quorel/text/smartquote.hpp"

namespace quorel::layout {

namespace {

// The mark goes around the entries alone, so the title stays outside the outline's body. Without a
// title the marked body is returned directly, not in a sequence of one.
DiagResult<Content> outline_rule(const Content& content, PassContext& engine,
                                 const StyleChain& styles) {
    std::optional<Content> title = show_outline(content, styles);
    std::vector<Content> entries = QTRY(outline_entries(content, engine, styles));
    Content marked = mark_outline_body(sequence_from_items(std::move(entries)));
    if (!title) return marked;
    return sequence_from_items({std::move(*title), std::move(marked)});
}

// The prefix, the body in quotes and the page, as assistive technology
// reads the line.
SharedString entry_alt_text(const std::optional<Content>& prefix, const Content& body,
                            const Content& page, const StyleChain& styles) {
    // The quotation marks and the word for page both follow the styles. In English, prefix 1.2,
    // body Intro and page 7 read as 1.2, then Intro in double quotes, then page 7.
    const QuoteMarks quotes = smart_quotes_from_styles(styles);
    std::string text = prefix ? content_plain_text(*prefix) : std::string();
    text += ' ';
    text += quotes.double_open.view();
    text += content_plain_text(body);
    text += quotes.double_close.view();
    text += ' ';
    text += localized_page_word(styles);
    text += ' ';
    text += content_plain_text(page);
    return SharedString(text);
}

// Resolves prefix, body and page first, as any of them can fail, then composes the line and links
// it.
DiagResult<Content> outline_entry_rule(const Content& content, PassContext& engine,
                                       const StyleChain& styles) {
    const OutlineEntryElem& entry = *content_as<OutlineEntryElem>(content);
    const NodeSpan span = content.span();
    // Carries the styles but no location.
    const Context context{std::nullopt, styles};
    std::optional<Content> prefix = QTRY(outline_entry_prefix(entry, engine, context, span));
    // The call isn't given a span, so the entry's is attached to its error here.
    Content body = QTRY(result_at_span(outline_entry_body(entry), span));
    Content page = QTRY(outline_entry_page(entry, engine, context, span));
    // Must come before the composition below, which moves the body and the page away.
    SharedString alt = entry_alt_text(prefix, body, page, styles);
    Content inner = outline_entry_compose(entry, styles, std::move(body), std::move(page), span);

    Content line;
    // An equation's entry is a plain block of prefix and content, without the indentation that the
    // other entries get.
    if (content_as<EquationElem>(entry.element)) {
        BlockElem block;
        // A missing prefix is replaced by empty content, so the concatenation has two operands
        // either way.
        block.body.set(
            BlockBody{content_concat(prefix ? *prefix : empty_content(), std::move(inner))});
        line = make_content(std::move(block));
        line.set_span(span);
    } else {
        // The half em is handed over as the gap, and the prefix may be moved since the alternative
        // text is already made.
        line = QTRY(outline_entry_indented(entry, engine, styles, std::move(prefix),
                                           std::move(inner), Length::ems(0.5), span));
    }
    // An entry whose element has no location to link to fails here instead of giving an unlinked
    // line.
    const Location location = QTRY(hinted_result_at_span(outline_entry_location(entry), span));
    // The link covers the whole line, prefix and page included, and takes the text built above as
    // its description.
    return content_linked(std::move(line), LinkTarget(location), std::move(alt));
}

// Gives the element a paged rule that puts nothing on the page.
DiagResult<Content> prefix_info_rule(const Content&, PassContext&, const StyleChain&) {
    return empty_content();
}

}  // namespace

void register_outline_rules(NativeRuleMap& map) {
    const std::pair<const ElementRecord*, NativeRuleFn> rows[] = {
        {&OutlineElem::record(), &outline_rule},
        {&OutlineEntryElem::record(), &outline_entry_rule},
        {&PrefixInfoElem::record(), &prefix_info_rule},
    };
    // Each rule is registered for the paged target only.
    for (const auto& [element, rule] : rows)
        register_native_rule(map, *element, Target::Paged, rule);
}

}  // namespace quorel::layout
