// Text decorations on runs of DejaVu Sans made by the shaper, and the
// glyph outline collector and line crossings they are built on.
#include <gtest/gtest.h>

#include <cmath>
#include <concepts>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "layout_test_support.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/layout/inline/decoration.hpp"
#include "quorel/layout/inline/glyph_outline.hpp"
#include "quorel/layout/inline/shaping.hpp"
#include "quorel/text/text_run.hpp"
#include "quorel/visualize/gradient.hpp"
#include "shaping_support.hpp"

namespace quorel::layout {
namespace {

using namespace test;

// The test faces, shared by every test of the file.
const FontHost& font_host() {
    static const FontHost host;
    return host;
}

const Font& dejavu_sans() {
    return dejavu(font_host());
}

// The text shaped at `size` pt, in black unless told otherwise, as the
// paragraph layout makes its text items.
TextRun shaped(const std::string& text, double size = 10, Paint fill = Color::luma(0.0f)) {
    PassContext engine{.host = &font_host()};
    Styles styles = font_styles({family(kDejaVu)});
    push_style_text_size(styles, TextSize{Length::pt(size)});
    push_style_text_fill(styles, fill);
    const StyleChain chain = chain_of(styles);
    const ShapedRun run = shape_run(engine, 0, text, chain, Direction::LTR, text_lang_in(chain),
                                    text_region_in(chain));
    const Frame frame = build_text_frame(run, engine, TextSpanTable{}, 0, AbsoluteLength::zero());
    for (const FrameItem& item : frame.items())
        if (const TextRun* made = item.second.text()) return *made;
    // An empty text makes no item.
    TextRun empty(dejavu_sans());
    empty.size = pt(size);
    empty.fill = std::move(fill);
    return empty;
}

AbsoluteLength run_width(const TextRun& run) {
    double sum = 0;
    for (const PlacedGlyph& g : run.glyphs) sum += g.x_advance;
    return EmLength::from(sum).at(run.size);
}

const Point kOrigin = at(10, 20);

// A line frame holding the run at (10pt, 20pt), then its decorations.
Frame decorated(const TextRun& run, std::initializer_list<Decoration> decorations,
                double shift = 0) {
    Frame frame = frame_new_soft(dims(100, 40));
    frame_push_item(frame, kOrigin, FrameEntry(make_rc<TextRun>(run)));
    for (const Decoration& d : decorations)
        draw_text_decoration(frame, d, run, run_width(run), pt(shift), kOrigin);
    return frame;
}

// A decoration with default settings but for what `edit` changes.
template <class L>
Decoration decoration(double extent, auto edit) {
    L line;
    edit(line);
    return {line, pt(extent)};
}
const auto kAsIs = [](auto&) {};
Decoration underline(std::invocable<UnderlineDecoration&> auto edit, double extent = 0) {
    return decoration<UnderlineDecoration>(extent, edit);
}
Decoration underline(double extent = 0) {
    return underline(kAsIs, extent);
}
Decoration strike(std::invocable<StrikethroughDecoration&> auto edit, double extent = 0) {
    return decoration<StrikethroughDecoration>(extent, edit);
}
Decoration strike(double extent = 0) {
    return strike(kAsIs, extent);
}
Decoration overline(std::invocable<OverlineDecoration&> auto edit, double extent = 0) {
    return decoration<OverlineDecoration>(extent, edit);
}
Decoration overline(double extent = 0) {
    return overline(kAsIs, extent);
}
Decoration highlight(std::invocable<HighlightDecoration&> auto edit, double extent = 0) {
    return decoration<HighlightDecoration>(extent, edit);
}
Decoration highlight(double extent = 0) {
    return highlight(kAsIs, extent);
}
const auto kNoEvasion = [](auto& l) { l.evade = false; };
const auto kBackground = [](auto& l) { l.background = true; };
auto at_offset(double v) {
    return [v](auto& l) { l.offset = pt(v); };
}
auto thickness(Length t) {
    return [t](auto& l) { l.stroke.thickness = Smart<Length>::of(t); };
}
auto filled(Color c) {
    return [c](HighlightDecoration& h) { h.fill = Paint(c); };
}

// A line item, in points, relative to the run's start and baseline.
struct Line {
    double from, to, y;
    FixedStroke stroke;
};
std::vector<Line> lines(const Frame& frame) {
    std::vector<Line> out;
    for (const auto& [pos, entry] : frame.items()) {
        const ShapeItem* item = entry.shape();
        if (!item) continue;
        const Point* end = std::get_if<Point>(&item->shape->geometry);
        if (!end) continue;
        EXPECT_TRUE(end->y.is_zero());
        EXPECT_FALSE(item->shape->fill);
        EXPECT_EQ(item->span, NodeSpan::detached());
        double from = (pos.x - kOrigin.x).to_pt();
        out.push_back({from, from + end->x.to_pt(), (pos.y - kOrigin.y).to_pt(),
                       item->shape->stroke.value_or(FixedStroke{})});
    }
    return out;
}

// The kinds of the frame's items in order: 't' text, 'l' line, 's' other shape.
std::string item_kinds(const Frame& frame) {
    std::string out;
    for (const auto& [pos, entry] : frame.items()) {
        if (entry.text())
            out += 't';
        else if (const ShapeItem* s = entry.shape())
            out += std::holds_alternative<Point>(s->shape->geometry) ? 'l' : 's';
    }
    return out;
}

double em_pt(double units) {
    return units / 2048.0 * 10.0;
}

TEST(TextDecoration, LinesSitWhereTheFontAndTheSettingsSay) {
    const TextRun x = shaped("x");
    const double w = run_width(x).to_pt();
    ASSERT_GT(w, 0);
    // DejaVu Sans: underline centre 40 units below the baseline, 90 thick;
    // strike-through centre 530 above, 102 thick.
    struct Row {
        const char* what;
        Decoration decoration;
        double shift, y, thickness, from, to;
    };
    const Row rows[] = {
        {"default underline", underline(), 0, 0.20, 0.44, 0, w},
        {"strike-through", strike(), 0, -2.59, 0.50, 0, w},
        {"given offset", underline(at_offset(1)), 0, 1, 0.44, 0, w},
        {"shifted", underline(kNoEvasion), 1.5, 0.20 - 1.5, 0.44, 0, w},
        {"given offset, shifted", strike(at_offset(1)), 0.25, 0.75, 0.50, 0, w},
        {"extent", underline(1), 0, 0.20, 0.44, -1, w + 1},
        {"em thickness", underline(thickness(Length::ems(0.1))), 0, 0.20, 1, 0, w},
        // Overline: the cap height (DejaVu's, 1556) plus 0.1 em.
        {"absolute thickness", overline(thickness(Length::pt(1))), 0, em_pt(-1556) - 1, 1, 0, w},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Frame frame = decorated(x, {row.decoration}, row.shift);
        std::vector<Line> found = lines(frame);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(item_kinds(frame), "tl");
        EXPECT_NEAR(found[0].y, row.y, 0.005);
        EXPECT_NEAR(found[0].stroke.thickness.to_pt(), row.thickness, 0.005);
        EXPECT_NEAR(found[0].from, row.from, 1e-9);
        EXPECT_NEAR(found[0].to, row.to, 1e-9);
        const FixedStroke& s = found[0].stroke;
        EXPECT_TRUE(paints_equal(s.paint, Paint(Color::luma(0.0f))));
        EXPECT_EQ(s.cap, StrokeCap::Butt);
        EXPECT_EQ(s.join, StrokeJoin::Miter);
        EXPECT_FALSE(s.dash);
        EXPECT_EQ(s.miter_limit, 4.0);
    }
    EXPECT_NEAR(em_pt(40), 0.20, 0.005);
}

TEST(TextDecoration, GivenStrokePartsWinOverTheDefaults) {
    Stroke stroke;
    stroke.paint = Smart<Paint>::of(Paint(kRed));
    stroke.cap = Smart<StrokeCap>::of(StrokeCap::Round);
    std::vector<Line> found =
        lines(decorated(shaped("x", 10, kBlue), {underline([&](auto& l) { l.stroke = stroke; })}));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(paints_equal(found[0].stroke.paint, Paint(kRed)));
    EXPECT_EQ(found[0].stroke.cap, StrokeCap::Round);
    EXPECT_NEAR(found[0].stroke.thickness.to_pt(), em_pt(90), 1e-9);
}

TEST(TextDecoration, TextGradientBecomesRelativeToTheParent) {
    Gradient gradient{Rc<LinearGradient>::make(LinearGradient{})};
    std::vector<Line> found =
        lines(decorated(shaped("x", 10, Paint(gradient)), {underline(), strike()}));
    ASSERT_EQ(found.size(), 2u);
    for (const Line& line : found) {
        const Gradient* g = std::get_if<Gradient>(&line.stroke.paint);
        ASSERT_TRUE(g);
        Smart<RelativePlacement> relative = gradient_relative(*g);
        ASSERT_FALSE(relative.is_auto());
        EXPECT_EQ(*relative.custom, RelativePlacement::Parent);
    }
}

// The glyph outlines of the run placed as the decorations see them, in
// frame coordinates (relative to the run's start).
std::vector<Curve> placed_outlines(const TextRun& run) {
    std::vector<Curve> out;
    AbsoluteLength x;
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        const PlacedGlyph& g = run.glyphs[i];
        GlyphOutlineCollector collector(run.font.metrics().units_per_em, run.size,
                                        x + EmLength::from(run.shift(i).x_offset).at(run.size));
        x += EmLength::from(g.x_advance).at(run.size);
        run.font.parsed_face().outline_glyph(g.id, collector);
        Curve curve;
        Point current;
        for (const PathElement& e : collector.path) {
            if (auto* m = std::get_if<PathMoveTo>(&e)) curve_move_to(curve, current = m->to);
            if (auto* l = std::get_if<PathLineTo>(&e)) curve_line_to(curve, current = l->to);
            if (auto* q = std::get_if<PathQuadTo>(&e)) {
                auto raise = [](Point a, Point b) {
                    return Point{a.x + (b.x - a.x) * (2.0 / 3.0), a.y + (b.y - a.y) * (2.0 / 3.0)};
                };
                curve_cubic_to(curve, raise(current, q->control), raise(q->to, q->control), q->to);
                current = q->to;
            }
            if (auto* c = std::get_if<PathCubicTo>(&e))
                curve_cubic_to(curve, c->control1, c->control2, current = c->to);
            if (std::holds_alternative<PathClose>(e)) curve_close(curve);
        }
        out.push_back(curve);
    }
    return out;
}

// Where the sampler sees ink along the line at y (points), stepping 0.01pt.
std::vector<double> ink_edges(const std::vector<Curve>& outlines, double y, double from,
                              double to) {
    std::vector<double> edges;
    bool inside = false;
    for (double x = from; x <= to; x += 0.01) {
        bool now = false;
        for (const Curve& c : outlines) now = now || inside_fill(c, x, y);
        if (now != inside) edges.push_back(x);
        inside = now;
    }
    return edges;
}

void expect_clear_of_glyphs(const TextRun& run, const std::vector<Line>& found) {
    std::vector<Curve> outlines = placed_outlines(run);
    const double w = run_width(run).to_pt();
    for (const Line& line : found) {
        EXPECT_GE(line.to - line.from, 1.62 - 1e-9);
        for (double x = line.from; x <= line.to; x += 0.01)
            for (const Curve& c : outlines)
                ASSERT_FALSE(inside_fill(c, x, line.y)) << "ink under the line at " << x;
    }
    // Every end of a piece keeps the gap from every edge of the ink.
    for (double edge : ink_edges(outlines, found.at(0).y, -2, w + 2)) {
        for (const Line& line : found) {
            EXPECT_GE(std::abs(line.from - edge), 0.80 - 0.011) << edge;
            EXPECT_GE(std::abs(line.to - edge), 0.80 - 0.011) << edge;
        }
    }
}

TEST(TextDecoration, EvadingUnderlinesSkipDescenders) {
    const TextRun gypsy = shaped("gypsy");
    std::vector<Line> found = lines(decorated(gypsy, {underline()}));
    EXPECT_GE(found.size(), 3u);
    expect_clear_of_glyphs(gypsy, found);
    // The run's ends stay where the line would be.
    EXPECT_GT(found.back().to, run_width(gypsy).to_pt() - 1.62);

    // Without evasion, and always for a strike-through, one line.
    EXPECT_EQ(lines(decorated(gypsy, {underline(kNoEvasion)})).size(), 1u);
    EXPECT_EQ(lines(decorated(gypsy, {strike()})).size(), 1u);
    EXPECT_EQ(lines(decorated(shaped("ltl"), {strike()})).size(), 1u);

    // No descender reaches the line under "xx": the same single line.
    std::vector<Line> xx = lines(decorated(shaped("xx"), {underline()}));
    std::vector<Line> plain = lines(decorated(shaped("xx"), {underline(kNoEvasion)}));
    ASSERT_EQ(xx.size(), 1u);
    EXPECT_EQ(xx[0].from, plain[0].from);
    EXPECT_EQ(xx[0].to, plain[0].to);
}

TEST(TextDecoration, EvadingLinesAtGivenOffsetsCutThroughStems) {
    // Lines through the middle of "Hil" stay out of every stem, however
    // thick: an overline with an extent and an underline placed there.
    const TextRun text = shaped("Hil");
    const double w = run_width(text).to_pt();
    std::vector<Line> over = lines(decorated(text, {overline(at_offset(-3), 2)}));
    // Before the H, inside it and after the l; the room between the H and
    // the i and between the i and the l is too narrow for a piece.
    ASSERT_EQ(over.size(), 3u);
    EXPECT_NEAR(over.front().from, -2, 1e-9);
    EXPECT_NEAR(over.back().to, w + 2, 1e-9);
    expect_clear_of_glyphs(text, over);
    std::vector<Line> under = lines(decorated(text, {underline(at_offset(-5))}));
    EXPECT_EQ(under.size(), over.size() - 2);  // no extent to reach past the stems
    expect_clear_of_glyphs(text, under);
}

TEST(TextDecoration, GlyphsHangingOutOfTheRunDoNotInvertTheLine) {
    // DejaVu's "j" hooks left of its origin, past the start of the run: the
    // hook's left edge is no crossing of the run, and the line still skips
    // the rest of the "j" and runs under the "x"s to the end.
    const TextRun j = shaped("jxxxx");
    std::optional<GlyphBounds> box = font_glyph_bounds(j.font, j.glyphs[0].id);
    ASSERT_TRUE(box);
    ASSERT_LT(box->x_min, 0);
    for (double extent : {0.0, 2.0}) {
        std::vector<Line> found = lines(decorated(j, {underline(at_offset(1.5), extent)}));
        ASSERT_EQ(found.size(), 1u) << extent;
        EXPECT_NEAR(found[0].to, run_width(j).to_pt() + extent, 1e-9);
        expect_clear_of_glyphs(j, found);
    }
}

TEST(TextDecoration, HighlightsSpanTheGlyphsEdges) {
    Frame frame = decorated(shaped("x"), {highlight(filled(kYellow))});
    ASSERT_EQ(item_kinds(frame), "st");
    const auto& [pos, entry] = frame.items()[0];
    const Dimensions* size = std::get_if<Dimensions>(&entry.shape()->shape->geometry);
    ASSERT_TRUE(size);
    // Ascender 1556, descender 492 of 2048.
    EXPECT_NEAR(size->height.to_pt(), 10.0, 0.005);
    EXPECT_NEAR((kOrigin.y - pos.y).to_pt(), 7.60, 0.005);
    EXPECT_NEAR(size->width.to_pt(), run_width(shaped("x")).to_pt(), 1e-9);
    EXPECT_TRUE(entry.shape()->shape->fill);

    // Bounds edges follow the glyph; a shift lifts the rectangle.
    auto bounds = [](HighlightDecoration& h) {
        h.top_edge = TopEdge{TopEdgeMetric::Bounds};
        h.bottom_edge = BottomEdge{BottomEdgeMetric::Bounds};
    };
    Frame tight = decorated(shaped("x"), {highlight(bounds)}, 1);
    const auto& [tpos, tentry] = tight.items()[0];
    std::optional<GlyphBounds> box = font_glyph_bounds(dejavu_sans(), shaped("x").glyphs[0].id);
    ASSERT_TRUE(box);
    EXPECT_NEAR((kOrigin.y - tpos.y).to_pt(), em_pt(box->y_max) + 1, 1e-6);
    EXPECT_NEAR(std::get<Dimensions>(tentry.shape()->shape->geometry).height.to_pt(),
                em_pt(box->y_max - box->y_min), 1e-6);

    // An empty run: no height, twice the extent wide, at the extent's start.
    TextRun empty = shaped("");
    ASSERT_TRUE(empty.glyphs.empty());
    Frame none = decorated(empty, {highlight(1.5)});
    const auto& [epos, eentry] = none.items()[0];
    Dimensions esize = std::get<Dimensions>(eentry.shape()->shape->geometry);
    EXPECT_EQ(esize.height, AbsoluteLength::zero());
    EXPECT_NEAR(esize.width.to_pt(), 3, 1e-9);
    EXPECT_NEAR((epos.x - kOrigin.x).to_pt(), -1.5, 1e-9);
}

TEST(TextDecoration, EmptyRunsDrawLinesOfTheExtent) {
    TextRun empty = shaped("");
    std::vector<Line> found =
        lines(decorated(empty, {underline(1), strike(1), overline(kNoEvasion, 1)}));
    ASSERT_EQ(found.size(), 3u);
    for (const Line& line : found) {
        EXPECT_NEAR(line.from, -1, 1e-9);
        EXPECT_NEAR(line.to, 1, 1e-9);
    }
    // Shorter than the smallest piece: an evading line leaves it out.
    EXPECT_EQ(lines(decorated(empty, {underline(0.5)})).size(), 0u);
    EXPECT_EQ(lines(decorated(empty, {underline(kNoEvasion, 0.5)})).size(), 1u);
}

TEST(TextDecoration, DrawingOrder) {
    const TextRun x = shaped("x");
    // Background lines and highlights go under the text, lines in front
    // over it, each later one over the earlier ones.
    EXPECT_EQ(item_kinds(decorated(x, {underline(kBackground)})), "lt");
    EXPECT_EQ(item_kinds(decorated(x, {underline(), overline()})), "tll");
    std::vector<Line> both = lines(decorated(x, {underline(), overline()}));
    EXPECT_GT(both[0].y, 0);  // the outer underline first
    EXPECT_LT(both[1].y, 0);

    // A red highlight around a blue one: the red is prepended first and
    // lies over the blue one, both under the text.
    Frame frame = decorated(x, {highlight(filled(kRed)), highlight(filled(kBlue))});
    EXPECT_EQ(item_kinds(frame), "sst");
    EXPECT_EQ(name(paint_at(frame, kOrigin.x.to_pt() + 1, kOrigin.y.to_pt() - 1)), "red");
    const Shape& first = *frame.items()[0].second.shape()->shape;
    EXPECT_TRUE(paints_equal(*first.fill, Paint(kBlue)));
}

// --- The outline collector and the crossings ------------------------------

TEST(GlyphOutline, PointsArePlacedAndScaled) {
    GlyphOutlineCollector c(1000, pt(10), AbsoluteLength::zero());
    EXPECT_EQ(c.convert(500, 700).x.to_raw(), 635);
    EXPECT_EQ(c.convert(500, 700).y.to_raw(), -889);
    GlyphOutlineCollector shifted(1000, pt(10), AbsoluteLength::raw(100));
    EXPECT_EQ(shifted.convert(500, 700).x.to_raw(), 735);
    // No units per em: every point at the glyph's origin.
    GlyphOutlineCollector broken(0, pt(10), AbsoluteLength::raw(100));
    EXPECT_EQ(broken.convert(500, 700).x.to_raw(), 100);
    EXPECT_EQ(broken.convert(500, 700).y.to_raw(), 0);

    // A space has no outline; quadratics stay quadratic.
    const Font& font = dejavu_sans();
    GlyphOutlineCollector space(font.metrics().units_per_em, pt(10), AbsoluteLength::zero());
    EXPECT_FALSE(font.parsed_face().outline_glyph(shaped(" ").glyphs[0].id, space));
    EXPECT_TRUE(space.path.empty());
    GlyphOutlineCollector o(font.metrics().units_per_em, pt(10), AbsoluteLength::zero());
    ASSERT_TRUE(font.parsed_face().outline_glyph(shaped("o").glyphs[0].id, o));
    EXPECT_TRUE(std::holds_alternative<PathMoveTo>(o.path.front()));
    EXPECT_TRUE(std::holds_alternative<PathClose>(o.path.back()));
    bool quads = false;
    for (const PathElement& e : o.path) quads = quads || std::holds_alternative<PathQuadTo>(e);
    EXPECT_TRUE(quads);
}

Point raw_point(double x, double y) {
    return {AbsoluteLength::raw(x), AbsoluteLength::raw(y)};
}

std::vector<std::pair<double, double>> stretches_at(const std::vector<PathElement>& path,
                                                    double y) {
    std::vector<LineCrossing> crossings;
    collect_line_crossings(path, AbsoluteLength::raw(y), crossings);
    int balance = 0;
    for (const LineCrossing& c : crossings) balance += c.direction;
    EXPECT_EQ(balance, 0);
    std::vector<std::pair<double, double>> out;
    for (auto [l, r] : inside_stretches(crossings)) out.emplace_back(l.to_raw(), r.to_raw());
    return out;
}

TEST(GlyphOutline, CrossingsOfLinesAndCurves) {
    // A square from (0, 0) to (10, 10), left open (no close element).
    std::vector<PathElement> square{PathMoveTo{raw_point(0, 0)}, PathLineTo{raw_point(10, 0)},
                                    PathLineTo{raw_point(10, 10)}, PathLineTo{raw_point(0, 10)}};
    using Stretches = std::vector<std::pair<double, double>>;
    EXPECT_EQ(stretches_at(square, 5), (Stretches{{0, 10}}));
    EXPECT_EQ(stretches_at(square, 11), Stretches{});
    // Along an edge: the whole edge.
    EXPECT_EQ(stretches_at(square, 10), (Stretches{{0, 10}}));
    EXPECT_EQ(stretches_at(square, 0), (Stretches{{0, 10}}));

    // A diamond touched at its top and bottom corners: a stretch of no length.
    std::vector<PathElement> diamond{PathMoveTo{raw_point(5, 0)}, PathLineTo{raw_point(10, 5)},
                                     PathLineTo{raw_point(5, 10)}, PathLineTo{raw_point(0, 5)},
                                     PathClose{}};
    EXPECT_EQ(stretches_at(diamond, 0), (Stretches{{5, 5}}));
    EXPECT_EQ(stretches_at(diamond, 10), (Stretches{{5, 5}}));
    // Through the side corners: one crossing each.
    EXPECT_EQ(stretches_at(diamond, 5), (Stretches{{0, 10}}));

    // A cap of a cubic whose top (y = −0.75 at t = 0.5) lies inside the
    // curve, over a base line; and the same with a quadratic (top −0.5).
    std::vector<PathElement> cubic{
        PathMoveTo{raw_point(-1, 0)},
        PathCubicTo{raw_point(-0.5, -1), raw_point(0.5, -1), raw_point(1, 0)}, PathClose{}};
    EXPECT_EQ(stretches_at(cubic, -0.75), (Stretches{{0, 0}}));
    auto halfway = stretches_at(cubic, -0.375);
    ASSERT_EQ(halfway.size(), 1u);
    // y(t) = −3t(1 − t).
    double t = 0.5 - std::sqrt(0.25 - 0.125);  // 3t(1−t) = 0.375
    double x = -(1 - t) * (1 - t) * (1 - t) - 0.5 * 3 * (1 - t) * (1 - t) * t +
               0.5 * 3 * (1 - t) * t * t + t * t * t;
    EXPECT_NEAR(halfway[0].first, x, 1e-9);
    EXPECT_NEAR(halfway[0].second, -x, 1e-9);

    std::vector<PathElement> quad{PathMoveTo{raw_point(-1, 0)},
                                  PathQuadTo{raw_point(0, -1), raw_point(1, 0)}};
    EXPECT_EQ(stretches_at(quad, -0.5), (Stretches{{0, 0}}));
    auto mid = stretches_at(quad, -0.25);
    ASSERT_EQ(mid.size(), 1u);
    // y = −2t(1 − t) = −0.25, x = 2t − 1.
    double tq = 0.5 - std::sqrt(0.25 - 0.125);
    EXPECT_NEAR(mid[0].first, 2 * tq - 1, 1e-9);
    EXPECT_NEAR(mid[0].second, 1 - 2 * tq, 1e-9);

    // A ring (outer clockwise, hole the other way): two stretches.
    std::vector<PathElement> ring{PathMoveTo{raw_point(0, 0)},
                                  PathLineTo{raw_point(10, 0)},
                                  PathLineTo{raw_point(10, 10)},
                                  PathLineTo{raw_point(0, 10)},
                                  PathClose{},
                                  PathMoveTo{raw_point(3, 3)},
                                  PathLineTo{raw_point(3, 7)},
                                  PathLineTo{raw_point(7, 7)},
                                  PathLineTo{raw_point(7, 3)},
                                  PathClose{}};
    EXPECT_EQ(stretches_at(ring, 5), (Stretches{{0, 3}, {7, 10}}));
}

}  // namespace
}  // namespace quorel::layout
