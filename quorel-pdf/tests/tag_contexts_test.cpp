// The grid context of the tagger and the cells' border reads. The table
// context is in tag_table_context_test.cpp, the list and outline contexts
// and the other element reads in tag_list_contexts_test.cpp.
#include <gtest/gtest.h>

#include "pdf_test_support.hpp"
#include "quorel/layout/grid/table_elems.hpp"
#include "tags/context/table.hpp"
namespace quorel::pdf::tags {
namespace {

using Entry = TagGrid<int>::Entry;

TEST(TagGrid, CellsAttachRowMajorAndSpansCover) {
    TagGrid<int> grid(2, 2);
    // After the value come x, y, row span and column span. An entry's index is y * width + x, so
    // 10 at (1, 0) lands at 1 although it is inserted first, and 30 at (0, 1) lands at 2.
    tag_grid_insert(grid, 10, 1, 0, 1, 1);
    tag_grid_insert(grid, 20, 0, 0, 1, 1);
    tag_grid_insert(grid, 30, 0, 1, 1, 1);
    EXPECT_EQ(grid.entries[0], Entry{20});
    EXPECT_EQ(grid.entries[1], Entry{10});
    EXPECT_EQ(grid.entries[2], Entry{30});
    EXPECT_EQ(grid.entries[3], Entry{TagGridMissing{}});

    TagGrid<int> spanning(2, 2);
    // The value is stored once, at the span's origin; the other covered position holds the
    // origin's index, here 0.
    tag_grid_insert(spanning, 1, 0, 0, 1, 2);
    EXPECT_EQ(spanning.entries[0], Entry{1});
    EXPECT_EQ(spanning.entries[1], Entry{TagGridSpanned{0}});

    TagGrid<int> faults(2, 2);
    EXPECT_THROW(tag_grid_insert(faults, 1, 2, 0, 1, 1), InternalError);  // outside
    EXPECT_THROW(tag_grid_insert(faults, 1, 0, 2, 1, 1), InternalError);
    EXPECT_THROW(tag_grid_insert(faults, 1, 1, 0, 1, 2), InternalError);  // past the row's end
    EXPECT_THROW(tag_grid_insert(faults, 1, 0, 1, 2, 1), InternalError);  // past the last row
    // Succeeds over the whole first row, although two rejected insertions above aimed at it.
    tag_grid_insert(faults, 1, 0, 0, 1, 2);
    // Aims at the covered position, not the origin: a spanned entry counts as taken.
    EXPECT_THROW(tag_grid_insert(faults, 2, 1, 0, 1, 1), InternalError);  // taken
}

TEST(GridContext, CellsOfALaidOutGridAttachInGridOrder) {
    // [a] is fixed at (2, 1), so [b] flows to (0, 0) and [c] covers (1, 0) and (2, 0). That leaves
    // (0, 1) and (1, 1) as the two holes.
    test::CompiledDocument doc(
        "#grid(columns: 3, gutter: 2pt, grid.cell(x: 2, y: 1)[a], [b], grid.cell(colspan: 2)[c])");
    ASSERT_TRUE(doc.ok()) << doc.first_error();
    const std::vector<Content> grids = doc.tagged(GridElem::record());
    const std::vector<Content> cells = doc.tagged(GridCell::record());
    ASSERT_EQ(grids.size(), 1u);
    ASSERT_EQ(cells.size(), 5u);  // the holes are filled with empty cells

    Groups groups;
    const GroupId grid_group = append_group(groups, Group{});
    GridContext context = new_grid_context(grid_group, grids[0]);
    EXPECT_EQ(context.cells.width, 3u);
    // Two rows and three columns: the gutter adds no tracks to the context.
    EXPECT_EQ(context.cells.height(), 2u);
    // Runs parallel to `cells`, so that a child's group id can be traced back to its cell below.
    std::vector<GroupId> cell_groups;
    for (const Content& cell : cells) {
        cell_groups.push_back(append_group(groups, Group{}));
        grid_context_add_cell(context, cell, cell_groups.back());
    }
    std::vector<GridContext> contexts;
    contexts.push_back(std::move(context));
    // The grid group's children are read only after this call, which attaches the cells' groups to
    // it.
    attach_grid_cells(groups, contexts);
    std::vector<std::pair<uint32_t, uint32_t>> order;
    for (const GroupChild& child : groups.groups.get(grid_group).children) {
        const GroupId id = std::get<GroupChild::Group>(child.value).id;
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (cell_groups[i] == id) {
                const CellPlacement at = cell_placement(cells[i]);
                order.emplace_back(at.x, at.y);
            }
    }
    // (2, 0) is absent because the span starting at (1, 0) covers it and is attached once.
    EXPECT_EQ(order,
              (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 1}}));
}

TEST(Reads, BorderStrokesAndColours) {
    const Gradient gradient = test::linear_gradient(
        {{Color::rgb(1, 0, 0), Ratio::zero()}, {Color::rgb(0, 0, 1), Ratio::one()}});
    AbsStroke painted;
    painted.paint = Smart<Paint>::of(gradient);
    AbsStroke thick;
    thick.thickness = Smart<AbsoluteLength>::of(AbsoluteLength::pt(3));
    // The sides are given as left, top, right, bottom.
    const Sides<std::optional<SharedAbsStroke>> sides{
        make_rc<AbsStroke>(painted), make_rc<AbsStroke>(thick), std::nullopt, std::nullopt};
    // Fills in what a stroke leaves unset: the top one sets only its thickness, yet gets a miter
    // limit of 4 and a paint. A side without a stroke stays empty.
    const Sides<std::optional<FixedStroke>> strokes = cell_border_strokes(sides);
    ASSERT_TRUE(strokes.left);
    ASSERT_TRUE(strokes.top);
    EXPECT_FALSE(strokes.right);
    EXPECT_EQ(strokes.top->thickness, AbsoluteLength::pt(3));
    EXPECT_EQ(strokes.top->miter_limit, Scalar(4.0));
    const Sides<std::optional<Rgb8>> colors = cell_border_colors(strokes);
    EXPECT_FALSE(colors.left);  // a gradient has no colour
    // The top stroke was given no paint, so this black is the default one. The right side has no
    // colour for another reason than the left: it has no stroke at all.
    EXPECT_EQ(colors.top, (Rgb8{0, 0, 0}));
    EXPECT_FALSE(colors.right);
}

}  // namespace
}  // namespace quorel::pdf::tags
