/*
 * Supplies the reference-counted handles, the internal error type and the 128-bit hasher that the
 * library builds on. Copying a handle only raises an atomic count, and the last handle to go frees
 * the heap block. Content is shared until someone writes: the mutating calls of Rc and
 * SharedVector first give the handle its own copy if the count is above one, so other holders
 * never see the change. SharedString has no mutating call apart from assignment, which swaps the
 * block.
 */
#pragma once
// Temporary stand-ins for the shared handles and spans until the utility and
// syntax libraries land; removed when they are merged.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <algorithm>
#include <utility>

#include "quorel/syntax/file_id.hpp"
#include "quorel/syntax/span.hpp"

namespace quorel {

using syntax::FileId;
using syntax::NodeSpan;

class InternalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Each handle owns one count on its box. Moving out leaves a null box, after which the handle may
// only be destroyed, assigned or moved; copying or reading it would dereference null.
template <class T>
class Rc {
  struct Box {
    std::atomic<int64_t> count;
    T value;
  };
  Box* box_ = nullptr;
  explicit Rc(Box* b) : box_(b) {}

 public:
  template <class... A>
  static Rc make(A&&... a) { return Rc(new Box{{1}, T(std::forward<A>(a)...)}); }
  Rc(const Rc& o) : box_(o.box_) { box_->count.fetch_add(1, std::memory_order_relaxed); }
  Rc(Rc&& o) noexcept : box_(std::exchange(o.box_, nullptr)) {}
  // Taking the argument by value covers copy, move and self-assignment: the old box leaves in `o`
  // and is released when `o` dies.
  Rc& operator=(Rc o) noexcept { std::swap(box_, o.box_); return *this; }
  ~Rc() {
    if (box_ && box_->count.fetch_sub(1, std::memory_order_release) == 1) {
      // Pairs with the release decrements of the other handles, so their last accesses to the
      // value happen before the delete.
      std::atomic_thread_fence(std::memory_order_acquire);
      delete box_;
    }
  }
  const T& operator*() const { return box_->value; }
  const T* operator->() const { return &box_->value; }
  const T* get() const { return &box_->value; }
  int64_t use_count() const { return box_->count.load(std::memory_order_relaxed); }
  bool is_unique() const { return use_count() == 1; }
  // With a count of 2, the value is copied into a new box of count 1 and the old box drops to 1.
  // The reference must not be written through once this handle has been copied again.
  T& make_mut() {
    if (!is_unique()) *this = make(box_->value);
    return box_->value;
  }
  bool ptr_eq(const Rc& o) const { return box_ == o.box_; }
};

// 16 bytes: a counted heap block and a length (no inline storage here).
class SharedString {
  struct Block {
    std::atomic<int64_t> count;
    char data[1];
  };
  Block* block_ = nullptr;
  std::size_t len_ = 0;

 public:
  SharedString() = default;
  SharedString(std::string_view s) : len_(s.size()) {
    if (s.empty()) return;
    // The bytes are stored without a terminating zero, so the length must travel with the pointer;
    // embedded zeros are kept.
    block_ = static_cast<Block*>(::operator new(sizeof(Block) + s.size()));
    new (&block_->count) std::atomic<int64_t>(1);
    std::memcpy(block_->data, s.data(), s.size());
  }
  SharedString(const char* s) : SharedString(std::string_view(s)) {}
  SharedString(const SharedString& o) : block_(o.block_), len_(o.len_) {
    if (block_) block_->count.fetch_add(1, std::memory_order_relaxed);
  }
  SharedString(SharedString&& o) noexcept
      : block_(std::exchange(o.block_, nullptr)), len_(std::exchange(o.len_, 0)) {}
  SharedString& operator=(SharedString o) noexcept {
    std::swap(block_, o.block_);
    std::swap(len_, o.len_);
    return *this;
  }
  ~SharedString() {
    if (block_ && block_->count.fetch_sub(1, std::memory_order_acq_rel) == 1) ::operator delete(block_);
  }
  std::string_view view() const { return block_ ? std::string_view(block_->data, len_) : std::string_view(); }
  operator std::string_view() const { return view(); }
  std::size_t size() const { return len_; }
  bool empty() const { return len_ == 0; }
  int64_t use_count() const { return block_ ? block_->count.load() : 0; }
};

// One pointer; {count, length, capacity} before the data; null for empty.
template <class T>
class SharedVector {
  struct Header {
    std::atomic<int64_t> count;
    std::size_t len;
    std::size_t cap;
    T* data() { return reinterpret_cast<T*>(this + 1); }
  };
  Header* h_ = nullptr;

  void release() {
    if (h_ && h_->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      // Only the first `len` slots hold constructed elements; the rest of the capacity is raw
      // memory.
      for (std::size_t i = 0; i < h_->len; ++i) h_->data()[i].~T();
      ::operator delete(h_);
    }
    h_ = nullptr;
  }

 public:
  SharedVector() = default;
  SharedVector(const SharedVector& o) : h_(o.h_) {
    if (h_) h_->count.fetch_add(1, std::memory_order_relaxed);
  }
  SharedVector(SharedVector&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  SharedVector& operator=(SharedVector o) noexcept { std::swap(h_, o.h_); return *this; }
  ~SharedVector() { release(); }

  static SharedVector with_capacity(std::size_t cap) {
    SharedVector v;
    if (cap) v.grow(cap);
    return v;
  }
  std::size_t size() const { return h_ ? h_->len : 0; }
  std::size_t capacity() const { return h_ ? h_->cap : 0; }
  bool empty() const { return size() == 0; }
  bool is_unique() const { return !h_ || h_->count.load() == 1; }
  int64_t use_count() const { return h_ ? h_->count.load() : 0; }
  bool allocated() const { return h_ != nullptr; }
  const T* begin() const { return h_ ? h_->data() : nullptr; }
  const T* end() const { return begin() + size(); }
  const T& operator[](std::size_t i) const { return h_->data()[i]; }
  void reserve(std::size_t n) {
    // A shared vector is detached even when the capacity suffices, and then gets room for max(n,
    // size()) only: size 3, capacity 8 and n = 5 give a capacity of 5.
    if (n > capacity() || !is_unique()) grow(std::max(n, size()));
  }
  // `v` is a separate object, so pushing an element of this same vector survives the reallocation.
  // Capacity runs 4, 8, 16.
  void push_back(T v) {
    if (size() == capacity() || !is_unique()) grow(capacity() ? capacity() * 2 : 4);
    new (h_->data() + h_->len) T(std::move(v));
    ++h_->len;
  }
  T* make_mut() {
    if (!is_unique()) grow(capacity());
    return h_ ? h_->data() : nullptr;
  }

 private:
  // `cap` must be at least size(), since every element is carried over. A sole owner's elements
  // are moved, shared ones copied because other handles still read them.
  void grow(std::size_t cap) {
    auto* n = static_cast<Header*>(::operator new(sizeof(Header) + cap * sizeof(T)));
    new (&n->count) std::atomic<int64_t>(1);
    n->cap = cap;
    n->len = 0;
    if (h_) {
      bool unique = is_unique();
      for (std::size_t i = 0; i < h_->len; ++i) {
        if (unique) new (n->data() + i) T(std::move(h_->data()[i]));
        else new (n->data() + i) T(h_->data()[i]);
      }
      n->len = h_->len;
    }
    // Must follow the transfer: it destroys the moved-from elements and frees the old block, or
    // just gives up this handle's count on it.
    release();
    h_ = n;
  }
};

// Stand-in 128-bit hasher (two FNV-1a streams).
class Hasher128 {
 public:
  // Both streams read the same bytes and differ in start value and multiplier. State carries over
  // between calls, so writing "ab" then "c" equals writing "abc"; write lengths too where the
  // split matters.
  void write(const void* data, std::size_t len) {
    auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < len; ++i) {
      a_ = (a_ ^ p[i]) * 0x100000001b3ULL;
      b_ = (b_ ^ p[i]) * 0x880355f21e6d1965ULL;
    }
  }
  // Feeds the bytes in memory order, so the result depends on the machine's endianness.
  void write_u64(uint64_t v) { write(&v, sizeof v); }
  std::pair<uint64_t, uint64_t> finish128() const { return {a_, b_}; }

 private:
  uint64_t a_ = 0xcbf29ce484222325ULL;
  uint64_t b_ = 0x84222325cbf29ce4ULL;
};

}  // namespace quorel
