/*
 * Declares the records behind the table elements and the functions that turn a table into a cell
 * grid. Each record pairs its data members with a constexpr `fields()` tuple that ties a member to
 * its document name, flags and, where it has one, its description and default, so a new member
 * needs an entry there too. Settable members may stay unset, while `body` and `children` are
 * stored directly and are required. For layout, `cellgrid_for_table` resolves the children and
 * settings into one grid and stores it in the table, and `table_kept_cellgrid` reads it from
 * there, so the first has to run before the second gives anything but null.
 */
#pragma once
// The table family: `table`, and in its scope `table.cell`, `table.hline`,
// `table.vline`, `table.header` and `table.footer`. They share the grid
// family's field types and child records; their records, defaults and the
// casts of their children are their own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "quorel/layout/grid/cellgrid_resolve.hpp"
#include "quorel/layout/grid/grid_elems.hpp"

namespace quorel {

// A child of a table header or footer (see `cast_grid_item`): the grid's
// lines and cells are refused with a hint naming the table's own.
HintedMessageResult<GridItemInput> cast_table_item(Value value);
// For callers that already hold content instead of a document value; a refusal can carry its hint
// here as well.
HintedMessageResult<GridItemInput> table_item_from_content(Content content);
// A child of a table: as an item, except that a table header or footer is taken.
HintedMessageResult<GridChildInput> cast_table_child(Value value);

// Defaults built once per process; each read copies (a stroke is shared).
CellwiseInset table_default_inset();    // 5pt on every side
// As all its parts are auto, the look comes from the stroke's own defaults, which the `stroke`
// field below describes as a 1pt black line.
CellwiseStroke table_default_stroke();  // one all-auto stroke on every side
// This and the two line defaults are handed to `field` by address, so they must take no arguments
// and return the type of the field they serve.
SidesSharedStroke table_cell_default_stroke();
// The return type is optional because none is a valid stroke for a line, distinct from one that
// was never set.
std::optional<SharedStroke> table_hline_default_stroke();
std::optional<SharedStroke> table_vline_default_stroke();

// One cell with its position, spans and overrides. Its settings fall back to the table in two
// ways: inset, align and fill use auto for "take the table's", while the stroke is folded over the
// table's and so has no auto.
struct TableCell {
    static constexpr ElementInfo info{
        "cell", "Table Cell",
        "A cell in the table. Use it to override table properties for one cell, or to place it "
        "at a specific column and row.",
        "TableCell"};
    // Not Settable: the body belongs to this one cell and cannot come from a style.
    Content body;
    // Column and row are chosen independently, so either can be fixed while the other stays auto.
    // Indices start at zero, so x = 0 is the first column and not a sign for "unset".
    Settable<Smart<uint64_t>> x;
    Settable<Smart<uint64_t>> y;
    // Counts the cell's own column, hence the default of 1: a cell at x = 2 with a colspan of 3
    // covers columns 2, 3 and 4.
    Settable<PositiveInt> colspan;
    Settable<PositiveInt> rowspan;
    Settable<Smart<SidesRel>> inset;
    Settable<Smart<Alignment>> align;
    // Three states have to be kept apart: auto takes the table's fill, a custom none leaves the
    // cell unfilled even in a filled table, and a custom paint replaces the table's.
    Settable<Smart<std::optional<Paint>>> fill;
    Settable<SidesSharedStroke> stroke;
    // Auto is not a synonym for either answer: it depends on the rows spanned, so a cell over two
    // fixed rows stays whole, while one that also spans an auto row may break.
    Settable<Smart<bool>> breakable;
    // The cell's role for tagging; auto leaves it to the table's structure.
    Settable<Smart<CellRole>> kind;
    // Set by the resolution on the copies of a repeated header or footer.
    Settable<bool> is_repeated;

    // The tuple is a compile-time description of the record. An entry names its member by pointer,
    // so reordering the members does not disturb it. The last two entries are internal: they have
    // a name but neither description, flags nor default, as they are not meant to be given by a
    // document.
    static constexpr auto fields() {
        constexpr uint8_t settable = field_flag::settable;
        // Used by inset and align in place of plain `settable`; the other styleable fields of the
        // cell do without the extra flag.
        constexpr uint8_t innermost = field_flag::settable | field_flag::innermost;
        return std::tuple{
            field<&TableCell::body>("body", "The cell's body.",
                                    field_flag::positional | field_flag::required),
            field<&TableCell::x>("x", "The cell's column (zero-based), or auto to place it next.",
                                 settable, [] { return Smart<uint64_t>::automatic(); }),
            field<&TableCell::y>("y", "The cell's row (zero-based), or auto to place it next.",
                                 settable, [] { return Smart<uint64_t>::automatic(); }),
            field<&TableCell::colspan>("colspan", "The number of columns the cell spans.", settable,
                                       [] { return PositiveInt{1}; }),
            field<&TableCell::rowspan>("rowspan", "The number of rows the cell spans.", settable,
                                       [] { return PositiveInt{1}; }),
            field<&TableCell::inset>("inset", "The cell's inset, overriding the table's.",
                                     innermost, [] { return Smart<SidesRel>::automatic(); }),
            field<&TableCell::align>("align", "The cell's alignment, overriding the table's.",
                                     innermost, [] { return Smart<Alignment>::automatic(); }),
            field<&TableCell::fill>("fill", "The cell's fill, overriding the table's.", settable,
                                    [] { return Smart<std::optional<Paint>>::automatic(); }),
            field<&TableCell::stroke>("stroke", "The cell's stroke, folded over the table's.",
                                      settable, &table_cell_default_stroke),
            field<&TableCell::breakable>(
                "breakable",
                "Whether the rows the cell spans may be placed in different regions. With auto, "
                "a cell spanning only fixed-size rows is unbreakable and one spanning an "
                "auto-sized row breakable.",
                settable, [] { return Smart<bool>::automatic(); }),
            internal_field<&TableCell::kind>("kind"),
            internal_field<&TableCell::is_repeated>("is_repeated")};
    }
    // Construction yields content and `set` yields styles; both read the same kind of arguments
    // and report bad ones through the DiagResult.
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    // Cell and table declare their own debug output; the lines, header and footer do not.
    static void debug(const Content& content, std::string& out);
    static const ElementRecord& record();
};

// A line along a row boundary, limited to a half-open range of columns: start 1 and end 3 cover
// columns 1 and 2. The line's place depends on `y` together with `position`, which picks the side
// of the boundary.
struct TableHLine {
    static constexpr ElementInfo info{"hline", "Table Horizontal Line",
                                      "A horizontal line in the table.", "TableHLine"};
    // Auto depends on the order of the children, as the line goes below the last automatically
    // positioned cell before it. Moving such a line among the children can move it in the table.
    Settable<Smart<uint64_t>> y;
    Settable<uint64_t> start;
    // None means up to the last column, however many there are. An end of 0 would leave an empty
    // range, because the end is exclusive and columns count from 0.
    Settable<std::optional<PositiveInt>> end;
    // Unset and none differ: an unset stroke takes the default, while none erases earlier lines
    // across the range. The optional inside the Settable keeps the two apart.
    Settable<std::optional<SharedStroke>> stroke;
    // Top by default, the upper side of the boundary; the only other choice is Bottom.
    Settable<OuterVAlignment> position;

    static constexpr auto fields() {
        constexpr uint8_t settable = field_flag::settable;
        return std::tuple{
            field<&TableHLine::y>("y",
                                  "The row above which the line is placed; auto places it below "
                                  "the last automatically positioned cell before it.",
                                  settable, [] { return Smart<uint64_t>::automatic(); }),
            field<&TableHLine::start>("start", "The column at which the line starts (inclusive).",
                                      settable, [] { return uint64_t{0}; }),
            field<&TableHLine::end>("end",
                                    "The column before which the line ends (exclusive); none "
                                    "extends it to the end of the table.",
                                    settable, [] { return std::optional<PositiveInt>(); }),
            field<&TableHLine::stroke>("stroke",
                                       "The line's stroke; none removes the lines placed earlier "
                                       "across its range, cell strokes included.",
                                       settable, &table_hline_default_stroke),
            field<&TableHLine::position>("position",
                                         "The side of the row boundary the line is drawn on.",
                                         settable, [] { return OuterVAlignment::Top; })};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

// The same design turned by a quarter: `x` picks the column boundary, and `start` and `end` count
// rows. With start 0 and end 2 the line runs along rows 0 and 1.
struct TableVLine {
    static constexpr ElementInfo info{"vline", "Table Vertical Line",
                                      "A vertical line in the table.", "TableVLine"};
    // With auto the line comes after the last automatically positioned cell before it, so its
    // place among the children matters here too.
    Settable<Smart<uint64_t>> x;
    Settable<uint64_t> start;
    Settable<std::optional<PositiveInt>> end;
    // Has a default function separate from that of horizontal lines, so a change to one default
    // must be made in the other if both are to look alike.
    Settable<std::optional<SharedStroke>> stroke;
    // Defaults to Start, a side relative to the text direction, not to the fixed Left.
    Settable<OuterHAlignment> position;

    static constexpr auto fields() {
        constexpr uint8_t settable = field_flag::settable;
        return std::tuple{
            field<&TableVLine::x>("x",
                                  "The column before which the line is placed; auto places it "
                                  "after the last automatically positioned cell before it.",
                                  settable, [] { return Smart<uint64_t>::automatic(); }),
            field<&TableVLine::start>("start", "The row at which the line starts (inclusive).",
                                      settable, [] { return uint64_t{0}; }),
            field<&TableVLine::end>("end",
                                    "The row before which the line ends (exclusive); none "
                                    "extends it to the end of the table.",
                                    settable, [] { return std::optional<PositiveInt>(); }),
            field<&TableVLine::stroke>("stroke",
                                       "The line's stroke; none removes the lines placed earlier "
                                       "across its range, cell strokes included.",
                                       settable, &table_vline_default_stroke),
            field<&TableVLine::position>("position",
                                         "The side of the column boundary the line is drawn on.",
                                         settable, [] { return OuterHAlignment::Start; })};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

// Rows that may be repeated at the top of later pages. The children are items, that is cells and
// lines, so a header cannot hold another header or a footer.
struct TableHeader {
    static constexpr ElementInfo info{"header", "Table Header", "A repeatable table header.",
                                      "TableHeader"};
    // On unless switched off; the copies made for repetition are told apart by the `is_repeated`
    // field of their cells.
    Settable<bool> repeat;
    // Counts from 1, which is also the default; zero is not a level.
    Settable<PositiveU32> level;
    // Positional, variadic and required: the arguments without a name are gathered into this one
    // list.
    SharedVector<GridItemInput> children;

    static constexpr auto fields() {
        return std::tuple{
            field<&TableHeader::repeat>("repeat", "Whether the header repeats across pages.",
                                        field_flag::settable, [] { return true; }),
            field<&TableHeader::level>("level", "The level of the header. Must not be zero.",
                                       field_flag::settable, [] { return PositiveU32{1}; }),
            field<&TableHeader::children>(
                "children", "The cells and lines within the header.",
                field_flag::positional | field_flag::variadic | field_flag::required)};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

// The closing rows of a table. It has no level, unlike the header, and it ends the children as far
// as cells go, since none may be placed after it.
struct TableFooter {
    static constexpr ElementInfo info{
        "footer", "Table Footer",
        "A repeatable table footer. No other table cells may be placed after the footer.",
        "TableFooter"};
    Settable<bool> repeat;
    // Takes the same items as a header, so the element casts of both must refuse the grid's own
    // lines and cells.
    SharedVector<GridItemInput> children;

    static constexpr auto fields() {
        return std::tuple{
            field<&TableFooter::repeat>("repeat", "Whether the footer repeats across pages.",
                                        field_flag::settable, [] { return true; }),
            field<&TableFooter::children>(
                "children", "The cells and lines within the footer.",
                field_flag::positional | field_flag::variadic | field_flag::required)};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

// The table itself: track sizes, settings for all cells, the children, and the grid resolved from
// them. The settings stay in their unresolved form here, so the value for a given cell is known
// only after resolution.
struct TableElem {
    static constexpr ElementInfo info{"table", "Table", "A table of items.", "TableElem"};
    // An integer stands for a number of auto-sized columns, so 3 and a list of three autos
    // describe the same columns.
    Settable<TrackSizings> columns;
    // May be shorter than the table needs: with two sizes and five rows of cells, rows 3 to 5 take
    // the second size.
    Settable<TrackSizings> rows;
    // There is no member for `gutter`: it is declared below as a parameter only and gives its
    // value to this field and `row_gutter`, so code that reads a table has to look at these two.
    Settable<TrackSizings> column_gutter;
    Settable<TrackSizings> row_gutter;
    // An array is cycled by column: with two entries, column 0 takes the first, column 1 the
    // second and column 2 the first again.
    Settable<CellwiseInset> inset;
    Settable<CellwiseAlign> align;
    Settable<CellwiseFill> fill;
    // Supplies the base that a cell's own stroke is folded over, so a change here also shows in
    // cells that set only part of their stroke.
    Settable<CellwiseStroke> stroke;
    // Holds the wider child type, which takes headers and footers besides cells and lines; their
    // own children are of the narrower item type.
    SharedVector<GridChildInput> children;
    // An accessibility summary; never given by the table's own arguments.
    Settable<SharedString> summary;
    // The resolved cell grid, once realization has prepared the element.
    Settable<Rc<CellGrid>> grid;

    // The tuple mixes three kinds of entry: `field` for a member a document can give, `param` for
    // an argument without a member, and `internal_field` for summary and grid, which are filled by
    // code. The track and gutter fields share one default with the grid family, as do align and
    // fill, while inset and stroke use the table's own.
    static constexpr auto fields() {
        constexpr uint8_t settable = field_flag::settable;
        return std::tuple{
            field<&TableElem::columns>("columns",
                                       "The column sizes; an integer n means n auto-sized "
                                       "columns.",
                                       settable, &grid_default_tracks),
            field<&TableElem::rows>("rows",
                                    "The row sizes; when there are more cells than the rows "
                                    "hold, the last size repeats.",
                                    settable, &grid_default_tracks),
            param<TrackSizings>("gutter",
                                "The gaps between rows and columns: gives `column-gutter` and "
                                "`row-gutter` the same value.",
                                &grid_default_tracks),
            field<&TableElem::column_gutter>("column-gutter", "The gaps between columns.", settable,
                                             &grid_default_tracks),
            field<&TableElem::row_gutter>("row-gutter", "The gaps between rows.", settable,
                                          &grid_default_tracks),
            field<&TableElem::inset>("inset",
                                     "How much to pad the cells' content: one value, an array "
                                     "cycled by column, or a function of column and row.",
                                     settable, &table_default_inset),
            field<&TableElem::align>("align",
                                     "How to align the cells' content; auto takes the outer "
                                     "alignment.",
                                     settable, &grid_default_align),
            field<&TableElem::fill>("fill", "How to fill the cells.", settable, &grid_default_fill),
            field<&TableElem::stroke>("stroke",
                                      "How to stroke the cells; by default a 1pt black line "
                                      "around each.",
                                      settable, &table_default_stroke),
            field<&TableElem::children>(
                "children", "The contents of the table cells, with lines, headers and footers.",
                field_flag::positional | field_flag::variadic | field_flag::required),
            internal_field<&TableElem::summary>("summary"),
            internal_field<&TableElem::grid>("grid")};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    // The language always has to be given, while the region may be missing, so a lookup must be
    // able to do without it.
    static SharedString local_name(std::string_view lang, std::optional<std::string_view> region);
    static Scope scope();
    static void debug(const Content& content, std::string& out);
    // The pointer is untyped, so a caller must cast it to the type that belongs to the id it asked
    // for and to no other.
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The table's cell grid under `styles`, or the first error (with a "table"
// trace entry where it lies outside the table's own source).
DiagResult<CellGrid> table_to_cellgrid(const Content& table, PassContext& engine,
                                       const StyleChain& styles);
// Resolves the table afresh and keeps the shared result in its `grid`
// field; on failure the element is left as it was.
DiagResult<void> cellgrid_for_table(Content& table, PassContext& engine, const StyleChain& styles);
// Handed out by reference, so the object must outlive whoever keeps it.
const SynthesizeCapability& table_synthesis();
// An empty table cell spanning one column and one row, nothing else set.
Content default_table_cell();
// The cell grid a table keeps once prepared; null before.
const CellGrid* table_kept_cellgrid(const Content& table);

}  // namespace quorel
