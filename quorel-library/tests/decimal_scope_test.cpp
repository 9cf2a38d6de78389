/*
 * Runs the decimal constructor through its native function record on strings, integers, booleans,
 * floats and decimals, and checks the converted text or the error. A second path concerns
 * warnings: when a float argument carries the span of a literal in a known source file, the
 * constructor must also warn and suggest the string form. That test therefore parses a small
 * source, registers it with the harness host and attaches the literal's span to the argument
 * before the call.
 */
#include "quorel/foundations/decimal_scope.hpp"

#include <gtest/gtest.h>

#include "call_support.hpp"
#include "quorel/foundations/symbol.hpp"
#include "quorel/syntax/syntax_kind.hpp"

namespace quorel {
namespace {

using testing::Arg;
using testing::Harness;

// The span of the first node of `kind` in the tree.
std::optional<NodeSpan> find_kind(const syntax::SyntaxNode& node, syntax::SyntaxKind kind) {
    if (node.kind() == kind) return node.span();
    // Searches depth first and returns on the first match, so a nested node can be found before a
    // later sibling of its parent. An absent kind ends as nullopt.
    for (const auto& child : node.children())
        if (auto found = find_kind(child, kind)) return found;
    return std::nullopt;
}

// Reads the value as a Decimal without testing its type, so it fits results of the decimal
// constructor alone.
std::string shown(const DiagResult<Value>& result) {
    if (!result) return "error: " + testing::error_text(result);
    return result->get<Decimal>().display();
}

TEST(DecimalConstructor, ConvertsEachInputKind) {
    struct Case {
        Value input;
        std::string expected;
    };
    // The limits are a 96-bit coefficient and 28 decimal places: 79228162514264337593543950335 is
    // 2^96 - 1 and passes, one more fails, and so does a string with 29 decimals. The float 0.1
    // shows its binary value cut to 28 places. Negative numbers display with U+2212, which is
    // accepted as input too. A zero from the string "-0.00" loses its sign, while the float -0.0
    // keeps it.
    const Case cases[] = {
        {Value(SharedString("1.50")), "1.50"},
        {Value(SharedString("\u22122.5")), "\u22122.5"},
        {Value(SharedString("-0.00")), "0.00"},
        {Value(SharedString("1_000.5")), "1000.5"},
        {Value(SharedString("79228162514264337593543950335")), "79228162514264337593543950335"},
        {Value(SharedString("79228162514264337593543950336")),
         "error: invalid decimal: 79228162514264337593543950336"},
        {Value(SharedString("0.12345678901234567890123456789")),
         "error: invalid decimal: 0.12345678901234567890123456789"},
        {Value(SharedString("_1")), "error: invalid decimal: _1"},
        {Value(SharedString("1e3")), "error: invalid decimal: 1e3"},
        {Value(SharedString(".")), "error: invalid decimal: ."},
        {Value(int64_t{-9223372036854775807 - 1}), "\u22129223372036854775808"},
        {Value(true), "1"},
        {Value(false), "0"},
        {Value(-0.0), "\u22120"},
        {Value(0.1), "0.1000000000000000055511151231"},
        {Value(1e30), "error: float is not a valid decimal: 1e30"},
        {Value(*Decimal::parse("2.0")), "2.0"},
        {Value(NoneValue{}),
         "error: expected decimal, integer, boolean, float, or string, found none"},
    };
    for (const auto& c : cases) {
        Harness h;
        EXPECT_EQ(shown(h.call(decimal_constructor_record(), {Arg(c.input)})), c.expected);
        EXPECT_TRUE(h.sink.warnings().empty());  // no literal in a file
    }
}

TEST(DecimalConstructor, ReprAndEquality) {
    Harness h;
    auto a = h.call(decimal_constructor_record(), {Arg(Value(SharedString("1.50")))});
    auto b = h.call(decimal_constructor_record(), {Arg(Value(SharedString("1.5")))});
    auto c = h.call(decimal_constructor_record(), {Arg(Value(SharedString("-2.5")))});
    ASSERT_TRUE(a && b && c);
    // Trailing zeros survive in the text but do not affect equality. The repr uses a plain hyphen
    // where display uses the minus sign.
    EXPECT_EQ(a->get<Decimal>().repr(), "decimal(\"1.50\")");
    EXPECT_EQ(c->get<Decimal>().repr(), "decimal(\"-2.5\")");
    EXPECT_TRUE(a->get<Decimal>() == b->get<Decimal>());
}

TEST(DecimalConstructor, WarnsForAFloatLiteralInAFile) {
    struct Case {
        std::string_view source;
        std::string expected;
        bool warns;
    };
    const Case cases[] = {
        {"#decimal(3.14)", "3.1400000000000001243449787580", true},
        {"#decimal(1e30)", "error: float is not a valid decimal: 1e30", true},
    };
    for (const auto& c : cases) {
        Harness h;
        // The file id and the key under which the host stores the source are both 1, which is how
        // the span can be led back to its text.
        syntax::SourceFile file(syntax::FileId{1}, SharedString(c.source));
        h.host.sources.emplace(1, file);
        auto span = find_kind(file.root(), syntax::SyntaxKind::Float);
        ASSERT_TRUE(span);
        // "#decimal(" is 9 characters long and both literals are 4, so the slice picks out the
        // number. A case with a longer literal would need a different slice here and below.
        Arg arg(Value(std::stod(std::string(c.source.substr(9, 4)))));
        arg.span = *span;
        EXPECT_EQ(shown(h.call(decimal_constructor_record(), {arg})), c.expected);
        // The warning is expected even when the conversion fails, as for 1e30. The assertion also
        // guards the access to the first warning.
        ASSERT_EQ(h.sink.warnings().size(), c.warns ? 1u : 0u);
        const Diagnostic& w = h.sink.warnings()[0];
        EXPECT_EQ(w.message.view(), "creating a decimal using imprecise float literal");
        EXPECT_EQ(w.severity, Severity::warning);
        ASSERT_EQ(w.hints.size(), 1u);
        std::string literal(c.source.substr(9, 4));
        // The suggestion must quote the literal as written in the source, not the longer expansion
        // of the float.
        EXPECT_TRUE(w.hints[0].view().ends_with("`decimal(\"" + literal + "\")`"))
            << w.hints[0].view();
    }
}

TEST(DecimalConstructor, ArgumentErrors) {
    Harness h;
    EXPECT_EQ(testing::error_text(h.call(decimal_constructor_record(), {})),
              "missing argument: value");
    EXPECT_EQ(
        testing::error_text(h.call(decimal_constructor_record(),
                                   {Arg(Value(SharedString("1"))), Arg(Value(SharedString("2")))})),
        "unexpected argument");
    // The decimal type offers a constructor but no methods, so its scope is empty.
    EXPECT_EQ(build_decimal_scope().size(), 0u);
}

}  // namespace
}  // namespace quorel
