/*
 * Connects the script-level methods of arrays and dictionaries, their constructors, and repr to
 * the functions that do the work. An entry takes its receiver and parameters off the call's
 * argument list, refuses what is left, calls the operation, and places a plain error message at
 * the span of the call. Methods that take a function also pack the engine and context into seams,
 * through which the operation calls back into the evaluator. Parameter lists further down describe
 * to the outside what the entries read by hand, so the two must be changed together. Constant
 * tables join entry, parameters, documentation and result type, and the accessors at the end hand
 * out those tables and the scopes built from them.
 */
#include "quorel/foundations/array_methods.hpp"
#include "quorel/foundations/cast.hpp"

#include <fmt/format.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/array_ops.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/foundations/sort.hpp"

namespace quorel {

namespace {

// A string key; a symbol stands for its text.
struct KeyText {
    using Output = SharedString;
    // Looks at the kind only and converts nothing. It has to accept the same kinds as
    // cast_from_value below, or a key could pass the test and then fail to convert.
    static bool can_cast(const Value& value) {
        return value.is<SharedString>() || value.is<Symbol>();
    }
    // A symbol is turned into its text, so dictionary methods treat a symbol key and the equal
    // string as the same key.
    static HintedMessageResult<SharedString> cast_from_value(Value value) {
        if (const auto* text = value.get_if<SharedString>()) return *text;
        if (const auto* symbol = value.get_if<Symbol>()) return SharedString(symbol_text(*symbol));
        static constexpr NativeTypeId kStr[] = {NativeTypeId::str};
        return std::unexpected(describe_types_cast_error(kStr, value));
    }
};

// What a callback parameter takes: a function, or a type or symbol that
// stands for one.
struct FunctionArg {
    using Output = Function;
    // Only the kind is tested here. The conversion returns a result and can still fail for a type
    // or symbol that passed this test.
    static bool can_cast(const Value& value) {
        return value.is<Function>() || value.is<Type>() || value.is<Symbol>();
    }
    static HintedMessageResult<Function> cast_from_value(Value value) {
        return cast_to_function(std::move(value));
    }
};

// What the constructor `array` converts.
struct ArrayInput {
    using Output = Array;
    // Decides by kind alone, and names the same three kinds that the constructor's parameter list
    // declares in array_constructor_params.
    static bool can_cast(const Value& value) {
        return value.is<Array>() || value.is<Bytes>() || value.is<Version>();
    }
    static HintedMessageResult<Array> cast_from_value(Value value) {
        return cast_to_array(std::move(value));
    }
};

// An integer, or none for an absent one.
struct OptionalInt {
    using Output = std::optional<int64_t>;
    // None counts as a match, so a caller may write it out instead of leaving the argument away.
    static bool can_cast(const Value& value) {
        return value.is<int64_t>() || value.is<NoneValue>();
    }
    // Output is itself optional, so taking an optional argument of this kind gives two layers: the
    // outer one is empty if the argument is absent, the inner one if it was none.
    // array_slice_entry folds both into one.
    static HintedMessageResult<Output> cast_from_value(Value value) {
        if (value.is<NoneValue>()) return Output();
        if (const auto* n = value.get_if<int64_t>()) return Output(*n);
        static constexpr NativeTypeId kIntOrNone[] = {NativeTypeId::int_, NativeTypeId::none};
        return std::unexpected(describe_types_cast_error(kIntOrNone, value));
    }
};

DiagResult<Value> at_span(MessageResult<Value> result, NodeSpan span) {
    return result_at_span(std::move(result), span);
}

// The callbacks of a method run in the engine and context it was called with;
// each argument's spans are the callback's own.
struct CallbackTarget {
    // Both pointers are borrowed from the running entry. The struct lives on that entry's stack,
    // so it must not be kept after the call returns.
    PassContext* engine;
    const Context* context;
};

// The bridge that operations use to run a script function. The untyped target must be the
// CallbackTarget that seams_for stored, since the cast below cannot check it.
DiagResult<Value> call_callback(void* target, const Function& function,
                                std::span<const Value> values) {
    auto* where = static_cast<CallbackTarget*>(target);
    // One or two values become positional arguments, for example an item for a test, or the
    // accumulated value and an item for a fold. With a span of any other size the function is
    // called without arguments.
    Arguments args = values.size() == 2 ? arguments_from_values(function.span, values[0], values[1])
                     : values.size() == 1 ? arguments_from_values(function.span, values[0])
                                          : arguments_from_values(function.span);
    return call_function(function, *where->engine, *where->context, std::move(args));
}

// Stores the address of the target, not a copy, so the seams are valid only as long as the target
// is. Callers therefore keep the target in a local variable that outlives the operation.
ValueSeams seams_for(CallbackTarget& target) {
    ValueSeams seams;
    seams.call = &call_callback;
    seams.call_context = &target;
    return seams;
}

// These macros expand inside an entry: they declare a local named self and leave the entry with an
// error if the first positional argument is missing or of another kind. They must come before
// other positional reads, because those take the arguments in order.
#define QSELF_ARRAY Array self = QTRY(expect_positional<ExactKind<Array>>(args, "self"))
#define QSELF_DICT Dictionary self = QTRY(expect_positional<ExactKind<Dictionary>>(args, "self"))
// Refuses arguments that nobody took. The list is swapped for an empty one with the same span
// rather than just moved away, so entries may still use args.span for their errors afterwards. It
// must follow the last read of an argument, as later reads would find nothing.
#define QFINISH QTRY(finish_arguments(std::exchange(args, Arguments::from_items(args.span, {}))))

// Runs an entry that takes the list by value, leaving the caller's list empty.
template <DiagResult<Value> (*Body)(Arguments)>
DiagResult<Value> by_value(PassContext&, const Context&, Arguments& args) {
    // The span is read for the empty replacement before exchange moves the list out, so the list
    // left behind still carries the span of the call.
    return Body(std::exchange(args, Arguments::from_items(args.span, {})));
}

// --- Arrays ---------------------------------------------------------------

DiagResult<Value> array_len_entry(PassContext&, const Context&, Arguments& args) {
    // The pattern shared by most entries below: receiver, further arguments, check for leftovers,
    // then the operation. Because the check comes before the operation, a call with a surplus
    // argument fails without doing any work.
    QSELF_ARRAY;
    QFINISH;
    // Script integers are signed 64-bit, so the unsigned size is converted.
    return Value(static_cast<int64_t>(self.items().size()));
}

DiagResult<Value> array_first_entry(PassContext&, const Context&, Arguments& args) {
    QSELF_ARRAY;
    // Stays empty if no default was given. That differs from a default of some value, and
    // array_first receives the optional as it is to choose between the fallback and an error.
    auto fallback = QTRY(take_named<AnyValue>(args, "default"));
    QFINISH;
    return at_span(array_first(self, std::move(fallback)), args.span);
}

DiagResult<Value> array_last_entry(PassContext&, const Context&, Arguments& args) {
    QSELF_ARRAY;
    auto fallback = QTRY(take_named<AnyValue>(args, "default"));
    QFINISH;
    return at_span(array_last(self, std::move(fallback)), args.span);
}

// These three share their bodies with the native functions at the end of this file, which other
// callers can use without an engine or context. The wrapper is instantiated per body and gives
// each one the signature that the records need.
constexpr auto array_at_entry = &by_value<&native_array_at>;
constexpr auto array_insert_entry = &by_value<&native_array_insert>;
constexpr auto array_range_entry = &by_value<&native_array_range>;

// The mutating methods change their own copy, as the evaluator's place path
// does on the stored array; the messages are the same.
DiagResult<Value> array_push_entry(PassContext&, const Context&, Arguments& args) {
    QSELF_ARRAY;
    Value value = QTRY(expect_positional<AnyValue>(args, "value"));
    QFINISH;
    // The new item lands in the local array and is dropped with it, so the only visible result of
    // this path is none. Storing into a variable is the task of the place path mentioned above.
    array_push_in_place(self, std::move(value));
    return Value(NoneValue{});
}

DiagResult<Value> array_pop_entry(PassContext&, const Context&, Arguments& args) {
    QSELF_ARRAY;
    QFINISH;
    // Popping yields the removed item, or a message if the array is empty, which is then placed at
    // the call.
    return at_span(array_pop_in_place(self), args.span);
}

DiagResult<Value> array_remove_entry(PassContext&, const Context&, Arguments& args) {
    QSELF_ARRAY;
    // A negative index is passed on unchanged; counting from the back is left to the operation, as
    // are the bounds.
    int64_t index = QTRY(expect_positional<ExactKind<int64_t>>(args, "index"));
    auto fallback = QTRY(take_named<AnyValue>(args, "default"));
    QFINISH;
    return at_span(array_remove_in_place(self, index, std::move(fallback)), args.span);
}

// Takes start and the optional end by position and count by name. Both limits are passed on as
// given, so resolving them against the length, and against each other, is up to array_slice.
DiagResult<Value> array_slice_entry(PassContext&, const Context&, Arguments& args) {
    QSELF_ARRAY;
    int64_t start = QTRY(expect_positional<ExactKind<int64_t>>(args, "start"));
    auto end = QTRY(take_positional<OptionalInt>(args));
    auto count = QTRY(take_named<ExactKind<int64_t>>(args, "count"));
    QFINISH;
    // Folds the two layers into one: an absent end and an explicit none both become an empty
    // optional, meaning no end was given.
    std::optional<int64_t> end_index = end ? *end : std::nullopt;
    auto sliced = QTRY(result_at_span(array_slice(self, start, end_index, count), args.span));
    return Value(std::move(sliced));
}

DiagResult<Value> array_contains_entry(PassContext&, const Context&, Arguments& args) {
    QSELF_ARRAY;
    Value value = QTRY(expect_positional<AnyValue>(args, "value"));
    QFINISH;
    // Comparing cannot fail here, so the answer is wrapped directly and no span is needed.
    return Value(array_contains(self, value));
}

// The methods that take one function and hand it the items.
template <class Body>
DiagResult<Value> with_callback(PassContext& engine, const Context& context, Arguments& args,
                                std::string_view name, Body body) {
    // Handles the common part of the callback methods: receiver, one function under the given
    // parameter name, leftovers. The body then gets the array by value, so it may consume it.
    QSELF_ARRAY;
    Function function = QTRY(expect_positional<FunctionArg>(args, name));
    QFINISH;
    // Lives until the body has returned, which is what keeps the address inside the seams valid. A
    // body must finish its callbacks before returning and must not store the seams.
    CallbackTarget target{&engine, &context};
    return body(std::move(self), function, seams_for(target));
}

// The operation already returns a complete script value, with its own located errors, so the
// lambda passes it through. The name given here must match the one in kSearcherParams.
DiagResult<Value> array_find_entry(PassContext& e, const Context& c, Arguments& args) {
    return with_callback(e, c, args, "searcher",
                         [](Array self, const Function& f, const ValueSeams& seams) {
                             return array_find(self, f, seams);
                         });
}
// Differs from find only in the operation: the result is the index of the match instead of the
// item, or none.
DiagResult<Value> array_position_entry(PassContext& e, const Context& c, Arguments& args) {
    return with_callback(e, c, args, "searcher",
                         [](Array self, const Function& f, const ValueSeams& seams) {
                             return array_position(self, f, seams);
                         });
}
// The lambda states its return type because it leaves in two ways, with an error from QTRY or with
// a plain Value, and the type could not be deduced from both.
DiagResult<Value> array_filter_entry(PassContext& e, const Context& c, Arguments& args) {
    return with_callback(
        e, c, args, "test",
        [](Array self, const Function& f, const ValueSeams& seams) -> DiagResult<Value> {
            return Value(QTRY(array_filter(self, f, seams)));
        });
}
DiagResult<Value> array_map_entry(PassContext& e, const Context& c, Arguments& args) {
    return with_callback(
        e, c, args, "mapper",
        [](Array self, const Function& f, const ValueSeams& seams) -> DiagResult<Value> {
            // The array is moved in, since the mapped array replaces it and this entry has no more
            // use for the old items.
            return Value(QTRY(array_map(std::move(self), f, seams)));
        });
}
DiagResult<Value> array_any_entry(PassContext& e, const Context& c, Arguments& args) {
    return with_callback(
        e, c, args, "test",
        [](Array self, const Function& f, const ValueSeams& seams) -> DiagResult<Value> {
            // The operation gives a bare boolean, which has to be wrapped into a script value
            // here.
            return Value(QTRY(array_any(self, f, seams)));
        });
}
DiagResult<Value> array_all_entry(PassContext& e, const Context& c, Arguments& args) {
    return with_callback(
        e, c, args, "test",
        [](Array self, const Function& f, const ValueSeams& seams) -> DiagResult<Value> {
            return Value(QTRY(array_all(self, f, seams)));
        });
}
// Takes no initial value, unlike fold, so the operation has only the items themselves to start
// from.
DiagResult<Value> array_reduce_entry(PassContext& e, const Context& c, Arguments& args) {
    return with_callback(e, c, args, "reducer",
                         [](Array self, const Function& f, const ValueSeams& seams) {
                             return array_reduce(std::move(self), f, seams);
                         });
}

// Cannot use with_callback, because a positional initial value comes before the function. Taking
// the two in the other order would swap their meaning.
DiagResult<Value> array_fold_entry(PassContext& engine, const Context& context, Arguments& args) {
    QSELF_ARRAY;
    Value init = QTRY(expect_positional<AnyValue>(args, "init"));
    Function folder = QTRY(expect_positional<FunctionArg>(args, "folder"));
    QFINISH;
    CallbackTarget target{&engine, &context};
    return array_fold(std::move(self), std::move(init), folder, seams_for(target));
}

DiagResult<Value> array_enumerate_entry(PassContext&, const Context&, Arguments& args) {
    QSELF_ARRAY;
    auto start = QTRY(take_named<ExactKind<int64_t>>(args, "start"));
    QFINISH;
    auto pairs =
        QTRY(result_at_span(enumerate_values(std::move(self), start.value_or(0)), args.span));
    return Value(std::move(pairs));
}

// The further arrays are read in the body; what is left over is refused by
// the caller's final check, after the zip's own errors.
DiagResult<Value> array_zip_entry(PassContext&, const Context&, Arguments& args) {
    QSELF_ARRAY;
    // Taken before the counting below; a named argument could not disturb the count, but the flag
    // is needed by both the pair and the general case.
    bool exact = QTRY(take_named<ExactKind<bool>>(args, "exact")).value_or(false);
    // Counts positional arguments without taking them, because the number decides which variant
    // runs: zero, one, or several further arrays. Named leftovers are skipped here and stay in the
    // list for the final check.
    std::size_t others = 0;
    for (const ArgumentItem& item : args.items())
        if (!item.name) ++others;
    if (others == 0) return Value(zip_single(std::move(self)));
    if (others == 1) {
        // Spanned keeps the place of this argument in the source, so a length error can point at
        // the second array instead of the whole call.
        auto other = QTRY(expect_positional<Spanned<ExactKind<Array>>>(args, "others"));
        // Both lengths are read before the arrays are moved into zip_pair. With exact set, (1, 2)
        // zipped with (1, 2, 3) has ours 2 and theirs 3 and fails; without it both arrays go on as
        // they are.
        std::size_t theirs = other.value.items().size(), ours = self.items().size();
        if (exact && theirs != ours)
            return error_at_span(
                other.span,
                SharedString(fmt::format("second array has different length ({}) from first "
                                         "array ({})",
                                         theirs, ours)));
        return Value(zip_pair(std::move(self), std::move(other.value)));
    }
    // Takes the remaining positional arguments in order and stops at the first one that is not an
    // array. The loop below only repacks them into the type that zip_many expects, moving the
    // arrays and keeping the spans.
    auto taken = QTRY(take_all_positional<Spanned<ExactKind<Array>>>(args));
    std::vector<WithSpanArray> arrays;
    arrays.reserve(taken.size());
    for (auto& item : taken) arrays.push_back({std::move(item.value), item.span});
    // No span is added here: zip_many has the span of each further array and returns errors that
    // are already located.
    return Value(QTRY(zip_many(std::move(self), arrays, exact)));
}

DiagResult<Value> array_sum_entry(PassContext&, const Context&, Arguments& args) {
    QSELF_ARRAY;
    auto fallback = QTRY(take_named<AnyValue>(args, "default"));
    QFINISH;
    // The seams are empty because adding values calls no script function. Errors from adding may
    // carry hints, so the hinted variant places both message and hints at the call. The optional
    // fallback is what decides about an empty array.
    return hinted_result_at_span(array_sum(std::move(self), std::move(fallback), ValueSeams{}),
                                 args.span);
}

DiagResult<Value> array_product_entry(PassContext&, const Context&, Arguments& args) {
    QSELF_ARRAY;
    auto fallback = QTRY(take_named<AnyValue>(args, "default"));
    QFINISH;
    return hinted_result_at_span(array_product(std::move(self), std::move(fallback), ValueSeams{}),
                                 args.span);
}

// For operations that turn an array into an array and cannot fail. The body is a template
// argument, so each use becomes a separate function whose address can go into a constant record.
template <Array (*Body)(Array)>
DiagResult<Value> consuming_entry(PassContext&, const Context&, Arguments& args) {
    QSELF_ARRAY;
    QFINISH;
    return Value(Body(std::move(self)));
}
// Has its own entry, because flattening can fail and returns a result, which does not fit the
// signature that consuming_entry takes.
DiagResult<Value> array_flatten_entry(PassContext&, const Context&, Arguments& args) {
    QSELF_ARRAY;
    QFINISH;
    return Value(QTRY(result_at_span(flatten_values(std::move(self)), args.span)));
}
constexpr auto array_rev_entry = &consuming_entry<&reverse_values>;

DiagResult<Value> array_split_entry(PassContext&, const Context&, Arguments& args) {
    QSELF_ARRAY;
    // Any kind of value may be the split point, since items are compared with it as values.
    Value at = QTRY(expect_positional<AnyValue>(args, "at"));
    QFINISH;
    return Value(split_values(self, at));
}

DiagResult<Value> array_join_entry(PassContext&, const Context&, Arguments& args) {
    QSELF_ARRAY;
    // The optional arguments here can be absent or explicitly none, so separator and default
    // arrive in two layers. The argument last is taken with AnyValue and has a single layer.
    auto separator = QTRY(take_positional<AnyValueOrNone>(args));
    auto last = QTRY(take_named<AnyValue>(args, "last"));
    auto fallback = QTRY(take_named<AnyValueOrNone>(args, "default"));
    QFINISH;
    // Absent and none are merged: join() and join(none) both run without a separator. The same is
    // done for the default on the next line.
    std::optional<Value> sep = separator ? std::move(*separator) : std::nullopt;
    std::optional<Value> def = fallback ? std::move(*fallback) : std::nullopt;
    return hinted_result_at_span(
        array_join(std::move(self), std::move(sep), std::move(last), std::move(def), ValueSeams{}),
        args.span);
}

DiagResult<Value> array_intersperse_entry(PassContext&, const Context&, Arguments& args) {
    QSELF_ARRAY;
    // The separator is required here, unlike in join, and is put between items without combining
    // them.
    Value separator = QTRY(expect_positional<AnyValue>(args, "separator"));
    QFINISH;
    return Value(intersperse_values(std::move(self), separator));
}

DiagResult<Value> array_chunks_entry(PassContext&, const Context&, Arguments& args) {
    QSELF_ARRAY;
    // The size passes through the cast of PositiveInt, so a value that the cast refuses ends the
    // call with an error at this argument, before any chunk is made.
    PositiveInt size = QTRY(expect_positional<Castable<PositiveInt>>(args, "chunk-size"));
    // When exact is absent it counts as false, in agreement with the default declared in
    // chunks_params.
    bool exact = QTRY(take_named<ExactKind<bool>>(args, "exact")).value_or(false);
    QFINISH;
    return Value(chunks_values(self, size.value, exact));
}

DiagResult<Value> array_windows_entry(PassContext&, const Context&, Arguments& args) {
    QSELF_ARRAY;
    PositiveInt size = QTRY(expect_positional<Castable<PositiveInt>>(args, "window-size"));
    QFINISH;
    // Overlapping windows hold far more items than the array: bound them all.
    const uint64_t n = self.items().size();
    // There are n - size + 1 windows of size items each: 5 items with size 2 give 4 windows and 8
    // stored items. For 1000 items with size 500 it is already 501 windows and 250500 items, so
    // the length of the input alone is no limit.
    uint64_t total = 0;
    // The comparison comes first because the unsigned subtraction would wrap around for a window
    // larger than the array; in that case total stays 0. The product is compared with the limit
    // only if the multiplication did not overflow.
    if (size.value <= n &&
        (__builtin_mul_overflow(n - size.value + 1, size.value, &total) || total > kMaxArrayItems))
        return error_at_span(args.span, "the result is too large");
    return Value(windows_values(self, size.value));
}

DiagResult<Value> array_sorted_entry(PassContext& engine, const Context& context, Arguments& args) {
    QSELF_ARRAY;
    auto key = QTRY(take_named<FunctionArg>(args, "key"));
    auto by = QTRY(take_named<FunctionArg>(args, "by"));
    QFINISH;
    CallbackTarget target{&engine, &context};
    // An absent function is passed as a null pointer. The pointers refer to the local optionals,
    // which live until the sort is done. The span is still correct here, because the finishing
    // macro leaves it in the emptied list.
    auto sorted = QTRY(array_sorted(std::move(self), key ? &*key : nullptr, by ? &*by : nullptr,
                                    seams_for(target), args.span));
    return Value(std::move(sorted));
}

DiagResult<Value> array_dedup_entry(PassContext& engine, const Context& context, Arguments& args) {
    QSELF_ARRAY;
    auto key = QTRY(take_named<FunctionArg>(args, "key"));
    QFINISH;
    CallbackTarget target{&engine, &context};
    // Without a key function the pointer is null and there is nothing to derive keys with. Errors
    // come back already located, so no span is passed or added.
    auto kept = QTRY(array_dedup(std::move(self), key ? &*key : nullptr, seams_for(target)));
    return Value(std::move(kept));
}

DiagResult<Value> array_to_dict_entry(PassContext&, const Context&, Arguments& args) {
    QSELF_ARRAY;
    QFINISH;
    // An item that does not fit as a pair makes the conversion fail as a whole, and the message is
    // placed at the call, not at the item.
    auto dict = QTRY(result_at_span(array_to_dict(std::move(self)), args.span));
    return Value(std::move(dict));
}

// --- Dictionaries ---------------------------------------------------------

DiagResult<Value> dictionary_len_entry(PassContext&, const Context&, Arguments& args) {
    QSELF_DICT;
    QFINISH;
    return Value(static_cast<int64_t>(dictionary_len(self)));
}

// Both share their bodies with the native functions at the end of the file, like the array's at
// and insert.
constexpr auto dictionary_at_entry = &by_value<&native_dictionary_at>;
constexpr auto dictionary_remove_entry = &by_value<&native_dictionary_remove>;

// On its own copy, like the array's mutating methods.
DiagResult<Value> dictionary_insert_entry(PassContext&, const Context&, Arguments& args) {
    QSELF_DICT;
    // Read through KeyText, so a symbol works as a key too. The key must be taken before the
    // value, since both are positional.
    SharedString key = QTRY(expect_positional<KeyText>(args, "key"));
    Value value = QTRY(expect_positional<AnyValue>(args, "value"));
    QFINISH;
    dictionary_insert(self, std::move(key), std::move(value));
    return Value(NoneValue{});
}

// For read-only operations that list a dictionary's contents as an array. They take the dictionary
// by reference and cannot fail, so one template covers keys, values and pairs.
template <Array (*Body)(const Dictionary&)>
DiagResult<Value> dictionary_view_entry(PassContext&, const Context&, Arguments& args) {
    QSELF_DICT;
    QFINISH;
    return Value(Body(self));
}
constexpr auto dictionary_keys_entry = &dictionary_view_entry<&dictionary_keys>;
constexpr auto dictionary_values_entry = &dictionary_view_entry<&dictionary_values_array>;
constexpr auto dictionary_pairs_entry = &dictionary_view_entry<&dictionary_pairs>;

#undef QSELF_ARRAY
#undef QSELF_DICT
#undef QFINISH

// --- Parameter lists and results ------------------------------------------

using ParamList = std::vector<ParameterInfo>;

// Keeps a list its builder returns by value, built once on first use.
template <ParamList (*Build)()>
const ParamList& kept_params() {
    // Each builder gives a separate instantiation with its own static list, so lists do not mix.
    // The records need a function that returns a reference, and a builder alone would return a
    // temporary.
    static const ParamList params = Build();
    return params;
}

AcceptedInput type_input(NativeTypeId id) {
    return AcceptedInput::of_type(id);
}
// Widens an accepted input by none, for arguments and results where none is a regular value.
AcceptedInput or_none(AcceptedInput input) {
    return union_of_accepted_inputs(std::move(input), type_input(NativeTypeId::none));
}

// Positional and required, with no default. Parameters that are positional but may be left out,
// such as the end of a slice, are written out in full instead.
ParameterInfo required(std::string_view name, std::string_view docs, AcceptedInput input) {
    return ParameterInfo{.name = name,
                         .docs = docs,
                         .input = std::move(input),
                         .positional = true,
                         .required = true};
}
// Named and not required. The default is a function that makes the value, so the list can be built
// without creating it; null means that no default is declared, which suits parameters whose
// absence has a meaning of its own.
ParameterInfo named_param(std::string_view name, std::string_view docs, AcceptedInput input,
                          Value (*default_value)() = nullptr) {
    return ParameterInfo{.name = name,
                         .docs = docs,
                         .input = std::move(input),
                         .default_value = default_value,
                         .named = true};
}
// Declares only the function type, while FunctionArg also accepts types and symbols that stand for
// a function.
ParameterInfo required_function(std::string_view name, std::string_view docs) {
    return required(name, docs, type_input(NativeTypeId::function));
}
ParameterInfo optional_function(std::string_view name, std::string_view docs) {
    return named_param(name, docs, type_input(NativeTypeId::function));
}

// This function and the three after it exist to be pointed to: the default_value field stores an
// address, and a plain constant would not fit there.
Value none_value() {
    return Value(NoneValue{});
}
Value false_value() {
    return Value(false);
}
Value zero_value() {
    return Value(int64_t{0});
}
Value one_value() {
    return Value(int64_t{1});
}

// These texts are named constants because the builders below take them by address as template
// arguments, which needs objects with static storage; a string literal cannot be used that way.
constexpr std::string_view kEmptyDefaultDocs = "A default value to return if the array is empty.";
constexpr std::string_view kIndexDefaultDocs =
    "A default value to return if the index is out of bounds.";
constexpr std::string_view kPredicateDocs =
    "The function to apply to each item. Must return a boolean.";
constexpr std::string_view kEmptyResultDocs =
    "What to return if the array is empty. Must be set if the array can\nbe empty.";

// A string_view cannot be a template argument by value, but a pointer to a constant one can. Each
// text therefore gives its own builder, and with kept_params its own stored list.
template <const std::string_view* Docs>
ParamList self_and_default() {
    return {receiver_parameter(NativeTypeId::array),
            named_param("default", *Docs, AcceptedInput::any())};
}
// The name is a character array for the same reason: its address can be a template argument. It
// should equal the name that the entry passes to with_callback, so that errors and documentation
// speak of the same parameter.
template <const char* Name, const std::string_view* Docs>
ParamList self_and_function() {
    return {receiver_parameter(NativeTypeId::array), required_function(Name, *Docs)};
}
// Both texts are character arrays here, unlike the docs of the two builders above, so the
// constants passed in must be declared as arrays too.
template <const char* Name, const char* Docs>
ParamList self_and_value() {
    return {receiver_parameter(NativeTypeId::array), required(Name, Docs, AcceptedInput::any())};
}

// The default has no declared value, because leaving it out is not the same as passing none:
// without it an index out of bounds is an error.
ParamList at_params() {
    return {
        receiver_parameter(NativeTypeId::array),
        required("index",
                 "The index at which to retrieve the item. If negative, indexes from\nthe back.",
                 type_input(NativeTypeId::int_)),
        named_param("default", kIndexDefaultDocs, AcceptedInput::any())};
}
// There is no default here, in contrast to at and remove, as the entry reads none.
ParamList insert_params() {
    return {receiver_parameter(NativeTypeId::array),
            required("index",
                     "The index at which to insert the item. If negative, indexes from\nthe back.",
                     type_input(NativeTypeId::int_)),
            required("value", "The value to insert into the array.", AcceptedInput::any())};
}
ParamList remove_params() {
    return {receiver_parameter(NativeTypeId::array),
            required("index",
                     "The index at which to remove the item. If negative, indexes from\nthe back.",
                     type_input(NativeTypeId::int_)),
            named_param("default", kIndexDefaultDocs, AcceptedInput::any())};
}
ParamList slice_params() {
    // Built apart from the list because it is positional yet optional. Its declared default none
    // is what OptionalInt accepts, so writing none and leaving the argument out come to the same.
    ParameterInfo end{.name = "end",
                      .docs =
                          "The end index (exclusive). If omitted, the whole slice until the "
                          "end\nof the array is extracted. If negative, indexes from the back.",
                      .input = or_none(type_input(NativeTypeId::int_)),
                      .default_value = &none_value,
                      .positional = true};
    // The order of the positional parameters follows the order in which array_slice_entry takes
    // them: receiver, start, end.
    return {receiver_parameter(NativeTypeId::array),
            required("start", "The start index (inclusive). If negative, indexes from the back.",
                     type_input(NativeTypeId::int_)),
            std::move(end),
            named_param("count",
                        "The number of items to extract. This is equivalent to passing\n`start + "
                        "count` as the `end` position. Mutually exclusive with `end`.",
                        type_input(NativeTypeId::int_))};
}
// `range` has no receiver: it is a global function too.
ParamList range_params() {
    // The optional start stands before the required end. A call with one number therefore fills
    // the end, which native_array_range sorts out by checking for a second number.
    return {ParameterInfo{.name = "start",
                          .docs = "The start of the range (inclusive).",
                          .input = type_input(NativeTypeId::int_),
                          .default_value = &zero_value,
                          .positional = true},
            required("end", "The end of the range (exclusive).", type_input(NativeTypeId::int_)),
            named_param("step", "The distance between the generated numbers.",
                        type_input(NativeTypeId::int_), &one_value)};
}
// The declared 0 and the value_or(0) in the entry state the same default twice and must stay
// equal.
ParamList enumerate_params() {
    return {receiver_parameter(NativeTypeId::array),
            named_param("start", "The index returned for the first pair of the returned list.",
                        type_input(NativeTypeId::int_), &zero_value)};
}
ParamList zip_params() {
    return {receiver_parameter(NativeTypeId::array),
            named_param("exact",
                        "Whether all arrays have to have the same length.\nFor example, "
                        "`{(1, 2).zip((1, 2, 3), exact: true)}` produces an\nerror.",
                        type_input(NativeTypeId::bool_), &false_value),
            // Marked required although zip takes zero further arrays too.
            ParameterInfo{.name = "others",
                          .docs = "The arrays to zip with.",
                          .input = type_input(NativeTypeId::array),
                          .positional = true,
                          .variadic = true,
                          .required = true}};
}
// The initial value comes before the function, as array_fold_entry reads them in that order.
ParamList fold_params() {
    return {receiver_parameter(NativeTypeId::array),
            required("init", "The initial value to start with.", AcceptedInput::any()),
            required_function("folder",
                              "The folding function. Must have two parameters: One for the\n"
                              "accumulated value and one for an item.")};
}
// The separator and the default accept none and declare it as their default, matching the entry,
// which treats none as absent. The parameter last declares no default.
ParamList join_params() {
    return {receiver_parameter(NativeTypeId::array),
            ParameterInfo{.name = "separator",
                          .docs = "A value to insert between each item of the array.",
                          .input = or_none(AcceptedInput::any()),
                          .default_value = &none_value,
                          .positional = true},
            named_param("last", "An alternative separator between the last two items.",
                        AcceptedInput::any()),
            named_param("default", "What to return if the array is empty.",
                        or_none(AcceptedInput::any()), &none_value)};
}
// The default false has to agree with the value_or(false) in array_chunks_entry, which is where
// the actual fallback happens. Declared input is a plain integer; the cast to PositiveInt is
// stricter.
ParamList chunks_params() {
    return {
        receiver_parameter(NativeTypeId::array),
        required("chunk-size", "How many elements each chunk may at most contain.",
                 type_input(NativeTypeId::int_)),
        named_param("exact", "Whether to keep the remainder if its size is less than `chunk-size`.",
                    type_input(NativeTypeId::bool_), &false_value)};
}
ParamList windows_params() {
    return {receiver_parameter(NativeTypeId::array),
            required("window-size", "How many elements each window will contain.",
                     type_input(NativeTypeId::int_))};
}
// The key function is optional and has no declared default; its absence reaches the operation as a
// null pointer.
ParamList dedup_params() {
    return {receiver_parameter(NativeTypeId::array),
            optional_function("key",
                              "If given, applies this function to each element in the array to\n"
                              "determine the keys to deduplicate by.\n\n"
                              "```example\n"
                              "#(\"apple\", \" apple \", \"pear\").dedup(key: s => s.trim())\n"
                              "```")};
}
// Both functions may be given together, in which case the comparison works on the keys. They are
// named, so their order in a call does not matter.
ParamList sorted_params() {
    return {receiver_parameter(NativeTypeId::array),
            optional_function("key",
                              "If given, applies this function to each element in the array to\n"
                              "determine the keys to sort by."),
            optional_function(
                "by",
                "If given, uses this function to compare every two elements in the\narray.\n\n"
                "The function receives two elements of the array and returns a boolean: "
                "`{true}` when they are in order, `{false}` when they should be swapped. "
                "Returning `{true}` for equal elements keeps the sort stable.\n\n"
                "A function that does not order the elements properly leaves the result in an "
                "unspecified order. When `key` is given as well, the function receives the "
                "keys instead of the elements.\n\n"
                "```example\n"
                "#(\"in\", \"words\", \"longer\").sorted(by: (x, y) => x.len() >= y.len())\n"
                "```")};
}

// Parameter names and texts as arrays with static storage, so that the builder templates can take
// their addresses.
constexpr char kValue[] = "value";
constexpr char kPushValueDocs[] = "The value to insert at the end of the array.";
constexpr char kContainsDocs[] = "The value to search for.";
constexpr char kAt[] = "at";
constexpr char kSplitDocs[] = "The value to split at.";
constexpr char kSeparator[] = "separator";
constexpr char kIntersperseDocs[] = "The value that will be placed between each adjacent element.";
constexpr char kSearcher[] = "searcher";
constexpr char kTest[] = "test";
constexpr char kMapper[] = "mapper";
constexpr char kReducer[] = "reducer";
// A string_view and not an array, because self_and_function takes its docs that way.
constexpr std::string_view kMapperDocs = "The function to apply to each item.";
constexpr std::string_view kReducerDocs =
    "The reducing function. Must have two parameters: One for the\naccumulated value and one for "
    "an item.";

// Short names for the parameter functions that several records share. Each is a function pointer
// and nothing is built until it is called. first and last share one list, sum and product another,
// which differ only in the text for the default.
constexpr auto kSelfOnly = &receiver_only_params<NativeTypeId::array>;
constexpr auto kEmptyDefault = &kept_params<&self_and_default<&kEmptyDefaultDocs>>;
constexpr auto kEmptyResult = &kept_params<&self_and_default<&kEmptyResultDocs>>;
constexpr auto kSearcherParams = &kept_params<&self_and_function<kSearcher, &kPredicateDocs>>;
constexpr auto kTestParams = &kept_params<&self_and_function<kTest, &kPredicateDocs>>;

// The records store functions that return a reference, so the combined type is kept in a static
// and built on the first call.
const AcceptedInput& returns_any_or_none() {
    static const AcceptedInput output = or_none(AcceptedInput::any());
    return output;
}
const AcceptedInput& returns_int_or_none() {
    static const AcceptedInput output = or_none(type_input(NativeTypeId::int_));
    return output;
}
constexpr auto kInt = &returns_type<NativeTypeId::int_>;
constexpr auto kBool = &returns_type<NativeTypeId::bool_>;
constexpr auto kNone = &returns_type<NativeTypeId::none>;
constexpr auto kArray = &returns_type<NativeTypeId::array>;
constexpr auto kAny = &returns_any;

// Shared by the dictionary methods so their key is declared alike. It declares a string, while the
// entries also take a symbol through KeyText.
ParameterInfo dictionary_key(std::string_view docs) {
    return required("key", docs, type_input(NativeTypeId::str));
}
ParamList dictionary_at_params() {
    return {receiver_parameter(NativeTypeId::dictionary),
            dictionary_key("The key at which to retrieve the item."),
            named_param("default",
                        "A default value to return if the key is not part of the dictionary.",
                        AcceptedInput::any())};
}
// Key and value are both required and positional, in the order in which dictionary_insert_entry
// takes them.
ParamList dictionary_insert_params() {
    return {
        receiver_parameter(NativeTypeId::dictionary),
        dictionary_key("The key of the pair that should be inserted."),
        required("value", "The value of the pair that should be inserted.", AcceptedInput::any())};
}
ParamList dictionary_remove_params() {
    return {receiver_parameter(NativeTypeId::dictionary),
            dictionary_key("The key of the pair to remove."),
            named_param("default", "A default value to return if the key does not exist.",
                        AcceptedInput::any())};
}
constexpr auto kDictionarySelfOnly = &receiver_only_params<NativeTypeId::dictionary>;

ParamList repr_params() {
    return {required("value", "The value whose string representation to produce.",
                     AcceptedInput::any())};
}
// The three types listed here are the ones ArrayInput tests for; a new source type has to be added
// in both places and in the conversion.
ParamList array_constructor_params() {
    return {required(
        "value", "The value that should be converted to an array.",
        accepted_types({NativeTypeId::array, NativeTypeId::bytes, NativeTypeId::version}))};
}
// Only a module is accepted, which matches the exact kind that dictionary_construct_entry asks
// for.
ParamList dictionary_constructor_params() {
    return {required("value", "The value that should be converted to a dictionary.",
                     type_input(NativeTypeId::module))};
}

// Connects each script name with its entry, parameter list and result type. The array is a
// compile-time constant: its fields are literals and addresses of functions, so no start-up code
// runs and lists are built when first asked for. A new method needs an entry, a parameter list
// that agrees with it, and a record here, from which both accessors below pick it up.
constexpr NativeFuncRecord kArrayMethods[] = {
    {.name = "len",
     .title = "Length",
     .docs = "The number of values in the array.",
     .call = array_len_entry,
     .params = kSelfOnly,
     .returns = kInt},
    {.name = "first",
     .title = "First",
     .docs =
         "Returns the first item in the array. May be used on the left-hand side an assignment. "
         "Returns the default value if the array is empty or fails with an error is no default "
         "value "
         "was specified.",
     .call = array_first_entry,
     .params = kEmptyDefault,
     .returns = kAny},
    {.name = "last",
     .title = "Last",
     .docs =
         "Returns the last item in the array. May be used on the left-hand side of an assignment. "
         "Returns the default value if the array is empty or fails with an error is no default "
         "value "
         "was specified.",
     .call = array_last_entry,
     .params = kEmptyDefault,
     .returns = kAny},
    {.name = "at",
     .title = "At",
     .docs =
         "Returns the item at the specified index in the array. May be used on the left-hand side "
         "of "
         "an assignment. Returns the default value if the index is out of bounds or fails with an "
         "error if no default value was specified.",
     .call = array_at_entry,
     .params = &kept_params<&at_params>,
     .returns = kAny},
    {.name = "push",
     .title = "Push",
     .docs = "Adds a value to the end of the array.",
     .call = array_push_entry,
     .params = &kept_params<&self_and_value<kValue, kPushValueDocs>>,
     .returns = kNone},
    {.name = "pop",
     .title = "Pop",
     .docs =
         "Removes the last item from the array and returns it. Fails with an error if the array is "
         "empty.",
     .call = array_pop_entry,
     .params = kSelfOnly,
     .returns = kAny},
    {.name = "insert",
     .title = "Insert",
     .docs = "Inserts a value into the array at the specified index, shifting all subsequent "
             "elements to "
             "the right. Fails with an error if the index is out of bounds.",
     .call = array_insert_entry,
     .params = &kept_params<&insert_params>,
     .returns = kNone},
    {.name = "remove",
     .title = "Remove",
     .docs = "Removes the value at the specified index from the array and return it.",
     .call = array_remove_entry,
     .params = &kept_params<&remove_params>,
     .returns = kAny},
    {.name = "slice",
     .title = "Slice",
     .docs = "Extracts a subslice of the array. Fails with an error if the start or end index is "
             "out of "
             "bounds.",
     .call = array_slice_entry,
     .params = &kept_params<&slice_params>,
     .returns = kArray},
    {.name = "contains",
     .title = "Contains",
     .docs = "Whether the array contains the specified value.",
     .call = array_contains_entry,
     .params = &kept_params<&self_and_value<kValue, kContainsDocs>>,
     .returns = kBool},
    {.name = "find",
     .title = "Find",
     .docs =
         "Searches for an item for which the given function returns `{true}` and returns the first "
         "match or `{none}` if there is no match.",
     .call = array_find_entry,
     .params = kSearcherParams,
     .returns = &returns_any_or_none},
    {.name = "position",
     .title = "Position",
     .docs = "Searches for an item for which the given function returns `{true}` and returns the "
             "index of "
             "the first match or `{none}` if there is no match.",
     .call = array_position_entry,
     .params = kSearcherParams,
     .returns = &returns_int_or_none},
    {.name = "range",
     .title = "Range",
     .docs = "Create an array consisting of a sequence of numbers.",
     .call = array_range_entry,
     .params = &kept_params<&range_params>,
     .returns = kArray},
    {.name = "filter",
     .title = "Filter",
     .docs =
         "Produces a new array with only the items from this array for which the given function "
         "returns true.",
     .call = array_filter_entry,
     .params = kTestParams,
     .returns = kArray},
    {.name = "map",
     .title = "Map",
     .docs =
         "Produces a new array in which all items from this array were transformed with the given "
         "function.",
     .call = array_map_entry,
     .params = &kept_params<&self_and_function<kMapper, &kMapperDocs>>,
     .returns = kArray},
    {.name = "enumerate",
     .title = "Enumerate",
     .docs = "Returns a new array with the values alongside their indices.",
     .call = array_enumerate_entry,
     .params = &kept_params<&enumerate_params>,
     .returns = kArray},
    {.name = "zip",
     .title = "Zip",
     .docs = "Zips the array with other arrays.",
     .call = array_zip_entry,
     .params = &kept_params<&zip_params>,
     .returns = kArray},
    {.name = "fold",
     .title = "Fold",
     .docs = "Folds all items into a single value using an accumulator function.",
     .call = array_fold_entry,
     .params = &kept_params<&fold_params>,
     .returns = kAny},
    {.name = "sum",
     .title = "Sum",
     .docs = "Sums all items (works for all types that can be added).",
     .call = array_sum_entry,
     .params = kEmptyResult,
     .returns = kAny},
    {.name = "product",
     .title = "Product",
     .docs = "Calculates the product of all items (works for all types that can be multiplied).",
     .call = array_product_entry,
     .params = kEmptyResult,
     .returns = kAny},
    {.name = "any",
     .title = "Any",
     .docs = "Whether the given function returns `{true}` for any item in the array.",
     .call = array_any_entry,
     .params = kTestParams,
     .returns = kBool},
    {.name = "all",
     .title = "All",
     .docs = "Whether the given function returns `{true}` for all items in the array.",
     .call = array_all_entry,
     .params = kTestParams,
     .returns = kBool},
    {.name = "flatten",
     .title = "Flatten",
     .docs = "Combine all nested arrays into a single flat one.",
     .call = array_flatten_entry,
     .params = kSelfOnly,
     .returns = kArray},
    {.name = "rev",
     .title = "Reverse",
     .docs = "Return a new array with the same items, but in reverse order.",
     .call = array_rev_entry,
     .params = kSelfOnly,
     .returns = kArray},
    {.name = "split",
     .title = "Split",
     .docs = "Split the array at occurrences of the specified value.",
     .call = array_split_entry,
     .params = &kept_params<&self_and_value<kAt, kSplitDocs>>,
     .returns = kArray},
    {.name = "join",
     .title = "Join",
     .docs = "Combine all items in the array into one.",
     .call = array_join_entry,
     .params = &kept_params<&join_params>,
     .returns = kAny},
    {.name = "intersperse",
     .title = "Intersperse",
     .docs =
         "Returns an array with a copy of the separator value placed between adjacent elements.",
     .call = array_intersperse_entry,
     .params = &kept_params<&self_and_value<kSeparator, kIntersperseDocs>>,
     .returns = kArray},
    {.name = "chunks",
     .title = "Chunks",
     .docs = "Splits an array into non-overlapping chunks, starting at the beginning, ending with "
             "a single "
             "remainder chunk.",
     .call = array_chunks_entry,
     .params = &kept_params<&chunks_params>,
     .returns = kArray},
    {.name = "windows",
     .title = "Windows",
     .docs = "Returns sliding windows of `window-size` elements over an array.",
     .call = array_windows_entry,
     .params = &kept_params<&windows_params>,
     .returns = kArray},
    {.name = "sorted",
     .title = "Sorted",
     .docs =
         "Return a sorted version of this array, optionally by a given key function. The sorting "
         "algorithm used is stable.",
     .call = array_sorted_entry,
     .params = &kept_params<&sorted_params>,
     .returns = kArray},
    {.name = "dedup",
     .title = "Deduplicate",
     .docs = "Deduplicates all items in the array.",
     .call = array_dedup_entry,
     .params = &kept_params<&dedup_params>,
     .returns = kArray},
    {.name = "to-dict",
     .title = "To Dict",
     .docs = "Converts an array of pairs into a dictionary. The first value of each pair is the "
             "key, the "
             "second the value.",
     .call = array_to_dict_entry,
     .params = kSelfOnly,
     .returns = &returns_type<NativeTypeId::dictionary>},
    {.name = "reduce",
     .title = "Reduce",
     .docs = "Reduces the elements to a single one, by repeatedly applying a reducing operation.",
     .call = array_reduce_entry,
     .params = &kept_params<&self_and_function<kReducer, &kReducerDocs>>,
     .returns = kAny},
};

// Built like the array table. Only the listing methods and len use the list with the receiver
// alone; the other three take a key, and at and remove also a default.
constexpr NativeFuncRecord kDictionaryMethods[] = {
    {.name = "len",
     .title = "Length",
     .docs = "The number of pairs in the dictionary.",
     .call = dictionary_len_entry,
     .params = kDictionarySelfOnly,
     .returns = kInt},
    {.name = "at",
     .title = "At",
     .docs = "Returns the value associated with the specified key in the dictionary.",
     .call = dictionary_at_entry,
     .params = &kept_params<&dictionary_at_params>,
     .returns = kAny},
    {.name = "insert",
     .title = "Insert",
     .docs = "Inserts a new pair into the dictionary.",
     .call = dictionary_insert_entry,
     .params = &kept_params<&dictionary_insert_params>,
     .returns = kNone},
    {.name = "remove",
     .title = "Remove",
     .docs = "Removes a pair from the dictionary by key and return the value.",
     .call = dictionary_remove_entry,
     .params = &kept_params<&dictionary_remove_params>,
     .returns = kAny},
    {.name = "keys",
     .title = "Keys",
     .docs = "Returns the keys of the dictionary as an array in insertion order.",
     .call = dictionary_keys_entry,
     .params = kDictionarySelfOnly,
     .returns = kArray},
    {.name = "values",
     .title = "Values",
     .docs = "Returns the values of the dictionary as an array in insertion order.",
     .call = dictionary_values_entry,
     .params = kDictionarySelfOnly,
     .returns = kArray},
    {.name = "pairs",
     .title = "Pairs",
     .docs = "Returns the keys and values of the dictionary as an array of pairs.",
     .call = dictionary_pairs_entry,
     .params = kDictionarySelfOnly,
     .returns = kArray},
};

// Forwards the list and leaves an empty one with the same span behind, which is the work that
// by_value does for the other shared bodies.
DiagResult<Value> repr_entry(PassContext&, const Context&, Arguments& args) {
    return native_repr(std::exchange(args, Arguments::from_items(args.span, {})));
}

// The conversion happens while the argument is taken: ArrayInput turns bytes or a version into an
// array, and an array is accepted too. What remains is to refuse leftovers and wrap the result.
DiagResult<Value> array_construct_entry(PassContext&, const Context&, Arguments& args) {
    Array array = QTRY(expect_positional<ArrayInput>(args, "value"));
    // Spelled out because the finishing macro is undefined by this point; it has the same effect,
    // including the span that stays in the emptied list.
    QTRY(finish_arguments(std::exchange(args, Arguments::from_items(args.span, {}))));
    return Value(std::move(array));
}

DiagResult<Value> dictionary_construct_entry(PassContext&, const Context&, Arguments& args) {
    // The exact kind is required, so no conversion is tried here: a dictionary passed to its own
    // constructor is refused as well.
    Module module = QTRY(expect_positional<ExactKind<Module>>(args, "value"));
    QTRY(finish_arguments(std::exchange(args, Arguments::from_items(args.span, {}))));
    return Value(dictionary_from_module(module));
}

// Stands apart from the method table, since a constructor is reached through the type and has no
// receiver.
constexpr NativeFuncRecord kArrayConstructor{
    .name = "array",
    .title = "Construct",
    .docs =
        "Converts a value to an array.\n\nNote that this function is only intended for "
        "conversion of a collection-like value to an array, not for creation of an array "
        "from individual items. Use the array syntax `(1, 2, 3)` (or `(1,)` for a "
        "single-element array) instead.",
    .call = &array_construct_entry,
    .params = &kept_params<&array_constructor_params>,
    .returns = kArray,
};

constexpr NativeFuncRecord kDictionaryConstructor{
    .name = "dictionary",
    .title = "Construct",
    .docs =
        "Converts a value into a dictionary.\n\nNote that this function is only intended "
        "for conversion of a dictionary-like value to a dictionary, not for creation of a "
        "dictionary from individual pairs. Use the dictionary syntax `(key: value)` instead.",
    .call = &dictionary_construct_entry,
    .params = &kept_params<&dictionary_constructor_params>,
    .returns = &returns_type<NativeTypeId::dictionary>,
};

constexpr NativeFuncRecord kRepr{
    .name = "repr",
    .title = "Representation",
    .docs = "Returns the string representation of a value.",
    .call = &repr_entry,
    .params = &kept_params<&repr_params>,
    .returns = &returns_type<NativeTypeId::str>,
};

}  // namespace

// The span refers to the constant table, which exists for the whole run of the program, so callers
// may keep it.
std::span<const NativeFuncRecord> array_method_records() {
    return kArrayMethods;
}
const Scope& array_method_scope() {
    // Filled from the same table on the first call and reused afterwards. Initialisation of a
    // local static happens once, even if several threads arrive together.
    static const Scope scope = native_func_scope(kArrayMethods);
    return scope;
}
std::span<const NativeFuncRecord> dictionary_method_records() {
    return kDictionaryMethods;
}
// Separate from the array scope, so names such as len, at, insert and remove can exist for both
// types without clashing.
const Scope& dictionary_method_scope() {
    static const Scope scope = native_func_scope(kDictionaryMethods);
    return scope;
}
const NativeFuncRecord& repr_func_record() {
    return kRepr;
}
const NativeFuncRecord& array_constructor_record() {
    return kArrayConstructor;
}
const NativeFuncRecord& dictionary_constructor_record() {
    return kDictionaryConstructor;
}

// Takes the list by value, like the other native functions below, so a caller gives it up and has
// nothing to check afterwards. Leftovers are refused before the value is formatted.
DiagResult<Value> native_repr(Arguments args) {
    Value value = QTRY(expect_positional<AnyValue>(args, "value"));
    QTRY(finish_arguments(std::move(args)));
    return Value(repr_value(value));
}

DiagResult<Value> native_array_range(Arguments args) {
    NodeSpan span = args.span;
    // Taken first and with its own span, so that a step of zero is reported at that argument. This
    // check runs before the bounds are read, so a zero step is reported even if the end is
    // missing.
    auto step = QTRY(take_named<Spanned<ExactKind<int64_t>>>(args, "step"));
    if (step && step->value == 0) return error_at_span(step->span, "number must not be zero");
    // The first number is read under the name end, because a call with one number means the end
    // and a call with none should report that as missing.
    int64_t first = QTRY(expect_positional<ExactKind<int64_t>>(args, "end"));
    auto second = QTRY(take_positional<ExactKind<int64_t>>(args));
    // The second number decides the meaning of the first: range(5) gives start 0 and end 5,
    // range(2, 5) gives start 2 and end 5. Without a step, 1 is used.
    int64_t start = second ? first : 0;
    int64_t end = second ? *second : first;
    // The range is computed before leftovers are refused.
    Array range = QTRY(result_at_span(array_range(start, end, step ? step->value : 1), span));
    QTRY(finish_arguments(std::move(args)));
    return Value(std::move(range));
}

DiagResult<Value> native_array_insert(Arguments args) {
    // Copied before the list is moved into the check for leftovers, as the insertion comes after
    // that and still needs a place for its error.
    NodeSpan span = args.span;
    Array self = QTRY(expect_positional<ExactKind<Array>>(args, "self"));
    int64_t index = QTRY(expect_positional<ExactKind<int64_t>>(args, "index"));
    Value value = QTRY(expect_positional<AnyValue>(args, "value"));
    QTRY(finish_arguments(std::move(args)));
    // Only a failure matters here, such as an index outside the array. On success the changed
    // local array is dropped and the call returns none.
    QTRY(result_at_span(array_insert_in_place(self, index, std::move(value)), span));
    return Value(NoneValue{});
}

DiagResult<Value> native_array_at(Arguments args) {
    NodeSpan span = args.span;
    Array self = QTRY(expect_positional<ExactKind<Array>>(args, "self"));
    int64_t index = QTRY(expect_positional<ExactKind<int64_t>>(args, "index"));
    auto default_value = QTRY(take_named<AnyValue>(args, "default"));
    QTRY(finish_arguments(std::move(args)));
    // The default is moved in as an optional, so the operation can tell a missing default, which
    // makes a bad index an error, from one that was given.
    return at_span(array_at(self, index, std::move(default_value)), span);
}

DiagResult<Value> native_dictionary_at(Arguments args) {
    NodeSpan span = args.span;
    Dictionary self = QTRY(expect_positional<ExactKind<Dictionary>>(args, "self"));
    // A symbol is converted to its text here, so the lookup itself deals with strings only.
    SharedString key = QTRY(expect_positional<KeyText>(args, "key"));
    auto default_value = QTRY(take_named<AnyValue>(args, "default"));
    QTRY(finish_arguments(std::move(args)));
    // The lookup gets a view into the local key, which stays alive until the call has returned.
    return at_span(dictionary_at(self, key.view(), std::move(default_value)), span);
}

// Takes the same arguments as the lookup above, but changes its own dictionary. The caller
// receives the value that was removed, or the default if the key is absent and a default was
// given.
DiagResult<Value> native_dictionary_remove(Arguments args) {
    NodeSpan span = args.span;
    Dictionary self = QTRY(expect_positional<ExactKind<Dictionary>>(args, "self"));
    SharedString key = QTRY(expect_positional<KeyText>(args, "key"));
    auto default_value = QTRY(take_named<AnyValue>(args, "default"));
    QTRY(finish_arguments(std::move(args)));
    return at_span(dictionary_remove(self, key.view(), std::move(default_value)), span);
}

}  // namespace quorel
