/*
 * Checks the run form of codepoint coverage, in which `runs` alternates the length of a gap with
 * the length of a covered stretch, counting from zero, both when built and when searched.
 */
#include "quorel/text/font/face_variant.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quorel {
namespace {

using Runs = std::vector<uint32_t>;

TEST(Coverage, RunsFromCodepoints) {
    // Sorted without the repeat this is 65, 66, 67, 70: skip 65, cover 3, skip 68 and 69, cover 1.
    EXPECT_EQ(coverage_from_codepoints({66, 65, 65, 67, 70}).runs, (Runs{65, 3, 2, 1}));
    EXPECT_EQ(coverage_from_codepoints({0, 1, 2}).runs, (Runs{0, 3}));
    EXPECT_EQ(coverage_from_codepoints({}).runs, Runs{});
    // Past the insertion-sort size, with duplicates.
    std::vector<uint32_t> many;
    for (uint32_t c = 0x5A; c >= 0x41; --c) many.push_back(c), many.push_back(c);
    many.push_back(0x10FFFF);
    EXPECT_EQ(coverage_from_codepoints(many).runs, (Runs{65, 26, 0x10FFFF - 91, 1}));
    // After 0 the position is 1, hence the gap of UINT32_MAX - 1; the last run ends one past the
    // 32-bit range.
    EXPECT_EQ(coverage_from_codepoints({UINT32_MAX, 0}).runs, (Runs{0, 1, UINT32_MAX - 1, 1}));
}

TEST(Coverage, Contains) {
    CodepointCoverage zero{{0, 1}};
    EXPECT_TRUE(coverage_contains(zero, 0));
    EXPECT_FALSE(coverage_contains(zero, 1));
    CodepointCoverage upper{{65, 26}};
    EXPECT_FALSE(coverage_contains(upper, 64));
    EXPECT_TRUE(coverage_contains(upper, 'A'));
    EXPECT_TRUE(coverage_contains(upper, 'Z'));
    EXPECT_FALSE(coverage_contains(upper, '['));
    EXPECT_FALSE(coverage_contains(CodepointCoverage{}, 0));
    CodepointCoverage gaps{{65, 3, 2, 1}};
    EXPECT_TRUE(coverage_contains(gaps, 'C'));
    EXPECT_FALSE(coverage_contains(gaps, 'D'));
    EXPECT_TRUE(coverage_contains(gaps, 'F'));
    EXPECT_EQ(coverage_count(gaps), 4u);
}

}  // namespace
}  // namespace quorel
