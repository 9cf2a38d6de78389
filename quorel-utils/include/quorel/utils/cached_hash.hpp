#pragma once

#include <cstdint>
#include <utility>

#include "quorel/utils/hash128.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

// The 64-bit tag fed first when a cached type's hash is computed, so two types
// with the same fields never share a hash. A type declares
// `static constexpr uint64_t cached_hash_tag = ...;` or specialises this.
template <class T>
inline constexpr uint64_t cached_hash_tag = T::cached_hash_tag;

// A cached hash word is read and written as two 8-byte atomic halves: a
// 16-byte atomic load is a locked compare-exchange on x86-64, which writes the
// line, so threads reading one shared hash would take the line from each other
// on every read. Racing threads store the same value, so a reader sees each
// half either as stored or still 0; a half still 0 reads as not computed (such
// a hash is simply recomputed).
typedef uint64_t CachedHashHalf __attribute__((may_alias));

inline Hash128 load_cached_hash128(const unsigned __int128* word) noexcept {
    const auto* halves = reinterpret_cast<const CachedHashHalf*>(word);
    const Hash128 hash{__atomic_load_n(&halves[0], __ATOMIC_ACQUIRE),
                       __atomic_load_n(&halves[1], __ATOMIC_ACQUIRE)};
    return hash.lo != 0 && hash.hi != 0 ? hash : Hash128{};
}
inline void store_cached_hash128(unsigned __int128* word, Hash128 value) noexcept {
    auto* halves = reinterpret_cast<CachedHashHalf*>(word);
    __atomic_store_n(&halves[0], value.lo, __ATOMIC_RELEASE);
    __atomic_store_n(&halves[1], value.hi, __ATOMIC_RELEASE);
}

namespace cached_hash_detail {
// Unqualified so that the free `hash(Hasher128&, const T&)` overloads are found
// by argument-dependent lookup on Hasher128 (and on T).
template <class T>
void feed(Hasher128& h, const T& value) {
    hash(h, value);
}
}  // namespace cached_hash_detail

// A value with its 128-bit structural hash kept in front of it; 0 means not
// yet computed. Lives inside a shared allocation (typically Rc<CachedHash<T>>)
// and is computed on first use without locks: racing threads compute and
// store the same value. T must be hashable as `hash(Hasher128&, const T&)`.
template <class T>
class CachedHash {
  public:
    template <class... A>
    explicit CachedHash(std::in_place_t, A&&... args) : value_(std::forward<A>(args)...) {}
    explicit CachedHash(T value) : value_(std::move(value)) {}
    // A copy has the same contents, hence the same hash.
    CachedHash(const CachedHash& other) : hash_(other.cached().to_u128()), value_(other.value_) {}
    CachedHash(CachedHash&& other) noexcept
        : hash_(other.cached().to_u128()), value_(std::move(other.value_)) {}
    CachedHash& operator=(const CachedHash& other) {
        value_ = other.value_;
        store_cached_hash128(&hash_, other.cached());
        return *this;
    }
    CachedHash& operator=(CachedHash&& other) noexcept {
        value_ = std::move(other.value_);
        store_cached_hash128(&hash_, other.cached());
        return *this;
    }

    const T& get() const noexcept { return value_; }
    const T& operator*() const noexcept { return value_; }
    const T* operator->() const noexcept { return &value_; }

    // Mutable access for an owner that holds the only reference; forgets the hash.
    T& get_mut() noexcept {
        reset();
        return value_;
    }

    // The hash, computed on first use: tag, then the value by its feeding rules.
    // A computed hash that happens to be 0 is simply recomputed each time.
    Hash128 hash() const {
        Hash128 h = cached();
        if (!h.is_zero()) return h;
        Hasher128 hasher;
        hasher.write_u64(cached_hash_tag<T>);
        cached_hash_detail::feed(hasher, value_);
        h = hasher.finish128();
        store_cached_hash128(&hash_, h);
        return h;
    }

    // The stored word as it is now (zero when not computed).
    Hash128 cached() const noexcept { return load_cached_hash128(&hash_); }
    void reset() noexcept { store_cached_hash128(&hash_, Hash128{}); }

  private:
    alignas(16) mutable unsigned __int128 hash_ = 0;
    T value_;
};

template <class T>
Hash128 cached_hash128(const CachedHash<T>& cached) {
    return cached.hash();
}

// Owners feed a cached object as its 16 hash bytes.
template <class T>
void hash(Hasher128& h, const CachedHash<T>& cached) {
    h.write_hash(cached.hash());
}

}  // namespace quorel
