#include "quorel/math/equation.hpp"

#include "quorel/foundations/element_define.hpp"
#include "quorel/text/field_types.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(EquationElem)
QUOREL_DEFINE_ELEMENT(LrElem)
QUOREL_DEFINE_ELEMENT(AttachElem)
QUOREL_DEFINE_ELEMENT(PrimesElem)
QUOREL_DEFINE_ELEMENT(FracElem)
QUOREL_DEFINE_ELEMENT(RootElem)

}  // namespace quorel
