// The records, constructors and set rules of the rectangle and square, and
// the fold of their strokes.
#include "quorel/visualize/shape_elements.hpp"

#include <utility>

#include "visualize/closed_shape_args.hpp"

namespace quorel {

// Rectangle and square are defined as separate elements, so each has its own styles even though
// both are built by the same templates.
QUOREL_DEFINE_ELEMENT(RectElem)
QUOREL_DEFINE_ELEMENT(SquareElem)

// --- Rectangle, square -----------------------------------------------------------

using closed_shapes::construct_closed;
using closed_shapes::set_closed;

// Only the element type is chosen here; reading the arguments and filling the fields is left to
// the shared template.
DiagResult<Content> RectElem::construct(PassContext&, Arguments& args) {
    return construct_closed<RectElem>(args);
}
DiagResult<Styles> RectElem::set(PassContext&, Arguments& args) {
    return set_closed<RectElem>(args);
}
DiagResult<Content> SquareElem::construct(PassContext&, Arguments& args) {
    return construct_closed<SquareElem>(args);
}
DiagResult<Styles> SquareElem::set(PassContext&, Arguments& args) {
    return set_closed<SquareElem>(args);
}

// Gives the fold of a rectangle's sides a plain function name. Both parameters have the same type,
// so a call with inner and outer swapped still compiles and folds the wrong way round.
RectStroke fold_rect_stroke_sides(RectStroke inner, RectStroke outer) {
    return StyleFold<RectStroke>::fold(std::move(inner), std::move(outer));
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(RectElem, "body");
QUOREL_FIELD_READER(RectElem, "fill");
QUOREL_FIELD_READER(RectElem, "height");
QUOREL_FIELD_READER(RectElem, "inset");
QUOREL_FIELD_READER(RectElem, "outset");
// The radius is read for these two shapes only; the ellipse and the circle have no such reader.
QUOREL_FIELD_READER(RectElem, "radius");
QUOREL_FIELD_READER(RectElem, "width");
QUOREL_FIELD_READER(SquareElem, "body");
QUOREL_FIELD_READER(SquareElem, "fill");
QUOREL_FIELD_READER(SquareElem, "height");
QUOREL_FIELD_READER(SquareElem, "inset");
QUOREL_FIELD_READER(SquareElem, "outset");
QUOREL_FIELD_READER(SquareElem, "radius");
QUOREL_FIELD_READER(SquareElem, "width");
// The stroke is read through the style reader, unlike the fields above.
QUOREL_STYLE_READER(RectElem, "stroke");
QUOREL_STYLE_READER(SquareElem, "stroke");
}  // namespace quorel
