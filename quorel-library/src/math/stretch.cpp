/*
 * Defines the stretch element, passes its capability queries to the shared math marker lookup, and
 * resolves its `size` field against the element and the styles.
 */
#include "quorel/math/stretch.hpp"

#include "quorel/foundations/element_define.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/math/equation.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(StretchElem)

const void* StretchElem::capability(CapabilityId id) {
    return math_marker_capability(id);
}

Relative stretch_size(const StretchElem& stretch, const StyleChain& styles) {
    return resolved_field<StretchElem, element_field_id<StretchElem>("size")>(stretch, styles);
}

}  // namespace quorel
