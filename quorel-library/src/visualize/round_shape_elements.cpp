// The records, constructors and set rules of the ellipse and circle.
#include "quorel/visualize/shape_elements.hpp"

#include "visualize/closed_shape_args.hpp"

namespace quorel {

// The ellipse and the circle each get a record of their own, although the code that builds them is
// shared.
QUOREL_DEFINE_ELEMENT(EllipseElem)
QUOREL_DEFINE_ELEMENT(CircleElem)

// --- Ellipse, circle -------------------------------------------------------------

using closed_shapes::construct_closed;
using closed_shapes::set_closed;

// The pass context stays unnamed because the shared template needs only the arguments. The element
// type named here is all that sets this apart from the circle's version.
DiagResult<Content> EllipseElem::construct(PassContext&, Arguments& args) {
    return construct_closed<EllipseElem>(args);
}
// Yields styles where construct yields content, from the same kind of argument list.
DiagResult<Styles> EllipseElem::set(PassContext&, Arguments& args) {
    return set_closed<EllipseElem>(args);
}
DiagResult<Content> CircleElem::construct(PassContext&, Arguments& args) {
    return construct_closed<CircleElem>(args);
}
DiagResult<Styles> CircleElem::set(PassContext&, Arguments& args) {
    return set_closed<CircleElem>(args);
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
// Six fields of each shape go through the field reader. The stroke is the exception and has the
// style reader, further down.
QUOREL_FIELD_READER(CircleElem, "body");
QUOREL_FIELD_READER(CircleElem, "fill");
QUOREL_FIELD_READER(CircleElem, "height");
QUOREL_FIELD_READER(CircleElem, "inset");
QUOREL_FIELD_READER(CircleElem, "outset");
QUOREL_FIELD_READER(CircleElem, "width");
QUOREL_FIELD_READER(EllipseElem, "body");
QUOREL_FIELD_READER(EllipseElem, "fill");
QUOREL_FIELD_READER(EllipseElem, "height");
QUOREL_FIELD_READER(EllipseElem, "inset");
QUOREL_FIELD_READER(EllipseElem, "outset");
QUOREL_FIELD_READER(EllipseElem, "width");
QUOREL_STYLE_READER(CircleElem, "stroke");
QUOREL_STYLE_READER(EllipseElem, "stroke");
}  // namespace quorel
