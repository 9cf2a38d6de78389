// The grid's horizontal and vertical lines: their records, constructors, set
// rules and field readers (the cells, header and footer are in grid_parts.cpp).
#include "quorel/layout/grid/grid_elems.hpp"

#include <utility>

#include "layout/grid/grid_args.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/layout/grid/grid_field_types.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(GridHLine)
QUOREL_DEFINE_ELEMENT(GridVLine)

using namespace grid_args;

DiagResult<Content> GridHLine::construct(PassContext&, Arguments& args) {
    GridHLine e;
    QTRY(construct_named_fields<GridHLine>(args, e));
    return make_content(std::move(e));
}
DiagResult<Styles> GridHLine::set(PassContext&, Arguments& args) {
    return named_set_rule<GridHLine>(args);
}

DiagResult<Content> GridVLine::construct(PassContext&, Arguments& args) {
    GridVLine e;
    QTRY(construct_named_fields<GridVLine>(args, e));
    return make_content(std::move(e));
}
DiagResult<Styles> GridVLine::set(PassContext&, Arguments& args) {
    return named_set_rule<GridVLine>(args);
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(GridHLine, "end");
QUOREL_FIELD_READER(GridHLine, "position");
QUOREL_FIELD_READER(GridHLine, "start");
QUOREL_FIELD_READER(GridHLine, "stroke");
QUOREL_FIELD_READER(GridHLine, "y");
QUOREL_FIELD_READER(GridVLine, "end");
QUOREL_FIELD_READER(GridVLine, "position");
QUOREL_FIELD_READER(GridVLine, "start");
QUOREL_FIELD_READER(GridVLine, "stroke");
QUOREL_FIELD_READER(GridVLine, "x");
}  // namespace quorel
