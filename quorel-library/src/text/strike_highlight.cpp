// The strike and highlight elements: their records, capabilities and the
// highlight's default fill (the decorations the show rules add are in
// deco_lines.cpp).
#include "quorel/text/deco.hpp"

#include <utility>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/layout/sides_fields.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/visualize/shape_field_types.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(StrikeElem)
QUOREL_DEFINE_ELEMENT(HighlightElem)

// Realization locates every shown decoration, and each takes part in tagging.
const void* StrikeElem::capability(CapabilityId id) {
    return locatable_tagged_capability(id);
}
const void* HighlightElem::capability(CapabilityId id) {
    return locatable_tagged_capability(id);
}

Paint default_highlight_fill() {
    static const Paint fill(Color::rgb(1.0f, 253.0f / 255.0f, 17.0f / 255.0f, 161.0f / 255.0f));
    return fill;
}

}  // namespace quorel

// The field readers of the decorations (deco_lines.cpp).
namespace quorel {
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
