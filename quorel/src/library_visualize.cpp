// The visualize section of the global scope: colours, gradients, tilings,
// strokes, images and shapes.

#include "library_sections.hpp"

#include "quorel/utils/shared_string.hpp"
#include "quorel/visualize/curve_elements.hpp"
#include "quorel/visualize/image/image_elem.hpp"
#include "quorel/visualize/shape_elements.hpp"

namespace quorel::library_sections {

// Binds the colour and paint types, then the image and shape elements, and last two deprecated
// names. Those two are defined by hand because define_element returns nothing, while a deprecation
// has to be set on the Binding that scope_define_value returns.
void define_visualize(Scope& scope) {
    define_type_values(scope, {NativeTypeId::color, NativeTypeId::gradient, NativeTypeId::tiling,
                               NativeTypeId::stroke});
    define_element<ImageElem>(scope, "image");
    define_element<LineElem>(scope, "line");
    define_element<RectElem>(scope, "rect");
    define_element<SquareElem>(scope, "square");
    define_element<EllipseElem>(scope, "ellipse");
    define_element<CircleElem>(scope, "circle");
    define_element<PolygonElem>(scope, "polygon");
    define_element<CurveElem>(scope, "curve");
    Binding& path = scope_define_value(
        scope, "path", Value(Function{FunctionRepr(&PathElem::record()), NodeSpan::detached()}));
    // Set before the next name is defined, so the reference is not used after the scope has grown.
    path.deprecation = Deprecation{SharedString(kPathDeprecation), std::nullopt};
    // A second name for the tiling type already bound above: both names hold the same native type,
    // and only this one carries a deprecation.
    Binding& pattern =
        scope_define_value(scope, "pattern", Value(Type(native_type(NativeTypeId::tiling))));
    pattern.deprecation =
        Deprecation{SharedString("the name `pattern` is deprecated, use `tiling` instead"),
                    SharedString("0.15.0")};
}

}  // namespace quorel::library_sections
