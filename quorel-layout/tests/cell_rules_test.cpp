// The paged rules of grid and table cells: the body padded and aligned by the
// cell's own inset and alignment, else by the innermost ones of the chain.
#include <gtest/gtest.h>

#include <string>

#include "flow_support.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/layout/grid/grid_elems.hpp"
#include "quorel/layout/grid/grid_rules.hpp"
#include "quorel/layout/grid/table_elems.hpp"
#include "quorel/layout/pad_element.hpp"

namespace quorel::layout::test {
namespace {

// The styles of a document made only of set rules.
const Styles& set_rules(const Doc& doc) {
    const StyledElem* styled = content_as<StyledElem>(doc.content);
    EXPECT_NE(styled, nullptr);
    return styled->styles;
}

// What the cell's paged rule shows under two levels of set rules.
Content shown_cell(const Content& element, const std::string& outer, const std::string& inner) {
    Doc outer_doc(outer.empty() ? "#set text(size: 10pt)" : outer);
    Doc inner_doc(inner.empty() ? "#set text(size: 10pt)" : inner);
    StyleChain root;
    StyleChain outer_chain = root.chain(set_rules(outer_doc));
    StyleChain chain = outer_chain.chain(set_rules(inner_doc));
    const NativeRule* rule =
        native_rule_lookup(*process_routines().native_rules, Target::Paged, element.record());
    EXPECT_NE(rule, nullptr);
    PassContext engine;
    auto shown = apply_native_rule(*rule, element, engine, chain);
    EXPECT_TRUE(shown.has_value());
    return *shown;
}

// A pad by its repr on one line; an aligned body by the style it adds.
std::string shown_text(const Content& shown) {
    if (const StyledElem* styled = content_as<StyledElem>(shown)) {
        std::string out = "styled ";
        for (const StyleEntry& entry : styled->styles.entries) debug_style_entry(entry, out);
        return out;
    }
    std::string out;
    for (char c : std::string(repr_content(shown).str()))
        if (c != '\n' && !(c == ' ' && !out.empty() && (out.back() == ' ' || out.back() == '(')))
            out += c;
    return out;
}

TEST(CellRules, OwnValuesWinElseTheInnermostOfTheChain) {
    struct Case {
        const char* cell;
        const char* outer;
        const char* inner;
        const char* shown;  // "body": the body itself
    };
    const Case cases[] = {
        {"E[x]", "", "", "body"},
        // The own auto inset is not padded under an inset set rule.
        {"E(inset: auto)[x]", "#set E(inset: 5pt)", "", "body"},
        {"E[x]", "#set E(inset: 5pt)", "",
         "pad(left: 0% + 5pt, top: 0% + 5pt, right: 0% + 5pt, bottom: 0% + 5pt, body: [x],)"},
        // An inner value giving only the left side replaces the outer one.
        {"E[x]", "#set E(inset: (top: 2pt))", "#set E(inset: (left: 1pt))",
         "pad(left: 0% + 1pt, top: 0% + 0pt, right: 0% + 0pt, bottom: 0% + 0pt, body: [x],)"},
        {"E(inset: (right: 3pt))[x]", "", "#set E(inset: (left: 1pt))",
         "pad(left: 0% + 0pt, top: 0% + 0pt, right: 0% + 3pt, bottom: 0% + 0pt, body: [x],)"},
        {"E[x]", "#set E(align: left)", "#set E(align: right)",
         "styled Set(align.alignment: H(Right))"},
        {"E(align: auto)[x]", "", "#set E(align: right)", "body"},
    };
    for (const char* element : {"grid.cell", "table.cell"}) {
        for (const Case& c : cases) {
            auto fill = [&](std::string text) {
                for (std::size_t at; (at = text.find('E')) != std::string::npos;)
                    text.replace(at, 1, element);
                return text;
            };
            const std::string cell = fill(c.cell);
            SCOPED_TRACE(cell + " under " + fill(c.outer) + " / " + fill(c.inner));
            Content element = code_content(cell);
            Content shown = shown_cell(element, fill(c.outer), fill(c.inner));
            if (std::string(c.shown) == "body") {
                // The body itself, not a copy.
                const Content& body = content_is<GridCell>(element)
                                          ? content_as<GridCell>(element)->body
                                          : content_as<TableCell>(element)->body;
                EXPECT_EQ(shown.header(), body.header()) << repr_content(shown).str();
            } else {
                EXPECT_EQ(shown_text(shown), c.shown);
            }
        }
    }
}

// The chain read on its own: a set rule of one cell element leaves the
// other's inset auto.
TEST(CellRules, InsetReadsOnlyItsOwnElement) {
    Doc doc("#set table.cell(inset: 4pt)");
    StyleChain root;
    StyleChain chain = root.chain(set_rules(doc));
    EXPECT_TRUE(cell_inset_in<GridCell>(chain).is_auto());
    Smart<SidesRel> inset = cell_inset_in<TableCell>(chain);
    ASSERT_FALSE(inset.is_auto());
    EXPECT_EQ(inset.custom->left, Relative::from_length(Length::pt(4)));
}

}  // namespace
}  // namespace quorel::layout::test
