// The grid's cells: their record, constructor and set rule (the grid itself is
// in grid_elems.cpp, its lines in grid_lines.cpp, its header and footer in
// grid_headers.cpp).
#include "quorel/layout/grid/grid_elems.hpp"

#include <string>
#include <utility>

#include "layout/grid/grid_args.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/layout/grid/grid_field_types.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(GridCell)

namespace {

using namespace grid_args;

// The cell's internal field, after its table.
constexpr FieldId kIsRepeated = element_detail::field_table<GridCell>.size();

}  // namespace

// --- Cell ----------------------------------------------------------------------------

DiagResult<Content> GridCell::construct(PassContext&, Arguments& args) {
    GridCell e;
    e.body = QTRY(expect_positional<FieldCast<Content>>(args, "body"));
    QTRY(construct_named_fields<GridCell>(args, e));
    e.is_repeated.set(false);
    return make_content(std::move(e));
}

void GridCell::debug(const Content& content, std::string& out) {
    debug_cell(*content_as<GridCell>(content), out);
}

DiagResult<Styles> GridCell::set(PassContext&, Arguments& args) {
    Styles styles = QTRY(named_set_rule<GridCell>(args));
    // A set rule never makes a cell a repeated one.
    push_style_property(styles, record(), kIsRepeated, false);
    return styles;
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(GridCell, "align");
QUOREL_FIELD_READER(GridCell, "breakable");
QUOREL_FIELD_READER(GridCell, "colspan");
QUOREL_FIELD_READER(GridCell, "fill");
QUOREL_FIELD_READER(GridCell, "inset");
QUOREL_FIELD_READER(GridCell, "rowspan");
QUOREL_FIELD_READER(GridCell, "stroke");
QUOREL_FIELD_READER(GridCell, "x");
QUOREL_FIELD_READER(GridCell, "y");
QUOREL_STYLE_READER(GridCell, "align");
QUOREL_STYLE_READER(GridCell, "inset");
}  // namespace quorel
