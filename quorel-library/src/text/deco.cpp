// The decoration elements: their records and capabilities (the decorations
// their show rules add are in deco_lines.cpp).
#include "quorel/text/deco.hpp"

#include <utility>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/layout/sides_fields.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/visualize/shape_field_types.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(UnderlineElem)
QUOREL_DEFINE_ELEMENT(OverlineElem)
QUOREL_DEFINE_ELEMENT(StrikeElem)
QUOREL_DEFINE_ELEMENT(HighlightElem)

namespace {

// Realization locates every shown decoration, and each takes part in tagging.
const void* locatable_and_tagged(CapabilityId id) {
    if (id == capability::locatable || id == capability::tag_bearing) return &marker_capability;
    return nullptr;
}

}  // namespace

const void* UnderlineElem::capability(CapabilityId id) {
    return locatable_and_tagged(id);
}
const void* OverlineElem::capability(CapabilityId id) {
    return locatable_and_tagged(id);
}
const void* StrikeElem::capability(CapabilityId id) {
    return locatable_and_tagged(id);
}
const void* HighlightElem::capability(CapabilityId id) {
    return locatable_and_tagged(id);
}

Paint default_highlight_fill() {
    static const Paint fill(Color::rgb(1.0f, 253.0f / 255.0f, 17.0f / 255.0f, 161.0f / 255.0f));
    return fill;
}

}  // namespace quorel

// The field readers of the decorations (deco_lines.cpp).
namespace quorel {
QUOREL_FIELD_READER(UnderlineElem, "background");
QUOREL_FIELD_READER(UnderlineElem, "evade");
QUOREL_FIELD_READER(UnderlineElem, "extent");
QUOREL_FIELD_READER(UnderlineElem, "offset");
QUOREL_FIELD_READER(UnderlineElem, "stroke");
QUOREL_FIELD_READER(OverlineElem, "background");
QUOREL_FIELD_READER(OverlineElem, "evade");
QUOREL_FIELD_READER(OverlineElem, "extent");
QUOREL_FIELD_READER(OverlineElem, "offset");
QUOREL_FIELD_READER(OverlineElem, "stroke");
QUOREL_FIELD_READER(StrikeElem, "background");
QUOREL_FIELD_READER(StrikeElem, "extent");
QUOREL_FIELD_READER(StrikeElem, "offset");
QUOREL_FIELD_READER(StrikeElem, "stroke");
QUOREL_FIELD_READER(HighlightElem, "bottom-edge");
QUOREL_FIELD_READER(HighlightElem, "extent");
QUOREL_FIELD_READER(HighlightElem, "fill");
QUOREL_FIELD_READER(HighlightElem, "radius");
QUOREL_FIELD_READER(HighlightElem, "stroke");
QUOREL_FIELD_READER(HighlightElem, "top-edge");
}  // namespace quorel
