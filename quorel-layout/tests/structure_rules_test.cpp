// The paged rules of headings, the title, quotes, footnotes and links, over
// documents compiled to the end: the elements come from the final index, so
// that counters and destinations are those of the finished document.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "flow/fields.hpp"
#include "layout_test_support.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/layout/flow/fragment.hpp"
#include "quorel/layout/pad_element.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/model/quote.hpp"
#include "quorel/model/title_element.hpp"
#include "quorel/pdf/marker_tag.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/text/shift.hpp"
#include "quorel/text/text_elements.hpp"
#include "structure_rules_support.hpp"

namespace quorel::layout::test {
namespace {

// Checks only that a rule is registered for each kind, with the same lookup that Compiled::show
// relies on. The expectation does not stop the loop, so one run names every kind without a rule.
TEST(StructureRules, EveryStructureElementHasAPagedRule) {
    for (const ElementRecord* kind :
         {&HeadingElem::record(), &TitleElem::record(), &QuoteElem::record(),
          &FootnoteElem::record(), &FootnoteEntryElem::record(), &LinkElem::record(),
          &LinkMarkerElem::record(), &DirectLinkElem::record()})
        EXPECT_NE(native_rule_lookup(*process_routines().native_rules, Target::Paged, kind),
                  nullptr)
            << kind->name;
}

// The headings' numbers: measured for the hanging indent only when the line
// starts at the left and nothing fixes the indent.
TEST(StructureRules, HeadingsHangAfterTheirNumber) {
    // The four headings, in index order: a numbered one with the indent left open, one without a
    // number, a numbered one with the indent fixed at zero, and one without a number but with an
    // indent of 2em.
    Compiled doc(
        "#set heading(numbering: \"1.\")\n= Intro\n#heading(numbering: none)[Plain]\n"
        "#heading(hanging-indent: 0pt)[Zero]\n#heading(numbering: none, hanging-indent: 2em)[Two]");
    std::vector<Content> headings = doc.all(HeadingElem::record());
    ASSERT_EQ(headings.size(), 4u);

    auto shown = doc.show(headings[0], doc.base());
    ASSERT_TRUE(shown.has_value());
    const BlockElem& block = *content_as<BlockElem>(*shown);
    ASSERT_TRUE(block.inset.is_set());
    // Only the left side may be set. The hanging indent is an inset of the whole block, and the
    // first line is pulled back out of it further down.
    const SidesRel& inset = block.inset.get();
    ASSERT_TRUE(inset.left.has_value());
    EXPECT_FALSE(inset.top || inset.right || inset.bottom);
    // Lays out the number by itself in an unbounded region, under the same styles the rule was
    // given, to get its natural width. The expected indent is then computed here instead of being
    // fixed to the metrics of one font.
    const Frame number =
        *layout_frame(doc.engine, text_content_from_string(SharedString("1.")), Locator{},
                      doc.base(), LayoutRegion{{AbsoluteLength::inf(), AbsoluteLength::inf()}});
    ASSERT_GT(number.width().to_pt(), 0.0);
    const double indent = inset.left->length.abs.to_pt();
    // The indent is the number's width plus the gap of 0.3em, which at a text size of 11pt is
    // 3.3pt.
    EXPECT_NEAR(indent, number.width().to_pt() + 0.3 * 11, 1e-6);
    const Content& body = block.body.get()->content();
    ASSERT_EQ(content_as<SequenceElem>(body)->children.size(), 4u);
    // The negative space undoes the inset for the first line, so the number starts at the block's
    // original edge and later lines align with the text after it. Both amounts must cancel out
    // exactly, and unlike the gap after the number this space is not weak.
    const HElem& back = *content_as<HElem>(pieces_at(body, 0));
    EXPECT_NEAR(back.amount.as_rel()->length.abs.to_pt(), -indent, 1e-6);
    EXPECT_FALSE(back.weak.is_set());
    EXPECT_EQ(repr_of(pieces_at(body, 1)), "[1.]");
    EXPECT_EQ(repr_of(pieces_at(body, 2)), "h(amount: 0.3em, weak: true)");
    EXPECT_EQ(repr_of(pieces_at(body, 3)), "[Intro]");

    // Each of these moves the start of the line away from the left, which turns off the measured
    // indent.
    const Styles centred = set_rules("#set align(center)");
    const Styles rtl = set_rules("#set text(dir: rtl)");
    const StyleChain base = doc.base();
    struct Case {
        std::size_t heading;
        const Styles* styles;
        const char* shown;
    };
    // Heading 0 loses its inset when centred or set right to left. Heading 2 shows "2." because
    // the one before it has no number and does not count, and its fixed zero indent leaves neither
    // inset nor negative space. Heading 3 turns 2em into 22pt even without a number, and from
    // right to left the same inset moves to the right side.
    for (const Case& c : {
             Case{0, &centred,
                  "block(body: sequence([1.], h(amount: 0.3em, weak: true), [Intro]))"},
             Case{0, &rtl, "block(body: sequence([1.], h(amount: 0.3em, weak: true), [Intro]))"},
             Case{1, nullptr, "block(body: [Plain])"},
             Case{2, nullptr, "block(body: sequence([2.], h(amount: 0.3em, weak: true), [Zero]))"},
             Case{3, nullptr,
                  "block(inset: (left: 0% + 22pt), body: sequence(h(amount: -22pt), [Two]))"},
             Case{3, &rtl,
                  "block(inset: (right: 0% + 22pt), body: sequence(h(amount: -22pt), [Two]))"},
         }) {
        // The case's styles go on top of the document's base, and a null pointer means the base
        // alone.
        const StyleChain chain = c.styles ? base.chain(*c.styles) : base;
        EXPECT_EQ(doc.shown_repr(headings[c.heading], chain), c.shown) << c.heading;
    }
}

TEST(StructureRules, TitlesShowTheDocumentTitleInABlock) {
    Compiled doc("#set document(title: [T])\n#title()\n#title[Own]");
    std::vector<Content> titles = doc.all(TitleElem::record());
    ASSERT_EQ(titles.size(), 2u);
    // Without a body of its own, the document's title in the chain.
    const Styles titled = set_rules("#set document(title: [T])");
    // An empty chain, so the title shown below can only come from the set rule put on top of it.
    const StyleChain root;
    EXPECT_EQ(doc.shown_repr(titles[0], root.chain(titled)), "block(body: [T])");
    EXPECT_EQ(doc.shown_repr(titles[1]), "block(body: [Own])");
    // The compiled document does set a title, but this call passes no styles. The rule reads the
    // title from the chain alone and therefore reports an error.
    EXPECT_EQ(doc.shown_repr(code_content("title()")), "error: document title was not set");
}

TEST(StructureRules, QuotesTakeMarksOrStandApart) {
    Compiled doc(
        "#quote[a]\n#quote(block: true)[b]\n"
        "#quote(block: true, quotes: true, attribution: [A])[c]\n"
        "#quote(attribution: [Who])[d]\n");
    // In index order: a plain inline quote, a plain block quote, a block quote with marks and
    // attribution, and an inline quote with attribution.
    std::vector<Content> quotes = doc.all(QuoteElem::record());
    ASSERT_EQ(quotes.size(), 4u);
    // The expected form of a quote with marks, where X stands for the body. The weak spaces of
    // zero width lie between the body and the marks on both sides.
    const char* marked =
        "sequence([“], sequence(h(amount: 0pt, weak: true), [X], h(amount: 0pt, "
        "weak: true)), [”])";
    auto with_body = [&](const char* letter) {
        std::string text = marked;
        text.replace(text.find('X'), 1, letter);
        return text;
    };
    // Inline: marks against the body, one nesting level deeper; an
    // attribution given as content is not shown.
    for (std::size_t i : {0u, 3u}) {
        auto shown = doc.show(quotes[i]);
        ASSERT_TRUE(shown.has_value());
        // The marked quote comes wrapped in styles, and these carry the raised nesting level for
        // whatever is inside. The level is read back from them over an empty chain.
        const StyledElem* styled = content_as<StyledElem>(*shown);
        ASSERT_NE(styled, nullptr);
        EXPECT_EQ(repr_of(styled->child), with_body(i == 0 ? "a" : "d"));
        const StyleChain root;
        EXPECT_EQ(quote_nesting_level(root.chain(styled->styles)), 1u);
    }
    // A block quote: no marks unless asked, padded, the attribution under it
    // in a block at the end of the line.
    EXPECT_EQ(doc.shown_repr(quotes[1]), "pad(body: block(body: [b]))");
    auto shown = doc.show(quotes[2]);
    ASSERT_TRUE(shown.has_value());
    const PadElem& pad = *content_as<PadElem>(*shown);
    // The rule sets none of the padding's sides itself.
    EXPECT_FALSE(pad.left.is_set() || pad.top.is_set() || pad.right.is_set() ||
                 pad.bottom.is_set());
    const Content& parts = pad.body;
    // Three parts in a fixed order: the quoted block, the weak gap, then the attribution. Later
    // checks reach the attribution by its index 2.
    ASSERT_EQ(content_as<SequenceElem>(parts)->children.size(), 3u);
    const BlockElem& quoted = *content_as<BlockElem>(pieces_at(parts, 0));
    EXPECT_EQ(repr_of(content_as<StyledElem>(quoted.body.get()->content())->child), with_body("c"));
    // The inner block keeps the quote's source position.
    EXPECT_EQ(pieces_at(parts, 0).span(), quotes[2].span());
    EXPECT_EQ(repr_of(pieces_at(parts, 1)), "v(amount: 0.9em, weak: true)");
    // The alignment is not a field of the attribution's block but a style around it, so it has to
    // be resolved through a chain before it can be compared.
    const StyledElem& aligned = *content_as<StyledElem>(pieces_at(parts, 2));
    EXPECT_EQ(repr_of(aligned.child), "block(body: sequence([—], [ ], [A]))");
    const StyleChain root;
    EXPECT_EQ(fields::flow_alignment(root.chain(aligned.styles)).x, FixedAlignment::End);

    // An inline quote with a label attribution is followed by a space and a
    // citation of the label; block quotes cite it in the attribution line.
    auto inline_cited = doc.show(code_content("quote(attribution: <who>)[x]"));
    // This quote is evaluated on its own and was never in the index, which is enough here because
    // the rule asks for no location.
    ASSERT_TRUE(inline_cited.has_value());
    const auto& after = content_as<SequenceElem>(*inline_cited)->children;
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(repr_of(after[1]), "[ ]");
    EXPECT_EQ(repr_of(after[2]), "cite(key: <who>)");
    auto cited = doc.show(code_content("quote(block: true, attribution: <who>)[x]"));
    ASSERT_TRUE(cited.has_value());
    const Content& line = pieces_at(content_as<PadElem>(*cited)->body, 2);
    EXPECT_EQ(repr_of(content_as<StyledElem>(line)->child),
              "block(body: sequence([—], [ ], cite(key: <who>)))");
}

// The marker of a footnote: the shared weak space, then a label marker around
// the linked superscript number. What it links to, its alternative text and
// its number.
struct Marker {
    // On a mismatch this holds the name of the layer that was not found, in place of the
    // alternative text.
    std::string alt;
    std::string number;
    std::optional<LinkTarget> target;
};
// Peels the marker layer by layer: sequence, label tag, styles, link marker, superscript. The
// first layer that does not fit ends the walk with its name in alt, so a failing comparison in the
// test prints where the structure broke off.
Marker marker_of(const Content& shown) {
    const SequenceElem* pieces = content_as<SequenceElem>(shown);
    if (!pieces || pieces->children.size() != 2) return {"not two pieces", "", {}};
    // Compares headers and not values, so the space has to be the shared element itself and not
    // merely an equal one.
    EXPECT_EQ(pieces->children[0].header(), HElem::shared().header());
    const PdfMarkerTag* tag = content_as<PdfMarkerTag>(pieces->children[1]);
    if (!tag || tag->kind != PdfMarkerTagKind::Label) return {"no label marker", "", {}};
    const StyledElem* styled = content_as<StyledElem>(tag->body);
    if (!styled) return {"not styled", "", {}};
    const LinkMarkerElem* link = content_as<LinkMarkerElem>(styled->child);
    if (!link || !link->alt.is_set()) return {"no link marker", "", {}};
    const SuperElem* script = content_as<SuperElem>(link->body);
    if (!script) return {"no superscript", "", {}};
    const StyleChain root;
    // The destination is not stored in the link marker. It is a style on the wrapper around it,
    // hence the lookup through the chain.
    return {link->alt.get().str(), content_plain_text(script->body),
            active_link_target(root.chain(styled->styles))};
}

TEST(StructureRules, FootnoteMarkersLinkToTheirEntries) {
    // The third footnote refers to the second by its label. It is located as a note of its own,
    // but it has no text and takes over the other's number and entry.
    Compiled doc("Word #footnote[Note] and #footnote[Other] <n> again#footnote(<n>)");
    std::vector<Content> notes = doc.all(FootnoteElem::record());
    ASSERT_EQ(notes.size(), 3u);
    const Styles german = set_rules("#set text(lang: \"de\")");
    const StyleChain root;
    struct Case {
        std::size_t note;
        const Styles* styles;
        const char* alt;
        std::size_t target;
    };
    // The target is an index into the notes. Note 2 expects number 2 and target 1, the same as the
    // note it refers to. The German case runs note 0 again with only the language changed, so the
    // word differs while number and target stay.
    for (const Case& c : {Case{0, nullptr, "Footnote 1", 0}, Case{1, nullptr, "Footnote 2", 1},
                          Case{2, nullptr, "Footnote 2", 1}, Case{0, &german, "Fußnote 1", 0}}) {
        SCOPED_TRACE(c.note);
        auto shown = doc.show(notes[c.note], c.styles ? root.chain(*c.styles) : root);
        ASSERT_TRUE(shown.has_value());
        Marker marker = marker_of(*shown);
        EXPECT_EQ(marker.alt, c.alt);
        // Takes the expected number from the last character of the alternative text, which works
        // for numbers of a single digit.
        EXPECT_EQ(marker.number, std::string(c.alt).substr(std::string(c.alt).size() - 1));
        ASSERT_TRUE(marker.target.has_value());
        // The marker does not link to the note itself but to a location derived from it with 1,
        // the place of its entry. For a reference the derivation starts from the note that was
        // referred to.
        EXPECT_EQ(std::get<Location>(*marker.target),
                  location_derive(*content_location(notes[c.target]), 1));
    }
    // The entry: the indent, the number linked back to the note, a weak
    // hair space and the note's body.
    FootnoteEntryElem entry;
    // The entry is built by hand around the located second note, so its number and its link must
    // both come from that note.
    entry.note = notes[1];
    auto listed = doc.show(make_content(std::move(entry)));
    ASSERT_TRUE(listed.has_value());
    const Content& line = *listed;
    ASSERT_EQ(content_as<SequenceElem>(line)->children.size(), 4u);
    EXPECT_EQ(repr_of(pieces_at(line, 0)), "h(amount: 1em)");
    const PdfMarkerTag& number = *content_as<PdfMarkerTag>(pieces_at(line, 1));
    EXPECT_EQ(number.kind, PdfMarkerTagKind::Label);
    // The number is still an unresolved direct link at this stage. Its own rule has to run before
    // there is a marker and a target to look at.
    ASSERT_TRUE(content_is<DirectLinkElem>(number.body));
    EXPECT_EQ(repr_of(pieces_at(line, 2)), "h(amount: 0.05em, weak: true)");
    EXPECT_EQ(repr_of(pieces_at(line, 3)), "[Other]");
    // The direct link's own rule links its body to the note.
    auto back = doc.show(number.body);
    ASSERT_TRUE(back.has_value());
    const StyledElem& styled = *content_as<StyledElem>(*back);
    EXPECT_EQ(content_as<LinkMarkerElem>(styled.child)->alt.get().str(), "2");
    // The way back leads to the note's own location, while the marker above leads to the derived
    // one. The two links must not be mixed up.
    EXPECT_EQ(std::get<Location>(*active_link_target(root.chain(styled.styles))),
              *content_location(notes[1]));

    // A footnote that realization never located has no entry to link to.
    EXPECT_EQ(doc.shown_repr(code_content("footnote[x]")), "error: footnote must have a location");
}

TEST(StructureRules, LinksCarryADescriptionOfWhereTheyLead) {
    // One link for each kind of destination, with near misses among the addresses. The order
    // matters, as the table below is matched by position.
    Compiled doc(
        "#set heading(numbering: \"1.a.\")\n= One\n== Sub <sub>\n"
        "#heading(numbering: none)[Plain] <plain>\n#metadata(1) <data>\n"
        "#link(\"mailto:ann@example.com\")\n#link(\"tel:123\")\n#link(\"Mailto:x\")\n"
        "#link(\"tel\")\n#link(\"mailto:\")\n#link(\"https://example.com\")[site]\n"
        "#link((page: 1, x: 0pt, y: 0pt))[top]\n#link(<sub>)[a]\n#link(<plain>)[b]\n"
        "#link(<data>)[c]\n");
    std::vector<Content> links = doc.all(LinkElem::record());
    // Each pair is the alternative text and the shown body. A prefix counts only in lower case and
    // with its colon, so "Mailto:x" and "tel" stay as they are, while "mailto:" alone leaves an
    // empty address. A numbered heading gives its number without the final dot, "1.a." becoming
    // "1.a". One without a number adds its page, and an element that is no heading gives the page
    // alone.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Email ann@example.com", "[ann@example.com]"},
        {"Telephone 123", "[123]"},
        {"Mailto:x", "[Mailto:x]"},
        {"tel", "[tel]"},
        {"Email ", "[]"},
        {"https://example.com", "[site]"},
        {"page 1", "[top]"},
        {"Section 1.a", "[a]"},
        {"Section, page 1", "[b]"},
        {"page 1", "[c]"},
    };
    ASSERT_EQ(links.size(), expected.size());
    // Targets are resolved over an empty chain, so one found below can only come from the styles
    // the rule itself put around the marker.
    const StyleChain root;
    for (std::size_t i = 0; i < links.size(); ++i) {
        SCOPED_TRACE(i);
        auto shown = doc.show(links[i]);
        ASSERT_TRUE(shown.has_value()) << shown.error()[0].message.str();
        const StyledElem& styled = *content_as<StyledElem>(*shown);
        const LinkMarkerElem& marker = *content_as<LinkMarkerElem>(styled.child);
        EXPECT_EQ(marker.alt.get().str(), expected[i].first);
        EXPECT_EQ(repr_of(marker.body), expected[i].second);
        // The marker stands where the link stood.
        EXPECT_EQ(styled.child.span(), links[i].span());
        EXPECT_TRUE(active_link_target(root.chain(styled.styles)).has_value());
    }
    // A marker shows its body.
    auto body = doc.show(content_as<StyledElem>(*doc.show(links[5]))->child);
    // Link 5 is the one with a body of its own. Showing its marker gives back that body without
    // the alternative text.
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(repr_of(*body), "[site]");
}

}  // namespace
}  // namespace quorel::layout::test
