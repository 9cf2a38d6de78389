// The underline and overline elements: their records and capabilities (the
// strike and highlight are in strike_highlight.cpp, the decorations the show
// rules add in deco_lines.cpp).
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

// Realization locates every shown decoration, and each takes part in tagging.
const void* UnderlineElem::capability(CapabilityId id) {
    return locatable_tagged_capability(id);
}
const void* OverlineElem::capability(CapabilityId id) {
    return locatable_tagged_capability(id);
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
}  // namespace quorel
