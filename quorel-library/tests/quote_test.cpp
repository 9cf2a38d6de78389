// Quotes: the nesting count that alternates their marks.
#include "quorel/model/quote.hpp"

#include <gtest/gtest.h>

namespace quorel {
namespace {

TEST(Quote, NestingLevelsAddUpAlongTheChain) {
    const StyleChain root;
    EXPECT_EQ(quote_nesting_level(root), 0u);
    Styles one;
    push_quote_nesting_level(one, 1);
    const StyleChain outer = root.chain(one);
    const StyleChain inner = outer.chain(one);
    EXPECT_EQ(quote_nesting_level(outer), 1u);
    EXPECT_EQ(quote_nesting_level(inner), 2u);
}

}  // namespace
}  // namespace quorel
