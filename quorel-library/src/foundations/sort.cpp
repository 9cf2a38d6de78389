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
    // The key of each input position, computed when a comparison first asks
    // for it: a key function runs once per item, and in the order in which
    // comparisons would have called it.
    std::vector<std::optional<DiagResult<Value>>> keys;

    void record(DiagnosticList error) {
        if (!first_error) first_error = std::move(error);
    }

    const DiagResult<Value>& key_at(const IndexedValue& item) {
        auto& slot = keys[item.position];
        if (!slot) slot = seams.call_with(*key, std::span<const Value>(&item.value, 1));
        return *slot;
    }

    bool order_error(std::strong_ordering* order, const Value& a, const Value& b) {
        auto compared = seams.compare(a, b);
        if (compared) {
            *order = *compared;
            return false;
        }
        if (!first_error)
            first_error =
                hinted_error_at_span(
                    span, HintedMessage{std::move(compared).error(),
                                        key ? "consider defining the comparison with `by` "
                                              "or choosing a different `key`"
                                            : "consider choosing a `key` or defining the "
                                              "comparison with `by`"})
                    .error();
        return true;
    }

    // Whether `later` must move before `earlier`: the merge always shows the
    // pair in input order, so type names are reported in the order the
    // elements were written.
    bool later_goes_first(const Value& earlier, const Value& later) {
        std::strong_ordering order = std::strong_ordering::equal;
        if (order_error(&order, earlier, later)) return false;
        return order == std::strong_ordering::greater;
    }

    bool later_key_goes_first(const IndexedValue& earlier, const IndexedValue& later) {
        // Both keys first: the key function runs for the later element even
        // when the call for the earlier one failed.
        const auto& ka = key_at(earlier);
        const auto& kb = key_at(later);
        if (!ka) return record(ka.error()), false;
        if (!kb) return record(kb.error()), false;
        std::strong_ordering order = std::strong_ordering::equal;
        if (order_error(&order, *ka, *kb)) return false;
        return order == std::strong_ordering::greater;
    }

    DiagResult<bool> by_in_order(const IndexedValue& x, const IndexedValue& y) {
        Value args[2];
        if (key) {
            const auto& kx = key_at(x);
            if (!kx) return std::unexpected(kx.error());
            const auto& ky = key_at(y);
            if (!ky) return std::unexpected(ky.error());
            args[0] = *kx;
            args[1] = *ky;
        } else {
            args[0] = x.value;
            args[1] = y.value;
        }
        Value result = QTRY(seams.call_with(*by, args));
        if (const bool* answer = result.get_if<bool>()) return *answer;
        return error_at_span(span, SharedString("expected boolean from `by` function, got " +
                                                std::string(value_type(result).long_name)));
    }

    bool compare_indexed_values(const IndexedValue& p, const IndexedValue& q) {
        // `by` always sees the two in their input order.
        bool p_first = p.position < q.position;
        auto answer = p_first ? by_in_order(p, q) : by_in_order(q, p);
        if (!answer) return record(std::move(answer).error()), false;
        return p_first ? *answer : !*answer;
    }
};

}  // namespace

DiagResult<Array> array_sorted(Array array, const Function* key, const Function* by,
                               const ValueSeams& seams, NodeSpan span) {
    SortState state{key, by, seams, span, std::nullopt, {}};
    if (!by && !key) {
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
    if (key) state.keys.resize(list.size());
    if (by) {
        stable_merge_sort(std::span<IndexedValue>(list),
                          [&](const IndexedValue& p, const IndexedValue& q) {
                              return state.compare_indexed_values(p, q);
                          });
    } else {
        stable_merge_sort(std::span<IndexedValue>(list),
                          [&](const IndexedValue& right, const IndexedValue& left) {
                              return state.later_key_goes_first(left, right);
                          });
    }
    if (state.first_error) return std::unexpected(std::move(*state.first_error));
    auto out = SharedVector<Value>::with_capacity(list.size());
    for (IndexedValue& entry : list) out.push_back(std::move(entry.value));
    return Array::from_items(std::move(out));
}

}  // namespace quorel
