#include "quorel/utils/block_memory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kPiece = 8 << 10;

void fill(void* piece, std::size_t n, std::uint8_t mark) {
    std::memset(piece, mark, n);
}

bool holds(const void* piece, std::size_t n, std::uint8_t mark) {
    const auto* bytes = static_cast<const std::uint8_t*>(piece);
    for (std::size_t i = 0; i < n; ++i)
        if (bytes[i] != mark) return false;
    return true;
}

// Pieces cut on several threads and freed on others: none overlaps another,
// and once all are freed their blocks are unmapped but for the one still
// being cut from.
TEST(BlockMemory, PiecesFreedOnOtherThreadsGiveTheirBlocksBack) {
    const std::size_t before = quorel::mapped_block_count();
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::vector<void*>> pieces(kThreads);
    {
        std::vector<std::thread> makers;
        for (int t = 0; t < kThreads; ++t)
            makers.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) {
                    void* piece = quorel::block_allocate(kPiece);
                    fill(piece, kPiece, std::uint8_t(t * kEach + i));
                    pieces[t].push_back(piece);
                }
            });
        for (std::thread& maker : makers) maker.join();
    }
    EXPECT_GE(quorel::mapped_block_count(), before + kThreads * kEach * kPiece / (256 << 10));
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i)
            ASSERT_TRUE(holds(pieces[t][i], kPiece, std::uint8_t(t * kEach + i)));
    {
        std::vector<std::thread> freers;
        for (int t = 0; t < kThreads; ++t)
            freers.emplace_back([&, t] {
                for (void* piece : pieces[(t + 1) % kThreads]) quorel::block_free(piece, kPiece);
            });
        for (std::thread& freer : freers) freer.join();
    }
    EXPECT_LE(quorel::mapped_block_count(), before + 1);
}

// A block stays while any piece cut from it lives.
TEST(BlockMemory, OneLivePieceKeepsItsBlock) {
    std::vector<void*> pieces;
    for (int i = 0; i < 100; ++i) {
        pieces.push_back(quorel::block_allocate(kPiece));
        fill(pieces.back(), kPiece, std::uint8_t(i));
    }
    for (std::size_t i = 1; i < pieces.size(); ++i) quorel::block_free(pieces[i], kPiece);
    EXPECT_TRUE(holds(pieces[0], kPiece, 0));
    fill(pieces[0], kPiece, 7);
    quorel::block_free(pieces[0], kPiece);
}

// Small and very large pieces come from the heap: no block is mapped for them.
TEST(BlockMemory, SmallAndLargePiecesComeFromTheHeap) {
    const std::size_t before = quorel::mapped_block_count();
    void* small = quorel::block_allocate(512);
    void* large = quorel::block_allocate(std::size_t(4) << 20);
    EXPECT_EQ(quorel::mapped_block_count(), before);
    quorel::block_free(small, 512);
    quorel::block_free(large, std::size_t(4) << 20);

    std::vector<int, quorel::BlockAllocator<int>> heap_vector;
    heap_vector.resize(1 << 14, 3);
    EXPECT_EQ(quorel::mapped_block_count(), before);
}

}  // namespace
