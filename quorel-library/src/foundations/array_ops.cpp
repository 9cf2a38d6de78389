/*
 * Builds, queries and reshapes array values, from indexing and slicing to folding with callbacks.
 * Signed indexes go through resolve_array_index, which turns them into checked positions before
 * storage is touched. Arithmetic, equality, joining and function calls are reached through
 * ValueSeams or a function pointer argument, so those members must be filled in before the
 * operations that use them run. Failures come back as values in the result types. Where items
 * arrive through a consume_array callback, the first failure is kept in a local and returned after
 * the walk.
 */
#include "quorel/foundations/array_ops.hpp"
#include "quorel/foundations/cast.hpp"

#include <algorithm>
#include <string>

#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/messages.hpp"
#include "quorel/foundations/typed_list.hpp"
#include "quorel/foundations/version.hpp"

namespace quorel {

namespace {

// Turns a callback's result into a plain bool for the predicate operations. A failed call passes
// through unchanged. A value of another type becomes an error placed at the callback's span,
// because nothing is converted to bool here.
DiagResult<bool> expect_bool(DiagResult<Value> result, const Function& callback) {
    Value value = QTRY(std::move(result));
    if (const bool* b = value.get_if<bool>()) return *b;
    static constexpr NativeTypeId kBool[] = {NativeTypeId::bool_};
    return hinted_error_at_span(callback.span, describe_types_cast_error(kBool, value));
}

// Left fold shared by array_sum and array_product. The default is used only for an empty array and
// never mixed into the total. A single item is returned as it is, without calling op, so its type
// is not checked here.
HintedMessageResult<Value> accumulate(Array array, std::optional<Value> default_value,
                                      BinaryValueFn op, std::string_view what) {
    if (array.items().empty()) {
        if (default_value) return std::move(*default_value);
        return std::unexpected(HintedMessage{SharedString("cannot calculate " + std::string(what) +
                                                          " of empty array with no default")});
    }
    std::optional<Value> acc;
    // An empty message means that no failure has happened yet. The callback returns nothing, so
    // after a failure the remaining items are skipped one by one.
    HintedMessage error;
    consume_array(std::move(array), [&](Value item) {
        if (!error.empty()) return;
        if (!acc) {
            acc = std::move(item);
            return;
        }
        auto next = op(std::move(*acc), std::move(item));
        if (!next) {
            error = std::move(next).error();
            return;
        }
        acc = std::move(*next);
    });
    if (!error.empty()) return std::unexpected(std::move(error));
    // The early return for empty input guarantees that at least one item has filled acc by now.
    return std::move(*acc);
}

}  // namespace

// Single entry point for running user functions. A missing call pointer is a setup error in the
// program and not a user error, so it throws instead of returning a diagnostic.
DiagResult<Value> ValueSeams::call_with(const Function& function,
                                        std::span<const Value> args) const {
    if (!call) throw_internal_error("function calls are not wired up");
    return call(call_context, function, args);
}

// Maps a signed index to a position, counting negative ones from the end. With len 3, index -1
// gives 2, while -4 becomes -1 and is rejected. allow_end also accepts the position just past the
// last item, here 3, which insertion and slice bounds need. A negative index can never reach that
// end position.
std::optional<uint64_t> resolve_array_index(int64_t index, uint64_t len, bool allow_end) {
    int64_t resolved = index;
    if (index < 0) {
        // The length has to fit in int64_t before the signed addition below can use it.
        if (len > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        if (__builtin_add_overflow(index, static_cast<int64_t>(len), &resolved))
            return std::nullopt;
    }
    if (resolved < 0) return std::nullopt;
    auto pos = static_cast<uint64_t>(resolved);
    if (pos < len || (allow_end && pos == len)) return pos;
    return std::nullopt;
}

// no_default picks the wording for operations that could have been given a default value, such as
// array_at and array_remove_in_place.
SharedString array_index_error(int64_t index, uint64_t len, bool no_default) {
    return no_default ? array_index_no_default(index, len) : array_index_out_of_bounds(index, len);
}

// The product is checked for 64-bit overflow and against kMaxArrayItems before anything is
// allocated, so a huge count fails at once.
MessageResult<Array> array_repeat(const Array& array, uint64_t count) {
    uint64_t total = 0;
    if (__builtin_mul_overflow(array.items().size(), count, &total) || total > kMaxArrayItems)
        return std::unexpected(
            SharedString("cannot repeat this array " + std::to_string(count) + " times"));
    auto out = SharedVector<Value>::with_capacity(total);
    // An empty array passes the size check with any count, since the total is 0. Testing for
    // emptiness here keeps the loop from spinning count times for nothing.
    for (uint64_t i = 0; i < count && !array.items().empty(); ++i) out.extend(array.items());
    return Array::from_items(std::move(out));
}

void append_values(SharedVector<Value>& target, Array source) {
    if (source.items().empty()) return;
    // Room grows by doubling, so appending one item at a time stays linear.
    std::size_t needed = target.size() + source.items().size();
    // With 8 items in a capacity of 8, adding one reserves max(9, 16) = 16 slots. A large source
    // wins over doubling, so one reservation is enough for the whole append.
    if (needed > target.capacity()) target.reserve(std::max(needed, 2 * target.capacity()));
    consume_array(std::move(source), [&](Value item) { target.push_back(std::move(item)); });
}

MessageResult<Value> array_first(const Array& array, std::optional<Value> default_value) {
    if (!array.items().empty()) return array.items().front();
    if (default_value) return std::move(*default_value);
    return std::unexpected(SharedString("array is empty"));
}

MessageResult<Value> array_last(const Array& array, std::optional<Value> default_value) {
    if (!array.items().empty()) return array.items().back();
    if (default_value) return std::move(*default_value);
    return std::unexpected(SharedString("array is empty"));
}

// The default replaces only the out-of-range error. An item that is present is returned even when
// its value is None.
MessageResult<Value> array_at(const Array& array, int64_t index,
                              std::optional<Value> default_value) {
    if (auto pos = resolve_array_index(index, array.items().size(), false))
        return array.items()[*pos];
    if (default_value) return std::move(*default_value);
    return std::unexpected(array_index_error(index, array.items().size(), true));
}

void array_push_in_place(Array& array, Value value) {
    array.items_mut().push_back(std::move(value));
}

MessageResult<Value> array_pop_in_place(Array& array) {
    auto& items = array.items_mut();
    if (items.empty()) return std::unexpected(SharedString("array is empty"));
    Value last = items.back();
    items.pop_back();
    return last;
}

// The index is resolved against the length before insertion, so -1 places the value in front of
// the current last item: [a, b, c] becomes [a, b, x, c]. An index equal to the length appends.
MessageResult<void> array_insert_in_place(Array& array, int64_t index, Value value) {
    auto& items = array.items_mut();
    auto pos = resolve_array_index(index, items.size(), true);
    if (!pos) return std::unexpected(array_index_error(index, items.size(), false));
    items.push_back(std::move(value));
    auto span = items.make_mut();
    // The new value was pushed at the end and now swaps its way down to its place. For position 1,
    // [a, b, c, x] becomes [a, b, x, c] and then [a, x, b, c], which keeps the order of the
    // others.
    for (std::size_t i = span.size() - 1; i > *pos; --i) std::swap(span[i], span[i - 1]);
    return {};
}

// On a bad index the array keeps its items, and the default, if given, is returned instead of the
// error.
MessageResult<Value> array_remove_in_place(Array& array, int64_t index,
                                           std::optional<Value> default_value) {
    auto& items = array.items_mut();
    auto pos = resolve_array_index(index, items.size(), false);
    if (!pos) {
        if (default_value) return std::move(*default_value);
        return std::unexpected(array_index_error(index, items.size(), true));
    }
    auto span = items.make_mut();
    Value taken = std::move(span[*pos]);
    // Later items move one slot left to close the gap. Removing position 1 from [a, b, c, d]
    // leaves [a, c, d] and a moved-from last slot, which pop_back then drops.
    for (std::size_t i = *pos; i + 1 < span.size(); ++i) span[i] = std::move(span[i + 1]);
    items.pop_back();
    return taken;
}

// The pointer aims into the array's own storage, so it must not be used after an operation that
// adds or removes items.
MessageResult<Value*> array_at_mut(Array& array, int64_t index) {
    auto& items = array.items_mut();
    auto pos = resolve_array_index(index, items.size(), false);
    if (!pos) return std::unexpected(array_index_error(index, items.size(), false));
    return &items.mut(*pos);
}

// Both bounds may be negative and may equal the length. When end and count are both given, end
// wins; with neither, the slice runs to the end of the array. An end at or before the start gives
// an empty array and no error.
MessageResult<Array> array_slice(const Array& array, int64_t start, std::optional<int64_t> end,
                                 std::optional<int64_t> count) {
    const auto& items = array.items();
    auto from = resolve_array_index(start, items.size(), true);
    if (!from) return std::unexpected(array_index_error(start, items.size(), false));
    int64_t end_index = static_cast<int64_t>(items.size());
    if (end) {
        end_index = *end;
    } else if (count) {
        // The count is added to the resolved start and not to the raw one. With 5 items, start -2
        // and count 1, the start is 3 and the end is 4, so item 3 is returned.
        if (__builtin_add_overflow(static_cast<int64_t>(*from), *count, &end_index))
            return std::unexpected(SharedString("array index is too large"));
    }
    auto to = resolve_array_index(end_index, items.size(), true);
    if (!to) return std::unexpected(array_index_error(end_index, items.size(), false));
    if (*to <= *from) return Array{};
    return Array::from_items(SharedVector<Value>(items.as_span().subspan(*from, *to - *from)));
}

// Produces start, start + step and so on, with end excluded. A step that points away from end
// gives an empty array, because span stays 0.
MessageResult<Array> array_range(int64_t start, int64_t end, int64_t step) {
    if (step == 0) return std::unexpected(SharedString("number must not be zero"));
    // Count first so that a huge range fails before anything is allocated.
    unsigned __int128 span = 0;
    // The distance between two int64_t values can exceed the signed 64-bit range, so it is
    // computed in 128 bits. The same widening makes it possible to negate the smallest int64_t
    // step.
    if (step > 0 && end > start)
        span = static_cast<unsigned __int128>(static_cast<__int128>(end) - start);
    else if (step < 0 && end < start)
        span = static_cast<unsigned __int128>(static_cast<__int128>(start) - end);
    unsigned __int128 magnitude =
        step > 0 ? static_cast<unsigned __int128>(step)
                 : static_cast<unsigned __int128>(-static_cast<__int128>(step));
    // Division rounded up counts the items. From 0 to 10 in steps of 3, (10 + 2) / 3 = 4, giving
    // 0, 3, 6 and 9. From 10 to 0 in steps of -4, (10 + 3) / 4 = 3, giving 10, 6 and 2. A span of
    // 0 gives 0.
    unsigned __int128 n = (span + magnitude - 1) / magnitude;
    if (n > kMaxArrayItems)
        return std::unexpected(SharedString("range is too large (" +
                                            std::to_string(static_cast<uint64_t>(n)) + " items)"));
    auto out = SharedVector<Value>::with_capacity(static_cast<std::size_t>(n));
    // After the last item, current takes one more step that may leave the int64_t range, so it is
    // kept in 128 bits and narrowed only for values that are stored.
    __int128 current = start;
    for (unsigned __int128 i = 0; i < n; ++i, current += step)
        out.push_back(Value(static_cast<int64_t>(current)));
    return Array::from_items(std::move(out));
}

// Pairs each item with start plus its position. Overflow counts only when an item needs the index:
// starting at the largest int64_t works for one item and fails at the second.
MessageResult<Array> enumerate_values(Array array, int64_t start) {
    SharedVector<Value> out;
    int64_t position = 0;
    bool overflow = false;
    consume_array(std::move(array), [&](Value item) {
        int64_t index = 0;
        if (overflow || __builtin_add_overflow(start, position, &index)) {
            overflow = true;
            return;
        }
        ++position;
        out.push_back(Value(array_from_pair(Value(index), std::move(item))));
    });
    if (overflow) return std::unexpected(SharedString("array index is too large"));
    return Array::from_items(std::move(out));
}

// Wraps each item in an array of its own, so zipping with no other array still yields rows.
Array zip_single(Array array) {
    auto out = SharedVector<Value>::with_capacity(array.items().size());
    consume_array(std::move(array), [&](Value item) {
        out.push_back(Value(Array::from_items(SharedVector<Value>{std::move(item)})));
    });
    return Array::from_items(std::move(out));
}

// Stops at the shorter input and drops the surplus items of the longer one.
Array zip_pair(Array first, Array second) {
    std::size_t n = std::min(first.items().size(), second.items().size());
    auto out = SharedVector<Value>::with_capacity(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(Value(array_from_pair(first.items()[i], second.items()[i])));
    return Array::from_items(std::move(out));
}

// Row p holds item p of first, followed by item p of each other array in argument order. Without
// exact, the shortest array sets the number of rows.
DiagResult<Array> zip_many(Array first, std::span<const WithSpanArray> others, bool exact) {
    const std::size_t len = first.items().size();
    if (exact) {
        // Mismatches are gathered before returning, so one call reports each array whose length
        // differs, at that array's own span.
        DiagnosticList errors;
        for (const WithSpanArray& other : others)
            if (other.array.items().size() != len)
                errors.push_back(
                    error_at_span(other.span,
                                  SharedString("array has different length (" +
                                               std::to_string(other.array.items().size()) +
                                               ") from first array (" + std::to_string(len) + ")"))
                        .error()[0]);
        if (!errors.empty()) return std::unexpected(std::move(errors));
    }
    std::size_t rows = len;
    for (const WithSpanArray& other : others) rows = std::min(rows, other.array.items().size());
    auto out = SharedVector<Value>::with_capacity(rows);
    for (std::size_t p = 0; p < rows; ++p) {
        auto row = SharedVector<Value>::with_capacity(others.size() + 1);
        row.push_back(first.items()[p]);
        for (const WithSpanArray& other : others) row.push_back(other.array.items()[p]);
        out.push_back(Value(Array::from_items(std::move(row))));
    }
    return Array::from_items(std::move(out));
}

// Cuts the array into consecutive pieces. Seven items with size 3 give pieces of 3, 3 and 1, and
// exact drops the short last one. The size must be at least 1, because the loop advances by it.
Array chunks_values(const Array& array, uint64_t size, bool exact) {
    const auto items = array.items().as_span();
    SharedVector<Value> out;
    for (std::size_t at = 0; at < items.size(); at += size) {
        std::size_t n = std::min<uint64_t>(size, items.size() - at);
        if (exact && n < size) break;
        out.push_back(Value(Array::from_items(SharedVector<Value>(items.subspan(at, n)))));
    }
    return Array::from_items(std::move(out));
}

Array windows_values(const Array& array, uint64_t size) {
    const auto items = array.items().as_span();
    // This test must come before the capacity is computed, since the unsigned subtraction would
    // wrap for an array shorter than the window.
    if (items.size() < size) return Array{};
    // Windows overlap and start one item apart, so 5 items with size 2 give 5 - 2 + 1 = 4 windows.
    auto out = SharedVector<Value>::with_capacity(items.size() - size + 1);
    for (std::size_t k = 0; k + size <= items.size(); ++k)
        out.push_back(Value(Array::from_items(SharedVector<Value>(items.subspan(k, size)))));
    return Array::from_items(std::move(out));
}

// Separators are dropped and there is one piece more than there are matches. Splitting [1, 0, 2,
// 0] on 0 gives [1], [2] and an empty piece, and an empty array gives a single empty piece.
Array split_values(const Array& array, const Value& separator, ValuesEqualFn equal) {
    SharedVector<Value> out;
    SharedVector<Value> piece;
    for (const Value& item : array.items()) {
        if (equal(item, separator)) {
            out.push_back(Value(Array::from_items(std::move(piece))));
            // The vector was just moved from, so it gets a fresh value before it collects the next
            // piece.
            piece = SharedVector<Value>();
        } else {
            piece.push_back(item);
        }
    }
    out.push_back(Value(Array::from_items(std::move(piece))));
    return Array::from_items(std::move(out));
}

Array reverse_values(Array array) {
    auto& items = array.items_mut();
    auto span = items.make_mut();
    std::reverse(span.begin(), span.end());
    return array;
}

namespace {

// Walks every leaf of a nested array with an explicit stack: nesting depth
// is not limited. Stops early when `visit` answers false.
template <class Visit>
void for_each_leaf(const Array& array, Visit&& visit) {
    std::vector<std::pair<const Array*, std::size_t>> stack;
    stack.emplace_back(&array, 0);
    while (!stack.empty()) {
        auto& [current, at] = stack.back();
        if (at == current->items().size()) {
            stack.pop_back();
            continue;
        }
        // The position has to advance before an inner array is pushed: emplace_back may reallocate
        // the stack and leave current and at dangling. The item itself lives in the array's
        // storage, so it is unaffected.
        const Value& item = current->items()[at++];
        if (const Array* inner = item.get_if<Array>()) {
            stack.emplace_back(inner, 0);
        } else if (!visit(item)) {
            return;
        }
    }
}

}  // namespace

MessageResult<Array> flatten_values(Array array) {
    // Shared arrays nest cheaply and flatten into far more: count first.
    uint64_t count = 0;
    // Counting stops at the first leaf over the limit, so count is then a lower bound and not the
    // real size. This is why the message says "more than".
    for_each_leaf(array, [&](const Value&) { return ++count <= kMaxArrayItems; });
    if (count > kMaxArrayItems)
        return std::unexpected(SharedString("the result is too large (more than " +
                                            std::to_string(kMaxArrayItems) + " items)"));
    auto out = SharedVector<Value>::with_capacity(static_cast<std::size_t>(count));
    for_each_leaf(array, [&](const Value& item) {
        out.push_back(item);
        return true;
    });
    return Array::from_items(std::move(out));
}

Array intersperse_values(Array array, const Value& separator) {
    SharedVector<Value> out;
    // Three items need two separators, 2 * 3 - 1 = 5 slots. The emptiness test keeps the unsigned
    // expression from wrapping at zero items.
    if (!array.items().empty()) out.reserve(2 * array.items().size() - 1);
    consume_array(std::move(array), [&](Value item) {
        // A non-empty output means an item came before this one, so separators land only between
        // items.
        if (!out.empty()) out.push_back(separator);
        out.push_back(std::move(item));
    });
    return Array::from_items(std::move(out));
}

// Each item must be a two-item array whose key is a string or a symbol; a symbol is stored under
// its text. The first item that breaks this ends the conversion and the partly filled dictionary
// is dropped. Pairs are inserted in array order.
MessageResult<Dictionary> array_to_dict(Array array) {
    Dictionary dict;
    for (const Value& item : array.items()) {
        const Array* pair = item.get_if<Array>();
        if (!pair)
            return std::unexpected(SharedString("expected (str, any) pairs, found " +
                                                std::string(value_type(item).long_name)));
        if (pair->items().size() != 2)
            return std::unexpected(SharedString("expected pairs of length 2, found length " +
                                                std::to_string(pair->items().size())));
        const Value& key = pair->items()[0];
        SharedString text;
        if (const SharedString* s = key.get_if<SharedString>())
            text = *s;
        else if (const Symbol* sym = key.get_if<Symbol>())
            text = SharedString(symbol_text(*sym));
        else
            return std::unexpected(SharedString("expected key of type str, found " +
                                                std::string(value_type(key).long_name)));
        dictionary_insert(dict, std::move(text), pair->items()[1]);
    }
    return dict;
}

Array array_from_bytes(const Bytes& bytes) {
    auto data = bytes_data(bytes);
    auto out = SharedVector<Value>::with_capacity(data.size());
    for (uint8_t byte : data) out.push_back(Value(int64_t{byte}));
    return Array::from_items(std::move(out));
}

Array array_from_components(const Version& version) {
    auto out = SharedVector<Value>::with_capacity(version.components.size());
    for (uint32_t component : version.components) out.push_back(Value(int64_t{component}));
    return Array::from_items(std::move(out));
}

HintedMessageResult<Array> cast_to_array(Value value) {
    // Going through the variant itself gives a mutable pointer, so the array can be moved out of
    // value instead of copied.
    if (auto* array = std::get_if<Array>(&static_cast<ValueVariant&>(value)))
        return std::move(*array);
    if (const Bytes* bytes = value.get_if<Bytes>()) return array_from_bytes(*bytes);
    if (const Version* version = value.get_if<Version>()) return array_from_components(*version);
    static constexpr NativeTypeId kAccepted[] = {NativeTypeId::array, NativeTypeId::bytes,
                                                 NativeTypeId::version};
    return std::unexpected(describe_types_cast_error(kAccepted, value));
}

bool array_contains(const Array& array, const Value& value, ValuesEqualFn equal) {
    for (const Value& item : array.items())
        if (equal(item, value)) return true;
    return false;
}

HintedMessageResult<Value> array_sum(Array array, std::optional<Value> default_value,
                                     const ValueSeams& seams) {
    return accumulate(std::move(array), std::move(default_value), seams.add, "sum");
}

HintedMessageResult<Value> array_product(Array array, std::optional<Value> default_value,
                                         const ValueSeams& seams) {
    return accumulate(std::move(array), std::move(default_value), seams.multiply, "product");
}

// Results keep the order of the items. After the first failed call the mapper is not run again,
// and the results gathered so far are discarded.
DiagResult<Array> array_map(Array array, const Function& mapper, const ValueSeams& seams) {
    auto out = SharedVector<Value>::with_capacity(array.items().size());
    std::optional<DiagnosticList> error;
    consume_array(std::move(array), [&](Value item) {
        if (error) return;
        auto result = seams.call_with(mapper, std::span<const Value>(&item, 1));
        if (!result)
            error = std::move(result).error();
        else
            out.push_back(std::move(*result));
    });
    if (error) return std::unexpected(std::move(*error));
    return Array::from_items(std::move(out));
}

DiagResult<Array> array_filter(const Array& array, const Function& test, const ValueSeams& seams) {
    SharedVector<Value> out;
    for (const Value& item : array.items()) {
        bool keep =
            QTRY(expect_bool(seams.call_with(test, std::span<const Value>(&item, 1)), test));
        if (keep) out.push_back(item);
    }
    return Array::from_items(std::move(out));
}

// The folder receives the accumulator first and the item second. An empty array returns init
// without a call.
DiagResult<Value> array_fold(Array array, Value init, const Function& folder,
                             const ValueSeams& seams) {
    Value acc = std::move(init);
    std::optional<DiagnosticList> error;
    consume_array(std::move(array), [&](Value item) {
        if (error) return;
        // acc is moved into the arguments and refilled only when the call succeeds. After a
        // failure it is left moved-from, so the error has to be returned before acc is read.
        Value args[] = {std::move(acc), std::move(item)};
        auto result = seams.call_with(folder, args);
        if (!result)
            error = std::move(result).error();
        else
            acc = std::move(*result);
    });
    if (error) return std::unexpected(std::move(*error));
    return acc;
}

// Stops at the first match. None means nothing matched, but it is also the answer when the
// matching item is itself None; array_position tells the two cases apart.
DiagResult<Value> array_find(const Array& array, const Function& searcher,
                             const ValueSeams& seams) {
    for (const Value& item : array.items())
        if (QTRY(
                expect_bool(seams.call_with(searcher, std::span<const Value>(&item, 1)), searcher)))
            return item;
    return Value(NoneValue{});
}

DiagResult<Value> array_position(const Array& array, const Function& searcher,
                                 const ValueSeams& seams) {
    const auto& items = array.items();
    for (std::size_t p = 0; p < items.size(); ++p)
        if (QTRY(expect_bool(seams.call_with(searcher, std::span<const Value>(&items[p], 1)),
                             searcher)))
            return Value(static_cast<int64_t>(p));
    return Value(NoneValue{});
}

// Keeps the first item for each key, in the original order. Without a key function, items are
// compared directly.
DiagResult<Array> array_dedup(Array array, const Function* key, const ValueSeams& seams) {
    auto key_of = [&](const Value& item) -> DiagResult<Value> {
        if (!key) return item;
        return seams.call_with(*key, std::span<const Value>(&item, 1));
    };
    auto out = SharedVector<Value>::with_capacity(array.items().size());
    for (const Value& item : array.items()) {
        Value k = QTRY(key_of(item));
        bool duplicate = false;
        for (const Value& kept : out) {
            // Kept keys are recomputed rather than stored.
            if (seams.equal(QTRY(key_of(kept)), k)) {
                duplicate = true;
                break;
            }
        }
        if (!duplicate) out.push_back(item);
    }
    return Array::from_items(std::move(out));
}

HintedMessageResult<Value> array_join(Array array, std::optional<Value> separator,
                                      std::optional<Value> last, std::optional<Value> default_value,
                                      const ValueSeams& seams) {
    const std::size_t n = array.items().size();
    if (n == 0) {
        // A default of None counts as no default, and both lead to None for an empty array.
        if (default_value && !default_value->is<NoneValue>()) return std::move(*default_value);
        return Value(NoneValue{});
    }
    Value sep = separator ? std::move(*separator) : Value(NoneValue{});
    // The accumulator starts as None, so the first item is joined onto None through seams.join
    // like any later one.
    Value acc = NoneValue{};
    // Appends one value to acc. A failed join leaves acc moved-from, which is why no further join
    // runs once error is set.
    auto join = [&](Value right) -> HintedMessageResult<void> {
        auto joined = seams.join(std::move(acc), std::move(right));
        if (!joined) return std::unexpected(std::move(joined).error());
        acc = std::move(*joined);
        return {};
    };
    std::optional<HintedMessage> error;
    std::size_t k = 0;
    consume_array(std::move(array), [&](Value item) {
        if (error) return;
        HintedMessageResult<void> step;
        // Separators go in front of each item but the first, and last replaces the final one.
        // Items a, b, c with ", " and " and " join as a, ", ", b, " and ", c; with two items only
        // " and " is used. The final gap occurs once, so last can be moved, while sep is copied
        // for each use.
        if (k > 0) step = join(k + 1 == n && last ? std::move(*last) : sep);
        // A default-constructed step counts as success, so the first item goes straight here. A
        // failed separator skips its item.
        if (step) step = join(std::move(item));
        if (!step) error = std::move(step).error();
        ++k;
    });
    if (error) return std::unexpected(std::move(*error));
    return acc;
}

// Folds with the first item as the start value, so [a, b, c] gives f(f(a, b), c). A single item is
// returned without calling the reducer, and an empty array gives None.
DiagResult<Value> array_reduce(Array array, const Function& reducer, const ValueSeams& seams) {
    if (array.items().empty()) return Value(NoneValue{});
    Value first = array.items().front();
    Array rest = Array::from_items(SharedVector<Value>(array.items().as_span().subspan(1)));
    return array_fold(std::move(rest), std::move(first), reducer, seams);
}

// Stops at the first true answer, so callback errors on later items never show. An empty array
// gives false.
DiagResult<bool> array_any(const Array& array, const Function& test, const ValueSeams& seams) {
    for (const Value& item : array.items())
        if (QTRY(expect_bool(seams.call_with(test, std::span<const Value>(&item, 1)), test)))
            return true;
    return false;
}

// Mirror of array_any: stops at the first false answer, and an empty array gives true.
DiagResult<bool> array_all(const Array& array, const Function& test, const ValueSeams& seams) {
    for (const Value& item : array.items())
        if (!QTRY(expect_bool(seams.call_with(test, std::span<const Value>(&item, 1)), test)))
            return false;
    return true;
}

}  // namespace quorel
