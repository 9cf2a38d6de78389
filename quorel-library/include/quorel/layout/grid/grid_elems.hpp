/*
 * Document arguments become typed grid elements here, ready for the resolver. A child value passes
 * through `cast_grid_child`, or `cast_grid_item` inside a header or footer, and ends up as content
 * tagged with its kind, so later code can branch on the tag. Each element struct pairs its members
 * with a `fields()` tuple that gives their names, flags and defaults, and declares `construct` and
 * `set` to take the arguments. Cells and lines state only wishes, such as an automatic position;
 * final positions exist once `cellgrid_for_grid` has run and stored its shared result in the
 * `grid` member of `GridElem`, where layout reads it.
 */
#pragma once
// The grid family: `grid`, and in its scope `grid.cell`, `grid.hline`,
// `grid.vline`, `grid.header` and `grid.footer`. These are the records,
// constructors, set rules and the casts of their children; the resolution
// into a `CellGrid` and the layout live elsewhere.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/grid/cellgrid.hpp"
#include "quorel/layout/grid/cellwise.hpp"
#include "quorel/layout/sides.hpp"
#include "quorel/layout/track_sizings.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/visualize/paint.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

// A line or a cell among the children of a grid, header or footer: the
// content holds a `grid.hline`, `grid.vline` or `grid.cell`.
struct GridItemInput {
    // The tag has to agree with the element inside `content`, because nothing in the struct itself
    // ties the two together.
    enum class Kind : uint8_t { HLine, VLine, Cell };
    Kind kind = Kind::Cell;
    Content content;
};

// One child of a grid: a header, a footer (the content holds that element)
// or an item.
struct GridChildInput {
    // Lines and cells have no kinds of their own at this level. They share `Item`, and the `item`
    // member tells them apart.
    enum class Kind : uint8_t { Header, Footer, Item };
    Kind kind = Kind::Item;
    Content content;
    // Meaningful only while `kind` is `Item`. A header or footer still carries the default `Cell`
    // here, so test `kind` first or go through `as_item`.
    GridItemInput::Kind item = GridItemInput::Kind::Cell;  // for an item

    // Widens an item to a grid child without losing its kind: an `HLine` item becomes kind `Item`
    // with `item` set to `HLine`, which `as_item` turns back into the same item.
    static GridChildInput of_item(GridItemInput item) {
        // The braces fill `kind`, `content` and `item` by position, so reordering the members
        // would break this line. Moving the content out first is harmless, since `item.kind` is a
        // separate member that the move leaves alone.
        return {Kind::Item, std::move(item.content), item.kind};
    }
    // The item of an `Item` child; nothing for a header or footer.
    std::optional<GridItemInput> as_item() const {
        // Without this check a header would come back as an item of kind `Cell`, the default left
        // in `item`.
        if (kind != Kind::Item) return std::nullopt;
        // The method is const, so the content is copied and the child stays usable afterwards.
        return GridItemInput{item, content};
    }
};

// A child of a header or footer: none, a symbol, a string or content (else
// "expected content"); a line or cell stays itself, a header or footer is
// refused ("cannot place a grid header within another header or footer"),
// any other content becomes a new cell around it, with its span.
HintedMessageResult<GridItemInput> cast_grid_item(Value value);
// The entry for callers that already hold content instead of a document value. It too returns a
// result rather than a bare item, so the caller has to handle an error.
HintedMessageResult<GridItemInput> grid_item_from_content(Content content);
// A child of a grid: as an item, except that a header or footer is taken.
HintedMessageResult<GridChildInput> cast_grid_child(Value value);

// Where a horizontal line lies relative to its row boundary.
HintedMessageResult<OuterVAlignment> cast_hline_position(Value value);
// Where a vertical line lies relative to its column boundary.
HintedMessageResult<OuterHAlignment> cast_vline_position(Value value);

// Defaults built once per process; each read copies (a stroke is shared).
TrackSizings grid_default_tracks();
// The defaults of `inset`, `align`, `fill` and `stroke` on the grid are cellwise settings, the
// same type a document's value is cast to, so evaluation per cell needs no special case for a grid
// that sets nothing.
CellwiseInset grid_default_inset();
CellwiseAlign grid_default_align();
CellwiseFill grid_default_fill();
CellwiseStroke grid_default_stroke();
// A plain set of sides rather than a cellwise setting, because a cell has one position and needs
// no function or array over columns.
SidesSharedStroke grid_cell_default_stroke();
// A stroke with no part given; each line kind has its own.
std::optional<SharedStroke> grid_hline_default_stroke();
// The optional is there because none is a valid value of a line's stroke with a meaning of its
// own. The default holds a stroke, so a line that sets nothing is drawn and does not erase others.
std::optional<SharedStroke> grid_vline_default_stroke();

// A cell as the document wrote it. Its position may still be automatic and its settings partial;
// the resolution turns it into a `Cell` with every setting worked out.
struct GridCell {
    // Adjacent literals join into one string without a separator, so a piece that continues on the
    // next line must end with its own space.
    static constexpr ElementInfo info{
        "cell", "Grid Cell",
        "A cell in the grid. Use it to override grid properties for one cell, or to place it "
        "at a specific column and row.",
        "GridCell"};
    Content body;
    // Each axis is automatic independently of the other, so a cell can fix its row and leave its
    // column open, or the reverse.
    Settable<Smart<uint64_t>> x;
    Settable<Smart<uint64_t>> y;
    // Spans count content tracks, not gutter. In a grid of 4 columns, a cell at x 1, y 1 with
    // colspan 2 has its origin in entry 1 * 4 + 1 = 5, and entry 6 becomes a merged slot whose
    // parent is 5.
    Settable<PositiveInt> colspan;
    Settable<PositiveInt> rowspan;
    Settable<Smart<SidesRel>> inset;
    Settable<Smart<Alignment>> align;
    // Three states: auto keeps the grid's fill, none asks for no background even where the grid
    // has one, and a paint replaces it. Dropping either wrapper would merge two of them.
    Settable<Smart<std::optional<Paint>>> fill;
    // Sides left unset take the grid's stroke in the fold. A cell that gives only a left stroke
    // therefore keeps the grid's top, right and bottom.
    Settable<SidesSharedStroke> stroke;
    // Auto can't be decided here, since it depends on the sizes of the rows the cell spans. The
    // resolved `Cell` holds a plain bool.
    Settable<Smart<bool>> breakable;
    // Set by the resolution on the copies of a repeated header or footer.
    Settable<bool> is_repeated;

    // Defaults are passed as functions, not values: `grid_cell_default_stroke` is not constexpr,
    // so calling it here would keep the tuple from being a constant. A new member needs its entry
    // here too; `internal_field` takes just a name, without description or default.
    static constexpr auto fields() {
        constexpr uint8_t settable = field_flag::settable;
        // Used for `inset` and `align` only. `stroke` must stay plainly settable, because it is
        // meant to fold over the grid's.
        constexpr uint8_t innermost = field_flag::settable | field_flag::innermost;
        return std::tuple{
            field<&GridCell::body>("body", "The cell's body.",
                                   field_flag::positional | field_flag::required),
            field<&GridCell::x>("x", "The cell's column (zero-based), or auto to place it next.",
                                settable, [] { return Smart<uint64_t>::automatic(); }),
            field<&GridCell::y>("y", "The cell's row (zero-based), or auto to place it next.",
                                settable, [] { return Smart<uint64_t>::automatic(); }),
            field<&GridCell::colspan>("colspan", "The number of columns the cell spans.", settable,
                                      [] { return PositiveInt{1}; }),
            field<&GridCell::rowspan>("rowspan", "The number of rows the cell spans.", settable,
                                      [] { return PositiveInt{1}; }),
            field<&GridCell::inset>("inset", "The cell's inset, overriding the grid's.", innermost,
                                    [] { return Smart<SidesRel>::automatic(); }),
            field<&GridCell::align>("align", "The cell's alignment, overriding the grid's.",
                                    innermost, [] { return Smart<Alignment>::automatic(); }),
            field<&GridCell::fill>("fill", "The cell's fill, overriding the grid's.", settable,
                                   [] { return Smart<std::optional<Paint>>::automatic(); }),
            field<&GridCell::stroke>("stroke", "The cell's stroke, folded over the grid's.",
                                     settable, &grid_cell_default_stroke),
            field<&GridCell::breakable>(
                "breakable",
                "Whether the rows the cell spans may be placed in different regions. With auto, "
                "a cell spanning only fixed-size rows is unbreakable and one spanning an "
                "auto-sized row breakable.",
                settable, [] { return Smart<bool>::automatic(); }),
            internal_field<&GridCell::is_repeated>("is_repeated")};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static void debug(const Content& content, std::string& out);
    static const ElementRecord& record();
};

// A request for a line along a row boundary. Its `y` picks the boundary, while `start` and `end`
// count columns.
struct GridHLine {
    static constexpr ElementInfo info{"hline", "Grid Horizontal Line",
                                      "A horizontal line in the grid.", "GridHLine"};
    // Counts content rows. In a grid with gutter, y 2 still means the third content row, which is
    // track 4 of the `CellGrid`.
    Settable<Smart<uint64_t>> y;
    Settable<uint64_t> start;
    // Exclusive: start 1 with end 3 crosses columns 1 and 2. The positive type matches
    // `Line::end`, which is never 0.
    Settable<std::optional<PositiveInt>> end;
    // Not set, none and a stroke are three different things: the first falls back to the default
    // stroke, the second removes earlier lines, the third draws.
    Settable<std::optional<SharedStroke>> stroke;
    Settable<OuterVAlignment> position;

    static constexpr auto fields() {
        constexpr uint8_t settable = field_flag::settable;
        return std::tuple{
            field<&GridHLine::y>("y",
                                 "The row above which the line is placed; auto places it below "
                                 "the last automatically positioned cell before it.",
                                 settable, [] { return Smart<uint64_t>::automatic(); }),
            field<&GridHLine::start>("start", "The column at which the line starts (inclusive).",
                                     settable, [] { return uint64_t{0}; }),
            field<&GridHLine::end>("end",
                                   "The column before which the line ends (exclusive); none "
                                   "extends it to the end of the grid.",
                                   settable, [] { return std::optional<PositiveInt>(); }),
            field<&GridHLine::stroke>("stroke",
                                      "The line's stroke; none removes the lines placed earlier "
                                      "across its range, cell strokes included.",
                                      settable, &grid_hline_default_stroke),
            field<&GridHLine::position>("position",
                                        "The side of the row boundary the line is drawn on.",
                                        settable, [] { return OuterVAlignment::Top; })};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

// The counterpart of `GridHLine` with the axes swapped: `x` picks the column boundary, and `start`
// and `end` count rows. A change to one usually belongs in the other as well.
struct GridVLine {
    static constexpr ElementInfo info{"vline", "Grid Vertical Line", "A vertical line in the grid.",
                                      "GridVLine"};
    Settable<Smart<uint64_t>> x;
    Settable<uint64_t> start;
    Settable<std::optional<PositiveInt>> end;
    Settable<std::optional<SharedStroke>> stroke;
    // Horizontal alignments have their own type, and the default is `Start`, where the horizontal
    // line has `Top`. Both defaults put the line on the leading side of its boundary.
    Settable<OuterHAlignment> position;

    static constexpr auto fields() {
        constexpr uint8_t settable = field_flag::settable;
        return std::tuple{
            field<&GridVLine::x>("x",
                                 "The column before which the line is placed; auto places it after "
                                 "the last automatically positioned cell before it.",
                                 settable, [] { return Smart<uint64_t>::automatic(); }),
            field<&GridVLine::start>("start", "The row at which the line starts (inclusive).",
                                     settable, [] { return uint64_t{0}; }),
            field<&GridVLine::end>("end",
                                   "The row before which the line ends (exclusive); none "
                                   "extends it to the end of the grid.",
                                   settable, [] { return std::optional<PositiveInt>(); }),
            field<&GridVLine::stroke>("stroke",
                                      "The line's stroke; none removes the lines placed earlier "
                                      "across its range, cell strokes included.",
                                      settable, &grid_vline_default_stroke),
            field<&GridVLine::position>("position",
                                        "The side of the column boundary the line is drawn on.",
                                        settable, [] { return OuterHAlignment::Start; })};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

// Groups the cells and lines of a header. In the `CellGrid` it survives only as a row range with a
// level and a repeat flag; its cells sit among the ordinary entries.
struct GridHeader {
    static constexpr ElementInfo info{"header", "Grid Header", "A repeatable grid header.",
                                      "GridHeader"};
    Settable<bool> repeat;
    Settable<PositiveU32> level;
    // Holds items, not grid children, so the type itself leaves no room for a header or footer
    // nested in a header. The field is required and not settable, so it has no default.
    SharedVector<GridItemInput> children;

    static constexpr auto fields() {
        return std::tuple{
            field<&GridHeader::repeat>("repeat", "Whether the header repeats across pages.",
                                       field_flag::settable, [] { return true; }),
            field<&GridHeader::level>("level", "The level of the header. Must not be zero.",
                                      field_flag::settable, [] { return PositiveU32{1}; }),
            field<&GridHeader::children>(
                "children", "The cells and lines within the header.",
                field_flag::positional | field_flag::variadic | field_flag::required)};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

// Like `GridHeader`, but without a level to set; the resolved `Footer` has a level that starts out
// as 1.
struct GridFooter {
    static constexpr ElementInfo info{
        "footer", "Grid Footer",
        "A repeatable grid footer. No other grid cells may be placed after the footer.",
        "GridFooter"};
    Settable<bool> repeat;
    SharedVector<GridItemInput> children;

    static constexpr auto fields() {
        return std::tuple{
            field<&GridFooter::repeat>("repeat", "Whether the footer repeats across pages.",
                                       field_flag::settable, [] { return true; }),
            field<&GridFooter::children>(
                "children", "The cells and lines within the footer.",
                field_flag::positional | field_flag::variadic | field_flag::required)};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

// The element that holds the whole grid: track lists, settings that apply to every cell, and the
// children in document order. That order matters, because automatically placed cells and lines
// depend on what came before them.
struct GridElem {
    static constexpr ElementInfo info{
        "grid", "Grid",
        "Arranges content in a grid of rows and columns, for presentational layout.", "GridElem"};
    Settable<TrackSizings> columns;
    Settable<TrackSizings> rows;
    // No member stands behind the `gutter` parameter. Its value goes to `column_gutter` and
    // `row_gutter`, so code that reads a grid looks only at these two.
    Settable<TrackSizings> column_gutter;
    Settable<TrackSizings> row_gutter;
    // Kept unevaluated until a cell's position is known. With an array of 2 insets, for example,
    // the cell in column 3 takes entry 3 mod 2 = 1.
    Settable<CellwiseInset> inset;
    Settable<CellwiseAlign> align;
    Settable<CellwiseFill> fill;
    Settable<CellwiseStroke> stroke;
    SharedVector<GridChildInput> children;
    // The resolved cell grid, once realization has prepared the element.
    Settable<Rc<CellGrid>> grid;

    static constexpr auto fields() {
        constexpr uint8_t settable = field_flag::settable;
        return std::tuple{
            field<&GridElem::columns>("columns",
                                      "The column sizes; an integer n means n auto-sized "
                                      "columns.",
                                      settable, &grid_default_tracks),
            field<&GridElem::rows>("rows",
                                   "The row sizes; when there are more cells than the rows "
                                   "hold, the last size repeats.",
                                   settable, &grid_default_tracks),
            param<TrackSizings>("gutter",
                                "The gaps between rows and columns: gives `column-gutter` and "
                                "`row-gutter` the same value. When there are more gaps than "
                                "sizes, the last size repeats.",
                                &grid_default_tracks),
            field<&GridElem::column_gutter>("column-gutter", "The gaps between columns.", settable,
                                            &grid_default_tracks),
            field<&GridElem::row_gutter>("row-gutter", "The gaps between rows.", settable,
                                         &grid_default_tracks),
            field<&GridElem::inset>("inset",
                                    "How much to pad the cells' content: one value, an array "
                                    "cycled by column, or a function of column and row.",
                                    settable, &grid_default_inset),
            field<&GridElem::align>("align",
                                    "How to align the cells' content; auto takes the outer "
                                    "alignment.",
                                    settable, &grid_default_align),
            field<&GridElem::fill>("fill", "How to fill the cells.", settable, &grid_default_fill),
            field<&GridElem::stroke>("stroke",
                                     "How to stroke the cells. Grids have no strokes by "
                                     "default.",
                                     settable, &grid_default_stroke),
            field<&GridElem::children>(
                "children", "The contents of the grid cells, with lines, headers and footers.",
                field_flag::positional | field_flag::variadic | field_flag::required),
            internal_field<&GridElem::grid>("grid")};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static Scope scope();
    // The pointer carries no type, so the caller must cast it to the capability type that belongs
    // to `id`; the compiler can't catch a mismatch.
    static const void* capability(CapabilityId id);
    static void debug(const Content& content, std::string& out);
    static const ElementRecord& record();
};

// The grid with one track list replaced (for grids that library code
// builds itself); a shared element is copied first.
Content grid_with_columns(Content grid, TrackSizings columns);
// As with the columns, the changed grid is the return value, so the result must be used. Moving
// the grid in avoids holding a second reference that would force the copy. The tracks of a
// `CellGrid` are expanded from these lists during resolution, so a list replaced afterwards takes
// effect only with the next `cellgrid_for_grid`.
Content grid_with_column_gutter(Content grid, TrackSizings gutter);
Content grid_with_row_gutter(Content grid, TrackSizings gutter);

}  // namespace quorel
