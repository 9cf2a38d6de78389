/*
 * Tests symbol values from construction to use: building them from variants, selecting variants by
 * modifier, turning them into functions, hashing them and making content from them. Constructor
 * and element calls go through a Harness, while field access, function lookup and hashing are
 * called directly. Failed calls are flattened by errors_of into one string, so a single comparison
 * covers message, position, hints and order. The Harness sink collects deprecation warnings, so
 * its count depends on all earlier lookups in the same test that were given that sink.
 */
#include "quorel/symbols/symbol_scope.hpp"

#include <gtest/gtest.h>

#include "call_support.hpp"
#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/math/accent.hpp"
#include "quorel/math/delimiters.hpp"
#include "quorel/symbols/symbol_table.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel {
namespace {

using testing::Arg;
using testing::Harness;

Value S(std::string_view text) {
    return Value(SharedString(text));
}
// Builds the two-entry array that the constructor takes as a variant: modifiers first, then the
// value.
Value pair(std::string_view modifiers, std::string_view value) {
    return Value(array_from_pair(S(modifiers), S(value)));
}

// The lookup result is dereferenced unchecked, so path must exist in the table.
Symbol table_symbol(std::string_view path) {
    return lookup_symbol_path(sym_table(), path)->symbol;
}

// Every error as "message @argument-index [+ hint]", joined by " | ".
std::string errors_of(const DiagResult<Value>& result) {
    // A successful result must hold a Symbol, because its text is read here. Callers whose success
    // value is something else have to test for success first.
    if (result) return std::string("ok ") + std::string(symbol_text(result->get<Symbol>()));
    std::string out;
    for (const Diagnostic& d : result.error()) {
        if (!out.empty()) out += " | ";
        out += d.message.str();
        // Only argument positions 0 to 7 are recognised; an error on a later argument would get no
        // suffix.
        for (std::size_t k = 0; k < 8; ++k)
            if (d.span == testing::arg_span(k)) out += " @" + std::to_string(k);
        if (d.span == testing::kCallSpan) out += " @call";
        for (const auto& hint : d.hints) out += " + " + hint.str();
    }
    return out;
}

TEST(SymbolConstructor, ReportsEveryVariantError) {
    struct Case {
        std::vector<Arg> args;
        std::string expected;
    };
    // The third row shows that checking goes on after an error: "ab" is rejected as a value, yet
    // it still counts as the default variant, so the pair with empty modifiers is reported as a
    // duplicate. In "a..b" the empty piece between the dots is the invalid modifier.
    const std::vector<Case> cases = {
        {{S("a"), pair("x", "b")}, "ok a"},
        {{}, "expected at least one variant @call"},
        {{S("ab"), pair("", "c"), pair("a..b", "d")},
         "invalid variant value: \"ab\" @0 + variant value must be exactly one grapheme cluster"
         " | duplicate default variant @1 | invalid symbol modifier: \"\" @2"},
        {{pair("a.a", "x")},
         "duplicate modifier within variant: \"a\" @0 + modifiers are not ordered, so each one "
         "may appear only once"},
        {{pair("a.b", "x"), pair("b.a", "y")},
         "duplicate variant: \"b.a\" @1 + variants with the same modifiers are identical, "
         "regardless of their order"},
        {{Value(int64_t{1}), Value(array_from_values(S("x")))},
         "expected string or array, found integer @0 | variant array must contain exactly two "
         "entries @1"},
        {{S("a"), {"name", S("b")}}, "unexpected argument: name @1"},
    };
    for (const auto& c : cases) {
        Harness h;
        EXPECT_EQ(errors_of(h.call(symbol_constructor_record(), c.args)), c.expected);
    }
}

TEST(SymbolField, AppliesModifiersAndWarnsOnDeprecation) {
    Harness h;
    Value custom = *h.call(symbol_constructor_record(), {S("a"), pair("x", "b")});
    // This reference points into custom, which must stay alive while symbol is used.
    const Symbol& symbol = custom.get<Symbol>();
    auto x = symbol_field(symbol, "x", &h.sink, testing::kCallSpan);
    ASSERT_TRUE(x);
    EXPECT_EQ(symbol_text(x->get<Symbol>()), "b");
    auto y = symbol_field(symbol, "y", &h.sink, testing::kCallSpan);
    ASSERT_FALSE(y);
    EXPECT_EQ(y.error()[0].message.view(), "unknown symbol modifier");
    EXPECT_EQ(y.error()[0].span, testing::kCallSpan);

    // The tables' arrows: the two orders reach the same text but are not equal.
    Symbol arrow = table_symbol("arrow");
    // A null sink is passed because only the resulting symbols matter here, not warnings.
    auto rl = symbol_field(symbol_field(arrow, "r", nullptr, testing::kCallSpan)->get<Symbol>(),
                           "long", nullptr, testing::kCallSpan);
    auto lr = symbol_field(symbol_field(arrow, "long", nullptr, testing::kCallSpan)->get<Symbol>(),
                           "r", nullptr, testing::kCallSpan);
    EXPECT_EQ(symbol_text(rl->get<Symbol>()), symbol_text(lr->get<Symbol>()));
    EXPECT_FALSE(symbols_equal(rl->get<Symbol>(), lr->get<Symbol>()));

    // A deprecated variant warns once along a chain, at the access.
    Symbol angle = table_symbol("angle");
    auto left = symbol_field(angle, "l", &h.sink, testing::kCallSpan);
    ASSERT_TRUE(left);
    // A different span from the first access is passed, so a warning raised here could be told
    // apart from the earlier one.
    auto twice = symbol_field(left->get<Symbol>(), "double", &h.sink, testing::arg_span(3));
    ASSERT_TRUE(twice);
    EXPECT_EQ(symbol_text(twice->get<Symbol>()), "\u27EA");
    // The sink has been shared since the start of the test, so a count of one also shows that the
    // x and y lookups added no warning. Asserting the size first keeps the indexing below valid.
    ASSERT_EQ(h.sink.warnings().size(), 1u);
    EXPECT_EQ(h.sink.warnings()[0].message.view(),
              "`angle.l` is deprecated, use `chevron.l` instead");
    EXPECT_EQ(h.sink.warnings()[0].span, testing::kCallSpan);
    EXPECT_EQ(h.sink.warnings()[0].severity, Severity::warning);
}

TEST(SymbolFunction, NamesMathFunctionsOrIsNotCallable) {
    // The records are reached directly: the accent functions are bound nowhere.
    auto arrow = symbol_function(table_symbol("arrow.r"));
    ASSERT_TRUE(arrow);
    // Compares record addresses, so accent_function_record must return the same record each time
    // it is given "arrow". std::get throws if the function is not backed by a native record.
    EXPECT_EQ(std::get<const NativeFuncRecord*>(arrow->get<Function>().repr),
              accent_function_record("arrow"));
    auto floor = symbol_function(table_symbol("floor.l"));
    ASSERT_TRUE(floor);
    EXPECT_EQ(std::get<const NativeFuncRecord*>(floor->get<Function>().repr), &math_floor_record());
    auto alpha = symbol_function(table_symbol("alpha"));
    ASSERT_FALSE(alpha);
    EXPECT_EQ(alpha.error().view(), "symbol \u03B1 is not callable");
}

// Equal symbols must hash equally even when built separately, so a hash based on object identity
// would fail on a and b. Symbol c has the same texts but another modifier, which shows that
// modifiers take part in the hash.
TEST(SymbolHash, FollowsEquality) {
    Harness h;
    Value a = *h.call(symbol_constructor_record(), {S("a"), pair("x", "b")});
    Value b = *h.call(symbol_constructor_record(), {S("a"), pair("x", "b")});
    Value c = *h.call(symbol_constructor_record(), {S("a"), pair("y", "b")});
    ASSERT_TRUE(symbols_equal(a.get<Symbol>(), b.get<Symbol>()));
    EXPECT_EQ(hash128_value(a), hash128_value(b));
    EXPECT_NE(hash128_value(a), hash128_value(c));
    EXPECT_EQ(hash128_value(Value(table_symbol("arrow"))),
              hash128_value(Value(table_symbol("arrow"))));
    EXPECT_NE(hash128_value(Value(table_symbol("arrow"))),
              hash128_value(Value(table_symbol("angle"))));
}

TEST(SymbolElement, ConstructsFromTextOrSymbol) {
    // Wraps the element's native record as a callable function value, so the Harness can call it
    // like any other function.
    Function element{FunctionRepr(&SymbolElem::record()), NodeSpan::detached()};
    Harness h;
    auto x = h.call(element, {S("x")});
    ASSERT_TRUE(x);
    EXPECT_EQ(repr_value(*x).view(), "[x]");
    EXPECT_EQ(content_plain_text(x->get<Content>()), "x");
    auto arrow = h.call(element, {Value(table_symbol("arrow.l"))});
    ASSERT_TRUE(arrow);
    EXPECT_EQ(content_plain_text(arrow->get<Content>()), "\u2190");

    struct Case {
        std::vector<Arg> args;
        std::string expected;
    };
    // The second row passes the right value by name and is still refused, since text is accepted
    // by position only.
    const std::vector<Case> cases = {
        {{Value(int64_t{1})}, "expected string, found integer @0"},
        {{{"text", S("x")}}, "the argument `text` is positional @0 + try removing `text:`"},
        {{}, "missing argument: text @call"},
        {{S("x"), S("y")}, "unexpected argument @1"},
    };
    for (const auto& c : cases) {
        Harness fresh;
        auto result = fresh.call(element, c.args);
        // Success is handled before errors_of is reached, because the value here is Content and
        // errors_of would try to read a Symbol from it.
        EXPECT_EQ(result ? "ok" : errors_of(result), c.expected);
    }
}

}  // namespace
}  // namespace quorel
