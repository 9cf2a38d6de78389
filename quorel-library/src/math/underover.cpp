/*
 * Defines the elements for lines, braces, brackets, parentheses and shells drawn under or over
 * math. All of them answer capability queries through the shared math marker lookup. Those other
 * than the two plain lines also have an annotation, which is resolved through one template.
 */
#include "quorel/math/underover.hpp"

#include "quorel/foundations/element_define.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/visualize/shape_field_types.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(math::UnderlineElem)
QUOREL_DEFINE_ELEMENT(math::OverlineElem)

const void* math::UnderlineElem::capability(CapabilityId id) {
    return math_marker_capability(id);
}
const void* math::OverlineElem::capability(CapabilityId id) {
    return math_marker_capability(id);
}

// The body is in a source file, so other files can link only against the instantiations that the
// macro below requests.
template <class E>
std::optional<Content> math_annotation(const E& element, const StyleChain& styles) {
    return resolved_field<E, element_field_id<E>("annotation")>(element, styles);
}

// Used after the template, whose definition must be visible where it is instantiated explicitly. A
// new annotated element needs just one more use of the macro.
#define QUOREL_MATH_ANNOTATED_DEFINE(Type)          \
    QUOREL_DEFINE_ELEMENT(Type)                     \
    const void* Type::capability(CapabilityId id) { \
        return math_marker_capability(id);          \
    }                                               \
    template std::optional<Content> math_annotation<Type>(const Type&, const StyleChain&);

QUOREL_MATH_ANNOTATED_DEFINE(UnderbraceElem)
QUOREL_MATH_ANNOTATED_DEFINE(OverbraceElem)
QUOREL_MATH_ANNOTATED_DEFINE(UnderbracketElem)
QUOREL_MATH_ANNOTATED_DEFINE(OverbracketElem)
QUOREL_MATH_ANNOTATED_DEFINE(UnderparenElem)
QUOREL_MATH_ANNOTATED_DEFINE(OverparenElem)
QUOREL_MATH_ANNOTATED_DEFINE(UndershellElem)
QUOREL_MATH_ANNOTATED_DEFINE(OvershellElem)

#undef QUOREL_MATH_ANNOTATED_DEFINE

}  // namespace quorel
