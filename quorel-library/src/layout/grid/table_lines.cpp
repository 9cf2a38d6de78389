// The table's horizontal and vertical lines: their records, constructors, set
// rules and field readers (the cells, header and footer are in table_parts.cpp).
#include "quorel/layout/grid/table_elems.hpp"

#include <utility>

#include "layout/grid/grid_args.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/layout/grid/grid_field_types.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(TableHLine)
QUOREL_DEFINE_ELEMENT(TableVLine)

using namespace grid_args;

DiagResult<Content> TableHLine::construct(PassContext&, Arguments& args) {
    TableHLine e;
    QTRY(construct_named_fields<TableHLine>(args, e));
    return make_content(std::move(e));
}
DiagResult<Styles> TableHLine::set(PassContext&, Arguments& args) {
    return named_set_rule<TableHLine>(args);
}

DiagResult<Content> TableVLine::construct(PassContext&, Arguments& args) {
    TableVLine e;
    QTRY(construct_named_fields<TableVLine>(args, e));
    return make_content(std::move(e));
}
DiagResult<Styles> TableVLine::set(PassContext&, Arguments& args) {
    return named_set_rule<TableVLine>(args);
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(TableHLine, "end");
QUOREL_FIELD_READER(TableHLine, "position");
QUOREL_FIELD_READER(TableHLine, "start");
QUOREL_FIELD_READER(TableHLine, "stroke");
QUOREL_FIELD_READER(TableHLine, "y");
QUOREL_FIELD_READER(TableVLine, "end");
QUOREL_FIELD_READER(TableVLine, "position");
QUOREL_FIELD_READER(TableVLine, "start");
QUOREL_FIELD_READER(TableVLine, "stroke");
QUOREL_FIELD_READER(TableVLine, "x");
}  // namespace quorel
