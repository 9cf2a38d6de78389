// The language face of counters: the constructor and the six methods.
#include <fmt/format.h>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/context.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/model/numbering.hpp"
#include "quorel/query/counter.hpp"
#include "quorel/query/query_functions.hpp"
#include "quorel/query/tracked_index.hpp"

namespace quorel {

namespace {

// Binds counter operations to native function records that the language can call. Each entry
// function takes its operands out of `Arguments` through the cast structs, calls
// `finish_arguments`, and only then asks for a location or builds its result; a failing `QTRY`
// leaves the function at once, so later steps rely on earlier ones. get, display, at and final
// read counter state through the engine, while step and update only return content that carries a
// change. The parameter lists describe the same arguments for a second time, so an entry and its
// list have to be changed together.
struct CounterCast {
    using Output = Counter;
    static bool can_cast(const Value& value) { return value_counter(value) != nullptr; }
    // Copies the counter out of the pointer `value_counter` returns, so the result stays valid
    // once the by-value `value` is gone. A null pointer means some other type and becomes the cast
    // error.
    static HintedMessageResult<Counter> cast_from_value(Value value) {
        if (const Counter* counter = value_counter(value)) return *counter;
        return std::unexpected(
            describe_cast_error(AcceptedInput::of_type(NativeTypeId::counter), value));
    }
};

struct CounterKeyCast {
    using Output = CounterKey;
    // True for any value: the real test is `cast_counter_key`, whose own message then reaches the
    // user.
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<CounterKey> cast_from_value(Value value) {
        return cast_counter_key(std::move(value));
    }
};

struct CounterUpdateCast {
    using Output = CounterUpdate;
    // As with keys, a true answer here promises nothing; only the result of `cast_from_value`
    // tells whether the value fits.
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<CounterUpdate> cast_from_value(Value value) {
        return cast_counter_update(std::move(value));
    }
};

// A positive level no deeper than a counter may go.
struct CounterLevelCast {
    using Output = uint64_t;
    // Tests the type alone. An integer above `max_counter_level` passes here and fails in
    // `cast_from_value`.
    static bool can_cast(const Value& value) { return value.is<int64_t>(); }
    static HintedMessageResult<uint64_t> cast_from_value(Value value) {
        // The sign is dealt with first, so the unsigned result needs only an upper bound below.
        uint64_t level = QTRY(cast_positive_int(std::move(value)));
        // The limit itself is allowed: a level equal to `max_counter_level` passes, one more is
        // refused.
        if (level > max_counter_level)
            return std::unexpected(hinted_message_from_text(SharedString(
                fmt::format("counter level is too large (at most {})", max_counter_level))));
        return level;
    }
};

// auto, or what `cast_to_numbering` takes.
struct DisplayNumberingCast {
    using Output = CounterNumbering;
    // True even for values the cast refuses, such as an integer, which ends in the error listing
    // the accepted types.
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<CounterNumbering> cast_from_value(Value value) {
        // The same empty `CounterNumbering` that `display_entry` falls back to, so `display()` and
        // `display(auto)` act alike.
        if (value.is<AutoValue>()) return CounterNumbering{};
        // The types are tested before anything is moved, because the error below still needs
        // `value` whole. A value let through here can still be refused by `cast_to_numbering`.
        if (value.is<SharedString>() || value.is<Symbol>() || value.is<Function>() ||
            value.is<Type>())
            return CounterNumbering{QTRY(cast_to_numbering(std::move(value)))};
        return std::unexpected(describe_cast_error(
            accepted_types({NativeTypeId::str, NativeTypeId::function, NativeTypeId::auto_}),
            value));
    }
};

struct BoolCast {
    using Output = bool;
    static bool can_cast(const Value& value) { return value.is<bool>(); }
    // Converts nothing: an integer 1 is an error, not true.
    static HintedMessageResult<bool> cast_from_value(Value value) {
        if (const bool* b = value.get_if<bool>()) return *b;
        return std::unexpected(
            describe_cast_error(AcceptedInput::of_type(NativeTypeId::bool_), value));
    }
};

// Gives an error that knows no source position the span of the call, and passes a success on with
// its value moved. Entries wrap context and selector lookups in it; calls such as `state_at` go to
// `QTRY` directly.
template <class T>
DiagResult<T> at_call(NodeSpan span, HintedMessageResult<T> result) {
    if (!result) return hinted_error_at_span(span, std::move(result).error());
    // A void result has no value to dereference and move, so the other branch would not compile
    // for it.
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return DiagResult<T>(std::in_place, std::move(*result));
    }
}

// Makes the counter from its key alone. Neither the engine nor the context is used, so a counter
// can be created where no location is known.
DiagResult<Value> construct_entry(PassContext&, const Context&, Arguments& args) {
    CounterKey key = QTRY(expect_positional<CounterKeyCast>(args, "key"));
    // Has to follow the last argument taken: it consumes `args`, and whatever is still in there
    // was claimed by no parameter.
    QTRY(finish_arguments(std::move(args)));
    return counter_into_value(Counter(std::move(key)));
}

// Reads the state at the context's own location. That location is asked for only after the
// arguments are checked, so a malformed call is reported as such even where there is no location.
DiagResult<Value> get_entry(PassContext& engine, const Context& context, Arguments& args) {
    // Copied before `finish_arguments` moves `args` away, since errors found later still have to
    // point at the call.
    const NodeSpan span = args.span;
    Counter self = QTRY(expect_positional<CounterCast>(args, "self"));
    QTRY(finish_arguments(std::move(args)));
    Location location = QTRY(at_call(span, context_location(context)));
    return counter_state_to_value(QTRY(self.state_at(engine, location)));
}

// Differs from `get_entry` in that `display_value` already returns the finished value, formatted
// with the context's styles, so `counter_state_to_value` is not involved.
DiagResult<Value> display_entry(PassContext& engine, const Context& context, Arguments& args) {
    const NodeSpan span = args.span;
    Counter self = QTRY(expect_positional<CounterCast>(args, "self"));
    // Taken after `self`, because positional arguments are consumed in order and the receiver is
    // the first of them.
    std::optional<CounterNumbering> numbering = QTRY(take_positional<DisplayNumberingCast>(args));
    std::optional<bool> both = QTRY(take_named<BoolCast>(args, "both"));
    QTRY(finish_arguments(std::move(args)));
    Location location = QTRY(at_call(span, context_location(context)));
    return self.display_value(engine, location, numbering.value_or(CounterNumbering{}),
                              both.value_or(false), context.styles);
}

DiagResult<Value> at_entry(PassContext& engine, const Context& context, Arguments& args) {
    const NodeSpan span = args.span;
    Counter self = QTRY(expect_positional<CounterCast>(args, "self"));
    LocatableSelector selector = QTRY(expect_positional<LocatableSelectorCast>(args, "selector"));
    QTRY(finish_arguments(std::move(args)));
    // Kept in a named local because `resolve_unique` takes its address; it must live through that
    // call.
    const TrackedIntrospector introspector = engine_introspector(engine);
    // Reduces the selector to one location, with a failure reported at the call. From here on the
    // path is that of `get_entry`, with this location in place of the context's.
    Location location = QTRY(
        at_call(span, selector.resolve_unique(&introspector, context, &locatable_query_unique)));
    return counter_state_to_value(QTRY(self.state_at(engine, location)));
}

DiagResult<Value> final_entry(PassContext& engine, const Context& context, Arguments& args) {
    const NodeSpan span = args.span;
    Counter self = QTRY(expect_positional<CounterCast>(args, "self"));
    QTRY(finish_arguments(std::move(args)));
    // Called for its error alone. `final_state` takes no location, so nothing else here would
    // notice a context unfit for introspection.
    QTRY(at_call(span, context_introspect(context)));
    return counter_state_to_value(QTRY(self.final_state(engine)));
}

// Changes no counter itself: it returns content holding the key and the update, and needs neither
// engine nor context.
DiagResult<Value> step_entry(PassContext&, const Context&, Arguments& args) {
    const NodeSpan span = args.span;
    Counter self = QTRY(expect_positional<CounterCast>(args, "self"));
    std::optional<uint64_t> level = QTRY(take_named<CounterLevelCast>(args, "level"));
    QTRY(finish_arguments(std::move(args)));
    // An absent level counts as 1, so `step()` and `step(level: 1)` make equal updates.
    // `CounterLevelCast` has already bounded a given level.
    return Value(make_counter_update(self.key(), CounterUpdate::step(level.value_or(1)), span));
}

// The argument is cast now, so a bad one fails at the call, but no state is read or changed:
// `make_counter_update` receives just the key, the update and the span.
DiagResult<Value> update_entry(PassContext&, const Context&, Arguments& args) {
    const NodeSpan span = args.span;
    Counter self = QTRY(expect_positional<CounterCast>(args, "self"));
    CounterUpdate update = QTRY(expect_positional<CounterUpdateCast>(args, "update"));
    QTRY(finish_arguments(std::move(args)));
    return Value(make_counter_update(self.key(), std::move(update), span));
}

// Stands first in each method list built below, matching the entries, which take the receiver as
// their first positional argument.
ParameterInfo self_param() {
    return receiver_parameter(NativeTypeId::counter);
}

// The list is built on the first call and lives until the program ends, so the reference stays
// valid; C++ makes that initialization thread-safe. Records store this function's address instead
// of the list, which lets `construct_func` be constexpr.
const std::vector<ParameterInfo>& construct_params() {
    static const std::vector<ParameterInfo> params{ParameterInfo{
        .name = "key",
        .docs = "The key that identifies this counter globally.\n\n"
                "- If it is a string, creates a custom counter that is only affected\n"
                "  by manual updates,\n"
                "- If it is the `page` function, counts through pages,\n"
                "- If it is a selector, counts through elements that match the\n"
                "  selector. For example,\n"
                "  - provide an element function: counts elements of that type,\n"
                "  - provide a `where` selector: counts a type of element with\n"
                "    specific fields,\n"
                "  - provide a `{<label>}`: counts elements with that label.",
        .input = accepted_types({NativeTypeId::str, NativeTypeId::label, NativeTypeId::function,
                                 NativeTypeId::location, NativeTypeId::selector}),
        .positional = true,
        .required = true}};
    return params;
}

// `display_entry` never reads these `default_value` functions; it applies its own fallbacks, an
// empty numbering and false. A default changed here has to be changed there too.
const std::vector<ParameterInfo>& display_params() {
    static const std::vector<ParameterInfo> params{
        self_param(),
        ParameterInfo{.name = "numbering",
                      .docs = "A numbering pattern or a function, which specifies how to display\n"
                              "the counter. If given a function, that function receives each\n"
                              "number of the counter as a separate argument. If the amount of\n"
                              "numbers varies, e.g. for the heading argument, you can use an\n"
                              "argument sink.\n\n"
                              "If this is omitted or set to `{auto}`, displays the counter with\n"
                              "the numbering style for the counted element or with the pattern\n"
                              "`{\"1.1\"}` if no such style exists.",
                      .input = accepted_types(
                          {NativeTypeId::str, NativeTypeId::function, NativeTypeId::auto_}),
                      .default_value = [] { return Value(AutoValue{}); },
                      .positional = true},
        ParameterInfo{.name = "both",
                      .docs =
                          "If enabled, displays the current and final top-level count together.\n"
                          "Both can be styled through a single numbering pattern. This is used\n"
                          "by the page numbering property to display the current and total\n"
                          "number of pages when a pattern like `{\"1 / 1\"}` is given.",
                      .input = AcceptedInput::of_type(NativeTypeId::bool_),
                      .default_value = [] { return Value(false); },
                      .named = true}};
    return params;
}

// Strings are absent, unlike in `construct_params`: a string can name a custom counter, but it is
// no place in the document.
const std::vector<ParameterInfo>& at_params() {
    static const std::vector<ParameterInfo> params{
        self_param(),
        ParameterInfo{.name = "selector",
                      .docs = "The place at which the counter's value should be retrieved.",
                      .input = accepted_types({NativeTypeId::label, NativeTypeId::function,
                                               NativeTypeId::location, NativeTypeId::selector}),
                      .positional = true,
                      .required = true}};
    return params;
}

// The list says only "integer"; the bounds on the level are enforced by `CounterLevelCast`.
const std::vector<ParameterInfo>& step_params() {
    static const std::vector<ParameterInfo> params{
        self_param(),
        ParameterInfo{.name = "level",
                      .docs = "The depth at which to step the counter. Defaults to `{1}`.",
                      .input = AcceptedInput::of_type(NativeTypeId::int_),
                      .default_value = [] { return Value(int64_t{1}); },
                      .named = true}};
    return params;
}

// Has to agree with what `cast_counter_update` takes, as `CounterUpdateCast` filters nothing by
// type.
const std::vector<ParameterInfo>& update_params() {
    static const std::vector<ParameterInfo> params{
        self_param(),
        ParameterInfo{.name = "update",
                      .docs = "If given an integer or array of integers, sets the counter to that\n"
                              "value. If given a function, that function receives the previous\n"
                              "counter value (with each number as a separate argument) and has to\n"
                              "return the new value (integer or array).",
                      .input = accepted_types(
                          {NativeTypeId::int_, NativeTypeId::array, NativeTypeId::function}),
                      .positional = true,
                      .required = true}};
    return params;
}

// Shared by get, at and final, the three entries that end in `counter_state_to_value`.
const AcceptedInput& returns_state() {
    static const AcceptedInput input = accepted_types({NativeTypeId::int_, NativeTypeId::array});
    return input;
}

// Holds just literals and function addresses, so it can be a compile-time constant; the parameters
// and return type are fetched through those functions.
constexpr NativeFuncRecord construct_func{
    .name = "counter",
    .title = "Construct",
    .docs = "Create a new counter identified by a key.",
    .call = &construct_entry,
    .params = &construct_params,
    .returns = &returns_type<NativeTypeId::counter>,
};

// The four readers set `contextual` because they depend on a location or on the finished document;
// step and update leave it unset because they only build content. A method is reachable through
// `build_counter_scope` only if it has a record here.
const NativeFuncRecord counter_methods[] = {
    {.name = "get",
     .title = "Get",
     .docs = "Retrieves the value of the counter at the current location. Always\n"
             "returns an array of integers, even if the counter has just one number.\n\n"
             "This is equivalent to `{counter.at(here())}`.",
     .call = &get_entry,
     .params = &receiver_only_params<NativeTypeId::counter>,
     .returns = &returns_state,
     .contextual = true},
    {.name = "display",
     .title = "Display",
     .docs = "Displays the current value of the counter with a numbering and\n"
             "returns the formatted output.",
     .call = &display_entry,
     .params = &display_params,
     .returns = &returns_any,
     .contextual = true},
    {.name = "at",
     .title = "At",
     .docs = "Retrieves the value of the counter at the given location. Always\n"
             "returns an array of integers, even if the counter has just one number.\n\n"
             "The `selector` must match exactly one element in the document. The most\n"
             "useful kinds of selectors for this are labels and locations.",
     .call = &at_entry,
     .params = &at_params,
     .returns = &returns_state,
     .contextual = true},
    {.name = "final",
     .title = "Final",
     .docs = "Retrieves the value of the counter at the end of the document. Always\n"
             "returns an array of integers, even if the counter has just one number.",
     .call = &final_entry,
     .params = &receiver_only_params<NativeTypeId::counter>,
     .returns = &returns_state,
     .contextual = true},
    {.name = "step",
     .title = "Step",
     .docs = "Increases the value of the counter by one.\n\n"
             "The update will be in effect at the position where the returned\n"
             "content is inserted into the document. If you don't put the output\n"
             "into the document, nothing happens! This would be the case, for\n"
             "example, if you write `{let _ = counter(page).step()}`. Counter\n"
             "updates are always applied in layout order and in that case, Quorel\n"
             "wouldn't know when to step the counter.",
     .call = &step_entry,
     .params = &step_params,
     .returns = &returns_type<NativeTypeId::content>},
    {.name = "update",
     .title = "Update",
     .docs = "Updates the value of the counter.\n\n"
             "Just like with `step`, the update only occurs if you put the resulting\n"
             "content into the document.",
     .call = &update_entry,
     .params = &update_params,
     .returns = &returns_type<NativeTypeId::content>},
};

}  // namespace

// Refers to a constant of static lifetime, so a caller may keep the reference.
const NativeFuncRecord& counter_constructor_record() {
    return construct_func;
}

Scope build_counter_scope() {
    return native_func_scope(counter_methods);
}

}  // namespace quorel
