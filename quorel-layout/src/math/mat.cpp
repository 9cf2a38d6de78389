// Matrices, column vectors and case distinctions: every cell a run of its
// own one size smaller and cramped, the cells in columns aligned by the
// element's alignment or their alignment points, the gaps between them,
// the augmentation lines, and the body centred on the axis between
// delimiters stretched to its height.
#include "quorel/layout/math/mat.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "../flow/fields.hpp"
#include "context.hpp"
#include "quorel/layout/math/assembly.hpp"
#include "quorel/layout/math/shared.hpp"
#include "quorel/layout/math/size.hpp"
#include "quorel/layout/value_conversions.hpp"
#include "quorel/math/matrix.hpp"
#include "quorel/text/font/math_constants.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/timing.hpp"
#include "quorel/utils/utf8.hpp"
#include "quorel/visualize/shape.hpp"
#include "stretch.hpp"

namespace quorel::layout {

// Turns a grid of cells into one frame and pushes it to the context between its delimiters. The
// three entry points translate their element into BodySettings and columns of pointers to cells;
// layout_matrix_body measures and places the cells and draws the lines, and
// layout_matrix_delimiters sets the baseline and adds the delimiters. The columns point into the
// element's content, which must outlive the layout. Line offsets have to pass check_offsets before
// the body is laid out, because they are later used to count rows and columns.
ResolvedAugment resolve_augment(Augment augment, const StyleChain& styles) {
    ResolvedAugment out;
    out.hline = std::move(augment.hline);
    out.vline = std::move(augment.vline);
    // An automatic stroke is not resolved here; layout_matrix_body then uses
    // default_augment_stroke. A custom one is resolved at the current math size.
    if (!augment.stroke.is_auto())
        out.stroke = Smart<AbsStroke>::of(
            resolve_stroke_at(*augment.stroke.custom, math_size_factor(styles)));
    return out;
}

// The thickness is 0.05em at the math size of the styles. The square cap makes a line reach half
// its thickness past both of its end points.
FixedStroke default_augment_stroke(const StyleChain& styles) {
    FixedStroke stroke;
    stroke.paint = paint_relative_to_parent(text_fill_in(styles));
    stroke.thickness = resolve_em_in_math(AbsoluteLength(), EmLength::from(0.05), styles);
    stroke.cap = StrokeCap::Square;
    stroke.join = StrokeJoin::Miter;
    stroke.dash = std::nullopt;
    stroke.miter_limit = 4.0;
    return stroke;
}

namespace {

using Column = std::vector<const Content*>;

// Column j holds the j-th cell of every row, top to bottom.
std::vector<Column> matrix_columns(const MatrixRows& rows, std::size_t columns) {
    std::vector<Column> out(columns);
    for (Column& column : out) column.reserve(rows.size());
    for (const SharedVector<Content>& row : rows)
        for (std::size_t j = 0; j < columns && j < row.size(); ++j) out[j].push_back(&row[j]);
    return out;
}

// Checks without negating an offset: the most negative integer has no
// positive counterpart.
bool offset_outside(int64_t offset, std::size_t count) {
    // The count is capped before the cast, so n is not negative and -n can be represented. Both
    // bounds are allowed: with 3 rows, -3 to 3 pass and 4 fails.
    const int64_t n = int64_t(std::min<std::size_t>(count, std::size_t(INT64_MAX)));
    return offset < -n || offset > n;
}

MathStep check_offsets(const AugmentOffsets& offsets, std::size_t count, const char* direction,
                       const char* things, NodeSpan span) {
    // Stops at the first offset out of range. The message shows the offset as the user wrote it,
    // so this has to run before from_end rewrites the negative ones.
    for (int64_t offset : offsets) {
        if (!offset_outside(offset, count)) continue;
        return error_at_span(
            span, SharedString("cannot draw a " + std::string(direction) + " line at offset " +
                               std::to_string(offset) + " in a matrix with " +
                               std::to_string(count) + " " + things));
    }
    return std::monostate{};
}

bool contains(const AugmentOffsets& offsets, int64_t value) {
    return std::find(offsets.begin(), offsets.end(), value) != offsets.end();
}

// Negative offsets count from the end.
void from_end(AugmentOffsets& offsets, std::size_t count) {
    // With 3 rows, -1 becomes 2, the line between the second and third rows, and -3 becomes 0, the
    // line above the first. Offsets that passed check_offsets end up between 0 and count.
    for (int64_t& offset : offsets)
        if (offset < 0) offset += int64_t(count);
}

AbsoluteLength relative_of(Ratio ratio, AbsoluteLength base, AbsoluteLength abs) {
    return ratio.of(base) + abs;
}

// `to` is the displacement from `at`, not a second position in the frame: a vertical line passes a
// zero width and its height.
void push_line(Frame& frame, Point at, Point to, const FixedStroke& stroke, NodeSpan span) {
    Shape shape;
    shape.geometry = to;
    shape.stroke = stroke;
    frame_push_item(frame, at, FrameEntry(ShapeItem{make_rc<Shape>(std::move(shape)), span}));
}

struct MatrixGap {
    Relative column;
    Relative row;
};

// What differs between matrices, vectors and cases. `children` is used for the wording of the
// linebreak warning; vectors and cases leave `augment` unset and so draw no lines.
struct BodySettings {
    FixedAlignment align = FixedAlignment::Center;
    AlignmentAlternation alternation = AlignmentAlternation::Right;
    std::optional<ResolvedAugment> augment;
    MatrixGap gap;
    NodeSpan span;
    const char* children = "cells";
};

// Works in two passes. The first lays out the cells and finds the ascent and descent of each row
// across all columns; the second places the cells column by column, as a column's width and
// alignment points depend on all its runs. Every column must be as long as the first, whose length
// is used to index them all.
DiagResult<Frame> layout_matrix_body(MathContext& ctx, const StyleChain& styles,
                                     const std::vector<Column>& columns,
                                     const BodySettings& settings) {
    const std::size_t m = columns.size();
    const std::size_t n = m == 0 ? 0 : columns.front().size();
    // Without cells the result is an empty frame with no lines, and the caller still puts its
    // delimiters around it. Past this point n is at least 1, so `n - 1` below cannot wrap.
    if (m == 0 || n == 0) return frame_new_soft({});

    // The ratio part of a column gap refers to the region's width and that of a row gap to its
    // height; the em parts follow the math size of the outer styles, not that of the cells.
    const Dimensions region = ctx.region.size;
    const AbsoluteLength column_gap = relative_of(
        settings.gap.column.ratio, region.width,
        resolve_em_in_math(settings.gap.column.length.abs, settings.gap.column.length.em, styles));
    const AbsoluteLength row_gap = relative_of(
        settings.gap.row.ratio, region.height,
        resolve_em_in_math(settings.gap.row.length.abs, settings.gap.row.length.em, styles));
    const AbsoluteLength half_column_gap = column_gap * 0.5;
    const AbsoluteLength half_row_gap = row_gap * 0.5;

    const FixedStroke fallback = default_augment_stroke(styles);
    FixedStroke stroke = fallback;
    AugmentOffsets hline;
    AugmentOffsets vline;
    if (settings.augment) {
        if (!settings.augment->stroke.is_auto())
            stroke = stroke_or(*settings.augment->stroke.custom, fallback);
        hline = settings.augment->hline;
        vline = settings.augment->vline;
    }

    const Styles cell_styles = denominator_styles(styles);
    const StyleChain cell_chain = styles.chain(cell_styles);
    // Rows of small cells are as tall as a parenthesis of the cells' size.
    AbsoluteLength paren_ascent;
    AbsoluteLength paren_descent;
    // If no glyph comes back, both minima stay zero and the rows are as tall as their cells make
    // them.
    if (auto paren = QTRY(glyph_fragment_from_char(ctx, cell_chain, U'(', NodeSpan::detached()))) {
        const MathFragment fragment(std::move(*paren));
        paren_ascent = fragment.ascent();
        paren_descent = fragment.descent();
    }

    // The largest ascent and descent per row, kept apart so that cells in a row can share a
    // baseline.
    std::vector<std::pair<AbsoluteLength, AbsoluteLength>> rows(n);
    std::vector<std::vector<MathRun>> runs(m);
    for (std::size_t j = 0; j < m; ++j) {
        runs[j].reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Content& cell = *columns[j][i];
            MathRun run = QTRY(math_collect_run(ctx, cell, cell_chain));
            const bool has_break = std::any_of(
                run.fragments.begin(), run.fragments.end(),
                [](const MathFragment& f) { return f.kind() == MathFragment::Kind::linebreak; });
            // One warning per cell, however many breaks it holds, and none without a sink. Layout
            // goes on either way.
            if (has_break && ctx.engine.sink) {
                Diagnostic warning;
                warning.span = cell.span();
                warning.severity = Severity::warning;
                warning.message =
                    SharedString(std::string("linebreaks are ignored in ") + settings.children);
                warning.hints.push_back(SharedString("use commas instead to separate each line"));
                ctx.engine.sink->warn(std::move(warning));
            }
            auto& [ascent, descent] = rows[i];
            ascent = std::max({ascent, math_run_ascent(run), paren_ascent});
            descent = std::max({descent, math_run_descent(run), paren_descent});
            runs[j].push_back(std::move(run));
        }
    }

    // The tests for 0 and for the last offset below expect offsets counted from the start, so this
    // must come first.
    from_end(hline, n);
    from_end(vline, m);
    const bool line_above = contains(hline, 0);

    // A line outside the first or last row gets a full row gap of its own. Two rows 10 tall with a
    // gap of 4 give 24, or 28 with a line above, or 32 with lines above and below.
    AbsoluteLength height = row_gap * double(n - 1);
    for (const auto& [ascent, descent] : rows) height += ascent + descent;
    if (line_above) height += row_gap;
    if (contains(hline, int64_t(n))) height += row_gap;
    height = finite_length(height.to_raw());

    // The height is final here, since vertical lines need it; the width is set at the end, when
    // the columns have been placed.
    Frame frame = frame_new_soft({AbsoluteLength(), height});
    AbsoluteLength x;
    // A line before the first column sits in the middle of an extra column gap, and the cells
    // start after that gap.
    if (contains(vline, 0)) {
        push_line(frame, Point{half_column_gap, AbsoluteLength()}, Point{AbsoluteLength(), height},
                  stroke, settings.span);
        x = column_gap;
    }
    const AbsoluteLength top = line_above ? row_gap : AbsoluteLength();
    const double factor = settings.align == FixedAlignment::Start    ? 0.0
                          : settings.align == FixedAlignment::Center ? 0.5
                                                                     : 1.0;
    for (std::size_t j = 0; j < m; ++j) {
        const MathAlignments alignments = math_alignments(runs[j]);
        const AbsoluteLength width = alignments.width;
        AbsoluteLength y = top;
        for (std::size_t i = 0; i < n; ++i) {
            const auto [ascent, descent] = rows[i];
            // Cells aligned by points already share a common origin, so they start at x. Without
            // points the spare width is divided by `factor`: a centred cell 10 wide in a column 30
            // wide moves right by 10.
            Frame cell =
                math_run_line_frame(std::move(runs[j][i]), alignments.points, settings.alternation);
            const AbsoluteLength cell_x =
                alignments.points.empty()
                    ? x + finite_length(((width - cell.width()) * factor).to_raw())
                    : x;
            // Puts the cell's baseline on the row's. With a row ascent of 8 and a cell baseline of
            // 5, the cell starts 3 below the top of the row. A cell without a baseline stands on
            // it with its bottom edge.
            const AbsoluteLength cell_y = y + ascent - cell.baseline().value_or(cell.height());
            frame_push_frame(frame, Point{cell_x, cell_y}, std::move(cell));
            y += ascent + descent + row_gap;
        }
        x += width;
        // Offset j + 1 is the line after column j, drawn half a gap past the column's right edge.
        if (contains(vline, int64_t(j + 1)))
            push_line(frame, Point{x + half_column_gap, AbsoluteLength()},
                      Point{AbsoluteLength(), height}, stroke, settings.span);
        x += column_gap;
    }
    // The loop leaves a gap after the last column, which is kept if a line stands there. Columns
    // 10 and 20 wide with a gap of 4 end at x = 38; the width is 34 without that line and 38 with
    // it.
    const AbsoluteLength total_width =
        finite_length((contains(vline, int64_t(m)) ? x : x - column_gap).to_raw());

    for (int64_t k : hline) {
        AbsoluteLength y = row_gap;
        if (k >= 1) {
            // Skips the first k rows and the k - 1 gaps between them, then half a gap more. With
            // rows 10 tall, a gap of 4, no line above and k = 1, y is 12, midway between the rows
            // at 10 and 14.
            y = top + row_gap * double(k - 1) + half_row_gap;
            for (std::size_t i = 0; i < std::size_t(k); ++i) y += rows[i].first + rows[i].second;
        }
        push_line(frame, Point{AbsoluteLength(), y}, Point{total_width, AbsoluteLength()}, stroke,
                  settings.span);
    }
    frame.set_size({total_width, height});
    return frame;
}

// One delimiter of `c`, stretched to `target` when it is a glyph.
DiagResult<MathFragment> delimiter_fragment(MathContext& ctx, const StyleChain& styles, char32_t c,
                                            NodeSpan span, AbsoluteLength target,
                                            AbsoluteLength shortfall, MathClass math_class) {
    // The character is laid out as symbol content, so it goes through the same path as a symbol in
    // the body.
    std::string text;
    append_utf8(text, c);
    Content symbol = make_content(SymbolElem{SharedString(text)});
    symbol.set_span(span);
    MathFragment fragment =
        math_run_to_fragment(QTRY(math_collect_run(ctx, symbol, styles)), styles);
    // The ratio of one with no added length asks for the whole target. Centring follows because it
    // depends on the glyph's stretched size, and it is skipped for a fragment that is not a glyph.
    stretch_glyph(ctx, fragment, Axis::Y, target, {Ratio::one(), AbsoluteLength()}, shortfall);
    if (MathGlyphFragment* glyph = fragment.glyph()) center_on_axis(*glyph);
    fragment.set_math_class(math_class);
    return fragment;
}

MathStep layout_matrix_delimiters(MathContext& ctx, const StyleChain& styles, Frame body,
                                  Delimiter open, Delimiter close, NodeSpan span) {
    const AbsoluteLength shortfall =
        resolve_em_in_math(AbsoluteLength(), EmLength::from(0.1), styles);
    const AbsoluteLength axis = math_axis_height(ctx, styles);
    const AbsoluteLength height = body.height();
    // Puts the middle of the body on the axis. With height 40 and axis height 3 the baseline lies
    // 23 below the top, 3 below the middle.
    body.set_baseline(height * 0.5 + axis);
    // The delimiters aim at a tenth more than the body, 44 for a height of 40, and may fall short
    // of that by 0.1em. A delimiter that is unset pushes nothing.
    const AbsoluteLength target = height + finite_length((height * 0.1).to_raw());
    if (open)
        ctx.push(QTRY(
            delimiter_fragment(ctx, styles, *open, span, target, shortfall, MathClass::Opening)));
    ctx.push(frame_fragment_new(styles, std::move(body)));
    if (close)
        ctx.push(QTRY(
            delimiter_fragment(ctx, styles, *close, span, target, shortfall, MathClass::Closing)));
    return std::monostate{};
}

// Takes the row gap first, while MatrixGap stores the column gap first. Both have the same type,
// so swapped arguments would still compile.
MatrixGap gap_of(Relative row, Relative column) {
    return MatrixGap{column, row};
}

// The children one below the other, `gap` apart, between the delimiters.
MathStep layout_one_column(MathContext& ctx, const StyleChain& styles,
                           const SharedVector<Content>& children, BodySettings settings,
                           Relative gap, Delimiter open, Delimiter close) {
    // The column holds pointers to the children, and `settings` is a copy whose gap is overwritten
    // here. With one column there is no space between columns to set.
    std::vector<Column> columns(1);
    columns[0].reserve(children.size());
    for (const Content& child : children) columns[0].push_back(&child);
    settings.gap = gap_of(gap, Relative::zero());
    Frame body = QTRY(layout_matrix_body(ctx, styles, columns, settings));
    return layout_matrix_delimiters(ctx, styles, std::move(body), open, close, settings.span);
}

}  // namespace

MathStep layout_math_mat(const Content& element, MathContext& ctx, StyleChain styles) {
    TimingScope timing("math.mat", element.span().bits);
    const MatElem& mat = *content_as<MatElem>(element);
    const std::size_t n = mat.rows.size();
    // The first row decides the number of columns; an empty matrix has none.
    const std::size_t m = n == 0 ? 0 : mat.rows.front().size();
    BodySettings settings;
    settings.span = element.span();
    if (std::optional<Augment> augment = mat_augment(mat, styles)) {
        // Both checks read the offsets before resolve_augment moves them out of `augment`.
        QTRY(check_offsets(augment->hline, n, "horizontal", "rows", element.span()));
        QTRY(check_offsets(augment->vline, m, "vertical", "columns", element.span()));
        settings.augment = resolve_augment(std::move(*augment), styles);
    }
    const std::vector<Column> columns = matrix_columns(mat.rows, m);
    settings.align = fields::resolve_h(mat_align(mat, styles), fields::text_direction(styles));
    settings.gap = gap_of(mat_row_gap(mat, styles), mat_column_gap(mat, styles));
    Frame body = QTRY(layout_matrix_body(ctx, styles, columns, settings));
    const DelimiterPair delim = mat_delim(mat, styles);
    return layout_matrix_delimiters(ctx, styles, std::move(body), delim.open, delim.close,
                                    element.span());
}

MathStep layout_math_vec(const Content& element, MathContext& ctx, StyleChain styles) {
    TimingScope timing("math.vec", element.span().bits);
    const VecElem& vec = *content_as<VecElem>(element);
    BodySettings settings;
    settings.span = element.span();
    // Vectors keep the default alternation and take their horizontal alignment from the element,
    // resolved for the text direction.
    settings.align = fields::resolve_h(vec_align(vec, styles), fields::text_direction(styles));
    settings.children = "elements";
    const DelimiterPair delim = vec_delim(vec, styles);
    return layout_one_column(ctx, styles, vec.children, settings, vec_gap(vec, styles), delim.open,
                             delim.close);
}

MathStep layout_math_cases(const Content& element, MathContext& ctx, StyleChain styles) {
    TimingScope timing("math.cases", element.span().bits);
    const CasesElem& cases = *content_as<CasesElem>(element);
    BodySettings settings;
    settings.span = element.span();
    settings.align = fields::resolve_h(HAlignment::Start, fields::text_direction(styles));
    // Cases align at the start of the text direction, and unlike matrices and vectors they switch
    // the alternation off.
    settings.alternation = AlignmentAlternation::None;
    settings.children = "branches";
    const DelimiterPair delim = cases_delim(cases, styles);
    const bool reverse = cases_reverse(cases, styles);
    // One side gets a delimiter: the opening one before the branches, or with `reverse` the
    // closing one after them. The default Delimiter is unset, so layout_matrix_delimiters skips
    // it.
    return layout_one_column(ctx, styles, cases.children, settings, cases_gap(cases, styles),
                             reverse ? Delimiter() : delim.open,
                             reverse ? delim.close : Delimiter());
}

}  // namespace quorel::layout
