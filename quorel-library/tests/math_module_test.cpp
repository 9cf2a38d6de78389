// The math module's bindings, the style functions, the equation's own
// answers (counting, outline prefix, show-set styles) and the class cast.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_support.hpp"
#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/symbol.hpp"
#include "quorel/math/class.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/math/lr.hpp"
#include "quorel/math/module.hpp"
#include "quorel/math/op.hpp"
#include "quorel/math/style.hpp"
#include "quorel/model/numbering.hpp"
#include "quorel/symbols/symbol_table.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel {
namespace {

using testing::call_native;
using testing::named;
using testing::pos;

// Keeps the scope's own order, so comparing two such lists checks the order of the bindings as
// well as their presence.
std::vector<std::string> names_of(const Scope& scope) {
    std::vector<std::string> out;
    for (const Scope::Entry& entry : scope.entries()) out.push_back(entry.name.str());
    return out;
}

TEST(MathModule, BindsItsGroupsInOrderAndTheSymbolsLast) {
    const Module math = math_module();
    const std::vector<std::string> names = names_of(math.scope());
    // Elements and functions of this module that exist so far, in order.
    const std::vector<std::string> head{
        "equation",  "text",         "lr",          "mid",        "attach",    "stretch",
        "scripts",   "limits",       "accent",      "underline",  "overline",  "underbrace",
        "overbrace", "underbracket", "overbracket", "underparen", "overparen", "undershell",
        "overshell", "cancel",       "frac",        "binom",      "vec",       "mat",
        "cases",     "root",         "class",       "op",         "primes",    "abs",
        "norm",      "round",        "sqrt",        "upright",    "bold",      "italic",
        "serif",     "sans",         "scr",         "cal",        "frak",      "mono",
        "bb",        "display",      "inline",      "script",     "sscript",   "arccos",
        "arcsin",    "arctan",       "arg",         "cos",        "cosh",      "cot",
        "coth",      "csc",          "csch",        "ctg",        "deg",       "det",
        "dim",       "exp",          "gcd",         "lcm",        "hom",       "id",
        "im",        "inf",          "ker",         "lg",         "lim",       "liminf",
        "limsup",    "ln",           "log",         "max",        "min",       "mod",
        "Pr",        "sec",          "sech",        "sin",        "sinc",      "sinh",
        "sup",       "tan",          "tanh",        "tg",         "tr",        "dif",
        "Dif",       "thin",         "med",         "thick",      "quad",      "wide"};
    // The symbols follow in the order of their table. A new element or function has to be added to
    // the list above at the place where the module binds it.
    std::vector<std::string> expected = head;
    for (const SymbolTableEntry& entry : sym_table()) expected.emplace_back(entry.name);
    EXPECT_EQ(names, expected);
    // The expected names are read from the same table, so the comparison above cannot notice an
    // entry gained or lost there. The fixed count does.
    EXPECT_EQ(sym_table().size(), 301u);
    EXPECT_EQ(math.scope().category(), Category::math);

    // Neither name is in the list of elements and functions above, so both come from the symbol
    // table and must not be bound as functions.
    for (const char* name : {"floor", "ceil"})
        EXPECT_TRUE(math.scope().get(name)->value.is<Symbol>()) << name;
    // The alignment point is an element, but it is not reachable by name: the lookup answers with
    // a null pointer.
    EXPECT_EQ(math.scope().get("align-point"), nullptr);
    // A symbol table entry is not always a symbol; it can also be a module that holds further
    // names.
    EXPECT_TRUE(math.scope().get("gender")->value.is<Module>());
}

TEST(MathStyle, FunctionsWrapTheirBodyInOneStyleList) {
    const Content x = text_content_from_string(SharedString("x"));
    // Turns the style list of a call's result into its debug text, so that number, order and
    // values of the properties are compared as one string.
    auto styles_of = [](const DiagResult<Value>& result) {
        EXPECT_TRUE(result) << testing::error_text(result);
        const StyledElem* styled = content_as<StyledElem>(result->get<Content>());
        EXPECT_NE(styled, nullptr);
        std::string out;
        debug_styles(styled->styles, out);
        return out;
    };
    // Searches the records by name. An unknown name throws, because the reference returned must
    // always refer to a record.
    auto record = [](std::string_view name) -> const NativeFuncRecord& {
        for (const NativeFuncRecord& r : math_style_records())
            if (r.name == name) return r;
        throw std::runtime_error("no style function");
    };
    struct Row {
        const char* function;
        std::vector<testing::Arg> args;
        const char* styles;
    };
    // The debug text calls each of these properties `equation.internal`, so only the value and the
    // position tell them apart. The script sizes are cramped by default, while display and inline
    // are not; the second display row shows the named argument overriding that default.
    const std::vector<Row> rows{
        {"script",
         {pos(Value(x))},
         "[Set(equation.internal: Script), Set(equation.internal: true)]"},
        {"sscript",
         {pos(Value(x))},
         "[Set(equation.internal: ScriptScript), Set(equation.internal: true)]"},
        {"display",
         {pos(Value(x))},
         "[Set(equation.internal: Display), Set(equation.internal: false)]"},
        {"display",
         {pos(Value(x)), named("cramped", Value(true))},
         "[Set(equation.internal: Display), Set(equation.internal: true)]"},
        {"inline",
         {pos(Value(x))},
         "[Set(equation.internal: Text), Set(equation.internal: false)]"},
        {"frak", {pos(Value(x))}, "[Set(equation.internal: Some(Fraktur))]"},
        {"cal", {pos(Value(x))}, "[Set(equation.internal: Some(Chancery))]"},
        {"scr", {pos(Value(x))}, "[Set(equation.internal: Some(Roundhand))]"},
        {"upright", {pos(Value(x))}, "[Set(equation.internal: Some(false))]"},
        {"bold", {pos(Value(x))}, "[Set(equation.internal: true)]"},
    };
    // The arguments go through the native call as a script would pass them, so their parsing is
    // tested along with the styles.
    for (const Row& row : rows)
        EXPECT_EQ(styles_of(call_native(record(row.function), row.args)), row.styles)
            << row.function;

    // The outer call's property goes in front of the inner one's, in one list.
    auto inner = call_native(record("serif"), {pos(Value(x))});
    // The inner call's result, already a styled element, becomes the body of the outer call.
    auto outer = call_native(record("bold"), {pos(*inner)});
    const StyledElem* styled = content_as<StyledElem>(outer->get<Content>());
    ASSERT_NE(styled, nullptr);
    // The child must be the text itself. A second styled element here would mean that the calls
    // were nested instead of merged.
    EXPECT_TRUE(content_is<TextElem>(styled->child));
    const StyleChain root;
    const StyleChain chain = root.chain(styled->styles);
    // Reading through a chain shows that both properties survived the merge: bold from the outer
    // call and the plain variant from the inner one.
    EXPECT_TRUE(style_get_equation_math_bold(chain));
    EXPECT_EQ(style_get_equation_math_variant(chain), MathVariant::Plain);
    // Neither call touches the italic setting, so it stays unset, which is not the same as being
    // switched off.
    EXPECT_EQ(style_get_equation_math_italic(chain), std::nullopt);

    EXPECT_EQ(testing::error_text(call_native(record("bold"), {})), "missing argument: body");
    // The function takes one positional argument; a second is reported and not ignored.
    EXPECT_EQ(testing::error_text(call_native(record("bold"), {pos(Value(x)), pos(Value(x))})),
              "unexpected argument");
    // The named argument is not coerced: the integer 1 is rejected and does not count as true.
    EXPECT_EQ(testing::error_text(call_native(
                  record("script"), {pos(Value(x)), named("cramped", Value(int64_t{1}))})),
              "expected boolean, found integer");
}

// Checks the getters at both ends: an empty chain gives the built-in fallbacks, and a pushed value
// replaces them.
TEST(MathStyle, GettersFallBackWithoutAStyle) {
    const StyleChain empty;
    EXPECT_EQ(style_get_equation_math_size(empty), MathSize::Text);
    EXPECT_FALSE(style_get_equation_math_cramped(empty));
    EXPECT_EQ(style_get_equation_forced_class(empty), std::nullopt);
    EXPECT_EQ(style_get_equation_script_percents(empty), (ScriptPercents{70, 50}));
    Styles styles;
    // Both properties go into one list, and each getter must pick out its own without being
    // confused by the other.
    push_style_equation_forced_class(styles, MathClass::Relation);
    push_style_equation_script_percents(styles, ScriptPercents{80, 60});
    const StyleChain chain = empty.chain(styles);
    EXPECT_EQ(style_get_equation_forced_class(chain), MathClass::Relation);
    EXPECT_EQ(style_get_equation_script_percents(chain), (ScriptPercents{80, 60}));
}

// The parse result is dereferenced without a check, so the text must be a valid numbering pattern.
std::optional<NumberingSpec> pattern(std::string_view text) {
    return NumberingSpec{*parse_numbering_pattern(text)};
}

TEST(Equation, CountsOnlyNumberedBlocks) {
    // The record hands out capabilities by id without their concrete type, so the id and the type
    // in the cast have to match and must be changed together.
    const auto* countable = static_cast<const CountableCapability*>(
        EquationElem::record().capability(capability::countable));
    const auto* outline = static_cast<const OutlineSourceCapability*>(
        EquationElem::record().capability(capability::outline_source));
    // Both pointers are used for every row below, so a missing capability has to end the test
    // here.
    ASSERT_NE(countable, nullptr);
    ASSERT_NE(outline, nullptr);
    struct Row {
        std::optional<bool> block;
        // Two levels of optional: the outer one says whether the field is set at all, the inner
        // one whether the value set is a pattern or an explicit none.
        std::optional<std::optional<NumberingSpec>> numbering;
        bool counted;
    };
    // Only a block with a pattern counts. An unset block field reads as inline and an unset
    // numbering as none, so both rows with a gap behave like those that say so explicitly.
    const Row rows[] = {
        {true, pattern("(1)"), true},
        {false, pattern("(1)"), false},
        {true, std::optional<NumberingSpec>(), false},
        {std::nullopt, pattern("(1)"), false},
        {true, std::nullopt, false},
    };
    for (const Row& row : rows) {
        // A fresh element for each row, since it is moved into the content and its unset fields
        // must really be unset.
        EquationElem equation;
        if (row.block) equation.block.set(*row.block);
        if (row.numbering) equation.numbering.set(*row.numbering);
        const Content content = make_content(std::move(equation));
        // Counting and appearing in an outline have to agree: an equation that yields no counter
        // update must not be listed either.
        EXPECT_EQ(countable->update(content).has_value(), row.counted);
        EXPECT_EQ(outline->outlined(content), row.counted);
        // The level does not depend on the row: it is 1 even for equations that are not counted.
        EXPECT_EQ(outline->level(content), 1u);
    }
}

TEST(Equation, OutlinePrefixJoinsSupplementAndNumbers) {
    const auto* outline = static_cast<const OutlineSourceCapability*>(
        EquationElem::record().capability(capability::outline_source));
    // Plays the part of the finished number, which the prefix receives as content and places
    // unchanged.
    const Content one = text_content_from_string(SharedString("1"));
    // A missing supplement is written as an explicit none. Leaving the field unset would be a
    // different case, which this test does not cover.
    auto prefix = [&](std::optional<Content> supplement) {
        EquationElem equation;
        if (supplement)
            equation.supplement.set(EquationSupplement::of(ContentOrFunction(*supplement)));
        else
            equation.supplement.set(EquationSupplement::of(std::nullopt));
        std::string out;
        debug_content(outline->prefix(make_content(std::move(equation)), one), out);
        return out;
    };
    std::string expected;
    // The joint is a no-break space, so that "Equation" and its number stay on one line.
    debug_content(sequence_from_items({text_content_from_string(SharedString("Equation")),
                                       text_content_from_string(SharedString("\u00A0")), one}),
                  expected);
    EXPECT_EQ(prefix(text_content_from_string(SharedString("Equation"))), expected);
    std::string numbers;
    debug_content(one, numbers);
    // Empty content and none both leave the bare number: without a supplement the no-break space
    // must go as well.
    EXPECT_EQ(prefix(empty_content()), numbers);
    EXPECT_EQ(prefix(std::nullopt), numbers);
}

TEST(MathClassCast, TakesTheTenNamesOnly) {
    for (const char* name : {"normal", "punctuation", "opening", "closing", "fence", "large",
                             "relation", "unary", "binary", "vary"}) {
        auto cast = cast_math_class(Value(SharedString(name)));
        ASSERT_TRUE(cast) << name;
        // Checks the round trip: the name given back by the class is the one it was cast from.
        EXPECT_EQ(math_class_name(*cast), name);
    }
    const std::string message =
        "expected \"normal\", \"punctuation\", \"opening\", \"closing\", \"fence\", \"large\", "
        "\"relation\", \"unary\", \"binary\", or \"vary\"";
    // Near misses fail too: the match is exact, so a capital letter, one letter too many or the
    // empty string gets the same message as an unknown word.
    for (const char* name : {"alphabetic", "space", "Relation", "varyy", ""})
        EXPECT_EQ(cast_math_class(Value(SharedString(name))).error()[0].str(), message) << name;
    // A value that is no string gets the list of names with its own type appended, whereas a wrong
    // string gets the list alone.
    EXPECT_EQ(cast_math_class(Value(int64_t{1})).error()[0].str(), message + ", found integer");
}

TEST(MathElements, AnswerTheMathMarkerButTheEquationDoesNot) {
    for (const ElementRecord* record :
         {&ClassElem::record(), &OpElem::record(), &AlignPointElem::record(), &LrElem::record()})
        EXPECT_TRUE(element_has_capability(*record, capability::math_layout)) << record->name;
    // Code that picks out math elements by this marker must not expect it on the equation,
    // although the equation belongs to the same module.
    EXPECT_FALSE(element_has_capability(EquationElem::record(), capability::math_layout));
    EXPECT_EQ(AlignPointElem::record().title, "Alignment Point");
    // The region is optional: the language code alone is enough to find the translated name.
    EXPECT_EQ(EquationElem::record().local_name("de", std::nullopt).str(), "Gleichung");
}

}  // namespace
}  // namespace quorel
