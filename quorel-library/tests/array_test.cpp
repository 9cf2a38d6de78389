/*
 * Exercises the array operations directly, without argument lists, and compares their results as
 * repr text and their errors by message and span. Operations that must compare, add or join values
 * or call a function get those abilities through a ValueSeams struct. `Callbacks` fills it with
 * the small test versions below and plays the part of function values: `add` stores a C++ callable
 * and returns a Function whose span says where it is stored, and the seams find it again by that
 * span. The Callbacks object has to stay alive and in place while its seams are in use.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "quorel/foundations/array_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/sort.hpp"

using namespace quorel;

namespace {

Value i(int64_t n) {
    return Value(n);
}
Value s(std::string_view text) {
    return Value(SharedString(text));
}
Array arr(std::vector<Value> items) {
    SharedVector<Value> v;
    for (auto& item : items) v.push_back(std::move(item));
    return Array::from_items(std::move(v));
}
Array ints(std::vector<int64_t> items) {
    std::vector<Value> v;
    for (int64_t n : items) v.push_back(i(n));
    return arr(std::move(v));
}
std::string text(const Array& a) {
    return repr_value(Value(a)).str();
}
std::string text(const Value& v) {
    return repr_value(v).str();
}

// The least of equality and ordering the tests need: integers and strings
// (the real value operators are wired in by the evaluator).
bool test_equal(const Value& a, const Value& b) {
    // Comparing printed forms keeps 1 and "1" apart, because strings are printed with quotes, and
    // covers nested arrays without extra code.
    return repr_value(a).view() == repr_value(b).view();
}
MessageResult<std::strong_ordering> test_compare(const Value& a, const Value& b) {
    if (a.is<int64_t>() && b.is<int64_t>()) return a.get<int64_t>() <=> b.get<int64_t>();
    if (a.is<SharedString>() && b.is<SharedString>())
        return a.get<SharedString>().view() <=> b.get<SharedString>().view();
    // Arrays are ordered item by item, and length decides when the shared part is equal: (1, 2)
    // against (1, 2, 3) finds two equal pairs, then 2 <=> 3 puts the shorter first.
    if (a.is<Array>() && b.is<Array>()) {
        const auto& x = a.get<Array>().items();
        const auto& y = b.get<Array>().items();
        for (std::size_t k = 0; k < x.size() && k < y.size(); ++k) {
            auto order = QTRY(test_compare(x[k], y[k]));
            if (order != 0) return order;
        }
        return x.size() <=> y.size();
    }
    // Other pairs end here, two booleans among them. The message names `a` before `b`, so a test
    // can see in which order a pair was compared.
    return std::unexpected(SharedString("cannot compare " + std::string(value_type(a).long_name) +
                                        " and " + std::string(value_type(b).long_name)));
}
HintedMessageResult<Value> test_add(Value a, Value b) {
    if (a.is<int64_t>() && b.is<int64_t>()) return i(a.get<int64_t>() + b.get<int64_t>());
    return std::unexpected(HintedMessage{"cannot add " + std::string(value_type(a).long_name) +
                                         " and " + std::string(value_type(b).long_name)});
}

// Joining as strings do it, with none as the neutral start.
HintedMessageResult<Value> test_join(Value a, Value b) {
    // Testing for none first lets a value of a type that cannot be joined pass through: none with
    // 5 gives 5, while "a" with 1 fails.
    if (a.is<NoneValue>()) return b;
    if (b.is<NoneValue>()) return a;
    if (a.is<SharedString>() && b.is<SharedString>())
        return s(a.get<SharedString>().str() + b.get<SharedString>().str());
    return std::unexpected(HintedMessage{"cannot join " + std::string(value_type(a).long_name) +
                                         " with " + std::string(value_type(b).long_name)});
}

// Native stand-ins for function values: the callback behind a function is
// picked by the low bits of its span.
using Callback = std::function<DiagResult<Value>(std::span<const Value>)>;
// `seams` stores the address of this object as the call context, so existing seams do not follow a
// copy or a move. Callbacks added after `seams` was called are still found, because the table is
// read at the time of the call.
struct Callbacks {
    std::vector<Callback> table;
    int calls = 0;
    Function add(Callback callback) {
        table.push_back(std::move(callback));
        Function f;
        f.span = NodeSpan{(uint64_t{1} << 48) | table.size()};
        return f;
    }
    ValueSeams seams() {
        ValueSeams out{.equal = test_equal,
                       .compare = test_compare,
                       .add = test_add,
                       .join = test_join,
                       .call_context = this};
        out.call = [](void* context, const Function& f, std::span<const Value> args) {
            auto* self = static_cast<Callbacks*>(context);
            self->calls++;
            // `add` numbers callbacks from 1 in the low 16 bits, so the third one is found at 3 -
            // 1 = 2. The Function must come from `add` of this same object, or the index means
            // nothing.
            return self->table[(f.span.bits & 0xFFFF) - 1](args);
        };
        return out;
    }
};

const NodeSpan kCall = NodeSpan{(uint64_t{2} << 48) | 77};

}  // namespace

TEST(Array, ReprOfShortAndLongArrays) {
    EXPECT_EQ(text(ints({})), "()");
    EXPECT_EQ(text(ints({1})), "(1,)");
    EXPECT_EQ(text(ints({1, 2})), "(1, 2)");
    // Forty items are written out and the rest is counted: 41 - 40 = 1 and 100 - 40 = 60. The word
    // stays "items" even for one.
    std::vector<int64_t> many(41, 7);
    EXPECT_TRUE(text(ints(many)).ends_with("  .. (1 items omitted),\n)"));
    std::vector<int64_t> hundred(100, 7);
    EXPECT_TRUE(text(ints(hundred)).ends_with(".. (60 items omitted),\n)"));
}

TEST(Array, IndexRule) {
    // A negative index has the length added: -1 + 3 = 2 and -3 + 3 = 0, while -4 + 3 is still
    // below zero and gives nullopt.
    EXPECT_EQ(resolve_array_index(-1, 3, false), 2u);
    EXPECT_EQ(resolve_array_index(-3, 3, false), 0u);
    EXPECT_EQ(resolve_array_index(3, 3, false), std::nullopt);
    EXPECT_EQ(resolve_array_index(-4, 3, false), std::nullopt);
    // With the last argument true the index may equal the length, as an insert position needs.
    // INT64_MIN checks that the far negative end is refused and not wrapped into range.
    EXPECT_EQ(resolve_array_index(3, 3, true), 3u);
    EXPECT_EQ(resolve_array_index(INT64_MIN, 3, true), std::nullopt);
    EXPECT_EQ(array_at(ints({1, 2, 3}), -4, std::nullopt).error().view(),
              "array index out of bounds (index: -4, len: 3) and no default value was specified");
    EXPECT_EQ(text(array_at(ints({1}), 5, i(9)).value()), "9");
}

TEST(Array, RepetitionIsBoundedBeforeAllocating) {
    EXPECT_EQ(text(array_repeat(ints({1, 2}), 3).value()), "(1, 2, 1, 2, 1, 2)");
    EXPECT_EQ(text(array_repeat(ints({}), 5).value()), "()");
    EXPECT_EQ(text(array_repeat(ints({1}), 0).value()), "()");
    // 2 items times 2^62 is 2^63, which still fits in uint64_t, so a test for overflow alone would
    // let it through; 2 times UINT64_MAX does not fit. Both must be refused.
    EXPECT_EQ(array_repeat(ints({1, 2}), uint64_t{1} << 62).error().view(),
              "cannot repeat this array 4611686018427387904 times");
    EXPECT_EQ(array_repeat(ints({1, 2}), UINT64_MAX).error().view(),
              "cannot repeat this array 18446744073709551615 times");
}

TEST(Array, CopyOnWriteLeavesOtherHoldersAlone) {
    Array a = ints({1, 2});
    Array b = a;
    // `b` starts out sharing its items with `a`, and two kinds of write follow: through
    // `items_mut` and through an in-place push. Neither may reach `a`.
    append_values(b.items_mut(), ints({3}));
    array_push_in_place(b, i(4));
    EXPECT_EQ(text(a), "(1, 2)");
    EXPECT_EQ(text(b), "(1, 2, 3, 4)");

    // `array_at_mut` hands out a pointer into the items, so `c` has to be parted from `a` before
    // the pointer exists; a later write through it cannot be noticed.
    Array c = a;
    *array_at_mut(c, 0).value() = i(9);
    EXPECT_EQ(text(a), "(1, 2)");
    EXPECT_EQ(text(c), "(9, 2)");

    Array sorted_from = ints({3, 1, 2});
    Array keep = sorted_from;
    Callbacks cb;
    EXPECT_EQ(text(array_sorted(sorted_from, nullptr, nullptr, cb.seams(), kCall).value()),
              "(1, 2, 3)");
    EXPECT_EQ(text(keep), "(3, 1, 2)");
}

TEST(Array, InPlaceChangesRefuseBadIndexes) {
    Array a = ints({1, 2});
    EXPECT_EQ(array_insert_in_place(a, 5, i(0)).error().view(),
              "array index out of bounds (index: 5, len: 2)");
    EXPECT_EQ(text(a), "(1, 2)");
    ASSERT_TRUE(array_insert_in_place(a, 2, i(3)));
    ASSERT_TRUE(array_insert_in_place(a, 0, i(0)));
    EXPECT_EQ(text(a), "(0, 1, 2, 3)");
    EXPECT_EQ(text(array_remove_in_place(a, 1, std::nullopt).value()), "1");
    EXPECT_EQ(text(a), "(0, 2, 3)");
    // For removal the index must be below the length, so 3 fails here although an insert at 3
    // would be accepted. With a default, the same index removes nothing, so the pop below still
    // finds 3.
    EXPECT_EQ(array_remove_in_place(a, 3, std::nullopt).error().view(),
              "array index out of bounds (index: 3, len: 3) and no default value was specified");
    EXPECT_EQ(text(array_remove_in_place(a, 3, s("d")).value()), "\"d\"");
    EXPECT_EQ(text(array_pop_in_place(a).value()), "3");
    Array empty;
    EXPECT_EQ(array_pop_in_place(empty).error().view(), "array is empty");
    EXPECT_EQ(array_first(empty, std::nullopt).error().view(), "array is empty");
}

TEST(Array, SliceAndRange) {
    Array a = ints({1, 2, 3, 4});
    EXPECT_EQ(text(array_slice(a, 1, std::nullopt, std::nullopt).value()), "(2, 3, 4)");
    EXPECT_EQ(text(array_slice(a, -2, std::nullopt, int64_t{1}).value()), "(3,)");
    // A start behind the end gives an empty array, but an end beyond the length is an error and is
    // not cut down to 4.
    EXPECT_EQ(text(array_slice(a, 3, int64_t{1}, std::nullopt).value()), "()");
    EXPECT_EQ(array_slice(a, 1, int64_t{9}, std::nullopt).error().view(),
              "array index out of bounds (index: 9, len: 4)");

    struct Case {
        int64_t start, end, step;
        const char* want;
    };
    // The end is left out, and a step that leads away from it gives nothing. The last two cases
    // sit next to the limits of int64_t: adding 5 to INT64_MAX - 1 would overflow, so the range
    // has to stop without computing that value in int64_t.
    for (const Case& c :
         {Case{0, 5, 1, "(0, 1, 2, 3, 4)"}, Case{2, 5, 1, "(2, 3, 4)"},
          Case{0, 21, 4, "(0, 4, 8, 12, 16, 20)"}, Case{5, 2, -1, "(5, 4, 3)"}, Case{5, 2, 1, "()"},
          Case{2, 2, 1, "()"}, Case{INT64_MAX - 1, INT64_MAX, 5, "(9223372036854775806,)"},
          Case{INT64_MIN + 1, INT64_MIN, -3, "(-9223372036854775807,)"}})
        EXPECT_EQ(text(array_range(c.start, c.end, c.step).value()), c.want) << c.start;
    EXPECT_EQ(array_range(0, 3, 0).error().view(), "number must not be zero");
    EXPECT_EQ(array_range(INT64_MIN, INT64_MAX, 1).error().view(),
              "range is too large (18446744073709551615 items)");
}

TEST(Array, SequenceOperations) {
    Array eight = ints({1, 2, 3, 4, 5, 6, 7, 8});
    // Eight items in chunks of 3 leave 2 over: the last chunk is short, or is dropped when the
    // exact flag is set. Two items then make no chunk at all.
    EXPECT_EQ(text(chunks_values(eight, 3, false)), "((1, 2, 3), (4, 5, 6), (7, 8))");
    EXPECT_EQ(text(chunks_values(eight, 3, true)), "((1, 2, 3), (4, 5, 6))");
    EXPECT_EQ(text(chunks_values(ints({1, 2}), 3, true)), "()");
    EXPECT_EQ(windows_values(eight, 5).items().size(), 4u);
    EXPECT_EQ(text(windows_values(eight, 9)), "()");
    // n separators give n + 1 parts, empty ones included: two 2s make three parts, a lone 2 makes
    // two empty parts and an empty array makes one.
    EXPECT_EQ(text(split_values(ints({1, 1, 2, 3, 2, 4, 5}), i(2), test_equal)),
              "((1, 1), (3,), (4, 5))");
    EXPECT_EQ(text(split_values(ints({2}), i(2), test_equal)), "((), ())");
    EXPECT_EQ(text(split_values(ints({}), i(2), test_equal)), "((),)");
    EXPECT_EQ(text(reverse_values(ints({1, 2, 3}))), "(3, 2, 1)");
    EXPECT_EQ(text(zip_pair(ints({1, 2, 3}), ints({4, 5}))), "((1, 4), (2, 5))");
    EXPECT_EQ(text(zip_single(ints({1}))), "((1,),)");
    EXPECT_EQ(text(*flatten_values(arr({i(1), Value(arr({Value(ints({2})), i(3)}))}))),
              "(1, 2, 3)");
    // A shared array doubled past the item bound fails before allocating.
    Array doubled = ints({1});
    // Each round puts the same array twice into a new one, so 40 rounds describe 2^40 items. The
    // bound is 2^26 = 67108864, which is passed long before the outermost level.
    for (int n = 0; n < 40; ++n) doubled = arr({Value(doubled), Value(doubled)});
    auto flat = flatten_values(doubled);
    ASSERT_FALSE(flat);
    EXPECT_EQ(flat.error().view(), "the result is too large (more than 67108864 items)");
    EXPECT_EQ(text(intersperse_values(ints({1, 2, 3}), i(0))), "(1, 0, 2, 0, 3)");

    EXPECT_EQ(text(enumerate_values(ints({}), 0).value()), "()");
    // One item uses INT64_MAX itself as its index, which is fine; a second one would need the next
    // number, which int64_t cannot hold.
    EXPECT_EQ(text(enumerate_values(ints({7}), INT64_MAX).value()), "((9223372036854775807, 7),)");
    EXPECT_EQ(enumerate_values(ints({7, 8}), INT64_MAX).error().view(), "array index is too large");
}

TEST(Array, ToDict) {
    auto pair = [](Value k, Value v) { return Value(array_from_pair(std::move(k), std::move(v))); };
    // For a repeated key the later value wins but the key keeps its first place: "a" ends as 3 and
    // stays in front of "b".
    auto dict = array_to_dict(arr({pair(s("a"), i(1)), pair(s("b"), i(2)), pair(s("a"), i(3))}));
    EXPECT_EQ(repr_dictionary(dict.value()), "(a: 3, b: 2)");
    EXPECT_EQ(array_to_dict(arr({i(1)})).error().view(),
              "expected (str, any) pairs, found integer");
    EXPECT_EQ(array_to_dict(arr({Value(ints({1}))})).error().view(),
              "expected pairs of length 2, found length 1");
    EXPECT_EQ(array_to_dict(arr({pair(i(1), s("x"))})).error().view(),
              "expected key of type str, found integer");
}

TEST(Array, SumAndProduct) {
    Callbacks cb;
    EXPECT_EQ(array_sum(ints({}), std::nullopt, cb.seams()).error()[0].view(),
              "cannot calculate sum of empty array with no default");
    EXPECT_EQ(array_product(ints({}), std::nullopt, cb.seams()).error()[0].view(),
              "cannot calculate product of empty array with no default");
    EXPECT_EQ(text(array_sum(ints({}), i(5), cb.seams()).value()), "5");
    EXPECT_EQ(text(array_sum(ints({1, 2, 3}), i(100), cb.seams()).value()), "6");
    // A single item is returned as it is. Starting from 0 would make `test_add` fail on the
    // string.
    EXPECT_EQ(text(array_sum(arr({s("x")}), std::nullopt, cb.seams()).value()), "\"x\"");
    EXPECT_EQ(array_sum(arr({i(1), s("x")}), std::nullopt, cb.seams()).error()[0].view(),
              "cannot add integer and string");
}

TEST(Array, CallbackMethods) {
    Callbacks cb;
    Function twice =
        cb.add([](auto args) { return DiagResult<Value>(i(2 * args[0].template get<int64_t>())); });
    Function odd = cb.add([](auto args) {
        return DiagResult<Value>(Value(args[0].template get<int64_t>() % 2 == 1));
    });
    Function one = cb.add([](auto) { return DiagResult<Value>(i(1)); });
    // Subtraction depends on the order of its arguments, so it shows that the running result comes
    // first: fold gives (10 - 1) - 2 = 7 and reduce (10 - 2) - 3 = 5.
    Function sub = cb.add([](auto args) {
        return DiagResult<Value>(
            i(args[0].template get<int64_t>() - args[1].template get<int64_t>()));
    });
    // Fails on 2 and accepts other integers, so an operation over 1, 2, 3 has to get past the
    // first item and then stop.
    Function boom = cb.add([](auto args) -> DiagResult<Value> {
        if (args[0].template get<int64_t>() == 2) return error_at_span(kCall, "boom");
        return Value(true);
    });
    auto seams = cb.seams();
    EXPECT_EQ(text(array_map(ints({1, 2}), twice, seams).value()), "(2, 4)");
    EXPECT_EQ(text(array_filter(ints({1, 2, 3}), odd, seams).value()), "(1, 3)");
    EXPECT_EQ(text(array_fold(ints({1, 2}), i(10), sub, seams).value()), "7");
    EXPECT_EQ(text(array_reduce(ints({10, 2, 3}), sub, seams).value()), "5");
    EXPECT_EQ(text(array_reduce(ints({}), sub, seams).value()), "none");
    EXPECT_TRUE(array_any(ints({2, 3}), odd, seams).value());
    EXPECT_FALSE(array_all(ints({2, 3}), odd, seams).value());
    auto bad = array_any(ints({1}), one, seams);
    EXPECT_EQ(bad.error()[0].message.view(), "expected boolean, found integer");
    EXPECT_EQ(bad.error()[0].span.bits, one.span.bits);
    EXPECT_EQ(array_all(ints({1, 2, 3}), boom, seams).error()[0].message.view(), "boom");
    EXPECT_EQ(array_map(ints({1, 2, 3}), boom, seams).error()[0].message.view(), "boom");
}

TEST(Array, SortedByValueAndKey) {
    Callbacks cb;
    Function identity = cb.add([](auto args) { return DiagResult<Value>(args[0]); });
    Function len = cb.add([](auto args) {
        return DiagResult<Value>(
            i(static_cast<int64_t>(args[0].template get<SharedString>().size())));
    });
    auto seams = cb.seams();
    auto mixed = array_sorted(arr({i(1), s("a")}), nullptr, nullptr, seams, kCall);
    ASSERT_FALSE(mixed);
    EXPECT_EQ(mixed.error().size(), 1u);
    // Pairs are compared in input order.
    EXPECT_EQ(mixed.error()[0].message.view(), "cannot compare integer and string");
    EXPECT_EQ(mixed.error()[0].hints[0].view(),
              "consider choosing a `key` or defining the comparison with `by`");
    EXPECT_EQ(mixed.error()[0].span.bits, kCall.bits);
    auto keyed = array_sorted(arr({i(1), s("a")}), &identity, nullptr, seams, kCall);
    EXPECT_EQ(keyed.error()[0].hints[0].view(),
              "consider defining the comparison with `by` or choosing a different `key`");
    // Three mutually incomparable values: one error only.
    Value t = Value(true);
    EXPECT_EQ(array_sorted(arr({t, t, t}), nullptr, nullptr, seams, kCall).error().size(), 1u);

    auto words = arr({s("sorted"), s("by"), s("decreasing"), s("length")});
    // Receives the keys, here word lengths, and not the words. True means the pair may stay in
    // order, so >= sorts downwards and leaves the equal lengths of "sorted" and "length" as they
    // came.
    Function longer = cb.add([](auto args) {
        return DiagResult<Value>(
            Value(args[0].template get<int64_t>() >= args[1].template get<int64_t>()));
    });
    EXPECT_EQ(text(array_sorted(words, &len, &longer, seams, kCall).value()),
              "(\"decreasing\", \"sorted\", \"length\", \"by\")");
    EXPECT_EQ(text(array_sorted(words, &len, nullptr, seams, kCall).value()),
              "(\"by\", \"sorted\", \"length\", \"decreasing\")");

    // Earlier sorts raised the counter. One item needs no comparing, so neither the key function
    // nor the comparison may be called, and `fails` would turn a call into an error.
    cb.calls = 0;
    Function fails = cb.add([](auto) -> DiagResult<Value> { return error_at_span(kCall, "x"); });
    EXPECT_EQ(text(array_sorted(ints({5}), &fails, &fails, seams, kCall).value()), "(5,)");
    EXPECT_EQ(cb.calls, 0);
}

TEST(Array, SortedByComparisonFunction) {
    Callbacks cb;
    Function yes = cb.add([](auto) { return DiagResult<Value>(Value(true)); });
    Function no = cb.add([](auto) { return DiagResult<Value>(Value(false)); });
    Function one = cb.add([](auto) { return DiagResult<Value>(i(1)); });
    auto seams = cb.seams();
    Array a = ints({1, 2, 3, 4, 5});
    // True keeps a pair in order and false turns it round, so constant answers return the input
    // unchanged or fully reversed.
    EXPECT_EQ(text(array_sorted(a, nullptr, &yes, seams, kCall).value()), "(1, 2, 3, 4, 5)");
    EXPECT_EQ(text(array_sorted(a, nullptr, &no, seams, kCall).value()), "(5, 4, 3, 2, 1)");
    auto bad = array_sorted(ints({1, 2}), nullptr, &one, seams, kCall);
    EXPECT_EQ(bad.error()[0].message.view(), "expected boolean from `by` function, got integer");
    // Here the wrong type is reported at the call; `array_any` reports it at the function.
    EXPECT_EQ(bad.error()[0].span.bits, kCall.bits);
}

TEST(Array, MergeSortSurvivesInconsistentComparators) {
    // A comparator that answers at random and one that says "before" for
    // every pair, both ways: the sort ends and keeps every element once.
    uint64_t state = 12345;
    // The start value is fixed, so a failing run repeats. The unsigned product wraps by
    // definition, and a high bit is taken because the low bits of such a generator repeat quickly.
    auto coin = [&](int, int) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return (state >> 33) & 1;
    };
    for (std::size_t n : {0u, 1u, 2u, 3u, 17u, 100u, 1000u}) {
        std::vector<int> v(n);
        for (std::size_t k = 0; k < n; ++k) v[k] = static_cast<int>(k);
        stable_merge_sort(std::span<int>(v), coin);
        stable_merge_sort(std::span<int>(v), [](int, int) { return true; });
        // The order after such comparators is meaningless, so a sorted copy is compared with 0 to
        // n - 1 instead; a lost or doubled element shifts a value away from its place.
        std::vector<int> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(sorted[k], static_cast<int>(k)) << n;
    }
    // Stability with a consistent order.
    std::vector<std::pair<int, int>> pairs{{2, 0}, {1, 1}, {2, 2}, {1, 3}, {0, 4}};
    // The second number is the starting position and plays no part in the comparison, so (1, 1)
    // before (1, 3) and (2, 0) before (2, 2) show that ties keep their order.
    stable_merge_sort(std::span<std::pair<int, int>>(pairs),
                      [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<std::pair<int, int>> want{{0, 4}, {1, 1}, {1, 3}, {2, 0}, {2, 2}};
    EXPECT_EQ(pairs, want);
}

TEST(Array, SearchDedupZipAndJoin) {
    Callbacks cb;
    Function big = cb.add(
        [](auto args) { return DiagResult<Value>(Value(args[0].template get<int64_t>() > 1)); });
    Function parity =
        cb.add([](auto args) { return DiagResult<Value>(i(args[0].template get<int64_t>() % 2)); });
    auto seams = cb.seams();
    EXPECT_EQ(text(array_find(ints({1, 2, 3}), big, seams).value()), "2");
    EXPECT_EQ(text(array_position(ints({1, 2, 3}), big, seams).value()), "1");
    EXPECT_EQ(text(array_position(ints({}), big, seams).value()), "none");
    EXPECT_TRUE(array_contains(ints({1, 2}), i(2), test_equal));
    EXPECT_EQ(text(array_dedup(ints({1, 2, 1, 3, 2}), nullptr, seams).value()), "(1, 2, 3)");
    // The keys are 1, 0, 1, 0; the first item for each key stays, and items are returned, not
    // keys.
    EXPECT_EQ(text(array_dedup(ints({1, 2, 3, 4}), &parity, seams).value()), "(1, 2)");

    WithSpanArray others[] = {{ints({1, 2, 3}), NodeSpan{(uint64_t{3} << 48) | 1}},
                              {ints({1}), NodeSpan{(uint64_t{3} << 48) | 2}}};
    EXPECT_EQ(text(zip_many(ints({7, 8}), others, false).value()), "((7, 1, 1),)");
    // With the exact flag, both arrays that differ from the first are reported, not just the first
    // mismatch. Without it, the shortest array, of length 1, sets the number of rows.
    auto errors = zip_many(ints({7, 8}), others, true).error();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].message.view(), "array has different length (3) from first array (2)");
    EXPECT_EQ(errors[1].message.view(), "array has different length (1) from first array (2)");
    EXPECT_EQ(errors[1].span.bits, others[1].span.bits);

    auto abc = arr({s("a"), s("b"), s("c")});
    EXPECT_EQ(text(array_join(abc, s(", "), s(" and "), std::nullopt, seams).value()),
              "\"a, b and c\"");
    EXPECT_EQ(
        text(array_join(arr({s("a"), s("b")}), std::nullopt, std::nullopt, std::nullopt, seams)
                 .value()),
        "\"ab\"");
    EXPECT_EQ(text(array_join(arr({}), std::nullopt, std::nullopt, s("x"), seams).value()),
              "\"x\"");
    EXPECT_EQ(text(array_join(arr({}), std::nullopt, std::nullopt, std::nullopt, seams).value()),
              "none");
    // A single item needs no separator, so even an integer passes; a string followed by an integer
    // fails in `test_join`.
    EXPECT_EQ(text(array_join(ints({5}), s(", "), std::nullopt, std::nullopt, seams).value()), "5");
    EXPECT_EQ(array_join(arr({s("a"), i(1)}), std::nullopt, std::nullopt, std::nullopt, seams)
                  .error()[0]
                  .view(),
              "cannot join string with integer");
}
