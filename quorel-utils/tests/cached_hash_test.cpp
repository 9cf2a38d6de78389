/*
 * Checks a wrapper that computes a value's 128-bit hash on first request and keeps it until
 * mutable access. Blob counts its hash runs in a global counter, which tells a stored hash from a
 * recomputed one, while OtherBlob feeds the same bytes under another tag.
 */
#include "quorel/utils/cached_hash.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "quorel/utils/rc.hpp"

namespace quorel {
namespace {

// Atomic because the racing test may run Blob's hash on several threads at once.
std::atomic<int> computations{0};

struct Blob {
    static constexpr uint64_t cached_hash_tag = 0x426c6f62;
    std::string bytes;
};
void hash(Hasher128& h, const Blob& b) {
    computations.fetch_add(1, std::memory_order_relaxed);
    h.write_length_prefix(b.bytes.size());
    h.write(b.bytes.data(), b.bytes.size());
}

struct OtherBlob {
    static constexpr uint64_t cached_hash_tag = 0x4f74686572;
    std::string bytes;
};
void hash(Hasher128& h, const OtherBlob& b) {
    h.write_length_prefix(b.bytes.size());
    h.write(b.bytes.data(), b.bytes.size());
}

TEST(CachedHash, ComputesOnceIsTaggedAndForgetsOnMutation) {
    computations = 0;
    auto a = make_rc<CachedHash<Blob>>(Blob{"payload"});
    // The all-zero hash stands for "not computed yet".
    EXPECT_TRUE(a->cached().is_zero());
    Hash128 first = cached_hash128(*a);
    EXPECT_FALSE(first.is_zero());
    EXPECT_EQ(a->hash(), first);
    EXPECT_EQ(computations.load(), 1);

    // Equal contents in another allocation hash equally; another type does not.
    CachedHash<Blob> b(Blob{"payload"});
    EXPECT_EQ(b.hash(), first);
    CachedHash<OtherBlob> other(OtherBlob{"payload"});
    EXPECT_NE(other.hash(), first);

    // The expected value: tag, then the fields.
    Hasher128 manual;
    manual.write_u64(Blob::cached_hash_tag);
    // The length prefix of "payload", seven bytes, counts as a 64-bit integer.
    manual.write_u64(7);
    manual.write("payload", 7);
    EXPECT_EQ(first, manual.finish128());

    // An owner feeds the 16 bytes.
    Hasher128 fed, expected;
    hash(fed, b);
    expected.write_hash(first);
    EXPECT_EQ(fed.finish128(), expected.finish128());

    // Mutable access has to drop the stored hash, or b.hash() would still answer for "payload".
    b.get_mut().bytes = "changed";
    EXPECT_TRUE(b.cached().is_zero());
    EXPECT_NE(b.hash(), first);
}

TEST(CachedHash, ThreadsRacingOnFirstUseAgree) {
    auto shared = make_rc<CachedHash<Blob>>(Blob{std::string(1000, 'z')});
    std::vector<Hash128> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { seen[t] = shared->hash(); });
    for (auto& th : threads) th.join();
    for (const Hash128& h : seen) EXPECT_EQ(h, seen[0]);
}

}  // namespace
}  // namespace quorel
