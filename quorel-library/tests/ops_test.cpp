#include <gtest/gtest.h>

#include "ops_cases.hpp"

namespace quorel {
namespace {

using namespace ops_cases;

void run(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        EXPECT_EQ(outcome(apply(row.op, row.left, row.right)), row.expected) << row_source(row);
    }
}

TEST(Operators, EveryRowOfTheOperatorTable) {
    run(all_rows());
}

// Values whose payloads have no equality are unequal even to themselves.
TEST(Operators, GradientsAndStylesAreNotEqualToThemselves) {
    Value g = gradient();
    EXPECT_FALSE(values_equal(g, g));
    Value styles{Styles{}};
    EXPECT_FALSE(values_equal(styles, styles));
    EXPECT_EQ(outcome(op_eq(g, g)), "false");
}

// Copy on write: an operand whose storage is not shared is extended in
// place; one that is shared keeps its items.
TEST(Operators, ConcatenationReusesUnsharedStorageAndKeepsSharedOperands) {
    Value items = arr({i(1), i(2)});
    Value joined = *op_add(std::move(items), arr({i(3)}));
    EXPECT_EQ(repr_value(joined).str(), "(1, 2, 3)");

    Value shared = arr({i(1)});
    Value copy = shared;
    Value grown = *op_add(copy, arr({i(2)}));
    EXPECT_EQ(repr_value(shared).str(), "(1,)");
    EXPECT_EQ(repr_value(grown).str(), "(1, 2)");

    Value d = dict({{"a", i(1)}});
    Value d_copy = d;
    Value merged = *op_add(d_copy, dict({{"a", i(2)}}));
    EXPECT_EQ(repr_value(d).str(), "(a: 1)");
    EXPECT_EQ(repr_value(merged).str(), "(a: 2)");
}

// The order of `min` and `max` is the order of the comparison operators.
TEST(Operators, CalcMinAndMaxFollowTheValueOrder) {
    EXPECT_EQ(*calc::compare(pt(1), pt(2)), std::partial_ordering::less);
    EXPECT_EQ(calc::compare(pt(1), em(1)).error().str(), "cannot compare 1pt with 1em");
    EXPECT_EQ(calc::compare(f(1.5), dec("2")).error().str(), "cannot compare float and decimal");
}

// --- Deep nesting ------------------------------------------------------------

// ((((…)))) nested `depth` times around `inner`.
Value nested(std::size_t depth, Value inner) {
    Value value = std::move(inner);
    for (std::size_t k = 0; k < depth; ++k) value = arr({std::move(value)});
    return value;
}

// Releases a nested array level by level, so that the test's own clean-up
// does not recurse once per level.
void dismantle(Value value) {
    while (value.kind() == ValueKind::array) {
        Array array = value.get<Array>();
        value = Value();
        if (array.items().size() != 1 || !array.items().is_unique()) break;
        value = std::move(array.items_mut().make_mut()[0]);
    }
}

TEST(Operators, DeeplyNestedArraysCompareAndHashWithoutExhaustingTheStack) {
    constexpr std::size_t depth = 300'000;
    Value a = nested(depth, i(1));
    Value b = nested(depth, f(1.0));
    Value c = nested(depth, i(2));
    EXPECT_TRUE(values_equal(a, b));
    EXPECT_FALSE(values_equal(a, c));
    EXPECT_EQ(*compare_values(a, c), std::strong_ordering::less);
    EXPECT_EQ(*compare_values(a, b), std::strong_ordering::equal);
    Value d = nested(depth, s("x"));
    EXPECT_EQ(compare_values(a, d).error().str(), "cannot compare integer and string");
    Value again = nested(depth, i(1));
    EXPECT_EQ(hash128_value(a), hash128_value(again));
    EXPECT_NE(hash128_value(a), hash128_value(c));
    for (Value* v : {&a, &b, &c, &d, &again}) dismantle(std::move(*v));
}

TEST(Operators, NestedArraysAreFedAsTheirDigests) {
    // Hash of ((1, "a"), 2) fed by hand: an array inside an array is fed as
    // its kind and the digest of its own feed, so that shared inner arrays
    // are hashed once.
    Hasher128 inner;
    inner.write_length_prefix(2);
    hash_value(i(1), inner);
    hash_value(s("a"), inner);
    Hasher128 by_hand;
    by_hand.write_u64(static_cast<uint64_t>(ValueKind::array));
    by_hand.write_length_prefix(2);
    by_hand.write_u64(static_cast<uint64_t>(ValueKind::array));
    by_hand.write_hash(inner.finish128());
    hash_value(i(2), by_hand);
    EXPECT_EQ(hash128_value(arr({arr({i(1), s("a")}), i(2)})), by_hand.finish128());
    // An array without arrays inside is fed item by item.
    Hasher128 flat;
    flat.write_u64(static_cast<uint64_t>(ValueKind::array));
    flat.write_length_prefix(1);
    hash_value(i(2), flat);
    EXPECT_EQ(hash128_value(arr({i(2)})), flat.finish128());
}

}  // namespace
}  // namespace quorel
