// Resolving grids into cell grids: placement of cells, spans, headers,
// footers and lines with their errors, the per-cell settings, and the cell
// grid a grid keeps through synthesis.
#include "quorel/layout/grid/cellgrid_resolve.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "call_support.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/grid/grid_elems.hpp"
#include "quorel/syntax/syntax_kind.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {
namespace {

using testing::Harness;

const Color kRed = Color::rgb(1.0f, 0.0f, 0.0f);
// Root without styles, from which the tests chain their own style sets.
const StyleChain kRoot{};
const NodeSpan kFuncSpan = NodeSpan::from_range(syntax::FileId{1}, 40, 47);

// --- Building documents -------------------------------------------------------------

ArgumentItem named(std::string_view name, Value value) {
    return ArgumentItem{SharedString(name), std::move(value), NodeSpan{6}, NodeSpan{6}};
}
Value pt(double n) {
    return Value(Length::pt(n));
}
// Despite the name this accepts values of any kind. The tests pass it lengths, auto and fractions
// for track sizes.
Value ints(std::vector<Value> items) {
    SharedVector<Value> v;
    for (Value& item : items) v.push_back(std::move(item));
    return Value(Array::from_items(std::move(v)));
}
Value text(std::string_view s) {
    return Value(text_content_from_string(SharedString(s)));
}

Harness& harness() {
    // One engine is created on first use and shared by all tests in this program, so a source
    // added to its host by one test is still there for the next.
    static Harness h;
    return h;
}

// An element from its constructor, positional children first; `span`
// tells it apart in errors.
Content element(const ElementRecord& record, std::vector<Value> children,
                std::vector<ArgumentItem> named_args = {}, uint64_t span = 0) {
    // Positional children go in first and named arguments after them, the order in which a call
    // would usually list them.
    SharedVector<ArgumentItem> items;
    for (Value& child : children)
        items.push_back({std::nullopt, std::move(child), NodeSpan{5}, NodeSpan{5}});
    for (ArgumentItem& item : named_args) items.push_back(std::move(item));
    Arguments args = Arguments::from_items(NodeSpan{9}, std::move(items));
    auto built = record.construct(harness().engine, args);
    if (!built) {
        // A failing constructor is recorded as a test failure and yields empty content. An ASSERT
        // macro cannot be used here because it returns without a value.
        ADD_FAILURE() << built.error()[0].message.str();
        return Content();
    }
    Content out = *built;
    // Zero means that no span was asked for and leaves the element's span as the constructor made
    // it.
    if (span) out.set_span(NodeSpan{span});
    return out;
}
Value cell(std::string_view body, std::vector<ArgumentItem> named_args = {}, uint64_t span = 0) {
    return Value(element(GridCell::record(), {text(body)}, std::move(named_args), span));
}
Value hline(std::vector<ArgumentItem> named_args = {}, uint64_t span = 0) {
    return Value(element(GridHLine::record(), {}, std::move(named_args), span));
}
Value vline(std::vector<ArgumentItem> named_args = {}) {
    return Value(element(GridVLine::record(), {}, std::move(named_args)));
}
Value header(std::vector<Value> items, std::vector<ArgumentItem> named_args = {}) {
    return Value(element(GridHeader::record(), std::move(items), std::move(named_args)));
}
Value footer(std::vector<Value> items, std::vector<ArgumentItem> named_args = {},
             uint64_t span = 0) {
    return Value(element(GridFooter::record(), std::move(items), std::move(named_args), span));
}
Content grid(std::vector<Value> children, std::vector<ArgumentItem> named_args = {}) {
    // The grid gets a span of its own, 99, so an error placed on the grid differs from one placed
    // on a child with another number.
    return element(GridElem::record(), std::move(children), std::move(named_args), 99);
}
// Plain cells "a", "b", … as content.
std::vector<Value> cells(std::string_view names) {
    std::vector<Value> out;
    for (char c : names) out.push_back(text(std::string(1, c)));
    return out;
}
std::vector<Value> join(std::vector<Value> a, std::vector<Value> b) {
    for (Value& v : b) a.push_back(std::move(v));
    return a;
}

DiagResult<CellGrid> resolve(const Content& g, const StyleChain& styles = {}) {
    return grid_to_cellgrid(g, harness().engine, styles);
}

// --- Reading results ----------------------------------------------------------------

const GridCell& cell_elem(const Cell& cell) {
    // Resolution gives every cell a GridCell as its body, plain text and fillers included, so the
    // result is dereferenced without a null check.
    return *content_as<GridCell>(cell.body);
}
std::string body_text(const Cell& cell) {
    return content_plain_text(cell_elem(cell).body);
}

// The slots row by row: a cell's text ("_" for a filler), "^" for a slot a
// spanning cell covers.
std::string slots_of(const CellGrid& g) {
    // Entries lie row by row, so an index divisible by the column count starts a new row. With
    // three columns, entry 3 is preceded by a slash and entry 4 by a space.
    const std::size_t c = cellgrid_content_columns(g);
    std::string out;
    for (std::size_t i = 0; i < g.entries.size(); ++i) {
        if (i) out += i % c == 0 ? " / " : " ";
        if (const Cell* cell = g.entries[i].as_cell()) {
            // A filler is recognised by its empty text alone, so a real cell with an empty body
            // would print as an underscore too.
            std::string t = body_text(*cell);
            out += t.empty() ? "_" : t;
        } else {
            out += "^";
        }
    }
    return out;
}
// Each line prints as index, start, end and placement, where an end of none means it runs to the
// edge. Thus "1 0 none after" is a full line after track 1. Boundaries are walked in order and
// lines on the same boundary keep their stored order.
std::string lines_of(const std::vector<std::vector<Line>>& boundaries) {
    std::string out;
    for (const auto& lines : boundaries)
        for (const Line& line : lines) {
            if (!out.empty()) out += ", ";
            out += std::to_string(line.index) + " " + std::to_string(line.start) + " " +
                   (line.end ? std::to_string(*line.end) : "none") +
                   (line.position == LinePlacement::Before ? " before" : " after");
        }
    return out;
}
// Ranges are half open, so "header 0 1" covers row 0 alone. Each header ends in a semicolon and a
// space but the footer does not, which is why expectations without a footer end in a blank.
std::string groups_of(const CellGrid& g) {
    std::string out;
    for (const auto& h : g.headers)
        out += "header " + std::to_string(h.inner.range.start) + " " +
               std::to_string(h.inner.range.end) + " level " + std::to_string(h.inner.level) +
               (h.inner.short_lived ? " short" : " long") + (h.repeated ? " repeat; " : " once; ");
    if (g.footer)
        out += "footer " + std::to_string(g.footer->inner.start) + " " +
               std::to_string(g.footer->inner.end) + (g.footer->repeated ? " repeat" : " once");
    return out;
}
std::string error_of(const DiagResult<CellGrid>& result) {
    if (result) return "ok";
    const Diagnostic& d = result.error()[0];
    // Only the first diagnostic is shown, with its hints appended after bars, so a test can
    // compare message and hints as one string.
    std::string out = d.message.str();
    for (const SharedString& hint : d.hints) out += " | " + hint.str();
    return out;
}

ArgumentItem columns(int64_t n) {
    return named("columns", Value(n));
}

// --- Placement ----------------------------------------------------------------------

struct PlacementCase {
    // Used as the suffix of the test name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // A function rather than finished content: the table is set up during static initialization,
    // while the grid is built when its test runs and can report a failure there.
    std::function<Content()> build;
    const char* slots;
    // The empty defaults are expectations too. A case that leaves them out still fails if the grid
    // comes back with a line, header or footer.
    const char* hlines = "";
    const char* vlines = "";
    const char* groups = "";
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, ResolvesTo) {
    const PlacementCase& c = GetParam();
    // Each case is resolved once and its slots, lines and groups are all read from that result, so
    // a change in placement that also shifts a line shows up in both.
    auto result = resolve(c.build());
    ASSERT_TRUE(result) << error_of(result);
    EXPECT_EQ(slots_of(*result), c.slots);
    EXPECT_EQ(lines_of(result->hlines), c.hlines);
    EXPECT_EQ(lines_of(result->vlines), c.vlines);
    EXPECT_EQ(groups_of(*result), c.groups);
}

const PlacementCase kPlacements[] = {
    {"seven_cells_in_three_columns", [] { return grid(cells("abcdefg"), {columns(3)}); },
     "a b c / d e f / g _ _"},
    {"given_rows_get_fillers",
     [] {
         // Three rows of two columns give six slots. One cell is given, so five fillers complete
         // the grid.
         return grid(cells("a"), {columns(2), named("rows", ints({pt(1), pt(2), pt(3)}))});
     },
     "a _ / _ _ / _ _"},
    {"explicit_cell_then_automatic_one",
     [] {
         // b claims column 1 of row 0 for itself. The cursor stands there after a, finds the slot
         // taken and puts c in column 2.
         return grid(
             {text("a"), cell("b", {named("x", Value(int64_t(1))), named("y", Value(int64_t(0)))}),
              text("c")},
             {columns(3)});
     },
     "a b c"},
    {"explicit_column_goes_down",
     [] {
         // With only a column given, each cell takes the next free row in that column. Column 0 is
         // never asked for and ends up with fillers.
         return grid({cell("a", {named("x", Value(int64_t(1)))}),
                      cell("b", {named("x", Value(int64_t(1)))}),
                      cell("c", {named("x", Value(int64_t(1)))})},
                     {columns(2)});
     },
     "_ a / _ b / _ c"},
    {"automatic_hline_skips_merged_rows",
     [] {
         // Both cells reach down through row 1, so a line below row 0 would cut through them. The
         // automatic line therefore moves to boundary 2, the first one clear of both.
         return grid({cell("a", {named("rowspan", Value(int64_t(2)))}),
                      cell("b", {named("rowspan", Value(int64_t(2)))}), hline()},
                     {columns(2)});
     },
     "a b / ^ ^", "2 0 none before"},
    {"full_width_span_moves_the_cursor_by_its_rows",
     [] {
         // The cell covers both columns of rows 0 to 2, so the next free row is 3 and not 1. The
         // line and b both use it.
         return grid(
             {cell("a", {named("colspan", Value(int64_t(2))), named("rowspan", Value(int64_t(3)))}),
              hline(), text("b")},
             {columns(2)});
     },
     "a ^ / ^ ^ / ^ ^ / b _", "3 0 none before"},
    {"automatic_hlines_after_a_row_and_first",
     [] { return grid(join(join({hline()}, cells("abc")), {hline()}), {columns(3)}); }, "a b c",
     "0 0 none before, 1 0 none before"},
    {"automatic_vlines_after_cells_and_in_a_header",
     [] {
         // The first line comes after two cells and gets column 2. The one in the header comes
         // before its first cell and gets column 0. They print by boundary, so the header's line
         // is listed first although it was given second.
         return grid(join(cells("ab"), {vline(), header({vline(), text("h")})}), {columns(4)});
     },
     "a b _ _ / h _ _ _", "", "0 0 none before, 2 0 none before",
     "header 1 2 level 1 short repeat; "},
    {"header_skips_a_partly_filled_row",
     [] {
         // The header needs whole rows, so it leaves the free slot beside a and starts at row 1. d
         // then continues at row 2 instead of going back to fill the gap.
         return grid({text("a"), header(cells("bc")), text("d")}, {columns(2)});
     },
     "a _ / b c / d _", "", "", "header 1 2 level 1 long repeat; "},
    {"header_with_explicit_cells_keeps_the_cursor",
     [] {
         // Places a header cell in row 1 at column x.
         auto at = [](const char* body, int64_t x) {
             return cell(body, {named("x", Value(x)), named("y", Value(int64_t(1)))});
         };
         // Both header cells name their position, so the automatic cursor does not move past the
         // header and d still lands beside a in row 0. No row follows the header, which makes it
         // short-lived.
         return grid({text("a"), header({at("b", 0), at("c", 1)}), text("d")}, {columns(2)});
     },
     "a d / b c", "", "", "header 1 2 level 1 short repeat; "},
    {"empty_header_takes_one_row", [] { return grid({header({})}, {columns(3)}); }, "_ _ _", "", "",
     "header 0 1 level 1 short repeat; "},
    {"top_line_of_a_header_stays_above_it",
     [] {
         // Row 0 is only half filled when the header starts, so the header takes row 1. Its first
         // line goes on boundary 1, above b, and the one after b on boundary 2.
         return grid({text("a"), header({hline(), text("b"), hline()})}, {columns(2)});
     },
     "a _ / b _", "1 0 none before, 2 0 none before", "", "header 1 2 level 1 short repeat; "},
};

// The case name replaces the numeric index in the test's name, so a failure names the rule that
// broke.
INSTANTIATE_TEST_SUITE_P(Grids, Placement, ::testing::ValuesIn(kPlacements),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlacementErrors, FailWithTheirMessages) {
    auto at = [](const char* body, int64_t x, int64_t y) {
        return cell(body, {named("x", Value(x)), named("y", Value(y))});
    };
    // The parameter type turns plain int literals into the int64_t that integer values hold.
    auto integer = [](int64_t n) { return Value(n); };
    struct Case {
        Content g;
        const char* error;
    };
    // Some cases in numbers: a and b fill columns 0 and 1, so a colspan of 2 would need columns 2
    // and 3 of three. A two by two cell at the origin would cover column 1, row 1, where a already
    // lies. A footer at rows 4 and 5 is first met in row 4 by a cell spanning rows 3 to 5. The
    // grid of 32 columns and 65536 rows would hold 2097152 slots.
    Case cases[] = {
        {grid(join(cells("ab"), {cell("c", {named("colspan", integer(2))})}), {columns(3)}),
         "cell's colspan would cause it to exceed the available column(s) | try placing the "
         "cell in another position or reducing its colspan"},
        {grid({at("a", 0, 0), at("b", 0, 0)}, {columns(2)}),
         "attempted to place a second cell at column 0, row 0 | try specifying your cells in a "
         "different order"},
        {grid({cell("a", {named("rowspan", integer(2))}), at("b", 0, 1)}, {columns(2)}),
         "attempted to place a second cell at column 0, row 1 | try specifying your cells in a "
         "different order"},
        {grid({at("a", 1, 1),
               cell("b", {named("x", integer(0)), named("y", integer(0)),
                          named("rowspan", integer(2)), named("colspan", integer(2))})},
              {columns(2)}),
         "cell would span a previously placed cell at column 1, row 1 | try specifying your cells "
         "in a different order or reducing the cell's rowspan or colspan"},
        {grid({cell("a", {named("x", integer(5))})}, {columns(3)}),
         "cell could not be placed at invalid column 5"},
        {grid(join(cells("abcd"), {cell("e", {named("y", integer(1))})}), {columns(2)}),
         "cell could not be placed in row 1 because it was full | try specifying your cells in a "
         "different order"},
        {grid({header(cells("h")), cell("a", {named("y", integer(0))})}, {columns(2)}),
         "cell would conflict with header also spanning row 0 | try moving the cell or the "
         "header"},
        {grid({footer({cell("f", {named("y", integer(4)), named("rowspan", integer(2))})}),
               cell("a", {named("y", integer(3)), named("rowspan", integer(3))})},
              {columns(1)}),
         "cell would conflict with footer also spanning row 4 | try reducing the cell's rowspan "
         "or moving the footer"},
        {grid(join(cells("abc"), {header({cell("d", {named("y", integer(2))}),
                                          cell("e", {named("y", integer(1))})})}),
              {columns(2)}),
         "cell would cause header to expand to non-empty row 1 | try moving its cells to "
         "available rows"},
        {grid({cell("z", {named("y", integer(1))}),
               footer({cell("f", {named("rowspan", integer(2))})})},
              {columns(1)}),
         "cell would cause footer to expand to non-empty row 1 | try moving its cells to "
         "available rows"},
        {grid({footer(cells("a")), footer(cells("b"))}), "cannot have more than one footer"},
        {grid({hline({named("start", integer(2)), named("end", integer(1))})}),
         "line cannot end before it starts"},
        {grid({vline({named("start", integer(2)), named("end", integer(1))})}),
         "line cannot end before it starts"},
        {grid({cell("a", {named("y", integer(100000000))})}), "cell position too large"},
        {grid({cell("a", {named("rowspan", integer(1 << 21))})}), "cell position too large"},
        {grid({}, {columns(32), named("rows", integer(65536))}), "too many rows were specified"},
        // The fifth cell skips the footer's row 2, so the grid gets a row 3.
        {grid(join({footer({cell("f", {named("y", integer(2))})})}, cells("abcde")), {columns(2)}),
         "footer must end at the last row"},
        {grid(join(cells("abc"), {hline({named("y", integer(4))})}), {named("rows", integer(3))}),
         "cannot place horizontal line at invalid row 4"},
        {grid({hline({named("y", integer(3)),
                      named("position", Value(alignment_value(Alignment::v(VAlignment::Bottom))))}),
               text("a")},
              {named("rows", integer(3))}),
         "cannot place horizontal line at the 'bottom' position of the bottom border (y = 3) | "
         "set the line's position to 'top' or place it at a smaller 'y' index"},
        {grid({vline({named("x", integer(3))})}, {columns(2)}),
         "cannot place vertical line at invalid column 3"},
        {grid({vline({named("x", integer(2)),
                      named("position", Value(alignment_value(Alignment::h(HAlignment::End))))})},
              {columns(2)}),
         "cannot place vertical line at the 'end' position of the end border (x = 2) | set the "
         "line's position to 'start' or place it at a smaller 'x' index"},
    };
    // Messages and hints are compared in full, and an EXPECT lets the remaining cases run after a
    // mismatch.
    for (const Case& c : cases) EXPECT_EQ(error_of(resolve(c.g)), c.error);
}

TEST(PlacementErrors, LieAtTheOffendingChild) {
    // With no columns given the grid has one column, so a takes the slot that b then names
    // explicitly. The error belongs to the later cell, span 32.
    auto result = resolve(
        grid({cell("a", {}, 31),
              cell("b", {named("x", Value(int64_t(0))), named("y", Value(int64_t(0)))}, 32)}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error()[0].span, NodeSpan{32});
    result = resolve(grid({footer(cells("a"), {}, 41), footer(cells("b"), {}, 42)}));
    ASSERT_FALSE(result);
    // The first footer is accepted and the second one is reported, so the span is 42 and not 41.
    EXPECT_EQ(result.error()[0].span, NodeSpan{42});
    // A line that starts and ends on the same track is fine.
    EXPECT_TRUE(resolve(
        grid({hline({named("start", Value(int64_t(1))), named("end", Value(int64_t(1)))}, 51)})));
}

// --- Lines, headers and footer ------------------------------------------------------

TEST(Lines, BottomLinesAndGutter) {
    // A horizontal line asked for at the bottom of row y rather than at its top.
    auto bottom_at = [](int64_t y) {
        return hline({named("y", Value(y)),
                      named("position", Value(alignment_value(Alignment::v(VAlignment::Bottom))))});
    };
    auto rows3 = named("rows", Value(int64_t(3)));
    auto plain = resolve(grid({bottom_at(1)}, {rows3}));
    ASSERT_TRUE(plain);
    // Without gutter the bottom of row 1 and the top of row 2 are the same boundary, so the line
    // is stored as before row 2.
    EXPECT_EQ(lines_of(plain->hlines), "2 0 none before");
    // The list reaches just far enough for index 2, giving the boundaries 0, 1 and 2. The bottom
    // border at 3 has no line and no entry.
    EXPECT_EQ(plain->hlines.size(), 3u);
    auto gutter = resolve(grid({bottom_at(1), bottom_at(2)}, {rows3, named("row-gutter", pt(2))}));
    ASSERT_TRUE(gutter);
    // With gutter the bottom of row 1 is apart from the top of row 2, so that line stays at 1 as
    // after. Row 2 is the last and has no gutter below it, so its bottom line becomes the border,
    // before 3.
    EXPECT_EQ(lines_of(gutter->hlines), "1 0 none after, 3 0 none before");
    // Two lines on one boundary keep their order.
    auto two =
        resolve(grid({hline({named("y", Value(int64_t(1))), named("start", Value(int64_t(1)))}),
                      hline({named("y", Value(int64_t(1)))})},
                     {rows3}));
    ASSERT_TRUE(two);
    // The line starting at column 1 was given first and stays first, so the list is not sorted by
    // start.
    EXPECT_EQ(lines_of(two->hlines), "1 1 none before, 1 0 none before");
}

TEST(Lines, LeftAndRightFollowTheTextDirection) {
    auto at = [](HAlignment h) {
        return vline({named("x", Value(int64_t(1))),
                      named("position", Value(alignment_value(Alignment::h(h))))});
    };
    // With gutter both sides of the gutter track stay apart.
    Content g = grid({at(HAlignment::Left), at(HAlignment::Right)},
                     {columns(3), named("column-gutter", pt(1))});
    // The content is resolved twice, here with default styles and below with right-to-left text,
    // so the difference comes from the direction alone.
    auto ltr = resolve(g);
    ASSERT_TRUE(ltr);
    EXPECT_EQ(lines_of(ltr->vlines), "1 0 none before, 1 0 none after");
    Styles rtl;
    push_style_text_dir(rtl, TextDir::of(Direction::RTL));
    auto flipped = resolve(g, kRoot.chain(rtl));
    ASSERT_TRUE(flipped);
    // In right-to-left text the left side of a column is its far side. Left turns into after and
    // right into before, while the column index stays 1.
    EXPECT_EQ(lines_of(flipped->vlines), "1 0 none after, 1 0 none before");
}

TEST(Groups, ShortLivedHeadersGutterAndFooterRepetition) {
    auto level = [](int64_t n) { return named("level", Value(n)); };
    // Headers at rows 0 and 5 of six rows: the second is followed by the end.
    auto two = resolve(grid(join(join({header(cells("a"), {level(1)})}, cells("bcde")),
                                 {header(cells("f"), {level(2)})})));
    ASSERT_TRUE(two);
    // One column holds six rows, so the second header ends at 6 with nothing below it and is
    // short-lived. The first has b right under it and stays long.
    EXPECT_EQ(groups_of(*two), "header 0 1 level 1 long repeat; header 5 6 level 2 short repeat; ");
    // A level-1 header right after a level-3 one ends its repetition.
    auto nested = resolve(
        grid(join({header(cells("a"), {level(3)}), header(cells("b"), {level(1)})}, cells("c"))));
    ASSERT_TRUE(nested);
    EXPECT_EQ(groups_of(*nested),
              "header 0 1 level 3 short repeat; header 1 2 level 1 long repeat; ");
    // With gutter the ranges are tracks; the footer takes the gutter above it.
    auto gutter = resolve(grid({header(cells("a")), text("b"), text("c"), footer(cells("d"))},
                               {named("gutter", pt(1))}));
    ASSERT_TRUE(gutter);
    // Four rows and three gutters make seven tracks, with the rows on tracks 0, 2, 4 and 6. The
    // header takes row track 0 and gutter 1, giving 0 to 2. The footer takes gutter 5 and row
    // track 6, giving 5 to 7.
    EXPECT_EQ(groups_of(*gutter), "header 0 2 level 1 long repeat; footer 5 7 repeat");
    // A header right above the footer keeps the gutter between them.
    auto adjacent =
        resolve(grid({header(cells("ab")), footer(cells("c"))}, {named("gutter", pt(1))}));
    ASSERT_TRUE(adjacent);
    // The header's two rows are tracks 0 and 2, and it also takes gutters 1 and 3. The footer row
    // is track 4 and cannot claim gutter 3 again, so its range starts at 4. If both held that
    // gutter, the two ranges would overlap.
    EXPECT_EQ(groups_of(*adjacent), "header 0 4 level 1 short repeat; footer 4 5 once");
    // Without a body cell the footer is placed once.
    auto no_body = resolve(grid({header(cells("a")), footer(cells("b"))}));
    ASSERT_TRUE(no_body);
    EXPECT_EQ(groups_of(*no_body), "header 0 1 level 1 short repeat; footer 1 2 once");
}

// --- Per-cell settings --------------------------------------------------------------

const Cell& cell_at(const CellGrid& g, std::size_t i) {
    // An index past the end throws from at(), and a slot covered by a spanning cell throws below,
    // so a wrong index in a test fails instead of reading another cell. Indexes count slots for
    // cells and skip gutter tracks.
    const Cell* cell = g.entries.at(i).as_cell();
    if (!cell) throw std::logic_error("not the origin of a cell");
    return *cell;
}

TEST(CellSettings, BreakabilityFromRowsAndGutters) {
    auto rows = [](std::vector<Value> sizes) { return named("rows", ints(std::move(sizes))); };
    // A cell over two rows, built afresh on each call.
    auto span2 = [] { return cell("s", {named("rowspan", Value(int64_t(2)))}); };
    auto mixed =
        resolve(grid({text("a"), text("b"), span2()}, {rows({pt(10), Value(AutoValue{})})}));
    ASSERT_TRUE(mixed);
    // a lies in the 10pt row and cannot break, while b lies in the auto row and can.
    EXPECT_FALSE(cell_at(*mixed, 0).breakable);
    EXPECT_TRUE(cell_at(*mixed, 1).breakable);
    EXPECT_TRUE(cell_at(*mixed, 2).breakable);  // rows 2 and 3 repeat auto
    auto spans = resolve(grid({span2(), text("b")}, {rows({pt(10), Value(AutoValue{})})}));
    ASSERT_TRUE(spans);
    // The span covers a 10pt row and an auto row. One auto row among them is enough to make the
    // cell breakable.
    EXPECT_TRUE(cell_at(*spans, 0).breakable);
    auto fr = resolve(grid(cells("ab"), {rows({Value(Fraction::one())})}));
    ASSERT_TRUE(fr);
    // A fractional row counts as fixed here. The single size given repeats, so row 1 is fractional
    // as well.
    EXPECT_FALSE(cell_at(*fr, 1).breakable);
    // An auto gutter between the rows a cell spans makes it breakable.
    auto gutter = resolve(
        grid({span2(), text("b")}, {rows({pt(10)}), named("row-gutter", Value(AutoValue{}))}));
    ASSERT_TRUE(gutter);
    EXPECT_TRUE(cell_at(*gutter, 0).breakable);
    // Entry 2 is b, below the two rows of the span. Its own row is 10pt and it crosses no gutter,
    // so the auto gutter above it has no effect.
    EXPECT_FALSE(cell_at(*gutter, 2).breakable);
    auto fixed = resolve(grid({cell("a", {named("breakable", Value(true))})}, {rows({pt(10)})}));
    ASSERT_TRUE(fixed);
    // The cell's own setting wins over the fixed 10pt row, which would otherwise make it
    // unbreakable.
    EXPECT_TRUE(cell_at(*fixed, 0).breakable);
    EXPECT_TRUE(cell_elem(cell_at(*fixed, 0)).breakable.get().custom.value());
}

TEST(CellSettings, FillAlignAndInset) {
    // The first cell sets all three properties itself and the second sets none, so one grid shows
    // both the cell's own values and what comes from the grid.
    auto g = resolve(
        grid({cell("a", {named("fill", Value(NoneValue{})),
                         named("align", Value(alignment_value(Alignment::v(VAlignment::Top)))),
                         named("inset", Value(pt(1)))}),
              text("b")},
             {columns(2), named("fill", Value(kRed)),
              named("align", Value(alignment_value(Alignment::h(HAlignment::Center)))),
              named("inset", pt(5))}));
    ASSERT_TRUE(g);
    const Cell& a = cell_at(*g, 0);
    const Cell& b = cell_at(*g, 1);
    // None given on the cell is a choice of its own and blocks the grid's red. Treating it as
    // unset would let the red through.
    EXPECT_FALSE(a.fill);
    ASSERT_TRUE(b.fill);
    EXPECT_TRUE(paints_equal(*b.fill, Paint(kRed)));
    // The rewritten cells show what was resolved, positions included.
    const GridCell& ea = cell_elem(a);
    // Neither cell was given a column, yet both rewritten elements carry the one they were placed
    // in.
    EXPECT_EQ(*ea.x.get().custom, 0u);
    EXPECT_EQ(*cell_elem(b).x.get().custom, 1u);
    // The field holds a custom value whose content is none, so the rewritten cell still tells an
    // explicit none from auto.
    EXPECT_FALSE(ea.fill.get().custom.value().has_value());
    // Alignment is merged by axis: the cell gives top, the grid gives center, and the result holds
    // both. b has no vertical part to add and keeps center alone.
    EXPECT_EQ(*ea.align.get().custom, Alignment::both(HAlignment::Center, VAlignment::Top));
    EXPECT_EQ(*cell_elem(b).align.get().custom, Alignment::h(HAlignment::Center));
    // Inset is taken from the cell where it sets one. a shows its own 1pt and not a sum with the
    // grid's 5pt.
    EXPECT_EQ(ea.inset.get().custom->left->length.abs.to_pt(), 1.0);
    EXPECT_EQ(cell_elem(b).inset.get().custom->top->length.abs.to_pt(), 5.0);

    // Without a grid alignment the cell's own stays, auto included.
    auto unaligned = resolve(grid(cells("a")));
    ASSERT_TRUE(unaligned);
    EXPECT_TRUE(cell_elem(cell_at(*unaligned, 0)).align.get().is_auto());
}

// Left, top, right, bottom.
std::string overridden(const Cell& cell) {
    // One digit for each side in the order of the other stroke texts, so "0100" means that the
    // cell overrode the top alone.
    const Sides<bool>& o = cell.stroke_overridden;
    std::string out;
    for (bool side : {o.left, o.top, o.right, o.bottom}) out += side ? '1' : '0';
    return out;
}

TEST(CellSettings, StrokesResolvedFoldedAndOverridden) {
    Styles ten;
    // At a text size of 10pt the grid's stroke of 1em must come out as 10pt.
    push_style_text_size(ten, TextSize{Length::pt(10)});
    const StyleChain styles = kRoot.chain(ten);
    auto em = resolve(grid(cells("a"), {named("stroke", Value(Length::ems(1)))}), styles);
    ASSERT_TRUE(em);
    const Cell& a = cell_at(*em, 0);
    ASSERT_TRUE(a.stroke.left);
    EXPECT_EQ(a.stroke.left->get()->thickness.custom->to_pt(), 10.0);
    // The stroke comes from the grid, so no side counts as overridden by the cell.
    EXPECT_EQ(overridden(a), "0000");
    const auto& side = cell_elem(a).stroke.get().top;
    ASSERT_TRUE(side && *side);
    EXPECT_EQ((**side)->thickness.custom->abs.to_pt(), 10.0);
    // The stroke written back to the element is already absolute, with 10pt and no em part left.
    // Resolving it again under another text size would not change it.
    EXPECT_TRUE((**side)->thickness.custom->em.is_zero());

    Dictionary top = dictionary_new();
    dictionary_insert(top, SharedString("top"), Value(kRed));
    Dictionary left = dictionary_new();
    dictionary_insert(left, SharedString("left"), Value(NoneValue{}));
    auto own = resolve(grid({cell("a", {named("stroke", Value(std::move(top)))}),
                             cell("b", {named("stroke", Value(std::move(left)))})},
                            {columns(2), named("stroke", pt(1))}));
    ASSERT_TRUE(own);
    const Cell& red = cell_at(*own, 0);
    // Only the top has a stroke of the cell's own. It sets the paint and folds with the grid's
    // stroke, so the result is red and keeps the grid's 1pt.
    EXPECT_EQ(overridden(red), "0100");
    ASSERT_TRUE(red.stroke.top);
    EXPECT_EQ(red.stroke.top->get()->thickness.custom->to_pt(), 1.0);
    EXPECT_TRUE(paints_equal(*red.stroke.top->get()->paint.custom, Paint(kRed)));
    const Cell& open = cell_at(*own, 1);
    // None on the left removes the grid's stroke from that side, while the right side, which the
    // cell does not mention, keeps it.
    EXPECT_FALSE(open.stroke.left);
    ASSERT_TRUE(open.stroke.right);
    // A side set to none is not marked as overridden. The flag asks for a stroke given by the cell
    // and not merely for a key.
    EXPECT_EQ(overridden(open), "0000");
}

// --- Functions, fillers, set rules --------------------------------------------------

int fill_calls = 0;
DiagResult<Value> red_fill(PassContext&, const Context&, Arguments& args) {
    // Counts the calls so a test can tell how many slots the function was asked about.
    ++fill_calls;
    args.items_mut().clear();
    return Value(kRed);
}
DiagResult<Value> fails_at_second_column(PassContext&, const Context&, Arguments& args) {
    ++fill_calls;
    // The first argument is the column index. It has to be read before the arguments are cleared
    // on the next line.
    const bool second = args.items()[0].value.get<int64_t>() == 1;
    args.items_mut().clear();
    if (second)
        return hinted_error_at_span(kFuncSpan, hinted_message_from_text(SharedString("boom")));
    // Columns other than the second get no fill and no error.
    return Value(NoneValue{});
}
// Function values hold a pointer to their record, so the records live at namespace scope and
// outlast every grid built from them.
const NativeFuncRecord kRedFill{.name = "red-fill", .call = &red_fill};
const NativeFuncRecord kFailing{.name = "failing", .call = &fails_at_second_column};
Value func_of(const NativeFuncRecord& record) {
    return Value(Function{FunctionRepr(&record), kFuncSpan});
}

TEST(CellSettings, FunctionsReachFillersAndTheirErrorsEndTheGrid) {
    // The counter is global and other calls may have raised it, so it is reset before each
    // measurement.
    fill_calls = 0;
    auto g = resolve(grid(cells("abcd"), {columns(3), named("rows", Value(int64_t(3))),
                                          named("fill", func_of(kRedFill))}));
    ASSERT_TRUE(g);
    // Three columns by three rows are nine slots. The function runs once for each of the four
    // given cells and once for each of the five fillers.
    EXPECT_EQ(fill_calls, 9);
    EXPECT_EQ(slots_of(*g), "a b c / d _ _ / _ _ _");
    EXPECT_TRUE(cell_at(*g, 8).fill);

    fill_calls = 0;
    auto failed = resolve(grid(cells("ab"), {columns(2), named("fill", func_of(kFailing))}));
    EXPECT_EQ(error_of(failed), "boom");
    // One call for column 0, which succeeds, and one for column 1, which fails and whose error is
    // the result of the whole grid.
    EXPECT_EQ(fill_calls, 2);
}

// A native function is a plain function pointer and cannot capture anything, so the test hands it
// the span through this variable.
NodeSpan failure_span = NodeSpan::detached();
DiagResult<Value> fails_at_failure_span(PassContext&, const Context&, Arguments& args) {
    args.items_mut().clear();
    return hinted_error_at_span(failure_span, hinted_message_from_text(SharedString("fails")));
}
const NativeFuncRecord kFailsThere{.name = "fails-there", .call = &fails_at_failure_span};

// Errors from outside the grid's own source pass on with a "grid" entry.
TEST(CellSettings, ErrorsFromElsewhereGainATraceEntry) {
    // Registers a parsed source with the shared harness so that spans of its nodes can be looked
    // up. It holds two calls, one for the grid and one outside it.
    harness().host.sources.emplace(
        1, syntax::SourceFile(syntax::FileId{1}, SharedString("#grid(a, b) #f(x)")));
    std::vector<const syntax::SyntaxNode*> calls;
    // The lambda receives itself as an argument in order to recurse. It visits a node before its
    // children, so calls are collected in source order: grid first, then f. The pointers stay
    // valid because the harness owns the tree.
    auto collect = [&](auto& self, const syntax::SyntaxNode& node) -> void {
        if (node.kind() == syntax::SyntaxKind::FuncCall) calls.push_back(&node);
        for (const auto& child : node.children()) self(self, child);
    };
    collect(collect, harness().host.sources.at(1).root());
    ASSERT_EQ(calls.size(), 2u);
    auto trace_of_failure_at = [&](NodeSpan span) {
        failure_span = span;
        Content g = grid(cells("a"), {named("fill", func_of(kFailsThere))});
        // Replaces the default span 99 with that of the real grid call, against which the position
        // of the error is judged.
        g.set_span(calls[0]->span());
        auto result = resolve(g);
        EXPECT_FALSE(result);
        // A lambda that returns a value cannot use ASSERT, so an unexpected success is recorded
        // above and yields an empty trace here.
        return result ? SharedVector<std::pair<TraceEntry, NodeSpan>>() : result.error()[0].trace;
    };
    // The last child of the grid call lies within the call's own range, so an error there needs no
    // entry to lead back to the grid.
    EXPECT_TRUE(trace_of_failure_at(calls[0]->children().back().span()).empty());
    auto outside = trace_of_failure_at(calls[1]->span());
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_EQ(outside[0].first.name->str(), "grid");
    // The entry points at the grid call, while the error itself stays at the call outside.
    EXPECT_EQ(outside[0].second, calls[0]->span());
}

TEST(CellSettings, SetRuleSpansDoNotReachFillers) {
    Styles spans;
    // Stands in for a set rule that makes each grid cell two rows tall.
    push_style_property(spans, GridCell::record(), element_field_id<GridCell>("rowspan"),
                        PositiveInt{2});
    auto g = resolve(grid(cells("a"), {columns(2)}), kRoot.chain(spans));
    ASSERT_TRUE(g);
    // a covers both rows of column 0. If the filler beside it had taken the rowspan of 2 as well,
    // the last slot would print as covered instead of as a second filler.
    EXPECT_EQ(slots_of(*g), "a _ / ^ _");
    EXPECT_EQ(cell_at(*g, 0).rowspan, 2u);
    EXPECT_EQ(cell_at(*g, 1).rowspan, 1u);
    EXPECT_EQ(cell_at(*g, 3).rowspan, 1u);
}

// --- Synthesis ----------------------------------------------------------------------

Hash128 hash_of(const Content& c) {
    Hasher128 h;
    hash_content(h, c);
    return h.finish128();
}

TEST(Synthesis, KeepsTheCellGridInACopy) {
    Content original = grid(cells("ab"), {columns(2)});
    // A second handle on the same content. Synthesis runs on this one, and the original shows
    // whether the change leaked to other holders.
    Content shared = original;
    const Hash128 before = hash_of(original);
    // The capability comes back as an untyped pointer, so the cast is right only if the record
    // returns this very type. The comparison below confirms which object it is.
    const auto* synthesis = static_cast<const SynthesizeCapability*>(
        GridElem::record().capability(capability::synthesize));
    ASSERT_EQ(synthesis, &grid_synthesis());
    ASSERT_TRUE(synthesis->synthesize(shared, harness().engine, StyleChain{}));
    ASSERT_NE(grid_kept_cellgrid(shared), nullptr);
    EXPECT_EQ(slots_of(*grid_kept_cellgrid(shared)), "a b");
    EXPECT_EQ(grid_kept_cellgrid(original), nullptr);  // the other holder is untouched
    // The kept cell grid takes part in the content's hash, so content with and without it do not
    // count as equal.
    EXPECT_NE(hash_of(shared), before);
    EXPECT_EQ(hash_of(original), before);

    // A second run resolves afresh and replaces the first result.
    const Content kept = shared;
    const CellGrid* first = grid_kept_cellgrid(kept);
    ASSERT_TRUE(cellgrid_for_grid(shared, harness().engine, StyleChain{}));
    EXPECT_NE(grid_kept_cellgrid(shared), first);
}

TEST(Synthesis, FailureKeepsNoCellGrid) {
    // Two footers make resolution fail after the grid element itself was built without trouble.
    Content g = grid({footer(cells("a")), footer(cells("b"))});
    auto result = cellgrid_for_grid(g, harness().engine, StyleChain{});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error()[0].message.str(), "cannot have more than one footer");
    // The failed run leaves the element without a cell grid, so a later reader does not find a
    // partial result.
    EXPECT_EQ(grid_kept_cellgrid(g), nullptr);
}

}  // namespace
}  // namespace quorel
