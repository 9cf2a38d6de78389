// The table family's instance of cell grid resolution and its synthesis:
// `table` keeps its resolved cell grid, and each cell its role.
#include "layout/grid/resolve/resolve_impl.hpp"
#include "quorel/layout/grid/table_elems.hpp"

namespace quorel {

namespace {

struct TableFamily {
    using Elem = TableElem;
    using Cell = TableCell;
    using HLine = TableHLine;
    using VLine = TableVLine;
    using Header = TableHeader;
    using Footer = TableFooter;
    static constexpr std::string_view timing_name = "table_to_cellgrid";
    static constexpr std::string_view trace_name = "table";

    static Content default_cell() { return default_table_cell(); }
    // A role the cell was given stays; otherwise the table's structure decides
    // (a filler's role none is kept as auto).
    static void write_role(TableCell& cell, CellRole role) {
        if (cell.kind.is_set() && !cell.kind.get().is_auto()) return;
        cell.kind.set(role.kind == CellRole::Kind::None ? Smart<CellRole>::automatic()
                                                        : Smart<CellRole>::of(role));
    }
};

DiagResult<void> synthesize_table(Content& table, PassContext& engine, const StyleChain& styles) {
    return cellgrid_for_table(table, engine, styles);
}
constexpr SynthesizeCapability kTableSynthesis{&synthesize_table};

}  // namespace

Content default_table_cell() {
    TableCell cell;
    cell.body = empty_content();
    cell.colspan.set(PositiveInt{1});
    cell.rowspan.set(PositiveInt{1});
    return make_content(std::move(cell));
}

DiagResult<CellGrid> table_to_cellgrid(const Content& table, PassContext& engine,
                                       const StyleChain& styles) {
    if (!content_is<TableElem>(table)) throw_internal_error("table_to_cellgrid: not a table");
    return grid_resolve::resolve_cellgrid<TableFamily>(table, engine, styles);
}

DiagResult<void> cellgrid_for_table(Content& table, PassContext& engine, const StyleChain& styles) {
    if (!content_is<TableElem>(table)) throw_internal_error("cellgrid_for_table: not a table");
    return grid_resolve::keep_cellgrid<TableFamily>(table, engine, styles);
}

const SynthesizeCapability& table_synthesis() {
    return kTableSynthesis;
}

const CellGrid* table_kept_cellgrid(const Content& table) {
    const TableElem* elem = content_as<TableElem>(table);
    if (!elem || !elem->grid.is_set()) return nullptr;
    return elem->grid.get().get();
}

}  // namespace quorel
