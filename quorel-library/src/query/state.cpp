/*
 * Implements document state: a key and an initial value whose current value depends on the place
 * where it is read. Updating places a StateUpdateElem in the document; reading queries all updates
 * with the same key, replays them from the initial value into a sequence, and picks the entry that
 * fits the location. The sequence is memoised when the engine is complete and computed directly
 * otherwise. Around this sit the State value type for the language, the argument casts, the entry
 * points for the constructor and methods, and their records.
 */
#include "quorel/query/state.hpp"

#include "quorel/diag/route.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/context.hpp"
#include "quorel/foundations/dynamic_box.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/foundations/tracked_inputs.hpp"
#include "quorel/foundations/value_compare.hpp"
#include "quorel/query/element_index.hpp"
#include "quorel/query/query_functions.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/utils/timing.hpp"
#include "sequence_memo.hpp"

namespace quorel {

namespace {

// Written first into a state's hash, to keep it apart from other kinds of values that hash a
// string and a value.
constexpr uint64_t kStateIdentity = 0x71726c2d73746174;  // "qrl-stat"

void hash_state_update(Hasher128& h, const StateUpdate& update) {
    // The index of the alternative goes in first, so setting a value that happens to be a function
    // does not hash like updating with that function.
    h.write_u64(update.repr.index());
    if (const Value* value = std::get_if<Value>(&update.repr)) {
        hash_value(*value, h);
    } else {
        hash_function_value(std::get<Function>(update.repr), h);
    }
}

}  // namespace

template <>
struct FieldOps<StateUpdate> {
    static void hash(Hasher128& h, const StateUpdate& v) { hash_state_update(h, v); }
    static void debug(std::string& out, const StateUpdate& v) {
        // Prints which kind of update it is: setting 3 gives Set(3), an update function gives
        // Func(...) around the function's repr.
        if (const Value* value = std::get_if<Value>(&v.repr)) {
            out += "Set(" + repr_value(*value).str() + ")";
        } else {
            out += "Func(" + repr_function(std::get<Function>(v.repr)).str() + ")";
        }
    }
};

QUOREL_DEFINE_ELEMENT(StateUpdateElem)

Hash128 StateUpdateElem::field_hash(const Content& content) {
    // The cast result is dereferenced without a test, so the content must be a StateUpdateElem.
    const StateUpdateElem& element = *content_as<StateUpdateElem>(content);
    Hasher128 h;
    h.write_str(element.key.view());
    hash_state_update(h, element.update);
    return h.finish128();
}

const void* StateUpdateElem::capability(CapabilityId id) {
    return locatable_capability(id);
}

// --- The sequence ------------------------------------------------------------

Selector State::update_selector() const {
    FieldFilter filter;
    // The 0 selects the field by position, which is the key, the first field of StateUpdateElem;
    // reordering the fields would break this filter. The initial value takes no part, so states
    // with equal keys share their updates.
    filter.push_back(FieldCondition{0, Value(key_)});
    return Selector::elem(StateUpdateElem::record(), std::move(filter));
}

namespace {

// Entry 0 is the initial value and entry i the value after i updates. Starting from 0, an update
// to 5 and then a function adding one give 0, 5, 6.
DiagResult<SharedVector<Value>> compute_sequence(const State& state, PassContext& engine) {
    ContentList updates = introspector_query(engine_introspector(engine), state.update_selector());
    Value current = state.init();
    auto stops = SharedVector<Value>::with_capacity(updates.size() + 1);
    stops.push_back(current);
    for (const Content& content : updates) {
        const StateUpdateElem& element = *content_as<StateUpdateElem>(content);
        if (const Value* value = std::get_if<Value>(&element.update.repr)) {
            // Setting a value discards whatever came before; only a function gets to see the
            // previous value.
            current = *value;
        } else {
            const Function& function = std::get<Function>(element.update.repr);
            // The function runs with no context, one route level further in.
            std::optional<NestingRoute> level;
            if (engine.route) {
                level.emplace(NestingRoute::track(*engine.route), std::nullopt, 0);
            } else {
                // With no route in the engine there is no parent to link to, so the chain starts
                // here.
                level.emplace(static_cast<const NestingRoute*>(nullptr), std::nullopt, 0);
            }
            // A copy that shares everything but the route, so the caller's engine keeps its own.
            // It points at `level` and must not outlive this round of the loop.
            PassContext inner = engine;
            inner.route = &*level;
            // The previous value is moved in as the only argument. If the call fails, QTRY leaves
            // the function at once, so the moved-from `current` is not read again and the partial
            // sequence is dropped.
            current = QTRY(call_function(function, inner, Context{},
                                         arguments_from_values(function.span, std::move(current))));
        }
        // Stored as a copy, because `current` is the input of the next round.
        stops.push_back(current);
    }
    return stops;
}

}  // namespace

DiagResult<SharedVector<Value>> State::sequence(PassContext& engine) const {
    // Without the whole pass at hand (a bare engine of a test or a tool) the
    // sequence is computed on the spot.
    if (!engine.host || !engine.trace || !engine.sink || !engine.route)
        return compute_sequence(*this, engine);
    using Cache =
        MemoCache<DiagResult<SharedVector<Value>>, Tracked<CompileHost>, TrackedIntrospector,
                  Tracked<TraceTarget>, Tracked<NestingRoute>, TrackedMut<DiagnosticSink>>;
    // One cache serves all states for the whole run of the program, so everything that tells two
    // states apart must go into the key.
    static NoDestructor<Cache> cache;
    Hasher128 key;
    key.write_str(key_.view());
    // The initial value is part of the key because it is entry 0 and may feed into every later
    // function update; two states sharing a key but not an initial value have different sequences.
    hash_value(init_, key);
    // The computation must use `inner` and not the outer engine: only then do its queries and
    // warnings go through the tracked inputs that decide whether a cached sequence may be reused.
    return memoized_sequence(*cache, key.finish128(), engine,
                             [&](PassContext& inner) { return compute_sequence(*this, inner); });
}

DiagResult<Value> State::at_location(PassContext& engine, Location location) const {
    SharedVector<Value> sequence = QTRY(this->sequence(engine));
    // The number of updates before the location is at once the index of the value in force there:
    // with two updates before it, entry 2 is the value after the second. This relies on the count
    // and the sequence using the same selector and order.
    std::size_t k =
        introspector_query_count_before(engine_introspector(engine), update_selector(), location);
    // Keeps the index in range should the count exceed the sequence: with 3 entries, a count of 5
    // reads entry 2. Subtracting one is sound because the initial value makes the sequence at
    // least one long.
    if (k >= sequence.size()) k = sequence.size() - 1;
    return sequence[k];
}

// --- The language value --------------------------------------------------------

template <>
const NativeTypeRecord& DynamicBox<State>::static_type() {
    return native_type(NativeTypeId::state);
}

// For key "x" and initial value 0 this writes State { key: "x", init: 0 }; the repr below writes
// the same two parts as a constructor call, state("x", 0).
template <>
void DynamicBox<State>::debug(std::string& out, bool) const {
    out += "State { key: " + repr_string(value_.key().view()).str() +
           ", init: " + repr_value(value_.init()).str() + " }";
}

template <>
SharedString DynamicBox<State>::repr() const {
    return SharedString("state(" + repr_string(value_.key().view()).str() + ", " +
                        repr_value(value_.init()).str() + ")");
}

// Two states are equal when key and initial value are; their current values play no part, since
// those depend on a location.
template <>
bool DynamicBox<State>::equal(const State& a, const State& b) {
    return a.key().view() == b.key().view() && values_equal(a.init(), b.init());
}

// Covers the same two parts as the comparison above, and the two must change together so that
// equal states keep equal hashes.
template <>
void DynamicBox<State>::hash(Hasher128& hasher) const {
    hasher.write_u64(kStateIdentity);
    hasher.write_str(value_.key().view());
    hash_value(value_.init(), hasher);
}

Value state_into_value(State state) {
    return dynamic_value<State>(std::move(state));
}

// Null means either not a dynamic value or a dynamic value of another type. The pointer is
// borrowed, so `value` has to stay alive while it is used.
const State* value_state(const Value& value) {
    const DynamicValue* dynamic = value.get_if<DynamicValue>();
    if (!dynamic) return nullptr;
    return dynamic->downcast<State>();
}

// --- The functions -----------------------------------------------------------------

namespace {

struct StateCast {
    using Output = State;
    static bool can_cast(const Value& value) { return value_state(value) != nullptr; }
    static HintedMessageResult<State> cast_from_value(Value value) {
        // Returns a copy of the state, as the value it was found in is local to this call.
        if (const State* state = value_state(value)) return *state;
        return std::unexpected(
            describe_cast_error(AcceptedInput::of_type(NativeTypeId::state), value));
    }
};

struct KeyCast {
    using Output = SharedString;
    // Accepts everything, so an unsuitable key fails in cast_from_value, with the error of the
    // string conversion.
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<SharedString> cast_from_value(Value value) {
        return cast_value_to_str(std::move(value));
    }
};

// What the function cast takes becomes a function update (its failure is the
// call's); any other value is set as it is.
struct StateUpdateCast {
    using Output = StateUpdate;
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<StateUpdate> cast_from_value(Value value) {
        // Types and symbols count as functions here too. Setting a state to one of them is
        // therefore treated as a function update, and a symbol that cannot be cast makes the call
        // fail instead of being stored.
        if (value.is<Function>() || value.is<Type>() || value.is<Symbol>())
            return StateUpdate{StateUpdate::Repr(QTRY(cast_to_function(std::move(value))))};
        return StateUpdate{StateUpdate::Repr(std::move(value))};
    }
};

// The caller must keep the guard in a named variable, since a temporary would end the region at
// once. With timing off, an empty guard is returned and no region is entered.
TimedRegion::Guard timed(std::string_view name, NodeSpan span) {
    if (!timing_enabled()) return TimedRegion::Guard();
    return TimedRegion::enter(name, span.bits);
}

DiagResult<Value> construct_entry(PassContext&, const Context&, Arguments& args) {
    SharedString key = QTRY(expect_positional<KeyCast>(args, "key"));
    // Optional: when it is absent, the state starts out as none.
    std::optional<Value> init = QTRY(take_positional<AnyValue>(args));
    QTRY(finish_arguments(std::move(args)));
    return state_into_value(State(std::move(key), init ? std::move(*init) : Value(NoneValue{})));
}

DiagResult<Value> get_entry(PassContext& engine, const Context& context, Arguments& args) {
    const NodeSpan span = args.span;
    // Lives until the function returns, so the time covers the sequence computation as well as the
    // argument handling.
    auto timing = timed("state.get", span);
    State self = QTRY(expect_positional<StateCast>(args, "self"));
    QTRY(finish_arguments(std::move(args)));
    // The only difference from `at` is where the location comes from: the context gives it
    // directly, without a selector to resolve.
    HintedMessageResult<Location> location = context_location(context);
    if (!location) return hinted_error_at_span(span, std::move(location).error());
    return self.at_location(engine, *location);
}

DiagResult<Value> at_entry(PassContext& engine, const Context& context, Arguments& args) {
    const NodeSpan span = args.span;
    auto timing = timed("state.at", span);
    State self = QTRY(expect_positional<StateCast>(args, "self"));
    LocatableSelector selector = QTRY(expect_positional<LocatableSelectorCast>(args, "selector"));
    QTRY(finish_arguments(std::move(args)));
    const TrackedIntrospector introspector = engine_introspector(engine);
    // Resolved to a single location first, as for `locate`; anything but a unique match ends the
    // call with an error at its span.
    HintedMessageResult<Location> location =
        selector.resolve_unique(&introspector, context, &locatable_query_unique);
    if (!location) return hinted_error_at_span(span, std::move(location).error());
    return self.at_location(engine, *location);
}

DiagResult<Value> final_entry(PassContext& engine, const Context& context, Arguments& args) {
    const NodeSpan span = args.span;
    State self = QTRY(expect_positional<StateCast>(args, "self"));
    QTRY(finish_arguments(std::move(args)));
    // The end of the document needs no location of its own, so it is enough that the context
    // permits introspection.
    if (HintedMessageResult<void> known = context_introspect(context); !known)
        return hinted_error_at_span(span, std::move(known).error());
    SharedVector<Value> sequence = QTRY(self.sequence(engine));
    // The last entry has all updates applied; with none in the document it is the initial value.
    return sequence[sequence.size() - 1];
}

// Changes nothing by itself, which is why it needs neither engine nor context. The update only
// counts once the returned content is placed and compute_sequence finds it.
DiagResult<Value> update_entry(PassContext&, const Context&, Arguments& args) {
    const NodeSpan span = args.span;
    State self = QTRY(expect_positional<StateCast>(args, "self"));
    StateUpdate update = QTRY(expect_positional<StateUpdateCast>(args, "update"));
    QTRY(finish_arguments(std::move(args)));
    // Just the key is carried over, not the initial value, so the update reaches every state with
    // that key.
    Content content = make_content(StateUpdateElem{self.key(), std::move(update)});
    // Ties the element to the call that made it.
    content.set_span(span);
    return Value(std::move(content));
}

const std::vector<ParameterInfo>& construct_params() {
    // The none given as default for "init" repeats what construct_entry does when the argument is
    // missing; the two have to agree.
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "key",
                      .docs =
                          "The key that identifies this state.\n\n"
                          "Any updates to the state will be identified with the string key.\n"
                          "If you construct multiple states with the same `key`, then updating\n"
                          "any one will affect all of them, while each keeps its own initial\n"
                          "value.",
                      .input = AcceptedInput::of_type(NativeTypeId::str),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "init",
                      .docs = "The initial value of the state.\n\n"
                              "If you construct multiple states with the same `key` but different\n"
                              "`init` values, they will each use their own initial value but\n"
                              "share updates.",
                      .default_value = [] { return Value(NoneValue{}); },
                      .positional = true}};
    return params;
}

const std::vector<ParameterInfo>& at_params() {
    // The receiver comes first because at_entry takes "self" before "selector".
    static const std::vector<ParameterInfo> params{
        receiver_parameter(NativeTypeId::state),
        ParameterInfo{.name = "selector",
                      .docs = "The place at which the state's value should be retrieved.",
                      .input = accepted_types({NativeTypeId::label, NativeTypeId::function,
                                               NativeTypeId::location, NativeTypeId::selector}),
                      .positional = true,
                      .required = true}};
    return params;
}

const std::vector<ParameterInfo>& update_params() {
    // The "update" entry sets no accepted input, matching StateUpdateCast, which takes any value.
    static const std::vector<ParameterInfo> params{
        receiver_parameter(NativeTypeId::state),
        ParameterInfo{.name = "update",
                      .docs = "A value to update to or a function to update with.\n\n"
                              "- If given a non-function value, sets the state to that value.\n"
                              "- If given a function, that function receives the state's previous\n"
                              "  value and has to return the state's new value.\n\n"
                              "The update takes effect where the returned content is placed, once\n"
                              "per placement.",
                      .positional = true,
                      .required = true}};
    return params;
}

constexpr NativeFuncRecord construct_func{
    .name = "state",
    .title = "Construct",
    .docs = "Create a new state identified by a key.",
    .call = &construct_entry,
    .params = &construct_params,
    .returns = &returns_type<NativeTypeId::state>,
};

// The three reading methods are marked contextual because their entries consult the context;
// `update` is not, so it can be called where no location is known.
const NativeFuncRecord state_methods[] = {
    {.name = "get",
     .title = "Get",
     .docs = "Retrieves the value of the state at the current location.\n\n"
             "This is equivalent to `{state.at(here())}`.",
     .call = &get_entry,
     .params = &receiver_only_params<NativeTypeId::state>,
     .returns = &returns_any,
     .contextual = true},
    {.name = "at",
     .title = "At",
     .docs = "Retrieves the value of the state at the given selector's unique match.\n\n"
             "The `selector` must match exactly one element in the document. The most\n"
             "useful kinds of selectors for this are labels and locations.",
     .call = &at_entry,
     .params = &at_params,
     .returns = &returns_any,
     .contextual = true},
    {.name = "final",
     .title = "Final",
     .docs = "Retrieves the value of the state at the end of the document.",
     .call = &final_entry,
     .params = &receiver_only_params<NativeTypeId::state>,
     .returns = &returns_any,
     .contextual = true},
    {.name = "update",
     .title = "Update",
     .docs = "Updates the value of the state.\n\n"
             "The update will be in effect at the position where the returned content\n"
             "is inserted into the document. If you don't put the output into the\n"
             "document, nothing happens!",
     .call = &update_entry,
     .params = &update_params,
     .returns = &returns_type<NativeTypeId::content>},
};

}  // namespace

const NativeFuncRecord& state_constructor_record() {
    return construct_func;
}

// Holds the methods only; the constructor is reached through its own record above.
Scope build_state_scope() {
    return native_func_scope(state_methods);
}

}  // namespace quorel
