// Show rules and context expressions as documents use them: each document is
// evaluated and realized as the pages of a document; checks inside context
// expressions run with assert.eq when their element is realized.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/realize/realize.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel {
namespace {

// Evaluates short documents, realizes them as pages and compares a compact text form of the result
// along with the errors and hints gathered on the way. Tags print as `<name>` and `</>`, text as
// itself, a sequence as its children joined without separators, a paragraph as `par[...]`, other
// content as its element name alone. realize_source chains evaluation, realization and this
// flattening, while eval_code stops after evaluation and gives a value's repr. Checks inside
// context expressions run during realization, so those tests expect both an empty error list and
// the tags.
std::string shown(const Content& content) {
    if (const Tag* tag = content_tag(content))
        return tag->is_start() ? "<" + std::string(tag->as_start()->element.element().name) + ">"
                               : "</>";
    if (const TextElem* text = content_as<TextElem>(content)) return text->text.str();
    if (const SequenceElem* seq = content_as<SequenceElem>(content)) {
        std::string out;
        for (const Content& child : seq->children) out += shown(child);
        return out;
    }
    if (const ParElem* par = content_as<ParElem>(content)) return "par[" + shown(par->body) + "]";
    return std::string(content.element().name);
}

// Output and errors can both be filled, since a delayed error leaves the realized pairs usable.
// Hints form one flat list over the errors, so they don't show which error they came from.
struct Realized {
    std::string output;  // the pairs, paragraphs' own tags left out
    std::vector<std::string> errors;
    std::vector<std::string> hints;
};

// Evaluation and realization each return early with only their own diagnostics when they fail,
// leaving the output empty. Delayed errors are added only once realization has given pairs.
Realized realize_source(std::string text) {
    eval::StandInHost host{std::move(text), "test.qrl", default_library()};
    // One sink serves both stages, so what they delay is read in a single place at the end.
    DiagnosticSink sink;
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    const RoutineTable& routines = process_routines();
    Realized out;
    auto module = eval::eval_source(routines, host, trace, sink, route, host.main());
    auto note = [&](const DiagnosticList& list) {
        for (const Diagnostic& d : list) {
            out.errors.push_back(d.message.str());
            for (const SharedString& hint : d.hints) out.hints.push_back(hint.str());
        }
    };
    if (!module) {
        note(module.error());
        return out;
    }
    // The context holds plain pointers to the locals above, which therefore have to outlive the
    // realization.
    PassContext engine{&routines, &host, nullptr, &trace, &sink, &route};
    Locator locator;
    // The pairs point at content instead of holding it, so the arenas and the root content stay in
    // scope until the loop below is done.
    realize::RealizationArenas arenas;
    Content content = module->content();
    auto pairs =
        routines.realize(realize::PagedRoot{}, engine, locator, arenas, content, StyleChain{});
    if (!pairs) {
        note(pairs.error());
        return out;
    }
    for (const ContentWithChain& pair : *pairs) {
        // A paragraph's start tag is recognized by its element and skipped. End tags are let
        // through here and sorted out by the text check below.
        const Tag* tag = content_tag(*pair.content);
        if (tag && (tag->is_end() ? false : content_is<ParElem>(tag->as_start()->element)))
            continue;
        std::string item = shown(*pair.content);
        // An end tag prints without a name, so a paragraph's own is told by what precedes it:
        // after `par[Text]` the output ends in `]` and the tag is dropped, after `<heading>` it
        // stays.
        if (item == "</>" && !out.output.empty() && out.output.back() == ']') continue;
        if (!out.output.empty()) out.output += " ";
        out.output += item;
    }
    // Delayed errors did not stop the realization, which is how a failing show rule can leave both
    // a message and output.
    note(sink.delayed());
    return out;
}

// The replacement is inline content, so it lands in a paragraph, and the heading's tags move
// inside that paragraph with it.
TEST(ShowRulesSource, ARuleReplacesTheHeadingInsideItsTags) {
    Realized r = realize_source("#show heading: it => [(#it.body)]\n= Intro");
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "par[<heading>(Intro)</>]");
}

// Synthesis gives an equation its supplement before rules see it: the word
// for an equation in the language in force, nothing for none, or what a
// function makes of the equation.
TEST(ShowRulesSource, EquationSupplementsAreSynthesized) {
    // The rule puts the supplement in the equation's place, so the text between the tags is
    // exactly what synthesis stored.
    const std::string rule = "#show math.equation: it => it.supplement\n";
    // The unknown language `xx` gives the same word as no setting at all. In the last row the
    // function receives the equation itself, and `$x$` is not a block, hence `false`.
    const std::pair<std::string, std::string> cases[] = {
        {"#set text(lang: \"de\")\n", "Gleichung"},
        {"#set text(lang: \"pt\", region: \"PT\")\n", "Equação"},
        {"#set text(lang: \"fr\", region: \"CA\")\n", "Équation"},
        {"#set text(lang: \"xx\")\n", "Equation"},
        {"", "Equation"},
        {"#set math.equation(supplement: [Eq.])\n", "Eq."},
        {"#set math.equation(supplement: it => repr(it.block))\n", "false"},
    };
    for (const auto& [setting, shown] : cases) {
        Realized r = realize_source(setting + rule + "$x$");
        EXPECT_TRUE(r.errors.empty()) << setting;
        EXPECT_EQ(r.output, "par[<equation>" + shown + "</>]") << setting;
    }
    // Nothing is left to make a paragraph of.
    EXPECT_EQ(realize_source("#set math.equation(supplement: none)\n" + rule + "$x$").output,
              "<equation> </>");
}

// The rule's result is again a heading, which the same rule matches, so only the depth limit ends
// the recursion. It must surface as one error, not one per level.
TEST(ShowRulesSource, ARuleMatchingItsOwnOutputMeetsTheShowDepth) {
    Realized r = realize_source("#show heading: it => heading(it.body)\n= A");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], "maximum show rule depth exceeded");
    EXPECT_EQ(r.hints, (std::vector<std::string>{"maybe a show rule matches its own output",
                                                 "maybe there are too deeply nested elements"}));
}

// The output is not empty, so the panic came through the sink as a delayed error. The heading
// keeps its tags with nothing between them, and the paragraph after it is realized as usual.
TEST(ShowRulesSource, AFailingRuleDropsItsElementAndTheRestGoesOn) {
    Realized r = realize_source("#show heading: it => panic(\"boom\")\n= A\n\nText");
    EXPECT_EQ(r.errors, (std::vector<std::string>{"panicked with: \"boom\""}));
    EXPECT_EQ(r.output, "<heading> </> par[Text]");
}

TEST(ShowRulesSource, ContextExpressionsSeeTheStylesInForce) {
    struct Case {
        const char* source;
        const char* output;
    };
    // `repr` yields text, which forms a paragraph around the context tags. A passing `assert.eq`
    // yields nothing, so the tags stand alone.
    const Case cases[] = {
        {"#set text(size: 20pt)\n#context repr(text.size)", "par[<context>20pt</>]"},
        {"#set text(size: 20pt)\n#context assert.eq(text.size, 20pt)", "<context> </>"},
        // The inner show-set rule wins.
        {"#show heading: set text(fill: red)\n#show heading: set text(fill: blue)\n"
         "#show heading: it => context assert.eq(text.fill, blue)\n= A",
         "<heading> <context> </> </>"},
        {"#let x = 1\n#context assert.eq(x, 1)", "<context> </>"},
    };
    // The output is checked as well because a context expression that was never realized would
    // report no error either.
    for (const Case& c : cases) {
        Realized r = realize_source(c.source);
        EXPECT_TRUE(r.errors.empty()) << c.source << ": " << (r.errors.empty() ? "" : r.errors[0]);
        EXPECT_EQ(r.output, c.output) << c.source;
    }
}

// The text properties read back where the styles are known.
TEST(ShowRulesSource, TextFieldsReadBackInContext) {
    // Relative sizes resolve against the size set before: 1.5em of 20pt is 30pt, plus 2pt is 32pt,
    // and 1.5em of the default 11pt is 16.5pt. Costs and features merge across set rules instead
    // of replacing each other. Values read back normalized: families in lower case, stylistic sets
    // sorted, weight 700 as "bold" while 450 stays a number, and the tag "ss1" padded to four
    // characters.
    const char* cases[] = {
        "#context assert.eq(text.size, 11pt)",
        "#set text(size: 20pt)\n#set text(size: 1.5em)\n#context assert.eq(text.size, 30pt)",
        "#set text(size: 20pt)\n#set text(size: 1.5em + 2pt)\n#context assert.eq(text.size, 32pt)",
        "#set text(size: 1.5em)\n#context assert.eq(text.size, 16.5pt)",
        "#set text(fill: red)\n#context assert.eq(text.fill, red)",
        "#context assert.eq(text.font, \"libertinus serif\")",
        "#context assert.eq((text.dir, text.script, text.hyphenate, text.number-type, "
        "text.number-width, text.cjk-latin-spacing), (auto,) * 6)",
        "#context assert.eq((text.region, text.stroke), (none, none))",
        "#context assert.eq(text.costs, (hyphenation: 100%, runt: 100%, widow: 100%, orphan: "
        "100%))",
        "#context assert.eq((text.weight, text.stretch), (\"regular\", 100%))",
        "#set text(weight: 700)\n#context assert.eq(text.weight, \"bold\")",
        "#set text(weight: 450)\n#context assert.eq(text.weight, 450)",
        "#set text(stretch: 200%)\n#context assert.eq(text.stretch, 200%)",
        "#set text(stylistic-set: (3, 1, 2))\n#context assert.eq(text.stylistic-set, (1, 2, 3))",
        "#set text(font: (\"A\", \"B\"))\n#context assert.eq(text.font, (\"a\", \"b\"))",
        "#set text(costs: (runt: 50%))\n#set text(costs: (hyphenation: 200%))\n"
        "#context assert.eq(text.costs, (hyphenation: 200%, runt: 50%, widow: 100%, orphan: 100%))",
        "#set text(features: (\"frac\",))\n#set text(features: (calt: 0))\n"
        "#context assert.eq(text.features, (frac: 1, calt: 0))",
        "#set text(features: (\"ss1\",))\n#context assert.eq(text.features.keys(), (\"ss1 \",))",
    };
    for (const char* source : cases) {
        Realized r = realize_source(source);
        EXPECT_TRUE(r.errors.empty()) << source << ": " << (r.errors.empty() ? "" : r.errors[0]);
        EXPECT_EQ(r.output, "<context> </>") << source;
    }
}

// Reading a captured variable works, as the test of styles in force shows with the same `x`; only
// the assignment fails.
TEST(ShowRulesSource, CapturedVariablesAreReadOnly) {
    Realized r = realize_source("#let x = 1\n#context { x = 2 }");
    EXPECT_EQ(r.errors, (std::vector<std::string>{
                            "variables from outside the context expression are read-only and "
                            "cannot be modified"}));
}

// The repr of the value, or "error: " and the first message.
std::string eval_code(std::string_view text) {
    // The host's main file stays empty because the code is passed separately with a detached span;
    // only messages are compared, not places.
    eval::StandInHost host{"", "test.qrl", default_library()};
    DiagnosticSink sink;
    auto result = eval::eval_string(process_routines(), host, sink, text, NodeSpan::detached(),
                                    EvalMode::code, Scope());
    if (!result) return "error: " + result.error().front().message.str();
    return repr_value(*result).str();
}

TEST(ShowRulesSource, AContextExpressionIsContentAndTheCallDepthHolds) {
    // The inner `repr` already gives a string and eval_code applies it once more, hence the
    // quotes. The type is content, not integer, as the sum is not computed yet.
    EXPECT_EQ(eval_code("repr(type(context 1 + 2))"), "\"content\"");
    // f(79) nests 80 calls, for n from 79 down to 0, and still passes; f(80) needs one more and
    // fails.
    EXPECT_EQ(eval_code("let f(n) = if n > 0 { f(n - 1) } else { 0 }; f(79)"), "0");
    EXPECT_EQ(eval_code("let f(n) = if n > 0 { f(n - 1) } else { 0 }; f(80)"),
              "error: maximum function call depth exceeded");
}

}  // namespace
}  // namespace quorel
