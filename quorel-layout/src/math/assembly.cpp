/*
 * Stretches a math glyph along one axis until it covers a target length. It goes from cheap to
 * costly: keep the shaped glyph, swap in a larger variant from the font's math table, or build the
 * shape from overlapping parts with repeated extenders. The result is written back into the
 * fragment's glyph run, along with the metrics that later layout reads. Vertical advances, which
 * vertical runs need, are read straight from the font's `vhea` and `vmtx` tables.
 */
#include "quorel/layout/math/assembly.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "quorel/text/font/face_description.hpp"
#include "quorel/text/font/parsed_face.hpp"

namespace quorel::layout {

namespace {

// Ends the search in `glyph_assembly` when the target is huge or when more extenders add no
// length.
constexpr std::size_t kRepeatLimit = 1024;

// Reads a big-endian value, so bytes 03 E8 give 1000. The first test keeps the subtraction in the
// second from wrapping when `at` is past the end.
std::optional<uint16_t> read_u16(std::span<const uint8_t> b, std::size_t at) {
    if (at > b.size() || b.size() - at < 2) return std::nullopt;
    return uint16_t((uint16_t(b[at]) << 8) | b[at + 1]);
}

// The parts in the order they are drawn: each non-extender once, each
// extender `repeat` times where it stands.
std::vector<const MathGlyphPart*> occurrences(const MathGlyphAssembly& assembly,
                                              std::size_t repeat) {
    // The pointers refer into `assembly.parts`, so the assembly must outlive the result. A repeat
    // of 0 leaves the extenders out entirely.
    std::vector<const MathGlyphPart*> out;
    for (const MathGlyphPart& part : assembly.parts) {
        std::size_t n = part.extender ? repeat : 1;
        for (std::size_t i = 0; i < n; ++i) out.push_back(&part);
    }
    return out;
}

void warn_short_connector(DiagnosticSink* sink, NodeSpan span) {
    if (!sink) return;
    Diagnostic warning;
    warning.span = span;
    warning.severity = Severity::warning;
    warning.message =
        SharedString("glyph has assembly parts with overlap less than minConnectorOverlap");
    warning.hints = SharedVector<SharedString>{
        SharedString("its rendering may appear broken - this is probably a font bug")};
    sink->warn(std::move(warning));
}

}  // namespace

// Gives the advance in em, or nothing if the glyph is out of range or the font lacks usable
// vertical metrics. Callers substitute 0.
std::optional<double> font_vertical_advance(const Font& font, uint16_t glyph) {
    const ParsedFace& face = font.parsed_face();
    if (glyph >= face.glyph_count()) return std::nullopt;
    auto vhea = face.table(font_tag("vhea"));
    auto vmtx = face.table(font_tag("vmtx"));
    if (!vhea || !vmtx) return std::nullopt;
    // Offset 34 of `vhea` holds the number of long records in `vmtx`. Zero must be ruled out here,
    // since the index below subtracts 1 from it.
    auto long_metrics = read_u16(*vhea, 34);
    if (!long_metrics || *long_metrics == 0) return std::nullopt;
    // Glyphs past the long metrics share the last advance.
    std::size_t index = std::min<std::size_t>(glyph, *long_metrics - 1);
    // A long record is four bytes with the advance first. With 3 long records, glyph 10 uses index
    // 2, at byte 8.
    auto advance = read_u16(*vmtx, index * 4);
    if (!advance) return std::nullopt;
    return font.to_em(double(*advance));
}

// Resets the run to the base glyph first, so a second call with another target starts fresh rather
// than stretching an already stretched shape. `shortfall` is how much too short a single glyph may
// be; `sink` may be null.
void glyph_assembly(MathGlyphFragment& g, DiagnosticSink* sink, AbsoluteLength target,
                    AbsoluteLength shortfall, Axis axis) {
    // Start again from the glyph as shaped.
    g.axis_offset = AbsoluteLength();
    g.run.clear_glyphs();
    g.run.push_glyph(g.base_glyph, g.base_span, g.base_shift);
    glyph_fragment_update_metrics(g);

    const bool vertical = axis == Axis::Y;
    // Horizontally, the italics correction is taken off the width unless the shape is already an
    // extended one, so the bare advance is compared with the target.
    const double advance_now =
        vertical
            ? g.height.to_raw()
            : (g.width - (g.extended_shape ? AbsoluteLength() : g.italics_correction)).to_raw();
    const double t = target.to_raw();
    const double short_target = AbsoluteLength::raw(t - shortfall.to_raw()).to_raw();
    if (short_target <= advance_now) return;

    const Font font = g.run.font;
    std::optional<MathTableView> math = MathTableView::of(font);
    if (!math) return;
    std::optional<MathGlyphConstruction> construction = math->construction(g.base_glyph.id, axis);
    if (!construction) return;

    const double s = g.run.size.to_raw();
    const double u = font.metrics().units_per_em;
    // Turns font units into lengths at the run's size: 500 units of 1000 per em at size 10 give 5.
    // A non-finite result becomes 0.
    auto scale = [&](double units) { return finite_or_zero(units / u * s); };

    uint16_t best_glyph = g.base_glyph.id;
    double best_advance = advance_now;
    // Variants are tried in the font's order and the first long enough wins. With 8, 14 and 22, a
    // need of 12 picks 14, and a need of 30 runs through and leaves 22.
    for (const MathGlyphVariant& variant : construction->variants) {
        best_glyph = variant.glyph;
        best_advance = scale(variant.advance);
        if (best_advance >= short_target) break;
    }

    // One glyph is enough, or there is no assembly and the last variant tried has to do. The
    // metrics are recomputed after the swap so that they describe the new glyph.
    if (best_advance >= short_target || !construction->assembly) {
        PlacedGlyph& only = g.run.glyphs.front();
        only.id = best_glyph;
        only.x_advance = font_advance(font, best_glyph).value_or(0.0);
        g.run.set_shift(
            0, GlyphShift{.y_advance = font_vertical_advance(font, best_glyph).value_or(0.0)});
        glyph_fragment_update_metrics(g);
        return;
    }

    const MathGlyphAssembly& assembly = *construction->assembly;
    const double min_overlap = scale(math->min_connector_overlap().value_or(0));
    // Copied out now, because the run is cleared before the parts are written and they still need
    // this glyph's source range and span.
    const PlacedGlyph first = g.run.glyphs.front();
    const NodeSpan first_span = g.run.span(0);
    // Two neighbours can overlap by no more than the shorter of the connectors that meet.
    auto max_overlap = [&](const MathGlyphPart& p, const MathGlyphPart& q) {
        return scale(std::min(p.end_connector, q.start_connector));
    };

    // Measure with ever more extenders until the target is reached.
    std::size_t repeat = 0;
    double full = 0.0;
    double ratio = 0.0;
    for (;;) {
        std::vector<const MathGlyphPart*> parts = occurrences(assembly, repeat);
        full = 0.0;
        double growable = 0.0;
        // Joints are first counted at full overlap, the shortest form of the assembly. `growable`
        // adds up how far they can be pulled apart before reaching the minimum overlap.
        for (std::size_t i = 0; i < parts.size(); ++i) {
            double advance = scale(parts[i]->full_advance);
            if (i + 1 < parts.size()) {
                double overlap = max_overlap(*parts[i], *parts[i + 1]);
                if (overlap < min_overlap) warn_short_connector(sink, first_span);
                advance -= overlap;
                growable += std::max(overlap - min_overlap, 0.0);
            }
            full += advance;
        }
        ratio = 0.0;
        // Only the needed share of the slack is used: target 50, length 44 and slack 8 give a
        // ratio of 0.75 and a length of exactly 50.
        if (full < t) {
            ratio = growable == 0.0 ? 1.0 : std::min((t - full) / growable, 1.0);
            full += ratio * growable;
        }
        // The full target counts here; the shortfall only decided whether an assembly was needed.
        // At the limit, the longest assembly reached is used.
        if (t <= full || repeat >= kRepeatLimit) break;
        ++repeat;
    }

    std::vector<const MathGlyphPart*> parts = occurrences(assembly, repeat);
    g.run.clear_glyphs();
    g.run.glyphs.reserve(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        double advance = scale(parts[i]->full_advance);
        if (i + 1 < parts.size()) {
            double overlap = max_overlap(*parts[i], *parts[i + 1]);
            // Must match the measurement above, or the run's length would differ from `full`. An
            // advance of 20 with overlap 6, minimum 2 and ratio 0.5 becomes 16.
            advance = advance - overlap + ratio * (overlap - min_overlap);
        }
        const double em = finite_or_zero(advance / s);
        PlacedGlyph part;
        part.span_offset = first.span_offset;
        part.range_start = first.range_start;
        part.range_end = first.range_end;
        part.id = parts[i]->glyph;
        GlyphShift shift;
        if (vertical) {
            shift.y_advance = em;
            // Shifts the part by its lowest point so that its bottom edge sits at the start of its
            // advance and the parts join without gaps.
            std::optional<GlyphBounds> box = font_glyph_bounds(font, part.id);
            shift.y_offset = box ? finite_or_zero(-double(box->y_min) / u) : 0.0;
        } else {
            part.x_advance = em;
        }
        g.run.push_glyph(part, first_span, shift);
    }

    if (vertical) {
        double widest = 0.0;
        for (const PlacedGlyph& p : g.run.glyphs)
            widest = std::max(widest, font_advance(font, p.id).value_or(0.0));
        g.baseline = std::nullopt;
        g.height = finite_length(full);
        g.width = finite_length(widest * s);
    } else {
        // Ascent and descent start from minus infinity so that a part lying wholly on one side of
        // the baseline counts with its negative extent. If no part has bounds, both fall back to
        // 0.
        std::optional<double> ascent_em;
        std::optional<double> descent_em;
        for (const PlacedGlyph& p : g.run.glyphs) {
            if (std::optional<GlyphBounds> box = font_glyph_bounds(font, p.id)) {
                ascent_em = std::max(ascent_em.value_or(-INFINITY), double(box->y_max) / u);
                descent_em = std::max(descent_em.value_or(-INFINITY), -double(box->y_min) / u);
            }
        }
        g.width = finite_length(full);
        g.baseline = finite_length(ascent_em.value_or(0.0) * s);
        g.height = finite_length((ascent_em.value_or(0.0) + descent_em.value_or(0.0)) * s);
        // An assembled glyph takes accents at its middle: 40 wide attaches at 20, above and below.
        g.accent_attach_top = finite_length(full / 2.0);
        g.accent_attach_bottom = g.accent_attach_top;
    }
    g.italics_correction = finite_length(scale(assembly.italics_correction));
    g.mid_stretch = std::nullopt;
    // `layout_accent` reads this flag and stops treating the glyph as text-like.
    g.extended_shape = true;
}

}  // namespace quorel::layout
