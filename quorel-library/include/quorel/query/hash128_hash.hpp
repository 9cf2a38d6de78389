#pragma once
// The hash the index's and the locator's tables key 128-bit hashes by.
#include <cstddef>
#include <cstdint>

#include "quorel/utils/hash128.hpp"

namespace quorel {

// Mixed, so that keys differing only in a few low bits still spread over
// the tables' groups.
struct Hash128Hash {
    size_t operator()(const Hash128& h) const noexcept {
        uint64_t x = h.lo ^ (h.hi * 0x9E3779B97F4A7C15ull);
        x *= 0xBF58476D1CE4E5B9ull;
        return x ^ (x >> 31);
    }
};

}  // namespace quorel
