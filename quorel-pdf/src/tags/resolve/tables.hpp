#pragma once
// Tables and grids at resolution: their recorded cells become rows, row
// groups and header-labelled cells (a table with a hole stays flat), and
// grid cells attach in grid order.
#include "tags/tree/state.hpp"

namespace quorel::pdf::tags {

// Figures first (their captions may move into a table), then every table,
// then every grid.
void resolve_tables(TreeState& state);
// Plans the tables whose groups closed since the last call, as
// resolve_tables would (their cells are all in).
void plan_closed_tables(TreeState& state);
// The Table tag of a resolved table context.
StructureTag table_tag(const TableContext& context);

}  // namespace quorel::pdf::tags
