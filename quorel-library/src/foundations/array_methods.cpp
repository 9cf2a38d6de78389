#include "quorel/foundations/cast.hpp"
#include "quorel/foundations//array_methods.hpp"

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/array.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/repr.hpp"

namespace quorel {

namespace {

constexpr NativeFuncRecord kArrayMethods[] = {
    {"len", "Length", "The number of values in the array.", {}},
    {"first",
     "First",
     "Returns the first item in the array. May be used on the left-hand side an assignment. "
     "Returns the default value if the array is empty or fails with an error is no default value "
     "was specified.",
     {}},
    {"last",
     "Last",
     "Returns the last item in the array. May be used on the left-hand side of an assignment. "
     "Returns the default value if the array is empty or fails with an error is no default value "
     "was specified.",
     {}},
    {"at",
     "At",
     "Returns the item at the specified index in the array. May be used on the left-hand side of "
     "an assignment. Returns the default value if the index is out of bounds or fails with an "
     "error if no default value was specified.",
     {}},
    {"push", "Push", "Adds a value to the end of the array.", {}},
    {"pop",
     "Pop",
     "Removes the last item from the array and returns it. Fails with an error if the array is "
     "empty.",
     {}},
    {"insert",
     "Insert",
     "Inserts a value into the array at the specified index, shifting all subsequent elements to "
     "the right. Fails with an error if the index is out of bounds.",
     {}},
    {"remove",
     "Remove",
     "Removes the value at the specified index from the array and return it.",
     {}},
    {"slice",
     "Slice",
     "Extracts a subslice of the array. Fails with an error if the start or end index is out of "
     "bounds.",
     {}},
    {"contains", "Contains", "Whether the array contains the specified value.", {}},
    {"find",
     "Find",
     "Searches for an item for which the given function returns `{true}` and returns the first "
     "match or `{none}` if there is no match.",
     {}},
    {"position",
     "Position",
     "Searches for an item for which the given function returns `{true}` and returns the index of "
     "the first match or `{none}` if there is no match.",
     {}},
    {"range", "Range", "Create an array consisting of a sequence of numbers.", {}},
    {"filter",
     "Filter",
     "Produces a new array with only the items from this array for which the given function "
     "returns true.",
     {}},
    {"map",
     "Map",
     "Produces a new array in which all items from this array were transformed with the given "
     "function.",
     {}},
    {"enumerate", "Enumerate", "Returns a new array with the values alongside their indices.", {}},
    {"zip", "Zip", "Zips the array with other arrays.", {}},
    {"fold", "Fold", "Folds all items into a single value using an accumulator function.", {}},
    {"sum", "Sum", "Sums all items (works for all types that can be added).", {}},
    {"product",
     "Product",
     "Calculates the product of all items (works for all types that can be multiplied).",
     {}},
    {"any", "Any", "Whether the given function returns `{true}` for any item in the array.", {}},
    {"all", "All", "Whether the given function returns `{true}` for all items in the array.", {}},
    {"flatten", "Flatten", "Combine all nested arrays into a single flat one.", {}},
    {"rev", "Reverse", "Return a new array with the same items, but in reverse order.", {}},
    {"split", "Split", "Split the array at occurrences of the specified value.", {}},
    {"join", "Join", "Combine all items in the array into one.", {}},
    {"intersperse",
     "Intersperse",
     "Returns an array with a copy of the separator value placed between adjacent elements.",
     {}},
    {"chunks",
     "Chunks",
     "Splits an array into non-overlapping chunks, starting at the beginning, ending with a single "
     "remainder chunk.",
     {}},
    {"windows", "Windows", "Returns sliding windows of `window-size` elements over an array.", {}},
    {"sorted",
     "Sorted",
     "Return a sorted version of this array, optionally by a given key function. The sorting "
     "algorithm used is stable.",
     {}},
    {"dedup", "Deduplicate", "Deduplicates all items in the array.", {}},
    {"to-dict",
     "To Dict",
     "Converts an array of pairs into a dictionary. The first value of each pair is the key, the "
     "second the value.",
     {}},
    {"reduce",
     "Reduce",
     "Reduces the elements to a single one, by repeatedly applying a reducing operation.",
     {}},
};

constexpr NativeFuncRecord kDictionaryMethods[] = {
    {"len", "Length", "The number of pairs in the dictionary.", {}},
    {"at", "At", "Returns the value associated with the specified key in the dictionary.", {}},
    {"insert", "Insert", "Inserts a new pair into the dictionary.", {}},
    {"remove", "Remove", "Removes a pair from the dictionary by key and return the value.", {}},
    {"keys", "Keys", "Returns the keys of the dictionary as an array in insertion order.", {}},
    {"values",
     "Values",
     "Returns the values of the dictionary as an array in insertion order.",
     {}},
    {"pairs", "Pairs", "Returns the keys and values of the dictionary as an array of pairs.", {}},
};

DiagResult<Value> repr_entry(PassContext&, const Context&, Arguments& args) {
    return native_repr(std::exchange(args, Arguments::from_items(args.span, {})));
}

constexpr NativeFuncRecord kRepr{
    .name = "repr",
    .title = "Representation",
    .docs = "Returns the string representation of a value.",
    .call = &repr_entry,
};

Scope scope_of(std::span<const NativeFuncRecord> records) {
    Scope scope;
    for (const NativeFuncRecord& record : records) scope.define_native_function(record);
    return scope;
}

// A string key; a symbol stands for its text.
struct KeyText {
    using Output = SharedString;
    static bool can_cast(const Value& value) {
        return value.is<SharedString>() || value.is<Symbol>();
    }
    static HintedMessageResult<SharedString> cast_from_value(Value value) {
        if (const auto* text = value.get_if<SharedString>()) return *text;
        if (const auto* symbol = value.get_if<Symbol>()) return SharedString(symbol_text(*symbol));
        static constexpr NativeTypeId kStr[] = {NativeTypeId::str};
        return std::unexpected(describe_types_cast_error(kStr, value));
    }
};

DiagResult<Value> at_span(MessageResult<Value> result, NodeSpan span) {
    return result_at_span(std::move(result), span);
}

}  // namespace

std::span<const NativeFuncRecord> array_method_records() {
    return kArrayMethods;
}
const Scope& array_method_scope() {
    static const Scope scope = scope_of(kArrayMethods);
    return scope;
}
std::span<const NativeFuncRecord> dictionary_method_records() {
    return kDictionaryMethods;
}
const Scope& dictionary_method_scope() {
    static const Scope scope = scope_of(kDictionaryMethods);
    return scope;
}
const NativeFuncRecord& repr_func_record() {
    return kRepr;
}

DiagResult<Value> native_repr(Arguments args) {
    Value value = QTRY(expect_positional<AnyValue>(args, "value"));
    QTRY(finish_arguments(std::move(args)));
    return Value(repr_value(value));
}

DiagResult<Value> native_array_range(Arguments args) {
    NodeSpan span = args.span;
    auto step = QTRY(take_named<Spanned<ExactKind<int64_t>>>(args, "step"));
    if (step && step->value == 0) return error_at_span(step->span, "number must not be zero");
    int64_t first = QTRY(expect_positional<ExactKind<int64_t>>(args, "end"));
    auto second = QTRY(take_positional<ExactKind<int64_t>>(args));
    int64_t start = second ? first : 0;
    int64_t end = second ? *second : first;
    // The range is computed before leftovers are refused.
    Array range = QTRY(result_at_span(array_range(start, end, step ? step->value : 1), span));
    QTRY(finish_arguments(std::move(args)));
    return Value(std::move(range));
}

DiagResult<Value> native_array_insert(Arguments args) {
    NodeSpan span = args.span;
    Array self = QTRY(expect_positional<ExactKind<Array>>(args, "self"));
    int64_t index = QTRY(expect_positional<ExactKind<int64_t>>(args, "index"));
    Value value = QTRY(expect_positional<AnyValue>(args, "value"));
    QTRY(finish_arguments(std::move(args)));
    QTRY(result_at_span(array_insert_in_place(self, index, std::move(value)), span));
    return Value(NoneValue{});
}

DiagResult<Value> native_array_at(Arguments args) {
    NodeSpan span = args.span;
    Array self = QTRY(expect_positional<ExactKind<Array>>(args, "self"));
    int64_t index = QTRY(expect_positional<ExactKind<int64_t>>(args, "index"));
    auto default_value = QTRY(take_named<AnyValue>(args, "default"));
    QTRY(finish_arguments(std::move(args)));
    return at_span(array_at(self, index, std::move(default_value)), span);
}

DiagResult<Value> native_dictionary_at(Arguments args) {
    NodeSpan span = args.span;
    Dictionary self = QTRY(expect_positional<ExactKind<Dictionary>>(args, "self"));
    SharedString key = QTRY(expect_positional<KeyText>(args, "key"));
    auto default_value = QTRY(take_named<AnyValue>(args, "default"));
    QTRY(finish_arguments(std::move(args)));
    return at_span(dictionary_at(self, key.view(), std::move(default_value)), span);
}

DiagResult<Value> native_dictionary_remove(Arguments args) {
    NodeSpan span = args.span;
    Dictionary self = QTRY(expect_positional<ExactKind<Dictionary>>(args, "self"));
    SharedString key = QTRY(expect_positional<KeyText>(args, "key"));
    auto default_value = QTRY(take_named<AnyValue>(args, "default"));
    QTRY(finish_arguments(std::move(args)));
    return at_span(dictionary_remove(self, key.view(), std::move(default_value)), span);
}

}  // namespace quorel
