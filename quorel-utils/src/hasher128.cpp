/*
 * Feeds bytes into a SipHash-style state, as whole words where it can, and derives a 128-bit
 * digest from it.
 */
#include "quorel/utils/hasher128.hpp"

#include <cstring>

namespace quorel {

void Hasher128::write(const void* data, size_t size) noexcept {
    auto* p = static_cast<const unsigned char*>(data);
    // Top up the pending tail first.
    while (size > 0 && ntail_ != 0) {
        write_small(*p, 1);
        ++p;
        --size;
    }
    while (size >= 8) {
        uint64_t m;
        std::memcpy(&m, p, 8);
        // Words are read as little-endian, so both byte orders compress the same value.
        if constexpr (std::endian::native == std::endian::big) m = __builtin_bswap64(m);
        length_ += 8;
        compress(m);
        p += 8;
        size -= 8;
    }
    while (size > 0) {
        write_small(*p, 1);
        ++p;
        --size;
    }
}

Hash128 Hasher128::finish128() const noexcept {
    // Works on copies: the hasher is unchanged and can take more bytes afterwards.
    uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    // The length modulo 256 goes into the top byte: 258 contributes 2.
    uint64_t b = ((length_ & 0xff) << 56) | tail_;
    v3 ^= b;
    round(v0, v1, v2, v3);
    v0 ^= b;
    v2 ^= 0xee;
    for (int i = 0; i < 3; ++i) round(v0, v1, v2, v3);
    uint64_t lo = v0 ^ v1 ^ v2 ^ v3;
    // The low half is already taken; this change and three more rounds give the high half.
    v1 ^= 0xdd;
    for (int i = 0; i < 3; ++i) round(v0, v1, v2, v3);
    uint64_t hi = v0 ^ v1 ^ v2 ^ v3;
    return Hash128{lo, hi};
}

Hash128 hash128_of_bytes(const void* data, size_t size) noexcept {
    Hasher128 h;
    h.write(data, size);
    return h.finish128();
}

}  // namespace quorel
