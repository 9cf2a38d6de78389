// The table's header and footer: their records, constructors, set rules and
// field readers (the cells are in table_parts.cpp, the lines in table_lines.cpp).
#include "quorel/layout/grid/table_elems.hpp"

#include <utility>

#include "layout/grid/grid_args.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/layout/grid/grid_field_types.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(TableHeader)
QUOREL_DEFINE_ELEMENT(TableFooter)

using namespace grid_args;

DiagResult<Content> TableHeader::construct(PassContext&, Arguments& args) {
    TableHeader e;
    QTRY(construct_named_fields<TableHeader>(args, e));
    e.children = QTRY(cast_children<GridItemInput>(args, &cast_table_item));
    return make_content(std::move(e));
}
DiagResult<Styles> TableHeader::set(PassContext&, Arguments& args) {
    return named_set_rule<TableHeader>(args);
}

DiagResult<Content> TableFooter::construct(PassContext&, Arguments& args) {
    TableFooter e;
    QTRY(construct_named_fields<TableFooter>(args, e));
    e.children = QTRY(cast_children<GridItemInput>(args, &cast_table_item));
    return make_content(std::move(e));
}
DiagResult<Styles> TableFooter::set(PassContext&, Arguments& args) {
    return named_set_rule<TableFooter>(args);
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(TableFooter, "repeat");
QUOREL_FIELD_READER(TableHeader, "level");
QUOREL_FIELD_READER(TableHeader, "repeat");
}  // namespace quorel
