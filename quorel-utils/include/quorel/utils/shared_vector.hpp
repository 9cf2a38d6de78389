/*
 * Gives a value-semantics array whose copies share one heap block until a handle wants to write.
 * Reading methods go straight through the header pointer, while changing methods first pass
 * through make_unique, directly or by way of grow_for, which replaces a shared or too small block
 * with a private one. Copying, assigning and destroying a handle move only the count, and the last
 * release destroys the elements and frees the block. Pointers and spans into the elements last
 * only while some handle keeps that block.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "quorel/utils/nested_drop.hpp"
#include "quorel/utils/ref_count.hpp"

namespace quorel {

namespace shared_vector_detail {

// Slots [0, length) hold constructed elements and slots [length, capacity) are raw memory. The
// count starts at 1, so a fresh block already belongs to the handle that allocated it.
struct Header {
    RefCount count;
    uint64_t length = 0;
    uint64_t capacity = 0;
};

// Every empty vector points here, so an empty vector allocates nothing and
// copying one touches no count. Padded so that the (never read) data pointer
// of any supported alignment stays inside the object.
struct alignas(64) Sentinel {
    Header header;
    unsigned char padding[64];
};
// Its count also stays at 1, so is_unique() on the count alone would take it for a private block;
// code that writes or frees has to test is_sentinel() as well.
inline constinit Sentinel empty_sentinel{};

[[noreturn]] void throw_too_long();

}  // namespace shared_vector_detail

// A shared, copy-on-write vector in one pointer: {count, length, capacity}
// sit in front of the elements in one allocation. It may be declared (as a
// member, say) while `T` is incomplete; only its member functions need `T`.
template <class T>
class SharedVector {
    using Header = shared_vector_detail::Header;
    // Rounds the header size up to the element alignment: with a 24-byte header, alignment 8 gives
    // 24, alignment 16 gives 32 and alignment 64 gives 64.
    static constexpr size_t data_offset() noexcept {
        static_assert(alignof(T) <= 64, "over-aligned element types are not supported");
        return (sizeof(Header) + alignof(T) - 1) / alignof(T) * alignof(T);
    }

  public:
    using value_type = T;
    using size_type = size_t;
    using const_iterator = const T*;
    using iterator = const T*;

    SharedVector() noexcept : header_(sentinel()) {}
    SharedVector(std::initializer_list<T> items)
        : SharedVector(std::span<const T>(items.begin(), items.size())) {}
    // Delegating to the empty constructor first makes the object complete, so if copying an item
    // throws, the destructor runs and frees the items built so far.
    explicit SharedVector(std::span<const T> items) : SharedVector() {
        if (items.empty()) return;
        reserve(items.size());
        for (const T& item : items) push_back_unchecked(item);
    }
    template <std::ranges::input_range R>
    requires(!std::is_same_v<std::remove_cvref_t<R>, SharedVector> &&
             std::is_constructible_v<T, std::ranges::range_reference_t<R>>) static SharedVector
        from_range(R&& range) {
        SharedVector out;
        // A sized range gets its block once; others grow by doubling in push_back.
        if constexpr (std::ranges::sized_range<R>) out.reserve(std::ranges::size(range));
        for (auto&& item : range) out.push_back(std::forward<decltype(item)>(item));
        return out;
    }
    static SharedVector with_capacity(size_t capacity) {
        SharedVector out;
        out.reserve(capacity);
        return out;
    }

    // Only the count is touched, so a copy costs the same at any length.
    SharedVector(const SharedVector& other) noexcept : header_(other.header_) { retain(); }
    // The source becomes a valid empty vector, not a null handle.
    SharedVector(SharedVector&& other) noexcept
        : header_(std::exchange(other.header_, sentinel())) {}
    SharedVector& operator=(const SharedVector& other) noexcept {
        // The temporary takes its reference before the old block is let go, so self-assignment
        // cannot bring the count to zero.
        SharedVector(other).swap(*this);
        return *this;
    }
    SharedVector& operator=(SharedVector&& other) noexcept {
        SharedVector(std::move(other)).swap(*this);
        return *this;
    }
    ~SharedVector() { release(header_); }

    void swap(SharedVector& other) noexcept { std::swap(header_, other.header_); }

    size_t size() const noexcept { return header_->length; }
    bool empty() const noexcept { return header_->length == 0; }
    size_t capacity() const noexcept { return header_->capacity; }
    const T* data() const noexcept { return elements(header_); }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + size(); }
    const T& operator[](size_t i) const noexcept { return data()[i]; }
    const T& front() const noexcept { return data()[0]; }
    const T& back() const noexcept { return data()[size() - 1]; }
    std::span<const T> as_span() const noexcept { return {data(), size()}; }
    operator std::span<const T>() const noexcept { return as_span(); }  // NOLINT

    // True when no other handle shares the elements (an empty vector counts as unique).
    bool is_unique() const noexcept { return is_sentinel() || header_->count.is_unique(); }
    // 0 for the empty sentinel. For tests and diagnostics only.
    uint64_t use_count() const noexcept { return is_sentinel() ? 0 : header_->count.load(); }

    // Copy-on-write access to all elements.
    std::span<T> make_mut() {
        // Asking for the current capacity keeps the spare room when a shared block is copied. Take
        // no copy of this vector while writing through the span: the copy would share the block
        // and see the writes.
        make_unique(capacity());
        return {mutable_data(), size()};
    }
    T& mut(size_t i) { return make_mut()[i]; }

    void reserve(size_t wanted) {
        // Also unshares when the room already suffices, so that later appends write to a private
        // block.
        if (wanted > capacity() || !is_unique()) make_unique(std::max(wanted, size()));
    }
    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }
    template <class... A>
    T& emplace_back(A&&... args) {
        // Build first: the arguments may refer to our own elements.
        T value(std::forward<A>(args)...);
        // Capacity goes 0, 4, 8, 16 under repeated appends. The returned reference holds until the
        // block is next replaced.
        grow_for(size() + 1);
        T* slot = mutable_data() + size();
        std::construct_at(slot, std::move(value));
        header_->length += 1;
        return *slot;
    }
    void extend(std::span<const T> items) {
        if (items.empty()) return;
        SharedVector keep;  // items may point into our own storage: keep it alive
        // The extra handle also makes the block shared, so grow_for must copy to a new one and
        // `items` goes on pointing at the old, unchanged elements.
        if (items.data() >= data() && items.data() < data() + size()) keep = *this;
        grow_for(size() + items.size());
        for (const T& item : items) push_back_unchecked(item);
    }
    // On an empty vector the subtraction wraps to the largest size_t, which truncate ignores.
    void pop_back() { truncate(size() - 1); }
    void truncate(size_t new_size) {
        if (new_size >= size()) return;
        if (!is_unique()) {
            // Copies just the part that stays, rather than copying all and destroying the tail.
            SharedVector head(std::span<const T>(data(), new_size));
            swap(head);
            return;
        }
        T* d = mutable_data();
        std::destroy(d + new_size, d + size());
        header_->length = new_size;
    }
    void clear() {
        // A private block is kept with its capacity for reuse; a shared one is left to its other
        // handles.
        if (is_unique()) {
            truncate(0);
        } else {
            *this = SharedVector();
        }
    }
    void resize(size_t new_size) requires std::is_default_constructible_v<T> {
        if (new_size <= size()) return truncate(new_size);
        grow_for(new_size);
        T* d = mutable_data();
        for (size_t i = size(); i < new_size; ++i) {
            // Value-initialises, so numbers start at zero. Length follows each element, so a
            // throwing constructor leaves just the finished ones counted.
            std::construct_at(d + i);
            header_->length += 1;
        }
    }
    // An index past the end appends. `value` is taken by value, so it stays intact even when it
    // was copied from an element that is about to shift.
    void insert(size_t index, T value) {
        grow_for(size() + 1);
        T* d = mutable_data();
        size_t n = size();
        if (index >= n) {
            std::construct_at(d + n, std::move(value));
        } else {
            // Slot n is raw memory and needs construction, while the others are assigned. With n =
            // 4 and index = 1, element 3 is built in slot 4, elements 1 and 2 move to slots 2 and
            // 3, and slot 1 takes the value.
            std::construct_at(d + n, std::move(d[n - 1]));
            std::move_backward(d + index, d + n - 1, d + n);
            d[index] = std::move(value);
        }
        header_->length += 1;
    }
    void erase(size_t index) { erase(index, index + 1); }
    // Removes [first, last).
    void erase(size_t first, size_t last) {
        last = std::min(last, size());
        if (first >= last) return;
        make_unique(capacity());
        T* d = mutable_data();
        // Erasing [1, 3) from five elements moves 3 and 4 into slots 1 and 2; truncate(3) then
        // destroys the two left-over slots in place, as the block is already private.
        std::move(d + last, d + size(), d + first);
        truncate(size() - (last - first));
    }

    // Handles on one block are equal without looking at the elements, so a vector holding a NaN
    // equals its own copy, though not a separately built one.
    friend bool operator==(const SharedVector& a, const SharedVector& b) requires
        requires(const T& x) {
        x == x;
    }
    { return a.header_ == b.header_ || std::equal(a.begin(), a.end(), b.begin(), b.end()); }

    // Same allocation (or both empty)?
    friend bool ptr_eq(const SharedVector& a, const SharedVector& b) noexcept {
        return a.header_ == b.header_;
    }

  private:
    static Header* sentinel() noexcept { return &shared_vector_detail::empty_sentinel.header; }
    bool is_sentinel() const noexcept { return header_ == sentinel(); }
    static T* elements(Header* h) noexcept {
        auto* p = reinterpret_cast<unsigned char*>(h) + data_offset();
        // The sentinel holds no elements: its pointer is only compared, never read.
        return h == sentinel() ? reinterpret_cast<T*>(p) : std::launder(reinterpret_cast<T*>(p));
    }
    T* mutable_data() noexcept { return elements(header_); }

    void retain() const noexcept {
        if (!is_sentinel()) header_->count.increment();
    }
    // Static and given the header, because make_unique releases the old block after the handle has
    // moved on to the new one.
    static void release(Header* h) noexcept {
        if (h == sentinel()) return;
        if (h->count.decrement()) {
            if constexpr (std::is_trivially_destructible_v<T>) {
                free_block(h);
            } else {
                nested_drop(h, [](void* p) noexcept {
                    auto* header = static_cast<Header*>(p);
                    T* d = elements(header);
                    std::destroy(d, d + header->length);
                    free_block(header);
                });
            }
        }
    }

    static Header* allocate(size_t capacity) {
        size_t bytes;
        // The product, the sum and a ceiling of 2^48 bytes are all checked before memory is
        // requested, so a wrapped size never reaches operator new.
        if (__builtin_mul_overflow(capacity, sizeof(T), &bytes) ||
            __builtin_add_overflow(bytes, data_offset(), &bytes) || bytes > (size_t(1) << 48))
            shared_vector_detail::throw_too_long();
        void* raw = ::operator new(bytes, std::align_val_t(std::max(alignof(T), alignof(Header))));
        Header* h = new (raw) Header{};
        h->capacity = capacity;
        return h;
    }
    // Frees memory only: elements must be destroyed beforehand, and the alignment must match the
    // one in allocate.
    static void free_block(Header* h) noexcept {
        h->~Header();
        ::operator delete(static_cast<void*>(h),
                          std::align_val_t(std::max(alignof(T), alignof(Header))));
    }

    // Afterwards this handle owns an unshared block of at least `min_capacity`.
    void make_unique(size_t min_capacity) {
        if (!is_sentinel() && header_->count.is_unique() && header_->capacity >= min_capacity)
            return;
        // Reached only without elements, for the sentinel or a shared block of length zero, so
        // nothing is lost.
        if (min_capacity == 0) {
            *this = SharedVector();
            return;
        }
        Header* fresh = allocate(std::max(min_capacity, size()));
        T* to = elements(fresh);
        T* from = mutable_data();
        size_t n = size();
        // Moving is allowed only from a private block and only if it cannot throw, since a failure
        // halfway would leave the old elements gutted. The moved-from originals are still
        // destroyed by release(old).
        if (!is_sentinel() && header_->count.is_unique() &&
            std::is_nothrow_move_constructible_v<T>) {
            for (size_t i = 0; i < n; ++i) std::construct_at(to + i, std::move(from[i]));
        } else {
            size_t done = 0;
            try {
                for (; done < n; ++done) std::construct_at(to + done, std::as_const(from[done]));
            } catch (...) {
                // header_ still points to the old block here, so a failed copy leaves the vector
                // as it was.
                std::destroy(to, to + done);
                free_block(fresh);
                throw;
            }
        }
        fresh->length = n;
        Header* old = std::exchange(header_, fresh);
        release(old);
    }

    void grow_for(size_t needed) {
        if (needed <= capacity() && is_unique() && !is_sentinel()) return;
        // Takes exactly the needed size: a shared block with 3 elements and room for 8 is copied
        // into one of capacity 4 on the next append.
        if (needed <= capacity()) return make_unique(needed);  // shared: copy, no growth
        size_t doubled = 0;
        if (__builtin_mul_overflow(capacity(), size_t(2), &doubled)) doubled = needed;
        make_unique(std::max({needed, doubled, size_t(4)}));
    }

    // Caller has made room.
    void push_back_unchecked(const T& item) {
        if (size() == capacity()) grow_for(size() + 1);
        std::construct_at(mutable_data() + size(), item);
        header_->length += 1;
    }

    // Never null: either the sentinel, or a block in which this handle owns one count.
    Header* header_;
};

static_assert(sizeof(SharedVector<int>) == sizeof(void*));

}  // namespace quorel
