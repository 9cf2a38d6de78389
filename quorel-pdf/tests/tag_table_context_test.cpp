// The table context of the tagger: rows and cells after the grid, footers,
// own kinds and spans, and the cells' strokes.
#include <gtest/gtest.h>

#include "pdf_test_support.hpp"
#include "quorel/layout/grid/table_elems.hpp"
#include "tags/context/table.hpp"
namespace quorel::pdf::tags {
namespace {

// Compiles a source that must hold exactly one table, builds that table's context and records the
// tagged cells in order. The strokes are taken only after the last insert, and a test then reads
// the finished grid through `at`.
struct TableFixture {
    // `change` may alter each cell before it is recorded.
    explicit TableFixture(const std::string& source, void (*change)(Content&) = nullptr)
        : doc(source) {
        EXPECT_TRUE(doc.ok()) << doc.first_error();
        const std::vector<Content> tables = doc.tagged(TableElem::record());
        EXPECT_EQ(tables.size(), 1u);
        // The expectations above do not stop the constructor, so without a table it returns here
        // and `context` stays empty. That is why each test asserts `t.context` before it reads
        // anything.
        if (tables.empty()) return;
        context = new_table_context(tables[0], GroupId{0}, TableIdx{0});
        // Each cell is a copy of its own, so `change` alters what is inserted below and nothing
        // else in the loop.
        for (Content cell : doc.tagged(TableCell::record())) {
            if (change) change(cell);
            insert_table_cell(*context, cell, TagId{0}, GroupId{0});
        }
        // As the table's plan takes them once every cell is recorded.
        take_cell_strokes(*context);
    }
    // Entries lie row by row: in a table two columns wide, (1, 2) is entry 2 * 2 + 1 = 5. The
    // result is null where the slot holds something other than a cell record, such as a slot
    // covered by a span. The position is not checked against the grid.
    const TableCellRecord* at(std::size_t x, std::size_t y) const {
        return std::get_if<TableCellRecord>(&context->cells.entries[y * context->cells.width + x]);
    }
    test::CompiledDocument doc;
    std::optional<TableContext> context;
};

TEST(TableContext, RowsAndCellsFollowTheGrid) {
    // Three header cells and the six numbers of `range(6)` make nine cells, so three rows of
    // three. The gutter must not show up as rows or columns of the context.
    TableFixture t("#table(columns: 3, gutter: 2pt, table.header[A][B][C], ..range(6).map(str))");
    ASSERT_TRUE(t.context);
    EXPECT_EQ(t.context->cells.width, 3u);
    EXPECT_EQ(t.context->cells.height(), 3u);
    ASSERT_EQ(t.context->row_kinds.size(), 3u);
    EXPECT_EQ(t.context->row_kinds[0],
              (TableCellRole{TableCellKind::Header, HeaderCellScope::Column, 1}));
    EXPECT_EQ(t.context->row_kinds[1].kind, TableCellKind::Data);
    EXPECT_EQ(t.context->row_kinds[2].kind, TableCellKind::Data);
    for (std::size_t y = 0; y < 3; ++y)
        for (std::size_t x = 0; x < 3; ++x) {
            const TableCellRecord* cell = t.at(x, y);
            // Asserted rather than expected, because the lines below dereference the pointer.
            ASSERT_TRUE(cell) << x << "," << y;
            EXPECT_EQ(cell->role.kind, y == 0 ? TableCellKind::Header : TableCellKind::Data);
            EXPECT_EQ(cell->x, x);
            EXPECT_EQ(cell->y, y);
        }
}

TEST(TableContext, FooterAndOwnKindsAndSpans) {
    // The cell at (0, 0) says it is a row header, as `pdf.header-cell` does.
    TableFixture t(
        "#table(columns: 2, table.cell(x: 1, rowspan: 2)[s], table.cell(x: 0, y: 0)[h], [d], "
        "table.footer[f][g])",
        [](Content& cell) {
            TableCell& fields = content_fields_mut<TableCell>(cell);
            // Only `h`, placed at (0, 0), matches both tests; `s` has column 1. The lambda
            // captures nothing, since the fixture takes a plain function pointer.
            if (fields.x.get().custom == 0u && fields.y.get().custom == 0u)
                fields.kind.set(
                    Smart<CellRole>::of({CellRole::Kind::Header, 1, HeaderCellScope::Row}));
        });
    ASSERT_TRUE(t.context);
    ASSERT_EQ(t.context->row_kinds.size(), 3u);
    EXPECT_EQ(t.context->row_kinds[2].kind, TableCellKind::Footer);
    // The entries are h and s in row 0, d and the slot covered by s in row 1, f and g in row 2.
    // The span is held once, at its top left slot.
    const TableCellRecord* span = t.at(1, 0);
    ASSERT_TRUE(span);
    EXPECT_EQ(span->rowspan, 2u);
    const auto* covered = std::get_if<TagGridSpanned>(&t.context->cells.entries[1 * 2 + 1]);
    ASSERT_TRUE(covered);
    // The anchor is the flat index of the spanning cell: s at (1, 0) is entry 0 * 2 + 1 = 1.
    EXPECT_EQ(covered->anchor, 1u);
    const TableCellRecord* header = t.at(0, 0);
    ASSERT_TRUE(header);
    // The cell's own kind wins over the plain data row it stands in. The scope comes before the
    // level here, while the `CellRole` set above takes the level first.
    EXPECT_EQ(header->role, (TableCellRole{TableCellKind::Header, HeaderCellScope::Row, 1}));
    ASSERT_TRUE(t.at(0, 1));
    // A row header of its own does not spread: the cell below it in the same column stays data.
    EXPECT_EQ(t.at(0, 1)->role.kind, TableCellKind::Data);
    ASSERT_TRUE(t.at(1, 2));
    EXPECT_EQ(t.at(1, 2)->role.kind, TableCellKind::Footer);
}

TEST(TableContext, ACellsOwnStrokeHasPriority) {
    TableFixture t("#table(columns: 2, table.cell(stroke: (left: red))[x], [y])");
    ASSERT_TRUE(t.context);
    const TableCellRecord* cell = t.at(0, 0);
    ASSERT_TRUE(cell);
    // A side the cell sets itself gets priority 1. The three sides it leaves alone keep 0, even
    // though they still carry a stroke.
    EXPECT_EQ(cell->sides.left.priority, 1);
    EXPECT_EQ(cell->sides.top.priority, 0);
    EXPECT_EQ(cell->sides.right.priority, 0);
    EXPECT_EQ(cell->sides.bottom.priority, 0);
    ASSERT_TRUE(cell->sides.left.stroke);
    EXPECT_EQ(paint_rgb8(cell->sides.left.stroke->paint), (Rgb8{0xFF, 0x41, 0x36}));
    ASSERT_TRUE(cell->sides.top.stroke);
    // The top side was not set by the cell, so it shows the table's black stroke instead of the
    // red.
    EXPECT_EQ(paint_rgb8(cell->sides.top.stroke->paint), (Rgb8{0, 0, 0}));
}

// Hashes one side with a fresh hasher, so two results can be compared directly.
Hash128 side_hash(const std::optional<FixedStroke>& stroke) {
    Hasher128 h;
    hash_side_stroke(h, stroke);
    return h.finish128();
}

TEST(TableContext, StrokeEqualityAndItsHash) {
    const Gradient gradient = test::linear_gradient(
        {{Color::rgb(1, 0, 0), Ratio::zero()}, {Color::rgb(0, 0, 1), Ratio::one()}});
    auto with = [](auto change) {
        FixedStroke s;
        change(s);
        return std::optional<FixedStroke>(s);
    };
    const std::optional<FixedStroke> base = with([](FixedStroke&) {});
    const std::optional<FixedStroke> same_gradient_a =
        with([&](FixedStroke& s) { s.paint = gradient; });
    // Built a second time from the same stops, so that equality has to come from the gradient's
    // contents and not from a shared object.
    const std::optional<FixedStroke> same_gradient_b = with([&](FixedStroke& s) {
        s.paint = test::linear_gradient(
            {{Color::rgb(1, 0, 0), Ratio::zero()}, {Color::rgb(0, 0, 1), Ratio::one()}});
    });
    // The unequal rows change one thing at a time from a default stroke or a gradient stroke, so a
    // field left out of the comparison fails its own row. A missing stroke equals only another
    // missing one.
    const struct {
        std::optional<FixedStroke> a, b;
        bool equal;
    } cases[] = {
        {base, base, true},
        {std::nullopt, std::nullopt, true},
        {base, std::nullopt, false},
        {base, with([](FixedStroke& s) { s.paint = Color::rgb(0, 0, 0); }), false},
        {base, with([](FixedStroke& s) { s.thickness = AbsoluteLength::pt(2); }), false},
        {base, with([](FixedStroke& s) { s.cap = StrokeCap::Round; }), false},
        {base, with([](FixedStroke& s) {
             s.dash = FixedDashPattern{{AbsoluteLength::pt(1)}, {}};
         }),
         false},
        {with([](FixedStroke& s) {
             s.dash = FixedDashPattern{{AbsoluteLength::pt(1)}, {}};
         }),
         with([](FixedStroke& s) {
             s.dash = FixedDashPattern{{AbsoluteLength::pt(1)}, AbsoluteLength::pt(1)};
         }),
         false},
        {base, with([](FixedStroke& s) { s.miter_limit = 2.0; }), false},
        {same_gradient_a, same_gradient_b, true},
        {same_gradient_a, base, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(strokes_equal(cases[i].a, cases[i].b), cases[i].equal) << "case " << i;
        // Only equal strokes must hash alike. Nothing is asked of unequal ones, so a collision
        // there would not fail the test.
        if (cases[i].equal) {
            EXPECT_EQ(side_hash(cases[i].a), side_hash(cases[i].b)) << "case " << i;
        }
    }
}

}  // namespace
}  // namespace quorel::pdf::tags
