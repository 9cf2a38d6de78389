#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/foundations/array_methods.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/repr.hpp"

using namespace quorel;

namespace {

constexpr NodeSpan kList = NodeSpan{(uint64_t{5} << 48) | 1};
constexpr NodeSpan kStep = NodeSpan{(uint64_t{5} << 48) | 2};

ArgumentItem pos(Value value) {
    return {std::nullopt, std::move(value), kList, kList};
}
ArgumentItem named(const char* name, Value value, NodeSpan span = kStep) {
    return {SharedString(name), std::move(value), span, span};
}
Arguments args(std::vector<ArgumentItem> items) {
    SharedVector<ArgumentItem> v;
    for (auto& item : items) v.push_back(std::move(item));
    return Arguments::from_items(kList, std::move(v));
}
Value i(int64_t n) {
    return Value(n);
}
Value ints(std::vector<int64_t> items) {
    SharedVector<Value> v;
    for (int64_t n : items) v.push_back(i(n));
    return Value(Array::from_items(std::move(v)));
}
std::string names(const Scope& scope) {
    std::string out;
    for (const auto& entry : scope.entries()) out += entry.name.str() + " ";
    return out;
}

}  // namespace

TEST(ArrayMethods, ScopesListMethodsInOrder) {
    EXPECT_EQ(names(array_method_scope()),
              "len first last at push pop insert remove slice contains find position range "
              "filter map enumerate zip fold sum product any all flatten rev split join "
              "intersperse chunks windows sorted dedup to-dict reduce ");
    EXPECT_EQ(names(dictionary_method_scope()), "len at insert remove keys values pairs ");
    EXPECT_EQ(array_method_records()[21].title, "All");
}

TEST(ArrayMethods, ReprFunction) {
    EXPECT_EQ(repr_value(native_repr(args({pos(ints({1}))})).value()).view(), "\"(1,)\"");
    EXPECT_EQ(native_repr(args({})).error()[0].message.view(), "missing argument: value");
    auto named_value = native_repr(args({named("value", i(1))}));
    EXPECT_EQ(named_value.error()[0].message.view(), "the argument `value` is positional");
    EXPECT_EQ(native_repr(args({pos(i(1)), pos(i(2))})).error()[0].message.view(),
              "unexpected argument");
}

TEST(ArrayMethods, RangeReadsItsArguments) {
    EXPECT_EQ(repr_value(native_array_range(args({pos(i(3))})).value()).view(), "(0, 1, 2)");
    EXPECT_EQ(
        repr_value(native_array_range(args({pos(i(5)), pos(i(2)), named("step", i(-1))})).value())
            .view(),
        "(5, 4, 3)");
    auto zero = native_array_range(args({pos(i(3)), named("step", i(0))}));
    EXPECT_EQ(zero.error()[0].message.view(), "number must not be zero");
    EXPECT_EQ(zero.error()[0].span.bits, kStep.bits);
    EXPECT_EQ(native_array_range(args({})).error()[0].message.view(), "missing argument: end");
    EXPECT_EQ(native_array_range(args({pos(i(1)), pos(i(2)), pos(i(3))})).error()[0].message.view(),
              "unexpected argument");
    auto huge = native_array_range(args({pos(i(INT64_MIN)), pos(i(INT64_MAX))}));
    EXPECT_EQ(huge.error()[0].span.bits, kList.bits);
}

TEST(ArrayMethods, InsertAndAtThroughTheirRecords) {
    Value a = ints({1, 2});
    auto bad = native_array_insert(args({pos(a), pos(i(5)), pos(i(0))}));
    EXPECT_EQ(bad.error()[0].message.view(), "array index out of bounds (index: 5, len: 2)");
    EXPECT_TRUE(native_array_insert(args({pos(a), pos(i(0)), pos(i(0))})).value().is<NoneValue>());
    EXPECT_EQ(repr_value(a).view(), "(1, 2)");
    EXPECT_EQ(repr_value(native_array_at(args({pos(a), pos(i(-1))})).value()).view(), "2");
    EXPECT_EQ(repr_value(native_array_at(args({pos(a), pos(i(7)), named("default", i(0))})).value())
                  .view(),
              "0");
}

TEST(ArrayMethods, DictionaryAtAndRemove) {
    Dictionary d;
    dictionary_insert(d, "k", i(1));
    Value dv(d);
    EXPECT_EQ(native_dictionary_at(args({pos(dv), pos(Value(SharedString("x")))}))
                  .error()[0]
                  .message.view(),
              "dictionary does not contain key \"x\" and no default value was specified");
    EXPECT_EQ(native_dictionary_remove(args({pos(dv), pos(Value(SharedString("x")))}))
                  .error()[0]
                  .message.view(),
              "dictionary does not contain key \"x\"");
    EXPECT_TRUE(native_dictionary_at(args({pos(dv), pos(Value(SharedString("x"))),
                                           named("default", Value(NoneValue{}))}))
                    .value()
                    .is<NoneValue>());
    EXPECT_EQ(native_dictionary_at(args({pos(dv), pos(Value(SharedString("k"))), pos(i(0))}))
                  .error()[0]
                  .message.view(),
              "unexpected argument");
    // The record's remove works on its own copy.
    EXPECT_EQ(
        repr_value(native_dictionary_remove(args({pos(dv), pos(Value(SharedString("k")))})).value())
            .view(),
        "1");
    EXPECT_EQ(repr_value(dv).view(), "(k: 1)");
}
