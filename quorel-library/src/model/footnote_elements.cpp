#include "quorel/model/footnote_elements.hpp"

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/label.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/visualize/shape_elements.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(FootnoteElem)
QUOREL_DEFINE_ELEMENT(FootnoteEntryElem)

const void* FootnoteElem::capability(CapabilityId id) {
    if (id == capability::locatable) return &marker_capability;
    return nullptr;
}

bool footnote_is_reference(const FootnoteElem& note) {
    return note.body.is<Label>();
}

const Content& default_footnote_separator() {
    static const Content separator = [] {
        LineElem line;
        line.length = Relative::from_ratio(Ratio::from(0.3));
        Stroke stroke;
        stroke.thickness = Smart<Length>::of(Length::pt(0.5));
        line.stroke = stroke;
        return make_content(std::move(line));
    }();
    return separator;
}

}  // namespace quorel
