#pragma once
// Math runs: the fragments of one piece of math content after class
// spacing was put between them, and what a run becomes: one fragment, a
// line frame aligned at shared alignment points, stacked rows, or the
// inline items of a paragraph that may break after operators.
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/inline/inline_item.hpp"
#include "quorel/layout/math/fragment.hpp"

namespace quorel::layout {

struct MathRun {
    std::vector<MathFragment> fragments;

    // The only fragment's class; `normal` for any other count.
    MathClass math_class() const noexcept;
};

// The spacing between two neighbouring glyph or frame fragments by their
// classes and sizes; `space` is the space typed between them, if any, and
// comes back only when a spaced side wants it.
std::optional<MathFragment> math_class_spacing(const MathFragment& left,
                                               std::optional<MathFragment> space,
                                               const MathFragment& right);

// Class spacing between the fragments, `vary` resolved to `binary` after
// operands, typed spaces kept only where a spaced neighbour asks, weak
// spacing merged and trimmed at both ends.
MathRun math_run_with_spacing(std::vector<MathFragment> fragments);

// The largest ascent and descent of the fragments that take room (not line
// breaks, alignment points or tags); 0 without any.
AbsoluteLength math_run_ascent(const MathRun& run);
AbsoluteLength math_run_descent(const MathRun& run);
bool math_run_is_multiline(const MathRun& run);

// The run cut at its line breaks (n breaks give n + 1 rows, the breaks in
// none).
std::vector<MathRun> math_run_rows(const MathRun& run);
// The summed widths between alignment points (k points give k + 1).
std::vector<AbsoluteLength> math_run_segment_widths(const MathRun& run);

// How the column between two alignment points is placed: each use yields
// the state and moves on (right, left, right, …; none stays).
enum class AlignmentAlternation : uint8_t { None, Left, Right };

// The shared column boundaries of a set of rows and their total width.
struct MathAlignments {
    std::vector<AbsoluteLength> points;
    AbsoluteLength width;
};
MathAlignments math_alignments(std::span<const MathRun> rows);

// The run on one line, baseline at its ascent; with points, its segments
// fall into the columns they bound.
Frame math_run_line_frame(MathRun run, std::span<const AbsoluteLength> points,
                          AlignmentAlternation alternation);

// One fragment: a run of one is that fragment, any other becomes a frame
// fragment (stacked rows when it has line breaks).
MathFragment math_run_to_fragment(MathRun run, const StyleChain& styles);

struct MathRowsBuilder {
    Dimensions size;
    // Each row's frame at its top left corner.
    std::vector<std::pair<Frame, Point>> rows;
};
// The rows of a multi-line run, aligned at their shared points or by the
// `align` setting, one leading apart.
MathRowsBuilder math_layout_rows(MathRun run, const StyleChain& styles);
Frame math_stack_rows(MathRowsBuilder rows);

// Rows one below the other, `gap` apart, in columns at their alignment
// points (or placed by `align` without any); the frame's baseline is that
// of the row at `baseline_row`.
Frame stack_math_runs(std::vector<MathRun> rows, FixedAlignment align, AbsoluteLength gap,
                      std::size_t baseline_row, AlignmentAlternation alternation);

// The pieces of an inline formula, with a weak space item after each
// binary operator and relation where a line may break.
std::vector<InlineItem> math_run_inline_items(MathRun run);

}  // namespace quorel::layout
