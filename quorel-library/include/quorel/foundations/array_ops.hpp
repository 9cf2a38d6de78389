#pragma once
// Array operations: index rule, access and in-place changes, sequence
// operations and the callback methods. Value equality, ordering, arithmetic
// and function calls live elsewhere; they come in through `ValueSeams`.
#include <compare>
#include <cstdint>
#include <optional>
#include <span>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/args_type.hpp"
#include "quorel/foundations/ops.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

// Most items a document may build in one array (repetition, ranges): far
// beyond any real document, far below exhausting memory.
inline constexpr uint64_t kMaxArrayItems = uint64_t{1} << 26;

using CompareValuesFn = MessageResult<std::strong_ordering> (*)(const Value&, const Value&);
using BinaryValueFn = HintedMessageResult<Value> (*)(Value, Value);
// Calls a function value with positional arguments; the evaluator fills it.
using CallFunctionFn = DiagResult<Value> (*)(void* context, const Function& function,
                                             std::span<const Value> args);

struct WithSpanArray {
    Array array;
    NodeSpan span;
};

// The value operators default to the language's own; only function calls
// must come from the evaluator.
struct ValueSeams {
    ValuesEqualFn equal = &values_equal;
    CompareValuesFn compare = &compare_values;
    BinaryValueFn add = &op_add;
    BinaryValueFn multiply = &op_mul;
    BinaryValueFn join = &op_join;
    CallFunctionFn call = nullptr;
    void* call_context = nullptr;

    DiagResult<Value> call_with(const Function& function, std::span<const Value> args) const;
};

// A negative index counts from the end; `allow_end` admits the length itself.
std::optional<uint64_t> resolve_array_index(int64_t index, uint64_t len, bool allow_end);
SharedString array_index_error(int64_t index, uint64_t len, bool no_default);

// Fails when length × count overflows or exceeds `kMaxArrayItems`, before
// allocating.
MessageResult<Array> array_repeat(const Array& array, uint64_t count);
void append_values(SharedVector<Value>& target, Array source);

MessageResult<Value> array_first(const Array& array, std::optional<Value> default_value);
MessageResult<Value> array_last(const Array& array, std::optional<Value> default_value);
MessageResult<Value> array_at(const Array& array, int64_t index,
                              std::optional<Value> default_value);
void array_push_in_place(Array& array, Value value);
MessageResult<Value> array_pop_in_place(Array& array);
MessageResult<void> array_insert_in_place(Array& array, int64_t index, Value value);
MessageResult<Value> array_remove_in_place(Array& array, int64_t index,
                                           std::optional<Value> default_value);
MessageResult<Value*> array_at_mut(Array& array, int64_t index);
MessageResult<Array> array_slice(const Array& array, int64_t start, std::optional<int64_t> end,
                                 std::optional<int64_t> count);
// The step is non-zero (the reader refuses zero).
MessageResult<Array> array_range(int64_t start, int64_t end, int64_t step);

MessageResult<Array> enumerate_values(Array array, int64_t start);
Array zip_single(Array array);
Array zip_pair(Array first, Array second);
// `first` with two or more further arrays: rows until the shortest runs out.
// With `exact`, one error per further array of another length, at its span.
DiagResult<Array> zip_many(Array first, std::span<const WithSpanArray> others, bool exact);
// Size at least 1.
Array chunks_values(const Array& array, uint64_t size, bool exact);
Array windows_values(const Array& array, uint64_t size);
Array split_values(const Array& array, const Value& separator, ValuesEqualFn equal = &values_equal);
Array reverse_values(Array array);
// Fails before allocating when the result would exceed `kMaxArrayItems`.
MessageResult<Array> flatten_values(Array array);
Array intersperse_values(Array array, const Value& separator);
MessageResult<Dictionary> array_to_dict(Array array);

// The constructor's conversion: an array unchanged, a byte string as one
// integer per byte, a version as one integer per component.
HintedMessageResult<Array> cast_to_array(Value value);
Array array_from_bytes(const Bytes& bytes);
Array array_from_components(const Version& version);

bool array_contains(const Array& array, const Value& value, ValuesEqualFn equal = &values_equal);
HintedMessageResult<Value> array_sum(Array array, std::optional<Value> default_value,
                                     const ValueSeams& seams);
HintedMessageResult<Value> array_product(Array array, std::optional<Value> default_value,
                                         const ValueSeams& seams);

DiagResult<Array> array_map(Array array, const Function& mapper, const ValueSeams& seams);
DiagResult<Array> array_filter(const Array& array, const Function& test, const ValueSeams& seams);
DiagResult<Value> array_fold(Array array, Value init, const Function& folder,
                             const ValueSeams& seams);
// The first item for which the searcher returns true (and its position), or none.
DiagResult<Value> array_find(const Array& array, const Function& searcher, const ValueSeams& seams);
DiagResult<Value> array_position(const Array& array, const Function& searcher,
                                 const ValueSeams& seams);
// The first of each group of equal items (by key when given), in order.
DiagResult<Array> array_dedup(Array array, const Function* key, const ValueSeams& seams);
// Joins items with the separator (`last` before the final item); none for the
// empty array unless a default is given.
HintedMessageResult<Value> array_join(Array array, std::optional<Value> separator,
                                      std::optional<Value> last, std::optional<Value> default_value,
                                      const ValueSeams& seams);
DiagResult<Value> array_reduce(Array array, const Function& reducer, const ValueSeams& seams);
// The callback must return a boolean; otherwise a cast error at its span.
DiagResult<bool> array_any(const Array& array, const Function& test, const ValueSeams& seams);
DiagResult<bool> array_all(const Array& array, const Function& test, const ValueSeams& seams);

}  // namespace quorel
