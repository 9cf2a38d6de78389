#include "quorel/model/footnote_elements.hpp"

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/label.hpp"
#include "quorel/query/counter.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/visualize/shape_elements.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(FootnoteElem)
QUOREL_DEFINE_ELEMENT(FootnoteEntryElem)
QUOREL_DEFINE_ELEMENT(FootnoteMarkerElem)

namespace {

// A note of its own steps the footnote counter; one standing for another
// footnote by label does not.
std::optional<CounterUpdate> footnote_counter_update(const Content& content) {
    if (footnote_is_reference(*content_as<FootnoteElem>(content))) return std::nullopt;
    return CounterUpdate::step(1);
}
constexpr CountableCapability footnote_countable{&footnote_counter_update};

}  // namespace

const void* FootnoteElem::capability(CapabilityId id) {
    if (id == capability::locatable) return &marker_capability;
    if (id == capability::countable) return &footnote_countable;
    return nullptr;
}

DiagResult<Content> FootnoteMarkerElem::construct(PassContext&, Arguments&) {
    return make_content(FootnoteMarkerElem{});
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
