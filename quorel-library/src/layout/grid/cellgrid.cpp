// Building a resolved cell grid and finding cells in it by track position.
#include "quorel/layout/grid/cellgrid.hpp"

#include <algorithm>
#include <utility>

#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {

namespace {

// The i-th given size, else the last one, else `fallback`.
SizeSpec size_or_last(std::span<const SizeSpec> sizes, std::size_t i, SizeSpec fallback) {
    if (sizes.empty()) return fallback;
    // With two sizes, index 1 gives the second and index 4 gives the second again. `back()` relies
    // on the empty case having returned above.
    return i < sizes.size() ? sizes[i] : sizes.back();
}

// Lays out `count` content tracks, with a gutter track between neighbours if `has_gutter` is set.
// For three tracks with sizes 1fr, 2fr and a gutter of 5pt, the result is 1fr, 5pt, 2fr, 5pt, 2fr.
std::vector<SizeSpec> expand_tracks(std::span<const SizeSpec> sizes,
                                    std::span<const SizeSpec> gutter, std::size_t count,
                                    bool has_gutter) {
    std::vector<SizeSpec> tracks;
    // The test for a zero count keeps the unsigned `2 * count - 1` from wrapping round to a huge
    // reservation.
    tracks.reserve(has_gutter && count > 0 ? 2 * count - 1 : count);
    for (std::size_t i = 0; i < count; ++i) {
        tracks.push_back(size_or_last(sizes, i, SizeSpec::automatic()));
        // The gutter after the last track is not a track.
        if (has_gutter && i + 1 < count)
            tracks.push_back(size_or_last(gutter, i, SizeSpec::rel(Relative{})));
    }
    return tracks;
}

// Undoes the widening by gutters: n content columns make 2n - 1 tracks, so 5 tracks give 5 / 2 + 1
// = 3. This needs at least one column, which `assemble_cellgrid` ensures.
std::size_t content_columns(const CellGrid& grid) {
    return grid.has_gutter ? grid.cols.size() / 2 + 1 : grid.cols.size();
}

// A position outside the tracks is a caller's error and throws, unlike a gutter or an unfilled
// slot, which the lookups report as an empty result.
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
        // With gutters, content tracks have even positions and gutter tracks odd ones, on both
        // axes.
        if (x % 2 != 0 || y % 2 != 0) return std::nullopt;
        // Entries are stored row by row without gutters, so both coordinates are halved first.
        // With three content columns, x = 4 and y = 2 give 3 * 1 + 2 = 5.
        index = content_columns(grid) * (y / 2) + x / 2;
    } else {
        index = x + y * grid.cols.size();
    }
    // The tracks can offer more slots than there are entries, when the last row is not full or
    // more rows were given than the entries need.
    if (index >= grid.entries.size()) return std::nullopt;
    return index;
}

}  // namespace

CellGrid assemble_cellgrid(CellGridParts parts) {
    CellGrid grid;
    // A grid without column sizes still gets one column, which also keeps the divisions by
    // `columns` below from dividing by zero.
    std::size_t columns = parts.columns.empty() ? 1 : parts.columns.size();
    // A gutter on either axis inserts gutter tracks on both, as the lookups apply the same even
    // and odd rule to x and y. The axis without gutter sizes gets gutter tracks of zero relative
    // size.
    grid.has_gutter = !parts.column_gutter.empty() || !parts.row_gutter.empty();
    // Rounds the division up: 7 entries in 3 columns need 2 + 1 = 3 rows. It must run before the
    // entries are moved into the grid.
    std::size_t needed_rows =
        parts.entries.size() / columns + (parts.entries.size() % columns != 0);
    // Rows given beyond those needed are kept as tracks without entries; if too few are given, the
    // last row size is repeated.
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

// Each cell takes one slot in the order given, whatever its colspan or rowspan, and no merged
// entries are created. The size spans are copied into the grid's own tracks, so they need to live
// only until the call returns.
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

// Gives null for a merged slot as well as for a gutter or an unfilled slot; use
// `cellgrid_parent_of` to reach the cell that covers a merged slot.
const Cell* cellgrid_cell_at(const CellGrid& grid, std::size_t x, std::size_t y) {
    const GridEntry* entry = cellgrid_entry_at(grid, x, y);
    return entry ? entry->as_cell() : nullptr;
}

// The pointer refers into `grid.entries`, so it holds only as long as the grid lives and its
// entries are not reallocated.
const GridEntry* cellgrid_entry_at(const CellGrid& grid, std::size_t x, std::size_t y) {
    std::optional<std::size_t> index = slot_index(grid, x, y);
    return index ? &grid.entries[*index] : nullptr;
}

std::optional<Axes<std::size_t>> cellgrid_parent_of(const CellGrid& grid, std::size_t x,
                                                    std::size_t y) {
    const GridEntry* entry = cellgrid_entry_at(grid, x, y);
    if (!entry) return std::nullopt;
    const GridMerged* merged = entry->as_merged();
    // A slot that holds a cell is its own parent, so the position comes back unchanged.
    if (!merged) return Axes<std::size_t>{x, y};
    std::size_t columns = content_columns(grid);
    std::size_t scale = grid.has_gutter ? 2 : 1;
    // `parent` is an index into the entries, so it is split by content columns and then scaled to
    // track positions. With gutters and three content columns, parent 5 gives x = 5 % 3 * 2 = 4
    // and y = 5 / 3 * 2 = 2.
    return Axes<std::size_t>{merged->parent % columns * scale, merged->parent / columns * scale};
}

std::optional<Axes<std::size_t>> cellgrid_spanning_parent_of(const CellGrid& grid, std::size_t x,
                                                             std::size_t y) {
    if (!grid.has_gutter) return cellgrid_parent_of(grid, x, y);
    // Checks the position as asked, before it is rounded up to the next content track. The
    // rounding stays inside the grid, because with 2n - 1 tracks an odd position is never the
    // last.
    check_position(grid, x, y);
    // Spans grow rightwards and downwards: a gutter is crossed by the cell
    // covering the content track after it, when that cell starts before it.
    std::optional<Axes<std::size_t>> parent = cellgrid_parent_of(grid, x + x % 2, y + y % 2);
    // If a cell at x = 0 covers two columns, gutter x = 1 looks at track 2, finds parent x = 0 and
    // returns it. If track 2 holds its own cell, the parent is at 2, past the gutter, so nothing
    // crosses it. Both axes must pass.
    if (!parent || parent->x > x || parent->y > y) return std::nullopt;
    return parent;
}

// --- Hashing and debug text ------------------------------------------------------

namespace {

// Presence as an 8-byte word (0 absent, 1 present), then the payload.
template <class T, class Feed>
void hash_optional(Hasher128& h, const std::optional<T>& part, Feed&& feed) {
    h.write_u64(part.has_value() ? 1 : 0);
    if (part) feed(*part);
}

void hash_abs_stroke(Hasher128& h, const AbsStroke& stroke) {
    // Every field goes through its `custom` optional, so an automatic field writes just a 0 and
    // cannot be confused with a custom value.
    auto smart = [&](const auto& part, auto&& feed) { hash_optional(h, part.custom, feed); };
    smart(stroke.paint, [&](const Paint& paint) { hash_paint(paint, h); });
    smart(stroke.thickness, [&](AbsoluteLength length) { h.write_f64(length.to_raw()); });
    smart(stroke.cap, [&](StrokeCap cap) { h.write_u64(static_cast<uint64_t>(cap)); });
    smart(stroke.join, [&](StrokeJoin join) { h.write_u64(static_cast<uint64_t>(join)); });
    // A dash has two layers of presence: automatic writes 0, a custom "no dash" writes 1, 0, and a
    // pattern writes 1, 1 and its content.
    smart(stroke.dash, [&](const std::optional<DashPattern<AbsoluteLength>>& dash) {
        hash_optional(h, dash, [&](const DashPattern<AbsoluteLength>& pattern) {
            h.write_length_prefix(pattern.array.size());
            for (const auto& entry : pattern.array) {
                // The variant index tells the kinds of dash entry apart; an entry that is not a
                // length is hashed by its index alone.
                h.write_u64(entry.index());
                if (const auto* length = std::get_if<AbsoluteLength>(&entry))
                    h.write_f64(length->to_raw());
            }
            h.write_f64(pattern.phase.to_raw());
        });
    });
    smart(stroke.miter_limit, [&](Scalar limit) { h.write_f64(limit.get()); });
}

void hash_sizes(Hasher128& h, const std::vector<SizeSpec>& sizes) {
    h.write_length_prefix(sizes.size());
    for (const SizeSpec& size : sizes) {
        // The index separates the kinds of size, so a ratio and a fraction with equal numbers hash
        // differently. A size that is neither relative nor fractional adds nothing more.
        h.write_u64(size.size.index());
        if (const Relative* rel = size.as_rel()) {
            h.write_f64(rel->ratio.get());
            h.write_f64(rel->length.abs.to_raw());
            h.write_f64(rel->length.em.get());
        } else if (const Fraction* fr = size.as_fr()) {
            h.write_f64(fr->get());
        }
    }
}

// Both levels write their length, so moving a line from one boundary to the next changes the hash
// even if the sequence of lines stays the same.
void hash_lines(Hasher128& h, const std::vector<std::vector<Line>>& boundaries) {
    h.write_length_prefix(boundaries.size());
    for (const std::vector<Line>& lines : boundaries) {
        h.write_length_prefix(lines.size());
        hash_line_items(h, lines);
    }
}

void hash_cell(Hasher128& h, const Cell& cell) {
    hash_content(h, cell.body);
    hash_optional(h, cell.fill, [&](const Paint& paint) { hash_paint(paint, h); });
    h.write_usize(cell.colspan);
    h.write_usize(cell.rowspan);
    for (const auto* side :
         {&cell.stroke.left, &cell.stroke.top, &cell.stroke.right, &cell.stroke.bottom})
        hash_optional(h, *side,
                      [&](const SharedAbsStroke& stroke) { hash_abs_stroke(h, *stroke); });
    // The override flags are hashed apart from the strokes, so cells with equal strokes but
    // different flags get different input.
    for (bool overridden : {cell.stroke_overridden.left, cell.stroke_overridden.top,
                            cell.stroke_overridden.right, cell.stroke_overridden.bottom})
        h.write_bool(overridden);
    h.write_bool(cell.breakable);
}

// Returns a `std::string` so that the result can be joined to string literals with `+`, which two
// plain literals do not allow.
std::string bool_text(bool value) {
    return value ? "true" : "false";
}

void debug_sizes(std::string& out, const std::vector<SizeSpec>& sizes) {
    out += '[';
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (i) out += ", ";
        out += sizes[i].debug();
    }
    out += ']';
}

// Prints just the thickness and shortens the rest to "..", so strokes that differ only in paint,
// dash or other fields give the same text. Don't use it to compare strokes.
void debug_abs_stroke(std::string& out, const std::optional<SharedAbsStroke>& stroke) {
    if (!stroke) {
        out += "None";
        return;
    }
    out += "Some(Stroke { thickness: ";
    const auto& thickness = (*stroke)->thickness;
    // `custom` is read only when the thickness is not automatic. The explicit `std::string` gives
    // both branches one type.
    out += thickness.is_auto() ? std::string("Auto")
                               : length_debug_text(Length::from_abs(*thickness.custom));
    out += ", .. })";
}

// Keeps the nesting by boundary: each boundary prints its own bracketed list, and one without
// lines prints "[]".
void debug_lines(std::string& out, const std::vector<std::vector<Line>>& boundaries) {
    out += '[';
    for (std::size_t b = 0; b < boundaries.size(); ++b) {
        if (b) out += ", ";
        out += '[';
        for (std::size_t i = 0; i < boundaries[b].size(); ++i) {
            const Line& line = boundaries[b][i];
            if (i) out += ", ";
            out += "Line { index: " + std::to_string(line.index) +
                   ", start: " + std::to_string(line.start) + ", end: ";
            out += line.end ? "Some(" + std::to_string(*line.end) + ")" : std::string("None");
            out += ", stroke: ";
            debug_abs_stroke(out, line.stroke);
            out += line.position == LinePlacement::Before ? ", position: Before }"
                                                          : ", position: After }";
        }
        out += ']';
    }
    out += ']';
}

}  // namespace

// Writes no count of its own; `hash_cellgrid` puts the length first. A caller that hashes
// something after the entries should do likewise, so the end of the list stays marked.
void hash_grid_entries(Hasher128& h, std::span<const GridEntry> entries) {
    for (const GridEntry& entry : entries) {
        h.write_u64(entry.entry.index());
        if (const Cell* cell = entry.as_cell()) {
            hash_cell(h, *cell);
        } else {
            // An entry that is not a cell is taken to be a merged one, so `as_merged()` is
            // dereferenced without a test. A further kind of entry would need its own branch here
            // and in `debug_cellgrid`.
            h.write_usize(entry.as_merged()->parent);
        }
    }
}

// Like `hash_grid_entries`, this leaves the count to the caller; `hash_lines` writes it for each
// boundary.
void hash_line_items(Hasher128& h, std::span<const Line> lines) {
    for (const Line& line : lines) {
        h.write_usize(line.index);
        h.write_usize(line.start);
        // An open end is hashed as absent, so it differs from every explicit end, including 0.
        hash_optional(h, line.end, [&](std::size_t end) { h.write_usize(end); });
        hash_optional(h, line.stroke,
                      [&](const SharedAbsStroke& stroke) { hash_abs_stroke(h, *stroke); });
        h.write_u64(static_cast<uint64_t>(line.position));
    }
}

// Also writes no count; `hash_cellgrid` writes the number of headers first.
void hash_header_items(Hasher128& h, std::span<const Repeatable<Header>> headers) {
    for (const Repeatable<Header>& header : headers) {
        h.write_usize(header.inner.range.start);
        h.write_usize(header.inner.range.end);
        h.write_u32(header.inner.level);
        h.write_bool(header.inner.short_lived);
        h.write_bool(header.repeated);
    }
}

// Feeds the whole grid in a fixed order, with a length before each list and a presence word before
// the footer, so neighbouring parts cannot run into each other. A new field that affects equality
// must be added here too.
void hash_cellgrid(Hasher128& h, const CellGrid& grid) {
    h.write_length_prefix(grid.entries.size());
    hash_grid_entries(h, grid.entries);
    hash_sizes(h, grid.cols);
    hash_sizes(h, grid.rows);
    hash_lines(h, grid.vlines);
    hash_lines(h, grid.hlines);
    h.write_length_prefix(grid.headers.size());
    hash_header_items(h, grid.headers);
    hash_optional(h, grid.footer, [&](const Repeatable<Footer>& footer) {
        h.write_usize(footer.inner.start);
        h.write_usize(footer.inner.end);
        h.write_u32(footer.inner.level);
        h.write_bool(footer.repeated);
    });
    h.write_bool(grid.has_gutter);
}

// Builds a shortened text: a fill shows only whether it is set, strokes show only their thickness,
// and the override flags are left out. Two grids with the same text can therefore still differ in
// content and hash.
void debug_cellgrid(std::string& out, const CellGrid& grid) {
    out += "CellGrid { entries: [";
    for (std::size_t i = 0; i < grid.entries.size(); ++i) {
        if (i) out += ", ";
        if (const Cell* cell = grid.entries[i].as_cell()) {
            out += "Cell { body: ";
            debug_content(cell->body, out);
            out += ", fill: ";
            out += cell->fill ? "Some(..)" : "None";
            out += ", colspan: " + std::to_string(cell->colspan) +
                   ", rowspan: " + std::to_string(cell->rowspan) + ", stroke: Sides { left: ";
            debug_abs_stroke(out, cell->stroke.left);
            out += ", top: ";
            debug_abs_stroke(out, cell->stroke.top);
            out += ", right: ";
            debug_abs_stroke(out, cell->stroke.right);
            out += ", bottom: ";
            debug_abs_stroke(out, cell->stroke.bottom);
            out += " }, breakable: " + bool_text(cell->breakable) + " }";
        } else {
            out += "Merged { parent: " + std::to_string(grid.entries[i].as_merged()->parent) + " }";
        }
    }
    out += "], cols: ";
    debug_sizes(out, grid.cols);
    out += ", rows: ";
    debug_sizes(out, grid.rows);
    out += ", vlines: ";
    debug_lines(out, grid.vlines);
    out += ", hlines: ";
    debug_lines(out, grid.hlines);
    out += ", headers: [";
    for (std::size_t i = 0; i < grid.headers.size(); ++i) {
        const Repeatable<Header>& header = grid.headers[i];
        if (i) out += ", ";
        out += "Repeatable { inner: Header { range: " + std::to_string(header.inner.range.start) +
               ".." + std::to_string(header.inner.range.end) +
               ", level: " + std::to_string(header.inner.level) +
               ", short_lived: " + bool_text(header.inner.short_lived) +
               " }, repeated: " + bool_text(header.repeated) + " }";
    }
    out += "], footer: ";
    if (grid.footer) {
        out +=
            "Some(Repeatable { inner: Footer { start: " + std::to_string(grid.footer->inner.start) +
            ", end: " + std::to_string(grid.footer->inner.end) +
            ", level: " + std::to_string(grid.footer->inner.level) +
            " }, repeated: " + bool_text(grid.footer->repeated) + " })";
    } else {
        out += "None";
    }
    out += ", has_gutter: " + bool_text(grid.has_gutter) + " }";
}

}  // namespace quorel
