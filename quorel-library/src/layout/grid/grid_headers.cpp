// The grid's header and footer: their records, constructors, set rules and
// field readers (the cells are in grid_parts.cpp, the lines in grid_lines.cpp).
#include "quorel/layout/grid/grid_elems.hpp"

#include <utility>

#include "layout/grid/grid_args.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/layout/grid/grid_field_types.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(GridHeader)
QUOREL_DEFINE_ELEMENT(GridFooter)

using namespace grid_args;

DiagResult<Content> GridHeader::construct(PassContext&, Arguments& args) {
    GridHeader e;
    QTRY(construct_named_fields<GridHeader>(args, e));
    e.children = QTRY(cast_children<GridItemInput>(args, &cast_grid_item));
    return make_content(std::move(e));
}
DiagResult<Styles> GridHeader::set(PassContext&, Arguments& args) {
    return named_set_rule<GridHeader>(args);
}

DiagResult<Content> GridFooter::construct(PassContext&, Arguments& args) {
    GridFooter e;
    QTRY(construct_named_fields<GridFooter>(args, e));
    e.children = QTRY(cast_children<GridItemInput>(args, &cast_grid_item));
    return make_content(std::move(e));
}
DiagResult<Styles> GridFooter::set(PassContext&, Arguments& args) {
    return named_set_rule<GridFooter>(args);
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(GridFooter, "repeat");
QUOREL_FIELD_READER(GridHeader, "level");
QUOREL_FIELD_READER(GridHeader, "repeat");
}  // namespace quorel
