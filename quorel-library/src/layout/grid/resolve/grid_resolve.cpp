// The grid family's instance of cell grid resolution and its synthesis:
// `grid` keeps its resolved cell grid.
#include "layout/grid/resolve/resolve_impl.hpp"
#include "quorel/layout/grid/grid_elems.hpp"

namespace quorel {

namespace {

// Ties the shared cell grid resolver to the grid's own elements: this struct gives the
// resolve_cellgrid and keep_cellgrid templates the element types, labels and family-specific
// steps. Two entry points check that the content is a grid and then call one template each.
// Synthesis reaches keep_cellgrid through the capability constant, and grid_kept_cellgrid reads
// the grid field afterwards without resolving anything.
struct GridFamily {
    using Elem = GridElem;
    using Cell = GridCell;
    using HLine = GridHLine;
    using VLine = GridVLine;
    using Header = GridHeader;
    using Footer = GridFooter;
    static constexpr std::string_view timing_name = "grid_to_cellgrid";
    static constexpr std::string_view trace_name = "grid";

    static Content default_cell() { return default_grid_cell(); }
    // Grid cells have no role of their own.
    static void write_role(GridCell&, CellRole) {}
};

DiagResult<void> synthesize_grid(Content& grid, PassContext& engine, const StyleChain& styles) {
    return cellgrid_for_grid(grid, engine, styles);
}
constexpr SynthesizeCapability kGridSynthesis{&synthesize_grid};

}  // namespace

Content default_grid_cell() {
    GridCell cell;
    cell.body = empty_content();
    // The spans are set explicitly, so the cell carries its own size of one column by one row.
    cell.colspan.set(PositiveInt{1});
    cell.rowspan.set(PositiveInt{1});
    return make_content(std::move(cell));
}

DiagResult<CellGrid> grid_to_cellgrid(const Content& grid, PassContext& engine,
                                      const StyleChain& styles) {
    if (!content_is<GridElem>(grid)) throw_internal_error("grid_to_cellgrid: not a grid");
    return grid_resolve::resolve_cellgrid<GridFamily>(grid, engine, styles);
}

DiagResult<void> cellgrid_for_grid(Content& grid, PassContext& engine, const StyleChain& styles) {
    if (!content_is<GridElem>(grid)) throw_internal_error("cellgrid_for_grid: not a grid");
    return grid_resolve::keep_cellgrid<GridFamily>(grid, engine, styles);
}

const SynthesizeCapability& grid_synthesis() {
    return kGridSynthesis;
}

// Null means either that the content is no grid or that its cell grid is not set yet. The pointer
// is borrowed from the grid element, so it must not be used after that value is gone.
const CellGrid* grid_kept_cellgrid(const Content& grid) {
    const GridElem* elem = content_as<GridElem>(grid);
    if (!elem || !elem->grid.is_set()) return nullptr;
    return elem->grid.get().get();
}

}  // namespace quorel
