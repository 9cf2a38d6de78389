// The paged rules of lists, term lists and the bibliography, over documents
// compiled to the end: markers and numbers, gaps and indents, hanging
// descriptions, and the bibliography's grid or hanging blocks.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "flow_support.hpp"
#include "quorel/driver/layout_document.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/layout/grid/grid_elems.hpp"
#include "quorel/layout/lists.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/model/bibliography.hpp"
#include "quorel/model/cite.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/pdf/marker_tag.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_run.hpp"
#include "structure_rules_support.hpp"

namespace quorel::layout::test {
namespace {

// --- Lists ----------------------------------------------------------------------

struct PlacedText {
    std::string text;
    double x = 0;
    double y = 0;
};
void collect_texts(const Frame& frame, Point origin, std::vector<PlacedText>& out) {
    for (const FrameItem& item : frame.items()) {
        const Point at{origin.x + item.first.x, origin.y + item.first.y};
        if (const GroupEntry* group = item.second.group()) collect_texts(group->frame, at, out);
        if (const TextRun* run = item.second.text())
            out.push_back({run->text.str(), at.x.to_pt(), at.y.to_pt()});
    }
}
// Every text run of the first page in drawing order.
std::vector<PlacedText> page_texts(const Compiled& doc) {
    std::vector<PlacedText> out;
    if (doc.result.output && !doc.result.output->pages.empty())
        collect_texts(doc.result.output->pages[0].frame, Point{}, out);
    return out;
}
// The texts joined by spaces.
std::string joined(const std::vector<PlacedText>& texts) {
    std::string out;
    for (const PlacedText& t : texts) out += (out.empty() ? "" : " ") + t.text;
    return out;
}
const PlacedText& text_named(const std::vector<PlacedText>& texts, const std::string& name) {
    for (const PlacedText& t : texts)
        if (t.text == name) return t;
    throw std::runtime_error("no text " + name);
}

TEST(ListRules, ListsHaveTheirPagedRules) {
    for (const ElementRecord* kind :
         {&ListElem::record(), &EnumElem::record(), &TermsElem::record()})
        EXPECT_NE(native_rule_lookup(*process_routines().native_rules, Target::Paged, kind),
                  nullptr)
            << kind->name;
}

// The marker and number texts the lists show, in reading order (digits and
// punctuation are runs of their own).
TEST(ListRules, MarkersAndNumbers) {
    const char* kNested = "- a\n  - b\n    - c\n      - d\n";
    struct Case {
        std::string source;
        const char* shown;
    };
    for (const Case& c : std::vector<Case>{
             {kNested, "• a ‣ b – c • d"},
             {std::string("#set list(marker: ([x], [y]))\n") + kNested, "x a y b x c y d"},
             {"#set list(marker: d => str(d))\n- a\n- b\n  - c\n", "0 a 0 b 1 c"},
             {"#enum[a][b][c]", "1 . a 2 . b 3 . c"},
             {"#enum(start: 3)[a][b][c]", "3 . a 4 . b 5 . c"},
             {"2. a\n5. b\n+ c", "2 . a 5 . b 6 . c"},
             {"#enum(reversed: true)[a][b][c]", "3 . a 2 . b 1 . c"},
             {"#enum(reversed: true, start: 1)[a][b][c]", "1 . a 0 . b 0 . c"},
             {"#set enum(numbering: \"1.a)\")\n+ a\n  + b\n  + c\n    + d\n",
              "1 ) a a) b b) c a) d"},
             {"#set enum(numbering: \"1.a)\", full: true)\n+ a\n  + b\n  + c\n",
              "1 ) a 1 .a) b 1 .b) c"},
             {"#set enum(numbering: n => str(n * 10))\n+ a\n+ b", "10 a 20 b"},
             {"#set enum.item(5)\n+ a\n+ b\n7. c", "5 . a 5 . b 7 . c"},
             // An item's own auto continues the count over a set number.
             {"#set enum.item(5)\n+ a\n#enum.item(auto)[b]", "5 . a 6 . b"},
             {"#set enum.item(auto)\n+ a\n+ b", "1 . a 2 . b"},
             {"#enum()", ""},
             {"#list()", ""},
             {"/ T: d\n/ U: e", "T d U e"},
         }) {
        Compiled doc(c.source);
        EXPECT_EQ(joined(page_texts(doc)), c.shown) << c.source;
    }
}

TEST(ListRules, AMarkerFunctionErrorEndsTheLayout) {
    FontedHost host("#set list(marker: d => panic(\"no\"))\n- a\n");
    auto result = compile(host);
    ASSERT_FALSE(result.output.has_value());
    EXPECT_EQ(result.output.error().front().message.str(), "panicked with: \"no\"");
}

// The marker is resolved once for the list, not once per item.
TEST(ListRules, AMarkerFunctionRunsOncePerList) {
    static int calls = 0;
    static const NativeFuncRecord counting{
        .name = "marker",
        .call = [](PassContext&, const Context&, Arguments& args) -> DiagResult<Value> {
            QTRY(expect_positional<Castable<int64_t>>(args, "depth"));
            QTRY(finish_arguments(std::move(args)));
            ++calls;
            return Value(text_content_from_string(SharedString("m")));
        }};
    ListElem list;
    list.marker.set(MarkerSpec{Function{&counting, NodeSpan::detached()}});
    for (const char* body : {"a", "b", "c"})
        list.children.push_back(
            make_content(ListItem{text_content_from_string(SharedString(body))}));
    Compiled doc("");
    calls = 0;
    auto laid = layout_list(make_content(std::move(list)), doc.engine, Locator{}, doc.base(),
                            regions_of({AbsoluteLength::pt(200), AbsoluteLength::pt(200)}, {}));
    ASSERT_TRUE(laid.has_value()) << laid.error().front().message.str();
    EXPECT_EQ(calls, 1);
}

// Rows 0.65em apart when tight, 1.2em when wide; an explicit spacing wins;
// the indents are the widths of the first and third columns.
TEST(ListRules, GapsAndIndents) {
    auto step = [](const std::string& source) {
        Compiled doc(source);
        const auto texts = page_texts(doc);
        return text_named(texts, "b").y - text_named(texts, "a").y;
    };
    const double tight = step("- a\n- b");
    const double wide = step("- a\n\n- b");
    EXPECT_NEAR(wide - tight, (1.2 - 0.65) * 11, 1e-6);
    EXPECT_NEAR(step("#set list(spacing: 2pt)\n- a\n- b") - tight, 2 - 0.65 * 11, 1e-6);
    EXPECT_NEAR(step("#set enum(spacing: 2pt)\n+ a\n\n+ b") - step("+ a\n+ b"), 2 - 0.65 * 11,
                1e-6);

    Compiled doc("#set list(indent: 1em, body-indent: 2em)\n- a\n#list(indent: 0pt)[b]");
    const auto texts = page_texts(doc);
    const PlacedText& marker = texts[0];
    const PlacedText& plain = texts[2];
    EXPECT_NEAR(marker.x - plain.x, 11, 1e-6);
    // The body starts after the marker column and the body indent.
    EXPECT_NEAR(text_named(texts, "a").x - marker.x, text_named(texts, "b").x - plain.x, 1e-6);

    // Numbers align to the end of their column: "9." ends where "10." ends.
    Compiled numbers("#enum(start: 9)[a][b]");
    const auto placed = page_texts(numbers);
    EXPECT_GT(placed[0].x, placed[3].x);
    EXPECT_NEAR(text_named(placed, "a").x, text_named(placed, "b").x, 1e-6);
}

// A term's first line starts at the indent, its description follows the
// separator, and a wrapped description hangs by the hanging indent.
TEST(ListRules, TermListsHangTheirDescriptions) {
    Compiled doc("#set page(width: 80pt, margin: 0pt)\n/ T: d #h(100%) w\n");
    const auto texts = page_texts(doc);
    EXPECT_NEAR(text_named(texts, "T").x, 0, 1e-6);
    EXPECT_NEAR(text_named(texts, "w").x, 22, 1e-6);
    EXPECT_GT(text_named(texts, "w").y, text_named(texts, "T").y);

    Compiled flat(
        "#set page(width: 80pt, margin: 0pt)\n#set terms(hanging-indent: 0pt, "
        "indent: 5pt)\n/ T: d #h(100%) w\n");
    const auto flat_texts = page_texts(flat);
    EXPECT_NEAR(text_named(flat_texts, "T").x, 5, 1e-6);
    EXPECT_NEAR(text_named(flat_texts, "w").x, 5, 1e-6);

    Compiled rtl("#set page(width: 80pt, margin: 0pt)\n#set text(dir: rtl)\n/ T: d\n");
    const auto rtl_texts = page_texts(rtl);
    EXPECT_GT(text_named(rtl_texts, "T").x, 40);
}

// The tight form is preceded by a weak attached spacing of the leading (or
// of `spacing`); the wide form is the block alone.
TEST(ListRules, TightListsArePrecededByAWeakAttachedSpacing) {
    Compiled doc("- a\n- b\n\n#enum(tight: false)[c]\n\n#terms(spacing: 2pt, ([x], [y]))");
    struct Case {
        Content list;
        std::optional<double> gap_pt;  // none: no spacing in front
    };
    const double leading = 0.65 * 11;
    for (const Case& c : {Case{doc.first(ListElem::record()), leading},
                          Case{doc.first(EnumElem::record()), std::nullopt},
                          Case{doc.first(TermsElem::record()), 2.0}}) {
        SCOPED_TRACE(c.list.element().name);
        auto shown = doc.show(c.list, doc.base());
        ASSERT_TRUE(shown.has_value());
        const SequenceElem* sequence = content_as<SequenceElem>(*shown);
        ASSERT_EQ(sequence != nullptr, c.gap_pt.has_value());
        if (!sequence) continue;
        const VElem& v = *content_as<VElem>(sequence->children[0]);
        EXPECT_TRUE(v.weak.get());
        EXPECT_TRUE(v.attach.get());
        const Length amount = v.amount.as_rel()->length;
        EXPECT_NEAR(amount.abs.to_pt() + amount.em.get() * 11, *c.gap_pt, 1e-6);
    }
}

// The reference list: labels and entries in a grid when the style numbers its
// entries, else one block per entry hanging by 1.5em on the start side.
TEST(BibliographyRules, GridOrHangingBlocks) {
    const std::string sources =
        "#let refs = bytes(\"@book{a, author = {Ash, Ann}, title = {Alpha}, year = {2001}}\\n"
        "@book{b, author = {Birch, Ben}, title = {Beta}, year = {2002}}\")\n";
    Compiled numeric(sources + "@a @b\n#bibliography(refs)\n");
    auto shown = numeric.show(numeric.first(BibliographyElem::record()), numeric.base());
    ASSERT_TRUE(shown) << shown.error()[0].message.str();
    const auto& parts = content_as<SequenceElem>(*shown)->children;
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_TRUE(content_is<HeadingElem>(parts[0]));
    const PdfMarkerTag& list = *content_as<PdfMarkerTag>(parts[1]);
    EXPECT_EQ(list.kind, bibliography_marker_kind(true));
    const BlockElem& block = *content_as<BlockElem>(list.body);
    const auto& layouter = std::get<MultiLayouter>(block.body.get()->body);
    const GridElem& grid = *content_as<GridElem>(layouter.captured);
    EXPECT_EQ(grid.children.size(), 4u);
    EXPECT_EQ(grid.columns.get().sizes.size(), 2u);
    EXPECT_TRUE(grid.grid.is_set());  // resolved at once

    Compiled hanging(sources +
                     "@a @b\n#bibliography(refs, title: none, "
                     "style: \"chicago-author-date\")\n");
    const Styles rtl = set_rules("#set text(dir: rtl)\n");
    const StyleChain base = hanging.base();
    auto blocks = hanging.show(hanging.first(BibliographyElem::record()), base.chain(rtl));
    ASSERT_TRUE(blocks) << blocks.error()[0].message.str();
    const PdfMarkerTag& entries = *content_as<PdfMarkerTag>(*blocks);
    EXPECT_EQ(entries.kind, bibliography_marker_kind(false));
    const auto& items = content_as<SequenceElem>(entries.body)->children;
    ASSERT_EQ(items.size(), 2u);
    const BlockElem& entry = *content_as<BlockElem>(items[0]);
    ASSERT_TRUE(entry.inset.is_set());
    EXPECT_FALSE(entry.inset.get().left);
    EXPECT_TRUE(entry.inset.get().right);
    EXPECT_EQ(repr_of(pieces_at(entry.body.get()->content(), 0)), "h(amount: -1.5em)");

    // No citation, no reference: the heading and an empty marked list.
    Compiled empty(sources + "#bibliography(refs)\n");
    auto bare = empty.show(empty.first(BibliographyElem::record()), empty.base());
    ASSERT_TRUE(bare);
    const auto& pieces = content_as<SequenceElem>(*bare)->children;
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(content_as<PdfMarkerTag>(pieces[1])->kind, bibliography_marker_kind(false));
}

TEST(BibliographyRules, DisplayElements) {
    Compiled doc("x");
    CslIndentElem indent;
    indent.body = text_content_from_string(SharedString("i"));
    EXPECT_EQ(doc.shown_repr(make_content(std::move(indent))), "pad(body: [i])");
    CslLightElem light;
    light.body = text_content_from_string(SharedString("l"));
    auto shown = doc.show(make_content(std::move(light)));
    ASSERT_TRUE(shown);
    const StyledElem& styled = *content_as<StyledElem>(*shown);
    EXPECT_EQ(styled.styles.entries.size(), 1u);
}

}  // namespace
}  // namespace quorel::layout::test
