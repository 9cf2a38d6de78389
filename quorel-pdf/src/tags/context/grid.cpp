/*
 * Reads cell positions and spans from grid and table cell elements and keeps grid cells by
 * position until they are attached. A GridContext is sized from the laid-out cell grid, filled one
 * cell at a time in any order, and finally walked to append the cell groups to the grid's group.
 */
#include "tags/context/grid.hpp"

#include <algorithm>
#include <limits>

#include "quorel/layout/grid/cellgrid_resolve.hpp"
#include "quorel/layout/grid/grid_elems.hpp"
#include "quorel/layout/grid/table_elems.hpp"

namespace quorel::pdf::tags {

namespace {

// Saturates instead of wrapping: a plain cast would turn 2^32 into 0, a valid-looking column or an
// empty span.
uint32_t capped(uint64_t value) {
    return uint32_t(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max()));
}

// False means only that the content is not an `E`, so the caller can try another element type. A
// missing or automatic position throws, while an unset span leaves the default of 1 in `out`.
template <class E>
bool read_placement(const Content& content, CellPlacement& out) {
    const E* cell = content_as<E>(content);
    if (!cell) return false;
    const Smart<uint64_t>* x = cell->x.get_if();
    const Smart<uint64_t>* y = cell->y.get_if();
    if (!x || !y || x->is_auto() || y->is_auto())
        throw_internal_error("a tagged cell has no position");
    out.x = capped(*x->custom);
    out.y = capped(*y->custom);
    if (const PositiveInt* span = cell->rowspan.get_if()) out.rowspan = capped(span->value);
    if (const PositiveInt* span = cell->colspan.get_if()) out.colspan = capped(span->value);
    return true;
}

}  // namespace

CellGridSize cellgrid_cell_size(const CellGrid& grid) {
    // With gutters, cell rows sit on the even tracks, so 5 tracks hold 5 / 2 + 1 = 3 rows.
    const std::size_t rows = grid.has_gutter ? grid.rows.size() / 2 + 1 : grid.rows.size();
    return {cellgrid_content_columns(grid), rows};
}

CellPlacement cell_placement(const Content& cell) {
    CellPlacement out;
    if (!read_placement<GridCell>(cell, out) && !read_placement<TableCell>(cell, out))
        throw_internal_error("not a grid or table cell");
    return out;
}

GridContext new_grid_context(GroupId group, const Content& grid) {
    const CellGrid* cells = grid_kept_cellgrid(grid);
    if (!cells) throw_internal_error("a tagged grid has no cell grid");
    const CellGridSize size = cellgrid_cell_size(*cells);
    return {TagGrid<GridCellSlot>(size.columns, size.rows), group};
}

void grid_context_add_cell(GridContext& context, const Content& cell, GroupId cell_group) {
    const CellPlacement at = cell_placement(cell);
    tag_grid_insert(context.cells, GridCellSlot{at.rowspan, at.colspan, at.x, at.y, cell_group},
                    at.x, at.y, at.rowspan, at.colspan);
}

// The entries are stored row by row, so a plain walk gives row-major order. Spanned and missing
// entries are skipped, which appends a cell with a rowspan once, at its anchor.
void attach_grid_cells(Groups& groups, std::span<const GridContext> contexts) {
    for (const GridContext& context : contexts)
        for (const auto& entry : context.cells.entries)
            if (const GridCellSlot* cell = std::get_if<GridCellSlot>(&entry))
                append_group_child(groups, context.group, cell->group);
}

}  // namespace quorel::pdf::tags
