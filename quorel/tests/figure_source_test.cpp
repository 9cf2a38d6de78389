// Figures, captions and references as documents make them: the casts of
// their arguments, and over whole compilations the numbers captions show and
// what references display, read against the last pass's introspection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiled_document.hpp"
#include "quorel/driver/layout_document.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/model/cite.hpp"
#include "quorel/model/figure.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/model/heading.hpp"
#include "quorel/model/link.hpp"
#include "quorel/model/numbering.hpp"
#include "quorel/model/reference.hpp"
#include "quorel/model/referenceable.hpp"
#include "quorel/query/metadata.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/utils/tracked.hpp"
#include "source_eval.hpp"

namespace quorel {
namespace {

using source_test::Errors;
using source_test::run_table;

// Runs small expressions and whole documents through the evaluator and compares what figures,
// captions and references come out as. Expressions are checked against a table of printed values
// or errors. Documents are compiled first; their elements are then fetched with `all` and handed,
// with the compilation's own engine, to `show_figure_caption` or `show_reference`, so that numbers
// and labels resolve against that compilation. `pieces` flattens the shown content into fragments,
// which lets the tests see where one part ends and the next begins. Two tests also build a bare
// pass context, to show what happens with no compilation behind it.
TEST(FigureSource, Arguments) {
    // The same alignment can pass one cast and fail another: `horizon` is a valid figure placement
    // but not a valid caption position. A combined alignment is reported with its horizontal part
    // first, so `top + left` appears in the message as `left + top`.
    run_table({
        {"figure(placement: left)[x]", "error: expected `top`, `horizon`, or `bottom`, found left"},
        {"figure(placement: top + left)[x]",
         "error: expected `top`, `horizon`, or `bottom`, found left + top"},
        {"figure(placement: 1)[x]", "error: expected alignment, auto, or none, found integer"},
        {"figure(placement: horizon)[x].placement", "horizon"},
        {"figure(scope: \"page\")[x]", "error: expected \"column\" or \"parent\""},
        {"figure(kind: 5)[x]", "error: expected function, string, or auto, found integer"},
        {"figure(kind: x => x)[x]", "error: expected element"},
        {"figure(kind: table)[x].kind", "table"},
        {"figure(kind: \"atom\")[x].kind", "\"atom\""},
        {"figure(caption: 1)[x]", "error: expected content or none, found integer"},
        {"figure(supplement: 1)[x]",
         "error: expected content, function, none, or auto, found integer"},
        {"figure(numbering: \"x\")[x]", "error: invalid numbering pattern"},
        {"figure()", "error: missing argument: body"},
        {"figure.caption(position: horizon)[x]",
         "error: expected `top` or `bottom`, found horizon"},
        {"figure.caption(position: top + left)[x]",
         "error: expected `top` or `bottom`, found left + top"},
        {"figure.caption(separator: 1)[x]", "error: expected content or auto, found integer"},
        {"figure.caption()", "error: missing argument: body"},
        {"ref(5)", "error: expected label, found integer"},
        {"ref(<a>, form: \"x\")", "error: expected \"normal\" or \"page\""},
        {"ref(<a>, supplement: 1)",
         "error: expected content, function, none, or auto, found integer"},
        {"ref()", "error: missing argument: target"},
        // Plain content becomes the body of a new caption; a caption stays as it is.
        {"figure(caption: \"c\")[x].caption", "caption(body: [c])"},
        {"figure(caption: figure.caption(position: top)[c])[x].caption.position", "top"},
        {"figure(caption: [c], kind: image, gap: 1em)[x].fields()",
         "(\n  body: [x],\n  caption: caption(body: [c]),\n  kind: image,\n  gap: 1em,\n)"},
        {"ref(<a>, supplement: \"s\", form: \"page\").fields()",
         "(target: <a>, supplement: [s], form: \"page\")"},
        {"(figure[x].has(\"kind\"), figure[x].has(\"counter\"))", "(false, false)"},
        // Reference markup: bracketed content is the supplement.
        {"[@a[Ch]].supplement", "[Ch]"},
        {"([@a].target, [@a].has(\"supplement\"))", "(<a>, false)"},
    });
    // The hint is part of the expected text here, so this case asks for the mode that appends it
    // after ` | `. Naming a positional argument has its own message and is not reported as a
    // missing body.
    EXPECT_EQ(source_test::eval_code("figure(body: [x])", Errors::first_with_hints),
              "error: the argument `body` is positional | try removing `body:`");
}

using source_test::Compiled;

// The pieces of content as their plain texts, sequences flattened.
std::vector<std::string> pieces(const Content& content) {
    // The result is flat however deep the nesting: a sequence holding "Figure", a no-break space
    // and "1" gives three entries, also when it sits inside another sequence.
    std::vector<std::string> out;
    if (const SequenceElem* sequence = content_as<SequenceElem>(content)) {
        // Children are visited in order and each recursive result is appended, so reading order is
        // kept. An empty sequence adds nothing at all.
        for (const Content& child : sequence->children)
            for (std::string& piece : pieces(child)) out.push_back(std::move(piece));
        return out;
    }
    // Anything that is not a sequence gives exactly one piece, even if its plain text is empty, so
    // an unexpected empty element still changes the comparison.
    out.push_back(content_plain_text(content));
    return out;
}

using Pieces = std::vector<std::string>;

// Gives one entry for each captioned figure, in the order `all` returns them.
std::vector<Pieces> shown_captions(const std::string& source) {
    // Each call is a compilation of its own, so figure counters start afresh for every source.
    Compiled doc(source);
    std::vector<Pieces> out;
    for (const Content& figure : doc.all(FigureElem::record())) {
        // The figure's field wraps an optional caption: `get` reads the field, and the inner
        // optional tells whether there is a caption.
        const std::optional<Content>& caption =
            content_as<FigureElem>(figure)->caption.get().caption;
        // A figure without a caption adds no entry, so expected lists count captioned figures
        // only.
        if (!caption) continue;
        // The style chain passed here is empty. A language set in the source therefore has to
        // reach the caption through the compiled element or the engine, not through this argument.
        auto shown = show_figure_caption(*caption, doc.engine, StyleChain{});
        // An ASSERT macro needs a function returning void, so this one records the failure and
        // goes on; the next line then keeps the failed result from being dereferenced.
        EXPECT_TRUE(shown) << source;
        if (shown) out.push_back(pieces(*shown));
    }
    return out;
}

// A full caption reads supplement, no-break space, number, separator, body. When supplement or
// numbering is `none`, the separator goes as well and only the body is left.
TEST(FigureSource, CaptionsShowSupplementNumberSeparatorAndBody) {
    // One row may hold several figures: the outer vector has an entry per caption, the inner one
    // the pieces of that caption. In the last row the images take 1, 2 and 3 although two tables
    // stand between the second and the third, because the tables advance a different counter.
    struct Row {
        const char* source;
        std::vector<Pieces> expected;
    };
    const Row rows[] = {
        {"#figure(caption: [A glacier])[x]", {{"Figure", "\u00A0", "1", ": ", "A glacier"}}},
        {"#set text(lang: \"fr\")\n#figure(caption: [B])[x]",
         {{"Fig.", "\u00A0", "1", ".\u00A0\u2013 ", "B"}}},
        {"#set text(lang: \"ru\")\n#figure(caption: [B])[x]", {{"Рис.", "\u00A0", "1", ". ", "B"}}},
        // Only the language decides the separator.
        {"#set text(lang: \"fr\", region: \"CA\")\n#figure(caption: [B])[x]",
         {{"Fig.", "\u00A0", "1", ".\u00A0\u2013 ", "B"}}},
        {"#set text(lang: \"de\")\n#figure(caption: [B])[x]",
         {{"Abbildung", "\u00A0", "1", ": ", "B"}}},
        {"#set text(lang: \"zh\")\n#figure(caption: [B])[x]",
         {{"图", "\u00A0", "1", "\u2003", "B"}}},
        {"#figure(caption: [B], supplement: none)[x]", {{"B"}}},
        {"#figure(caption: [B], numbering: none)[x]", {{"B"}}},
        // A name kind with the empty supplement shows the number without a space.
        {"#figure(caption: [B], kind: \"atom\", supplement: [])[x]", {{"1", ": ", "B"}}},
        // The set separator wins over every language's; kinds count apart.
        {"#set figure.caption(separator: [ --- ])\n#figure(caption: [A])[x]\n"
         "#set text(lang: \"fr\")\n#figure(caption: [B])[#table[t]]\n#figure(caption: [C])[y]",
         {{"Figure", "\u00A0", "1", " ", "\u2014", " ", "A"},
          {"Tableau", "\u00A0", "1", " ", "\u2014", " ", "B"},
          {"Fig.", "\u00A0", "2", " ", "\u2014", " ", "C"}}},
        // Each figure counts with a selector of its own kind, made where it
        // stands: those of one kind count together, and the tables after
        // two images count from 1.
        {"#figure(caption: [A])[x]\n#figure(caption: [B])[y]\n#figure(caption: [T])[#table[t]]\n"
         "#figure(caption: [U])[#table[u]]\n#figure(caption: [C])[z]",
         {{"Figure", "\u00A0", "1", ": ", "A"},
          {"Figure", "\u00A0", "2", ": ", "B"},
          {"Table", "\u00A0", "1", ": ", "T"},
          {"Table", "\u00A0", "2", ": ", "U"},
          {"Figure", "\u00A0", "3", ": ", "C"}}},
    };
    // The source is streamed into the failure message, since the row's position in the table would
    // not be reported otherwise.
    for (const Row& row : rows) EXPECT_EQ(shown_captions(row.source), row.expected) << row.source;
}

TEST(FigureSource, ACaptionOutsideAFigureShowsItsBody) {
    // The context keeps pointers to the host and the sink, so both are declared before it and
    // outlive it.
    eval::StandInHost host{"", "test.qrl", default_library()};
    DiagnosticSink sink;
    PassContext engine{.routines = &process_routines(), .host = &host, .sink = &sink};
    // Only the body is filled in. The caption never went through a figure, so there is no
    // supplement, number or separator to show, and the body has to come out alone rather than as
    // an error.
    FigureCaptionElem fields;
    fields.body = text_content_from_string(SharedString("Lone"));
    auto shown = show_figure_caption(make_content(std::move(fields)), engine, StyleChain{});
    ASSERT_TRUE(shown);
    EXPECT_EQ(pieces(*shown), Pieces{"Lone"});
}

// The first figure has a caption and default numbering; the second has no caption, no numbering
// and no supplement. Each query below is put to one or both, to show which answers depend on those
// fields.
TEST(FigureSource, RealizedFiguresAnswerReferencesAndTheOutline) {
    Compiled doc(
        "#figure(caption: [Cap])[#image(bytes(\"<svg xmlns='http://www.w3.org/2000/svg' "
        "width='1' height='1'/>\"))]\n#figure(numbering: none, kind: \"atom\", "
        "supplement: none)[x]\n");
    auto figures = doc.all(FigureElem::record());
    // The checks below index both figures, so a wrong count has to stop the test here.
    ASSERT_EQ(figures.size(), 2u);
    // The cast is unchecked: the type named here must be the one that belongs to the
    // `outline_source` tag. The null check after it covers an element that lacks the capability.
    const auto* outline = static_cast<const OutlineSourceCapability*>(
        FigureElem::record().capability(capability::outline_source));
    ASSERT_NE(outline, nullptr);
    // The number is supplied by the caller, not read from the counter. Both figures are given the
    // same "1", so the difference between the two prefixes comes from the supplement alone:
    // without one, neither the name nor the space appears.
    const Content numbers = text_content_from_string(SharedString("1"));
    EXPECT_EQ(pieces(outline->prefix(figures[0], numbers)), (Pieces{"Figure", "\u00A0", "1"}));
    EXPECT_EQ(pieces(outline->prefix(figures[1], numbers)), Pieces{"1"});
    EXPECT_EQ(content_plain_text(outline->body(figures[0])), "Cap");
    EXPECT_TRUE(outline->outlined(figures[0]));
    // Neither captioned nor numbered: left out of outlines, and counts nothing.
    EXPECT_FALSE(outline->outlined(figures[1]));
    EXPECT_FALSE(outline->numbering(figures[1]));
    EXPECT_FALSE(figure_counter_update(figures[1]));
    // An ASSERT is enough here because only the presence of an update matters: the captioned
    // figure kept its default numbering, so it has to advance its counter.
    ASSERT_TRUE(figure_counter_update(figures[0]));
    // With no styles given, the separator is the one that the plain English caption shows in the
    // table above.
    EXPECT_EQ(content_plain_text(resolve_figure_separator(figures[0], StyleChain{})), ": ");
}

TEST(FigureSource, ASupplementFunctionSeesTheFirstElementOfTheKind) {
    // `word` answers with a letter for the kind of element it is handed, and `?` for anything
    // unexpected, so the supplement's text reveals which element the function received.
    Compiled doc(
        "#let word = it => if it.func() == table [T] else if it.func() == block [B] else [?]\n"
        "#figure(supplement: word)[#block(table[t]) #table[u]]\n"
        "#figure(supplement: word, kind: \"atom\")[#block[x]]\n");
    auto figures = doc.all(FigureElem::record());
    ASSERT_EQ(figures.size(), 2u);
    const auto* referenceable = static_cast<const ReferenceableCapability*>(
        FigureElem::record().capability(capability::referenceable));
    // No kind is given and the body contains tables, so the function receives a table and not the
    // block that comes first in the body.
    EXPECT_EQ(content_plain_text(referenceable->supplement(figures[0])), "T");
    // A string kind names no element function to search for; here the function is handed the block
    // from the body.
    EXPECT_EQ(content_plain_text(referenceable->supplement(figures[1])), "B");
}

// A recognisable value put on hand-made references, so that a test can compare bits and tell which
// part of the shown content took over the span.
constexpr NodeSpan reference_span{(uint64_t{1} << 48) | 7};

// A reference to `target` as markup makes it, shown against the document.
std::string shown_reference(Compiled& doc, std::string_view target,
                            std::optional<SupplementValue> supplement = std::nullopt,
                            std::optional<ReferenceForm> form = std::nullopt,
                            Content* out = nullptr) {
    // Every outcome is turned into one string: a link as bracketed pieces plus its alternative
    // text, other content after "not a link: ", a failure as "error: " with its hints. A test can
    // then compare any result with a single literal.
    RefElem fields;
    fields.target = Label{InternedName::intern(target)};
    // An omitted argument leaves the field unset, which is not the same as setting it to none: the
    // heading labelled `s` shows `[Section]` before its number in the first case and the bare
    // number in the second.
    if (supplement) fields.supplement = *supplement;
    if (form) fields.form = *form;
    Content reference = make_content(std::move(fields));
    reference.set_span(reference_span);
    auto shown = show_reference(reference, doc.engine, StyleChain{});
    if (!shown) {
        // Only the first diagnostic is turned into text, followed by each of its hints after ` |
        // `.
        std::string text = "error: " + shown.error()[0].message.str();
        for (const SharedString& hint : shown.error()[0].hints) text += " | " + hint.str();
        return text;
    }
    // Filled before the link check, so the caller also gets content that is not a link, as the
    // footnote case needs. On an error it is left untouched.
    if (out) *out = *shown;
    const DirectLinkElem* link = content_as<DirectLinkElem>(*shown);
    if (!link) return "not a link: " + content_plain_text(*shown);
    std::string text;
    // The brackets keep piece boundaries visible; without them a no-break space merged into the
    // supplement would look the same as one standing as its own piece.
    for (const std::string& piece : pieces(link->body)) text += "[" + piece + "]";
    return text + " alt \"" + link->alt.get().str() + "\"";
}

// Wraps the text as the content alternative of a supplement, as opposed to a function or an
// explicit none.
SupplementValue fixed(std::string_view text) {
    return SupplementValue::of(ContentOrFunction(text_content_from_string(SharedString(text))));
}

TEST(ReferenceSource, NumbersSupplementsAndLinks) {
    // One document carries a label for each outcome. The headings number as A 1, B 2, C 2.1, D
    // 2.2, E 2.2.1 and F 2.3, so `<s>` must read 2.3. The pattern `1.1.` ends in a dot, which
    // references leave out.
    Compiled doc(
        "#set heading(numbering: \"1.1.\")\n= A\n= B\n== C\n== D\n=== E\n== F <s>\n"
        "#figure(caption: [Cap])[x] <f>\n#quote[q] <q>\n#raw(\"r\", block: true) <r>\n"
        "#heading(numbering: none)[U] <u>\n#image(bytes(\"<svg xmlns='http://www.w3.org/2000/svg' "
        "width='1' height='1'/>\")) <i>\n#footnote(numbering: \"*\")[N] <n>\n"
        "#[= Dup <d>]\n#[= Dup <d>]\n#show math.equation: it => it.body\n$ x $ <e>\n");
    Content shown;
    EXPECT_EQ(shown_reference(doc, "s", std::nullopt, std::nullopt, &shown),
              "[Section][\u00A0][2.3] alt \"Section 2.3\"");
    // F is the sixth heading in document order, hence index 5; the headings after it do not shift
    // that.
    const auto heading = doc.all(HeadingElem::record())[5];
    EXPECT_EQ(content_as<DirectLinkElem>(shown)->loc, *content_location(heading));
    // The link has no span of its own; its body takes the reference's.
    EXPECT_TRUE(shown.span().is_detached());
    EXPECT_EQ(content_as<DirectLinkElem>(shown)->body.span().bits, reference_span.bits);
    // The body loses both the supplement and the no-break space. The alternative text still puts
    // its plain space before the number.
    EXPECT_EQ(shown_reference(doc, "s", SupplementValue::of(std::nullopt)), "[2.3] alt \" 2.3\"");
    EXPECT_EQ(shown_reference(doc, "s", fixed("Chapter")),
              "[Chapter][\u00A0][2.3] alt \"Chapter 2.3\"");
    // The figure counter is independent of the headings before it, so the first figure is 1.
    EXPECT_EQ(shown_reference(doc, "f"), "[Figure][\u00A0][1] alt \"Figure 1\"");
    EXPECT_EQ(shown_reference(doc, "nope"), "error: label `<nope>` does not exist in the document");
    // The label stands on two headings, so there is no single target to choose, and the lookup
    // fails before any numbering is considered.
    EXPECT_EQ(shown_reference(doc, "d"),
              "error: label `<d>` occurs multiple times in the document");
    // A quote gets the bare refusal, while raw and image below get the advice to use a figure.
    EXPECT_EQ(shown_reference(doc, "q"), "error: cannot reference quote");
    EXPECT_EQ(shown_reference(doc, "r"),
              "error: cannot reference raw directly, try putting it into a figure");
    EXPECT_EQ(shown_reference(doc, "i"),
              "error: cannot reference image directly, try putting it into a figure");
    EXPECT_EQ(
        shown_reference(doc, "u"),
        "error: cannot reference heading without numbering | you can enable heading numbering "
        "with `#set heading(numbering: \"1.\")`");
    EXPECT_EQ(
        shown_reference(doc, "e"),
        "error: cannot reference equation without numbering | you can enable equation numbering "
        "with `#set math.equation(numbering: \"1.\")`");
    // This heading resolves in the normal form above. The page form needs page numbering instead,
    // which the document does not set.
    EXPECT_EQ(shown_reference(doc, "s", std::nullopt, ReferenceForm::page),
              "error: cannot reference without page numbering | you can enable page numbering with "
              "`#set page(numbering: \"1\")`");

    // A labelled footnote: a new footnote of the label, with the note's own numbering.
    Content note;
    // A footnote has no plain text of its own here, so nothing follows the prefix; the checks
    // below look at the element itself.
    EXPECT_EQ(shown_reference(doc, "n", std::nullopt, std::nullopt, &note), "not a link: ");
    const FootnoteElem* again = content_as<FootnoteElem>(note);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(footnote_is_reference(*again));
    // Whether the field is set is checked first, so the `*` read below is known to be a value
    // carried over from the labelled note and not a default.
    ASSERT_TRUE(again->numbering.is_set());
    EXPECT_EQ(repr_value(numbering_to_value(again->numbering.get())).str(), "\"*\"");
}

// Counters keyed by an element count their own updates: the page's and the
// headings' updates are both `counter-update` elements, told apart by the
// element function of their key, and each place reads the updates of its
// counter before it.
TEST(FigureSource, CountersOfTwoElementsCountTheirOwnUpdates) {
    Compiled doc(
        "#counter(page).update(5)\n#counter(page).update(7)\n"
        "#context metadata((counter(heading).get(), counter(page).get()))\n"
        "#counter(heading).update(3)\n"
        "#context metadata((counter(heading).get(), counter(page).get()))\n"
        "#counter(page).update(9)\n#counter(heading).update(4)\n"
        "#context metadata((counter(heading).get(), counter(page).get()))\n");
    std::vector<std::string> values;
    // Each `context` block leaves one metadata element holding a pair, heading counter first and
    // page counter second, so the list has one string per reading place.
    for (const Content& kept : doc.all(MetadataElem::record()))
        values.push_back(repr_value(content_as<MetadataElem>(kept)->value.value).str());
    // At the first place the page was updated to 5 and then 7, and the headings not at all, giving
    // 0 and 7. If the two keys were mixed up, the heading would read 7 there.
    EXPECT_EQ(values, (std::vector<std::string>{"((0,), (7,))", "((3,), (7,))", "((4,), (9,))"}));
}

TEST(ReferenceSource, PageReferencesAndFunctionSupplements) {
    Compiled doc("#set page(numbering: \"1\")\n#set heading(numbering: \"1.\")\n= A <a>\n");
    // The page form brings its own supplement, `page`, in place of the heading's `Section`.
    EXPECT_EQ(shown_reference(doc, "a", std::nullopt, ReferenceForm::page),
              "[page][\u00A0][1] alt \"page 1\"");
    // A function supplement receives the referenced heading.
    Compiled with_function(
        "#set heading(numbering: \"1.\")\n= Alpha <a>\n#metadata(it => it.body)\n");
    // Metadata serves as a way to get a function out of the compiled source, so that it can be
    // passed to the reference by hand.
    auto kept = with_function.all(MetadataElem::record());
    ASSERT_EQ(kept.size(), 1u);
    const Function* function = content_as<MetadataElem>(kept[0])->value.value.get_if<Function>();
    ASSERT_NE(function, nullptr);
    // The function returns the heading's body, so `Alpha` takes the place of the supplement, while
    // the space and the number are added as usual.
    EXPECT_EQ(
        shown_reference(with_function, "a", SupplementValue::of(ContentOrFunction(*function))),
        "[Alpha][\u00A0][1] alt \"Alpha 1\"");
}

TEST(ReferenceSource, SynthesisFindsTheElementFromTheSecondPassOn) {
    // The two references differ only in the supplement: content for the first, a function for the
    // second.
    Compiled doc(
        "#set heading(numbering: \"1.\")\n= A <a>\n#ref(<a>, supplement: [S])\n"
        "#ref(<a>, supplement: it => [F])\n");
    auto refs = doc.all(RefElem::record());
    ASSERT_EQ(refs.size(), 2u);
    const RefElem& fixed_ref = *content_as<RefElem>(refs[0]);
    // There are two levels to check: the field has to be set, and the optional inside it has to
    // hold an element.
    ASSERT_TRUE(fixed_ref.element.is_set() && fixed_ref.element.get());
    EXPECT_TRUE(content_is<HeadingElem>(*fixed_ref.element.get()));
    // The citation is always a cite of the target; only fixed content carries over.
    for (std::size_t i = 0; i < refs.size(); ++i) {
        const RefElem& ref = *content_as<RefElem>(refs[i]);
        ASSERT_TRUE(ref.citation.is_set() && ref.citation.get());
        const CiteElem* cite = content_as<CiteElem>(*ref.citation.get());
        ASSERT_NE(cite, nullptr);
        EXPECT_EQ(cite->key.name, ref.target.name);
        // The first reference passes `[S]` on to its cite. The second has a function, so its cite
        // is left without a supplement.
        EXPECT_EQ(cite->supplement.is_set(), i == 0);
        EXPECT_TRUE(cite->lang.is_set());
    }

    // The first pass knows no labels yet.
    eval::StandInHost host{"", "test.qrl", default_library()};
    DiagnosticSink sink;
    // This context is given no results of an earlier pass, which is the state a first pass starts
    // from.
    PassContext first{.routines = &process_routines(), .host = &host, .sink = &sink};
    // This reference already carries the heading found by the compilation, so the empty result
    // below shows that synthesis writes the field anew instead of keeping the old value.
    Content fresh = refs[0];
    ASSERT_TRUE(synthesize_reference(fresh, first, StyleChain{}));
    const RefElem& synthesized = *content_as<RefElem>(fresh);
    // Set but empty means that the lookup ran and found nothing, which differs from a field never
    // synthesized; and not finding the label in this pass is no error.
    ASSERT_TRUE(synthesized.element.is_set());
    EXPECT_FALSE(synthesized.element.get().has_value());
}

}  // namespace
}  // namespace quorel
