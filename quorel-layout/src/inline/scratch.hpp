#pragma once
// Per-paragraph working lists of line breaking, lent from a pool of the
// thread: a paragraph's lists are as long as its text or its glyphs, and
// allocating (and zeroing) them anew for every paragraph costs more than
// reusing the storage the previous paragraph left. A lent list comes empty;
// lists lent while another is out (a nested search) are separate ones.
#include <cstddef>
#include <utility>
#include <vector>

namespace quorel::layout {

template <class T>
class ScratchVector {
  public:
    ScratchVector() {
        std::vector<std::vector<T>>& spare = pool();
        if (!spare.empty()) {
            list_ = std::move(spare.back());
            spare.pop_back();
        }
    }
    ~ScratchVector() {
        // A list grown large (a very long paragraph's) is let go rather than
        // kept for the thread.
        if (list_.capacity() * sizeof(T) > kLargestBytes) return;
        list_.clear();
        pool().push_back(std::move(list_));
    }
    ScratchVector(const ScratchVector&) = delete;
    ScratchVector& operator=(const ScratchVector&) = delete;

    std::vector<T>& operator*() { return list_; }
    const std::vector<T>& operator*() const { return list_; }
    std::vector<T>* operator->() { return &list_; }
    const std::vector<T>* operator->() const { return &list_; }

  private:
    static constexpr std::size_t kLargestBytes = std::size_t(4) << 20;
    static std::vector<std::vector<T>>& pool() {
        thread_local std::vector<std::vector<T>> spare;
        return spare;
    }
    std::vector<T> list_;
};

}  // namespace quorel::layout
