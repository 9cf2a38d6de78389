// The record of box and the box's field readers that other files call.
#include "quorel/foundations/element_define.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/container_field_types.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(BoxElem)

QUOREL_FIELD_READER(BoxElem, "baseline");
QUOREL_FIELD_READER(BoxElem, "body");
QUOREL_FIELD_READER(BoxElem, "clip");
QUOREL_FIELD_READER(BoxElem, "fill");
QUOREL_FIELD_READER(BoxElem, "height");
QUOREL_FIELD_READER(BoxElem, "inset");
QUOREL_FIELD_READER(BoxElem, "outset");
QUOREL_FIELD_READER(BoxElem, "radius");
QUOREL_FIELD_READER(BoxElem, "stroke");
QUOREL_FIELD_READER(BoxElem, "width");

}  // namespace quorel
