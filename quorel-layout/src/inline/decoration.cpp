/*
 * Draws a highlight, underline, overline or strikethrough for one text run into a frame.
 * draw_text_decoration branches on the decoration's type: a highlight becomes a box as tall as the
 * run's glyph edges, while the others share draw_line, which settles offset and stroke and then
 * emits either one line or the pieces left between glyphs. Those pieces come from glyph_stretches,
 * which cuts the glyph outlines with the line. Vertical offsets count downwards from the baseline,
 * so font metrics, which count upwards, are negated.
 */
#include "quorel/layout/inline/decoration.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "quorel/layout/em.hpp"
#include "quorel/layout/frames/frame_items.hpp"
#include "quorel/layout/inline/glyph_outline.hpp"
#include "quorel/layout/shapes/rect.hpp"
#include "quorel/layout/value_conversions.hpp"
#include "quorel/text/font/text_edges.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/visualize/shape.hpp"

namespace quorel::layout {

namespace {

using Stretch = std::pair<AbsoluteLength, AbsoluteLength>;

AbsoluteLength em(double value, AbsoluteLength size) {
    return EmLength::from(value).at(size);
}

// The box takes the highest top and the deepest bottom found over the glyphs, so one height serves
// the whole run. With a top of 8, a depth of 2, no shift and the baseline at y 100, it spans y 92
// to 102.
void draw_highlight(Frame& frame, const HighlightDecoration& highlight, AbsoluteLength extent,
                    const TextRun& run, AbsoluteLength width, AbsoluteLength shift,
                    Point position) {
    AbsoluteLength top, depth;
    for (const PlacedGlyph& glyph : run.glyphs) {
        auto [t, d] = resolve_text_edges(run.font, highlight.top_edge, highlight.bottom_edge,
                                         run.size, TextEdgeBounds::glyph(glyph.id));
        length_set_max(top, t);
        length_set_max(depth, d);
    }
    CornerRadii radius{
        highlight.radius.top_left.at(run.size), highlight.radius.top_right.at(run.size),
        highlight.radius.bottom_right.at(run.size), highlight.radius.bottom_left.at(run.size)};
    std::vector<Shape> shapes = build_rect_shapes({width + extent + extent, top + depth}, radius,
                                                  highlight.fill, highlight.stroke);
    // The extent moves the left edge out here and counts twice in the width, so the box grows
    // equally on both sides. A positive shift raises it.
    Point at{position.x - extent, position.y - top - shift};
    std::vector<FrameItem> items;
    items.reserve(shapes.size());
    for (Shape& shape : shapes)
        items.emplace_back(
            at, FrameEntry(ShapeItem{make_rc<Shape>(std::move(shape)), NodeSpan::detached()}));
    frame_prepend_items(frame, std::move(items));
}

// The stretches of the line at `offset` below the baseline that lie inside
// the run's glyphs, joined across glyphs and cut to the run's width.
std::vector<Stretch> glyph_stretches(const TextRun& run, AbsoluteLength offset,
                                     AbsoluteLength width, Point position) {
    const FaceMetrics& metrics = run.font.metrics();
    const double upem = metrics.units_per_em;
    auto to_length = [&](int32_t units) {
        // 0 / 0 gives a NaN, the one value that differs from itself; it becomes zero before it can
        // reach the comparisons below.
        double v = units / upem;
        return em(v != v ? 0.0 : v, run.size);
    };
    std::vector<Stretch> stretches;
    std::vector<LineCrossing> crossings;
    run.font.parsed_face().with_face([&](const LockedFace& face) {
        AbsoluteLength x = position.x;
        for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
            const PlacedGlyph& glyph = run.glyphs[i];
            AbsoluteLength origin = x + em(run.shift(i).x_offset, run.size);
            // The pen moves on before the early exits, so a skipped glyph still pushes the ones
            // after it to their place.
            x += em(glyph.x_advance, run.size);
            std::optional<GlyphBounds> box = face.bounds(glyph.id);
            // A line that misses the glyph's box cannot cross its outline. With y_max at 7 and
            // y_min at -2 after scaling, only offsets from -7 to 2 go on.
            if (!box || offset < -to_length(box->y_max) || offset > -to_length(box->y_min))
                continue;
            GlyphOutlineCollector collector(upem, run.size, origin);
            if (!face.outline(glyph.id, collector)) continue;
            crossings.clear();
            collect_line_crossings(collector.path, offset, crossings);
            std::vector<Stretch> inside = inside_stretches(crossings);
            stretches.insert(stretches.end(), inside.begin(), inside.end());
        }
    });
    // Glyphs may overlap: join what touches.
    std::sort(stretches.begin(), stretches.end(),
              [](const Stretch& a, const Stretch& b) { return a.first < b.first; });
    std::vector<Stretch> joined;
    const AbsoluteLength lo = position.x, hi = position.x + width;
    for (auto [l, r] : stretches) {
        if (r < lo || l > hi) continue;
        l = length_max(l, lo);
        r = length_min(r, hi);
        // With left ends in order, a stretch can only touch the last joined one. Taking the larger
        // right end keeps a stretch that lies within it from shortening it.
        if (!joined.empty() && l <= joined.back().second)
            length_set_max(joined.back().second, r);
        else
            joined.emplace_back(l, r);
    }
    return joined;
}

FrameItem line_item(AbsoluteLength from, AbsoluteLength to, AbsoluteLength y,
                    const FixedStroke& stroke) {
    Shape shape{Point{to - from, AbsoluteLength::zero()}, std::nullopt, FillRuleMode::NonZero,
                stroke};
    return {Point{from, y},
            FrameEntry(ShapeItem{make_rc<Shape>(std::move(shape)), NodeSpan::detached()})};
}

// The common shape of the line decorations, whose types differ. The references point into the
// decoration, so a value must not outlive it.
struct LineSettings {
    const Stroke& stroke;
    const std::optional<AbsoluteLength>& offset;
    bool evade;
    bool background;
};

void draw_line(Frame& frame, const LineSettings& line, const LineMetrics& metric,
               AbsoluteLength extent, const TextRun& run, AbsoluteLength width,
               AbsoluteLength shift, Point position) {
    const AbsoluteLength size = run.size;
    // A metric position of -0.1 em at size 10 gives an offset of 1 below the baseline. An offset
    // set on the decoration replaces the metric.
    AbsoluteLength offset = line.offset ? *line.offset : em(-metric.position, size);
    offset -= shift;
    const AbsoluteLength y = position.y + offset;

    // Stands in for the stroke parts that the decoration leaves unset: the run's own fill and the
    // font's thickness for this line.
    FixedStroke fallback;
    fallback.paint = paint_relative_to_parent(run.fill);
    fallback.thickness = em(metric.thickness, size);
    fallback.cap = StrokeCap::Butt;
    fallback.join = StrokeJoin::Miter;
    fallback.dash = std::nullopt;
    fallback.miter_limit = 4.0;
    const FixedStroke stroke = stroke_or(resolve_stroke_at(line.stroke, size), fallback);

    const AbsoluteLength start = position.x - extent;
    const AbsoluteLength end = position.x + width + extent;
    std::vector<FrameItem> items;
    if (!line.evade) {
        items.push_back(line_item(start, end, y, stroke));
    } else {
        const AbsoluteLength gap = em(kDecorationGap, size);
        const AbsoluteLength min_piece = em(kDecorationMinPiece, size);
        // The pieces between the inside stretches, each kept a gap away
        // from them and, with a negative extent, cut to the line's ends.
        std::vector<Stretch> inside = glyph_stretches(run, offset, width, position);
        // The first bound lies a gap before the start and the last a gap past the end, because
        // piece takes a gap off both sides. From 0 to 100 with a gap of 2 and a stretch from 40 to
        // 50, the pieces are 0 to 38 and 52 to 100.
        AbsoluteLength left = start - gap;
        auto piece = [&](AbsoluteLength l, AbsoluteLength r) {
            if (r - l < gap) return;
            AbsoluteLength from = length_max(l + gap, start);
            AbsoluteLength to = length_min(r - gap, end);
            // Also drops the negative lengths that arise when a stretch reaches past the line's
            // ends.
            if (to - from < min_piece) return;
            items.push_back(line_item(from, to, y, stroke));
        };
        for (auto [l, r] : inside) {
            piece(left, l);
            left = r;
        }
        piece(left, end + gap);
    }
    if (line.background)
        frame_prepend_items(frame, std::move(items));
    else
        for (FrameItem& item : items) frame_push_item(frame, item.first, std::move(item.second));
}

}  // namespace

void draw_text_decoration(Frame& frame, const Decoration& decoration, const TextRun& run,
                          AbsoluteLength width, AbsoluteLength shift, Point position) {
    const FaceMetrics& metrics = run.font.metrics();
    const AbsoluteLength extent = decoration.extent;
    std::visit(
        [&](const auto& line) {
            using T = std::decay_t<decltype(line)>;
            if constexpr (std::is_same_v<T, HighlightDecoration>) {
                draw_highlight(frame, line, extent, run, width, shift, position);
            } else if constexpr (std::is_same_v<T, UnderlineDecoration>) {
                draw_line(frame, {line.stroke, line.offset, line.evade, line.background},
                          metrics.underline, extent, run, width, shift, position);
            } else if constexpr (std::is_same_v<T, OverlineDecoration>) {
                draw_line(frame, {line.stroke, line.offset, line.evade, line.background},
                          metrics.overline, extent, run, width, shift, position);
            } else {
                // This decoration runs straight through the glyphs, so evade is fixed to false.
                draw_line(frame, {line.stroke, line.offset, false, line.background},
                          metrics.strikethrough, extent, run, width, shift, position);
            }
        },
        decoration.line);
}

}  // namespace quorel::layout
