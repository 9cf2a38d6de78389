/*
 * Checks where SharedString keeps its bytes and when it copies them. Up to 15 bytes sit inside the
 * object and report a use count of 0, while a string built from 16 shares one counted heap block
 * among its copies. The tests observe this from outside, through use counts, data pointers and the
 * thread's allocation count, and check that comparison and hashing depend on the bytes alone.
 */
#include "quorel/utils/shared_string.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "alloc_counter.hpp"

namespace quorel {
namespace {

TEST(SharedString, FifteenBytesStayInlineAndCopyWithoutACount) {
    std::string fifteen(15, 'x');
    SharedString a(fifteen);
    EXPECT_TRUE(a.is_inline());
    // Read after a is built, so that the difference covers the copy alone.
    size_t before = testing::thread_allocations();
    SharedString b = a;
    EXPECT_EQ(testing::thread_allocations(), before);
    EXPECT_EQ(b.use_count(), 0u);
    EXPECT_EQ(b, fifteen);
    EXPECT_EQ(b.size(), 15u);
}

TEST(SharedString, SixteenBytesShareOneCountedBlock) {
    std::string sixteen(16, 'y');
    SharedString a(sixteen);
    EXPECT_FALSE(a.is_inline());
    EXPECT_EQ(a.use_count(), 1u);
    SharedString b = a;
    EXPECT_EQ(a.use_count(), 2u);
    EXPECT_EQ(a.data(), b.data());
    {
        SharedString c = b;
        EXPECT_EQ(a.use_count(), 3u);
    }
    EXPECT_EQ(a.use_count(), 2u);
    SharedString moved = std::move(b);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(a.use_count(), 2u);
    EXPECT_EQ(moved, sixteen);
}

TEST(SharedString, AppendCopiesOnlyWhenShared) {
    SharedString a("0123456789abcdef");  // 16 bytes
    SharedString b = a;
    b.append("!");
    EXPECT_EQ(a, "0123456789abcdef");
    EXPECT_EQ(b, "0123456789abcdef!");
    EXPECT_EQ(a.use_count(), 1u);
    EXPECT_EQ(b.use_count(), 1u);

    // Unique with room (capacity doubles on growth): appends in place.
    b.append("?");
    // Taken after the previous append, which may itself have moved the bytes to a larger block;
    // from here one more byte must fit without moving them.
    const char* where = b.data();
    b.append("#");
    EXPECT_EQ(b.data(), where);
    EXPECT_EQ(b, "0123456789abcdef!?#");

    // Growing from inline into the heap, and appending a view of itself.
    SharedString s("abcdefgh");
    // The argument points into s itself, so its bytes must stay readable until they are copied,
    // even when s moves to a new block. The size goes from 8 to 16, past the inline limit, and
    // then to 32.
    s.append(s.view());
    s.append(s.view());
    EXPECT_EQ(s, "abcdefghabcdefghabcdefghabcdefgh");
}

TEST(SharedString, ComparesAndHashesByBytes) {
    SharedString inline_form("short");
    SharedString heap_form = SharedString("short and longer").substr(0, 5);
    EXPECT_EQ(inline_form, heap_form);
    EXPECT_LT(SharedString("a"), SharedString("ab"));
    EXPECT_LT(SharedString("ab"), SharedString("b"));
    EXPECT_EQ(SharedString(), "");
    std::unordered_set<SharedString> set{SharedString("x"), SharedString("x")};
    EXPECT_EQ(set.size(), 1u);
    EXPECT_EQ(SharedString("ab") + "cd", "abcd");
    // The explicit length of 3 keeps the zero byte and what follows; read as a C string the text
    // would end after "a".
    std::string with_nul("a\0b", 3);
    EXPECT_EQ(SharedString(with_nul).size(), 3u);
}

}  // namespace
}  // namespace quorel

namespace quorel {
namespace {

TEST(SharedString, ComparesWithEveryKindOfText) {
    SharedString s("middle");
    std::string std_text = "middle";
    EXPECT_TRUE(s == std_text);
    EXPECT_TRUE("middle" == s);
    EXPECT_TRUE(s < "n");
    EXPECT_TRUE(s > std::string_view("a"));
    SharedString from_std = std_text;
    EXPECT_EQ(from_std, s);
}

}  // namespace
}  // namespace quorel
