// Grids laid out from the language: per-cell settings, and how much a grid
// measuring its auto columns lays out.
#include <gtest/gtest.h>

#include "grid_layout_support.hpp"
#include "quorel/layout/grid/grid_layout.hpp"
#include "quorel/visualize/shape.hpp"

namespace quorel::layout::test {
namespace {

TEST(GridDocument, GridsAndTablesLayOutFromTheLanguage) {
    Doc doc(
        "#let (red, blue) = (rgb(255, 0, 0), rgb(0, 0, 255))\n"
        "#grid(columns: 2, fill: red, block(width: 30pt, height: 10pt, fill: blue), [], "
        "[], block(width: 20pt, height: 10pt, fill: blue))\n"
        "#table(columns: (40pt, 40pt), stroke: none, inset: 0pt, [], [])");
    auto frame = doc.frame(dims(200, 200));
    ASSERT_TRUE(frame.has_value()) << doc.errors(frame.error()).front();
    // The second column starts where the first one's 30pt content ends.
    EXPECT_EQ(name(paint_at(*frame, 10, 5)), "blue");
    EXPECT_EQ(name(paint_at(*frame, 40, 15)), "blue");
    EXPECT_EQ(name(paint_at(*frame, 40, 5)), "red");
}

// The thicknesses of every stroke drawn in the frame.
void stroke_widths(const Frame& frame, std::vector<double>& out) {
    for (const FrameItem& item : frame.items()) {
        if (const ShapeItem* shape = item.second.shape(); shape && shape->shape->stroke)
            out.push_back(shape->shape->stroke->thickness.to_pt());
        if (const GroupEntry* g = item.second.group()) stroke_widths(g->frame, out);
    }
}

// Cell-wise settings given to the grid element, seen in what the layouter draws.
TEST(GridDocument, CellwiseSettingsAreLookedUpPerCell) {
    const std::string colors = "#let (red, blue) = (rgb(255, 0, 0), rgb(0, 0, 255))\n";
    const std::string square = "block(width: 10pt, height: 10pt, fill: blue)";
    {
        // An array of fills repeats along each row.
        Doc doc(colors +
                "#grid(columns: (10pt,) * 3, rows: (10pt, 10pt), fill: (red, blue), "
                "..range(6).map(_ => []))");
        auto frame = doc.frame(dims(200, 200));
        ASSERT_TRUE(frame.has_value()) << doc.errors(frame.error()).front();
        for (double y : {5, 15})
            for (auto [x, want] : {std::pair{5.0, "red"}, {15.0, "blue"}, {25.0, "red"}})
                EXPECT_EQ(name(paint_at(*frame, x, y)), want) << x << "," << y;
    }
    {
        // An empty array fills nothing.
        Doc doc("#grid(columns: (10pt,), rows: (10pt,), fill: (), [])");
        auto frame = doc.frame(dims(200, 200));
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(name(paint_at(*frame, 5, 5)), "white");
    }
    {
        // An alignment function centres the first row only.
        Doc doc(colors +
                "#grid(columns: (50pt,), align: (x, y) => if y == 0 { center } else "
                "{ left }, " +
                square + ", " + square + ")");
        auto frame = doc.frame(dims(200, 200));
        ASSERT_TRUE(frame.has_value()) << doc.errors(frame.error()).front();
        EXPECT_EQ(name(paint_at(*frame, 25, 5)), "blue");
        EXPECT_EQ(name(paint_at(*frame, 5, 5)), "white");
        EXPECT_EQ(name(paint_at(*frame, 5, 15)), "blue");
        EXPECT_EQ(name(paint_at(*frame, 25, 15)), "white");
    }
    {
        // An inset array at 12pt: 1em, 2pt, then 1em again.
        Doc doc(colors + "#set text(size: 12pt)\n#grid(columns: 3, inset: (1em, 2pt), " + square +
                ", " + square + ", " + square + ")");
        auto frame = doc.frame(dims(200, 200));
        ASSERT_TRUE(frame.has_value()) << doc.errors(frame.error()).front();
        EXPECT_EQ(name(paint_at(*frame, 17, 17)), "blue");  // 12pt in: 12..22
        EXPECT_EQ(name(paint_at(*frame, 11, 17)), "white");
        EXPECT_EQ(name(paint_at(*frame, 41, 7)), "blue");   // from 34 + 2 to 46
        EXPECT_EQ(name(paint_at(*frame, 65, 17)), "blue");  // from 48 + 12 to 70
    }
    {
        // A stroke function's 1em is resolved at the grid's text size.
        Doc doc(
            "#set text(size: 12pt)\n#grid(columns: (20pt,), rows: (20pt,), stroke: (x, y) "
            "=> 1em, [])");
        auto frame = doc.frame(dims(200, 200));
        ASSERT_TRUE(frame.has_value()) << doc.errors(frame.error()).front();
        std::vector<double> widths;
        stroke_widths(*frame, widths);
        ASSERT_FALSE(widths.empty());
        for (double w : widths) EXPECT_NEAR(w, 12, 1e-9);
    }
    {
        // A fill function answering a length fails at the function (the
        // span a closure value carries is that of its parameters).
        Doc doc("#grid(columns: 1, fill: (x, y) => 1pt, [])");
        EXPECT_EQ(doc.layout_errors(),
                  (std::vector<Error>{
                      {"expected color, gradient, tiling, or none, found length", {}, "(x, y)"}}));
    }
}

// Markers of three widths, as the default ones have: nested lists then reach
// each level at many distinct widths.
const std::string kMarkers =
    "#set list(marker: (box(width: 2pt, height: 2pt), box(width: 3pt, height: 2pt), "
    "box(width: 5pt, height: 2pt)))\n";

// The source with `h` defined, a height that differs on every call: layouts
// are cached for the process, and a count of cells laid out must see fresh ones.
std::string salted(const std::string& source) {
    static int calls = 0;
    return "#let h = " + std::to_string(2 + ++calls / 64.0) + "pt\n" + source;
}

// Lists `depth` deep, each item a full-width line above the next list.
std::string nested_lists(int depth) {
    return kMarkers + "#let line = block(width: 100%, height: h)\n#let body = line\n" +
           "#for i in range(" + std::to_string(depth) + ") { body = list[#line #body] }\n#body\n";
}

struct Measured {
    Frame frame;
    uint64_t cells;
};

Measured lay_out(const std::string& source, LayoutRegions regions) {
    Doc doc(salted(source));
    const uint64_t before = grid_cell_layout_count();
    auto laid = layout_fragment(doc.engine, doc.content, Locator{}, StyleChain{}, regions);
    EXPECT_TRUE(laid.has_value()) << source;
    EXPECT_TRUE(laid && laid->size() == 1) << source;
    if (!laid || laid->size() != 1) return {frame_new_soft({}), 0};
    return {(*laid)[0], grid_cell_layout_count() - before};
}

// A grid sizing an auto column keeps only the width of what the cell lays out:
// laid out for its width alone, content ending in a grid gets the width of the
// full layout, whatever comes between, and lays out fewer cells.
TEST(GridMeasure, AWidthOnlyLayoutHasTheWidthOfTheFullOne) {
    const std::string line = "block(width: 100%, height: h)";
    const std::string narrow = "block(width: 30pt, height: h)";
    const std::vector<std::string> sources = {
        nested_lists(6),
        "#list[#" + narrow + " #list[#" + narrow + "]]",
        "#enum[#" + line + " #enum[#" + narrow + " #enum[#" + line + "]]]",
        "#table(columns: (auto, auto), [#" + narrow + "], [#" + line +
            " #table(columns: (auto, 1fr), [#" + narrow + "], [#" + line + "])])",
        "#" + narrow + " #block(inset: (x: 10%), fill: gray, list[#" + line + "])",
        "#" + narrow + " #pad(x: 4pt, grid(columns: (auto, auto), [#" + narrow + "], [#" + narrow +
            "]))",
        "#grid(columns: (auto, auto), gutter: 3pt, [#" + narrow + "], list[#" + narrow + "])",
    };
    for (const std::string& source : sources) {
        for (double width : {40.0, 200.0}) {
            LayoutRegions regions = one_region(width, 300);
            const Measured full = lay_out(source, regions);
            regions.width_only = true;
            const Measured alone = lay_out(source, regions);
            EXPECT_EQ(alone.frame.width().to_raw(), full.frame.width().to_raw())
                << source << " at " << width;
            EXPECT_LT(alone.cells, full.cells) << source << " at " << width;
        }
    }
}

// What must not be skipped: a child after the grid, or fractional spacing that
// shares out the height left, or a stack placing one child below another.
TEST(GridMeasure, AGridFollowedByContentIsLaidOutInFull) {
    const std::string list = "list[#block(width: 30pt, height: h)]";
    for (const std::string& source : {"#" + list + " #block(width: 10pt, height: h)",
                                      "#v(1fr) #" + list, "#stack(" + list + ", " + list + ")"}) {
        LayoutRegions regions = one_region(100, 100);
        const Measured full = lay_out(source, regions);
        regions.width_only = true;
        const Measured alone = lay_out(source, regions);
        EXPECT_EQ(alone.cells, full.cells) << source;
        EXPECT_EQ(alone.frame.width().to_raw(), full.frame.width().to_raw()) << source;
        // The heights differ by the salt alone; a list left out would take 2pt.
        EXPECT_NEAR(alone.frame.height().to_pt(), full.frame.height().to_pt(), 0.5) << source;
    }
}

// Nested past the width, every level's body overflows by its marker: the cells
// laid out grow with the square of the depth, not twofold a level.
TEST(GridMeasure, ListsNestedPastTheWidthCostLittleMoreEachLevel) {
    const uint64_t shallow = lay_out(nested_lists(10), one_region(60, 1000)).cells;
    const uint64_t deep = lay_out(nested_lists(20), one_region(60, 1000)).cells;
    EXPECT_LT(deep, shallow * 5) << shallow << " cells at 10 deep, " << deep << " at 20";
}

}  // namespace
}  // namespace quorel::layout::test
