/*
 * Turns the children of a grid or table element, taken in source order, into one flat row-major
 * list of cells plus its lines, headers and footer. Resolver::run walks the children: a header or
 * footer goes through run_group, which places its items with a cursor of its own, while loose
 * items share the resolver's cursor. Each cell gets a slot first, then resolve_cell_at evaluates
 * the grid's settings for that position and resolve_cell_fields merges them with the cell's own
 * fields. Lines wait as pending records until empty slots are filled and the row count is final.
 * keep_cellgrid stores the finished grid on the element.
 */
#pragma once
// The resolution of a grid or table into its cell grid, written once over
// the element family. A family names its element kinds (`Elem`, `Cell`,
// `HLine`, `VLine`, `Header`, `Footer`), its timing scope and trace names,
// and `write_role`, which keeps a cell's role where the family has a field
// for it. Include only in the files that instantiate it (it pulls in the
// field templates).
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "layout/grid/resolve/placement.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/diag_glue.hpp"
#include "quorel/layout/grid/cellgrid_resolve.hpp"
#include "quorel/layout/grid/cellwise.hpp"
#include "quorel/layout/grid/grid_elems.hpp"
#include "quorel/layout/track_sizings.hpp"
#include "quorel/text/text_direction.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel::grid_resolve {

// --- Per-cell resolution -------------------------------------------------------------

// What every cell of one grid is resolved against.
struct CellContext {
    // Spans and references only, so the context owns nothing. The track lists and settings it
    // points at must outlive it; in Resolver they are members of the same object.
    std::span<const SizeSpec> rows;
    std::span<const SizeSpec> row_gutter;
    const CellwiseFill& fill;
    const CellwiseAlign& align;
    const CellwiseInset& inset;
    const ResolvedCellwiseStroke& stroke;
    PassContext& engine;
    const StyleChain& styles;
};

// Whether any of `count` entries from `from` is auto, the list repeating its
// last entry without end (`fallback` when it is empty).
bool any_track_auto(std::span<const SizeSpec> list, std::size_t from, std::size_t count,
                    bool fallback_auto);

// Whether a cell at row y spanning `rowspan` rows may break: one of its rows
// is auto, or for a span one of the gutters between its rows is.
inline bool rows_make_breakable(const CellContext& ctx, std::size_t y, std::size_t rowspan) {
    // With no row sizes given the fallback makes the row count as auto, so cells of a grid without
    // explicit rows may break.
    if (any_track_auto(ctx.rows, y, rowspan, true)) return true;
    // A span of n rows has n - 1 gutters inside it: a cell at row 2 spanning 3 rows looks at rows
    // 2, 3 and 4 but at gutters 2 and 3. An empty gutter list counts as not auto.
    return rowspan >= 2 && any_track_auto(ctx.row_gutter, y, rowspan - 1, false);
}

// The resolved stroke as a stroke whose lengths have no em part.
Stroke stroke_from_abs(const AbsStroke& stroke);

// Sides that shared a resolved stroke share the rewritten one too.
SidesSharedStroke sides_from_resolved(const Sides<std::optional<SharedAbsStroke>>& sides);

// Field ids looked up by name once per family as constants, so they can serve as template
// arguments to resolved_field. A family's cell type needs a field for every name listed here.
template <class F>
struct CellFields {
    using CellElem = typename F::Cell;
    static constexpr FieldId x = element_field_id<CellElem>("x");
    static constexpr FieldId y = element_field_id<CellElem>("y");
    static constexpr FieldId colspan = element_field_id<CellElem>("colspan");
    static constexpr FieldId rowspan = element_field_id<CellElem>("rowspan");
    static constexpr FieldId inset = element_field_id<CellElem>("inset");
    static constexpr FieldId align = element_field_id<CellElem>("align");
    static constexpr FieldId fill = element_field_id<CellElem>("fill");
    static constexpr FieldId stroke = element_field_id<CellElem>("stroke");
    static constexpr FieldId breakable = element_field_id<CellElem>("breakable");
};

// The cell's own fields settled against the grid's values for its place;
// the element is rewritten with them and becomes the cell's body.
template <class F>
Cell resolve_cell_fields(Content cell, std::size_t x, std::size_t y, std::optional<Paint> grid_fill,
                         Smart<Alignment> grid_align, SidesRel grid_inset,
                         SidesResolvedStroke grid_stroke, bool rows_breakable,
                         const StyleChain& styles, CellRole role) {
    using CellElem = typename F::Cell;
    using Id = CellFields<F>;
    // This refers into the element held by `cell`, so all reads through it come before
    // content_fields_mut below, which may give `cell` a fresh copy. The content must already be
    // this family's cell, as the pointer is not tested.
    const CellElem& own = *content_as<CellElem>(cell);

    Cell out;
    out.colspan = resolved_field<CellElem, Id::colspan>(own, styles).value;
    out.rowspan = resolved_field<CellElem, Id::rowspan>(own, styles).value;

    // Three states matter here: auto takes the grid's fill, a custom paint replaces it, and a
    // custom empty value means explicitly no fill and also beats the grid.
    Smart<std::optional<Paint>> fill = resolved_field<CellElem, Id::fill>(own, styles);
    out.fill = fill.is_auto() ? std::move(grid_fill) : std::move(*fill.custom);

    // When the grid's alignment is auto the cell's own value stands, which may itself be auto.
    // When both are given they are folded with the cell's value first, so it takes precedence over
    // the grid's.
    Smart<Alignment> align = resolved_field<CellElem, Id::align>(own, styles);
    if (!grid_align.is_auto())
        align = align.is_auto() ? grid_align
                                : Smart<Alignment>::of(StyleFold<Alignment>::fold(
                                      *align.custom, *grid_align.custom));

    // Unlike fill, a given inset does not simply replace the grid's: the two are folded side by
    // side, with the cell's value first. The grid's inset is taken whole only when the cell's is
    // auto.
    Smart<SidesRel> own_inset = resolved_field<CellElem, Id::inset>(own, styles);
    SidesRel inset =
        own_inset.is_auto() ? std::move(grid_inset) : fold_sides_opt(*own_inset.custom, grid_inset);

    SidesResolvedStroke own_stroke =
        resolve_cell_stroke_sides(resolved_field<CellElem, Id::stroke>(own, styles), styles);
    // A side has two layers: the outer one tells whether it was given, the inner one whether it
    // holds a stroke. A side explicitly set to none is given but holds nothing, so it does not
    // count as overridden.
    auto is_stroke = [](const SideResolvedStroke& side) { return side && side->has_value(); };
    // Must be read before the fold below, which moves own_stroke away and mixes in the grid's
    // sides, after which the two sources can no longer be told apart.
    out.stroke_overridden = Sides<bool>{is_stroke(own_stroke.left), is_stroke(own_stroke.top),
                                        is_stroke(own_stroke.right), is_stroke(own_stroke.bottom)};
    SidesResolvedStroke folded =
        fold_sides_resolved_stroke(std::move(own_stroke), std::move(grid_stroke));
    // After folding, a side that was never given and one set to none mean the same, so both layers
    // collapse into one optional.
    auto flatten = [](SideResolvedStroke side) -> std::optional<SharedAbsStroke> {
        return side ? std::move(*side) : std::nullopt;
    };
    out.stroke = Sides<std::optional<SharedAbsStroke>>{
        flatten(std::move(folded.left)), flatten(std::move(folded.top)),
        flatten(std::move(folded.right)), flatten(std::move(folded.bottom))};

    Smart<bool> breakable = resolved_field<CellElem, Id::breakable>(own, styles);
    out.breakable = breakable.is_auto() ? rows_breakable : *breakable.custom;

    // A shared element is copied before it is written; its hash is cleared.
    CellElem& fields = content_fields_mut<CellElem>(cell);
    // The settled position is written back as custom values, so an automatically placed cell
    // carries the column and row it ended up in.
    fields.x.set(Smart<uint64_t>::of(x));
    fields.y.set(Smart<uint64_t>::of(y));
    // Written as a custom value even when there is no paint, so a later reading of the field finds
    // the settled answer and not auto.
    fields.fill.set(Smart<std::optional<Paint>>::of(out.fill));
    fields.align.set(align);
    fields.inset.set(Smart<SidesRel>::of(std::move(inset)));
    fields.stroke.set(sides_from_resolved(out.stroke));
    fields.breakable.set(Smart<bool>::of(out.breakable));
    F::write_role(fields, role);
    // Moved last because `fields` refers into this content; no field may be written through `cell`
    // after this.
    out.body = std::move(cell);
    return out;
}

// The grid's four settings for (x, y), in the order fill, align, inset,
// stroke (the first failure ends it), then the cell's own resolution.
template <class F>
DiagResult<Cell> resolve_cell_at(const CellContext& ctx, Content cell, std::size_t x, std::size_t y,
                                 std::size_t rowspan, CellRole role) {
    // Uses the rowspan from the caller rather than reading the cell again. It has to equal the
    // cell's resolved rowspan: process_cell passes that value, and the fillers pass 1.
    const bool breakable = rows_make_breakable(ctx, y, rowspan);
    auto fill = QTRY(evaluate_cellwise_setting(ctx.fill, ctx.engine, ctx.styles, x, y));
    auto align = QTRY(evaluate_cellwise_setting(ctx.align, ctx.engine, ctx.styles, x, y));
    auto inset = QTRY(evaluate_cellwise_setting(ctx.inset, ctx.engine, ctx.styles, x, y));
    auto stroke = QTRY(evaluate_cellwise_setting(ctx.stroke, ctx.engine, ctx.styles, x, y));
    return resolve_cell_fields<F>(std::move(cell), x, y, std::move(fill), align, std::move(inset),
                                  std::move(stroke), breakable, ctx.styles, role);
}

// --- The walk over the children ------------------------------------------------------

inline std::unexpected<DiagnosticList> fail_at(NodeSpan span, std::string message,
                                               std::string_view hint = {}) {
    return hinted_error_at_span(span, hinted(std::move(message), hint));
}

// A header or footer while its items are placed.
struct RowGroup {
    // Selects the role given to the group's cells and whether the result is recorded in footer_ or
    // headers_. For a footer `level` is not read.
    bool is_footer = false;
    uint32_t level = 1;
    bool repeat = true;
    NodeSpan span = NodeSpan::detached();
    // The first wholly empty row found when the group opens. The rows it finally takes are in
    // `range`, which is worked out from the cells placed.
    std::size_t first_row = 0;
    // The group's own placement position, apart from the resolver's cursor_, so a group whose
    // cells all have given positions leaves the flow of the body undisturbed.
    std::size_t cursor = 0;
    // The first slot of first_row. A cursor still equal to it means nothing in the group has
    // advanced the flow yet.
    std::size_t min_slot = 0;
    // Half-open range of rows, unset until the group's first cell is placed; still unset after all
    // items means the group had no cells.
    std::optional<RowRange> range;
    // Size of the pending horizontal lines when the group opened, so entries from this index on
    // belong to the group.
    std::size_t top_line_mark = 0;
    // Index of the first horizontal line that comes after a cell advanced the group's cursor.
    // Lines before it are the ones that may be pulled to the top of the group.
    std::optional<std::size_t> first_inner_line;
    // Set by a cell with neither x nor y given, or by the filler of an empty group. It decides
    // whether the outer cursor jumps below the group.
    bool has_auto_cell = false;
};

// Holds the state of one resolution and is meant for a single run(), which moves slots, lines and
// headers out. ctx_ refers to members of this same object, so a copied or moved resolver would
// still point at the original.
template <class F>
class Resolver {
    using Elem = typename F::Elem;
    using CellElem = typename F::Cell;
    using HLineElem = typename F::HLine;
    using VLineElem = typename F::VLine;
    using HeaderElem = typename F::Header;
    using FooterElem = typename F::Footer;

  public:
    // Members are initialised in the order they are declared, and this list relies on it: field()
    // reads elem_ and styles_, c_ reads columns_, and ctx_ refers to the settings. An empty column
    // list still gives c_ = 1, so the divisions by c_ are always defined.
    Resolver(const Content& element, PassContext& engine, const StyleChain& styles)
        : element_(element),
          elem_(*content_as<Elem>(element)),
          engine_(engine),
          styles_(styles),
          columns_(field<id("columns")>()),
          rows_(field<id("rows")>()),
          column_gutter_(field<id("column-gutter")>()),
          row_gutter_(field<id("row-gutter")>()),
          fill_(field<id("fill")>()),
          align_(field<id("align")>()),
          inset_(field<id("inset")>()),
          stroke_(resolve_cellwise_stroke(field<id("stroke")>(), styles)),
          c_(std::max<std::size_t>(1, columns_.sizes.size())),
          has_gutter_(!column_gutter_.sizes.empty() || !row_gutter_.sizes.empty()),
          ctx_{rows_.sizes, row_gutter_.sizes, fill_, align_, inset_, stroke_, engine, styles} {}

    DiagResult<CellGrid> run() {
        const NodeSpan span = element_.span();
        const std::size_t children = elem_.children.size();
        // Rounds the child count up to whole rows: 7 children in 3 columns give (7 + 2) / 3 * 3 =
        // 9 slots. This is only a reservation, capped at the slot limit; spans and given positions
        // can still need more.
        std::size_t capacity;
        if (__builtin_add_overflow(children, c_ - 1, &capacity))
            return fail_at(span, "too many cells or lines were given");
        slots_.reserve(std::min(capacity / c_ * c_, kMaxCellGridSlots));

        for (const auto& child : elem_.children) {
            using Kind = std::remove_cvref_t<decltype(child.kind)>;
            if (child.kind == Kind::Header) {
                const HeaderElem& header = *content_as<HeaderElem>(child.content);
                RowGroup group;
                group.repeat = resolved_field<HeaderElem, element_field_id<HeaderElem>("repeat")>(
                    header, styles_);
                group.level = resolved_field<HeaderElem, element_field_id<HeaderElem>("level")>(
                                  header, styles_)
                                  .value;
                group.span = child.content.span();
                QTRY(run_group(group, header.children));
            } else if (child.kind == Kind::Footer) {
                // footer_ is filled at the end of run_group, so a second footer is refused before
                // any of its items are placed.
                if (footer_)
                    return fail_at(child.content.span(), "cannot have more than one footer");
                const FooterElem& footer = *content_as<FooterElem>(child.content);
                RowGroup group;
                group.is_footer = true;
                group.repeat = resolved_field<FooterElem, element_field_id<FooterElem>("repeat")>(
                    footer, styles_);
                group.span = child.content.span();
                QTRY(run_group(group, footer.children));
            } else {
                // Neither header nor footer leaves a plain item. Outside a group the first row and
                // lowest slot are 0 and the group pointer is null, which process_item takes as the
                // sign of body content.
                auto item = *child.as_item();
                QTRY(process_item(item.kind, item.content, cursor_, 0, 0, CellRole::body(),
                                  nullptr));
            }
        }

        // Explicit row sizes set a minimum height: 4 sizes in 3 columns ask for 12 slots even if
        // the cells filled only 9. A larger grid is left as it is.
        std::size_t given_slots;
        if (__builtin_mul_overflow(c_, rows_.sizes.size(), &given_slots) ||
            given_slots > kMaxCellGridSlots)
            return fail_at(span, "too many rows were specified");
        if (slots_.size() < given_slots) slots_.resize(given_slots);

        std::vector<GridEntry> entries;
        entries.reserve(slots_.size());
        // Runs after all children, since any later child could still have claimed an empty slot.
        // Index i maps to column i % c_ and row i / c_; a hole gets a default cell resolved for
        // that place, so the grid's settings apply to it too.
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i]) {
                entries.push_back(std::move(*slots_[i]));
                continue;
            }
            Cell filler =
                QTRY(resolve_cell_at<F>(ctx_, F::default_cell(), i % c_, i / c_, 1, CellRole{}));
            entries.push_back(GridEntry{std::move(filler)});
        }
        // Divides without remainder because slots_ grows by whole rows. Lines, headers and footer
        // are settled only now, as they need this final count.
        const std::size_t rows = entries.size() / c_;

        PlacedLines lines = QTRY(place_grid_lines(hlines_, vlines_, has_gutter_, c_, rows));
        auto footer =
            QTRY(finish_headers_and_footer(headers_, footer_, has_body_cell_, rows, has_gutter_));

        return assemble_cellgrid(CellGridParts{
            .columns = columns_.sizes,
            .rows = rows_.sizes,
            .column_gutter = column_gutter_.sizes,
            .row_gutter = row_gutter_.sizes,
            .vlines = std::move(lines.vlines),
            .hlines = std::move(lines.hlines),
            .headers = std::move(headers_),
            .footer = std::move(footer),
            .entries = std::move(entries),
        });
    }

  private:
    // The id is a template argument, so every call returns the type of that very field.
    template <FieldId Id>
    auto field() const {
        return resolved_field<Elem, Id>(elem_, styles_);
    }
    static consteval FieldId id(std::string_view name) { return element_field_id<Elem>(name); }

    // Build this afresh for each cell, as it captures the current header count and footer range. A
    // header or footer still being filled is not in it, because run_group records the group only
    // at its end.
    PlacementView view() const {
        return PlacementView{
            slots_,          c_,
            header_rows_,    header_rows_end_,
            headers_.size(), footer_ ? std::optional<RowRange>(footer_->range) : std::nullopt};
    }

    // Grows the slots by whole rows until `last` is inside them.
    HintedMessageResult<void> grow_to(std::size_t last) {
        // Nothing to do when the slot exists. Otherwise, with 3 columns and last = 7, needed is (8
        // + 2) / 3 * 3 = 9. The test against SIZE_MAX keeps last + 1 from wrapping to 0, and the
        // limit is checked after rounding, on the size really allocated.
        if (last < slots_.size()) return {};
        std::size_t needed;
        if (last == SIZE_MAX || __builtin_add_overflow(last + 1, c_ - 1, &needed))
            return std::unexpected(hinted("cell position too large"));
        needed = needed / c_ * c_;
        if (needed > kMaxCellGridSlots) return std::unexpected(hinted("cell position too large"));
        slots_.resize(needed);
        return {};
    }

    template <class Items>
    DiagResult<void> run_group(RowGroup& group, const Items& items) {
        // The group begins at the first wholly empty row at or after the
        // cursor's row (a partly filled row is skipped).
        std::size_t row = cursor_ / c_ + (cursor_ % c_ != 0);
        // With 3 columns and the cursor at 4, the search starts at row 2. Rows beyond slots_ count
        // as empty, so the loop ends at the latest just past the last row.
        while (row * c_ < slots_.size()) {
            bool empty = true;
            for (std::size_t k = 0; k < c_ && empty; ++k)
                if (row * c_ + k < slots_.size() && slots_[row * c_ + k]) empty = false;
            if (empty) break;
            ++row;
        }
        group.first_row = row;
        group.cursor = row * c_;
        group.min_slot = row * c_;
        group.top_line_mark = hlines_.size();

        const CellRole role = group.is_footer ? CellRole::footer() : CellRole::header(group.level);
        for (const auto& item : items)
            QTRY(process_item(item.kind, item.content, group.cursor, group.first_row,
                              group.min_slot, role, &group));

        // Also reached when the group held only lines, as lines never set the range.
        if (!group.range) {
            // An empty header or footer still takes one row, with one cell.
            group.cursor = group.min_slot;
            group.range = RowRange{group.first_row, group.first_row + 1};
            // The chosen row may lie just past the current slots, so it has to exist before the
            // filler is stored. The slot is known to be empty: the row was picked for that and no
            // cell of the group was placed.
            if (slots_.size() <= group.min_slot) {
                auto grown = grow_to(group.min_slot);
                if (!grown) return hinted_error_at_span(group.span, std::move(grown).error());
            }
            const CellRole filler_role = group.is_footer ? CellRole::footer() : CellRole::header(1);
            Cell filler = QTRY(
                resolve_cell_at<F>(ctx_, F::default_cell(), 0, group.first_row, 1, filler_role));
            slots_[group.min_slot] = GridEntry{std::move(filler)};
            group.has_auto_cell = true;
        }

        // Automatic lines written before the group's first cell stay above it.
        const std::size_t top_end = group.first_inner_line.value_or(hlines_.size());
        // Needed because `range` can start elsewhere than the row the cursor was in when the line
        // was read. Lines with a given y keep it. If no cell advanced the cursor, all automatic
        // lines of the group move to its start.
        for (std::size_t i = group.top_line_mark; i < top_end; ++i)
            if (hlines_[i].y_was_automatic) hlines_[i].y = group.range->start;

        // A group ending before row 3 in a 4-column grid sends the cursor to slot 12. Without an
        // automatic cell the cursor stays, so body cells go on from where they were before the
        // group.
        if (group.has_auto_cell) cursor_ = group.range->end * c_;

        if (group.is_footer) {
            footer_ = FooterRecord{group.span, *group.range, group.repeat};
        } else {
            headers_.push_back(
                Repeatable<Header>{Header{*group.range, group.level, false}, group.repeat});
            // Recorded for view(), so the placement of later cells can take these rows into
            // account. The end is kept as a maximum because a later header need not lie below the
            // earlier ones.
            for (std::size_t r = group.range->start; r < group.range->end; ++r)
                header_rows_.insert(r);
            header_rows_end_ = std::max(header_rows_end_, group.range->end);
        }
        return {};
    }

    // `cursor` is a reference to either cursor_ or the group's cursor. Cells and horizontal lines
    // may move it, while process_vline gets a copy and only reads it.
    template <class ItemKind>
    DiagResult<void> process_item(ItemKind kind, const Content& content, std::size_t& cursor,
                                  std::size_t first_row, std::size_t min_slot, CellRole role,
                                  RowGroup* group) {
        if (kind == ItemKind::HLine) return process_hline(content, cursor);
        if (kind == ItemKind::VLine) return process_vline(content, cursor, min_slot);
        // Lines do not count: only a cell outside any header or footer sets this, and
        // finish_headers_and_footer is told the result.
        if (!group) has_body_cell_ = true;
        return process_cell(content, cursor, first_row, role, group);
    }

    static std::optional<SharedAbsStroke> line_stroke(std::optional<SharedStroke> stroke,
                                                      const StyleChain& styles) {
        if (!stroke) return std::nullopt;
        return SharedAbsStroke::make(resolve_stroke(**stroke, styles));
    }

    DiagResult<void> process_hline(const Content& content, std::size_t& cursor) {
        const HLineElem& line = *content_as<HLineElem>(content);
        PendingHLine pending;
        pending.span = content.span();
        Smart<uint64_t> y =
            resolved_field<HLineElem, element_field_id<HLineElem>("y")>(line, styles_);
        pending.start =
            resolved_field<HLineElem, element_field_id<HLineElem>("start")>(line, styles_);
        auto end = resolved_field<HLineElem, element_field_id<HLineElem>("end")>(line, styles_);
        if (end) pending.end = end->value;
        pending.stroke = line_stroke(
            resolved_field<HLineElem, element_field_id<HLineElem>("stroke")>(line, styles_),
            styles_);
        pending.bottom = resolved_field<HLineElem, element_field_id<HLineElem>("position")>(
                             line, styles_) == OuterVAlignment::Bottom;
        // Remembered because run_group may later move an automatic line to the top of its group,
        // but must leave a given y alone.
        pending.y_was_automatic = y.is_auto();
        if (!y.is_auto()) {
            pending.y = *y.custom;
        } else if (cursor % c_ != 0) {
            // In the middle of a row the line goes below that row: cursor 4 in 3 columns gives 3 /
            // 3 + 1 = 2, the boundary under row 1. The cursor cannot be 0 here, so the subtraction
            // does not wrap.
            pending.y = (cursor - 1) / c_ + 1;
        } else {
            // Rows that spanning cells cover wholly are skipped, so the line
            // goes below them.
            while (cursor + c_ <= slots_.size() &&
                   std::all_of(slots_.begin() + cursor, slots_.begin() + cursor + c_,
                               [](const auto& s) { return s && s->as_merged(); }))
                cursor += c_;
            // Here the cursor is at the start of a row, so 6 in 3 columns gives 5 / 3 + 1 = 2,
            // above row 2. Zero is handled apart because cursor - 1 would wrap. The skip above
            // also moved the caller's cursor, so following cells start below the line too.
            pending.y = cursor == 0 ? 0 : (cursor - 1) / c_ + 1;
        }
        // A line with equal start and end passes, and one without an end is not tested.
        if (pending.end && *pending.end < pending.start)
            return fail_at(pending.span, "line cannot end before it starts");
        hlines_.push_back(std::move(pending));
        return {};
    }

    DiagResult<void> process_vline(const Content& content, std::size_t cursor,
                                   std::size_t min_slot) {
        const VLineElem& line = *content_as<VLineElem>(content);
        PendingVLine pending;
        pending.span = content.span();
        Smart<uint64_t> x =
            resolved_field<VLineElem, element_field_id<VLineElem>("x")>(line, styles_);
        pending.start =
            resolved_field<VLineElem, element_field_id<VLineElem>("start")>(line, styles_);
        auto end = resolved_field<VLineElem, element_field_id<VLineElem>("end")>(line, styles_);
        if (end) pending.end = end->value;
        pending.stroke = line_stroke(
            resolved_field<VLineElem, element_field_id<VLineElem>("stroke")>(line, styles_),
            styles_);
        const OuterHAlignment position =
            resolved_field<VLineElem, element_field_id<VLineElem>("position")>(line, styles_);
        // Start and End follow the text direction already; Left and Right have to be translated.
        // In right-to-left text Right gives true != true, so the line goes before the column, and
        // Left gives false != true, so it goes after.
        bool after = position == OuterHAlignment::End;
        if (position == OuterHAlignment::Left || position == OuterHAlignment::Right) {
            const bool rtl = text_dir_or_lang_dir(text_dir_in(styles_), styles_) == Direction::RTL;
            after = (position == OuterHAlignment::Right) != rtl;
        }
        pending.position = after ? LinePlacement::After : LinePlacement::Before;
        if (!x.is_auto()) {
            pending.x = *x.custom;
        } else {
            // The line follows the last cell in the flow: in 3 columns, cursor 4 gives 3 % 3 + 1 =
            // 1 and cursor 3 gives 3, the far edge. At min_slot nothing precedes it in this grid
            // or group, so it goes to column 0 and not to the end of the previous row.
            pending.x = cursor > min_slot ? (cursor - 1) % c_ + 1 : 0;
        }
        if (pending.end && *pending.end < pending.start)
            return fail_at(pending.span, "line cannot end before it starts");
        vlines_.push_back(std::move(pending));
        return {};
    }

    // Finds the slot, checks the span, widens the group's rows, resolves the cell and only then
    // claims slots. `cursor` is handed to find_cell_slot by name, since nothing else in this
    // method moves it past the cell.
    DiagResult<void> process_cell(const Content& content, std::size_t& cursor,
                                  std::size_t first_row, CellRole role, RowGroup* group) {
        using Id = CellFields<F>;
        const NodeSpan span = content.span();
        const CellElem& cell = *content_as<CellElem>(content);
        const std::size_t colspan = resolved_field<CellElem, Id::colspan>(cell, styles_).value;
        const std::size_t rowspan = resolved_field<CellElem, Id::rowspan>(cell, styles_).value;
        const Smart<uint64_t> given_x = resolved_field<CellElem, Id::x>(cell, styles_);
        const Smart<uint64_t> given_y = resolved_field<CellElem, Id::y>(cell, styles_);
        const bool both_auto = given_x.is_auto() && given_y.is_auto();

        const std::size_t e = QTRY(
            hinted_result_at_span(find_cell_slot(view(), given_x.custom, given_y.custom, colspan,
                                                 rowspan, cursor, first_row, group != nullptr),
                                  span));
        const std::size_t x = e % c_;
        const std::size_t y = e / c_;
        // Written as a subtraction because x + colspan could overflow, while x < c_ always holds.
        // In 4 columns a cell at x = 3 has 1 column left, so a colspan of 2 fails.
        if (colspan > c_ - x)
            return fail_at(span, "cell's colspan would cause it to exceed the available column(s)",
                           "try placing the cell in another position or reducing its colspan");
        // Computes the bottom right slot of the span, with overflow checked at each step. For e =
        // 5, 4 columns and a 2 by 2 cell: 4 * 1 = 4, plus 5 is 9, plus 1 is 10.
        std::size_t last_row_first, last;
        if (__builtin_mul_overflow(c_, rowspan - 1, &last_row_first) ||
            __builtin_add_overflow(e, last_row_first, &last_row_first) ||
            __builtin_add_overflow(last_row_first, colspan - 1, &last))
            return fail_at(span, "cell would span an exceedingly large position",
                           "try reducing the cell's rowspan or colspan");

        if (group) {
            group->range =
                QTRY(hinted_result_at_span(grow_row_group(slots_, group->range, group->is_footer,
                                                          group->first_row, y, rowspan, c_),
                                           span));
            // The first cell to advance the group's cursor closes the set of lines that belong
            // above the group. Cells at given positions that leave the cursor alone do not close
            // it.
            if (!group->first_inner_line && group->cursor > group->min_slot)
                group->first_inner_line = hlines_.size();
        }

        // The content is passed by value, so the settled fields are written to the cell's own copy
        // and not to the child being walked. An error in a grid setting is reported before any
        // clash of slots.
        Cell resolved = QTRY(resolve_cell_at<F>(ctx_, content, x, y, rowspan, role));

        if (auto grown = grow_to(last); !grown)
            return hinted_error_at_span(span, std::move(grown).error());
        if (slots_[e])
            return fail_at(span,
                           "attempted to place a second cell at column " + std::to_string(x) +
                               ", row " + std::to_string(y),
                           "try specifying your cells in a different order");
        // Stored before the rest of the span is checked. A clash below therefore leaves slots half
        // filled, but the error ends the whole run and the slots are discarded.
        slots_[e] = GridEntry{std::move(resolved)};
        if (both_auto && group) group->has_auto_cell = true;

        for (std::size_t j = 0; j < rowspan; ++j) {
            for (std::size_t k = 0; k < colspan; ++k) {
                if (j == 0 && k == 0) continue;
                // Within bounds because grow_to covered `last`, and within the row because of the
                // colspan check. Each covered slot stores e, the index of the cell that owns it.
                std::optional<GridEntry>& slot = slots_[e + c_ * j + k];
                if (slot)
                    return fail_at(span,
                                   "cell would span a previously placed cell at column " +
                                       std::to_string(x + k) + ", row " + std::to_string(y + j),
                                   "try specifying your cells in a different order or reducing "
                                   "the cell's rowspan or colspan");
                slot = GridEntry{GridMerged{e}};
            }
        }
        return {};
    }

    // Borrowed, not owned: the element, engine and styles must live as long as the resolver.
    const Content& element_;
    const Elem& elem_;
    PassContext& engine_;
    const StyleChain& styles_;
    TrackSizings columns_, rows_, column_gutter_, row_gutter_;
    CellwiseFill fill_;
    CellwiseAlign align_;
    CellwiseInset inset_;
    ResolvedCellwiseStroke stroke_;
    std::size_t c_;
    bool has_gutter_;
    CellContext ctx_;

    // Row-major, with column x of row y at index y * c_ + x. An empty entry is a free slot; the
    // size stays a multiple of c_.
    Slots slots_;
    std::size_t cursor_ = 0;
    std::vector<PendingHLine> hlines_;
    std::vector<PendingVLine> vlines_;
    std::vector<Repeatable<Header>> headers_;
    InlineBitSet header_rows_;
    std::size_t header_rows_end_ = 0;
    std::optional<FooterRecord> footer_;
    bool has_body_cell_ = false;
};

// The whole resolution inside the family's timing scope; errors from outside
// the element's own source gain the family's trace entry.
template <class F>
DiagResult<CellGrid> resolve_cellgrid(const Content& element, PassContext& engine,
                                      const StyleChain& styles) {
    TimingScope timing(F::timing_name, element.span().bits);
    // The resolver is a temporary, so its borrowed references end with this statement.
    DiagResult<CellGrid> result = Resolver<F>(element, engine, styles).run();
    if (!result && engine.host)
        return add_trace(std::move(result), *engine.host,
                         TraceEntry{TraceKind::call, SharedString(F::trace_name)}, element.span());
    return result;
}

// Resolves afresh and keeps the shared result; a failure changes nothing.
template <class F>
DiagResult<void> keep_cellgrid(Content& element, PassContext& engine, const StyleChain& styles) {
    // The grid is stored only after the resolver, which refers to the element, is gone, so the
    // element can then be rewritten.
    CellGrid resolved = QTRY(resolve_cellgrid<F>(element, engine, styles));
    Rc<CellGrid> shared = Rc<CellGrid>::make(std::move(resolved));
    content_fields_mut<typename F::Elem>(element).grid.set(std::move(shared));
    return {};
}

}  // namespace quorel::grid_resolve
