/*
 * Tags content with a marker kind for the PDF structure while leaving what is shown unchanged.
 * pdf_marker puts a body and a kind into one element under the body's span, and the show function
 * hands that body back. The kind also takes part in comparison, so equal bodies with different
 * markers stay different.
 */
#include "quorel/pdf/marker_tag.hpp"

#include <utility>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

// The two bibliography kinds print as one name with a flag that tells whether it is labelled.
std::string pdf_marker_kind_debug(PdfMarkerTagKind kind) {
    switch (kind) {
        case PdfMarkerTagKind::Bibliography:
            return "Bibliography(false)";
        case PdfMarkerTagKind::LabelledBibliography:
            return "Bibliography(true)";
        case PdfMarkerTagKind::OutlineBody:
            return "OutlineBody";
        case PdfMarkerTagKind::BibEntry:
            return "BibEntry";
        case PdfMarkerTagKind::ListItemLabel:
            return "ListItemLabel";
        case PdfMarkerTagKind::ListItemBody:
            return "ListItemBody";
        case PdfMarkerTagKind::TermsItemLabel:
            return "TermsItemLabel";
        case PdfMarkerTagKind::TermsItemBody:
            return "TermsItemBody";
        case PdfMarkerTagKind::Label:
            return "Label";
    }
    // Reached when kind holds a value outside the enumerators above.
    return "Label";
}

template <>
struct FieldOps<PdfMarkerTagKind> {
    static void hash(Hasher128& h, PdfMarkerTagKind v) { h.write_u8(static_cast<uint8_t>(v)); }
    static bool eq(PdfMarkerTagKind a, PdfMarkerTagKind b) { return a == b; }
    static void debug(std::string& out, PdfMarkerTagKind v) { out += pdf_marker_kind_debug(v); }
};

QUOREL_DEFINE_ELEMENT(PdfMarkerTag)

const void* PdfMarkerTag::capability(CapabilityId id) {
    return tagged_capability(id);
}

// Both arguments must hold a PdfMarkerTag, as the casts are dereferenced unchecked. Differing
// kinds settle the result before the bodies are compared.
bool PdfMarkerTag::eq(const Content& a, const Content& b) {
    const PdfMarkerTag& x = *content_as<PdfMarkerTag>(a);
    const PdfMarkerTag& y = *content_as<PdfMarkerTag>(b);
    return x.kind == y.kind && content_eq(x.body, y.body);
}

Content pdf_marker(Content body, PdfMarkerTagKind kind) {
    // Must come before the body is moved into the tag.
    const NodeSpan span = body.span();
    Content content = make_content(PdfMarkerTag{kind, std::move(body)});
    content.set_span(span);
    return content;
}

DiagResult<Content> show_pdf_marker_tag(const Content& content, PassContext&, const StyleChain&) {
    return content_as<PdfMarkerTag>(content)->body;
}

}  // namespace quorel
