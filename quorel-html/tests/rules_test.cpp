// The native HTML rules as the routine table holds them, and the failures
// the rules report themselves (their output is checked end to end by the
// HTML view's cases).
#include <gtest/gtest.h>

#include <string>

#include "html_test_support.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/html/elements.hpp"
#include "quorel/html/module.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/grid/table_elems.hpp"
#include "quorel/model/bibliography.hpp"
#include "quorel/model/cite.hpp"
#include "quorel/model/figure.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/model/heading.hpp"
#include "quorel/model/link.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/outline.hpp"
#include "quorel/model/quote.hpp"
#include "quorel/model/reference.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/model/title_element.hpp"
#include "quorel/text/case.hpp"
#include "quorel/text/deco.hpp"
#include "quorel/text/raw/raw.hpp"
#include "quorel/text/shift.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/visualize/image/image_elem.hpp"

namespace quorel::html {
namespace {

// Applies the HTML rule of the content's own element, taken from the process-wide table, with an
// empty style chain. A missing rule throws instead of returning an error, so a test that expects a
// failing rule can't pass because no rule was registered. Failures of the rule itself come back in
// the result.
DiagResult<Content> show_html(const Content& content, PassContext& engine) {
    const NativeRule* rule =
        native_rule_lookup(*process_routines().native_rules, Target::Html, &content.element());
    if (!rule) throw std::runtime_error("no HTML rule");
    return apply_native_rule(*rule, content, engine, StyleChain{});
}

// The list is meant to be complete: registering another rule breaks the size check below until its
// element is added here.
TEST(HtmlRules, OneRulePerElementInAFreshMap) {
    const ElementRecord* with_rules[] = {
        &ParElem::record(),           &StrongElem::record(),        &EmphElem::record(),
        &ListElem::record(),          &EnumElem::record(),          &TermsElem::record(),
        &LinkElem::record(),          &DirectLinkElem::record(),    &TitleElem::record(),
        &HeadingElem::record(),       &FigureElem::record(),        &FigureCaptionElem::record(),
        &QuoteElem::record(),         &FootnoteElem::record(),      &FootnoteMarkerElem::record(),
        &FootnoteContainer::record(), &FootnoteEntryElem::record(), &OutlineElem::record(),
        &OutlineEntryElem::record(),  &RefElem::record(),           &CiteGroup::record(),
        &BibliographyElem::record(),  &CslLightElem::record(),      &CslIndentElem::record(),
        &TableElem::record(),         &SubElem::record(),           &SuperElem::record(),
        &UnderlineElem::record(),     &OverlineElem::record(),      &StrikeElem::record(),
        &HighlightElem::record(),     &SmallcapsElem::record(),     &RawElem::record(),
        &RawLineElem::record(),       &BlockElem::record(),         &BoxElem::record(),
        &ImageElem::record()};
    // Starting from an empty map means that the count covers what `register_html_rules` adds and
    // nothing else. With 37 elements listed, the map must hold 38 rules.
    NativeRuleMap map;
    register_html_rules(map);
    EXPECT_EQ(map.size(), std::size(with_rules) + 1);
    for (const ElementRecord* element : with_rules) {
        EXPECT_NE(native_rule_lookup(map, Target::Html, element), nullptr) << element->name;
        // The process map holds them beside the paged rules.
        EXPECT_NE(native_rule_lookup(*process_routines().native_rules, Target::Html, element),
                  nullptr)
            << element->name;
    }
    // This is the one rule beyond the list. It is registered for paged output, and the HTML lookup
    // for the same element must find nothing.
    EXPECT_NE(native_rule_lookup(map, Target::Paged, &FrameElem::record()), nullptr);
    EXPECT_EQ(native_rule_lookup(map, Target::Html, &FrameElem::record()), nullptr);
}

TEST(HtmlRules, MarkersVanishAndRawLinesShowTheirBody) {
    // No introspection data is set up here, so these rules have to work without any.
    PassContext engine{};
    auto marker = show_html(make_content(FootnoteMarkerElem{}), engine);
    ASSERT_TRUE(marker);
    // Vanishing means an empty sequence, not a null result or an error. The cast comes first
    // because it yields null for content of another type.
    EXPECT_TRUE(content_as<SequenceElem>(*marker) &&
                content_as<SequenceElem>(*marker)->children.empty());

    // Text and body differ on purpose: the result "body" shows that the rule outputs the body and
    // ignores the raw text.
    RawLineElem line;
    line.text = SharedString("x");
    line.body = text_content_from_string(SharedString("body"));
    auto shown = show_html(make_content(std::move(line)), engine);
    ASSERT_TRUE(shown);
    EXPECT_EQ(content_plain_text(*shown), "body");
}

TEST(HtmlRules, FailuresTheRulesReport) {
    PassContext engine{};
    // No introspection has given the location an anchor.
    LinkElem link;
    // A location as target sends the rule looking for an anchor; the numbers are arbitrary.
    link.dest = LinkTarget(Location{1, 2});
    link.body = text_content_from_string(SharedString("x"));
    auto linked = show_html(make_content(std::move(link)), engine);
    // The result must be known to be a failure before `error()` is read, so this has to be an
    // ASSERT that ends the test.
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error()[0].message.str(), "failed to determine link anchor");

    BlockElem block;
    // The body is set to a layouter instead of plain content, which is the form that HTML export
    // can't show. Its second member is null, so the test counts on the rule refusing this form
    // before it would use that member.
    block.body.set(BlockBody{SingleLayouter{empty_content(), nullptr}});
    auto blocked = show_html(make_content(std::move(block)), engine);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error()[0].message.str(),
              "blocks with layout routines should not occur in HTML export \u2013 this is a bug");
    // The message has to stand alone, with no hint attached to it.
    EXPECT_TRUE(blocked.error()[0].hints.empty());
}

}  // namespace
}  // namespace quorel::html
