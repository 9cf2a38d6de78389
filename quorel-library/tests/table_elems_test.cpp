// The table family: its records, defaults and folded reads through chains,
// the scope and capabilities, and its resolution into the same cell grid a
// grid of the same children gives, with each cell's role kept.
#include "quorel/layout/grid/table_elems.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "call_support.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/syntax/source_file.hpp"
#include "quorel/syntax/syntax_kind.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {
namespace {

using testing::Harness;

// Built on first use and shared by the tests below, so whatever one test adds to it, such as a
// source, stays there for those that run later in the same process.
Harness& harness() {
    static Harness h;
    return h;
}

// A positional argument has no name. The fixed spans differ from those of named arguments and of
// the whole argument list.
ArgumentItem pos(Value value) {
    return ArgumentItem{std::nullopt, std::move(value), NodeSpan{5}, NodeSpan{5}};
}
ArgumentItem named(std::string_view name, Value value) {
    return ArgumentItem{SharedString(name), std::move(value), NodeSpan{6}, NodeSpan{6}};
}
Value pt(double n) {
    return Value(Length::pt(n));
}
// Entries go in one by one in the order given; the pairs are taken by value so that their values
// can be moved out.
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

// Calls the element's own constructor with arguments, as a call in a document would, so defaults
// and casts apply. A failure is recorded with its first message and empty content returned, which
// lets the calling test go on.
Content built(const ElementRecord& record, std::vector<ArgumentItem> items) {
    Arguments args = Arguments::from_items(NodeSpan{9}, SharedVector<ArgumentItem>(items));
    auto result = record.construct(harness().engine, args);
    if (!result) ADD_FAILURE() << result.error()[0].message.str();
    return result ? *result : Content();
}
// Runs a set rule on the element instead of constructing it. The resulting styles take effect only
// once they are chained.
Styles styles_of(const ElementRecord& record, std::vector<ArgumentItem> items) {
    Arguments args = Arguments::from_items(NodeSpan{9}, SharedVector<ArgumentItem>(items));
    auto result = element_set_rule(record, harness().engine, std::move(args));
    if (!result) ADD_FAILURE() << result.error()[0].message.str();
    return result ? *result : Styles();
}
std::string repr_of(const std::optional<Value>& value) {
    // An absent value reads "nothing", which keeps it apart from a present none value, whose text
    // is "none".
    if (!value) return "nothing";
    std::string text(repr_value(*value).view());
    // Joins a multi-line dictionary into one line. The order matters: the closing ",\n)" and the
    // opening "(\n  " go first, because the general "\n  " would otherwise leave a space after the
    // parenthesis. "(\n  left: 1pt,\n  top: 2pt,\n)" becomes "(left: 1pt, top: 2pt)".
    for (std::string_view from : {",\n)", "(\n  ", "\n  "}) {
        std::string_view to = from == ",\n)" ? ")" : from == "(\n  " ? "(" : " ";
        // The inner loop ends because no replacement contains the pattern it replaces.
        for (std::size_t at; (at = text.find(from)) != std::string::npos;)
            text.replace(at, from.size(), to);
    }
    return text;
}
const ElementFieldEntry& field(const ElementRecord& record, std::string_view name) {
    for (const ElementFieldEntry& entry : record.fields)
        if (entry.name == name) return entry;
    // The function returns a reference and has nothing to return for an unknown name, so a
    // misspelt field throws and fails the test.
    throw std::logic_error("no such field");
}

TEST(TableElems, ScopeCapabilitiesAndNewCells) {
    const ElementRecord& table = TableElem::record();
    EXPECT_EQ(table.name, "table");
    EXPECT_EQ(table.fields.size(), 10u);
    const Scope& scope = element_scope(table);
    std::vector<std::string> names;
    for (const auto& entry : scope.entries()) names.push_back(std::string(entry.name.view()));
    // The names are compared as a sequence, so the order in which the scope defines them is
    // checked too.
    EXPECT_EQ(names, (std::vector<std::string>{"cell", "hline", "vline", "header", "footer"}));
    // Marker capabilities hold no behaviour of their own; the three share one object, and its
    // address is what is compared.
    for (CapabilityId id : {capability::tag_bearing, capability::locatable, capability::figurable})
        EXPECT_EQ(table.capability(id), &marker_capability);
    EXPECT_EQ(table.capability(capability::synthesize), &table_synthesis());
    // A null pointer is how a record says that it lacks a capability.
    EXPECT_EQ(table.capability(capability::plain_text), nullptr);
    EXPECT_FALSE(element_has_capability(TableCell::record(), capability::tag_bearing));
    // The name is looked up through a function pointer, which must be known to exist before the
    // call below.
    ASSERT_NE(table.local_name, nullptr);
    EXPECT_EQ(table.local_name("en", std::nullopt).view(), "Table");

    // A constructed cell carries auto as its role and is not repeated; a
    // cell wrapped around plain content sets neither.
    Content cell = built(TableCell::record(), {pos(text("a"))});
    // Being set and being auto are separate states: auto can be stored explicitly, as here, or the
    // field can be left unset, as in the wrapped cell below.
    EXPECT_TRUE(content_as<TableCell>(cell)->kind.is_set());
    EXPECT_TRUE(content_as<TableCell>(cell)->kind.get().is_auto());
    EXPECT_FALSE(content_as<TableCell>(cell)->is_repeated.get());
    Content wrapped = built(table, {pos(text("b"))});
    // Refers into the children held by `wrapped`, which has to stay alive as long as `child` and
    // `made` are used.
    const auto& child = content_as<TableElem>(wrapped)->children[0];
    const TableCell* made = content_as<TableCell>(child.content);
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->kind.is_set());
    EXPECT_FALSE(made->is_repeated.is_set());

    // The debug forms name the role and the summary in their places.
    std::string cell_debug, table_debug;
    debug_content(cell, cell_debug);
    debug_content(wrapped, table_debug);
    EXPECT_NE(cell_debug.find("breakable: None, kind: Some(Auto), is_repeated: Some(false) }"),
              std::string::npos)
        << cell_debug;
    // rfind with start 0 can match at the very beginning only, so this tests a prefix without
    // searching the whole text.
    EXPECT_EQ(table_debug.rfind("TableElem { columns: None", 0), 0u) << table_debug;
    EXPECT_NE(table_debug.find(", summary: None, grid: None }"), std::string::npos) << table_debug;
}

TEST(TableElems, DefaultsAndFoldsThroughChains) {
    const ElementRecord& table = TableElem::record();
    const ElementFieldEntry& inset = field(table, "inset");
    const ElementFieldEntry& stroke = field(table, "stroke");
    StyleChain root;
    // A table with no fields of its own, so that whatever is read from it comes from the styles or
    // the defaults.
    Content bare = built(table, {});
    EXPECT_EQ(repr_of(inset.get_with_styles(bare, root)), "0% + 5pt");
    EXPECT_EQ(repr_of(stroke.get_with_styles(bare, root)), "1pt + black");

    // A set rule's sides fold over the 5pt default; a colour keeps the
    // thickness auto.
    Styles x = styles_of(table, {named("inset", dict({{"x", pt(20)}}))});
    StyleChain x_chain = root.chain(x);
    // `x` fills left and right with 20pt, and the two sides it does not mention keep the default
    // 5pt.
    EXPECT_EQ(repr_of(inset.get_with_styles(bare, x_chain)),
              "(left: 0% + 20pt, top: 0% + 5pt, right: 0% + 20pt, bottom: 0% + 5pt)");
    Styles red = styles_of(table, {named("stroke", Value(kRed))});
    StyleChain red_chain = root.chain(red);
    // Without a thickness of its own the stroke prints as a bare colour; the default "1pt + black"
    // is not merged in.
    EXPECT_EQ(repr_of(stroke.get_with_styles(bare, red_chain)), "rgb(\"#ff0000\")");

    // 10pt, then a function, then a dictionary: the function is dropped; the
    // same dictionary as the table's own under the outer two stands alone.
    Styles ten = styles_of(table, {named("inset", pt(10))});
    // Static because the function value holds its address. It has no `call`, as folding passes the
    // function along without running it.
    static const NativeFuncRecord by_position{.name = "by-position"};
    Styles func = styles_of(
        table, {named("inset", Value(Function{FunctionRepr(&by_position), NodeSpan{7}}))});
    Styles left = styles_of(table, {named("inset", dict({{"left", pt(1)}}))});
    StyleChain c1 = root.chain(ten);
    StyleChain c2 = c1.chain(func);
    StyleChain c3 = c2.chain(left);
    // The innermost dictionary sets the left side, and the other three come from the outermost
    // 10pt, past the function in between.
    EXPECT_EQ(repr_of(inset.get_with_styles(bare, c3)),
              "(left: 0% + 1pt, top: 0% + 10pt, right: 0% + 10pt, bottom: 0% + 10pt)");
    Content own = built(table, {named("inset", dict({{"left", pt(1)}}))});
    // Here the other sides stay out altogether: they are filled neither from the outer 10pt nor
    // from the 5pt default.
    EXPECT_EQ(repr_of(inset.get_with_styles(own, c2)), "(left: 0% + 1pt)");

    // Cell strokes 2pt, none, red from outer to inner: red 2pt everywhere.
    const ElementRecord& cell = TableCell::record();
    Styles two = styles_of(cell, {named("stroke", pt(2))});
    Styles none = styles_of(cell, {named("stroke", Value(NoneValue{}))});
    Styles red_cell = styles_of(cell, {named("stroke", Value(kRed))});
    StyleChain s1 = root.chain(two);
    StyleChain s2 = s1.chain(none);
    StyleChain s3 = s2.chain(red_cell);
    Content plain_cell = built(cell, {pos(text("a"))});
    // The none in the middle does not cut the chain: the innermost colour still finds the 2pt of
    // the outermost rule.
    EXPECT_EQ(repr_of(field(cell, "stroke").get_with_styles(plain_cell, s3)),
              "2pt + rgb(\"#ff0000\")");

    // Line strokes: an inner none stays none; an outer none does not reach in.
    const ElementRecord& hline = TableHLine::record();
    Styles blue_line = styles_of(hline, {named("stroke", Value(kBlue))});
    Styles no_line = styles_of(hline, {named("stroke", Value(NoneValue{}))});
    Content line = built(hline, {});
    StyleChain blue_out = root.chain(blue_line);
    StyleChain blue_none = blue_out.chain(no_line);
    StyleChain none_out = root.chain(no_line);
    StyleChain none_blue = none_out.chain(blue_line);
    // The two chains hold the same rules in opposite order, and the inner one decides in both.
    // This differs from cells, where the outer thickness came through a none.
    EXPECT_EQ(repr_of(field(hline, "stroke").get_with_styles(line, blue_none)), "none");
    EXPECT_EQ(repr_of(field(hline, "stroke").get_with_styles(line, none_blue)), "rgb(\"#0000ff\")");

    // Grid styles never reach a table.
    Styles grid_inset = styles_of(GridElem::record(), {named("inset", pt(1))});
    StyleChain grid_chain = root.chain(grid_inset);
    EXPECT_EQ(repr_of(inset.get_with_styles(bare, grid_chain)), "0% + 5pt");
}

// One family's element records, to build the same children in both.
struct Family {
    // The members are references to the records that the `record()` functions return, so a Family
    // owns nothing.
    const ElementRecord& elem;
    const ElementRecord& cell;
    const ElementRecord& hline;
    const ElementRecord& vline;
    const ElementRecord& header;
    const ElementRecord& footer;
};
// The initialisers must follow the order of the members: element, cell, hline, vline, header,
// footer. They all have the same type, so a swapped pair would still compile.
const Family kGrid{GridElem::record(),  GridCell::record(),   GridHLine::record(),
                   GridVLine::record(), GridHeader::record(), GridFooter::record()};
const Family kTable{TableElem::record(),  TableCell::record(),   TableHLine::record(),
                    TableVLine::record(), TableHeader::record(), TableFooter::record()};

// Builds the same three-column content for either family: a three-cell header, a row of `a` and
// the two-column `b`, then `c` over two rows with `d` beside it, and a footer. Lines, gutter,
// inset and an override of one stroke side are mixed in so that the comparison reaches those parts
// of the resolution too.
Content sample(const Family& f) {
    auto cell = [&](std::string_view body, std::vector<ArgumentItem> args) {
        // The body goes in front of the named arguments as the cell's positional argument.
        args.insert(args.begin(), pos(text(body)));
        return pos(Value(built(f.cell, std::move(args))));
    };
    Content header = built(f.header, {pos(text("h1")), pos(text("h2")), pos(text("h3"))});
    Content footer = built(f.footer, {pos(text("f"))});
    return built(
        f.elem, {named("columns", Value(int64_t{3})), named("inset", pt(2)), named("stroke", pt(1)),
                 named("row-gutter", pt(3)), pos(Value(header)), pos(text("a")),
                 cell("b", {named("colspan", Value(int64_t{2})),
                            named("stroke", dict({{"top", Value(kRed)}}))}),
                 pos(Value(built(f.hline, {}))), cell("c", {named("rowspan", Value(int64_t{2}))}),
                 pos(Value(built(f.vline, {named("x", Value(int64_t{1}))}))), pos(text("d")),
                 pos(Value(footer))});
}

// The cell elements' settled fields, and the grid with the bodies emptied.
std::string settled(CellGrid grid, const ElementRecord& cell_record) {
    // The grid is taken by value because its cell bodies are emptied on the way.
    std::string out;
    for (GridEntry& entry : grid.entries) {
        Cell* cell = std::get_if<Cell>(&entry.entry);
        // Entries that hold something other than a cell have no element whose fields could be
        // printed.
        if (!cell) continue;
        // The settled fields are stored in the cell element that is the body, so they have to be
        // read before the body is replaced.
        for (const ElementFieldEntry& f : cell_record.fields)
            out += std::string(f.name) + "=" + repr_of(f.get(cell->body)) + " ";
        out += "\n";
        // The bodies are table cells in one grid and grid cells in the other. Left in place, they
        // would make the dumps differ even where the layout agrees.
        cell->body = empty_content();
    }
    debug_cellgrid(out, grid);
    return out;
}

TEST(TableResolve, SameCellGridAsAGridApartFromTheRoles) {
    auto grid = grid_to_cellgrid(sample(kGrid), harness().engine, StyleChain{});
    auto table = table_to_cellgrid(sample(kTable), harness().engine, StyleChain{});
    ASSERT_TRUE(grid) << grid.error()[0].message.str();
    ASSERT_TRUE(table) << table.error()[0].message.str();
    // For the texts to match, both cell records must list fields of the same names in the same
    // order. The role does not take part in this comparison; CellsKeepTheirRoles covers it.
    EXPECT_EQ(settled(std::move(*grid), kGrid.cell), settled(std::move(*table), kTable.cell));
}

TEST(TableResolve, CellsKeepTheirRoles) {
    Content given = built(TableCell::record(), {pos(text("g"))});
    // Writes the role straight into the fields. Placing this cell in a header then shows that a
    // role already given is not overwritten.
    content_fields_mut<TableCell>(given).kind.set(Smart<CellRole>::of(CellRole::footer()));
    Content table = built(
        TableElem::record(),
        {named("columns", Value(int64_t{2})),
         pos(Value(built(TableHeader::record(),
                         {named("level", Value(int64_t{2})), pos(text("h")), pos(Value(given))}))),
         pos(text("a")), pos(Value(built(TableFooter::record(), {pos(text("f"))})))});
    auto resolved = table_to_cellgrid(table, harness().engine, StyleChain{});
    ASSERT_TRUE(resolved) << resolved.error()[0].message.str();
    std::string roles;
    for (const GridEntry& entry : resolved->entries) {
        const Cell* cell = entry.as_cell();
        if (!cell) continue;
        const Settable<Smart<CellRole>>& kind = content_as<TableCell>(cell->body)->kind;
        // The unset state has to be tested first; the value is read only when there is one.
        if (!kind.is_set()) {
            roles += "unset ";
        } else if (kind.get().is_auto()) {
            roles += "auto ";
        } else {
            // Indexed by the numeric value of the role's kind, so the names must stand in the
            // order of that enum.
            static constexpr std::string_view names[] = {"none", "header", "footer", "body"};
            roles += std::string(names[static_cast<int>(kind.get().custom->kind)]);
            // The level is added for headers alone, so the header built above with level 2 yields
            // "header2".
            if (kind.get().custom->kind == CellRole::Kind::Header)
                roles += std::to_string(kind.get().custom->level);
            roles += " ";
        }
    }
    // Two columns, read row by row: `h` takes the header's role and the prepared cell keeps its
    // footer role; `a` becomes body and the gap beside it is filled with an auto cell; `f` becomes
    // footer, again followed by an auto filler.
    EXPECT_EQ(roles, "header2 footer body auto footer auto ");
}

TEST(TableResolve, SynthesisKeepsTheCellGridAndAFailureNone) {
    Content table = built(TableElem::record(), {pos(text("a")), pos(text("b"))});
    // Copied before synthesis, so that the check below can show that the kept grid belongs to the
    // synthesized table and does not appear in an earlier copy.
    Content other = table;
    // Capabilities are looked up as untyped pointers, so the cast has to name the type that
    // belongs to the requested id.
    const auto* synthesis = static_cast<const SynthesizeCapability*>(
        TableElem::record().capability(capability::synthesize));
    ASSERT_TRUE(synthesis->synthesize(table, harness().engine, StyleChain{}));
    // Must hold before the next line reads through the pointer.
    ASSERT_NE(table_kept_cellgrid(table), nullptr);
    EXPECT_EQ(table_kept_cellgrid(table)->entries.size(), 2u);
    EXPECT_EQ(table_kept_cellgrid(other), nullptr);

    Content two =
        built(TableElem::record(), {pos(Value(built(TableFooter::record(), {pos(text("a"))}))),
                                    pos(Value(built(TableFooter::record(), {pos(text("b"))})))});
    auto failed = cellgrid_for_table(two, harness().engine, StyleChain{});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error()[0].message.str(), "cannot have more than one footer");
    // After the error nothing is kept, so a failed resolution cannot later be taken for a finished
    // grid.
    EXPECT_EQ(table_kept_cellgrid(two), nullptr);
}

// Shared state between fails_there and the test: the record takes a plain function pointer, which
// cannot capture a span, so the test sets it here before each run.
NodeSpan failure_span = NodeSpan::detached();
DiagResult<Value> fails_there(PassContext&, const Context&, Arguments& args) {
    // Takes all arguments out before failing, so that none is left over from the call.
    args.items_mut().clear();
    return hinted_error_at_span(failure_span, hinted_message_from_text(SharedString("fails")));
}

// An error raised outside the table's own source names the table in its trace.
TEST(TableResolve, ErrorsFromElsewhereNameTheTable) {
    // Gives the harness a real source with two calls, since the test depends on where one span
    // lies relative to another. The source stays in the harness, and with it the nodes that
    // `calls` points to.
    harness().host.sources.emplace(
        2, syntax::SourceFile(syntax::FileId{2}, SharedString("#table(a) #f(x)")));
    std::vector<const syntax::SyntaxNode*> calls;
    // The lambda receives itself as an argument, as it cannot refer to its own name. A node is
    // recorded before its children, so the calls come out in source order: `table(a)` at 0 and
    // `f(x)` at 1.
    auto collect = [&](auto& self, const syntax::SyntaxNode& node) -> void {
        if (node.kind() == syntax::SyntaxKind::FuncCall) calls.push_back(&node);
        for (const auto& child : node.children()) self(self, child);
    };
    collect(collect, harness().host.sources.at(2).root());
    ASSERT_EQ(calls.size(), 2u);
    static const NativeFuncRecord failing{.name = "failing", .call = &fails_there};
    // Sets the place of the error, resolves a table whose fill function fails there, and returns
    // the trace of the first error.
    auto trace_of_failure_at = [&](NodeSpan span) {
        failure_span = span;
        Content table = built(
            TableElem::record(),
            {named("fill", Value(Function{FunctionRepr(&failing), NodeSpan{7}})), pos(text("a"))});
        // The table takes the span of the first call, which is what the position of the error is
        // compared with.
        table.set_span(calls[0]->span());
        auto result = table_to_cellgrid(table, harness().engine, StyleChain{});
        // EXPECT is used because the lambda returns a value, which rules out ASSERT; the fallback
        // on the next line covers an unexpected success.
        EXPECT_FALSE(result);
        return result ? SharedVector<std::pair<TraceEntry, NodeSpan>>() : result.error()[0].trace;
    };
    // The last child of the table call lies inside the call's own range, so the error already
    // points into the table and no trace entry is added.
    EXPECT_TRUE(trace_of_failure_at(calls[0]->children().back().span()).empty());
    // The second call lies outside that range, so exactly one entry naming the table is expected.
    auto outside = trace_of_failure_at(calls[1]->span());
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_EQ(outside[0].first.name->str(), "table");
}

}  // namespace
}  // namespace quorel
