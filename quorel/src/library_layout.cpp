// The layout section of the global scope: the geometry types, the layout
// elements and the measuring functions.

#include "library_sections.hpp"

#include "quorel/layout/align_element.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/grid/grid_elems.hpp"
#include "quorel/layout/hide_element.hpp"
#include "quorel/layout/measure.hpp"
#include "quorel/layout/pad_element.hpp"
#include "quorel/layout/page.hpp"
#include "quorel/layout/pagebreak.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/layout/stack_element.hpp"
#include "quorel/layout/transform_elements.hpp"
#include "quorel/query/layout_function.hpp"

namespace quorel::library_sections {

// Fills the scope it is given with the geometry types, then a constructor for each layout element,
// then the two functions that work with sizes. The string in an element line is the name documents
// call; the class only supplies the record behind it, so renaming the class leaves documents alone
// while changing the string breaks them. The calls run from top to bottom and each adds to the
// same scope, so their sequence is the order in which the names arrive there.
void define_layout(Scope& scope) {
    define_types(scope, {NativeTypeId::length, NativeTypeId::angle, NativeTypeId::ratio,
                         NativeTypeId::relative, NativeTypeId::fraction, NativeTypeId::direction,
                         NativeTypeId::alignment});
    // The elements in their scope order; the others arrive between them.
    define_element<PageElem>(scope, "page");
    define_element<PagebreakElem>(scope, "pagebreak");
    define_element<VElem>(scope, "v");
    define_element<HElem>(scope, "h");
    define_element<BoxElem>(scope, "box");
    define_element<BlockElem>(scope, "block");
    define_element<StackElem>(scope, "stack");
    define_element<GridElem>(scope, "grid");
    define_element<ColumnsElem>(scope, "columns");
    define_element<ColbreakElem>(scope, "colbreak");
    define_element<PlaceElem>(scope, "place");
    define_element<AlignElem>(scope, "align");
    define_element<PadElem>(scope, "pad");
    define_element<RepeatElem>(scope, "repeat");
    define_element<MoveElem>(scope, "move");
    define_element<ScaleElem>(scope, "scale");
    define_element<RotateElem>(scope, "rotate");
    define_element<SkewElem>(scope, "skew");
    define_element<HideElem>(scope, "hide");
    // Last in the section.
    scope_define_native_func(scope, measure_record());
    // No name is passed for these two, unlike the elements above, so the name a document uses
    // cannot be changed on this line.
    scope_define_native_func(scope, layout_function_record());
}

}  // namespace quorel::library_sections
