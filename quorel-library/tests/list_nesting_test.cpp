// The nesting reads of lists: bullet-list depth summed over every level,
// numbered-list parents concatenated outer first, and the innermost
// term-list flag.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "quorel/model/list_nesting.hpp"

namespace quorel {
namespace {

TEST(ListNesting, ReadsOverNestedLevels) {
    std::deque<Styles> lists;
    std::deque<StyleChain> chains{StyleChain{}};
    auto nest = [&](uint64_t depth, std::vector<uint64_t> parents, std::optional<bool> within) {
        Styles styles;
        if (depth) push_style_list_depth(styles, ListDepth{depth});
        if (!parents.empty())
            push_style_enum_parents(styles, EnumParents{{parents.begin(), parents.end()}});
        if (within) push_style_terms_within(styles, *within);
        lists.push_back(std::move(styles));
        chains.push_back(chains.back().chain(lists.back()));
        return chains.back();
    };
    auto numbers = [](const StyleChain& c) {
        EnumParents p = fold_enum_parents(c);
        return std::vector<uint64_t>(p.numbers.begin(), p.numbers.end());
    };

    const StyleChain outside = chains.back();
    EXPECT_EQ(sum_list_depth(outside), 0u);
    EXPECT_TRUE(numbers(outside).empty());
    EXPECT_FALSE(style_get_terms_within(outside));

    StyleChain first = nest(1, {2}, true);
    EXPECT_EQ(sum_list_depth(first), 1u);
    EXPECT_EQ(numbers(first), (std::vector<uint64_t>{2}));
    EXPECT_TRUE(style_get_terms_within(first));

    // A level without any of them changes nothing; deeper levels add up.
    nest(0, {}, std::nullopt);
    StyleChain third = nest(1, {3}, false);
    EXPECT_EQ(sum_list_depth(third), 2u);
    EXPECT_EQ(numbers(third), (std::vector<uint64_t>{2, 3}));
    EXPECT_FALSE(style_get_terms_within(third));

    // More than four parents still keep their order.
    StyleChain deep = nest(1, {4, 5, 6}, std::nullopt);
    EXPECT_EQ(numbers(deep), (std::vector<uint64_t>{2, 3, 4, 5, 6}));
    EXPECT_EQ(sum_list_depth(deep), 3u);
}

}  // namespace
}  // namespace quorel
