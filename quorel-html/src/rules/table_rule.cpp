// The HTML rule of tables: the resolved cell grid, the same one paged layout
// uses, as header, body and footer groups of rows and cells.
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/grid/cellgrid.hpp"
#include "quorel/layout/grid/table_elems.hpp"
#include "quorel/utils/internal_error.hpp"
#include "rule_support.hpp"

namespace quorel::html {

namespace {

using Row = std::span<const GridEntry>;

// The grid keeps each cell as its `table.cell`; the spans are already
// resolved against the chain there.
Content html_table_cell(HtmlTag tag, const Cell& cell) {
    // A cell whose body is not a table.cell is returned bare, without a `td` or `th` around it.
    const TableCell* table_cell = content_as<TableCell>(cell.body);
    if (!table_cell) return cell.body;
    const RuleNames& names = rule_names();
    HtmlElem elem = HtmlElem::of(tag);
    // A span of 1 is the HTML default, so the attribute is written only for other values.
    if (cell.colspan != 1)
        elem.with_attr(names.colspan, SharedString(std::to_string(cell.colspan)));
    if (cell.rowspan != 1)
        elem.with_attr(names.rowspan, SharedString(std::to_string(cell.rowspan)));
    elem.with_body(table_cell->body);
    return html_content(std::move(elem), cell.body.span());
}

// Covered slots write nothing: a spanning cell stands once, where it starts.
Content html_row(Row row, HtmlTag tag) {
    // A row whose slots are all covered from above still gives an empty `tr`; without it, the
    // rowspan of the cells above would reach too far down.
    std::vector<Content> cells;
    for (const GridEntry& entry : row)
        if (const Cell* cell = entry.as_cell()) cells.push_back(html_table_cell(tag, *cell));
    return html_wrap(rule_names().tr, sequence_from_items(std::move(cells)));
}

// Gives every cell in the group the same tag: the caller passes `th` for the header and `td` for
// the footer.
Content html_group(HtmlTag group, std::span<const Row> rows, HtmlTag cell_tag) {
    std::vector<Content> made;
    made.reserve(rows.size());
    for (const Row& row : rows) made.push_back(html_row(row, cell_tag));
    return html_wrap(group, sequence_from_items(std::move(made)));
}

}  // namespace

// Cuts the flat grid into rows, takes the footer off the end and the header off the start, and
// writes what is left as the body.
DiagResult<Content> table_rule(const Content& content, PassContext&, const StyleChain&) {
    // The grid must have been resolved and stored on the table beforehand. Its absence is a
    // mistake in the program, not in the document, hence the internal error.
    const CellGrid* grid = table_kept_cellgrid(content);
    if (!grid) throw_internal_error("a table reached the HTML rule without its cell grid");
    const RuleNames& names = rule_names();
    const bool gutter = grid->has_gutter;
    // Header and footer rows count gutter tracks; rows count content only.
    auto start_row = [&](std::size_t s) { return gutter ? s / 2 : s; };
    // With gutter, content rows 0, 1, 2 are tracks 0, 2, 4. A header over the first two rows ends
    // at track 3, or 4 with the gutter after it, and both give 2.
    auto end_row = [&](std::size_t e) { return gutter ? e - e / 2 : e; };
    // Rounds up, so a footer that starts at track 4 or at the gutter track 3 before it begins at
    // row 2 either way.
    auto footer_row = [&](std::size_t f) { return gutter ? f / 2 + f % 2 : f; };

    // Three content columns with gutter make 5 tracks, and 5 / 2 + 1 is 3 again.
    const std::size_t columns = gutter ? grid->cols.size() / 2 + 1 : grid->cols.size();
    if (columns == 0) throw_internal_error("chunk size must be non-zero");
    // The rows are views into the grid's entries, so no cell is copied and the grid must outlive
    // them.
    std::vector<Row> rows;
    rows.reserve(grid->entries.size() / columns + 1);
    for (std::size_t i = 0; i < grid->entries.size(); i += columns)
        rows.push_back(Row(grid->entries).subspan(i, std::min(columns, grid->entries.size() - i)));

    std::optional<Content> footer;
    if (grid->footer) {
        const std::size_t f = footer_row(grid->footer->inner.start);
        if (f > rows.size()) throw_internal_error("table footer starts beyond the last row");
        // The footer has to be built before the resize drops its rows, which keeps them out of the
        // body.
        footer = html_group(names.tfoot, std::span<const Row>(rows).subspan(f), names.td);
        rows.resize(f);
    }

    std::size_t leading = 0;
    std::size_t header_end = 0;
    for (const auto& header : grid->headers) {
        // Only headers that follow one another from row 0 without a gap belong in `thead`. Ranges
        // 0 to 1 and 1 to 2 join up to an end of 2; one that starts at 5 stops the loop.
        if (start_row(header.inner.range.start) != header_end) break;
        header_end = end_row(header.inner.range.end);
        ++leading;
    }
    std::optional<Content> head;
    std::size_t first_body_row = 0;
    if (leading > 0) {
        if (header_end > rows.size()) throw_internal_error("table header ends beyond the last row");
        head = html_group(names.thead, std::span<const Row>(rows).first(header_end), names.th);
        first_body_row = header_end;
    }

    std::vector<Content> body;
    body.reserve(rows.size() - first_body_row);
    // The headers after the leading ones stay in the body, where their rows get `th` cells.
    std::size_t cursor = leading;
    for (std::size_t y = first_body_row; y < rows.size(); ++y) {
        bool in_header = false;
        if (cursor < grid->headers.size()) {
            const RowRange& range = grid->headers[cursor].inner.range;
            const std::size_t end = end_row(range.end);
            in_header = start_row(range.start) <= y && end > y;
            // Moves on at a header's last row: for rows 3 up to 5, y = 3 and y = 4 are in the
            // header, and y = 4 advances the cursor.
            if (y + 1 == end) ++cursor;
        }
        body.push_back(html_row(rows[y], in_header ? names.th : names.td));
    }

    std::vector<Content> parts;
    // Without header and footer the rows stand directly in the table, with no `tbody`.
    const bool grouped = head || footer;
    if (head) parts.push_back(std::move(*head));
    if (grouped)
        parts.push_back(html_wrap(names.tbody, sequence_from_items(std::move(body))));
    else
        for (Content& row : body) parts.push_back(std::move(row));
    if (footer) parts.push_back(std::move(*footer));
    return html_wrap(names.table, sequence_from_items(std::move(parts)));
}

}  // namespace quorel::html
