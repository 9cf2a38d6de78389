// Pairs stored apart from the chain they were realized under and taken
// again on another: each link made where the realization made one, the
// links it shared shared again, the contents the same elements.
#include "quorel/realize/relative_pairs.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "quorel/model/markup_elements.hpp"
#include "quorel/text/text_elements.hpp"
#include "realize_test_support.hpp"

namespace quorel::realize {
namespace {

using namespace test;

TEST(RelativePairs, TakenPairsRestTheirLinksOnTheChainMetThen) {
    const Styles a = bool_property(TextElem::record(), 0, true);
    const Styles b = bool_property(TextElem::record(), 1, true);
    const Styles c = bool_property(TextElem::record(), 2, false);
    const StyleChain outer{a.entries.data(), a.entries.size(), nullptr};
    const StyleChain over_b = outer.chain(b);
    const StyleChain over_bc = over_b.chain(c);
    const StyleChain over_c = outer.chain(c);
    const StyleChain over_bca = over_bc.chain(a);
    std::vector<Content> contents;
    for (const char* word : {"one", "two", "three", "four", "five", "six"})
        contents.push_back(text(word));
    const std::vector<RealizedPair> pairs{{&contents[0], outer},   {&contents[1], over_b},
                                          {&contents[2], over_bc}, {&contents[3], over_bc},
                                          {&contents[4], over_c},  {&contents[5], over_bca}};
    RelativePairs stored;
    ASSERT_TRUE(stored.store(pairs, outer));

    // Taken twice onto another outer chain after pairs already there, so
    // that the output grows while they are appended.
    const StyleChain other{b.entries.data(), b.entries.size(), nullptr};
    RealizationArenas arenas;
    std::vector<RealizedPair> out(3, RealizedPair{&contents[0], other});
    for (int round = 0; round < 2; ++round) {
        const std::size_t at = out.size();
        stored.take(arenas, other, out);
        ASSERT_EQ(out.size(), at + pairs.size());
        const std::span<const RealizedPair> got(out.data() + at, pairs.size());
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            EXPECT_EQ(got[i].content->header(), pairs[i].content->header()) << i;
            if (i == 0) continue;  // the outer chain itself, below
            EXPECT_EQ(got[i].chain.entries, pairs[i].chain.entries) << i;
            EXPECT_EQ(got[i].chain.len, pairs[i].chain.len) << i;
        }
        EXPECT_TRUE(got[0].chain == other);
        // One copy of the outer chain under every link that rests on it.
        const StyleChain* base = got[1].chain.tail;
        ASSERT_NE(base, nullptr);
        EXPECT_NE(base, &other);
        EXPECT_EQ(base->entries, other.entries);
        EXPECT_EQ(base->tail, nullptr);
        EXPECT_EQ(got[4].chain.tail, base);
        // The link under c over b is made once, for both pairs, over b's.
        ASSERT_NE(got[2].chain.tail, nullptr);
        EXPECT_EQ(got[2].chain.tail, got[3].chain.tail);
        EXPECT_EQ(got[2].chain.tail->entries, b.entries.data());
        EXPECT_EQ(got[2].chain.tail->tail, base);
        // Three links deep: a over c over b, each over the one made before.
        ASSERT_NE(got[5].chain.tail, nullptr);
        EXPECT_EQ(got[5].chain.tail->entries, c.entries.data());
        EXPECT_EQ(got[5].chain.tail->tail, got[2].chain.tail);
    }

    // A chain that does not end in the outer one cannot be stored.
    const StyleChain apart{c.entries.data(), c.entries.size(), nullptr};
    RelativePairs refused;
    EXPECT_FALSE(refused.store(std::vector<RealizedPair>{{&contents[0], apart.chain(b)}}, outer));
}

}  // namespace
}  // namespace quorel::realize
