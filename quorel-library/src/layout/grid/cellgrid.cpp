// Building a resolved cell grid and finding cells in it by track position.
#include "quorel/layout/grid/cellgrid.hpp"

#include <algorithm>
#include <utility>

#include "quorel/utils/internal_error.hpp"

namespace quorel {

namespace {

// The i-th given size, else the last one, else `fallback`.
SizeSpec size_or_last(std::span<const SizeSpec> sizes, std::size_t i, SizeSpec fallback) {
    if (sizes.empty()) return fallback;
    return i < sizes.size() ? sizes[i] : sizes.back();
}

std::vector<SizeSpec> expand_tracks(std::span<const SizeSpec> sizes,
                                    std::span<const SizeSpec> gutter, std::size_t count,
                                    bool has_gutter) {
    std::vector<SizeSpec> tracks;
    tracks.reserve(has_gutter && count > 0 ? 2 * count - 1 : count);
    for (std::size_t i = 0; i < count; ++i) {
        tracks.push_back(size_or_last(sizes, i, SizeSpec::automatic()));
        // The gutter after the last track is not a track.
        if (has_gutter && i + 1 < count)
            tracks.push_back(size_or_last(gutter, i, SizeSpec::rel(Relative{})));
    }
    return tracks;
}

std::size_t content_columns(const CellGrid& grid) {
    return grid.has_gutter ? grid.cols.size() / 2 + 1 : grid.cols.size();
}

void check_position(const CellGrid& grid, std::size_t x, std::size_t y) {
    if (x >= grid.cols.size() || y >= grid.rows.size())
        throw_internal_error("cell grid position outside the tracks");
}

// The index in `entries` of a track position; none for a gutter track or a
// slot past the entries.
std::optional<std::size_t> slot_index(const CellGrid& grid, std::size_t x, std::size_t y) {
    check_position(grid, x, y);
    std::size_t index;
    if (grid.has_gutter) {
        if (x % 2 != 0 || y % 2 != 0) return std::nullopt;
        index = content_columns(grid) * (y / 2) + x / 2;
    } else {
        index = x + y * grid.cols.size();
    }
    if (index >= grid.entries.size()) return std::nullopt;
    return index;
}

}  // namespace

CellGrid assemble_cellgrid(CellGridParts parts) {
    CellGrid grid;
    std::size_t columns = parts.columns.empty() ? 1 : parts.columns.size();
    grid.has_gutter = !parts.column_gutter.empty() || !parts.row_gutter.empty();
    std::size_t needed_rows =
        parts.entries.size() / columns + (parts.entries.size() % columns != 0);
    std::size_t rows = std::max(parts.rows.size(), needed_rows);
    grid.cols = expand_tracks(parts.columns, parts.column_gutter, columns, grid.has_gutter);
    grid.rows = expand_tracks(parts.rows, parts.row_gutter, rows, grid.has_gutter);
    grid.vlines = std::move(parts.vlines);
    grid.hlines = std::move(parts.hlines);
    grid.headers = std::move(parts.headers);
    grid.footer = std::move(parts.footer);
    grid.entries = std::move(parts.entries);
    return grid;
}

CellGrid cellgrid_from_cells(std::span<const SizeSpec> columns, std::span<const SizeSpec> rows,
                             std::span<const SizeSpec> column_gutter,
                             std::span<const SizeSpec> row_gutter, std::vector<Cell> cells) {
    CellGridParts parts{
        .columns = columns, .rows = rows, .column_gutter = column_gutter, .row_gutter = row_gutter};
    parts.entries.reserve(cells.size());
    for (Cell& cell : cells) parts.entries.push_back(GridEntry{std::move(cell)});
    return assemble_cellgrid(std::move(parts));
}

Cell cell_from_body(Content body) {
    Cell cell;
    cell.body = std::move(body);
    return cell;
}

std::size_t cellgrid_content_columns(const CellGrid& grid) {
    return content_columns(grid);
}

const Cell* cellgrid_cell_at(const CellGrid& grid, std::size_t x, std::size_t y) {
    const GridEntry* entry = cellgrid_entry_at(grid, x, y);
    return entry ? entry->as_cell() : nullptr;
}

const GridEntry* cellgrid_entry_at(const CellGrid& grid, std::size_t x, std::size_t y) {
    std::optional<std::size_t> index = slot_index(grid, x, y);
    return index ? &grid.entries[*index] : nullptr;
}

std::optional<Axes<std::size_t>> cellgrid_parent_of(const CellGrid& grid, std::size_t x,
                                                    std::size_t y) {
    const GridEntry* entry = cellgrid_entry_at(grid, x, y);
    if (!entry) return std::nullopt;
    const GridMerged* merged = entry->as_merged();
    if (!merged) return Axes<std::size_t>{x, y};
    std::size_t columns = content_columns(grid);
    std::size_t scale = grid.has_gutter ? 2 : 1;
    return Axes<std::size_t>{merged->parent % columns * scale, merged->parent / columns * scale};
}

std::optional<Axes<std::size_t>> cellgrid_spanning_parent_of(const CellGrid& grid, std::size_t x,
                                                             std::size_t y) {
    if (!grid.has_gutter) return cellgrid_parent_of(grid, x, y);
    check_position(grid, x, y);
    // Spans grow rightwards and downwards: a gutter is crossed by the cell
    // covering the content track after it, when that cell starts before it.
    std::optional<Axes<std::size_t>> parent = cellgrid_parent_of(grid, x + x % 2, y + y % 2);
    if (!parent || parent->x > x || parent->y > y) return std::nullopt;
    return parent;
}

}  // namespace quorel
