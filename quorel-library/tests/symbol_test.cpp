/*
 * Tests symbols on small hand-written variant lists, so that each expected result can be worked
 * out from the list next to it. A search yields the variants that contain the requested modifiers,
 * selection picks the best of them, and applying a modifier narrows the selection one step at a
 * time. Lists come either from static arrays, handed over as pointer and length, or from the
 * constructor that validates user input, which the helper `custom` wraps. The later tests cover
 * the printed form, equality, the constructor's errors and casts, and which symbols can be called.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "quorel/foundations/symbol.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/symbols/symbol_constructor.hpp"
#include "quorel/symbols/symbol_function.hpp"
#include "quorel/symbols/variant_search.hpp"

namespace quorel {
namespace {

// Builds a symbol through the validating constructor. A rejected list is recorded as a failure and
// yields a default Symbol; ASSERT macros cannot be used here, because they need a function that
// returns void.
Symbol custom(std::vector<std::pair<std::string, std::string>> variants) {
    std::vector<SymbolVariantInput> inputs;
    for (auto& [mods, value] : variants)
        inputs.push_back({SharedString(mods), SharedString(value)});
    auto made = construct_symbol(inputs, NodeSpan::detached());
    if (!made) ADD_FAILURE() << made.error()[0].message.view();
    return made ? *made : Symbol{};
}

// Applies one modifier and drops any deprecation warning. On failure it returns the symbol
// unchanged, so that nested calls can carry on after the failure has been recorded.
Symbol apply(const Symbol& s, std::string_view name) {
    auto out = apply_symbol_modifier(s, name);
    if (!out) ADD_FAILURE() << "no variant for " << name;
    return out ? out->symbol : s;
}

// Takes the cursor by value, since collecting the matches moves it forward until nothing is left.
std::vector<std::string> search_all(VariantCursor cursor, std::string_view request) {
    std::vector<std::string> out;
    while (auto v = find_matching_variant(cursor, request)) out.push_back(std::string(v->first));
    return out;
}

TEST(SymbolSearch, YieldsMatchesInOrderAndResumes) {
    static constexpr SymbolVariant list[] = {
        {"", "a"}, {"l", "b"}, {"l.double", "c"}, {"r.double.l", "d"}};
    // Hands out a new cursor per search, because a cursor that has been searched resumes after its
    // last match.
    auto cursor = [] { return VariantCursor::table(std::begin(list), std::end(list)); };
    EXPECT_EQ(search_all(cursor(), ""),
              (std::vector<std::string>{"", "l", "l.double", "r.double.l"}));
    // The order within the request does not matter and extra modifiers are allowed, so `double.l`
    // finds both `l.double` and `r.double.l`.
    EXPECT_EQ(search_all(cursor(), "double.l"),
              (std::vector<std::string>{"l.double", "r.double.l"}));
    EXPECT_EQ(search_all(cursor(), "l"), (std::vector<std::string>{"l", "l.double", "r.double.l"}));
    VariantCursor done = cursor();
    search_all(done, "");
    // Runs `done` to its end, so that the next call can show that an exhausted cursor keeps
    // yielding nothing.
    while (find_matching_variant(done, "")) {
    }
    EXPECT_FALSE(find_matching_variant(done, ""));

    // A lone text behaves like a list of one variant with no modifiers: any real modifier misses
    // it, and the empty request finds it once.
    VariantCursor single = VariantCursor::single("x");
    EXPECT_FALSE(find_matching_variant(single, "a"));
    EXPECT_EQ(search_all(VariantCursor::single("x"), ""), std::vector<std::string>{""});
}

// Parts between dots are compared whole and with case. `a..b` has an empty middle part and so
// satisfies `a.`, which asks for `a` and an empty part, whereas `a.b` has none. Repeats are not
// counted: `a` satisfies `a.a`.
TEST(SymbolSearch, ComparesWholeModifiersOnly) {
    struct Case {
        std::string_view modifiers, request;
        bool match;
    } cases[] = {
        {"ab", "a", false},   {"A", "a", false},    {"a.b", "ab", false},   {"a..b", "a.", true},
        {"a.b", "a.", false}, {"b.a", "a.b", true}, {"a", "a.a", true},     {"", "a", false},
        {"", "", true},       {"l", "l.r", false},  {"arrow", "ar", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modifiers_within(c.request, c.modifiers), c.match)
            << c.modifiers << " / " << c.request;
}

TEST(SymbolSelection, PrefersMoreMatchesThenFewerModifiersThenEarlier) {
    // With nothing applied all variants tie on matches. `r` and `l` have one modifier against two
    // for `l.double`, and `r` comes first, so the text is "2". The array is static because the
    // symbol refers to it by pointer and length.
    static constexpr SymbolVariant fewest[] = {{"l.double", "1"}, {"r", "2"}, {"l", "3"}};
    EXPECT_EQ(symbol_text(Symbol{StaticSymbolList{fewest, 3}}), "2");
    // The variant without modifiers has the fewest possible and wins even from second place.
    static constexpr SymbolVariant with_default[] = {{"a", "1"}, {"", "2"}};
    EXPECT_EQ(symbol_text(Symbol{StaticSymbolList{with_default, 2}}), "2");

    // After `r` then `long`: "r.long" beats "r.long.bar" (fewer in total)
    // and "r" (fewer matching).
    static constexpr SymbolVariant arrows[] = {
        {"r", "\u2192"}, {"r.long.bar", "\u27FC"}, {"r.long", "\u27F6"}, {"l.long", "\u27F5"}};
    Symbol arrow{StaticSymbolList{arrows, 4}};
    Symbol rl = apply(apply(arrow, "r"), "long");
    // After `long` alone, `r.long` and `l.long` tie with two modifiers each and the earlier one
    // leads; adding `r` then settles it.
    Symbol lr = apply(apply(arrow, "long"), "r");
    EXPECT_EQ(symbol_text(rl), "\u27F6");
    EXPECT_EQ(symbol_text(lr), "\u27F6");
    EXPECT_FALSE(symbols_equal(rl, lr));
    EXPECT_TRUE(symbols_equal(rl, rl));
    // Two symbols built separately over the same array with nothing applied are equal.
    EXPECT_TRUE(symbols_equal(arrow, Symbol{StaticSymbolList{arrows, 4}}));
}

TEST(SymbolModifiers, CustomSymbolSelectsAndRejects) {
    Symbol s = custom({{"", "a"}, {"x", "b"}});
    EXPECT_EQ(symbol_text(s), "a");
    Symbol x = apply(s, "x");
    EXPECT_EQ(symbol_text(x), "b");
    // Applying a modifier that is already applied selects the same variant again and is no error.
    EXPECT_EQ(symbol_text(apply(x, "x")), "b");
    auto y = apply_symbol_modifier(s, "y");
    ASSERT_FALSE(y);
    EXPECT_EQ(y.error().view(), "unknown symbol modifier");
    // The value applied to keeps its own state.
    EXPECT_EQ(symbol_text(s), "a");
    EXPECT_EQ(symbol_modifiers(s), "");
    EXPECT_EQ(symbol_modifiers(x), "x");

    // Without a default variant, the first of the two equally short ones supplies the text.
    EXPECT_EQ(symbol_text(custom({{"x", "b"}, {"y", "c"}})), "b");

    // The second member is the length in bytes; alpha takes two in UTF-8. A lone text has no
    // variants for `x` to select, so it gives the same error as a list.
    Symbol single{StaticSymbolText{"\u03B1", 2}};
    auto none = apply_symbol_modifier(single, "x");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().view(), "unknown symbol modifier");
}

TEST(SymbolModifiers, DeprecatedVariantWarnsOncePerChain) {
    // The third member is the deprecation message; variants that leave it out are not deprecated.
    static constexpr SymbolVariant list[] = {{"", "\u2220"},
                                             {"l", "\u27E8", "old l"},
                                             {"l.double", "\u27EA", "old l"},
                                             {"acute", "\u299F"}};
    Symbol angle{StaticSymbolList{list, 4}};
    auto l = apply_symbol_modifier(angle, "l");
    ASSERT_TRUE(l);
    ASSERT_TRUE(l->warning);
    EXPECT_EQ(l->warning->view(), "old l");
    auto ld = apply_symbol_modifier(l->symbol, "double");
    ASSERT_TRUE(ld);
    // `l.double` is deprecated too, but the first step of this chain has already warned, and the
    // symbol it returned carries that knowledge along.
    EXPECT_FALSE(ld->warning);
    EXPECT_EQ(symbol_text(ld->symbol), "\u27EA");
    // A fresh chain warns again; one that selects nothing deprecated never does.
    EXPECT_TRUE(apply_symbol_modifier(angle, "l")->warning);
    EXPECT_FALSE(apply_symbol_modifier(angle, "acute")->warning);
}

TEST(SymbolRepr, ListsReachableVariantsWithoutAppliedModifiers) {
    static constexpr SymbolVariant list[] = {
        {"r", "\u2192"}, {"r.long", "\u27F6"}, {"l", "\u2190"}};
    Symbol arrow{StaticSymbolList{list, 3}};
    EXPECT_EQ(symbol_repr(arrow),
              "symbol((\"r\", \"\u2192\"), (\"r.long\", \"\u27F6\"), (\"l\", \"\u2190\"))");
    // With `r` applied, `l` can no longer be reached and drops out. The applied modifier is
    // removed from the rest: `r` becomes the bare default text and `r.long` is listed as `long`.
    EXPECT_EQ(symbol_repr(apply(arrow, "r")), "symbol(\"\u2192\", (\"long\", \"\u27F6\"))");
    EXPECT_EQ(symbol_repr(Symbol{StaticSymbolText{"\"", 1}}), "symbol(\"\\\"\")");
    EXPECT_EQ(modifier_set_debug("r.double"), "ModifierSet(\"r.double\")");
    // Past 50 bytes the list goes one variant per line.
    static constexpr SymbolVariant wide[] = {
        {"r", "a"}, {"r.long", "b"}, {"r.long.bar", "c"}, {"r.double", "d"}};
    // The length is measured in bytes. The three arrow variants above take 45 with their
    // separators and stay on one line; these four take 67, so each gets its own indented line with
    // a trailing comma.
    EXPECT_EQ(symbol_repr(Symbol{StaticSymbolList{wide, 4}}),
              "symbol(\n  (\"r\", \"a\"),\n  (\"r.long\", \"b\"),\n  (\"r.long.bar\", \"c\"),\n"
              "  (\"r.double\", \"d\"),\n)");
}

TEST(SymbolEquality, KindsAndListsMustAgree) {
    Symbol a{StaticSymbolText{"a", 1}};
    EXPECT_TRUE(symbols_equal(a, Symbol{StaticSymbolText{"a", 1}}));
    EXPECT_FALSE(symbols_equal(a, Symbol{StaticSymbolText{"b", 1}}));
    // Same text, other kind.
    EXPECT_FALSE(symbols_equal(a, custom({{"", "a"}})));
    // Constructed symbols are compared by the content of their variants, so two separate builds of
    // one list are equal.
    EXPECT_TRUE(symbols_equal(custom({{"", "a"}, {"x", "b"}}), custom({{"", "a"}, {"x", "b"}})));
    // Both show "a" by default; the difference in an unselected variant is enough to make them
    // unequal.
    EXPECT_FALSE(symbols_equal(custom({{"", "a"}, {"x", "b"}}), custom({{"", "a"}, {"x", "c"}})));
}

struct ErrorCase {
    // Modifiers and value of each variant, in the order they are passed to the constructor.
    std::vector<std::pair<std::string, std::string>> variants;
    // message and optional hint of each expected error, in order
    std::vector<std::pair<std::string, std::string>> errors;
};

// The constructor does not stop at the first fault, so the cases compare the whole list of errors,
// in order. The hint on a duplicate depends on the spelling: `b.a` after `a.b` explains that order
// is ignored, while a literal repeat of `a.b` has no hint.
TEST(SymbolConstructor, CollectsEveryErrorWithItsText) {
    const std::string grapheme = "variant value must be exactly one grapheme cluster";
    const std::string order =
        "variants with the same modifiers are identical, regardless of their order";
    const std::string once = "modifiers are not ordered, so each one may appear only once";
    std::vector<ErrorCase> cases = {
        {{{"", "ab"}}, {{"invalid variant value: \"ab\"", grapheme}}},
        {{{"", ""}}, {{"invalid variant value: \"\"", grapheme}}},
        {{{"a..b", "x"}}, {{"invalid symbol modifier: \"\"", ""}}},
        {{{"1a", "x"}}, {{"invalid symbol modifier: \"1a\"", ""}}},
        {{{"a.a", "x"}}, {{"duplicate modifier within variant: \"a\"", once}}},
        {{{"", "x"}, {"", "y"}}, {{"duplicate default variant", ""}}},
        {{{"a.b", "x"}, {"b.a", "y"}}, {{"duplicate variant: \"b.a\"", order}}},
        {{{"a.b", "x"}, {"a.b", "y"}}, {{"duplicate variant: \"a.b\"", ""}}},
        // Both faults of one variant, then the next variant's.
        {{{"a..b", "xy"}, {"c", "z"}, {"c", "w"}},
         {{"invalid variant value: \"xy\"", grapheme},
          {"invalid symbol modifier: \"\"", ""},
          {"duplicate variant: \"c\"", ""}}},
    };
    for (const ErrorCase& c : cases) {
        std::vector<SymbolVariantInput> inputs;
        for (std::size_t i = 0; i < c.variants.size(); ++i) {
            inputs.push_back({SharedString(c.variants[i].first), SharedString(c.variants[i].second),
                              NodeSpan{static_cast<uint64_t>(i + 10)}});
        }
        auto made = construct_symbol(inputs, NodeSpan::detached());
        ASSERT_FALSE(made) << c.errors[0].first;
        // The counts must agree before the loop below indexes the errors by the expected position.
        ASSERT_EQ(made.error().size(), c.errors.size()) << c.errors[0].first;
        for (std::size_t i = 0; i < c.errors.size(); ++i) {
            const Diagnostic& d = made.error()[i];
            EXPECT_EQ(d.message.view(), c.errors[i].first);
            // An empty string in the expected pair means that the error must carry no hint at all.
            if (c.errors[i].second.empty()) {
                EXPECT_TRUE(d.hints.empty()) << d.message.view();
            } else {
                ASSERT_EQ(d.hints.size(), 1u);
                EXPECT_EQ(d.hints[0].view(), c.errors[i].second);
            }
        }
    }
    // Each error sits at its own variant.
    std::vector<SymbolVariantInput> two = {{"", "a", NodeSpan{7}}, {"", "b", NodeSpan{9}}};
    // A duplicate is reported at the later variant, here the one with span 9, and not at the first
    // default.
    EXPECT_EQ(construct_symbol(two, NodeSpan::detached()).error()[0].span.bits, 9u);

    // An empty list is an error of its own, since a symbol with no variant would have no text.
    auto empty = construct_symbol({}, NodeSpan{3});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error()[0].message.view(), "expected at least one variant");

    std::array<SharedString, 3> three = {"a", "b", "c"};
    auto pair = symbol_variant_from_pair(three);
    ASSERT_FALSE(pair);
    EXPECT_EQ(pair.error().view(), "variant array must contain exactly two entries");
}

// A plain string stands for the default variant. In a pair, the second item may also be a symbol,
// which is reduced to its current text.
TEST(SymbolConstructor, CastsStringsSymbolsAndPairs) {
    auto from_string = cast_symbol_variant(Value(SharedString("a")));
    ASSERT_TRUE(from_string);
    EXPECT_EQ(from_string->modifiers.view(), "");
    EXPECT_EQ(from_string->value.view(), "a");

    static constexpr SymbolVariant list[] = {{"r", "\u2192"}};
    Value arrow(Symbol{StaticSymbolList{list, 1}});
    auto pair = cast_symbol_variant(
        Value(Array::from_items(SharedVector<Value>{Value(SharedString("x")), arrow})));
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->modifiers.view(), "x");
    EXPECT_EQ(pair->value.view(), "\u2192");

    struct Case {
        Value value;
        std::string_view message;
    } cases[] = {
        {Value(int64_t{1}), "expected string or array, found integer"},
        {Value(Array::from_items(SharedVector<Value>{Value(SharedString("x"))})),
         "variant array must contain exactly two entries"},
        {Value(Array::from_items(SharedVector<Value>{Value(SharedString("x")), Value(true)})),
         "expected string, found boolean"},
    };
    for (const Case& c : cases) {
        auto cast = cast_symbol_variant(c.value);
        ASSERT_FALSE(cast) << c.message;
        EXPECT_EQ(cast.error().view(), c.message);
    }
}

TEST(SymbolConstructor, AcceptsClustersAndNames) {
    // A letter with a combining accent is one cluster; so is a flag.
    custom({{"", "e\u0301"}, {"a-b", "\U0001F1E9\U0001F1EA"}, {"_x.\u00E9t\u00E9", "c"}});
    std::array<SharedString, 2> pair = {"x", "b"};
    ASSERT_TRUE(symbol_variant_from_pair(pair));
    EXPECT_EQ(symbol_variant_from_pair(pair)->modifiers.view(), "x");
}

TEST(SymbolFunction, AccentsAndArrowsAreCallable) {
    static constexpr SymbolVariant list[] = {{"r", "\u2192"}, {"l.r", "\u2194\uFE0E"}};
    Symbol arrow{StaticSymbolList{list, 2}};
    EXPECT_EQ(*symbol_function_name(arrow), "arrow");
    // The name includes the applied modifiers joined by hyphens. The variant's text ends in
    // U+FE0E, so the selector must not keep the arrow from being recognised.
    EXPECT_EQ(*symbol_function_name(apply(apply(arrow, "l"), "r")), "arrow-l-r");
    // A combining accent is callable as well, here U+0307, whose two UTF-8 bytes give the length
    // 2.
    EXPECT_EQ(*symbol_function_name(Symbol{StaticSymbolText{"\u0307", 2}}), "dot");
    auto alpha = symbol_function_name(Symbol{StaticSymbolText{"\u03B1", 2}});
    ASSERT_FALSE(alpha);
    EXPECT_EQ(alpha.error().view(), "symbol \u03B1 is not callable");
}

}  // namespace
}  // namespace quorel
