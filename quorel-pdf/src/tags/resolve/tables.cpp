/*
 * Turns the cells of each table into structure tags and hangs them in the tag tree, and sets
 * figure captions and grid cells in place along the way. A table goes through two steps:
 * plan_table works on one TableContext alone, filling in header ids, settled borders and the
 * finished cell tags, and place_table then moves that plan into the groups shared by the whole
 * tree. Because of this split, plans can be made early, when a table closes, or in parallel, while
 * placing stays on one thread and in table order. A plan or the exception it threw is kept in the
 * context until the table is placed. table_tag reads the border values that planning leaves
 * behind, so it has to come after the plan.
 */
#include "tags/resolve/tables.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "convert.hpp"
#include "quorel/layout/grid/table_elems.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/thread_checker.hpp"
#include "tags/reads.hpp"
#include "tags/resolve/captions.hpp"

namespace quorel::pdf::tags {

namespace {

// A cell's Headers list keeps its first ids only, so that thousands of
// header rows stay linear.
constexpr std::size_t kMaxHeaders = 256;

using Grid = TagGrid<TableCellRecord>;

// Follows a spanned slot to the cell at its anchor, so one cell can come back for several indexes;
// callers compare pointers to tell a neighbour from the same cell. Null means that the slot leads
// to no cell. The index is not checked against the entries.
TableCellRecord* cell_at(Grid& grid, std::size_t index) {
    Grid::Entry& entry = grid.entries[index];
    if (auto* cell = std::get_if<TableCellRecord>(&entry)) return cell;
    if (const auto* spanned = std::get_if<TagGridSpanned>(&entry))
        return std::get_if<TableCellRecord>(&grid.entries[spanned->anchor]);
    return nullptr;
}

// Looks at the raw entries, since cell_at gives null for a missing slot without telling why.
bool any_missing(const Grid& grid) {
    for (const Grid::Entry& entry : grid.entries)
        if (std::holds_alternative<TagGridMissing>(entry)) return true;
    return false;
}

// The table number keeps ids apart between tables, and the letters keep the numbers apart: the
// cell at x 2, y 1 of table number 0 gets "1x2y1". The Id of a TH and the Headers lists that point
// to it are both built here, so they match only as long as both use this function.
std::string header_id(const TableContext& context, const TableCellRecord& cell) {
    return std::to_string(uint64_t(context.number.value) + 1) + "x" + std::to_string(cell.x) + "y" +
           std::to_string(cell.y);
}

// Keeps the order in which ids arrive and skips those already listed, as a cell is labelled once
// along columns and again along rows. The search is linear, but the cap on the list bounds it. Ids
// past the cap are dropped without an error.
void add_headers(TableCellRecord& cell, const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
        if (cell.headers.size() >= kMaxHeaders) return;
        bool known = false;
        for (const std::string& have : cell.headers) known = known || have == id;
        if (!known) cell.headers.push_back(id);
    }
}

// The headers in force at one level while a line is walked. Several ids stand together when
// adjacent header rows of one level all apply to the cells after them.
struct StackEntry {
    std::vector<std::string> ids;
    uint32_t level = 1;
    std::optional<std::pair<std::size_t, std::size_t>> block;  // header rows [first, end)
};

// The run of header rows of one level around `row`, from the row kinds.
std::optional<std::pair<std::size_t, std::size_t>> header_block(const TableContext& context,
                                                                std::size_t row) {
    // A row beyond the known kinds, or one that is no header, has no block. With kinds header,
    // header, data and equal levels, rows 0 and 1 both give {0, 2}.
    const auto& kinds = context.row_kinds;
    if (row >= kinds.size() || kinds[row].kind != TableCellKind::Header) return std::nullopt;
    std::size_t first = row, end = row + 1;
    while (first > 0 && kinds[first - 1] == kinds[row]) --first;
    while (end < kinds.size() && kinds[end] == kinds[row]) ++end;
    return std::pair{first, end};
}

// One column (or row) of slots with a stack of the header ids above (left).
void label_line(TableContext& context, const std::vector<std::size_t>& slots, bool columns) {
    // Levels rise strictly from the bottom of the stack to its top, so the last entry is the
    // innermost header in force.
    std::vector<StackEntry> stack;
    absl::flat_hash_set<const TableCellRecord*> seen;
    for (std::size_t index : slots) {
        TableCellRecord* cell = cell_at(context.cells, index);
        // A cell spanning several slots of this line is handled once, at the first slot met; a
        // second visit would push its id again.
        if (!cell || !seen.insert(cell).second) continue;
        const std::size_t row = index / context.cells.width;
        const HeaderCellScope scope = cell->role.scope;
        // A header whose scope points the other way does not label this line; it is treated like a
        // data cell and receives ids instead.
        const bool labels = cell->role.kind == TableCellKind::Header &&
                            (scope == HeaderCellScope::Both ||
                             scope == (columns ? HeaderCellScope::Column : HeaderCellScope::Row));
        if (!labels) {
            // Only the innermost ids are listed, because each header lists its own outer headers.
            // With a level 1 header at y 0, a level 2 header at y 1 and data at y 2, the data cell
            // names the level 2 header, which in turn names the level 1 header.
            if (!stack.empty()) add_headers(*cell, stack.back().ids);
            continue;
        }
        // A header ends the reach of all deeper ones: with levels 1, 2, 3 on the stack, a new
        // level 2 header drops 3 and then meets the entry of its own level below.
        const uint32_t level = cell->role.level;
        while (!stack.empty() && stack.back().level > level) stack.pop_back();
        const std::string id = header_id(context, *cell);
        const auto block = columns ? header_block(context, row) : std::nullopt;
        // A header of the same level joins the earlier one if it lies in the same run of header
        // rows, so cells below name both; further down the table it starts afresh. Along rows
        // there is no block, so the newer header always replaces the older.
        if (!stack.empty() && stack.back().level == level) {
            StackEntry& top = stack.back();
            if (top.block && row >= top.block->first && row < top.block->second) {
                top.ids.push_back(id);
            } else {
                top.ids = {id};
                top.block = block;
            }
        } else {
            stack.push_back({{id}, level, block});
        }
        // Stops short of the top entry, which holds this cell's own id and those of its siblings;
        // a header must not name itself.
        for (std::size_t i = 0; i + 1 < stack.size(); ++i) add_headers(*cell, stack[i].ids);
    }
}

// Adjacent cells agree on the side between them: the side of lower
// priority takes the other's value; the right (lower) cell wins a tie.
void settle_side(TableSide& first, TableSide& second) {
    // Sides that already agree are left as they are, priorities included. Otherwise the whole side
    // is copied with its priority, so the winner keeps its rank if the same side is settled again
    // against another neighbour.
    const bool differ = first.stroke.has_value() != second.stroke.has_value() ||
                        (first.stroke && !strokes_equal(first.stroke, second.stroke));
    if (!differ) return;
    if (first.priority > second.priority) {
        second = first;
    } else {
        first = second;
    }
}

// Explicit grid lines set the sides of the cells along them (priority 2);
// a line without a stroke clears them. A line between two rows (columns)
// lands on the cells after it when placed before its track, else on those
// before it; the outer boundaries land on the cells inside.
void apply_grid_lines(TableContext& context) {
    const CellGrid* laid_out = table_kept_cellgrid(context.table);
    if (!laid_out) return;
    Grid& grid = context.cells;
    const std::size_t columns = grid.width, rows = grid.height();
    if (columns == 0 || rows == 0) return;
    // An empty stroke still gets priority 2, so a cleared side can win over a neighbour's stroke
    // of lower priority when the sides are settled.
    auto side_of = [](const Line& line) -> TableSide {
        std::optional<FixedStroke> stroke;
        if (line.stroke && *line.stroke) stroke = stroke_or_default(**line.stroke);
        return TableSide{stroke, 2};
    };
    auto set = [&](std::size_t x, std::size_t y, bool horizontal, bool first_side,
                   const TableSide& side) {
        TableCellRecord* cell = cell_at(grid, y * columns + x);
        if (!cell) return;
        TableSide& target = horizontal ? (first_side ? cell->sides.top : cell->sides.bottom)
                                       : (first_side ? cell->sides.left : cell->sides.right);
        target = side;
    };
    for (int pass = 0; pass < 2; ++pass) {
        const bool horizontal = pass == 0;
        const std::size_t across = horizontal ? rows : columns;  // boundaries 0..across
        const std::size_t along = horizontal ? columns : rows;
        for (const std::vector<Line>& lines : horizontal ? laid_out->hlines : laid_out->vlines)
            for (const Line& line : lines) {
                const TableSide side = side_of(line);
                const std::size_t b = line.index;
                // Boundaries number one more than the tracks, so b equal to across is the closing
                // edge and still valid.
                if (b > across) continue;
                // Before its track: the cells after the boundary; after: those before.
                const bool after_boundary =
                    b == 0 || (b < across && line.position == LinePlacement::Before);
                // With 3 rows, boundary 1 placed before its track sets the top of row 1, and
                // placed after it the bottom of row 0. Boundary 0 always sets the top of row 0 and
                // boundary 3 the bottom of row 2, as there is no track beyond.
                const std::size_t track = after_boundary ? b : b - 1;
                // A line without an end runs to the last track, and one that reaches too far is
                // cut there; a start at or past the end sets nothing.
                const std::size_t end = std::min(line.end.value_or(along), along);
                for (std::size_t i = line.start; i < end; ++i) {
                    if (horizontal) {
                        set(i, track, true, after_boundary, side);
                    } else {
                        set(track, i, false, after_boundary, side);
                    }
                }
            }
    }
}

void settle_borders(TableContext& context) {
    // Has to come first: a grid line sets the side on one side of its boundary only, and the
    // settling below carries it over to the neighbour.
    apply_grid_lines(context);
    Grid& grid = context.cells;
    const std::size_t columns = grid.width, rows = grid.height();
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < columns; ++c) {
            TableCellRecord* here = cell_at(grid, r * columns + c);
            if (!here) continue;
            // Walking by slot lets a spanning cell settle with each neighbour along its edge,
            // while the pointer comparison skips the boundaries inside the cell itself.
            if (c + 1 < columns)
                if (TableCellRecord* right = cell_at(grid, r * columns + c + 1);
                    right && right != here)
                    settle_side(here->sides.right, right->sides.left);
            if (r + 1 < rows)
                if (TableCellRecord* below = cell_at(grid, (r + 1) * columns + c);
                    below && below != here)
                    settle_side(here->sides.bottom, below->sides.top);
        }
    // The most frequent side value gives the table's colour; one value for
    // every side its thickness too. An absent side is a value of its own.
    struct Count {
        std::optional<FixedStroke> stroke;
        std::size_t n = 0;
    };
    absl::flat_hash_map<Hash128, Count, Hash128Hash> counts;
    std::size_t sides = 0;
    for (const Grid::Entry& entry : grid.entries) {
        // Spanned slots are passed over here, so a cell counts with four sides however many slots
        // it covers.
        const auto* cell = std::get_if<TableCellRecord>(&entry);
        if (!cell) continue;
        for (const TableSide* side :
             {&cell->sides.left, &cell->sides.top, &cell->sides.right, &cell->sides.bottom}) {
            Hasher128 hasher;
            hash_side_stroke(hasher, side->stroke);
            Count& count = counts[hasher.finish128()];
            if (count.n == 0) count.stroke = side->stroke;
            ++count.n;
            ++sides;
        }
    }
    const Count* top = nullptr;
    for (const auto& [key, count] : counts)
        if (!top || count.n > top->n) top = &count;
    // Where no stroke at all is the most frequent value, the table gets neither colour nor
    // thickness, and the cells state their own.
    if (!top || !top->stroke) return;
    // In a table of four plain cells there are 16 sides: if all 16 share a stroke, thickness and
    // colour both go to the table; if 12 do, only the colour does.
    if (top->n == sides) context.uniform_thickness = float(top->stroke->thickness.to_pt());
    context.uniform_color = paint_rgb8(top->stroke->paint);
}

// Builds the tag from the settled cell. Border values that the table's own tag already carries are
// left out, so the context's uniform values must be final before the first call.
StructureTag cell_tag(const TableContext& context, const TableCellRecord& cell) {
    StructureTag tag;
    using pdfw::AttrName;
    tag.attributes.reserve(9);  // at most the nine set below
    if (cell.role.kind == TableCellKind::Header) {
        tag.kind = StructureKind::TH;
        tag.attributes.push_back({AttrName::Id, header_id(context, cell)});
        const char* scope = cell.role.scope == HeaderCellScope::Row      ? "Row"
                            : cell.role.scope == HeaderCellScope::Column ? "Column"
                                                                         : "Both";
        tag.attributes.push_back({AttrName::Scope, pdfw::NameValue{scope}});
    } else {
        tag.kind = StructureKind::TD;
    }
    // Set even when the list is empty, for header and data cells alike.
    tag.attributes.push_back({AttrName::Headers, cell.headers});
    if (cell.rowspan != 1) tag.attributes.push_back({AttrName::RowSpan, double(cell.rowspan)});
    if (cell.colspan != 1) tag.attributes.push_back({AttrName::ColSpan, double(cell.colspan)});

    const TableSide* sides[] = {&cell.sides.left, &cell.sides.top, &cell.sides.right,
                                &cell.sides.bottom};
    // One entry per side.
    std::vector<pdfw::NameValue> styles;
    std::vector<double> thickness;
    std::vector<std::optional<Rgb8>> colors;
    styles.reserve(4);
    thickness.reserve(4);
    colors.reserve(4);
    bool any_stroke = false, thickness_differs = false, color_differs = false, any_color = false;
    // The three lists grow in step, one entry per side, so a side without a stroke needs its
    // placeholders too.
    for (const TableSide* side : sides) {
        if (!side->stroke) {
            styles.push_back({"None"});
            thickness.push_back(0);
            colors.push_back(std::nullopt);
            continue;
        }
        any_stroke = true;
        styles.push_back({side->stroke->dash ? "Dashed" : "Solid"});
        const double t = side->stroke->thickness.to_pt();
        thickness.push_back(t);
        // Compared as float because the table's value was rounded to float; the unrounded double
        // could differ from its own rounding and make every cell repeat the thickness.
        if (context.uniform_thickness && float(t) != *context.uniform_thickness)
            thickness_differs = true;
        const std::optional<Rgb8> color = paint_rgb8(side->stroke->paint);
        colors.push_back(color);
        any_color = any_color || color;
        if (color && context.uniform_color && !(*color == *context.uniform_color))
            color_differs = true;
    }
    if (any_stroke) tag.attributes.push_back({AttrName::BorderStyle, std::move(styles)});
    if (any_stroke && (!context.uniform_thickness || thickness_differs))
        tag.attributes.push_back({AttrName::BorderThickness, std::move(thickness)});
    // A cell states its colours only when the table has none or one of its sides departs from it;
    // sides without a colour do not count as a difference.
    if (any_color && (!context.uniform_color || color_differs)) {
        std::optional<Rgb8> first;
        for (const auto& color : colors)
            if (color && !first) first = color;
        std::vector<pdfw::Color> out;
        for (const auto& color : colors) {
            // The attribute needs a colour for each side, so sides without one borrow the first
            // found. There is one to borrow, since any_color is set only when some side has a
            // colour.
            const Rgb8 c = color.value_or(*first);
            out.push_back(pdfw::Color::rgb(c.r, c.g, c.b));
        }
        tag.attributes.push_back({AttrName::BorderColor, std::move(out)});
    }
    if (cell.fill)
        tag.attributes.push_back({AttrName::BackgroundColor,
                                  pdfw::Color::rgb(cell.fill->r, cell.fill->g, cell.fill->b)});
    return tag;
}

// Reads and changes nothing but this table's context, which is what allows several tables to be
// planned at once. It writes headers, sides and uniform values into the context, so place_table
// and table_tag rely on it having run. A table without columns gives an empty plan, and one with
// missing slots a plan marked as such, with no tags.
TablePlan plan_table(TableContext& context) {
    TablePlan plan;
    Grid& grid = context.cells;
    const std::size_t columns = grid.width;
    const std::size_t rows = grid.height();
    if (columns == 0) return plan;
    if (any_missing(grid)) {
        plan.missing = true;
        return plan;
    }
    // Rows whose cells agree on their kind may be grouped.
    std::vector<TableCellRole>& row_roles = plan.row_roles;
    row_roles.resize(rows);
    bool uniform = true;
    for (std::size_t r = 0; r < rows && uniform; ++r) {
        const TableCellRecord* first = cell_at(grid, r * columns);
        // A row whose first slot leads to no cell keeps the default role and does not stop the
        // grouping.
        if (!first) continue;
        const TableCellRole role = first->role;
        // A header that labels its row, or both directions, rules out row groups for the whole
        // table.
        if (role.kind == TableCellKind::Header && role.scope != HeaderCellScope::Column)
            uniform = false;
        for (std::size_t c = 0; c < columns && uniform; ++c) {
            const TableCellRecord* cell = cell_at(grid, r * columns + c);
            if (!cell) continue;
            // Header rows must agree on scope and level as well as kind; for other rows the kind
            // is enough.
            if (role.kind == TableCellKind::Header) {
                uniform = cell->role.kind == TableCellKind::Header &&
                          cell->role.scope == HeaderCellScope::Column &&
                          cell->role.level == role.level;
            } else {
                uniform = cell->role.kind == role.kind;
            }
        }
        row_roles[r] = role;
    }
    bool data = false, other = false;
    for (const TableCellRole& role : row_roles)
        (role.kind == TableCellKind::Data ? data : other) = true;
    // Groups are made only to separate data rows from others. If all rows are data, or none are,
    // the rows go straight under the table.
    plan.grouped = uniform && data && other;

    // Columns before rows: column headers come first in each Headers list and are the ones kept
    // when the cap is reached.
    for (std::size_t c = 0; c < columns; ++c) {
        std::vector<std::size_t> slots;
        for (std::size_t r = 0; r < rows; ++r) slots.push_back(r * columns + c);
        label_line(context, slots, true);
    }
    for (std::size_t r = 0; r < rows; ++r) {
        std::vector<std::size_t> slots;
        for (std::size_t c = 0; c < columns; ++c) slots.push_back(r * columns + c);
        label_line(context, slots, false);
    }

    take_cell_strokes(context);
    // Must precede the tags, which read the settled sides and the table's uniform values.
    settle_borders(context);

    // Indexed like the grid's entries; slots that hold no cell of their own keep an empty tag that
    // is not read when placing.
    plan.tags.resize(grid.entries.size());
    for (std::size_t i = 0; i < grid.entries.size(); ++i)
        if (const auto* cell = std::get_if<TableCellRecord>(&grid.entries[i]))
            plan.tags[i] = cell_tag(context, *cell);
    return plan;
}

// Puts the planned table into the tree: its rows, their groups and the
// cells' tags.
void place_table(TreeState& state, TableContext& context, TablePlan& plan) {
    // The groups are shared by the whole tree, so this runs for one table at a time. It moves the
    // tags out of the plan, which can therefore be placed only once.
    Groups& groups = state.groups;
    Grid& grid = context.cells;
    const std::size_t columns = grid.width;
    const std::size_t rows = grid.height();
    if (columns == 0) return;
    if (plan.missing) {
        // With holes in the grid no rows can be built, so the cells go directly under the table's
        // group in slot order.
        for (std::size_t i = 0; i < grid.entries.size(); ++i)
            if (auto* cell = std::get_if<TableCellRecord>(&grid.entries[i]))
                append_group_child(groups, context.group, cell->group);
        return;
    }
    std::optional<GroupId> row_group;
    std::optional<TableCellKind> opened_by;
    for (std::size_t r = 0; r < rows; ++r) {
        GroupId parent = context.group;
        if (plan.grouped) {
            const TableCellKind kind = plan.row_roles[r].kind;
            const bool same = opened_by && *opened_by == kind;
            // Only header rows at the very start make a THead.
            const bool header_start = kind == TableCellKind::Header && !opened_by;
            // A new group opens whenever the kind changes. Rows of kind header, header, data,
            // header, footer give a THead with two rows, a TBody with one, another TBody for the
            // later header, and a TFoot.
            if (!same || !row_group) {
                StructureKind group_kind = StructureKind::TBody;
                if (kind == TableCellKind::Footer) group_kind = StructureKind::TFoot;
                if (header_start) group_kind = StructureKind::THead;
                row_group = push_child_tag_group(groups, context.group, group_kind);
                opened_by = kind;
            }
            parent = *row_group;
        }
        const GroupId row = push_child_tag_group(groups, parent, StructureKind::TR);
        for (std::size_t c = 0; c < columns; ++c) {
            auto* cell = std::get_if<TableCellRecord>(&grid.entries[r * columns + c]);
            // A spanned slot adds nothing, so a cell covering several rows belongs to the row of
            // its anchor alone.
            if (!cell) continue;
            groups.tags.get_mut(cell->tag) = std::move(plan.tags[r * columns + c]);
            // The row has only just been created, so the cell's group learns its parent here; the
            // link up and the child list of the row must name each other.
            groups.groups.get_mut(cell->group).parent = row;
            append_group_child(groups, row, cell->group);
        }
    }
}

}  // namespace

// Finishes whatever was not placed early: figure captions, then tables, then grids, each in index
// order. A null early means that nothing was placed yet.
void resolve_tables(TreeState& state, const PlacedEarly* early) {
    auto placed = [](const std::vector<char>* flags, std::size_t i) {
        // An index past the end of the flags counts as not placed, so the flags may be shorter
        // than the list they describe.
        return flags && i < flags->size() && (*flags)[i];
    };
    for (std::size_t i = 0; i < state.figures.size(); ++i)
        if (!placed(early ? &early->figures : nullptr, i))
            place_figure_captions(state, FigureIdx::from_index(i));
    // Each table is planned from its own context (unless the marking did
    // when the table closed), on the pool where there are several, and put
    // into the tree in order.
    std::span<TableContext> tables = state.tables.items_mut();
    std::vector<TablePlan> plans(tables.size());
    std::vector<std::size_t> left;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (placed(early ? &early->tables : nullptr, i)) continue;
        // A failure kept from an earlier plan surfaces here, in table order and before any of the
        // remaining tables is placed.
        if (tables[i].plan_failure) std::rethrow_exception(tables[i].plan_failure);
        if (tables[i].plan) {
            plans[i] = std::move(*tables[i].plan);
            tables[i].plan.reset();
        } else {
            left.push_back(i);
        }
    }
    if (left.size() > 1 && pool_usable()) {
        reserve_worker_stacks();
        static const char start_edge = 0;
        static const char end_edge = 0;
        // Each job writes one plan and one context that no other job touches, and the plans vector
        // already has its full size, so no lock is needed. The hand-over at the start orders
        // earlier writes before the jobs, and the one at the end orders the plans before the
        // placing below.
        const auto plan = [&](std::size_t k) {
            taken_over(&start_edge);
            plans[left[k]] = plan_table(tables[left[k]]);
            handed_over(&end_edge);
        };
        // The loop holds its body by reference: naming it in the hand-over
        // has it built before the call, where the thread checker sees it.
        handed_over(&plan);
        handed_over(&start_edge);
        // Isolated: a thread waiting here takes on no other job of the pool.
        tbb::this_task_arena::isolate(
            [&] { tbb::parallel_for(std::size_t{0}, left.size(), plan); });
        taken_over(&end_edge);
    } else {
        for (std::size_t i : left) plans[i] = plan_table(tables[i]);
    }
    // Sequential on purpose: placing adds groups to the shared tree, and their order would
    // otherwise depend on which thread finished first.
    for (std::size_t i = 0; i < tables.size(); ++i)
        if (!placed(early ? &early->tables : nullptr, i)) place_table(state, tables[i], plans[i]);
    if (!early) return attach_grid_cells(state.groups, state.grids.items());
    const std::span<const GridContext> grids = state.grids.items();
    for (std::size_t i = 0; i < grids.size(); ++i)
        if (!placed(&early->grids, i)) attach_grid_cells(state.groups, grids.subspan(i, 1));
}

// Places one table ahead of resolve_tables, using the plan made at closing if there is one. The
// caller has to flag the table in PlacedEarly; without the flag it would be planned and placed a
// second time, since the plan is used up here.
void place_table_early(TreeState& state, TableIdx index) {
    TableContext& context = state.tables.get_mut(index);
    if (context.plan_failure) std::rethrow_exception(context.plan_failure);
    if (!context.plan) {
        try {
            context.plan = plan_table(context);
        } catch (...) {
            // Met again, in table order, where the rest is resolved.
            context.plan_failure = std::current_exception();
            throw;
        }
    }
    TablePlan plan = std::move(*context.plan);
    context.plan.reset();
    place_table(state, context, plan);
}

// Grids need the same care: one attached here must be flagged, or resolve_tables attaches it
// again.
void place_grid_early(TreeState& state, GridIdx index) {
    attach_grid_cells(state.groups, state.grids.items().subspan(index.index(), 1));
}

// Does not let a planning error escape; it is stored and thrown when the table is placed. A second
// call does nothing, so a plan is not computed over cells already labelled and settled.
void plan_closed_table(TableContext& context) {
    if (context.plan || context.plan_failure) return;
    try {
        context.plan = plan_table(context);
    } catch (...) {
        context.plan_failure = std::current_exception();
    }
}

void plan_closed_tables(TreeState& state) {
    for (TableIdx index : state.closed_tables) plan_closed_table(state.tables.get_mut(index));
    // Emptied so that the next call sees only tables closed since.
    state.closed_tables.clear();
}

StructureTag table_tag(const TableContext& context) {
    StructureTag tag;
    tag.kind = StructureKind::Table;
    if (std::optional<std::string> summary = table_summary(context.table))
        tag.attributes.push_back({pdfw::AttrName::Summary, std::move(*summary)});
    // Present only if every side in the table has the same stroke; the cells then omit their own
    // thickness.
    if (context.uniform_thickness) {
        const double t = *context.uniform_thickness;
        tag.attributes.push_back(
            {pdfw::AttrName::BorderThickness, std::vector<double>{t, t, t, t}});
    }
    // May be set without the thickness, as it follows the most frequent stroke; cells with another
    // colour state theirs in cell_tag.
    if (context.uniform_color) {
        const pdfw::Color c = pdfw::Color::rgb(context.uniform_color->r, context.uniform_color->g,
                                               context.uniform_color->b);
        tag.attributes.push_back(
            {pdfw::AttrName::BorderColor, std::vector<pdfw::Color>{c, c, c, c}});
    }
    return tag;
}

}  // namespace quorel::pdf::tags
