#include "quorel/foundations/sort.hpp"

#include <string>

namespace quorel {

namespace {

struct IndexedValue {
    uint64_t position = 0;
    Value value;
};

struct SortState {
    const Function* key;
    const Function* by;
    const ValueSeams& seams;
    NodeSpan span;
    std::optional<DiagnosticList> first_error;

    void record(DiagnosticList error) {
        if (!first_error) first_error = std::move(error);
    }

    DiagResult<Value> key_of(const Value& value) const {
        if (!key) return value;
        return seams.call_with(*key, std::span<const Value>(&value, 1));
    }

    // Whether `later` must move before `earlier`: the merge always shows the
    // pair in input order, so keys are computed and type names reported in
    // the order the elements were written.
    bool later_goes_first(const Value& earlier, const Value& later) {
        // Both keys first: the key function runs for the later element even
        // when the call for the earlier one failed.
        auto ka = key_of(earlier);
        auto kb = key_of(later);
        if (!ka) return record(std::move(ka).error()), false;
        if (!kb) return record(std::move(kb).error()), false;
        auto order = seams.compare(*ka, *kb);
        if (!order) {
            if (!first_error)
                first_error =
                    hinted_error_at_span(
                        span, HintedMessage{std::move(order).error(),
                                            key ? "consider defining the comparison with `by` "
                                                  "or choosing a different `key`"
                                                : "consider choosing a `key` or defining the "
                                                  "comparison with `by`"})
                        .error();
            return false;
        }
        return *order == std::strong_ordering::greater;
    }

    DiagResult<bool> by_in_order(Value x, Value y) {
        if (key) {
            x = QTRY(key_of(x));
            y = QTRY(key_of(y));
        }
        Value args[] = {std::move(x), std::move(y)};
        Value result = QTRY(seams.call_with(*by, args));
        if (const bool* answer = result.get_if<bool>()) return *answer;
        return error_at_span(span, SharedString("expected boolean from `by` function, got " +
                                                std::string(value_type(result).long_name)));
    }

    bool compare_indexed_values(const IndexedValue& p, const IndexedValue& q) {
        // `by` always sees the two in their input order.
        bool p_first = p.position < q.position;
        auto answer = p_first ? by_in_order(p.value, q.value) : by_in_order(q.value, p.value);
        if (!answer) return record(std::move(answer).error()), false;
        return p_first ? *answer : !*answer;
    }
};

}  // namespace

DiagResult<Array> array_sorted(Array array, const Function* key, const Function* by,
                               const ValueSeams& seams, NodeSpan span) {
    SortState state{key, by, seams, span, std::nullopt};
    if (!by) {
        auto items = array.items_mut().make_mut();
        // The merge asks whether its right element goes before its left one;
        // the left one always came earlier in the input.
        stable_merge_sort(items, [&](const Value& right, const Value& left) {
            return state.later_goes_first(left, right);
        });
        if (state.first_error) return std::unexpected(std::move(*state.first_error));
        return array;
    }
    std::vector<IndexedValue> list;
    list.reserve(array.items().size());
    for (const Value& item : array.items()) list.push_back({list.size(), item});
    array = Array{};  // release our hold so that only the list keeps the items
    stable_merge_sort(std::span<IndexedValue>(list),
                      [&](const IndexedValue& p, const IndexedValue& q) {
                          return state.compare_indexed_values(p, q);
                      });
    if (state.first_error) return std::unexpected(std::move(*state.first_error));
    auto out = SharedVector<Value>::with_capacity(list.size());
    for (IndexedValue& entry : list) out.push_back(std::move(entry.value));
    return Array::from_items(std::move(out));
}

}  // namespace quorel
