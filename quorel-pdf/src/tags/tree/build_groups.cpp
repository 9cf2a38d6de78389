// The group each element kind opens at its start tag; those of figures, images,
// formulas, tables and grids in build_figure_groups.cpp.
#include <algorithm>
#include <optional>
#include <utility>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/hide_element.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/model/heading.hpp"
#include "quorel/model/link.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/outline.hpp"
#include "quorel/model/quote.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/model/title_element.hpp"
#include "quorel/pdf/artifact.hpp"
#include "quorel/pdf/marker_tag.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/text/deco.hpp"
#include "quorel/text/raw/raw.hpp"
#include "quorel/text/shift.hpp"
#include "tags/reads.hpp"
#include "tags/tree/builder.hpp"
#include "util.hpp"

namespace quorel::pdf::tags {

namespace {

// The list numbering values of a list group.
constexpr uint8_t kNumberingNone = 0;
constexpr uint8_t kNumberingCircle = 2;
constexpr uint8_t kNumberingDecimal = 4;

template <class E>
bool is(const Content& content) {
    return content.record() == &E::record();
}

}  // namespace

DiagResult<std::optional<GroupId>> TreeBuilder::group_for(const Content& element,
                                                          Location location) {
    using K = GroupKind;
    const NodeSpan span = element.span();
    auto push = [&](auto kind) {
        return std::optional<GroupId>(push_group(location, span, K{kind}));
    };
    auto standard = [&](StructureKind kind) {
        return push(K::Standard{std::nullopt, new_tag(kind)});
    };
    auto text_attr = [&](TextAttr attr, bool keep) {
        return push(K::TextAttr{attr, keep ? std::optional<Content>(element) : std::nullopt});
    };

    if (is<HideElem>(element) || is<RepeatElem>(element)) return push(K::Artifact{});
    if (const ArtifactElem* artifact = content_as<ArtifactElem>(element)) {
        const ArtifactKind* kind = artifact->kind.get_if();
        return push(K::Artifact{kind ? pdfw::ArtifactKind(*kind) : pdfw::ArtifactKind::Other});
    }
    if (const PdfMarkerTag* marker = content_as<PdfMarkerTag>(element)) {
        switch (marker->kind) {
            case PdfMarkerTagKind::OutlineBody:
                return push(K::Outline{std::nullopt, state_.outlines.push({})});
            case PdfMarkerTagKind::Bibliography:
            case PdfMarkerTagKind::LabelledBibliography:
                return push(K::List{marker->kind == PdfMarkerTagKind::LabelledBibliography
                                        ? kNumberingDecimal
                                        : kNumberingNone,
                                    std::nullopt, state_.lists.push({})});
            case PdfMarkerTagKind::BibEntry:
                return push(K::BibEntry{});
            case PdfMarkerTagKind::ListItemLabel:
                return push(K::ListItemLabel{});
            case PdfMarkerTagKind::ListItemBody:
                return push(K::ListItemBody{});
            case PdfMarkerTagKind::TermsItemLabel:
                return push(K::TermsItemLabel{});
            case PdfMarkerTagKind::TermsItemBody:
                return push(K::TermsItemBody{});
            case PdfMarkerTagKind::Label:
                return standard(StructureKind::Lbl);
        }
        return std::nullopt;
    }
    if (is<LinkMarkerElem>(element)) return push(K::Link{std::nullopt, element});
    if (is<TitleElem>(element)) return standard(StructureKind::Title);
    if (is<OutlineEntryElem>(element)) return push(K::OutlineEntry{std::nullopt, element});
    if (is<ListElem>(element))
        return push(K::List{kNumberingCircle, std::nullopt, state_.lists.push({})});
    if (is<EnumElem>(element))
        return push(K::List{kNumberingDecimal, std::nullopt, state_.lists.push({})});
    if (is<TermsElem>(element))
        return push(K::List{kNumberingNone, std::nullopt, state_.lists.push({})});
    if (const HeadingElem* heading = content_as<HeadingElem>(element)) {
        StructureTag tag{StructureKind::Heading, 1, std::nullopt, {}};
        tag.heading_level =
            uint16_t(std::min<uint64_t>(heading_resolved_level(*heading, StyleChain{}), 65535));
        tag.title = content_plain_text(heading->body);
        if (tag.title->empty() && ua1()) {
            if (contains_context(heading->body)) {
                state_.collected_errors.push_back(hinted_diagnostic(
                    "PDF/UA-1 error: heading title could not be determined",
                    {"this seems to be caused by a context expression within the heading",
                     "consider wrapping the entire heading in a context expression instead"},
                    span));
            } else {
                state_.collected_errors.push_back(
                    hinted_diagnostic("PDF/UA-1 error: heading title is empty", {}, span));
            }
        }
        return push(K::Standard{std::nullopt, append_tag(state_.groups, std::move(tag))});
    }
    if (is<FootnoteElem>(element))
        return push_group(location, span, K{K::LogicalParent{element}}, true);
    if (is<FootnoteEntryElem>(element)) return standard(StructureKind::Note);
    if (is<QuoteElem>(element))
        return standard(quote_block(element) ? StructureKind::BlockQuote : StructureKind::Quote);
    if (is<RawElem>(element)) {
        if (raw_block(element)) return push(K::CodeBlock{});
        return standard(StructureKind::Code);
    }
    if (is<RawLineElem>(element)) {
        if (!innermost_group_kind().is<K::CodeBlock>()) return std::nullopt;
        return push(K::CodeBlockLine{});
    }
    if (is<PlaceElem>(element)) {
        if (!place_float(element)) return std::nullopt;
        return push_group(location, span, K{K::LogicalParent{element}}, true);
    }
    if (is<ParElem>(element)) return push_group(location, span, K{K::Par{}}, false, true);
    if (is<StrongElem>(element)) return text_attr(TextAttr::Strong, false);
    if (is<EmphElem>(element)) return text_attr(TextAttr::Emph, false);
    if (is<SuperElem>(element)) return text_attr(TextAttr::Super, true);
    if (is<SubElem>(element)) return text_attr(TextAttr::Sub, true);
    if (is<HighlightElem>(element)) return text_attr(TextAttr::Highlight, true);
    if (is<UnderlineElem>(element)) return text_attr(TextAttr::Underline, true);
    if (is<OverlineElem>(element)) return text_attr(TextAttr::Overline, true);
    if (is<StrikeElem>(element)) return text_attr(TextAttr::Strike, true);
    return figure_group_for(element, location);
}

}  // namespace quorel::pdf::tags
