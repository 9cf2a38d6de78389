// The paged rules of headings, the title, quotes, footnotes and links: each
// builds the content that stands in the element's place from other
// elements.
#include "structure_rules.hpp"

#include <cmath>
#include <utility>

#include "../flow/fields.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/pad_element.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/model/cite.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/model/heading.hpp"
#include "quorel/model/link.hpp"
#include "quorel/model/link_description.hpp"
#include "quorel/model/link_destination.hpp"
#include "quorel/model/quote.hpp"
#include "quorel/model/title_element.hpp"
#include "quorel/pdf/marker_tag.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/query/query_functions.hpp"
#include "quorel/text/shift.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel::layout {

namespace {

// The weak field is written only when asked for. Otherwise it stays unset, which is not the same
// as an explicit false for code that looks at whether a field is set.
Content spacing_h(Length amount, bool weak) {
    HElem h;
    h.amount = Spacing::rel(Relative::from_length(amount));
    if (weak) h.weak.set(true);
    return make_content(std::move(h));
}

// Only the body is set, so every other property of the block is left to the styles in force.
Content content_block(Content body) {
    BlockElem block;
    block.body.set(BlockBody{std::move(body)});
    return make_content(std::move(block));
}

// The side a line of text starts on.
void set_start_side(SidesRel& sides, Direction dir, Relative amount) {
    // One side is written and the other three keep what the caller had in them. For left-to-right
    // text an amount of 15pt becomes a left inset of 15pt; for right-to-left text the same amount
    // goes to the right.
    switch (dir) {
        case Direction::LTR:
            sides.left = amount;
            break;
        case Direction::RTL:
            sides.right = amount;
            break;
        case Direction::TTB:
            sides.top = amount;
            break;
        case Direction::BTT:
            sides.bottom = amount;
            break;
    }
}

// The width of the number as laid out on its own, unbounded.
DiagResult<AbsoluteLength> number_width(const Content& number, PassContext& engine,
                                        Location location, const StyleChain& styles) {
    // The layout routine is reached through a table in the context. Its absence is a mistake in
    // the setup of the engine, not in the document, hence an internal error instead of a
    // diagnostic.
    if (!engine.routines || !engine.routines->layout_frame)
        throw_internal_error("a heading measured without the layout routine");
    // With infinite room in both directions no line of the number breaks for lack of width, so the
    // frame is as wide as the number would be on one line.
    const LayoutRegion region{{AbsoluteLength::inf(), AbsoluteLength::inf()}, {false, false}};
    Frame frame = QTRY(
        engine.routines->layout_frame(engine, number, Locator{location, nullptr}, styles, region));
    return frame.width();
}

// The number, a weak 0.3em space and the body. Continuation lines hang at
// the start of the body text: measured from the number when the heading
// starts at the left edge and leaves the indent to us.
DiagResult<Content> heading_rule(const Content& content, PassContext& engine,
                                 const StyleChain& styles) {
    // The work goes in three stages: find the indent, put the number before the body, then wrap
    // both in a block. The indent has to be known before the number is moved into the new body.
    const HeadingElem& e = *content_as<HeadingElem>(content);
    Content body = e.body;
    const Smart<Length> hanging = heading_hanging_indent_in(e, styles);
    // An auto indent without numbering never changes this value, and the heading then ends up as a
    // plain block further down.
    AbsoluteLength indent;
    if (!hanging.is_auto()) indent = fields::resolve_length(*hanging.custom, styles);

    const std::optional<NumberingSpec> numbering = heading_numbering_in(e, styles);
    if (numbering) {
        // The counter is shown as it stands at the heading's own position, so a numbered heading
        // without a location cannot be resolved. A heading without numbering never gets to this
        // check.
        const std::optional<Location> location = content_location(content);
        if (!location)
            return error_at_span(content.span(), SharedString("heading must have a location"));
        Content number = QTRY(heading_counter().display_at(engine, *location, styles, *numbering));
        // A number that has no source position of its own takes the heading's, so that messages
        // about it can point somewhere.
        if (number.span().is_detached()) number.set_span(content.span());
        // Only an auto indent is measured, and only for text aligned to the start. A centred
        // heading keeps a zero indent here, while an indent given explicitly applies under any
        // alignment.
        if (hanging.is_auto() && fields::flow_alignment(styles).x == FixedAlignment::Start) {
            const AbsoluteLength width = QTRY(number_width(number, engine, *location, styles));
            // The 0.3em must match the space put after the number below, or continuation lines
            // would miss the start of the body. With a number 12pt wide and text of 10pt, the
            // indent is 12 + 3 = 15pt.
            const double sum = (width + fields::resolve_length(Length::ems(0.3), styles)).to_raw();
            // NaN compares unequal to zero, so it would slip past the test for a plain block and
            // end up in the inset.
            indent = AbsoluteLength::raw(std::isnan(sum) ? 0.0 : sum);
        }
        body = content_concat(content_concat(std::move(number), spacing_h(Length::ems(0.3), true)),
                              std::move(body));
    }

    // Without an indent there is nothing to pull back, so neither the negative space nor the inset
    // is built.
    if (indent.to_raw() == 0.0) return content_block(std::move(body));
    // The inset moves all lines in by the indent, and this negative space moves the first one back
    // out. With an indent of 15pt, the number starts at 15 - 15 = 0 and the following lines start
    // at 15pt.
    const double back = std::isnan(indent.to_raw()) ? 0.0 : -indent.to_raw();
    body = content_concat(spacing_h(Length::from_abs(AbsoluteLength::raw(back)), false),
                          std::move(body));
    BlockElem block;
    SidesRel inset;
    // The inset follows the text direction, because the negative space works along the line and
    // has to cancel it on the side where the line starts.
    set_start_side(inset, fields::text_direction(styles),
                   Relative::from_length(Length::from_abs(indent)));
    block.inset.set(inset);
    block.body.set(BlockBody{std::move(body)});
    return make_content(std::move(block));
}

DiagResult<Content> title_rule(const Content& content, PassContext&, const StyleChain& styles) {
    // Finding the title text can fail. The error, with its hints, then gets the span of the title
    // element, and the rule returns early.
    Content body = QTRY(
        hinted_result_at_span(title_body(*content_as<TitleElem>(content), styles), content.span()));
    return content_block(std::move(body));
}

// Inline quotes get marks; block quotes stand in a padded block with their
// attribution under them, at the end of the line.
DiagResult<Content> quote_rule(const Content& content, PassContext&, const StyleChain& styles) {
    const QuoteElem& e = *content_as<QuoteElem>(content);
    const auto [block, quotes, attribution] = quote_settings(e, styles);

    // The body is wrapped from the inside out: first the marks, then the block, then the
    // attribution. Marks on a block quote therefore stand inside its block.
    Content realized = e.body;
    // Auto means marks for inline quotes only, and an explicit value wins either way: a block
    // quote with quotes set to true gets marks too. The shared spaces at both ends take up blanks
    // typed at the edges of the body, so the marks sit close to the text.
    if (quotes.is_auto() ? !block : *quotes.custom)
        realized = quote_with_marks(
            styles, sequence_from_items({HElem::shared(), std::move(realized), HElem::shared()}));

    if (block) {
        realized = content_block(std::move(realized));
        // The new block has no source position yet; it takes over that of the quote.
        realized.set_span(content.span());
        if (attribution) {
            VElem gap;
            gap.amount = Spacing::rel(Relative::from_length(Length::ems(0.9)));
            // A weak gap can collapse with neighbouring space instead of adding to it.
            gap.weak.set(true);
            Content line = QTRY(quote_attribution(*attribution, content.span()));
            Content attributed =
                content_with_styles(content_block(std::move(line)),
                                    fields::align_styles(Alignment::h(HAlignment::End)));
            realized = sequence_from_items(
                {std::move(realized), make_content(std::move(gap)), std::move(attributed)});
        }
        // No side of the padding is set here, so the amounts come from the styles.
        PadElem pad;
        pad.body = std::move(realized);
        return make_content(std::move(pad));
    }
    // An inline quote shows a label attribution as a citation after it, and
    // no other attribution.
    if (attribution && std::holds_alternative<Label>(*attribution)) {
        CiteElem cite;
        cite.key = std::get<Label>(*attribution);
        Content cited = make_content(std::move(cite));
        cited.set_span(content.span());
        return sequence_from_items({std::move(realized), space_shared(), std::move(cited)});
    }
    // Reached by inline quotes without an attribution, or with one that is not a label.
    return realized;
}

// The number in the text, raised and linked to the note's entry; the weak
// space before it swallows the space typed before the footnote.
DiagResult<Content> footnote_rule(const Content& content, PassContext& engine,
                                  const StyleChain& styles) {
    auto [target, number] = QTRY(show_footnote(content, engine, styles));
    // The alternative text is made from the number, so this has to come before the number is moved
    // into the superscript.
    SharedString alt = footnote_alt_text(styles, content_plain_text(number));
    SuperElem script;
    script.body = std::move(number);
    Content raised = make_content(std::move(script));
    raised.set_span(content.span());
    Content linked = content_linked(std::move(raised), std::move(target), std::move(alt));
    // The layers are, from the inside: number, superscript, link, label mark. The label mark
    // covers the link as well, but not the space before it.
    return content_concat(HElem::shared(), mark_label(std::move(linked)));
}

// A line of the listing: the indent, the number, a hair space and the note.
DiagResult<Content> footnote_entry_rule(const Content& content, PassContext& engine,
                                        const StyleChain& styles) {
    using E = FootnoteEntryElem;
    auto [marker, body] = QTRY(show_footnote_entry(content, engine, styles));
    // The indent is strong spacing and stays at the start of the line, while the hair space after
    // the marker is weak.
    const Length indent =
        resolved_field<E, element_field_id<E>("indent")>(*content_as<E>(content), styles);
    return sequence_from_items({spacing_h(indent, false), mark_label(std::move(marker)),
                                spacing_h(Length::ems(0.05), true), std::move(body)});
}

DiagResult<Content> link_rule(const Content& content, PassContext& engine,
                              const StyleChain& styles) {
    const LinkElem& e = *content_as<LinkElem>(content);
    // A destination may point into the document, so it is looked up through the introspector. A
    // failed lookup is reported at the link's span.
    LinkTarget target =
        QTRY(result_at_span(link_destination(e.dest, engine_introspector(engine)), content.span()));
    // The description needs the resolved target, and the next statement moves that target away, so
    // the order of the two matters.
    SharedString alt = QTRY(link_destination_description(target, engine, styles));
    return content_linked(e.body, std::move(target), std::move(alt), content.span());
}

DiagResult<Content> link_marker_rule(const Content& content, PassContext&, const StyleChain&) {
    // The marker leaves no trace in the output; its body takes its place unchanged.
    return content_as<LinkMarkerElem>(content)->body;
}

DiagResult<Content> direct_link_rule(const Content& content, PassContext&, const StyleChain&) {
    const DirectLinkElem& e = *content_as<DirectLinkElem>(content);
    // Without an alternative text of its own the link passes on nullopt, not an empty string. The
    // target is a known location, so no lookup is needed, unlike in `link_rule`.
    std::optional<SharedString> alt;
    if (e.alt.is_set()) alt = e.alt.get();
    return content_linked(e.body, LinkTarget(e.loc), std::move(alt));
}

}  // namespace

void register_structure_rules(NativeRuleMap& map) {
    // An element missing from this table gets no paged rule from here, even if its function exists
    // above.
    const std::pair<const ElementRecord*, NativeRuleFn> rows[] = {
        {&LinkMarkerElem::record(), &link_marker_rule},
        {&LinkElem::record(), &link_rule},
        {&DirectLinkElem::record(), &direct_link_rule},
        {&TitleElem::record(), &title_rule},
        {&HeadingElem::record(), &heading_rule},
        {&QuoteElem::record(), &quote_rule},
        {&FootnoteElem::record(), &footnote_rule},
        {&FootnoteEntryElem::record(), &footnote_entry_rule},
    };
    for (const auto& [element, rule] : rows)
        register_native_rule(map, *element, Target::Paged, rule);
}

}  // namespace quorel::layout
