// The grid family's records: field ids, defaults and reads through style
// chains (innermost and folded), materialization, set rules, equality,
// hashing, debug texts, the scope, capabilities and the track builders.
#include "quorel/layout/grid/grid_elems.hpp"
#include "element_args.hpp"
#include "quorel/foundations/pass_context.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {
namespace {

using namespace element_tests;

Value pt(double n) {
    return Value(Length::pt(n));
}
// Takes the pairs by value so that each Value can be moved into the dictionary. Keys go in from
// first to last.
Value dict(std::vector<std::pair<std::string, Value>> pairs) {
    Dictionary d = dictionary_new();
    for (auto& [key, value] : pairs) dictionary_insert(d, SharedString(key), std::move(value));
    return Value(std::move(d));
}
Value text(std::string_view s) {
    return Value(text_content_from_string(SharedString(s)));
}
const Color kRed = Color::rgb(1.0f, 0.0f, 0.0f);
const Color kBlue = Color::rgb(0.0f, 0.0f, 1.0f);

// A construction error is recorded as a non-fatal failure with the text of its first diagnostic,
// and an empty Content is returned, so the calling test runs on and may then report follow-up
// mismatches.
Content built(const ElementRecord& record, Arguments args) {
    auto result = record.construct(no_engine(), args);
    if (!result) ADD_FAILURE() << result.error()[0].message.str();
    return result ? *result : Content();
}
// Runs the record's set rule over the arguments and handles an error as built does: a non-fatal
// failure, then empty Styles. Tests that expect an error call element_set_rule directly instead.
Styles styles_of(const ElementRecord& record, Arguments args) {
    auto result = element_set_rule(record, no_engine(), std::move(args));
    if (!result) ADD_FAILURE() << result.error()[0].message.str();
    return result ? *result : Styles();
}
// The repr on one line.
std::string repr_of(const std::optional<Value>& value) {
    // An absent value prints as "nothing", which keeps it apart from a present none value, whose
    // repr is "none". Many checks below rest on that difference.
    if (!value) return "nothing";
    std::string text(repr_value(*value).view());
    // The order of the patterns matters. "(\n  left: 1pt,\n  top: 2pt,\n)" first loses its
    // trailing comma and line break before the closing parenthesis, then the break after the
    // opening one, and last the break between entries becomes a space: "(left: 1pt, top: 2pt)".
    // With the bare line break handled before the opening one, the result would start with "(
    // left".
    for (std::string_view from : {",\n)", "(\n  ", "\n  "}) {
        std::string_view to = from == ",\n)" ? ")" : from == "(\n  " ? "(" : " ";
        // The search restarts from the beginning after a replacement. It ends because a
        // replacement is shorter than its pattern and never contains it.
        for (std::size_t at; (at = text.find(from)) != std::string::npos;)
            text.replace(at, from.size(), to);
    }
    return text;
}
// Looks a field up by its listed name and returns a reference into the record's own table. An
// unknown name throws, which ends the running test, since there is no entry a reference could
// point to.
const ElementFieldEntry& field(const ElementRecord& record, std::string_view name) {
    for (const ElementFieldEntry& entry : record.fields)
        if (entry.name == name) return entry;
    throw std::logic_error("no such field");
}
std::string debug_of(const Content& content) {
    std::string out;
    debug_content(content, out);
    return out;
}

// Walks a table of records and checks name lookup in both directions: names that must give an id,
// and names that must give none.
TEST(GridElems, RecordsAndFieldIds) {
    struct Row {
        const ElementRecord& record;
        std::string_view name, title, debug_name;
        std::vector<std::pair<std::string_view, std::optional<FieldId>>> ids;
    };
    // An id equals the entry's index in the record's fields, which later tests use directly, as in
    // fields[5] for inset. That is why column-gutter is 3: the shorthand occupies place 2 although
    // its name resolves to nothing. The other nullopt rows are internal slots such as grid and
    // is_repeated, or fields that belong to a sibling kind, such as level on a footer or x on a
    // horizontal line.
    const Row rows[] = {
        {GridElem::record(),
         "grid",
         "Grid",
         "GridElem",
         {{"columns", 0},
          {"rows", 1},
          {"gutter", std::nullopt},
          {"column-gutter", 3},
          {"row-gutter", 4},
          {"inset", 5},
          {"align", 6},
          {"fill", 7},
          {"stroke", 8},
          {"children", 9},
          {"grid", std::nullopt}}},
        {GridCell::record(),
         "cell",
         "Grid Cell",
         "GridCell",
         {{"body", 0},
          {"x", 1},
          {"y", 2},
          {"colspan", 3},
          {"rowspan", 4},
          {"inset", 5},
          {"align", 6},
          {"fill", 7},
          {"stroke", 8},
          {"breakable", 9},
          {"is_repeated", std::nullopt},
          {"is-repeated", std::nullopt}}},
        {GridHeader::record(),
         "header",
         "Grid Header",
         "GridHeader",
         {{"repeat", 0}, {"level", 1}, {"children", 2}}},
        {GridFooter::record(),
         "footer",
         "Grid Footer",
         "GridFooter",
         {{"repeat", 0}, {"children", 1}, {"level", std::nullopt}}},
        {GridHLine::record(),
         "hline",
         "Grid Horizontal Line",
         "GridHLine",
         {{"y", 0}, {"start", 1}, {"end", 2}, {"stroke", 3}, {"position", 4}, {"x", std::nullopt}}},
        {GridVLine::record(),
         "vline",
         "Grid Vertical Line",
         "GridVLine",
         {{"x", 0}, {"start", 1}, {"end", 2}, {"stroke", 3}, {"position", 4}, {"y", std::nullopt}}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.record.name, row.name);
        EXPECT_EQ(row.record.title, row.title);
        EXPECT_EQ(row.record.debug_name, row.debug_name);
        for (const auto& [name, id] : row.ids)
            EXPECT_EQ(row.record.field_id_by_name(name), id) << row.name << "." << name;
    }
    // The shorthand is documented at its place but never stored.
    const ElementFieldEntry& gutter = GridElem::record().fields[2];
    EXPECT_EQ(gutter.name, "gutter");
    EXPECT_FALSE(gutter.settable || gutter.positional || gutter.required);
    EXPECT_EQ(repr_of(gutter.default_value()), "()");
    // A grid built with gutter still reports the shorthand as absent, because the value goes to
    // column-gutter and row-gutter instead.
    Content grid = built(GridElem::record(), args_of({named("gutter", pt(3))}));
    EXPECT_FALSE(gutter.has(grid));
    EXPECT_EQ(repr_of(gutter.get(grid)), "nothing");
    // Entry 9 is children, the field that collects the positional arguments.
    EXPECT_TRUE(GridElem::record().fields[9].required && GridElem::record().fields[9].variadic);
}

TEST(GridElems, ScopeAndCapabilities) {
    const Scope& scope = element_scope(GridElem::record());
    std::vector<std::string> names;
    for (const auto& entry : scope.entries()) names.push_back(std::string(entry.name.view()));
    // Comparing the whole vector fixes the order of the scope entries as well as their names.
    EXPECT_EQ(names, (std::vector<std::string>{"cell", "hline", "vline", "header", "footer"}));
    EXPECT_TRUE(element_has_capability(GridElem::record(), capability::tag_bearing));
    EXPECT_FALSE(element_has_capability(GridElem::record(), capability::locatable));
    EXPECT_FALSE(element_has_capability(GridCell::record(), capability::tag_bearing));
    // The cell record differs from the grid here: it has no local name and its scope is empty.
    EXPECT_EQ(GridCell::record().local_name, nullptr);
    EXPECT_EQ(element_scope(GridCell::record()).size(), 0u);
}

// Reads the same fields three ways: through an empty chain, as the declared default, and from the
// content itself. The first two must agree, while the content must report nothing, so a default is
// never mistaken for a value that was set.
TEST(GridElems, DefaultsOfABareGrid) {
    Content grid = built(GridElem::record(), args_of({}));
    StyleChain none;
    // Indexed by field id. The empty string at 2 is a placeholder for the gutter shorthand, which
    // the loop skips, and the loop stops before children at 9.
    const char* expected[] = {"()", "()", "", "()", "()", "(:)", "auto", "none", "(:)"};
    for (FieldId id = 0; id < 9; ++id) {
        if (id == 2) continue;
        const ElementFieldEntry& entry = GridElem::record().fields[id];
        EXPECT_EQ(repr_of(entry.get_from_styles(none)), expected[id]) << entry.name;
        EXPECT_EQ(repr_of(entry.default_value()), expected[id]) << entry.name;
        EXPECT_EQ(repr_of(entry.get(grid)), "nothing") << entry.name;
        EXPECT_FALSE(entry.has(grid)) << entry.name;
    }
    Content line = built(GridHLine::record(), args_of({}));
    auto line_stroke = field(GridHLine::record(), "stroke").get_with_styles(line, none);
    // An assertion rather than an expectation, because the next lines dereference the stroke.
    ASSERT_TRUE(line_stroke && value_stroke(*line_stroke));
    // The default line stroke is a real stroke whose thickness and paint are both auto, not a none
    // value.
    EXPECT_TRUE(value_stroke(*line_stroke)->thickness.is_auto());
    EXPECT_TRUE(value_stroke(*line_stroke)->paint.is_auto());
    EXPECT_EQ(repr_of(field(GridHLine::record(), "position").get_with_styles(line, none)), "top");
    EXPECT_EQ(repr_of(field(GridVLine::record(), "position").get_from_styles(none)), "start");
    EXPECT_EQ(repr_of(field(GridHLine::record(), "end").get_from_styles(none)), "none");
    EXPECT_EQ(repr_of(field(GridHeader::record(), "level").get_from_styles(none)), "1");
    EXPECT_EQ(repr_of(field(GridFooter::record(), "repeat").get_from_styles(none)), "true");
    EXPECT_EQ(repr_of(field(GridCell::record(), "stroke").get_from_styles(none)), "(:)");
    EXPECT_EQ(repr_of(field(GridCell::record(), "colspan").get_from_styles(none)), "1");
    EXPECT_EQ(repr_of(field(GridCell::record(), "breakable").get_from_styles(none)), "auto");
    // Each line kind has its own default stroke, built once and shared.
    auto hline = grid_hline_default_stroke();
    auto vline = grid_vline_default_stroke();
    // The addresses are compared, not the contents: two calls must hand out one object, while the
    // two line kinds must not share theirs.
    EXPECT_EQ(hline->get(), grid_hline_default_stroke()->get());
    EXPECT_NE(hline->get(), vline->get());
}

// Covers the two ways a field reads through a chain. A folding field merges the partial values of
// the own element and the set rules; an innermost field takes the nearest value whole.
TEST(GridElems, FoldedAndInnermostReadsThroughChains) {
    const ElementRecord& grid = GridElem::record();
    StyleChain root;
    const ElementFieldEntry& inset = grid.fields[5];
    const ElementFieldEntry& stroke = grid.fields[8];

    // Insets fold side by side, the inner set rule over the outer one.
    Styles outer = styles_of(grid, args_of({named("inset", dict({{"x", pt(2)}}))}));
    // The inner rule gives top and the outer one gives x, which stands for left and right. Neither
    // gives bottom, so the merged repr leaves that side out.
    Styles inner = styles_of(grid, args_of({named("inset", dict({{"top", pt(3)}}))}));
    StyleChain outer_chain = root.chain(outer);
    StyleChain both = outer_chain.chain(inner);
    EXPECT_EQ(repr_of(inset.get_from_styles(both)),
              "(left: 0% + 2pt, top: 0% + 3pt, right: 0% + 2pt)");

    // The own value folds over the chain; materializing stores it unfolded.
    Styles five = styles_of(grid, args_of({named("inset", pt(5))}));
    StyleChain five_chain = root.chain(five);
    // The own left of 1pt replaces one side of the chain's 5pt, and the three other sides come
    // from the chain.
    Content own = built(grid, args_of({named("inset", dict({{"left", pt(1)}}))}));
    EXPECT_EQ(repr_of(inset.get_with_styles(own, five_chain)),
              "(left: 0% + 1pt, top: 0% + 5pt, right: 0% + 5pt, bottom: 0% + 5pt)");
    // A second handle, so the element is shared while the next line materializes it.
    Content held = own;
    inset.materialize(own, five_chain);
    EXPECT_EQ(repr_of(inset.get(own)), "(left: 0% + 1pt)");
    // A bare grid takes the chain's value; another holder keeps its element.
    Content bare = built(grid, args_of({}));
    Content other = bare;
    inset.materialize(bare, five_chain);
    EXPECT_EQ(repr_of(inset.get(bare)), "0% + 5pt");
    EXPECT_EQ(repr_of(inset.get(other)), "nothing");
    // The field already holds 5pt from the first chain, so materializing against another chain
    // changes nothing. Without that rule the inner 3pt for top would show up here.
    inset.materialize(bare, both);
    EXPECT_EQ(repr_of(inset.get(bare)), "0% + 5pt");

    // Strokes fold part by part.
    Styles red = styles_of(grid, args_of({named("stroke", Value(kRed))}));
    // The inner rule gives a thickness for the top side and no paint. Folding takes the paint from
    // the outer rule, so top reads 2pt plus red while the other sides stay red without a
    // thickness.
    Styles top = styles_of(grid, args_of({named("stroke", dict({{"top", pt(2)}}))}));
    StyleChain red_chain = root.chain(red);
    StyleChain red_top = red_chain.chain(top);
    Content plain = built(grid, args_of({}));
    EXPECT_EQ(repr_of(stroke.get_with_styles(plain, red_top)),
              "(left: rgb(\"#ff0000\"), top: 2pt + rgb(\"#ff0000\"), right: rgb(\"#ff0000\"), "
              "bottom: rgb(\"#ff0000\"))");

    // Innermost fields stop at the first match: an inner set rule decides.
    Styles three = styles_of(grid, args_of({named("columns", Value(int64_t{3}))}));
    // An integer for columns stands for that many auto tracks. The inner 2 therefore reads as two
    // autos, and the outer 3 adds nothing.
    Styles two = styles_of(grid, args_of({named("columns", Value(int64_t{2}))}));
    StyleChain three_chain = root.chain(three);
    StyleChain three_two = three_chain.chain(two);
    EXPECT_EQ(repr_of(grid.fields[0].get_from_styles(three_two)), "(auto, auto)");

    // Line strokes: the own stroke folds over the set rule's; an own none wins.
    const ElementRecord& hline = GridHLine::record();
    Styles thick = styles_of(hline, args_of({named("stroke", pt(2))}));
    StyleChain thick_chain = root.chain(thick);
    Content blue = built(hline, args_of({named("stroke", Value(kBlue))}));
    // An explicit none counts as a set value. Were it treated as unset, the read would fall
    // through to the set rule's 2pt.
    Content gone = built(hline, args_of({named("stroke", Value(NoneValue{}))}));
    EXPECT_EQ(repr_of(field(hline, "stroke").get_with_styles(blue, thick_chain)),
              "2pt + rgb(\"#0000ff\")");
    EXPECT_EQ(repr_of(field(hline, "stroke").get_with_styles(gone, thick_chain)), "none");

    // A cell's align and inset are innermost: an outer rule's other axis or
    // sides are not kept.
    const ElementRecord& cell = GridCell::record();
    Styles left = styles_of(
        cell, args_of({named(
                  "align", alignment_value(Alignment::both(HAlignment::Left, VAlignment::Top)))}));
    // The inner rule names the horizontal axis alone. The result is plain "center", so the top
    // from the outer rule is gone rather than merged in.
    Styles centred = styles_of(
        cell, args_of({named("align", alignment_value(Alignment::h(HAlignment::Center)))}));
    StyleChain left_chain = root.chain(left);
    StyleChain left_centred = left_chain.chain(centred);
    EXPECT_EQ(repr_of(field(cell, "align").get_from_styles(left_centred)), "center");
    Styles x_inset = styles_of(cell, args_of({named("inset", dict({{"x", pt(1)}}))}));
    StyleChain x_chain = root.chain(x_inset);
    // The own inset gives top alone. If this field folded, left and right of 1pt would also appear
    // from the chain.
    Content top_inset =
        built(cell, args_of({pos(text("a")), named("inset", dict({{"top", pt(4)}}))}));
    EXPECT_EQ(repr_of(field(cell, "inset").get_with_styles(top_inset, x_chain)), "(top: 0% + 4pt)");

    // Styles of another kind never reach the grid, although the field ids agree.
    Styles cell_stroke = styles_of(cell, args_of({named("stroke", Value(kRed))}));
    StyleChain cell_chain = root.chain(cell_stroke);
    EXPECT_EQ(repr_of(stroke.get_with_styles(plain, cell_chain)), "(:)");
    // The same chain does give red to the cell, which shows that the grid's empty result above is
    // not caused by an empty chain.
    EXPECT_EQ(repr_of(field(cell, "stroke").get_from_styles(cell_chain)), "rgb(\"#ff0000\")");
}

// Checks which style entries a set rule produces and in what order, then how it fails.
TEST(GridElems, SetRulesPushInFieldOrder) {
    // Lists the field id of each entry in stored order, with -1 for an entry that is not a
    // property. Duplicates would stay visible.
    auto ids_of = [](const Styles& styles) {
        std::vector<int> ids;
        for (const StyleEntry& entry : styles.entries) {
            const StyleProperty* property = entry.property();
            ids.push_back(property ? property->field : -1);
        }
        return ids;
    };
    EXPECT_EQ(ids_of(styles_of(GridElem::record(), args_of({named("gutter", pt(3))}))),
              (std::vector<int>{3, 4}));
    // The arguments come as stroke, gutter, row-gutter, columns, yet the entries follow the field
    // ids. Giving row-gutter next to gutter still yields a single entry for id 4.
    EXPECT_EQ(ids_of(styles_of(GridElem::record(),
                               args_of({named("stroke", pt(1)), named("gutter", pt(3)),
                                        named("row-gutter", pt(1)), named("columns", pt(2))}))),
              (std::vector<int>{0, 3, 4, 8}));
    // A cell's set rule pushes id 10 even with no arguments. It lies past breakable at 9, the last
    // id a name resolves to.
    EXPECT_EQ(ids_of(styles_of(GridCell::record(), args_of({}))), (std::vector<int>{10}));
    EXPECT_EQ(ids_of(styles_of(GridCell::record(), args_of({named("breakable", Value(true)),
                                                            named("x", Value(int64_t{1}))}))),
              (std::vector<int>{1, 9, 10}));
    EXPECT_EQ(ids_of(styles_of(GridHeader::record(), args_of({named("level", Value(int64_t{2}))}))),
              (std::vector<int>{1}));
    EXPECT_EQ(
        ids_of(styles_of(GridVLine::record(),
                         args_of({named("position", alignment_value(Alignment::h(HAlignment::End))),
                                  named("x", Value(int64_t{0}))}))),
        (std::vector<int>{0, 4}));

    // The first failing cast drops what was read; positional items are left over.
    auto failed =
        element_set_rule(GridElem::record(), no_engine(),
                         args_of({named("columns", pt(1)), named("fill", Value(int64_t{1}))}));
    ASSERT_FALSE(failed);
    // The columns value casts without trouble and is read first, but the integer for fill does
    // not, so the call returns the error and no partial styles.
    EXPECT_EQ(failed.error()[0].message.str(),
              "expected color, gradient, tiling, none, array, or function, found integer");
    // The body cannot be set by a rule, so the positional item stays unread. A leftover positional
    // gives the bare message, while a leftover named argument, as with the footer below, also
    // gives its name.
    auto positional = element_set_rule(GridCell::record(), no_engine(), args_of({pos(text("a"))}));
    ASSERT_FALSE(positional);
    EXPECT_EQ(positional.error()[0].message.str(), "unexpected argument");
    auto level = element_set_rule(GridFooter::record(), no_engine(),
                                  args_of({named("level", Value(int64_t{2}))}));
    ASSERT_FALSE(level);
    EXPECT_EQ(level.error()[0].message.str(), "unexpected argument: level");
}

TEST(GridElems, ConstructionOrderAndChildren) {
    // The first failing named argument ends construction, also when a later
    // one would fail too; failing children are all reported.
    Arguments header_args =
        args_of({named("level", Value(1.5)), named("repeat", Value(int64_t{1}))});
    // Both arguments are wrong and level is written first, yet the error is about repeat. Fields
    // are read in id order, repeat at 0 before level at 1, and the first failure stops the
    // reading.
    auto first = GridHeader::record().construct(no_engine(), header_args);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().size(), 1u);
    EXPECT_EQ(first.error()[0].message.str(), "expected boolean, found integer");

    // Every occurrence of a name is cast: the last one wins, a failing one ends it.
    struct Twice {
        Value first, second;
        const char* expected;
    };
    // In the third row the last value alone would be valid, but the string before it is cast as
    // well and its error is returned.
    for (const Twice& row : {Twice{Value(int64_t{1}), Value(int64_t{2}), "2"},
                             Twice{Value(int64_t{1}), Value(SharedString("a")),
                                   "expected integer or auto, found string"},
                             Twice{Value(SharedString("a")), Value(int64_t{1}),
                                   "expected integer or auto, found string"}}) {
        Arguments twice = args_of({named("y", row.first), named("y", row.second)});
        auto line = GridHLine::record().construct(no_engine(), twice);
        EXPECT_EQ(line ? repr_of(field(GridHLine::record(), "y").get(*line))
                       : line.error()[0].message.str(),
                  row.expected);
    }

    Arguments children = args_of({pos(Value(int64_t{1})), pos(text("a")), pos(Value(2.5))});
    // The integer and the float both fail while the text between them passes, so there are exactly
    // two errors, in argument order.
    auto bad = GridElem::record().construct(no_engine(), children);
    ASSERT_FALSE(bad);
    ASSERT_EQ(bad.error().size(), 2u);
    EXPECT_EQ(bad.error()[0].message.str(), "expected content, found integer");
    EXPECT_EQ(bad.error()[1].message.str(), "expected content, found float");

    // Plain content becomes a new cell with the content's span; a cell stays.
    Content body = text_content_from_string(SharedString("a")).spanned(NodeSpan{77});
    Content cell = built(GridCell::record(), args_of({pos(text("b"))}));
    Content grid = built(GridElem::record(), args_of({pos(Value(body)), pos(Value(cell))}));
    // A reference into the grid's element, valid while grid is alive and unchanged.
    const GridElem& fields = *content_as<GridElem>(grid);
    ASSERT_EQ(fields.children.size(), 2u);
    const GridChildInput& wrapped = fields.children[0];
    EXPECT_EQ(wrapped.kind, GridChildInput::Kind::Item);
    EXPECT_EQ(wrapped.item, GridItemInput::Kind::Cell);
    EXPECT_EQ(wrapped.content.span(), NodeSpan{77});
    // A cell made by wrapping has its optional fields unset, is_repeated included. That is how it
    // differs from a cell built through the cell constructor, which stores false.
    EXPECT_EQ(debug_of(wrapped.content),
              "GridCell { body: TextElem { text: \"a\" }, x: None, y: None, colspan: None, "
              "rowspan: None, inset: None, "
              "align: None, fill: None, stroke: None, breakable: None, is_repeated: None }");
    EXPECT_EQ(fields.children[1].content.header(), cell.header());
    // A constructed cell is not repeated.
    EXPECT_NE(debug_of(cell).find("is_repeated: Some(false) }"), std::string::npos);
}

// Pins down what makes two grids equal, and uses the debug text to show which values were stored
// and in what order.
TEST(GridElems, EqualityHashAndDebug) {
    const ElementRecord& grid = GridElem::record();
    Content unset = built(grid, args_of({}));
    // Unset columns and an explicit empty array both read as "()" through an empty chain, yet the
    // contents differ, because equality looks at whether the field was set.
    Content empty = built(grid, args_of({named("columns", Value(Array()))}));
    EXPECT_FALSE(content_eq(unset, empty));
    // After construction the shorthand leaves no trace: gutter of 2pt stores the same two fields
    // as writing both out.
    Content by_gutter = built(grid, args_of({named("gutter", pt(2))}));
    Content by_both =
        built(grid, args_of({named("column-gutter", pt(2)), named("row-gutter", pt(2))}));
    EXPECT_TRUE(content_eq(by_gutter, by_both));
    EXPECT_EQ(content_field_hash(by_gutter), content_field_hash(by_both));
    Content header = built(GridHeader::record(), args_of({pos(text("a"))}));
    // Both grids hold the same text, once inside a header and once inside a cell, so the kind of
    // child must count in equality and in the hash.
    Content with_header = built(grid, args_of({pos(Value(header))}));
    Content with_cell = built(grid, args_of({pos(text("a"))}));
    EXPECT_FALSE(content_eq(with_header, with_cell));
    EXPECT_NE(content_field_hash(with_header), content_field_hash(with_cell));

    std::string debug = debug_of(by_gutter);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    EXPECT_EQ(debug.rfind("GridElem { columns: None, rows: None, column_gutter: Some(", 0), 0u)
        << debug;
    EXPECT_TRUE(debug.ends_with(", children: [], grid: None }")) << debug;
    // Equal positions mean that the long text begins exactly at the first "children: ", which is
    // the grid's own list and not the one nested in the header.
    EXPECT_EQ(debug_of(with_header)
                  .find("children: [Header(GridHeader { repeat: None, level: "
                        "None, children: [Cell(GridCell { body: TextElem { text: \"a\" }"),
              debug_of(with_header).find("children: "));

    // The resolved cell grid takes part in the hash and is printed last.
    Content resolved = unset;
    std::vector<Cell> cells;
    cells.push_back(cell_from_body(text_content_from_string(SharedString("x"))));
    // The element is still shared with unset at this point. Writing through the mutable access
    // must detach it first, or both handles would change and the hashes below would be equal.
    content_fields_mut<GridElem>(resolved).grid.set(
        Rc<CellGrid>::make(cellgrid_from_cells({}, {}, {}, {}, std::move(cells))));
    EXPECT_NE(content_field_hash(resolved), content_field_hash(unset));
    EXPECT_NE(debug_of(resolved).find(
                  "grid: Some(CellGrid { entries: [Cell { body: TextElem { text: \"x\" }"),
              std::string::npos)
        << debug_of(resolved);
    // A grid without children reads as an empty array and not as "nothing", unlike the optional
    // fields of the same bare grid.
    EXPECT_EQ(repr_of(grid.fields[9].get(unset)), "()");

    const ElementRecord& hline = GridHLine::record();
    EXPECT_EQ(debug_of(built(
                  hline,
                  args_of({named("y", Value(int64_t{2})),
                           named("position", alignment_value(Alignment::v(VAlignment::Bottom)))}))),
              "GridHLine { y: Some(Custom(2)), start: None, end: None, stroke: None, position: "
              "Some(Bottom) }");
}

TEST(GridElems, CountsReadBackAsNumbers) {
    // Counts past the largest integer read as floats; a 32-bit level at its top.
    GridHLine line;
    // This is 9223372036854775808, one more than a signed 64-bit integer can hold. The field is
    // set on the struct directly because an int64_t argument could not carry it.
    line.start.set(uint64_t{1} << 63);
    line.y.set(Smart<uint64_t>::of(5));
    Content content = make_content(std::move(line));
    EXPECT_EQ(repr_of(field(GridHLine::record(), "start").get(content)), "9.223372036854776e18");
    EXPECT_EQ(repr_of(field(GridHLine::record(), "y").get(content)), "5");
    // The top of the 32-bit range, 2 to the power of 32 minus 1, still reads back as an integer.
    Content header =
        built(GridHeader::record(), args_of({named("level", Value(int64_t{4294967295}))}));
    EXPECT_EQ(repr_of(field(GridHeader::record(), "level").get(header)), "4294967295");

    struct Row {
        int64_t value;
        const char* expected;
    };
    // The rows sit on both edges of the accepted range: 0 is refused with the same message as a
    // negative number, 1 and 4294967295 pass, and 4294967296 is one too many.
    for (const Row& row :
         {Row{0, "number must be positive"}, Row{-3, "number must be positive"}, Row{1, "1"},
          Row{4294967295, "4294967295"}, Row{4294967296, "number too large"}}) {
        auto cast = cast_positive_u32(Value(row.value));
        EXPECT_EQ(cast ? std::to_string(*cast) : cast.error()[0].str(), row.expected);
    }
    // A string of digits is not parsed as a number; the cast fails on its type.
    EXPECT_EQ(cast_positive_u32(Value(SharedString("1"))).error()[0].str(),
              "expected integer, found string");
}

TEST(GridElems, TrackBuildersCopyASharedGrid) {
    Content grid = built(GridElem::record(), args_of({pos(text("a"))}));
    // Keeps a second owner of the element, so the builders below cannot change it in place even
    // though grid is moved into the first one.
    Content held = grid;
    TrackSizings two;
    two.sizes = {SizeSpec::automatic(), SizeSpec::automatic()};
    Content wide = grid_with_columns(std::move(grid), two);
    // Passing empty sizings still sets the field. It reads back from the content as "()", where an
    // untouched field would read as "nothing".
    wide = grid_with_column_gutter(std::move(wide), TrackSizings{});
    wide = grid_with_row_gutter(std::move(wide), two);
    EXPECT_EQ(repr_of(GridElem::record().fields[0].get(wide)), "(auto, auto)");
    EXPECT_EQ(repr_of(GridElem::record().fields[3].get(wide)), "()");
    EXPECT_EQ(repr_of(GridElem::record().fields[4].get(wide)), "(auto, auto)");
    // The other owner still has no columns, so the builders worked on a copy.
    EXPECT_EQ(repr_of(GridElem::record().fields[0].get(held)), "nothing");
}

}  // namespace
}  // namespace quorel
