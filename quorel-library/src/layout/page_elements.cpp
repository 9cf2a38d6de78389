/*
 * Expands the element definition for PagebreakElem and holds nothing else.
 */
#include "quorel/layout/page_elements.hpp"

#include "quorel/foundations/element_define.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(PagebreakElem)

}  // namespace quorel
