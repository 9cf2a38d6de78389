// The structure elements that markup builds.
#include "quorel/model/markup_elements.hpp"

#include "quorel/foundations/element_define.hpp"
#include "quorel/query/counter.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(StrongElem)
QUOREL_DEFINE_ELEMENT(EmphElem)
QUOREL_DEFINE_ELEMENT(ListItem)
QUOREL_DEFINE_ELEMENT(EnumItem)
QUOREL_DEFINE_ELEMENT(TermItem)

const void* StrongElem::capability(CapabilityId id) {
    return locatable_tagged_capability(id);
}
// Strong and emph go through the combined locatable and tagged lookup, while the three item
// elements below use the tagged one alone. Which helper is called decides what an element answers
// to, so giving an item a further capability means changing the helper here.
const void* EmphElem::capability(CapabilityId id) {
    return locatable_tagged_capability(id);
}
const void* ListItem::capability(CapabilityId id) {
    return tagged_capability(id);
}
const void* EnumItem::capability(CapabilityId id) {
    return tagged_capability(id);
}
const void* TermItem::capability(CapabilityId id) {
    return tagged_capability(id);
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(StrongElem, "delta");
}  // namespace quorel
