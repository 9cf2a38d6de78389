#pragma once
// The resolved form of a grid or table: every cell at its final column and
// row, every slot a spanning cell covers pointing back to it, the track sizes
// expanded to the real number of tracks, lines sorted by the boundary they
// lie on, headers and footer as row ranges. Built once per element, shared
// behind a count and never changed or copied afterwards.
//
// Two coordinate systems meet here and must not be mixed. Content
// coordinates count only content columns and rows; `entries`, lines and
// (without gutter) header and footer ranges use them. Track coordinates
// count every track of `cols` and `rows`: with gutter, content track k is
// track 2k and the gutter after it track 2k + 1. The accessors take track
// coordinates.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "quorel/foundations/content.hpp"
#include "quorel/layout/axes.hpp"
#include "quorel/layout/grid/cell_sides.hpp"
#include "quorel/layout/sides.hpp"
#include "quorel/layout/spacing.hpp"
#include "quorel/visualize/paint.hpp"

namespace quorel {

// One cell, with its settings resolved for its position.
struct Cell {
    Content body;
    std::optional<Paint> fill = std::nullopt;           // none: no background
    std::size_t colspan = 1;                            // content columns covered, at least 1
    std::size_t rowspan = 1;                            // content rows covered, at least 1
    Sides<std::optional<SharedAbsStroke>> stroke = {};  // none: no border from the cell there
    Sides<bool> stroke_overridden = {};  // the cell's own stroke gave that side a stroke
    bool breakable = true;               // its rows may be placed in different regions
};

// A slot covered by a cell that starts elsewhere: `parent` is the index in
// `entries` of that cell's origin slot.
struct GridMerged {
    std::size_t parent = 0;
};

// A slot of the grid: the origin of a cell, or a slot a cell spans over.
struct GridEntry {
    std::variant<Cell, GridMerged> entry;

    const Cell* as_cell() const { return std::get_if<Cell>(&entry); }
    const GridMerged* as_merged() const { return std::get_if<GridMerged>(&entry); }
};

// Which side of the track named by a line's index the line lies on.
enum class LinePlacement : uint8_t { Before, After };

struct Line {
    std::size_t index = 0;  // the boundary, in content coordinates
    std::size_t start = 0;  // first content track crossed
    // The content track before which it stops, never 0; none: to the end.
    std::optional<std::size_t> end = std::nullopt;
    // None: the line removes the lines placed before it across its range.
    std::optional<SharedAbsStroke> stroke = std::nullopt;
    LinePlacement position = LinePlacement::Before;
};

// First row and the row after the last.
struct RowRange {
    std::size_t start = 0;
    std::size_t end = 0;
};

struct Header {
    RowRange range = {};
    uint32_t level = 1;
    bool short_lived = false;  // repeating it would never show anything
};

struct Footer {
    std::size_t start = 0;
    std::size_t end = 0;
    uint32_t level = 1;
};

template <class T>
struct Repeatable {
    T inner = {};
    bool repeated = true;  // on every region the grid spans; false: placed once
};

struct CellGrid {
    std::vector<GridEntry> entries;  // row-major in content coordinates
    std::vector<SizeSpec> cols;      // every column track, gutter included
    std::vector<SizeSpec> rows;      // every row track, gutter included
    // For each boundary, the lines on it in declared order; only up to the
    // highest boundary that has one.
    std::vector<std::vector<Line>> vlines;
    std::vector<std::vector<Line>> hlines;
    std::vector<Repeatable<Header>> headers;  // by first row
    std::optional<Repeatable<Footer>> footer;
    bool has_gutter = false;

    CellGrid() = default;
    // Shared, never copied.
    CellGrid(const CellGrid&) = delete;
    CellGrid& operator=(const CellGrid&) = delete;
    CellGrid(CellGrid&&) noexcept = default;
    CellGrid& operator=(CellGrid&&) noexcept = default;
};

// What a grid resolution hands over at its end.
struct CellGridParts {
    std::span<const SizeSpec> columns = {};
    std::span<const SizeSpec> rows = {};
    std::span<const SizeSpec> column_gutter = {};
    std::span<const SizeSpec> row_gutter = {};
    std::vector<std::vector<Line>> vlines = {};
    std::vector<std::vector<Line>> hlines = {};
    std::vector<Repeatable<Header>> headers = {};
    std::optional<Repeatable<Footer>> footer = {};
    std::vector<GridEntry> entries = {};
};

// Every part of the grid in declaration order: the entries (a cell's body,
// fill, spans, strokes, overrides and breakability; a merged slot's parent),
// the tracks, the lines, the headers and footer, the gutter flag.
void hash_cellgrid(Hasher128& hasher, const CellGrid& grid);
// The items of the lists, without their count: an entry's kind, then a
// cell's parts or a merged slot's parent; a line's index, start, end,
// stroke and side; a header's range, level, short-lived flag and repeat.
void hash_grid_entries(Hasher128& hasher, std::span<const GridEntry> entries);
void hash_line_items(Hasher128& hasher, std::span<const Line> lines);
void hash_header_items(Hasher128& hasher, std::span<const Repeatable<Header>> headers);
// "CellGrid { entries: [..], cols: [..], .. }", headers as
// "Header { range: 0..1, level: 1, short_lived: false }".
void debug_cellgrid(std::string& out, const CellGrid& grid);

// Expands the given sizes to the tracks: one column per given column size
// (one `Auto` column when none is given), as many rows as the given row
// sizes or the entries need, the last given size repeating; with any gutter
// size given, a gutter track after every content track but the last on both
// axes (zero where that axis has no gutter size). Lines, headers, footer and
// entries are kept as they are.
CellGrid assemble_cellgrid(CellGridParts parts);

// A grid of plain cells in row-major order, without lines, headers or
// footer; slots past the last cell hold nothing.
CellGrid cellgrid_from_cells(std::span<const SizeSpec> columns, std::span<const SizeSpec> rows,
                             std::span<const SizeSpec> column_gutter,
                             std::span<const SizeSpec> row_gutter, std::vector<Cell> cells);

// The body with no fill, spanning one column and one row, no stroke on any
// side and none overridden, breakable.
Cell cell_from_body(Content body);

// The number of content columns.
std::size_t cellgrid_content_columns(const CellGrid& grid);

// Position accessors, in track coordinates. Constant time, no allocation. A
// position outside the tracks is a caller's fault (an internal error).
//
// The cell whose origin is at (x, y); none for a gutter track, a merged slot
// or a slot past the entries.
const Cell* cellgrid_cell_at(const CellGrid& grid, std::size_t x, std::size_t y);
// The entry at (x, y), merged ones included; none for a gutter track or a
// slot past the entries.
const GridEntry* cellgrid_entry_at(const CellGrid& grid, std::size_t x, std::size_t y);
// The origin of the cell covering (x, y): the slot itself for a cell, the
// parent's position for a merged slot; none for a gutter track or a slot
// past the entries.
std::optional<Axes<std::size_t>> cellgrid_parent_of(const CellGrid& grid, std::size_t x,
                                                    std::size_t y);
// The same, defined on gutter tracks too: the origin of the cell that spans
// across the gutter position, none when no cell does.
std::optional<Axes<std::size_t>> cellgrid_spanning_parent_of(const CellGrid& grid, std::size_t x,
                                                             std::size_t y);

}  // namespace quorel
