#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorel {

// A set of small integers; bits 0..63 live inline, so most sets never allocate.
class InlineBitSet {
  public:
    InlineBitSet() noexcept = default;

    void insert(size_t bit);
    bool contains(size_t bit) const noexcept {
        if (bit < 64) return (inline_ >> bit) & 1;
        size_t word = (bit - 64) / 64;
        return word < heap_.size() && ((heap_[word] >> (bit % 64)) & 1);
    }

    // Words stored beyond the inline one (for tests and sizing).
    size_t heap_words() const noexcept { return heap_.size(); }
    size_t heap_capacity() const noexcept { return heap_.capacity(); }

    friend bool operator==(const InlineBitSet& a, const InlineBitSet& b) noexcept;

  private:
    uint64_t inline_ = 0;
    std::vector<uint64_t> heap_;
};

}  // namespace quorel
