// The grid's cells, header and footer: their records, constructors and set
// rules (the grid itself is in grid_elems.cpp, its lines in grid_lines.cpp).
#include "quorel/layout/grid/grid_elems.hpp"

#include <string>
#include <type_traits>
#include <utility>

#include "layout/grid/grid_args.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/grid/cellgrid_resolve.hpp"
#include "quorel/layout/grid/grid_field_types.hpp"
#include "quorel/layout/grid/table_elems.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(GridCell)
QUOREL_DEFINE_ELEMENT(GridHeader)
QUOREL_DEFINE_ELEMENT(GridFooter)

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

// --- Header and footer ---------------------------------------------------------------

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
QUOREL_FIELD_READER(GridCell, "align");
QUOREL_FIELD_READER(GridCell, "breakable");
QUOREL_FIELD_READER(GridCell, "colspan");
QUOREL_FIELD_READER(GridCell, "fill");
QUOREL_FIELD_READER(GridCell, "inset");
QUOREL_FIELD_READER(GridCell, "rowspan");
QUOREL_FIELD_READER(GridCell, "stroke");
QUOREL_FIELD_READER(GridCell, "x");
QUOREL_FIELD_READER(GridCell, "y");
QUOREL_FIELD_READER(GridFooter, "repeat");
QUOREL_FIELD_READER(GridHeader, "level");
QUOREL_FIELD_READER(GridHeader, "repeat");
QUOREL_STYLE_READER(GridCell, "align");
QUOREL_STYLE_READER(GridCell, "inset");
}  // namespace quorel
