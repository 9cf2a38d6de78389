#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "call_support.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/foundations.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/scope_define.hpp"

namespace quorel {
namespace {

using testing::first_error;
using testing::Harness;
using testing::named;
using testing::native;
using testing::pos;

// Taking `int64_t` lets a plain literal such as 1 become an integer value without a cast at each
// use.
Value integer(int64_t v) {
    return Value(v);
}
Value list(std::initializer_list<Value> items) {
    return Value(Array::from_items(SharedVector<Value>(items)));
}
Value text(std::string_view s) {
    return Value(SharedString(s));
}

TEST(Foundations, AssertionsAndPanics) {
    Harness pass;
    const Function assert_fn = native(assert_record());
    const Function eq = native(assert_eq_record());
    const Function ne = native(assert_ne_record());
    const Function panic = native(panic_record());
    // One call and its expected outcome. `first_error` yields "ok" for a call that succeeds, so
    // successes and failures fit the same column.
    struct Case {
        Function function;
        std::vector<testing::Arg> args;
        std::string outcome;
    };
    // Equality here is by value: integer 1 equals float 1.0, also inside an array, and 0.0 equals
    // -0.0 even though the message prints the sign. NaN differs from itself, so the `eq` row
    // fails. A given message replaces the text that names the two values. Panic prints its values
    // in their source form, which is why the string appears in quotes.
    const Case cases[] = {
        {assert_fn, {pos(Value(true))}, "ok"},
        {assert_fn, {pos(Value(false))}, "assertion failed"},
        {assert_fn, {pos(Value(false)), named("message", text("m"))}, "assertion failed: m"},
        // The message is read (and cast) before the condition counts.
        {assert_fn,
         {pos(Value(true)), named("message", integer(5))},
         "expected string, found integer"},
        {assert_fn, {pos(integer(1))}, "expected boolean, found integer"},
        {eq, {pos(integer(1)), pos(integer(1))}, "ok"},
        {eq, {pos(integer(1)), pos(Value(1.0))}, "ok"},
        // Structural equality reaches inside collections, numbers across kinds.
        {eq, {pos(list({integer(1)})), pos(list({Value(1.0)}))}, "ok"},
        {eq,
         {pos(Value(std::nan(""))), pos(Value(std::nan("")))},
         "equality assertion failed: value float.nan was not equal to float.nan"},
        {ne,
         {pos(Value(0.0)), pos(Value(-0.0))},
         "inequality assertion failed: value 0.0 was equal to -0.0"},
        {eq,
         {pos(integer(1)), pos(integer(2))},
         "equality assertion failed: value 1 was not equal to 2"},
        {eq,
         {pos(text("a")), pos(text("b")), named("message", text("differ"))},
         "equality assertion failed: differ"},
        // Leftovers fail before anything is compared.
        {eq, {pos(integer(1)), pos(integer(2)), pos(integer(3))}, "unexpected argument"},
        {eq, {}, "missing argument: left"},
        {eq, {pos(integer(1))}, "missing argument: right"},
        {ne, {pos(integer(1)), pos(integer(2))}, "ok"},
        {ne,
         {pos(integer(1)), pos(integer(1))},
         "inequality assertion failed: value 1 was equal to 1"},
        {ne,
         {pos(integer(1)), pos(integer(1)), named("message", text("same"))},
         "inequality assertion failed: same"},
        {panic, {}, "panicked"},
        {panic, {pos(text("a")), pos(integer(1))}, "panicked with: \"a\", 1"},
        {panic, {named("x", integer(1))}, "unexpected argument: x"},
    };
    // The expected outcome is streamed as well, since it identifies the row when a comparison
    // fails.
    for (const Case& c : cases)
        EXPECT_EQ(first_error(pass.call(c.function, c.args)), c.outcome) << c.outcome;
}

TEST(Foundations, FailuresPointAtTheCall) {
    Harness pass;
    auto result = pass.call(native(panic_record()), {pos(integer(1))});
    ASSERT_FALSE(result);
    // The error carries the span of the whole call, not that of the argument.
    EXPECT_EQ(result.error()[0].span.bits, testing::kCallSpan.bits);
}

// What the evaluator was asked.
struct EvalRequest {
    // An owned copy: the evaluator receives a view, and the checks read this after the call has
    // returned.
    std::string text;
    uint64_t span = 0;
    EvalMode mode = EvalMode::markup;
    std::vector<std::string> names;
    std::vector<uint64_t> binding_spans;
};
// Global because `eval_string` is given the address of a plain function, which has no object of
// its own to write to.
EvalRequest last_eval;

DiagResult<Value> fake_eval(const RoutineTable&, const CompileHost&, DiagnosticSink&,
                            std::string_view text, NodeSpan span, EvalMode mode, const Scope& scope,
                            const NestingRoute*) {
    // Assigning a whole new request empties both lists, so names from an earlier call cannot leak
    // into the next check.
    last_eval = EvalRequest{std::string(text), span.bits, mode, {}, {}};
    // Name and span are appended together, so equal indexes in the two lists describe the same
    // binding.
    for (const auto& entry : scope.entries()) {
        last_eval.names.push_back(entry.name.str());
        last_eval.binding_spans.push_back(entry.binding.span.bits);
    }
    // The fixed answer does not depend on the text, so a result of 2 shows that the evaluator's
    // value was passed back.
    return Value(int64_t{2});
}

// A host for calls that should need nothing from it. Asking for the library, a source or a file
// throws, so an `eval` that reached past the evaluator would be noticed.
class NoHost : public CompileHost {
  public:
    const StandardLibrary& library() const override { throw InternalError("no library"); }
    FileId main_file() const override { return FileId{}; }
    FileLoadResult<syntax::SourceFile> source(FileId) const override {
        throw InternalError("no sources");
    }
    FileLoadResult<Bytes> file(FileId) const override { throw InternalError("no files"); }
    std::optional<HostDate> today(std::optional<int64_t>) const override { return std::nullopt; }
};

TEST(Foundations, EvalHandsTextModeAndScopeToTheEvaluator) {
    Harness pass;
    NoHost host;
    // The routine and the host both have to be in place before the first call, because they are
    // reached through the engine while it runs.
    pass.routines.eval_string = &fake_eval;
    pass.engine.host = &host;
    const Function eval = native(eval_record());

    auto plain = pass.call(eval, {pos(text("1 + 1"))});
    ASSERT_TRUE(plain) << first_error(plain);
    EXPECT_EQ(plain->get<int64_t>(), 2);
    EXPECT_EQ(last_eval.text, "1 + 1");
    // No mode was named, so this is the default; the next call names markup and gets it.
    EXPECT_EQ(last_eval.mode, EvalMode::code);
    // The evaluator gets the span of the text argument, not of the call, so errors in the
    // evaluated text can point at that argument.
    EXPECT_EQ(last_eval.span, testing::arg_span(0).bits);
    EXPECT_TRUE(last_eval.names.empty());

    // "b" goes in before "a" so that the check can tell insertion order from sorted order.
    Dictionary scope = dictionary_new();
    dictionary_insert(scope, SharedString("b"), integer(1));
    dictionary_insert(scope, SharedString("a"), integer(2));
    ASSERT_TRUE(pass.call(
        eval, {pos(text("*x*")), named("mode", text("markup")), named("scope", Value(scope))}));
    EXPECT_EQ(last_eval.mode, EvalMode::markup);
    EXPECT_EQ(last_eval.names, (std::vector<std::string>{"b", "a"}));
    // Both bindings take the span of the first argument, the evaluated text, although the values
    // came from the `scope` argument.
    EXPECT_EQ(last_eval.binding_spans,
              (std::vector<uint64_t>{testing::arg_span(0).bits, testing::arg_span(0).bits}));

    // An unknown mode is answered with the list of accepted ones.
    EXPECT_EQ(first_error(pass.call(eval, {pos(text("1")), named("mode", text("prose"))})),
              "expected \"markup\", \"math\", or \"code\"");
    EXPECT_EQ(first_error(pass.call(eval, {pos(integer(1))})), "expected string, found integer");
}

TEST(Foundations, PluginSourceErrors) {
    Harness pass;
    const Function plugin = native(plugin_record());
    // A single zero byte is no WebAssembly module. Bytes are taken as the module itself, whereas
    // the string further down is taken as a path to load.
    auto bad = pass.call(plugin, {pos(Value(bytes_from_vector({0})))});
    // Only the start is compared, because the reason in the parentheses is not fixed by this test.
    EXPECT_TRUE(first_error(bad).starts_with("failed to load WebAssembly module ("))
        << first_error(bad);
    ASSERT_FALSE(bad);
    // Load failures point at the source argument, unlike the panic above, which points at the
    // call.
    EXPECT_EQ(bad.error()[0].span.bits, testing::arg_span(0).bits);
    EXPECT_EQ(first_error(pass.call(plugin, {pos(integer(1))})),
              "expected string or bytes, found integer");
    // A module that cannot be read is reported as such first.
    EXPECT_EQ(first_error(pass.call(plugin, {pos(text("plugin.wasm"))})),
              "failed to load file (access denied)");
}

TEST(Foundations, DefinesTheSectionInOrder) {
    Scope scope;
    Dictionary inputs = dictionary_new();
    dictionary_insert(inputs, SharedString("k"), integer(1));
    foundations_define(scope, inputs, InlineBitSet());
    std::vector<std::string> names;
    for (const auto& entry : scope.entries()) {
        names.push_back(entry.name.str());
        // Each binding gets the section's category and a detached span, since it has no place in a
        // source text.
        EXPECT_EQ(entry.binding.category, Category::foundations) << entry.name.str();
        EXPECT_EQ(entry.binding.span.bits, NodeSpan::detached().bits);
        EXPECT_EQ(entry.binding.kind, BindingKind::normal);
    }
    const std::vector<std::string> expected{
        "bool",     "int",        "float",    "str",       "label",    "bytes",   "content",
        "array",    "dictionary", "function", "arguments", "type",     "module",  "regex",
        "selector", "datetime",   "decimal",  "symbol",    "duration", "version", "repr",
        "panic",    "assert",     "eval",     "plugin",    "calc",     "sys"};
    // Comparing whole lists checks order and completeness at once, so a definition that is added,
    // dropped or moved needs the same change here.
    EXPECT_EQ(names, expected);
    // The category is in force only while the section is being defined; if it stayed set, later
    // definitions by the caller would inherit it.
    EXPECT_FALSE(scope.category());
    EXPECT_EQ(scope.get("int")->value.get<Type>().long_name(), "integer");

    // `sys` refers into `scope`, so it stays valid only while that scope is left unchanged, as it
    // is from here on.
    const Module& sys = scope.get("sys")->value.get<Module>();
    EXPECT_EQ(sys.name.view(), "sys");
    const auto& version = sys.scope().get("version")->value.get<Version>().components;
    EXPECT_EQ(std::vector<uint32_t>(version.begin(), version.end()),
              (std::vector<uint32_t>{0, 14, 2}));
    // Shared, not copied.
    EXPECT_TRUE(ptr_eq(sys.scope().get("inputs")->value.get<Dictionary>().map, inputs.map));
    // The category marks the binding of `sys` in the outer scope and does not pass to the entries
    // inside the module.
    EXPECT_FALSE(sys.scope().get("version")->category);
    EXPECT_EQ(scope.get("calc")->value.get<Module>().name.view(), "calc");
}

TEST(ScopeDefine, BindingsTakeTheCategoryInForceAndReplaceInPlace) {
    Scope scope;
    scope.set_category(Category::layout);
    // The reference is used only before the next definition is added to the scope.
    Binding& first = scope_define_native_func(scope, panic_record());
    EXPECT_EQ(first.category, Category::layout);
    EXPECT_EQ(first.value.get<Function>().span.bits, NodeSpan::detached().bits);
    scope_define_native_type(scope, native_type(NativeTypeId::relative));
    // Clearing affects later definitions only: "relative" keeps the layout category and "x" gets
    // none.
    scope.clear_category();
    scope_define_value(scope, "x", integer(1));
    EXPECT_EQ(scope.get("relative")->value.get<Type>().name(), "relative");
    EXPECT_EQ(scope.get("relative")->category, Category::layout);
    EXPECT_FALSE(scope.get("x")->category);

    // Defining an existing name again keeps its slot: the size stays 3 and "panic" stays first.
    // Value and category are both replaced, and as no category is in force now, the old one is
    // gone.
    scope_define_value(scope, "panic", integer(2));
    ASSERT_EQ(scope.size(), 3u);
    EXPECT_EQ(scope.entries()[0].name.view(), "panic");
    EXPECT_EQ(scope.entries()[0].binding.value.get<int64_t>(), 2);
    EXPECT_FALSE(scope.entries()[0].binding.category);
}

}  // namespace
}  // namespace quorel
