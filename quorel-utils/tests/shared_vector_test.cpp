/*
 * Checks SharedVector's sharing, copy-on-write and element lifetimes, and supplies the allocation
 * counter that the tests rely on. The replaced operator new raises a per-thread count, and
 * thread_allocations reads it, so a test takes one reading before and one after the code it
 * measures. Element lifetimes are followed separately, by a static count in the element type that
 * must be back at zero once the vectors of a test are gone.
 */
#include "quorel/utils/shared_vector.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "alloc_counter.hpp"

namespace {
// One count per thread, so allocations made by other threads do not disturb a measurement and no
// locking is needed.
thread_local size_t allocations = 0;
}

// Counting replacements of the global allocation functions for this binary.
// The compiler cannot see that these deletes pair with the news below.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    ++allocations;
    // malloc(0) may return null, which would be taken for a failure, so a request for nothing asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, std::align_val_t align) {
    ++allocations;
    size_t a = static_cast<size_t>(align);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc traditionally
    // requires: 20 bytes at alignment 16 become (20 + 15) / 16 * 16 = 32.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
// Memory from malloc and from aligned_alloc is both returned with free, so the four forms of
// delete can share one body.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace quorel {
namespace testing {
size_t thread_allocations() noexcept {
    return allocations;
}
}  // namespace testing

namespace {

// Every constructor counts, the move constructor too, since a moved-from element still exists
// until its destructor runs. Assignment creates no object and leaves the count alone.
struct Counted {
    static inline int alive = 0;
    explicit Counted(int v = 0) : value(v) { ++alive; }
    Counted(const Counted& o) : value(o.value) { ++alive; }
    Counted(Counted&& o) noexcept : value(o.value) { ++alive; }
    Counted& operator=(const Counted&) = default;
    Counted& operator=(Counted&&) = default;
    ~Counted() { --alive; }
    bool operator==(const Counted& o) const { return value == o.value; }
    int value;
};

TEST(SharedVector, EmptyVectorsNeverAllocate) {
    size_t before = testing::thread_allocations();
    SharedVector<std::string> a;
    SharedVector<std::string> b = a;
    SharedVector<std::string> c = std::move(b);
    c.clear();
    c.truncate(0);
    SharedVector<std::string> d(std::span<const std::string>{});
    EXPECT_EQ(testing::thread_allocations(), before);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.use_count(), 0u);
    EXPECT_TRUE(ptr_eq(a, d));  // the one shared sentinel
    static_assert(sizeof(SharedVector<std::string>) == sizeof(void*));
}

TEST(SharedVector, CopyOnWriteCopiesOnlyWhenShared) {
    {
        SharedVector<Counted> a{Counted(1), Counted(2)};
        // Room for 8 up front means the third element needs no new block, so an unchanged data
        // pointer shows that the push happened in place.
        a.reserve(8);
        const Counted* storage = a.data();
        a.push_back(Counted(3));  // unique with room: in place
        EXPECT_EQ(a.data(), storage);

        SharedVector<Counted> b = a;
        EXPECT_EQ(a.use_count(), 2u);
        b.push_back(Counted(4));  // shared: b copies, a is untouched
        EXPECT_EQ(a.size(), 3u);
        EXPECT_EQ(b.size(), 4u);
        EXPECT_EQ(a.data(), storage);
        EXPECT_EQ(a.use_count(), 1u);
        EXPECT_EQ(b.use_count(), 1u);
        // Three elements in a and four in b; the temporaries passed to push_back are already gone.
        EXPECT_EQ(Counted::alive, 7);

        SharedVector<Counted> c = b;
        // Asking for a mutable element first separates c from b, so the write cannot reach b's
        // copy.
        c.mut(0).value = 10;
        EXPECT_EQ(b[0].value, 1);
        EXPECT_EQ(c[0].value, 10);
        EXPECT_FALSE(b == c);
        c.mut(0).value = 1;
        EXPECT_TRUE(b == c);
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(SharedVector, EditingOperationsKeepElementsAndLifetimes) {
    {
        SharedVector<Counted> v;
        for (int i = 0; i < 10; ++i) v.push_back(Counted(i));
        // Starting from 0 to 9, the inserts give -1 0 1 2 3 100 4 ... 9 200. Erasing index 1 drops
        // the 0, and erase(2, 4) then drops indexes 2 and 3, the values 2 and 3; the end of the
        // range is exclusive.
        v.insert(0, Counted(-1));
        v.insert(5, Counted(100));
        v.insert(v.size(), Counted(200));
        v.erase(1);
        v.erase(2, 4);
        std::vector<int> got;
        for (const Counted& c : v) got.push_back(c.value);
        EXPECT_EQ(got, (std::vector<int>{-1, 1, 100, 4, 5, 6, 7, 8, 9, 200}));

        SharedVector<Counted> shared = v;
        shared.truncate(2);  // shared: a fresh short copy
        EXPECT_EQ(shared.size(), 2u);
        EXPECT_EQ(v.size(), 10u);

        // The span points into v's own block, so the old elements must outlive any growth until
        // they are copied. Element 10 is then a repeat of element 0, which is -1.
        v.extend(v.as_span());  // a view of itself
        EXPECT_EQ(v.size(), 20u);
        EXPECT_EQ(v[10].value, -1);
        v.resize(3);
        v.pop_back();
        EXPECT_EQ(v.size(), 2u);
        // Two elements remain in v and two in shared.
        EXPECT_EQ(Counted::alive, 4);
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(SharedVector, AbsurdSizesAreRefusedBeforeAllocating) {
    SharedVector<std::string> v;
    // At 16 bytes or more per string, 2^60 of them overflow a 64-bit byte count, so the limit has
    // to be tested before the multiplication.
    EXPECT_THROW(v.reserve(size_t(1) << 60), std::length_error);
    EXPECT_TRUE(v.empty());
}

// A vector can be a member of its own element type (a tree of nodes).
struct TreeNode {
    int value = 0;
    SharedVector<TreeNode> children;
};

TEST(SharedVector, ElementTypeMayHoldVectorsOfItself) {
    TreeNode leaf{2, {}};
    TreeNode root{1, {leaf, leaf}};
    TreeNode copy = root;
    EXPECT_TRUE(ptr_eq(copy.children, root.children));
    // mut(1) gives copy its own list of children, and push_back then gives that one child a list
    // of its own. Root's second leaf keeps its empty list.
    copy.children.mut(1).children.push_back(TreeNode{3, {}});
    EXPECT_EQ(root.children[1].children.size(), 0u);
    ASSERT_EQ(copy.children[1].children.size(), 1u);
    EXPECT_EQ(copy.children[1].children[0].value, 3);
}

}  // namespace
}  // namespace quorel
