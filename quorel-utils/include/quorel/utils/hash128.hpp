#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string_view>  // std::hash

namespace quorel {

// A 128-bit hash: memo keys, cached hashes, derived identities.
struct Hash128 {
    uint64_t lo = 0;
    uint64_t hi = 0;

    constexpr bool is_zero() const noexcept { return (lo | hi) == 0; }
    constexpr unsigned __int128 to_u128() const noexcept {
        return (static_cast<unsigned __int128>(hi) << 64) | lo;
    }
    static constexpr Hash128 from_u128(unsigned __int128 v) noexcept {
        return Hash128{static_cast<uint64_t>(v), static_cast<uint64_t>(v >> 64)};
    }

    friend constexpr bool operator==(const Hash128&, const Hash128&) = default;
    // Ordered as the 128-bit number.
    friend constexpr std::strong_ordering operator<=>(const Hash128& a, const Hash128& b) noexcept {
        if (auto c = a.hi <=> b.hi; c != 0) return c;
        return a.lo <=> b.lo;
    }
};

}  // namespace quorel

template <>
struct std::hash<quorel::Hash128> {
    // The bits are already uniformly spread.
    size_t operator()(const quorel::Hash128& h) const noexcept { return h.lo ^ h.hi; }
};
