// Grid lines over hand-built cell grids: which stroke each boundary takes,
// how segments split and merge, their places and drawing order.
#include <gtest/gtest.h>

#include <functional>

#include "flow_support.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/layout/grid/grid_layout.hpp"
#include "quorel/visualize/shape.hpp"

namespace quorel::layout::test {
namespace {

SharedAbsStroke stroke(double thickness, std::optional<Color> color = std::nullopt) {
    AbsStroke s;
    if (thickness > 0) s.thickness = Smart<AbsoluteLength>::of(pt(thickness));
    if (color) s.paint = Smart<Paint>::of(Paint(*color));
    return Rc<AbsStroke>::make(std::move(s));
}

// A cell of fixed size with the stroke on every side.
GridEntry cell(double w, double h, std::optional<SharedAbsStroke> all, std::size_t colspan = 1,
               std::size_t rowspan = 1) {
    Cell c = cell_from_body(sized_block(w, h));
    c.colspan = colspan;
    c.rowspan = rowspan;
    c.stroke = Sides<std::optional<SharedAbsStroke>>::splat(all);
    return GridEntry{std::move(c)};
}
GridEntry merged(std::size_t parent) {
    return GridEntry{GridMerged{parent}};
}

Line line(std::size_t index, std::optional<SharedAbsStroke> s, std::size_t start = 0,
          std::optional<std::size_t> end = std::nullopt,
          LinePlacement position = LinePlacement::Before) {
    return Line{index, start, end, std::move(s), position};
}

struct Spec {
    std::vector<SizeSpec> cols;
    std::vector<GridEntry> entries;
    std::vector<std::vector<Line>> hlines = {};
    std::vector<std::vector<Line>> vlines = {};
    std::vector<SizeSpec> gutter = {};
    std::vector<Repeatable<Header>> headers = {};
};

Rc<CellGrid> make(Spec spec) {
    CellGridParts parts;
    parts.columns = spec.cols;
    parts.column_gutter = spec.gutter;
    parts.row_gutter = spec.gutter;
    parts.hlines = std::move(spec.hlines);
    parts.vlines = std::move(spec.vlines);
    parts.headers = std::move(spec.headers);
    parts.entries = std::move(spec.entries);
    return Rc<CellGrid>::make(assemble_cellgrid(std::move(parts)));
}

SizeSpec abs_pt(double v) {
    return SizeSpec::rel(Relative::from_length(Length::pt(v)));
}

// A drawn line: where it starts, its extent, thickness and colour.
struct Drawn {
    double x, y, dx, dy, thickness;
    std::string paint;
    friend bool operator==(const Drawn&, const Drawn&) = default;
};
std::ostream& operator<<(std::ostream& os, const Drawn& d) {
    return os << "(" << d.x << ", " << d.y << ") +(" << d.dx << ", " << d.dy << ") " << d.thickness
              << "pt " << d.paint;
}

double rounded(AbsoluteLength l) {
    return std::round(l.to_pt() * 1000) / 1000;
}

std::vector<Drawn> lines_of(const Frame& frame) {
    std::vector<Drawn> out;
    for (const auto& [pos, entry] : frame.items()) {
        const ShapeItem* item = entry.shape();
        if (!item) continue;
        const Point* end = std::get_if<Point>(&item->shape->geometry);
        if (!end || !item->shape->stroke) continue;
        out.push_back({rounded(pos.x), rounded(pos.y), rounded(end->x), rounded(end->y),
                       rounded(item->shape->stroke->thickness), name(item->shape->stroke->paint)});
    }
    return out;
}

Fragment run(Doc& doc, Spec spec, LayoutRegions regions, StyleChain styles = {}) {
    auto out = grid_layouter_run(
        grid_layouter_new(make(std::move(spec)), regions, styles, Locator{}, {}), doc.engine);
    EXPECT_TRUE(out.has_value());
    return out ? std::move(*out) : Fragment{};
}

LayoutRegions region(double w, double h, std::vector<AbsoluteLength> backlog = {}) {
    return regions_of(dims(w, h), backlog);
}

TEST(GridLines, ADefaultStrokedGridDrawsOneSegmentPerBoundary) {
    Doc doc("");
    const SharedAbsStroke one = stroke(0);  // every part unset: 1pt black
    Fragment f = run(doc,
                     {{SizeSpec::automatic(), SizeSpec::automatic()},
                      {cell(20, 10, one), cell(30, 10, one), cell(20, 10, one), cell(30, 10, one)}},
                     region(100, 100));
    ASSERT_EQ(f.size(), 1u);
    // Vertical boundaries first, each over both rows, extended by half the
    // thickness at both ends; then the horizontal ones.
    const std::vector<Drawn> want = {
        {0, -0.5, 0, 21, 1, "other"}, {20, -0.5, 0, 21, 1, "other"}, {50, -0.5, 0, 21, 1, "other"},
        {-0.5, 0, 51, 0, 1, "other"}, {-0.5, 10, 51, 0, 1, "other"}, {-0.5, 20, 51, 0, 1, "other"},
    };
    EXPECT_EQ(lines_of(f[0]), want);
}

TEST(GridLines, SpansCutTheBoundariesTheyCross) {
    Doc doc("");
    const SharedAbsStroke s = stroke(1, kRed);
    // Row 0: a colspan of two; column 0 of rows 1 and 2: a rowspan of two.
    Spec spec{{abs_pt(20), abs_pt(20)},
              {cell(40, 10, s, 2), merged(0), cell(20, 10, s, 1, 2), cell(20, 10, s), merged(2),
               cell(20, 10, s)},
              // An explicit line on the colspan's boundary does not draw through it.
              {},
              {{}, {line(1, stroke(1, kBlue))}}};
    Fragment f = run(doc, std::move(spec), region(100, 100));
    ASSERT_EQ(f.size(), 1u);
    std::vector<Drawn> at_x20;
    std::vector<Drawn> at_y20;
    for (const Drawn& d : lines_of(f[0])) {
        if (d.x == 20 && d.dx == 0) at_x20.push_back(d);
        if (d.y == 20 && d.dy == 0) at_y20.push_back(d);
    }
    // Boundary x = 1 only on rows 1 and 2, with the line's stroke.
    EXPECT_EQ(at_x20, (std::vector<Drawn>{{20, 9.5, 0, 21, 1, "blue"}}));
    // Boundary y = 2 only right of the rowspan.
    EXPECT_EQ(at_y20, (std::vector<Drawn>{{19.5, 20, 21, 0, 1, "red"}}));
}

TEST(GridLines, ARowspanContinuingIntoARegionDoesNotCutItsTopLine) {
    Doc doc("");
    const SharedAbsStroke s = stroke(1, kRed);
    // A breakable cell spanning two 10pt rows in regions of 15pt.
    Spec spec{{abs_pt(20), abs_pt(20)},
              {cell(20, 20, s, 1, 2), cell(20, 10, s), merged(0), cell(20, 10, s)}};
    Fragment f = run(doc, std::move(spec), region(100, 15, {pt(15)}));
    ASSERT_EQ(f.size(), 2u);
    bool full_top = false;
    for (const Drawn& d : lines_of(f[1]))
        if (d.y == 0 && d.dy == 0 && d.x == -0.5 && d.dx == 41) full_top = true;
    EXPECT_TRUE(full_top) << testing::PrintToString(lines_of(f[1]));
}

TEST(GridLines, NoneLinesBlankAndLaterLinesDrawAgain) {
    Doc doc("");
    const SharedAbsStroke red = stroke(1, kRed);
    // At the top boundary: a none line over both columns, then a blue one
    // over the second column only.
    Spec spec{{abs_pt(20), abs_pt(20)},
              {cell(20, 10, red), cell(20, 10, red)},
              {{line(0, std::nullopt), line(0, stroke(0, kBlue), 1)}}};
    Fragment f = run(doc, std::move(spec), region(100, 100));
    std::vector<Drawn> top;
    for (const Drawn& d : lines_of(f[0]))
        if (d.y == 0 && d.dy == 0) top.push_back(d);
    EXPECT_EQ(top, (std::vector<Drawn>{{19.5, 0, 21, 0, 1, "blue"}}));
}

TEST(GridLines, DecisionsAtOneBoundary) {
    // A paint-only line takes the cells' thickness, else the default.
    {
        Rc<CellGrid> g =
            make({{abs_pt(20), abs_pt(20)}, {cell(20, 10, stroke(2)), cell(20, 10, stroke(2))}});
        AppliedLine blue = std::optional<SharedAbsStroke>(stroke(0, kBlue));
        LineDecision d = vline_stroke_at(*g, 1, 0, blue);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->second, SegmentPriority::from_line);
        EXPECT_EQ(stroke_or_default(*d->first).thickness, pt(2));
        EXPECT_TRUE(name(stroke_or_default(*d->first).paint) == "blue");

        Rc<CellGrid> bare = make(
            {{abs_pt(20), abs_pt(20)}, {cell(20, 10, std::nullopt), cell(20, 10, std::nullopt)}});
        LineDecision thin = vline_stroke_at(*bare, 1, 0, blue);
        ASSERT_TRUE(thin);
        EXPECT_EQ(stroke_or_default(*thin->first).thickness, pt(1));
        EXPECT_FALSE(vline_stroke_at(*bare, 1, 0, std::nullopt));
        // A none line blanks even over strokes.
        EXPECT_FALSE(vline_stroke_at(*g, 1, 0, AppliedLine(std::optional<SharedAbsStroke>())));
    }
    // A cell's own left stroke wins over its neighbour's right stroke, the
    // parts it leaves unset coming from the neighbour.
    {
        GridEntry left = cell(20, 10, stroke(3, kBlue));
        GridEntry right = cell(20, 10, stroke(0, kRed));
        std::get<Cell>(right.entry).stroke_overridden.left = true;
        Rc<CellGrid> g = make({{abs_pt(20), abs_pt(20)}, {std::move(left), std::move(right)}});
        LineDecision d = vline_stroke_at(*g, 1, 0, std::nullopt);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->second, SegmentPriority::from_cell_override);
        FixedStroke fixed = stroke_or_default(*d->first);
        EXPECT_EQ(name(fixed.paint), "red");
        EXPECT_EQ(fixed.thickness, pt(3));
        // Without overrides the right cell wins.
        Rc<CellGrid> plain_grid =
            make({{abs_pt(20), abs_pt(20)},
                  {cell(20, 10, stroke(3, kBlue)), cell(20, 10, stroke(0, kRed))}});
        LineDecision plain = vline_stroke_at(*plain_grid, 1, 0, std::nullopt);
        EXPECT_EQ(plain->second, SegmentPriority::from_cells);
        EXPECT_EQ(name(stroke_or_default(*plain->first).paint), "red");
    }
    // Horizontal: at a later region's top the first row's top stroke wins,
    // at a non-last region's bottom the last row's bottom stroke.
    {
        GridEntry first = cell(20, 10, stroke(1, kRed));
        GridEntry last = cell(20, 10, stroke(1, kYellow));
        GridEntry middle = cell(20, 10, stroke(1, kBlue));
        std::get<Cell>(first.entry).stroke.bottom = stroke(1, kBlue);
        Rc<CellGrid> g =
            make({{abs_pt(20)}, {std::move(first), std::move(middle), std::move(last)}});
        const std::vector<std::pair<AbsoluteLength, std::size_t>> rows = {{pt(10), 1}};
        LineDecision top =
            hline_stroke_at(*g, rows, std::nullopt, std::nullopt, false, 1, 0, std::nullopt);
        ASSERT_TRUE(top);
        EXPECT_EQ(name(stroke_or_default(*top->first).paint), "red");
        LineDecision bottom = hline_stroke_at(*g, rows, 1, std::nullopt, false, 3, 0, std::nullopt);
        ASSERT_TRUE(bottom);
        EXPECT_EQ(name(stroke_or_default(*bottom->first).paint), "yellow");
        // Below a repeated header (row 0) followed by row 2: the header's
        // bottom stroke wins over row 2's top.
        const std::vector<std::pair<AbsoluteLength, std::size_t>> after = {{pt(10), 0},
                                                                           {pt(10), 2}};
        LineDecision header = hline_stroke_at(*g, after, 0, 1, true, 2, 0, std::nullopt);
        ASSERT_TRUE(header);
        EXPECT_EQ(name(stroke_or_default(*header->first).paint), "blue");
        LineDecision no_header =
            hline_stroke_at(*g, after, 0, std::nullopt, true, 2, 0, std::nullopt);
        EXPECT_EQ(name(stroke_or_default(*no_header->first).paint), "yellow");  // row 2's own top
    }
}

TEST(GridLines, ARepeatedFootersTopStrokeWinsBelowTheBody) {
    // Row 0 set its own blue bottom; the footer row 2 has a red top.
    for (bool repeated : {true, false}) {
        GridEntry body = cell(20, 10, stroke(1, kBlue));
        std::get<Cell>(body.entry).stroke_overridden.bottom = true;
        CellGridParts parts;
        const std::vector<SizeSpec> cols = {abs_pt(20)};
        parts.columns = cols;
        parts.entries.push_back(std::move(body));
        parts.entries.push_back(cell(20, 10, stroke(1, kBlue)));
        parts.entries.push_back(cell(20, 10, stroke(1, kRed)));
        parts.footer = Repeatable<Footer>{Footer{2, 3, 1}, repeated};
        CellGrid grid = assemble_cellgrid(std::move(parts));
        // A region holding row 0, then the footer.
        const std::vector<std::pair<AbsoluteLength, std::size_t>> rows = {{pt(10), 0}, {pt(10), 2}};
        LineDecision d = hline_stroke_at(grid, rows, 0, std::nullopt, false, 2, 0, std::nullopt);
        ASSERT_TRUE(d);
        EXPECT_EQ(name(stroke_or_default(*d->first).paint), repeated ? "red" : "blue");
        EXPECT_EQ(d->second, SegmentPriority::from_cell_override);
    }
}

TEST(GridLines, BelowARepeatedHeaderItsBottomStrokeAndLinesApply) {
    // A header row with a blue bottom over red body rows; 30pt regions hold
    // the header and two rows.
    auto spec = [](std::vector<std::vector<Line>> hlines) {
        std::vector<GridEntry> entries;
        GridEntry head = cell(20, 10, stroke(1, kRed));
        std::get<Cell>(head.entry).stroke.bottom = stroke(1, kBlue);
        entries.push_back(std::move(head));
        for (int i = 0; i < 4; ++i) entries.push_back(cell(20, 10, stroke(1, kRed)));
        Spec out{{abs_pt(20)}, std::move(entries), std::move(hlines)};
        out.headers = {Repeatable<Header>{Header{{0, 1}, 1, false}, true}};
        return out;
    };
    auto below_header = [](const Frame& frame) {
        std::vector<Drawn> out;
        for (const Drawn& d : lines_of(frame))
            if (d.y == 10 && d.dy == 0) out.push_back(d);
        return out;
    };
    Doc doc("");
    // The header's own bottom wins over the next row's top.
    Fragment f = run(doc, spec({}), region(100, 30, {pt(30)}));
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(below_header(f[1]), (std::vector<Drawn>{{-0.5, 10, 21, 0, 1, "blue"}}));
    // A line defined below the header is repeated there too.
    Fragment g = run(doc, spec({{}, {line(1, stroke(2, kYellow))}}), region(100, 30, {pt(30)}));
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(below_header(g[1]), (std::vector<Drawn>{{-1, 10, 22, 0, 2, "yellow"}}));
}

TEST(GridLines, GutterEdgesTakeEachSidesOwnStroke) {
    Doc doc("");
    Spec spec{{abs_pt(20), abs_pt(20)},
              {cell(20, 10, stroke(1, kRed)), cell(20, 10, stroke(1, kBlue))}};
    spec.gutter = {abs_pt(10)};
    Fragment f = run(doc, std::move(spec), region(100, 100));
    std::vector<Drawn> vertical;
    for (const Drawn& d : lines_of(f[0]))
        if (d.dx == 0) vertical.push_back(d);
    EXPECT_EQ(vertical, (std::vector<Drawn>{{0, -0.5, 0, 11, 1, "red"},
                                            {20, -0.5, 0, 11, 1, "red"},
                                            {30, -0.5, 0, 11, 1, "blue"},
                                            {50, -0.5, 0, 11, 1, "blue"}}));
}

TEST(GridLines, RightToLeftMirrorsTheBoundaries) {
    Doc doc("#set text(dir: rtl)");
    GridEntry a = cell(20, 10, std::nullopt);
    std::get<Cell>(a.entry).stroke.left = stroke(1, kRed);
    std::get<Cell>(a.entry).stroke.top = stroke(1, kBlue);
    Spec spec{{abs_pt(20), abs_pt(30)}, {std::move(a), cell(30, 10, std::nullopt)}};
    const Styles& set = content_as<StyledElem>(doc.content)->styles;
    StyleChain root;
    Fragment f = run(doc, std::move(spec), region(100, 100), root.chain(set));
    // Boundary 0 at the right edge; the first column's top mirrored.
    EXPECT_EQ(lines_of(f[0]),
              (std::vector<Drawn>{{50, -0.5, 0, 11, 1, "red"}, {29.5, 0, 21, 0, 1, "blue"}}));
}

TEST(GridLines, DrawingOrderInTheRegionFrame) {
    Doc doc("");
    // A thick red vertical line and thin blue cell strokes, with a fill.
    GridEntry a = cell(20, 10, stroke(1, kBlue));
    std::get<Cell>(a.entry).fill = Paint(kYellow);
    Spec spec{{abs_pt(20), abs_pt(20)}, {std::move(a), cell(20, 10, stroke(1, kBlue))}};
    spec.vlines = {{}, {line(1, stroke(4, kRed))}};
    Fragment f = run(doc, std::move(spec), region(100, 100));
    const auto& items = f[0].items();
    ASSERT_FALSE(items.empty());
    // The fill first, then the lines, then the cells' content.
    ASSERT_TRUE(items[0].second.shape());
    EXPECT_TRUE(items[0].second.shape()->shape->fill);
    std::vector<Drawn> lines = lines_of(f[0]);
    ASSERT_EQ(lines.size(), 5u);
    // Equal thickness: verticals before horizontals; the thick line last.
    EXPECT_EQ(lines.back(), (Drawn{20, -2, 0, 14, 4, "red"}));
    EXPECT_EQ(lines[1].dx, 0);
    EXPECT_EQ(lines[2].dy, 0);
    std::size_t last_shape = 0;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].second.shape()) last_shape = i;
    EXPECT_EQ(last_shape, 5u);
    EXPECT_GT(items.size(), 6u);  // the cells after
    // The crossing at (20, 10): the red line on top.
    EXPECT_EQ(name(paint_at(f[0], 20, 10.2)), "red");
}

TEST(GridLines, TablesLayOutWithTheirDefaultStroke) {
    auto line_count = [](const std::string& source) -> std::size_t {
        Doc doc(source);
        auto frame = doc.frame(dims(200, 200));
        EXPECT_TRUE(frame.has_value()) << source;
        if (!frame) return 0;
        std::size_t count = 0;
        std::function<void(const Frame&)> visit = [&](const Frame& fr) {
            for (const auto& [pos, entry] : fr.items()) {
                if (const ShapeItem* s = entry.shape();
                    s && std::get_if<Point>(&s->shape->geometry))
                    ++count;
                if (const GroupEntry* g = entry.group()) visit(g->frame);
            }
        };
        visit(*frame);
        return count;
    };
    // Three boundaries on each axis, one segment each.
    EXPECT_EQ(line_count("#table(columns: 2, inset: 0pt)[a][b][c][d]"), 6u);
    // A none line under a stroke set rule blanks its boundary.
    EXPECT_EQ(line_count("#set table(stroke: 2pt)\n"
                         "#table(inset: 0pt, [a], table.hline(stroke: none), [b])"),
              4u);
}

}  // namespace
}  // namespace quorel::layout::test
