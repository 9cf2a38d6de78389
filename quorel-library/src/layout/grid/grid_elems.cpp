// The grid's record: constructor and set rule that read their named
// arguments in field order, the defaults of the whole family, the grid's
// scope and capabilities, and the track builders. The casts of children and
// line positions are in grid_casts.cpp; its cells, lines, header and footer
// in grid_parts.cpp.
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

// Joins the grid element to the argument, style and debug code it shares with its family.
// Construction and set rules go straight to templates instantiated with GridElem, while the other
// functions supply the defaults, the scope that names the part elements, and the capability
// lookup. Most defaults sit in function-local statics, so the first call builds the value and
// later calls return copies of it. The track setters at the end all go through one helper that
// takes a grid by value, changes one field and hands the grid back.
QUOREL_DEFINE_ELEMENT(GridElem)

// --- Defaults ----------------------------------------------------------------------

TrackSizings grid_default_tracks() {
    return TrackSizings{};
}
CellwiseInset grid_default_inset() {
    static const NoDestructor<CellwiseInset> value(CellwiseInset::of_value(SidesRel{}));
    return value.get();
}
CellwiseAlign grid_default_align() {
    static const NoDestructor<CellwiseAlign> value(
        CellwiseAlign::of_value(Smart<Alignment>::automatic()));
    return value.get();
}
CellwiseFill grid_default_fill() {
    // The empty optional is itself the value here: one "no paint" for the cells, not a missing
    // setting.
    static const NoDestructor<CellwiseFill> value(CellwiseFill::of_value(std::optional<Paint>()));
    return value.get();
}
CellwiseStroke grid_default_stroke() {
    static const NoDestructor<CellwiseStroke> value(CellwiseStroke::of_value(SidesSharedStroke{}));
    return value.get();
}
SidesSharedStroke grid_cell_default_stroke() {
    static const NoDestructor<SidesSharedStroke> value;
    return value.get();
}
std::optional<SharedStroke> grid_hline_default_stroke() {
    // The returned optional is engaged, so the default is a stroke made without arguments, not the
    // absence of one.
    static const NoDestructor<SharedStroke> value(SharedStroke::make());
    return value.get();
}
std::optional<SharedStroke> grid_vline_default_stroke() {
    static const NoDestructor<SharedStroke> value(SharedStroke::make());
    return value.get();
}

// --- Reading arguments ---------------------------------------------------------------

namespace {

using namespace grid_args;

}  // namespace

// --- Grid ----------------------------------------------------------------------------

DiagResult<Content> GridElem::construct(PassContext&, Arguments& args) {
    // The template does the reading; this call picks just the child type and the cast that turns a
    // value into it.
    return construct_tabular<GridElem, GridChildInput>(args, &cast_grid_child);
}

DiagResult<Styles> GridElem::set(PassContext&, Arguments& args) {
    return set_tabular<GridElem>(args);
}

Scope GridElem::scope() {
    Scope scope;
    // The function value keeps the address of the record, not a copy, so the record must outlive
    // the scope.
    auto bind = [&](std::string_view name, const ElementRecord& record) {
        scope_define_value(scope, name,
                           Value(Function{FunctionRepr(&record), NodeSpan::detached()}));
    };
    bind("cell", GridCell::record());
    bind("hline", GridHLine::record());
    bind("vline", GridVLine::record());
    bind("header", GridHeader::record());
    bind("footer", GridFooter::record());
    return scope;
}

// The result is untyped, so the id tells the caller which type to read it as; for synthesize that
// is a SynthesizeCapability. Null means that the grid lacks the capability.
const void* GridElem::capability(CapabilityId id) {
    if (id == capability::tag_bearing) return &marker_capability;
    if (id == capability::synthesize) return &grid_synthesis();
    return nullptr;
}

void GridElem::debug(const Content& content, std::string& out) {
    // The cast result is dereferenced unchecked, so the content must hold a GridElem.
    debug_tabular(*content_as<GridElem>(content), out);
}

namespace {

// The member pointer selects the field, so one body serves the columns and both gutters. The
// content must be a GridElem, and a value already set in that field is replaced.
Content with_tracks(Content grid, Settable<TrackSizings> GridElem::*field, TrackSizings sizes) {
    (content_fields_mut<GridElem>(grid).*field).set(std::move(sizes));
    return grid;
}

}  // namespace

Content grid_with_columns(Content grid, TrackSizings columns) {
    return with_tracks(std::move(grid), &GridElem::columns, std::move(columns));
}
Content grid_with_column_gutter(Content grid, TrackSizings gutter) {
    return with_tracks(std::move(grid), &GridElem::column_gutter, std::move(gutter));
}
Content grid_with_row_gutter(Content grid, TrackSizings gutter) {
    return with_tracks(std::move(grid), &GridElem::row_gutter, std::move(gutter));
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(GridElem, "align");
QUOREL_FIELD_READER(GridElem, "column-gutter");
QUOREL_FIELD_READER(GridElem, "columns");
QUOREL_FIELD_READER(GridElem, "fill");
QUOREL_FIELD_READER(GridElem, "inset");
QUOREL_FIELD_READER(GridElem, "row-gutter");
QUOREL_FIELD_READER(GridElem, "rows");
QUOREL_FIELD_READER(GridElem, "stroke");
}  // namespace quorel
