/*
 * Implements the foundations section's panic, assert, eval and plugin functions, and fills the
 * section's scope. For each function an entry does the work, a lazily built table describes the
 * parameters, and a constexpr record ties the two together with docs and an optional member scope.
 * Entries pull typed values out of Arguments first, then run the leftover check, and only then
 * act, so a malformed call fails before it has an effect. foundations_define registers the types,
 * the records and the calc and sys modules, while the small accessors hand the same static records
 * to other code.
 */
#include "quorel/foundations/foundations.hpp"
#include "quorel/foundations/target.hpp"

#include <fmt/format.h>
#include <string>
#include <utility>
#include <vector>

#include "foundations/plugin/plugin.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/array_methods.hpp"
#include "quorel/foundations/calc.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/data_source.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/foundations/value_compare.hpp"

namespace quorel {

namespace {

// Foundation entries reject leftovers before their body runs, so that
// `assert.eq(1, 1, 2)` fails as an unexpected argument and never compares.
DiagResult<void> finish_now(Arguments& args) {
    // The replacement is built from args.span before the old contents are moved out, so args keeps
    // its span but holds no items. A later final check on the same args then has nothing left to
    // report.
    return finish_arguments(std::exchange(args, Arguments::from_items(args.span, {})));
}

// --- Parameters ------------------------------------------------------------

const std::vector<ParameterInfo>& assert_params() {
    // Built once, on first use, and the returned reference stays valid afterwards. The record
    // stores a pointer to this function because a constexpr record cannot own a heap-allocated
    // vector. The names listed must match the strings that assert_entry passes to its argument
    // lookups.
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "condition",
                      .docs = "The condition that must be true for the assertion to pass.",
                      .input = AcceptedInput::of_type(NativeTypeId::bool_),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "message",
                      .docs = "The error message when the assertion fails.",
                      .input = AcceptedInput::of_type(NativeTypeId::str),
                      .named = true},
    };
    return params;
}

// Shared by assert_eq_rec and assert_ne_rec, since both end in compare_entry. The two operands set
// no input restriction, in line with the AnyValue casts used there.
const std::vector<ParameterInfo>& compare_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "left",
                      .docs = "The first value to compare.",
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "right",
                      .docs = "The second value to compare.",
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "message",
                      .docs = "An optional message to display on error instead of the "
                              "representations\nof the compared values.",
                      .input = AcceptedInput::of_type(NativeTypeId::str),
                      .named = true},
    };
    return params;
}

// The list is variadic and not required, so a bare `panic()` is a legal call, and panic_entry has
// a separate text for it.
const std::vector<ParameterInfo>& panic_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "values",
                      .docs = "The values to panic with and display to the user.",
                      .positional = true,
                      .variadic = true},
    };
    return params;
}

// Default for eval's mode, given as a document value. eval_entry does not read it but falls back
// to EvalMode::code itself, so a change of default has to be made in both places.
Value code_mode() {
    return Value(SharedString("code"));
}
// Makes a new dictionary per call. As with the mode, eval_entry does not consult this: a missing
// scope argument just leaves its Scope without definitions, which gives the same result as an
// empty dictionary.
Value empty_dictionary() {
    return Value(dictionary_new());
}

const std::vector<ParameterInfo>& eval_params() {
    // The accepted modes come from Castable<EvalMode>, the same cast eval_entry applies, so the
    // description and the check cannot drift apart.
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "source",
                      .docs = "A string of Quorel code to evaluate.",
                      .input = AcceptedInput::of_type(NativeTypeId::str),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "mode",
                      .docs =
                          "The [syntactical mode]($reference/syntax/#modes) in which the string "
                          "is\nparsed.\n\n"
                          "```example\n"
                          "#eval(\"*bold*\", mode: \"markup\")\n"
                          "```",
                      .input = Castable<EvalMode>::input(),
                      .default_value = &code_mode,
                      .named = true},
        ParameterInfo{.name = "scope",
                      .docs = "A scope of definitions that are made available.\n\n"
                              "```example\n"
                              "#eval(\"n * 2\", scope: (n: 21))\n"
                              "```",
                      .input = AcceptedInput::of_type(NativeTypeId::dictionary),
                      .default_value = &empty_dictionary,
                      .named = true},
    };
    return params;
}

const std::vector<ParameterInfo>& plugin_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "source",
                      .docs = "A [path]($syntax/#paths) to a WebAssembly file or raw WebAssembly "
                              "bytes.",
                      .input = accepted_types({NativeTypeId::str, NativeTypeId::bytes}),
                      .positional = true,
                      .required = true},
    };
    return params;
}

// --- Entries ---------------------------------------------------------------

DiagResult<Value> panic_entry(PassContext&, const Context&, Arguments& args) {
    NodeSpan span = args.span;
    std::vector<Value> values = QTRY(take_all_positional<AnyValue>(args));
    // The positional values are already gone from args, so what can still be rejected here is a
    // named argument, as in `panic(x: 1)`.
    QTRY(finish_now(args));
    if (values.empty()) return error_at_span(span, SharedString("panicked"));
    std::string message = "panicked with: ";
    // The separator goes in front of each value but the first, so `panic(1, 2)` fails with
    // "panicked with: 1, 2".
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) message += ", ";
        message += repr_value(values[i]).view();
    }
    return error_at_span(span, SharedString(message));
}

// Both arguments are cast and the leftovers checked before the condition is looked at. A message
// of the wrong type or a stray argument therefore fails the call even when the condition is true.
// A passing assertion gives none, a failing one an error at the span of the call.
DiagResult<Value> assert_entry(PassContext&, const Context&, Arguments& args) {
    NodeSpan span = args.span;
    bool condition = QTRY(expect_positional<ExactKind<bool>>(args, "condition"));
    auto message = QTRY(take_named<Castable<SharedString>>(args, "message"));
    QTRY(finish_now(args));
    if (condition) return Value(NoneValue{});
    if (!message) return error_at_span(span, SharedString("assertion failed"));
    return error_at_span(span, SharedString(fmt::format("assertion failed: {}", message->view())));
}

// Common body of `assert.eq` and `assert.ne`. want_equal is the comparison result that lets the
// assertion pass, and it also picks the wording of the failure text.
DiagResult<Value> compare_entry(Arguments& args, bool want_equal) {
    NodeSpan span = args.span;
    Value left = QTRY(expect_positional<AnyValue>(args, "left"));
    Value right = QTRY(expect_positional<AnyValue>(args, "right"));
    auto message = QTRY(take_named<Castable<SharedString>>(args, "message"));
    QTRY(finish_now(args));
    if (values_equal(left, right) == want_equal) return Value(NoneValue{});
    std::string_view kind = want_equal ? "equality" : "inequality";
    // A given message replaces the representations, so neither value is turned into text on this
    // path.
    if (message)
        return error_at_span(
            span, SharedString(fmt::format("{} assertion failed: {}", kind, message->view())));
    // With want_equal true, comparing 1 and 2 reads "equality assertion failed: value 1 was not
    // equal to 2". With it false, comparing 1 and 1 reads "inequality assertion failed: value 1
    // was equal to 1".
    return error_at_span(
        span, SharedString(fmt::format("{} assertion failed: value {} was {}equal to {}", kind,
                                       repr_value(left).view(), want_equal ? "not " : "",
                                       repr_value(right).view())));
}

// A record's call slot holds a plain function pointer, which cannot carry the extra flag, so each
// direction gets its own wrapper.
DiagResult<Value> assert_eq_entry(PassContext&, const Context&, Arguments& args) {
    return compare_entry(args, true);
}
DiagResult<Value> assert_ne_entry(PassContext&, const Context&, Arguments& args) {
    return compare_entry(args, false);
}

// Turns the scope dictionary into a Scope and hands the text to the evaluator through
// engine.routines instead of calling it directly. The result or the diagnostics of that call are
// passed back as they are.
DiagResult<Value> eval_entry(PassContext& engine, const Context&, Arguments& args) {
    auto source = QTRY(expect_positional<Spanned<Castable<SharedString>>>(args, "source"));
    auto mode = QTRY(take_named<Castable<EvalMode>>(args, "mode"));
    auto given = QTRY(take_named<Castable<Dictionary>>(args, "scope"));
    QTRY(finish_now(args));
    // The document sees only these names below the library, each defined at
    // the source text.
    Scope scope;
    if (given) {
        // The two spans run in parallel: key i belongs to value i, so the length of keys bounds
        // both.
        auto keys = dictionary_key_span(*given);
        auto values = dictionary_value_span(*given);
        for (std::size_t i = 0; i < keys.size(); ++i)
            scope.define_binding(keys[i].view(), Binding(values[i], source.span));
    }
    // All of these are dereferenced in the call below, and routines has to be tested before its
    // member. A missing one means the engine was set up incompletely, which no document can cause,
    // hence an internal error and not a diagnostic with a span.
    if (!engine.routines || !engine.routines->eval_string || !engine.host || !engine.sink)
        throw_internal_error("eval: no evaluator registered");
    return engine.routines->eval_string(*engine.routines, *engine.host, *engine.sink,
                                        source.value.view(), source.span,
                                        mode.value_or(EvalMode::code), scope, engine.route);
}

// Loads the bytes through the host, then builds a module from them. A failed load already is a
// diagnostic and passes through QTRY unchanged. An error from load_plugin is wrapped here with the
// span of the source argument, so that it points there and not at the whole call.
DiagResult<Value> plugin_entry(PassContext& engine, const Context&, Arguments& args) {
    auto source = QTRY(expect_positional<Spanned<PathOrBytesCast>>(args, "source"));
    QTRY(finish_now(args));
    if (!engine.host) throw_internal_error("plugin: no compile host");
    Loaded loaded = QTRY(load_data_source(source, *engine.host));
    auto module = load_plugin(loaded.data);
    if (!module) return error_at_span(source.span, std::move(module).error());
    return Value(std::move(*module));
}

// --- Records ---------------------------------------------------------------

constexpr std::string_view panic_keywords[] = {"error"};

// The declared return type is none, although each path through panic_entry ends in an error.
constexpr NativeFuncRecord panic_rec{
    .name = "panic",
    .title = "Panic",
    .docs = "Fails with an error.",
    .keywords = panic_keywords,
    .call = &panic_entry,
    .params = &panic_params,
    .returns = &returns_type<NativeTypeId::none>,
};

constexpr NativeFuncRecord assert_eq_rec{
    .name = "eq",
    .title = "Assert Equal",
    .docs = "Ensures that two values are equal.",
    .call = &assert_eq_entry,
    .params = &compare_params,
    .returns = &returns_type<NativeTypeId::none>,
};

constexpr NativeFuncRecord assert_ne_rec{
    .name = "ne",
    .title = "Assert Not Equal",
    .docs = "Ensures that two values are not equal.",
    .call = &assert_ne_entry,
    .params = &compare_params,
    .returns = &returns_type<NativeTypeId::none>,
};

// Holds the members reached as `assert.eq` and `assert.ne`. They are registered here and not in
// foundations_define, so they are not global names. The deduplicate flag is also part of what
// hash_scope writes, so changing it changes the digest of this scope.
const Scope& assert_scope() {
    static const Scope scope = [] {
        Scope out;
        out.set_deduplicate(true);
        scope_define_native_func(out, assert_eq_rec);
        scope_define_native_func(out, assert_ne_rec);
        return out;
    }();
    return scope;
}

// The scope slot makes assert both callable and a namespace. It holds a function pointer, so the
// member scope is not built until something asks for it.
constexpr NativeFuncRecord assert_rec{
    .name = "assert",
    .title = "Assert",
    .docs = "Ensures that a condition is fulfilled.",
    .call = &assert_entry,
    .params = &assert_params,
    .returns = &returns_type<NativeTypeId::none>,
    .scope = &assert_scope,
};

// The result type depends on the evaluated text, so no single type can be declared.
constexpr NativeFuncRecord eval_rec{
    .name = "eval",
    .title = "Evaluate",
    .docs = "Evaluates a string as Quorel code.",
    .call = &eval_entry,
    .params = &eval_params,
    .returns = &returns_any,
};

const Scope& plugin_scope() {
    static const Scope scope = [] {
        Scope out;
        scope_define_native_func(out, plugin_transition_record());
        return out;
    }();
    return scope;
}

constexpr NativeFuncRecord plugin_rec{
    .name = "plugin",
    .title = "Plugin",
    .docs = "Loads a WebAssembly module.",
    .call = &plugin_entry,
    .params = &plugin_params,
    .returns = &returns_type<NativeTypeId::module>,
    .scope = &plugin_scope,
};

// The types of the section, in the order documents list them.
constexpr NativeTypeId foundation_types[] = {
    NativeTypeId::bool_,    NativeTypeId::int_,      NativeTypeId::float_,
    NativeTypeId::str,      NativeTypeId::label,     NativeTypeId::bytes,
    NativeTypeId::content,  NativeTypeId::array,     NativeTypeId::dictionary,
    NativeTypeId::function, NativeTypeId::arguments, NativeTypeId::type,
    NativeTypeId::module,   NativeTypeId::regex,     NativeTypeId::selector,
    NativeTypeId::datetime, NativeTypeId::decimal,   NativeTypeId::symbol,
    NativeTypeId::duration, NativeTypeId::version,
};

}  // namespace

// The records have internal linkage, and these accessors expose them to other translation units.
// Native functions are hashed and compared by pointer, so callers should pass on the reference and
// not a copy of the record.
const NativeFuncRecord& panic_record() {
    return panic_rec;
}
const NativeFuncRecord& assert_record() {
    return assert_rec;
}
const NativeFuncRecord& assert_eq_record() {
    return assert_eq_rec;
}
const NativeFuncRecord& assert_ne_record() {
    return assert_ne_rec;
}
const NativeFuncRecord& eval_record() {
    return eval_rec;
}
const NativeFuncRecord& plugin_record() {
    return plugin_rec;
}

// Takes the dictionary by value and moves it into the scope, so a caller that gives up its own
// pays for no copy.
Module build_sys_module(Dictionary inputs) {
    Scope scope;
    // Documents read this as `sys.version`. The components run from major to patch and are written
    // out here, not derived from the build.
    scope.define("version", Value(Version{SharedVector<uint32_t>{0, 14, 2}}));
    scope.define("inputs", Value(std::move(inputs)));
    return module_with_name(module_new_from_scope(std::move(scope)), SharedString("sys"));
}

// Setting the category first and clearing it last brackets the definitions, so that what the
// caller defines in the same scope afterwards does not fall under this section. New entries belong
// between the two calls.
void foundations_define(Scope& scope, Dictionary inputs, const InlineBitSet& features) {
    scope.set_category(Category::foundations);
    for (NativeTypeId id : foundation_types) scope_define_native_type(scope, native_type(id));
    scope_define_native_func(scope, repr_func_record());
    scope_define_native_func(scope, panic_rec);
    scope_define_native_func(scope, assert_rec);
    scope_define_native_func(scope, eval_rec);
    scope_define_native_func(scope, plugin_rec);
    // Without the feature the name is not defined here at all, so a document cannot reach the
    // function through this section.
    if (features.contains(html_feature)) scope_define_native_func(scope, target_function_record());
    scope_define_value(scope, "calc", Value(build_calc_module()));
    // inputs is moved from here and must not be read after this line.
    scope_define_value(scope, "sys", Value(build_sys_module(std::move(inputs))));
    scope.clear_category();
}

}  // namespace quorel
