#pragma once
// `pdf-marker-tag`: an internal element around content whose structural role
// its layout does not show (an outline's entries, a bibliography and its
// entries, the parts of list and term items, footnote markers). It shows as
// its body; accessibility tagging reads the kind from the laid-out frames.
#include <cstdint>
#include <string>
#include <tuple>

#include "quorel/foundations/element.hpp"

namespace quorel {

struct StyleChain;

// One byte: a bibliography keeps its flag (whether its entries carry labels)
// as 0 or 1; 3 is not used.
enum class PdfMarkerTagKind : uint8_t {
    Bibliography = 0,
    LabelledBibliography = 1,
    OutlineBody = 2,
    BibEntry = 4,
    ListItemLabel = 5,
    ListItemBody = 6,
    TermsItemLabel = 7,
    TermsItemBody = 8,
    Label = 9,
};

inline PdfMarkerTagKind bibliography_marker_kind(bool labelled) {
    return labelled ? PdfMarkerTagKind::LabelledBibliography : PdfMarkerTagKind::Bibliography;
}
// The variant's name; a bibliography's with its flag: "Bibliography(true)".
std::string pdf_marker_kind_debug(PdfMarkerTagKind kind);

struct PdfMarkerTag {
    static constexpr ElementInfo info{"pdf-marker-tag", "Pdf Marker Tag",
                                      "Used to delimit content for tagged PDF.", "PdfMarkerTag"};
    static constexpr bool internal = true;
    PdfMarkerTagKind kind = PdfMarkerTagKind::Label;
    Content body;
    static constexpr auto fields() {
        return std::tuple{
            internal_field<&PdfMarkerTag::kind>("kind"),
            field<&PdfMarkerTag::body>("body", "The content to tag.",
                                       field_flag::positional | field_flag::required)};
    }
    // The kind (a bibliography's flag included) and the body.
    static bool eq(const Content& a, const Content& b);
    // Tag-bearing: the tagger reads the kind from the frames.
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// A new marker of the kind around the content, which moves in unchanged;
// the result carries the content's span.
Content pdf_marker(Content body, PdfMarkerTagKind kind);

inline Content mark_outline_body(Content body) {
    return pdf_marker(std::move(body), PdfMarkerTagKind::OutlineBody);
}
inline Content mark_bibliography(Content body, bool labelled) {
    return pdf_marker(std::move(body), bibliography_marker_kind(labelled));
}
inline Content mark_bib_entry(Content body) {
    return pdf_marker(std::move(body), PdfMarkerTagKind::BibEntry);
}
// The label of a list, enumeration or bibliography item.
inline Content mark_list_item_part(Content body) {
    return pdf_marker(std::move(body), PdfMarkerTagKind::ListItemLabel);
}
inline Content mark_list_item_body(Content body) {
    return pdf_marker(std::move(body), PdfMarkerTagKind::ListItemBody);
}
inline Content mark_terms_item_label(Content body) {
    return pdf_marker(std::move(body), PdfMarkerTagKind::TermsItemLabel);
}
inline Content mark_terms_item_body(Content body) {
    return pdf_marker(std::move(body), PdfMarkerTagKind::TermsItemBody);
}
// A footnote's marker, in the text and in the entry.
inline Content mark_label(Content body) {
    return pdf_marker(std::move(body), PdfMarkerTagKind::Label);
}

// Its paged show rule: the body.
DiagResult<Content> show_pdf_marker_tag(const Content& content, PassContext& engine,
                                        const StyleChain& styles);

}  // namespace quorel
