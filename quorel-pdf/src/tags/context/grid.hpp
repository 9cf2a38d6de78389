#pragma once
// The cells of grids and tables by position. Cells are met in layout order,
// which need not be the grid's; they are recorded at their anchors here and
// attached in row-major order when the tree is resolved.
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "quorel/foundations/content.hpp"
#include "quorel/layout/grid/cellgrid.hpp"
#include "quorel/utils/internal_error.hpp"
#include "tags/groups.hpp"

namespace quorel::pdf::tags {

// Covered by the cell anchored at entry `anchor`.
struct TagGridSpanned {
    std::size_t anchor = 0;
    friend bool operator==(const TagGridSpanned&, const TagGridSpanned&) = default;
};
// No cell covers the position (yet).
struct TagGridMissing {
    friend bool operator==(const TagGridMissing&, const TagGridMissing&) = default;
};

template <class C>
struct TagGrid {
    using Entry = std::variant<C, TagGridSpanned, TagGridMissing>;
    std::vector<Entry> entries;  // (x, y) at y × width + x
    std::size_t width = 0;

    TagGrid() = default;
    TagGrid(std::size_t columns, std::size_t rows)
        : entries(columns * rows, Entry{TagGridMissing{}}), width(columns) {}
    std::size_t height() const { return width == 0 ? 0 : entries.size() / width; }
};

// A grid's size in cells: with gutters, tracks alternate between cells and
// gutters.
struct CellGridSize {
    std::size_t columns = 0;
    std::size_t rows = 0;
};
CellGridSize cellgrid_cell_size(const CellGrid& grid);

// Records the cell at its anchor and marks the rest of its area as spanned.
// The grid layout keeps anchors free and inside the grid and spans inside
// it; anything else is a fault.
template <class C>
void tag_grid_insert(TagGrid<C>& grid, C cell, uint32_t x, uint32_t y, uint32_t rowspan,
                     uint32_t colspan) {
    const std::size_t width = grid.width, height = grid.height();
    if (x >= width || y >= height) throw_internal_error("table cell anchor outside its grid");
    // A span past the right edge would cover the next row's first cells.
    if (rowspan == 0 || colspan == 0 || std::size_t(colspan) > width - x ||
        std::size_t(rowspan) > height - y)
        throw_internal_error("table cell spans past its grid");
    const std::size_t anchor = std::size_t(y) * width + x;
    if (!std::holds_alternative<TagGridMissing>(grid.entries[anchor]))
        throw_internal_error("table cell anchor already taken");
    for (std::size_t row = y; row < std::size_t(y) + rowspan; ++row)
        for (std::size_t column = x; column < std::size_t(x) + colspan; ++column)
            grid.entries[row * width + column] = TagGridSpanned{anchor};
    grid.entries[anchor] = std::move(cell);
}

struct GridCellSlot {
    uint32_t rowspan = 1;
    uint32_t colspan = 1;
    uint32_t x = 0;
    uint32_t y = 0;
    GroupId group;
};

struct GridContext {
    TagGrid<GridCellSlot> cells;
    GroupId group;
};

// The grid must have been laid out (it keeps its cell grid).
GridContext new_grid_context(GroupId group, const Content& grid);
void grid_context_add_cell(GridContext& context, const Content& cell, GroupId cell_group);
// Appends every context's cells, row by row, to its grid group's children.
void attach_grid_cells(Groups& groups, std::span<const GridContext> contexts);

// A cell's position and spans, read from the `grid.cell` or `table.cell`;
// each capped at 2^32 − 1. An unplaced cell is a fault.
struct CellPlacement {
    uint32_t x = 0, y = 0, rowspan = 1, colspan = 1;
};
CellPlacement cell_placement(const Content& cell);

}  // namespace quorel::pdf::tags
