/*
 * Checks the streaming 128-bit hasher against fixed vectors, then checks that the result depends
 * on the bytes fed and not on how the writes divide them. The later tests pin down how integers,
 * texts and floating-point numbers turn into bytes, and how finished hashes compare.
 */
#include "quorel/utils/hasher128.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <unordered_set>

namespace quorel {
namespace {

// SipHash-1-3-128, key (0, 0), message bytes 0, 1, ..., n-1; the result words
// are (first output word, second output word).
struct Vector {
    size_t n;
    uint64_t lo, hi;
};
// Several lengths sit on either side of an eight-byte word boundary, where a partly filled word
// becomes a whole one.
constexpr Vector kVectors[] = {
    {0, 0x2134935d61d9b40dULL, 0xb91c5ed031fb3303ULL},
    {1, 0x137938170a0ccf21ULL, 0x380942019dd8a6feULL},
    {7, 0xf3a0dc9aa6a83398ULL, 0x898647dc0d0ce8bcULL},
    {8, 0x8a9a193357f1e7cdULL, 0x07a507cc441650c6ULL},
    {15, 0xd17b440059accb51ULL, 0xf954bd9d934087f3ULL},
    {16, 0xa835ecded469b0beULL, 0xc64c3a1be5bea00bULL},
    {63, 0xcb3d0ba1720380ddULL, 0xd2d852caf9274adeULL},
};

TEST(Hasher128, MatchesReferenceVectorsWhateverTheSplit) {
    unsigned char msg[64];
    for (int i = 0; i < 64; ++i) msg[i] = static_cast<unsigned char>(i);
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.n);
        EXPECT_EQ(hash128_of_bytes(msg, v.n), (Hash128{v.lo, v.hi}));
        // One block, then single bytes: the switch falls at each offset within a word.
        for (size_t split = 0; split <= v.n; ++split) {
            Hasher128 h;
            h.write(msg, split);
            for (size_t i = split; i < v.n; ++i) h.write_u8(msg[i]);
            ASSERT_EQ(h.finish128(), (Hash128{v.lo, v.hi})) << "split at " << split;
        }
    }
}

TEST(Hasher128, IntegersAreTheirLittleEndianBytes) {
    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(0xa0 + i);
    uint64_t lo, hi;
    std::memcpy(&lo, bytes, 8);
    std::memcpy(&hi, bytes + 8, 8);

    Hasher128 by_bytes, by_words, by_u128, mixed;
    by_bytes.write(bytes, 16);
    by_words.write_u64(lo);
    by_words.write_u64(hi);
    by_u128.write_u128((static_cast<unsigned __int128>(hi) << 64) | lo);
    mixed.write_u8(bytes[0]);  // misaligned: later words straddle the tail
    // Little-endian, this is the bytes a1 to a4; the five writes cover 1 + 4 + 2 + 8 + 1 = 16
    // bytes.
    mixed.write_u32(0xa4a3a2a1u);
    mixed.write_u16(0xa6a5);
    mixed.write_u64(0xaeadacabaaa9a8a7ULL);
    mixed.write_u8(bytes[15]);
    EXPECT_EQ(by_bytes.finish128(), by_words.finish128());
    EXPECT_EQ(by_bytes.finish128(), by_u128.finish128());
    EXPECT_EQ(by_bytes.finish128(), mixed.finish128());
}

TEST(Hasher128, TextsEndWithFFAndFinishingDoesNotDisturbTheState) {
    Hasher128 empty_text, ff;
    empty_text.write_str("");
    ff.write_u8(0xFF);
    EXPECT_EQ(empty_text.finish128(), ff.finish128());

    // Fed as ab FF c FF and a FF bc FF; without the end byte both would be abc.
    Hasher128 ab_c, a_bc;
    ab_c.write_str("ab");
    ab_c.write_str("c");
    a_bc.write_str("a");
    a_bc.write_str("bc");
    EXPECT_NE(ab_c.finish128(), a_bc.finish128());

    // h is finished halfway and must still end equal to g, which is not.
    Hasher128 h, g;
    h.write_u64(1);
    (void)h.finish128();
    h.write_u64(2);
    g.write_u64(1);
    g.write_u64(2);
    EXPECT_EQ(h.finish128(), g.finish128());

    // The two zeros compare equal as numbers but differ in the sign bit.
    Hasher128 pos, neg;
    pos.write_f64(0.0);
    neg.write_f64(-0.0);
    EXPECT_NE(pos.finish128(), neg.finish128());
}

TEST(Hash128, OrdersAsA128BitNumber) {
    // The second word is the high half: 5 against 2^64.
    EXPECT_LT((Hash128{5, 0}), (Hash128{0, 1}));
    EXPECT_EQ(Hash128::from_u128((Hash128{3, 4}).to_u128()), (Hash128{3, 4}));
    std::unordered_set<Hash128> set{Hash128{1, 2}, Hash128{1, 2}, Hash128{2, 1}};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace quorel
