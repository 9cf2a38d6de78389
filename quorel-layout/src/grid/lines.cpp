// The grid lines of a finished region: at every track boundary, track by
// track, the stroke the explicit lines and the adjacent cells' edges give,
// merged into segments of one stroke and priority, then sorted so that
// thicker and more important lines lie on top.
#include <algorithm>
#include <variant>

#include "quorel/layout/grid/grid_layout.hpp"
#include "quorel/visualize/shape.hpp"
#include "run.hpp"

namespace quorel::layout {

namespace {

using grid_detail::Length;
using RegionRows = std::span<const std::pair<Length, std::size_t>>;

// Folding a stroke over the very same stroke gives it back unchanged, and
// cells that share one stroke are the common case: no new box then.
SharedAbsStroke fold_strokes(const SharedAbsStroke& inner, const SharedAbsStroke& outer) {
    if (ptr_eq(inner, outer)) return inner;
    return fold_shared_abs_stroke(inner, outer);
}

// The fold of two optional strokes where one alone stands unchanged.
std::optional<SharedAbsStroke> fold_present(const std::optional<SharedAbsStroke>& inner,
                                            const std::optional<SharedAbsStroke>& outer) {
    if (!inner) return outer;
    if (!outer) return inner;
    return fold_strokes(*inner, *outer);
}

bool dash_equal(const std::optional<DashPattern<AbsoluteLength>>& a,
                const std::optional<DashPattern<AbsoluteLength>>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (!(a->phase == b->phase) || a->array.size() != b->array.size()) return false;
    for (std::size_t i = 0; i < a->array.size(); ++i) {
        const auto& x = a->array[i];
        const auto& y = b->array[i];
        if (x.index() != y.index()) return false;
        if (const AbsoluteLength* lx = std::get_if<AbsoluteLength>(&x))
            if (!(*lx == std::get<AbsoluteLength>(y))) return false;
    }
    return true;
}

template <class T, class Eq>
bool smart_equal(const Smart<T>& a, const Smart<T>& b, Eq eq) {
    if (a.is_auto() != b.is_auto()) return false;
    return a.is_auto() || eq(*a.custom, *b.custom);
}

bool same_stroke(const SharedAbsStroke& a, const SharedAbsStroke& b) {
    if (ptr_eq(a, b)) return true;
    auto plain = [](const auto& x, const auto& y) { return x == y; };
    return smart_equal(a->paint, b->paint,
                       [](const Paint& x, const Paint& y) { return paints_equal(x, y); }) &&
           smart_equal(a->thickness, b->thickness, plain) && smart_equal(a->cap, b->cap, plain) &&
           smart_equal(a->join, b->join, plain) && smart_equal(a->dash, b->dash, dash_equal) &&
           smart_equal(a->miter_limit, b->miter_limit, plain);
}

// The lines of one boundary that may apply there: its list and the side
// of the named track they must lie on.
struct BoundaryLines {
    std::span<const Line> lines;
    LinePlacement placement = LinePlacement::Before;
};

// Boundary b of an axis with `tracks` tracks. With gutters, real track i
// has boundaries 2i (its lines placed before it) and 2i + 1 (placed after
// it), and the far edge takes the lines before the track past the last.
BoundaryLines boundary_lines(const std::vector<std::vector<Line>>& lines, std::size_t b,
                             std::size_t tracks, bool gutter) {
    const std::size_t index = !gutter ? b : (b < tracks ? b / 2 : b / 2 + 1);
    BoundaryLines out;
    if (index < lines.size()) out.lines = lines[index];
    out.placement =
        gutter && b % 2 == 1 && b != tracks ? LinePlacement::After : LinePlacement::Before;
    return out;
}

// Whether the line covers track t of the other axis; with gutters its real
// tracks and the gutters between them.
bool covers(const Line& line, std::size_t t, bool gutter) {
    const std::size_t g = gutter ? 2 : 1;
    if (line.start * g > t) return false;
    if (!line.end) return true;
    const std::size_t e = gutter ? 2 * *line.end - 1 : *line.end;
    return t < e;
}

// The lines of the lists that apply to track t, folded in list order.
AppliedLine applied_line(std::span<const BoundaryLines> lists, std::size_t t, bool gutter) {
    AppliedLine result;
    for (const BoundaryLines& list : lists) {
        for (const Line& line : list.lines) {
            if (line.position != list.placement || !covers(line, t, gutter)) continue;
            if (!result || !line.stroke || !*result) {
                result = line.stroke;
                continue;
            }
            result = fold_strokes(*line.stroke, **result);
        }
    }
    return result;
}

// Steps common to both axes once the cells' stroke is known.
LineDecision decide(const std::optional<SharedAbsStroke>& cells, bool any_override,
                    const AppliedLine& line) {
    if (line) {
        if (!*line) return std::nullopt;
        if (!cells) return std::pair{**line, SegmentPriority::from_line};
        return std::pair{fold_strokes(**line, *cells), SegmentPriority::from_line};
    }
    if (!cells) return std::nullopt;
    return std::pair{
        *cells, any_override ? SegmentPriority::from_cell_override : SegmentPriority::from_cells};
}

// One side of the cell covering slot (x, y): its stroke and override flag.
struct Candidate {
    std::optional<SharedAbsStroke> stroke;
    bool overridden = false;
};

const Cell* covering_cell(const CellGrid& grid, std::size_t x, std::size_t y,
                          std::optional<Axes<std::size_t>>* origin = nullptr) {
    std::optional<Axes<std::size_t>> found = cellgrid_spanning_parent_of(grid, x, y);
    if (origin) *origin = found;
    if (!found) return nullptr;
    const Cell* cell = cellgrid_cell_at(grid, found->x, found->y);
    if (!cell) throw_internal_error("grid lines: a covering origin holds no cell");
    return cell;
}

template <class Side>
Candidate candidate(const CellGrid& grid, std::size_t x, std::size_t y, Side side) {
    const Cell* cell = covering_cell(grid, x, y);
    if (!cell) return {};
    return {side(cell->stroke), side(cell->stroke_overridden)};
}

// An open segment of one boundary.
struct OpenSegment {
    SharedAbsStroke stroke;
    Length begin;
    Length length;
    SegmentPriority priority;
};

enum class Axis : uint8_t { Vertical, Horizontal };

struct SegmentSink {
    const GridLayoutState& state;
    std::vector<GridLineSegment>& out;
    Axis axis;
    Length at;  // dx of a vertical boundary, dy of a horizontal one

    void emit(const OpenSegment& seg) {
        FixedStroke stroke = stroke_or_default(*seg.stroke);
        const Length t = stroke.thickness;
        Point origin;
        Point end;
        if (axis == Axis::Vertical) {
            origin = Point{at, seg.begin - t / 2.0};
            end = Point{Length::zero(), seg.length + t};
        } else {
            const Length x = state.right_to_left ? state.width - seg.begin - seg.length - t / 2.0
                                                 : seg.begin - t / 2.0;
            origin = Point{x, at};
            end = Point{seg.length + t, Length::zero()};
        }
        Shape shape;
        shape.geometry = end;
        shape.stroke = std::move(stroke);
        out.push_back(GridLineSegment{
            t, seg.priority,
            FrameItem{origin,
                      FrameEntry(ShapeItem{Rc<Shape>::make(std::move(shape)), state.span})}});
    }

    // Walks the tracks crossing the boundary, `decide(i)` giving the
    // decision for the i-th of them and `size(i)` its size.
    template <class Decide, class Size>
    void walk(std::size_t count, Decide&& decide_at, Size&& size) {
        std::optional<OpenSegment> open;
        Length offset;
        for (std::size_t i = 0; i < count; ++i) {
            const Length track = size(i);
            LineDecision decision = decide_at(i);
            if (!decision) {
                if (open) emit(*open);
                open.reset();
            } else if (open && open->priority == decision->second &&
                       same_stroke(open->stroke, decision->first)) {
                open->length += track;
            } else {
                if (open) emit(*open);
                open = OpenSegment{std::move(decision->first), offset, track, decision->second};
            }
            offset += track;
        }
        if (open) emit(*open);
    }
};

}  // namespace

LineDecision vline_stroke_at(const CellGrid& grid, std::size_t x, std::size_t y,
                             const AppliedLine& line) {
    const std::size_t columns = grid.cols.size();
    if (x > 0 && x < columns) {
        std::optional<Axes<std::size_t>> origin;
        if (covering_cell(grid, x, y, &origin) && origin->x < x) return std::nullopt;
    }
    Candidate left;
    Candidate right;
    if (x > 0) left = candidate(grid, x - 1, y, [](const auto& sides) { return sides.right; });
    if (x < columns) right = candidate(grid, x, y, [](const auto& sides) { return sides.left; });
    const std::optional<SharedAbsStroke> cells = left.overridden && !right.overridden
                                                     ? fold_present(left.stroke, right.stroke)
                                                     : fold_present(right.stroke, left.stroke);
    return decide(cells, left.overridden || right.overridden, line);
}

LineDecision hline_stroke_at(const CellGrid& grid, RegionRows region_rows,
                             std::optional<std::size_t> above,
                             std::optional<std::size_t> header_end, bool in_last_region,
                             std::size_t y, std::size_t x, const AppliedLine& line) {
    const std::size_t rows = grid.rows.size();
    if (y > 0 && y < rows) {
        std::optional<Axes<std::size_t>> origin;
        if (covering_cell(grid, x, y, &origin) && origin->y < y) {
            // A span whose rows stand above the boundary in this region
            // crosses it; one begun in an earlier region does not.
            for (const auto& [height, row] : region_rows) {
                if (row < origin->y) continue;
                if (row < y) return std::nullopt;
                break;
            }
        }
    }
    auto top_side = [](const auto& sides) { return sides.top; };
    auto bottom_side = [](const auto& sides) { return sides.bottom; };

    Candidate top;
    bool region_top = false;
    if (!above && y > 0) {
        top = candidate(grid, x, 0, top_side);
        region_top = true;
    } else if (above) {
        top = candidate(grid, x, *above, bottom_side);
    }

    Candidate bottom;
    bool grid_bottom = false;
    if (in_last_region || (above && *above + 1 == rows)) {
        if (y < rows) bottom = candidate(grid, x, y, top_side);
    } else if (y == rows) {
        bottom = candidate(grid, x, rows - 1, bottom_side);
        grid_bottom = true;
    } else {
        bottom = candidate(grid, x, y, top_side);
    }

    bool bottom_wins;
    const std::size_t first_body = above ? *above + 1 : 1;
    if (grid_bottom) {
        bottom_wins = true;
    } else if (grid.footer && grid.footer->repeated && first_body < grid.footer->inner.start &&
               y >= grid.footer->inner.start) {
        bottom_wins = true;
    } else {
        const bool below_header = header_end && above && *above < *header_end && *header_end < y;
        bottom_wins = !(below_header || region_top || (top.overridden && !bottom.overridden));
    }
    const std::optional<SharedAbsStroke> cells = bottom_wins
                                                     ? fold_present(bottom.stroke, top.stroke)
                                                     : fold_present(top.stroke, bottom.stroke);
    return decide(cells, top.overridden || bottom.overridden, line);
}

std::vector<GridLineSegment> grid_region_lines(const GridLayoutState& state, std::size_t region) {
    std::vector<GridLineSegment> segments;
    const CellGrid& grid = *state.grid;
    const auto& region_rows = state.finished_region_rows[region];
    const std::size_t columns = grid.cols.size();
    const std::size_t rows = grid.rows.size();
    if (columns == 0 || region_rows.empty()) return segments;
    const bool gutter = grid.has_gutter;

    // Vertical boundaries, left to right in grid order.
    Length dx;
    for (std::size_t x = 0; x <= columns; ++x) {
        const BoundaryLines lists[] = {boundary_lines(grid.vlines, x, columns, gutter)};
        SegmentSink sink{state, segments, Axis::Vertical,
                         state.right_to_left ? state.width - dx : dx};
        sink.walk(
            region_rows.size(),
            [&](std::size_t i) {
                const std::size_t y = region_rows[i].second;
                return vline_stroke_at(grid, x, y, applied_line(lists, y, gutter));
            },
            [&](std::size_t i) { return region_rows[i].first; });
        if (x < columns) dx += state.column_widths[x];
    }

    // Horizontal boundaries: above each placed row, then the grid's bottom.
    const FinishedHeaderInfo* info =
        region < state.finished_header_info.size() ? &state.finished_header_info[region] : nullptr;
    const bool in_last_region = region + 1 == state.finished_frames.size();
    Length dy;
    for (std::size_t k = 0; k <= region_rows.size(); ++k) {
        const std::size_t y = k < region_rows.size() ? region_rows[k].second : rows;
        std::optional<std::size_t> above;
        if (k > 0) above = region_rows[k - 1].second;
        std::optional<std::size_t> header_end;
        if (info && k >= 1 && k == info->repeated_header_rows)
            header_end = info->repeated_headers_end;

        std::vector<BoundaryLines> lists;
        if (above && *above + 1 != y && !(header_end && *above + 1 == *header_end))
            lists.push_back(boundary_lines(grid.hlines, *above + 1, rows, gutter));
        lists.push_back(boundary_lines(grid.hlines, y, rows, gutter));
        if (k == 0 && y > 0) {
            BoundaryLines top = boundary_lines(grid.hlines, 0, rows, gutter);
            top.placement = LinePlacement::Before;
            lists.push_back(top);
        }
        if (header_end) {
            bool use = true;
            if (gutter) {
                const Relative* rel = grid.rows[*above].as_rel();
                use = rel && rel->is_zero();
            }
            if (use) lists.push_back(boundary_lines(grid.hlines, *header_end, rows, gutter));
        }

        SegmentSink sink{state, segments, Axis::Horizontal, dy};
        sink.walk(
            columns,
            [&](std::size_t x) {
                return hline_stroke_at(grid, region_rows, above, header_end, in_last_region, y, x,
                                       applied_line(lists, x, gutter));
            },
            [&](std::size_t x) { return state.column_widths[x]; });
        if (k < region_rows.size()) dy += region_rows[k].first;
    }

    std::stable_sort(segments.begin(), segments.end(),
                     [](const GridLineSegment& a, const GridLineSegment& b) {
                         if (a.thickness != b.thickness) return a.thickness < b.thickness;
                         return a.priority < b.priority;
                     });
    return segments;
}

}  // namespace quorel::layout
