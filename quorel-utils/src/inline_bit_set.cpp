/*
 * Adds to and compares sets of small integers: bits 0 to 63 live in one inline word, higher ones
 * in heap words grown on demand.
 */
#include "quorel/utils/inline_bit_set.hpp"

#include <algorithm>

namespace quorel {

void InlineBitSet::insert(size_t bit) {
    if (bit < 64) {
        inline_ |= uint64_t(1) << bit;
        return;
    }
    // Bit 130 goes to heap word 1, position 2.
    size_t word = (bit - 64) / 64;
    if (word >= heap_.size()) {
        size_t needed = word + 1;
        if (needed > heap_.capacity()) {
            // Doubling keeps rising inserts from reallocating each time; near the maximum size
            // only the needed room is requested, so the product cannot overflow.
            size_t grown = heap_.capacity() > heap_.max_size() / 2 ? needed : heap_.capacity() * 2;
            heap_.reserve(std::max({needed, grown, heap_.empty() ? size_t(4) : size_t(0)}));
        }
        heap_.resize(needed, 0);
    }
    heap_[word] |= uint64_t(1) << (bit % 64);
}

bool operator==(const InlineBitSet& a, const InlineBitSet& b) noexcept {
    if (a.inline_ != b.inline_) return false;
    // Trailing zero words do not change the set.
    size_t n = std::max(a.heap_.size(), b.heap_.size());
    for (size_t i = 0; i < n; ++i) {
        uint64_t x = i < a.heap_.size() ? a.heap_[i] : 0;
        uint64_t y = i < b.heap_.size() ? b.heap_[i] : 0;
        if (x != y) return false;
    }
    return true;
}

}  // namespace quorel
