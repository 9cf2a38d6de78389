#pragma once
// A table's tagging context: the section of each row and every cell at its
// grid position with its kind, spans and side strokes, recorded while pages
// are converted so the table's structure can follow the grid afterwards.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "quorel/foundations/content.hpp"
#include "quorel/layout/grid/cellgrid_resolve.hpp"
#include "quorel/layout/sides.hpp"
#include "quorel/visualize/stroke.hpp"
#include "tags/context/grid.hpp"
#include "tags/groups.hpp"
#include "tags/reads.hpp"

namespace quorel {
class Hasher128;
}

namespace quorel::pdf::tags {

enum class TableCellKind : uint8_t { Header, Footer, Data };

// A row's or a cell's section; scope and level matter for headers only.
struct TableCellRole {
    TableCellKind kind = TableCellKind::Data;
    HeaderCellScope scope = HeaderCellScope::Column;
    uint32_t level = 1;
    friend bool operator==(const TableCellRole&, const TableCellRole&) = default;
};

// One side of a cell. Priority 0: the table's stroke; 1: the cell's own;
// 2: an explicit grid line.
struct TableSide {
    std::optional<FixedStroke> stroke;
    uint8_t priority = 0;
};

struct TableCellRecord {
    TableCellRole role;
    Sides<TableSide> sides;
    std::vector<std::string> headers;  // ids of the header cells labelling it
    TagId tag;                         // the cell's prepared tag
    uint32_t rowspan = 1, colspan = 1;
    uint32_t x = 0, y = 0;
    GroupId group;
    std::optional<Rgb8> fill;  // a solid background
};

// What a table's resolution decides from its context alone: the row
// grouping, the headers and borders of its cells and their tags. Reads and
// changes the context only, so tables are planned apart.
struct TablePlan {
    bool missing = false;
    bool grouped = false;
    std::vector<TableCellRole> row_roles;
    std::vector<std::optional<StructureTag>> tags;  // by grid entry
};

struct TableContext {
    std::vector<TableCellRole> row_kinds;  // one per cell row
    TagGrid<TableCellRecord> cells;
    std::optional<float> uniform_thickness;  // points
    std::optional<Rgb8> uniform_color;
    Content table;
    GroupId group;
    TableIdx number;  // named in the header ids
    // Made once the table's group closed, where the marking runs ahead: no
    // cell joins a closed table, so the resolution takes it as it stands.
    std::optional<TablePlan> plan;
    std::exception_ptr plan_failure;  // what planning it then threw
};

// The table must have been laid out (it keeps its cell grid).
TableContext new_table_context(const Content& table, GroupId group, TableIdx number);
// Records a `table.cell` once its tag is met: its place, spans, section and
// tag. Its sides and fill are left unset.
void insert_table_cell(TableContext& context, const Content& cell, TagId tag, GroupId group);
// Gives every recorded cell the side strokes and fill of its laid-out cell:
// done where the table is planned, once all its cells are recorded.
void take_cell_strokes(TableContext& context);

// Equal paints (colours by value, gradients and tilings by their hash),
// thickness, cap, join, dash with its phase and miter limit.
bool strokes_equal(const FixedStroke& a, const FixedStroke& b);
bool strokes_equal(const std::optional<FixedStroke>& a, const std::optional<FixedStroke>& b);
// Equal under `strokes_equal` gives equal hashes.
void hash_side_stroke(Hasher128& hasher, const std::optional<FixedStroke>& stroke);

}  // namespace quorel::pdf::tags
