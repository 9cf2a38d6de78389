// Set and show rules, and what they make of the rest of their block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval_helpers.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/style_recipe.hpp"
#include "quorel/foundations/type.hpp"

namespace quorel::eval::testing {
namespace {

// One table row, read as code rather than markup. A row fills either repr or error: once error is
// non-empty, run_cases never looks at repr.
struct CodeCase {
    std::string source;
    std::string repr;   // when it succeeds
    std::string error;  // empty: it succeeds
};

// Both assertion styles are used on purpose to different effect: a failed ASSERT returns from this
// function and skips the remaining rows, while a failed EXPECT lets the next row run.
void run_cases(const std::vector<CodeCase>& cases) {
    for (const CodeCase& c : cases) {
        // Adds the row's source to failure messages, since the reported line is the same for each
        // row.
        SCOPED_TRACE(c.source);
        Outcome out = eval_code(c.source);
        if (c.error.empty()) {
            ASSERT_TRUE(out.errors.empty()) << out.errors.front();
            EXPECT_EQ(out.repr, c.repr);
        } else {
            // Compares the whole list, so a row also fails when its expected error comes with a
            // second one.
            EXPECT_EQ(out.errors, std::vector<std::string>{c.error});
        }
    }
}

// The rest of a code block after its rules, as one styled element.
const StyledElem& styled_of(const Value& value) {
    // The result refers into the element held by the value's content, so that content has to stay
    // alive while the reference is used.
    const StyledElem* styled = content_as<StyledElem>(value.get<Content>());
    // A throw stands in for ASSERT here because ASSERT macros need a function returning void.
    // GoogleTest reports the exception as a failure of the running test.
    if (!styled) throw std::runtime_error("not styled: " + repr_value(value).str());
    return *styled;
}

// Evaluates code with an empty scope and returns the value itself, for tests that inspect style
// entries instead of the printed form. On failure only the first error's message is thrown.
Value eval_ok(std::string_view source) {
    StandInHost host{"", "test.qrl"};
    DiagnosticSink sink;
    auto result =
        eval_string(routines(), host, sink, source, NodeSpan::detached(), EvalMode::code, Scope());
    if (!result) throw std::runtime_error(result.error()[0].message.str());
    return *result;
}

// The rows cover three stages. The condition must be a real boolean, so the integer 1 is rejected;
// the target must be an element function, which rules out closures, plain native functions and
// non-functions; and the arguments must be known to the element. A rule that holds wraps [b] in a
// styled element, while a skipped one leaves [b] bare.
TEST(SetRule, ConditionsTargetsAndArguments) {
    run_cases({
        // A false condition evaluates neither the target nor the arguments.
        {"{ set nowhere(x: oops) if false; [b] }", "[b]", ""},
        {"{ set text(fill: red) if 1 == 1; [b] }", "styled(child: [b], ..)", ""},
        {"{ set text(fill: red) if 1; [b] }", "", "expected boolean, found integer"},
        {"{ let f(x) = x; set f(x: 1); [b] }", "",
         "only element functions can be used in set rules"},
        {"{ set repr(1); [b] }", "", "only element functions can be used in set rules"},
        {"{ let n = 5; set n(1); [b] }", "", "expected function, found integer"},
        {"{ set text(nonsense: 1); [b] }", "", "unexpected argument: nonsense"},
    });
}

// Evaluates a whole file instead of a code string, because the expected span is looked up in the
// file's syntax tree. The one rule names fill and size, so it must yield two entries, both
// carrying the span of the full rule and not of their own argument.
TEST(SetRule, PropertiesCarryTheRuleSpanAndAreLiftable) {
    StandInHost host{"#set text(fill: red, size: 2pt)\nb", "rules.qrl"};
    DiagnosticSink sink;
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    auto module = eval_source(routines(), host, trace, sink, route, host.main());
    ASSERT_TRUE(module.has_value());
    const StyledElem& styled = styled_of(Value(module->content()));
    ASSERT_EQ(styled.styles.entries.size(), 2u);
    // Starts detached so that a tree without a set rule fails the assertion after the loop, rather
    // than being compared as if a span had been found.
    NodeSpan rule_span = NodeSpan::detached();
    for (const syntax::SyntaxNode& kid : host.main().root().children())
        if (kid.kind() == syntax::SyntaxKind::SetRule) rule_span = kid.span();
    ASSERT_FALSE(rule_span.is_detached());
    for (const StyleEntry& entry : styled.styles.entries) {
        const StyleProperty* property = entry.property();
        // An entry may be a show rule instead of a property, so the pointer is checked before it
        // is used.
        ASSERT_NE(property, nullptr);
        EXPECT_TRUE(property->liftable);
        EXPECT_EQ(property->span, rule_span);
    }
}

// Adjacent rules collect into one styled element, not one nested in another. The three rules give
// 1 + 2 + 1 = 4 entries: the repeated fill and size are kept as separate entries, neither merged
// nor replaced.
TEST(SetRule, RulesInARowStyleTheRestOnceInTheirOrder) {
    StandInHost host{
        "#set text(fill: red)\n#set text(size: 2pt, fill: red)\n#set text(size: 3pt)\nb",
        "rules.qrl"};
    DiagnosticSink sink;
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    auto module = eval_source(routines(), host, trace, sink, route, host.main());
    ASSERT_TRUE(module.has_value());
    const StyledElem& styled = styled_of(Value(module->content()));
    EXPECT_EQ(repr_value(Value(styled.child)).str(), "[b]");
    std::vector<NodeSpan> rules;
    for (const syntax::SyntaxNode& kid : host.main().root().children())
        if (kid.kind() == syntax::SyntaxKind::SetRule) rules.push_back(kid.span());
    // Both sizes are asserted before the indexing below, which would otherwise read past the end
    // when a rule or entry is absent.
    ASSERT_EQ(rules.size(), 3u);
    ASSERT_EQ(styled.styles.entries.size(), 4u);
    // The second rule appears twice because it sets two properties, size and fill.
    const NodeSpan expected[] = {rules[0], rules[1], rules[1], rules[2]};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(styled.styles.entries[i].property()->span, expected[i]);

    // In the second row [a] stands between the rules and ends the run, so the later rule styles
    // only [b], in a styled element nested inside the first. In the third row a bad condition on
    // the later rule fails the block, although the first rule was fine.
    run_cases({
        {"{ set text(fill: red); set text(size: 2pt); [b] }", "styled(child: [b], ..)", ""},
        {"{ set text(fill: red); [a]; set text(size: 2pt); [b] }",
         "styled(child: sequence([a], styled(child: [b], ..)), ..)", ""},
        {"{ set text(fill: red); set text(size: 2pt) if 1; [b] }", "",
         "expected boolean, found integer"},
        // A later rule that breaks the loop leaves the rest unevaluated.
        {"for i in (1, 2) { set text(fill: red); set text(size: 2pt) if { true; break }; [b] }",
         "styled(child: [], ..)", ""},
    });
}

// Without a selector the transform runs during evaluation on the joined rest of the block. In the
// first row [a] precedes the rule and stays, while [b] and [c] together become the single [X]. A
// function receives that rest as its argument, none drops it, and a set rule styles it.
TEST(ShowRule, WithoutSelectorAppliesAtOnce) {
    run_cases({
        {"{ [a]; show: [X]; [b]; [c] }", "sequence([a], [X])", ""},
        {"{ [a]; show: none; [b] }", "sequence([a])", ""},
        {"{ show: x => [<] + x + [>]; [b] }", "sequence([<], [b], [>])", ""},
        {"{ show: set text(fill: red); [b] }", "styled(child: [b], ..)", ""},
        {"{ show: 5; [b] }", "", "expected content or function, found integer"},
        {"{ show: x => 1 + \"a\"; [b] }", "", "cannot add integer and string"},
        {"(show: [x])", "", "show is only allowed directly in code and content blocks"},
    });
    // In markup the rule governs the rest of the markup only.
    Outcome out = eval_file("a #[b #show: [X]\nc] d");
    ASSERT_TRUE(out.errors.empty()) << out.errors.front();
    // Inside the brackets the line break and c are replaced by [X]; the space before the rule, and
    // the text after the closing bracket, are untouched.
    EXPECT_EQ(out.repr, "sequence([a], [ ], sequence([b], [ ], [X]), [ ], [d])");
}

// A show rule with a selector is stored as a style entry instead of being applied, so the child is
// still the plain [x].
TEST(ShowRule, RulesInARowShareOneStyledElementFirstRuleFirst) {
    Value value = eval_ok("{ show heading: [A]\nshow strong: set text(fill: red)\n[x] }");
    const StyledElem& styled = styled_of(value);
    ASSERT_EQ(styled.styles.entries.size(), 2u);
    EXPECT_EQ(style_entry_element(styled.styles.entries[0])->name, "heading");
    EXPECT_EQ(style_entry_element(styled.styles.entries[1])->name, "strong");
    const ShowRuleEntry* second = styled.styles.entries[1].show_rule();
    ASSERT_NE(second, nullptr);
    // A show rule whose right side is a set rule keeps the styles themselves as its transform.
    EXPECT_TRUE(std::holds_alternative<Styles>(second->rule->transform));
    EXPECT_EQ(repr_value(Value(styled.child)).str(), "[x]");

    // A set rule after a show rule joins the same element behind it.
    Value mixed_value = eval_ok("{ show heading: [A]; set text(fill: red); [x] }");
    const StyledElem& mixed = styled_of(mixed_value);
    ASSERT_EQ(mixed.styles.entries.size(), 2u);
    EXPECT_NE(mixed.styles.entries[0].show_rule(), nullptr);
    EXPECT_NE(mixed.styles.entries[1].property(), nullptr);
}

// The stand-in library and the two types that build selectors.
const StandardLibrary& selector_library() {
    // Built once, on the first call, and kept for the whole run, so the returned reference stays
    // valid for each host given it.
    static const StandardLibrary library = [] {
        const StandardLibrary& base = stand_in_library();
        Scope scope = base.global_scope();
        for (NativeTypeId id : {NativeTypeId::selector, NativeTypeId::regex})
            scope.define(native_type(id).name, Value(Type(native_type(id))));
        Module global = module_with_name(module_new_from_scope(std::move(scope)), "global");
        // The std binding wraps the extended module, not the base one, so it holds the added types
        // too.
        Binding std_binding{Value(global)};
        return StandardLibrary(global, base.math(), std::move(std_binding));
    }();
    return library;
}

// The entries of the styled element that the rules of `source` leave.
struct RuleEntries {
    // Runs parallel to elements: index i in both describes entry i. Both stay empty when error is
    // set.
    std::vector<std::string> debug;
    // Null for an entry that is not tied to one element, such as a label or a regex.
    std::vector<const ElementRecord*> elements;
    std::string error;
};

// Reports an evaluation error through the result, but source that succeeds without leaving a
// styled element makes styled_of throw.
RuleEntries rule_entries(std::string_view source) {
    StandInHost host{"", "test.qrl", selector_library()};
    DiagnosticSink sink;
    auto result =
        eval_string(routines(), host, sink, source, NodeSpan::detached(), EvalMode::code, Scope());
    RuleEntries out;
    if (!result) {
        out.error = result.error()[0].message.str();
        return out;
    }
    for (const StyleEntry& entry : styled_of(*result).styles.entries) {
        out.debug.emplace_back();
        debug_style_entry(entry, out.debug.back());
        out.elements.push_back(style_entry_element(entry));
    }
    return out;
}

// The selector is pasted in as source text, so a string selector has to bring its own quotes:
// heading becomes { show heading: [R]; [x] }.
RuleEntries show_with(std::string_view selector) {
    return rule_entries("{ show " + std::string(selector) + ": [R]; [x] }");
}

// A text selector is stored as a regex. Only a bare or filtered element selector names an element;
// an And does not, even when one of its parts is a heading.
TEST(ShowRule, EverySelectorAShowRuleMayTake) {
    struct Case {
        std::string selector;
        std::string debug;    // the entry's debug text, or the error
        std::string element;  // the element the entry is about, if any
    };
    const std::vector<Case> cases = {
        {"heading", "Show(Elem(HeadingElem), TextElem { text: \"R\" })", "heading"},
        {"heading.where(level: 2)", "Show(Elem(HeadingElem, [level: 2]), TextElem { text: \"R\" })",
         "heading"},
        {"<intro>", "Show(Label(<intro>), TextElem { text: \"R\" })", ""},
        {"\"Hi\"", "Show(Regex(\"Hi\"), TextElem { text: \"R\" })", ""},
        {"regex(\"a+\")", "Show(Regex(\"a+\"), TextElem { text: \"R\" })", ""},
        {"selector(heading).or(strong, <intro>)",
         "Show(Or(Elem(HeadingElem), Elem(StrongElem), Label(<intro>)), TextElem { text: \"R\" })",
         ""},
        {"selector(heading.where(level: 1)).and(<intro>)",
         "Show(And(Elem(HeadingElem, [level: 1]), Label(<intro>)), TextElem { text: \"R\" })", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        RuleEntries out = show_with(c.selector);
        ASSERT_EQ(out.error, "");
        ASSERT_EQ(out.debug.size(), 1u);
        EXPECT_EQ(out.debug[0], c.debug);
        // A null record is mapped to the empty string, which is how the table writes that no
        // element is named.
        EXPECT_EQ(out.elements[0] ? std::string(out.elements[0]->name) : std::string(), c.element);
    }
}

// Covers values that are no selector, selectors valid elsewhere but not in a show rule, and
// patterns that can match nothing: a* accepts zero letters, whereas the a+ of the accepted table
// needs one.
TEST(ShowRule, SelectorErrors) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"repr", "only element functions can be used as selectors"},
        {"5", "expected symbol, string, label, function, regex, or selector, found integer"},
        {"selector(heading).before(<intro>)", "this selector cannot be used with show"},
        {"selector(heading).after(<intro>)", "this selector cannot be used with show"},
        {"selector(heading).or(regex(\"a\"))", "this selector cannot be used with show"},
        {"selector(heading).and(\"a\")", "this selector cannot be used with show"},
        {"\"\"", "text selector is empty"},
        {"regex(\"a*\")", "regex matches empty text"},
    };
    for (const auto& [selector, error] : cases) {
        SCOPED_TRACE(selector);
        EXPECT_EQ(show_with(selector).error, error);
    }
}

TEST(ShowRule, SelectorRulesInARowKeepTheirOrder) {
    // Label and filtered rules share the one styled element like plain ones.
    RuleEntries out =
        rule_entries("{ show <a>: [A]\nshow heading.where(level: 1): set text(fill: red)\n[x] }");
    ASSERT_EQ(out.error, "");
    ASSERT_EQ(out.debug.size(), 2u);
    // Only the beginning is compared, which fixes the selector and the order but leaves the
    // transform's debug text open; the full text is printed on failure.
    EXPECT_TRUE(out.debug[0].starts_with("Show(Label(<a>), ")) << out.debug[0];
    EXPECT_TRUE(out.debug[1].starts_with("Show(Elem(HeadingElem, [level: 1]), Styles "))
        << out.debug[1];
}

}  // namespace
}  // namespace quorel::eval::testing
