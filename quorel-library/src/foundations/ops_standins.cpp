// The stroke, text and alignment values of the operators, forwarded to their own code.
#include "quorel/foundations/ops_standins.hpp"

#include "quorel/layout/geometry_scope.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

Value stroke_into_value(StrokePaint paint, Length thickness) {
    Stroke stroke;
    stroke.paint = Smart<Paint>::of(std::move(paint));
    stroke.thickness = Smart<Length>::of(thickness);
    return stroke_into_value(std::move(stroke));
}

Value alignment_into_value(Alignment alignment) {
    return alignment_value(alignment);
}

std::optional<Alignment> value_alignment(const Value& value) {
    return alignment_of(value);
}

}  // namespace quorel
