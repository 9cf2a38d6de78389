/*
 * Collects a table's cells with their roles, spans, strokes and fills, and compares and hashes
 * strokes. new_table_context sizes the grid and works out a role for each row; insert_table_cell
 * then records cells at their anchors, using the row's role where the cell has none of its own.
 * take_cell_strokes fills in sides and fills afterwards, so it reaches only cells already
 * inserted. The table must keep its cell grid from layout, since creation and insertion throw
 * without it.
 */
#include "tags/context/table.hpp"

#include <cmath>
#include <utility>

#include "quorel/layout/grid/table_elems.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/visualize/color.hpp"

namespace quorel::pdf::tags {

namespace {

// Half-open: `end` itself is outside the range.
bool in_range(std::size_t row, std::size_t start, std::size_t end) {
    return row >= start && row < end;
}

// Header and footer ranges count tracks when the grid has gutters.
std::vector<TableCellRole> row_kinds_of(const CellGrid& grid, std::size_t rows) {
    std::vector<TableCellRole> kinds(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        // Cell row r sits on track 2r when there are gutters. A header over tracks 0 to 3 (end
        // excluded) thus covers rows 0 and 1, on tracks 0 and 2, but not row 2 on track 4.
        const std::size_t track = grid.has_gutter ? row * 2 : row;
        TableCellRole& kind = kinds[row];
        bool header = false;
        for (const Repeatable<Header>& h : grid.headers) {
            if (in_range(track, h.inner.range.start, h.inner.range.end)) {
                kind = {TableCellKind::Header, HeaderCellScope::Column, h.inner.level};
                header = true;
                // The first header whose range holds the row decides its level, and it also takes
                // precedence over the footer.
                break;
            }
        }
        if (!header && grid.footer &&
            in_range(track, grid.footer->inner.start, grid.footer->inner.end))
            kind.kind = TableCellKind::Footer;
    }
    return kinds;
}

// Returns nothing when the cell's kind is unset, automatic or None, which lets the caller fall
// back to the row's role. An explicit Body does return a role, so such a cell stays a data cell
// even inside a header row.
std::optional<TableCellRole> own_role(const Content& cell) {
    const TableCell* fields = content_as<TableCell>(cell);
    if (!fields) throw_internal_error("a table cell group without its cell");
    const Smart<CellRole>* kind = fields->kind.get_if();
    if (!kind || kind->is_auto()) return std::nullopt;
    switch (kind->custom->kind) {
        case CellRole::Kind::Header:
            return TableCellRole{TableCellKind::Header, kind->custom->scope, kind->custom->level};
        case CellRole::Kind::Footer:
            return TableCellRole{TableCellKind::Footer};
        case CellRole::Kind::Body:
            return TableCellRole{TableCellKind::Data};
        case CellRole::Kind::None:
            break;
    }
    return std::nullopt;
}

// Bytes the way colour equality compares them.
int color_byte(float x) {
    const float y = std::round(x * 255.0f);
    // Written as a negated test so that NaN also ends up as 0; converting NaN to int would be
    // undefined. In range, 0.5 gives 127.5, which rounds to 128.
    if (!(y >= 0.0f)) return 0;
    return y >= 255.0f ? 255 : int(y);
}

Hash128 paint_hash(const Paint& paint) {
    Hasher128 hasher;
    hash_paint(paint, hasher);
    return hasher.finish128();
}

// Paints of different alternatives are never equal. Two colours go through color_eq, and other
// paints count as equal when their 128-bit hashes match.
bool side_paints_equal(const Paint& a, const Paint& b) {
    if (a.index() != b.index()) return false;
    if (const Color* color = std::get_if<Color>(&a)) return color_eq(*color, std::get<Color>(b));
    return paint_hash(a) == paint_hash(b);
}

}  // namespace

TableContext new_table_context(const Content& table, GroupId group, TableIdx number) {
    const CellGrid* grid = table_kept_cellgrid(table);
    if (!grid) throw_internal_error("a tagged table has no cell grid");
    const CellGridSize size = cellgrid_cell_size(*grid);
    TableContext context;
    // Row roles are computed once here, so each insertion needs only a lookup by the cell's y.
    context.row_kinds = row_kinds_of(*grid, size.rows);
    context.cells = TagGrid<TableCellRecord>(size.columns, size.rows);
    context.table = table;
    context.group = group;
    context.number = number;
    return context;
}

void insert_table_cell(TableContext& context, const Content& cell, TagId tag, GroupId group) {
    const CellGrid* grid = table_kept_cellgrid(context.table);
    if (!grid) throw_internal_error("a tagged table has no cell grid");
    const CellPlacement at = cell_placement(cell);
    // This has to come before the role lookup: `row_kinds[at.y]` is evaluated even when the cell
    // has its own role, and tag_grid_insert checks the anchor only later.
    if (at.y >= context.row_kinds.size() || at.x >= context.cells.width)
        throw_internal_error("table cell anchor outside its grid");

    TableCellRecord record;
    record.role = own_role(cell).value_or(context.row_kinds[at.y]);
    // The sides and fill are read from the laid-out cell once the table is
    // planned (take_cell_strokes), beside the marking.
    record.tag = tag;
    record.rowspan = at.rowspan;
    record.colspan = at.colspan;
    record.x = at.x;
    record.y = at.y;
    record.group = group;
    tag_grid_insert(context.cells, std::move(record), at.x, at.y, at.rowspan, at.colspan);
}

// Without a kept cell grid this leaves the records as they are, unlike the functions above, which
// throw.
void take_cell_strokes(TableContext& context) {
    const CellGrid* grid = table_kept_cellgrid(context.table);
    if (!grid) return;
    for (TagGrid<TableCellRecord>::Entry& entry : context.cells.entries) {
        TableCellRecord* record = std::get_if<TableCellRecord>(&entry);
        // Spanned and missing positions hold no record; a spanning cell is handled once, at its
        // anchor.
        if (!record) continue;
        // The cell grid's entries count cells, not tracks.
        const std::size_t index = std::size_t(record->y) * context.cells.width + record->x;
        // In a table 3 columns wide, the cell at x 1, y 2 has index 2 × 3 + 1 = 7. An index past
        // the entries, or an entry that is not a cell, leaves the record without strokes or fill
        // from here.
        const Cell* laid_out =
            index < grid->entries.size() ? grid->entries[index].as_cell() : nullptr;
        if (!laid_out) continue;
        const Sides<std::optional<FixedStroke>> strokes = cell_border_strokes(laid_out->stroke);
        const Sides<bool>& own = laid_out->stroke_overridden;
        // The order is left, top, right, bottom; the number beside each stroke is 1 where the cell
        // overrides that side and 0 elsewhere.
        record->sides = {{strokes.left, uint8_t(own.left)},
                         {strokes.top, uint8_t(own.top)},
                         {strokes.right, uint8_t(own.right)},
                         {strokes.bottom, uint8_t(own.bottom)}};
        if (laid_out->fill) record->fill = paint_rgb8(*laid_out->fill);
    }
}

bool strokes_equal(const FixedStroke& a, const FixedStroke& b) {
    if (!side_paints_equal(a.paint, b.paint)) return false;
    if (!(a.thickness == b.thickness && a.cap == b.cap && a.join == b.join &&
          a.miter_limit == b.miter_limit))
        return false;
    // Presence is compared first, so the next line can test only `a.dash` before dereferencing
    // both.
    if (a.dash.has_value() != b.dash.has_value()) return false;
    return !a.dash || (a.dash->array == b.dash->array && a.dash->phase == b.dash->phase);
}

bool strokes_equal(const std::optional<FixedStroke>& a, const std::optional<FixedStroke>& b) {
    // Two absent strokes are equal; an absent one never equals a present one.
    if (!a || !b) return a.has_value() == b.has_value();
    return strokes_equal(*a, *b);
}

// Must agree with strokes_equal: whatever that treats as equal has to feed the same values here,
// so a change to one needs a matching change to the other. Unequal strokes may share a hash.
void hash_side_stroke(Hasher128& hasher, const std::optional<FixedStroke>& stroke) {
    hasher.write_bool(stroke.has_value());
    if (!stroke) return;
    // Colours of the kinds equality compares by bytes hash those bytes; the
    // others only their kind. 0 and -0 are one number.
    auto number = [&](double v) { hasher.write_f64(v == 0.0 ? 0.0 : v); };
    hasher.write_u64(stroke->paint.index());
    if (const Color* color = std::get_if<Color>(&stroke->paint)) {
        hasher.write_u32(uint32_t(color->kind));
        const int bytes = color->kind == ColorKind::Rgb    ? 4
                          : color->kind == ColorKind::Luma ? 1
                                                           : 0;
        for (int i = 0; i < bytes; ++i) hasher.write_i32(color_byte(color->c[i]));
    } else {
        // The same hash that side_paints_equal compares for paints other than colours.
        hasher.write_hash(paint_hash(stroke->paint));
    }
    number(stroke->thickness.to_raw());
    number(stroke->miter_limit.get());
    hasher.write_u8(uint8_t(stroke->cap));
    hasher.write_u8(uint8_t(stroke->join));
    hasher.write_bool(stroke->dash.has_value());
    // Only the number of dash lengths is hashed, not the lengths or the phase. Dashes of {1, 2}
    // and {3, 4} therefore collide, and strokes_equal has to tell them apart.
    if (stroke->dash) hasher.write_length_prefix(stroke->dash->array.size());
}

}  // namespace quorel::pdf::tags
