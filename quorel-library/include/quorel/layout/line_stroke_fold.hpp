#pragma once
// The stroke of the explicit grid lines that meet one track: among them a
// later line wins in every stroke part it sets and takes the parts it leaves
// unset from the lines before it; a later line without a stroke discards all
// that came before it.
//
// Generic over the line record, which needs `start` (a line index), `end`
// (an optional line index), `stroke` (an optional shared stroke; none: the
// line carries no stroke) and `position` (its placement before or after its
// track).
#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "quorel/utils/rc.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

// Where the lines are drawn: whether the grid has gutter tracks, the factor
// that turns line indices into track numbers, and the track being drawn.
struct LineTrackContext {
    bool has_gutter = false;
    std::size_t factor = 1;
    std::size_t track = 0;
};

// Whether the line reaches the track: from its start (scaled to tracks) up
// to, without, its end (2e - 1 with gutter tracks, else e).
template <class Line>
bool line_meets_track(const Line& line, const LineTrackContext& at) {
    std::size_t start;
    if (__builtin_mul_overflow(std::size_t(line.start), at.factor, &start)) return false;
    if (start > at.track) return false;
    if (!line.end) return true;
    const std::size_t end = std::size_t(*line.end);
    std::size_t limit = end;
    if (at.has_gutter) {
        if (__builtin_mul_overflow(end, std::size_t(2), &limit)) return true;
        limit = limit == 0 ? 0 : limit - 1;
    }
    return at.track < limit;
}

// One line folded over what was accumulated: a line that does not reach the
// track changes nothing; one without a stroke clears it; a stroked one is
// taken as it is when nothing was accumulated, else folded over it.
template <class Line, class Shared>
std::optional<Shared> accumulate_line_stroke(const Line& line, const LineTrackContext& at,
                                             std::optional<Shared> accumulated) {
    if (!line_meets_track(line, at)) return accumulated;
    if (!line.stroke) return std::nullopt;
    if (!accumulated) return *line.stroke;
    return Shared(make_rc<std::decay_t<decltype(**accumulated)>>(
        fold_stroke_fields(**line.stroke, **accumulated)));
}

// One list of the chain and the placement its lines must have.
template <class Line>
struct PlacedLines {
    std::span<const Line> lines;
    decltype(std::declval<Line>().position) required;
};

// A place in the chain: the list and the line in it.
struct LineChainPos {
    std::size_t list = 0;
    std::size_t line = 0;
};

// Every line of the chain from `from` on that has its list's placement,
// folded in order over `start`.
template <class Line, class Shared>
std::optional<Shared> fold_line_strokes_at_track(std::span<const PlacedLines<Line>> chain,
                                                 LineChainPos from, const LineTrackContext& at,
                                                 std::optional<Shared> start) {
    std::optional<Shared> accumulated = std::move(start);
    for (std::size_t l = from.list; l < chain.size(); ++l) {
        const PlacedLines<Line>& list = chain[l];
        for (std::size_t i = l == from.list ? from.line : 0; i < list.lines.size(); ++i) {
            const Line& line = list.lines[i];
            if (line.position != list.required) continue;
            accumulated = accumulate_line_stroke(line, at, std::move(accumulated));
        }
    }
    return accumulated;
}

// What the lines of the chain make of one track. `met` is false when no line
// reaches it (not the same as a line without a stroke).
template <class Shared>
struct TrackLineStroke {
    bool met = false;
    std::optional<Shared> stroke;
};

// The first line with its list's placement that reaches the track starts
// the fold with its own stroke; the lines after it fold over that.
template <class Line, class Shared = std::decay_t<decltype(*std::declval<Line>().stroke)>>
TrackLineStroke<Shared> line_stroke_at_track(std::span<const PlacedLines<Line>> chain,
                                             const LineTrackContext& at) {
    for (std::size_t l = 0; l < chain.size(); ++l) {
        const PlacedLines<Line>& list = chain[l];
        for (std::size_t i = 0; i < list.lines.size(); ++i) {
            const Line& line = list.lines[i];
            if (line.position != list.required || !line_meets_track(line, at)) continue;
            return {true, fold_line_strokes_at_track<Line, Shared>(chain, LineChainPos{l, i + 1},
                                                                   at, line.stroke)};
        }
    }
    return {};
}

}  // namespace quorel
