#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quorel/utils/hash128.hpp"

namespace quorel {

// SipHash-1-3 with a 128-bit result and the key (0, 0), fed as a byte stream:
// the result depends only on the concatenation of everything written, not on
// how it was split into writes. Integers are fed little-endian at their own
// width. Finishing does not disturb the state, so feeding may go on.
class Hasher128 {
  public:
    Hasher128() noexcept = default;

    void write(const void* data, size_t size) noexcept;
    void write_bytes(const void* data, size_t size) noexcept { write(data, size); }

    void write_u8(uint8_t v) noexcept { write_small(v, 1); }
    void write_u16(uint16_t v) noexcept { write_small(v, 2); }
    void write_u32(uint32_t v) noexcept { write_small(v, 4); }
    void write_u64(uint64_t v) noexcept;
    void write_u128(unsigned __int128 v) noexcept {
        write_u64(static_cast<uint64_t>(v));
        write_u64(static_cast<uint64_t>(v >> 64));
    }
    void write_usize(size_t v) noexcept { write_u64(v); }
    void write_i8(int8_t v) noexcept { write_u8(static_cast<uint8_t>(v)); }
    void write_i16(int16_t v) noexcept { write_u16(static_cast<uint16_t>(v)); }
    void write_i32(int32_t v) noexcept { write_u32(static_cast<uint32_t>(v)); }
    void write_i64(int64_t v) noexcept { write_u64(static_cast<uint64_t>(v)); }
    void write_i128(__int128 v) noexcept { write_u128(static_cast<unsigned __int128>(v)); }
    void write_isize(ptrdiff_t v) noexcept { write_u64(static_cast<uint64_t>(v)); }

    void write_bool(bool v) noexcept { write_u8(v ? 1 : 0); }
    // Floats by bit pattern, without normalisation (0.0 and -0.0 differ).
    void write_f64(double v) noexcept { write_u64(std::bit_cast<uint64_t>(v)); }
    void write_f32(float v) noexcept { write_u32(std::bit_cast<uint32_t>(v)); }
    void write_hash(const Hash128& h) noexcept {
        write_u64(h.lo);
        write_u64(h.hi);
    }
    // A count or length in front of a list: one 64-bit word.
    void write_length_prefix(uint64_t n) noexcept { write_u64(n); }
    // A text: its bytes, then 0xFF (never valid UTF-8, so ["ab","c"] != ["a","bc"]).
    void write_str(std::string_view s) noexcept {
        write(s.data(), s.size());
        write_u8(0xFF);
    }
    // Identity of a static record.
    void write_address(const void* p) noexcept {
        write_u64(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)));
    }

    Hash128 finish128() const noexcept;

    // Bytes fed so far.
    uint64_t length() const noexcept { return length_; }

  private:
    static constexpr uint64_t rotl(uint64_t x, int b) noexcept { return std::rotl(x, b); }
    static void round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) noexcept {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
    void compress(uint64_t m) noexcept {
        v3_ ^= m;
        round(v0_, v1_, v2_, v3_);
        v0_ ^= m;
    }
    // Feeds the low `n` (1..8) bytes of v, which must have no higher bits set.
    void write_small(uint64_t v, unsigned n) noexcept {
        length_ += n;
        tail_ |= v << (8 * ntail_);
        if (ntail_ + n < 8) {
            ntail_ += n;
            return;
        }
        compress(tail_);
        unsigned used = 8 - ntail_;
        tail_ = used < 8 ? v >> (8 * used) : 0;
        ntail_ = n - used;
    }

    // Initial state for the zero key in the 128-bit mode (0xee in the second word).
    uint64_t v0_ = 0x736f6d6570736575ULL;
    uint64_t v1_ = 0x646f72616e646f6dULL ^ 0xee;
    uint64_t v2_ = 0x6c7967656e657261ULL;
    uint64_t v3_ = 0x7465646279746573ULL;
    uint64_t length_ = 0;
    uint64_t tail_ = 0;
    unsigned ntail_ = 0;
};

inline void Hasher128::write_u64(uint64_t v) noexcept {
    if (ntail_ == 0) {
        length_ += 8;
        compress(v);
    } else {
        write_small(v, 8);
    }
}

// Hash of one byte run, from a fresh hasher.
Hash128 hash128_of_bytes(const void* data, size_t size) noexcept;

}  // namespace quorel
