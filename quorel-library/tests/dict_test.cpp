/*
 * Exercises an insertion-ordered dictionary through its free functions: editing, lookup errors,
 * copies, printing, equality and hashing, plus the message for unexpected keys. Many checks
 * compare printed text, so a change in the printer can fail cases that are about something else.
 * The tests share no state and run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "quorel/foundations/array_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"

using namespace quorel;

namespace {

Value i(int64_t n) {
    return Value(n);
}
std::string text(const Value& v) {
    return repr_value(v).str();
}
bool same_repr(const Value& a, const Value& b) {
    return repr_value(a).view() == repr_value(b).view();
}
Dictionary dict(std::initializer_list<std::pair<const char*, int64_t>> pairs) {
    Dictionary d;
    for (auto [k, v] : pairs) dictionary_insert(d, k, i(v));
    return d;
}

}  // namespace

TEST(Dictionary, InsertionOrderReplaceAndRemove) {
    Dictionary d = dict({{"a", 1}, {"b", 2}, {"c", 3}});
    dictionary_insert(d, "a", i(9));
    EXPECT_EQ(repr_dictionary(d), "(a: 9, b: 2, c: 3)");
    EXPECT_EQ(text(dictionary_remove(d, "a", std::nullopt).value()), "9");
    EXPECT_EQ(repr_dictionary(d), "(b: 2, c: 3)");
    // A removed key counts as new when it returns, so a goes to the end, whereas the replacement
    // above kept it first.
    dictionary_insert(d, "a", i(1));
    EXPECT_EQ(text(Value(dictionary_keys(d))), "(\"b\", \"c\", \"a\")");
    EXPECT_EQ(text(Value(dictionary_values_array(d))), "(2, 3, 1)");
    EXPECT_EQ(text(Value(dictionary_pairs(d))), "((\"b\", 2), (\"c\", 3), (\"a\", 1))");
    EXPECT_EQ(dictionary_len(d), 3u);
    EXPECT_EQ(text(*dictionary_find(d, "c")), "3");

    Dictionary empty;
    EXPECT_EQ(dictionary_len(empty), 0u);
    EXPECT_EQ(text(Value(dictionary_pairs(empty))), "()");
}

TEST(Dictionary, MissingKeyMessages) {
    Dictionary d = dict({{"a", 1}});
    EXPECT_EQ(dictionary_get(d, "k").error().view(), "dictionary does not contain key \"k\"");
    EXPECT_EQ(dictionary_at(d, "k", std::nullopt).error().view(),
              "dictionary does not contain key \"k\" and no default value was specified");
    // An explicit none is a real default and comes back as the value; std::nullopt, as above,
    // means no default and gives the error.
    EXPECT_EQ(text(dictionary_at(d, "k", Value(NoneValue{})).value()), "none");
    EXPECT_EQ(text(dictionary_at(d, "a", i(5)).value()), "1");
    EXPECT_EQ(dictionary_remove(d, "k", std::nullopt).error().view(),
              "dictionary does not contain key \"k\"");
    auto mut = dictionary_at_mut(d, "k");
    ASSERT_FALSE(mut);
    EXPECT_EQ(mut.error()[0].view(), "dictionary does not contain key \"k\"");
    EXPECT_EQ(mut.error()[1].view(), "use `insert` to add or update values");
    EXPECT_EQ(dictionary_len(d), 1u);
}

TEST(Dictionary, CopyOnWrite) {
    Dictionary a = dict({{"x", 1}});
    // The insert, the write through the mutable pointer and the take on b must all leave a at x:
    // 1.
    Dictionary b = a;
    dictionary_insert(b, "y", i(2));
    *dictionary_at_mut(b, "x").value() = i(7);
    (void)dictionary_take(b, "y");
    EXPECT_EQ(repr_dictionary(a), "(x: 1)");
    EXPECT_EQ(repr_dictionary(b), "(x: 7)");
    Dictionary c = a;
    // An existing key is overwritten in place and a new one appended, so x stays ahead of z
    // although the argument lists z first.
    dictionary_extend(c, dict({{"z", 3}, {"x", 4}}));
    EXPECT_EQ(repr_dictionary(c), "(x: 4, z: 3)");
    EXPECT_EQ(repr_dictionary(a), "(x: 1)");
}

TEST(Dictionary, Repr) {
    EXPECT_EQ(text(Value(Dictionary{})), "(:)");
    Dictionary d;
    // Keys that read as identifiers print bare, even the word if; a leading digit, a space or an
    // empty key brings quotes.
    for (const char* key : {"a-b", "_x", "if", "1a", "", "a b", "é"})
        dictionary_insert(d, key, i(1));
    EXPECT_EQ(
        text(Value(d)),
        "(\n  a-b: 1,\n  _x: 1,\n  if: 1,\n  \"1a\": 1,\n  \"\": 1,\n  \"a b\": 1,\n  é: 1,\n)");
    EXPECT_EQ(repr_dictionary(dict({{"a", 1}})), "(a: 1)");
    Dictionary big;
    // Keys k0 to k39 fill 40 lines, and the 41st entry is folded into the omitted count.
    for (int k = 0; k < 41; ++k) dictionary_insert(big, "k" + std::to_string(k), i(k));
    EXPECT_TRUE(repr_dictionary(big).ends_with("  k39: 39,\n  .. (1 pairs omitted),\n)"));
}

TEST(Dictionary, EqualityIgnoresOrderButHashFollowsIt) {
    Dictionary ab = dict({{"a", 1}, {"b", 2}});
    Dictionary ba = dict({{"b", 2}, {"a", 1}});
    EXPECT_TRUE(dictionaries_equal(ab, ba, same_repr));
    EXPECT_FALSE(dictionaries_equal(ab, dict({{"a", 1}, {"b", 3}}), same_repr));
    EXPECT_FALSE(dictionaries_equal(ab, dict({{"a", 1}}), same_repr));
    EXPECT_NE(hash128_value(Value(ab)), hash128_value(Value(ba)));
    EXPECT_EQ(hash128_value(Value(ab)), hash128_value(Value(dict({{"a", 1}, {"b", 2}}))));
    // Pins the exact sequence the hash consumes: two integers, the key, then the value's own
    // contribution. Reordering or dropping a write changes the result.
    Hasher128 fed;
    fed.write_u64(24);
    fed.write_u64(1);
    fed.write_str("a");
    hash_value(i(1), fed);
    EXPECT_EQ(hash128_value(Value(dict({{"a", 1}}))), fed.finish128());
}

TEST(Dictionary, UnexpectedKeys) {
    SharedString one[] = {"foo"};
    // Two keys switch the wording to the plural, and the quote inside the first one appears
    // unescaped.
    SharedString two[] = {"a\"b", "c"};
    SharedString valid[] = {"x", "y", "z"};
    EXPECT_EQ(reject_unexpected_keys(one, std::span<const SharedString>(valid)).view(),
              "unexpected key \"foo\", valid keys are \"x\", \"y\", and \"z\"");
    EXPECT_EQ(reject_unexpected_keys(two, std::nullopt).view(),
              "unexpected keys \"a\"b\" and \"c\"");
}
