#pragma once
// Sorting of arrays by the value order, a key function or a comparison
// function, and the stable merge sort underneath.
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quorel/foundations/array_ops.hpp"

namespace quorel {

// Stable bottom-up merge sort. Whatever `before(a, b)` answers, even when it
// is no consistent order, it ends after O(n log n) calls and every element is
// kept exactly once. Fewer than two elements are left without a call. It only
// asks `before(right, left)`, where `left` came earlier in the input.
template <class T, class Before>
void stable_merge_sort(std::span<T> items, Before&& before) {
    const std::size_t n = items.size();
    if (n < 2) return;
    std::vector<T> buffer(n);
    std::span<T> from = items;
    std::span<T> to(buffer);
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            std::size_t mid = std::min(lo + width, n);
            std::size_t hi = std::min(lo + 2 * width, n);
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                // The right one moves first only when it must come before:
                // equal elements keep their order.
                if (before(from[j], from[i]))
                    to[k++] = std::move(from[j++]);
                else
                    to[k++] = std::move(from[i++]);
            }
            while (i < mid) to[k++] = std::move(from[i++]);
            while (j < hi) to[k++] = std::move(from[j++]);
        }
        std::swap(from, to);
        if (width > n / 2) break;
    }
    if (from.data() != items.data())
        for (std::size_t k = 0; k < n; ++k) items[k] = std::move(from[k]);
}

// Without `by`: the value order of the items, or of their keys. With `by`:
// `by(x, y)` answers whether x, the earlier element, may stay before y.
// Errors are located at `span`; only the first failing comparison is
// reported, after the sort has run to its end.
DiagResult<Array> array_sorted(Array array, const Function* key, const Function* by,
                               const ValueSeams& seams, NodeSpan span);

}  // namespace quorel
