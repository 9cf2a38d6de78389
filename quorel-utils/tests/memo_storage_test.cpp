#include "quorel/utils/memo_storage.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "quorel/utils/memo.hpp"

namespace quorel {
namespace {

// Read directly: address_space_bound's first answer would be inherited by
// the children that later tests run under a bound.
bool address_space_bounded() {
    rlimit limit{};
    return getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY;
}

struct SingleCompilation {
    SingleCompilation() { set_memo_single_compilation(true); }
    ~SingleCompilation() { set_memo_single_compilation(false); }
};

bool filled_with(const void* piece, std::size_t n, std::uint8_t mark) {
    const auto* bytes = static_cast<const std::uint8_t*>(piece);
    for (std::size_t i = 0; i < n; ++i)
        if (bytes[i] != mark) return false;
    return true;
}

// Sizes at the edges of the size classes and past the largest: pieces cut on
// several threads, written whole, never overlap, and a piece freed serves the
// next one of its size instead of more storage.
TEST(MemoStorage, PiecesOfEverySizeStayApartAndAreReusedBySize) {
    if (address_space_bounded()) GTEST_SKIP() << "no storage under a bound on the address space";
    const SingleCompilation mode;
    const std::vector<std::size_t> sizes{1,    16,   17,   1000,  1024, 1025,
                                         1280, 1281, 4096, 65536, 65537};
    const std::size_t held = memo_storage_held();
    constexpr int kThreads = 4;
    std::vector<std::vector<void*>> pieces(kThreads);
    std::vector<std::thread> makers;
    for (int t = 0; t < kThreads; ++t)
        makers.emplace_back([&, t] {
            for (std::size_t i = 0; i < sizes.size(); ++i)
                for (int copy = 0; copy < 3; ++copy) {
                    void* piece = memo_storage_allocate(sizes[i]);
                    std::memset(piece, int(t * 64 + i * 3 + copy), sizes[i]);
                    pieces[t].push_back(piece);
                }
        });
    for (std::thread& maker : makers) maker.join();
    EXPECT_GT(memo_storage_held(), held);
    for (int t = 0; t < kThreads; ++t)
        for (std::size_t i = 0; i < sizes.size(); ++i)
            for (int copy = 0; copy < 3; ++copy)
                EXPECT_TRUE(filled_with(pieces[t][i * 3 + copy], sizes[i],
                                        std::uint8_t(t * 64 + i * 3 + copy)))
                    << sizes[i];
    // Freed on another thread than made them: the next piece of the same
    // size takes a freed one's place (past the largest, the heap's).
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
        void* freed = pieces[1][i * 3];
        memo_storage_free(freed, sizes[i]);
        void* again = memo_storage_allocate(sizes[i]);
        EXPECT_EQ(again, freed) << sizes[i];
        pieces[1][i * 3] = again;
    }
    for (int t = 0; t < kThreads; ++t)
        for (std::size_t i = 0; i < sizes.size(); ++i)
            for (int copy = 0; copy < 3; ++copy)
                memo_storage_free(pieces[t][i * 3 + copy], sizes[i]);
    EXPECT_EQ(memo_storage_held(), held);
}

// Outside a one-shot process pieces come from the heap, and are freed there
// whatever the mode is by then; storage given back while a piece is held
// would lose it.
TEST(MemoStorage, GivenBackOnlyWhenNothingIsHeld) {
    if (address_space_bounded()) GTEST_SKIP() << "no storage under a bound on the address space";
    evict_memo_caches(0);
    evict_memo_caches(0);
    void* from_heap = memo_storage_allocate(64);
    std::vector<void*> stored;
    {
        const SingleCompilation mode;
        for (int i = 0; i < 1000; ++i) stored.push_back(memo_storage_allocate(200));
        memo_storage_free(from_heap, 64);
        ASSERT_NE(memo_storage_held(), 0u);
        EXPECT_FALSE(release_memo_storage());
        std::memset(stored.back(), 7, 200);
        EXPECT_TRUE(filled_with(stored.back(), 200, 7));
        for (void* piece : stored) memo_storage_free(piece, 200);
        EXPECT_EQ(memo_storage_held(), 0u);
        EXPECT_TRUE(release_memo_storage());
        // Cut again after the release: the pages come back as needed.
        void* fresh = memo_storage_allocate(200);
        std::memset(fresh, 9, 200);
        EXPECT_TRUE(filled_with(fresh, 200, 9));
        memo_storage_free(fresh, 200);
    }
}

// The step between passes hands back the pages that freed pieces cover
// whole: pieces still held keep what was written in them, the free pieces
// between held ones serve the next pieces of their size first, and no piece
// of a page handed back is cut again.
TEST(MemoStorage, WholePagesOfFreePiecesGoBackAndTheOtherFreePiecesStay) {
    if (address_space_bounded()) GTEST_SKIP() << "no storage under a bound on the address space";
    const SingleCompilation mode;
    constexpr std::size_t kCount = 4000;
    // A fine size class and a coarse one.
    for (const std::size_t kSize : {std::size_t{208}, std::size_t{1536}}) {
        SCOPED_TRACE(kSize);
        // What the tests before freed goes first, so that what follows counts
        // this size's pages only (and the page on either side).
        release_memo_storage_free_pages();
        const std::size_t held = memo_storage_held();
        std::vector<void*> pieces;
        for (std::size_t i = 0; i < kCount; ++i) {
            pieces.push_back(memo_storage_allocate(kSize));
            std::memset(pieces.back(), int(i % 251), kSize);
        }
        // The first half whole, then every other piece of the second half,
        // each between two held ones.
        std::vector<void*> between;
        for (std::size_t i = 0; i <= kCount / 2; ++i) memo_storage_free(pieces[i], kSize);
        for (std::size_t i = kCount / 2 + 2; i < kCount; i += 2) {
            memo_storage_free(pieces[i], kSize);
            between.push_back(pieces[i]);
        }
        const std::size_t released = release_memo_storage_free_pages();
        EXPECT_GT(released, 0u);
        ASSERT_LE(released, (kCount / 2 + 1) * kSize + 2 * 4096);
        for (std::size_t i = kCount / 2 + 1; i < kCount; i += 2)
            EXPECT_TRUE(filled_with(pieces[i], kSize, std::uint8_t(i % 251))) << i;
        // The pieces freed last come first, the ones between held pieces.
        std::vector<void*> again;
        for (std::size_t n = 0; n < between.size(); ++n) {
            again.push_back(memo_storage_allocate(kSize));
            EXPECT_EQ(again.back(), between[between.size() - 1 - n]) << n;
            std::memset(again.back(), 0xEE, kSize);
        }
        // Then the first half's pieces that were not on a page handed back (the
        // page a chunk's uncut end lies on, say), at most: every piece of a page
        // handed back is cut no more.
        const auto* first = static_cast<const char*>(pieces.front());
        const auto* half = static_cast<const char*>(pieces[kCount / 2]) + kSize;
        std::vector<void*> more;
        std::size_t from_first_half = 0;
        for (std::size_t n = 0; n < kCount / 2; ++n) {
            more.push_back(memo_storage_allocate(kSize));
            const auto* at = static_cast<const char*>(more.back());
            if (at >= first && at < half) ++from_first_half;
            std::memset(more.back(), 0xDD, kSize);
        }
        EXPECT_LE(from_first_half + released / kSize, kCount / 2 + 1 + 2 * 4096 / kSize);
        for (std::size_t i = kCount / 2 + 1; i < kCount; i += 2) {
            EXPECT_TRUE(filled_with(pieces[i], kSize, std::uint8_t(i % 251))) << i;
            memo_storage_free(pieces[i], kSize);
        }
        for (void* piece : again) memo_storage_free(piece, kSize);
        for (void* piece : more) memo_storage_free(piece, kSize);
        EXPECT_EQ(memo_storage_held(), held);
    }
}

}  // namespace
}  // namespace quorel
