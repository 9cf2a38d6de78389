// The group each element kind opens at its start tag; those of figures, images,
// formulas, tables and grids in build_figure_groups.cpp.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/grid/grid_elems.hpp"
#include "quorel/layout/grid/table_elems.hpp"
#include "quorel/layout/hide_element.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/model/figure.hpp"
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
#include "quorel/visualize/image/image_elem.hpp"
#include "tags/reads.hpp"
#include "tags/tree/builder.hpp"
#include "util.hpp"

namespace quorel::pdf::tags {

namespace {

// The list numbering values of a list group.
constexpr uint8_t kNumberingNone = 0;
// Given to bullet lists; terms lists and unlabelled bibliographies take kNumberingNone.
constexpr uint8_t kNumberingCircle = 2;
// Shared by enumerations and labelled bibliographies.
constexpr uint8_t kNumberingDecimal = 4;

using TK = TaggedKind;

// The fields of an element already known to be of kind E.
template <class E>
const E& fields_of(const Content& content) {
    // Unchecked, so it may be called only after tagged_kind has named the kind that belongs to E.
    return static_cast<const ElementBox<E>*>(content.header())->fields;
}

// The records of the kinds that open a group, in a table made once and
// only read afterwards: open addressing by the record's address, with room
// to spare so that a kind without a group meets an empty slot at once.
class KindTable {
  public:
    // A kind must be added here to open a group: one left out is found as other, and its branch in
    // group_for or figure_group_for is never taken.
    KindTable() {
        add(HideElem::record(), TK::hide);
        add(RepeatElem::record(), TK::repeat);
        add(ArtifactElem::record(), TK::artifact);
        add(PdfMarkerTag::record(), TK::marker);
        add(LinkMarkerElem::record(), TK::link_marker);
        add(TitleElem::record(), TK::title);
        add(OutlineEntryElem::record(), TK::outline_entry);
        add(ListElem::record(), TK::list);
        add(EnumElem::record(), TK::enum_list);
        add(TermsElem::record(), TK::terms);
        add(HeadingElem::record(), TK::heading);
        add(FootnoteElem::record(), TK::footnote);
        add(FootnoteEntryElem::record(), TK::footnote_entry);
        add(QuoteElem::record(), TK::quote);
        add(RawElem::record(), TK::raw);
        add(RawLineElem::record(), TK::raw_line);
        add(PlaceElem::record(), TK::place);
        add(ParElem::record(), TK::par);
        add(StrongElem::record(), TK::strong);
        add(EmphElem::record(), TK::emph);
        add(SuperElem::record(), TK::super);
        add(SubElem::record(), TK::sub);
        add(HighlightElem::record(), TK::highlight);
        add(UnderlineElem::record(), TK::underline);
        add(OverlineElem::record(), TK::overline);
        add(StrikeElem::record(), TK::strike);
        add(FigureElem::record(), TK::figure);
        add(FigureCaptionElem::record(), TK::caption);
        add(ImageElem::record(), TK::image);
        add(EquationElem::record(), TK::equation);
        add(TableElem::record(), TK::table);
        add(TableCell::record(), TK::table_cell);
        add(GridElem::record(), TK::grid);
        add(GridCell::record(), TK::grid_cell);
    }
    // Starts at the record's own slot and steps on, from slot 127 back to 0, until it meets the
    // record or an empty slot. Entries are never removed, so an empty slot proves the record is
    // absent. A null record equals the first empty slot and comes out as other too.
    TaggedKind find(const ElementRecord* record) const {
        for (std::size_t at = slot_of(record);; at = (at + 1) % kSlots) {
            if (slots_[at].record == record) return slots_[at].kind;
            if (!slots_[at].record) return TK::other;
        }
    }

  private:
    // Must stay above the number of kinds added, 34 at present: in a full table the search for an
    // unknown record would never end.
    static constexpr std::size_t kSlots = 128;
    struct Slot {
        const ElementRecord* record = nullptr;
        TaggedKind kind = TK::other;
    };
    // Mixes two ranges of the address bits, dropping the lowest four, which differ little between
    // aligned objects. Address 0x12340 gives 0x1234 ^ 0x24 = 0x1210, and modulo 128 that is slot
    // 16. Records that share a slot are told apart by the stepping in find.
    static std::size_t slot_of(const ElementRecord* record) {
        const auto bits = reinterpret_cast<std::uintptr_t>(record);
        return std::size_t((bits >> 4) ^ (bits >> 11)) % kSlots;
    }
    // Steps in the same way as find, and has to, or an entry could end up where the search does
    // not reach it.
    void add(const ElementRecord& record, TaggedKind kind) {
        std::size_t at = slot_of(&record);
        while (slots_[at].record) at = (at + 1) % kSlots;
        slots_[at] = {&record, kind};
    }
    // The braces start the slots with null records, the mark of an empty slot for both add and
    // find.
    std::array<Slot, kSlots> slots_{};
};

}  // namespace

// Gives other for a record that opens no group by its kind. The table is a function-local static,
// so the language builds it once even when several threads make the first call together.
TaggedKind tagged_kind(const ElementRecord* record) {
    // Each kind's record is defined in a unit of its own: found here by its
    // address, not asked of every kind at every tag.
    static const KindTable kinds;
    return kinds.find(record);
}

// Chooses and opens the group for a start tag. An empty result is no error: the element opens
// nothing, visit_start_tag repeats the current group, and its end tag will find no stack entry.
// The kinds exclude one another, so the order of the tests does not affect the result. What is
// left at the end goes to figure_group_for.
DiagResult<std::optional<GroupId>> TreeBuilder::group_for(const Content& element, Location location,
                                                          const ElementRecord* record,
                                                          NodeSpan span) {
    const TaggedKind of = tagged_kind(record);
    using K = GroupKind;
    auto push = [&](auto kind) {
        return std::optional<GroupId>(push_group_of(location, span, std::move(kind)));
    };
    // The tag is made first, since the group stores its id.
    auto standard = [&](StructureKind kind) {
        return push(K::Standard{std::nullopt, new_tag(kind)});
    };
    // With keep, the group holds on to the element so that its fields can still be read later;
    // strong and emph go without it.
    auto text_attr = [&](TextAttr attr, bool keep) {
        return push(K::TextAttr{attr, keep ? std::optional<Content>(element) : std::nullopt});
    };

    if (of == TK::hide || of == TK::repeat) return push(K::Artifact{});
    if (of == TK::artifact) {
        // An artifact with no kind set counts as Other. The cast carries the bare number over, so
        // the two enums must list their kinds in the same order.
        const ArtifactKind* kind = fields_of<ArtifactElem>(element).kind.get_if();
        return push(K::Artifact{kind ? pdfw::ArtifactKind(*kind) : pdfw::ArtifactKind::Other});
    }
    if (of == TK::marker) {
        const PdfMarkerTag* marker = &fields_of<PdfMarkerTag>(element);
        // Markers carry no content kind of their own, so the group follows from the marker's
        // value. Both bibliography markers open a list and differ in the numbering alone.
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
        // Reached just by a marker value outside the cases above, which then opens no group.
        return std::nullopt;
    }
    if (of == TK::link_marker) return push(K::Link{std::nullopt, element});
    if (of == TK::title) return standard(StructureKind::Title);
    if (of == TK::outline_entry) return push(K::OutlineEntry{std::nullopt, element});
    if (of == TK::list) return push(K::List{kNumberingCircle, std::nullopt, state_.lists.push({})});
    if (of == TK::enum_list)
        return push(K::List{kNumberingDecimal, std::nullopt, state_.lists.push({})});
    if (of == TK::terms) return push(K::List{kNumberingNone, std::nullopt, state_.lists.push({})});
    if (of == TK::heading) {
        // The level of 1 in the new tag is a placeholder, replaced on the next line.
        const HeadingElem* heading = &fields_of<HeadingElem>(element);
        StructureTag tag{StructureKind::Heading, 1, std::nullopt, {}};
        // Resolved against an empty style chain, as the walk has no styles at hand. The level is
        // capped before it is narrowed: 70000 becomes 65535, where a bare conversion to 16 bits
        // would give 4464.
        tag.heading_level =
            uint16_t(std::min<uint64_t>(heading_resolved_level(*heading, StyleChain{}), 65535));
        tag.title = content_plain_text(heading->body);
        // The error is collected, not returned, so the walk goes on, the heading still gets its
        // group and further headings can be reported in the same run. The title is empty when the
        // body yields no plain text; a context expression in the body picks the message with
        // hints.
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
        // The tag is moved away here, so its title has to be checked before this line.
        return push(K::Standard{std::nullopt, append_tag(state_.groups, std::move(tag))});
    }
    if (of == TK::footnote) return push_group(location, span, K{K::LogicalParent{element}}, true);
    if (of == TK::footnote_entry) return standard(StructureKind::Note);
    if (of == TK::quote)
        return standard(quote_block(element) ? StructureKind::BlockQuote : StructureKind::Quote);
    if (of == TK::raw) {
        // Block code opens a CodeBlock group, which its lines look for below; inline code gets a
        // plain Code tag.
        if (raw_block(element)) return push(K::CodeBlock{});
        return standard(StructureKind::Code);
    }
    if (of == TK::raw_line) {
        // A line counts only when the block is the innermost group. Lines of inline code find
        // none, open nothing, and their text stays in the surrounding group.
        if (!innermost_group_kind().is<K::CodeBlock>()) return std::nullopt;
        return push(K::CodeBlockLine{});
    }
    if (of == TK::place) {
        // Without float, the placed content opens no group and stays part of what surrounds it; a
        // floating one becomes a logical parent like a footnote.
        if (!place_float(element)) return std::nullopt;
        return push_group(location, span, K{K::LogicalParent{element}}, true);
    }
    if (of == TK::par) return push_group(location, span, K{K::Par{}}, false, true);
    if (of == TK::strong) return text_attr(TextAttr::Strong, false);
    if (of == TK::emph) return text_attr(TextAttr::Emph, false);
    if (of == TK::super) return text_attr(TextAttr::Super, true);
    if (of == TK::sub) return text_attr(TextAttr::Sub, true);
    if (of == TK::highlight) return text_attr(TextAttr::Highlight, true);
    if (of == TK::underline) return text_attr(TextAttr::Underline, true);
    if (of == TK::overline) return text_attr(TextAttr::Overline, true);
    if (of == TK::strike) return text_attr(TextAttr::Strike, true);
    // Receives the figure, table and grid kinds and also other, for which it returns no group.
    return figure_group_for(element, location, span, of);
}

}  // namespace quorel::pdf::tags
