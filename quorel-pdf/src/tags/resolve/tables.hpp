#pragma once
// Tables and grids at resolution: their recorded cells become rows, row
// groups and header-labelled cells (a table with a hole stays flat), and
// grid cells attach in grid order.
#include <vector>

#include "tags/tree/state.hpp"

namespace quorel::pdf::tags {

// The figures, tables and grids put into the tree before the rest (by
// index), by a resolution made while the pages are marked.
struct PlacedEarly {
    std::vector<char> figures, tables, grids;
};
// Figures first (their captions may move into a table), then every table,
// then every grid; those placed early are passed over.
void resolve_tables(TreeState& state, const PlacedEarly* early = nullptr);
// Each one alone, once its groups are all closed. Placing them one by one in
// any order leaves the tree as resolve_tables does: each changes only the
// children of its own groups (a figure's captions go first, a table's rows
// and a grid's cells last). A table's failed plan is rethrown unplaced.
void place_table_early(TreeState& state, TableIdx table);
void place_grid_early(TreeState& state, GridIdx grid);
// Plans the tables whose groups closed since the last call, as
// resolve_tables would (their cells are all in).
void plan_closed_tables(TreeState& state);
// One of them, which reads and writes only its own context.
void plan_closed_table(TableContext& context);
// The Table tag of a resolved table context.
StructureTag table_tag(const TableContext& context);

}  // namespace quorel::pdf::tags
