// The array and dictionary methods called through their records, as a
// program's method call reaches them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_support.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/array_methods.hpp"
#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/module.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/version.hpp"

using namespace quorel;
using namespace quorel::testing;

namespace {

// Takes the items by value and wraps each as an integer, so a table row can be written as a plain
// list of numbers.
Value ints(std::vector<int64_t> items) {
    SharedVector<Value> v;
    for (int64_t n : items) v.push_back(Value(n));
    return Value(Array::from_items(std::move(v)));
}
Value arr(std::vector<Value> items) {
    SharedVector<Value> v;
    for (auto& item : items) v.push_back(std::move(item));
    return Value(Array::from_items(std::move(v)));
}
// Entries go in one by one in the order given, which is the order the tests expect back from
// `keys`, `values` and `pairs`.
Value dict(std::vector<std::pair<std::string, Value>> pairs) {
    Dictionary d = dictionary_new();
    for (auto& [k, v] : pairs) dictionary_insert(d, SharedString(k), std::move(v));
    return Value(std::move(d));
}
// Folds success and failure into one string, so a table needs a single column for both. A
// successful string result prints with its quotes and cannot be mistaken for an error.
std::string outcome(const DiagResult<Value>& result) {
    return result ? repr_value(*result).str() : "error: " + error_text(result);
}

// Callbacks as native functions, so that no evaluator is needed.
int g_calls = 0;
// Callbacks have the same shape as any native entry: they read their parameters from the list and
// fail through the same readers. Some of them also raise `g_calls`, which lets a test see how
// often the engine called them.
DiagResult<Value> double_entry(PassContext&, const Context&, Arguments& args) {
    ++g_calls;
    int64_t n = QTRY(expect_positional<ExactKind<int64_t>>(args, "n"));
    return Value(n * 2);
}
DiagResult<Value> is_even_entry(PassContext&, const Context&, Arguments& args) {
    ++g_calls;
    int64_t n = QTRY(expect_positional<ExactKind<int64_t>>(args, "n"));
    // The remainder is compared with zero, which also holds for negative even numbers.
    return Value(n % 2 == 0);
}
// Takes whatever it is given.
DiagResult<Value> one_entry(PassContext&, const Context&, Arguments& args) {
    // Replacing the list with an empty one counts as reading everything, so no argument is left
    // over whatever was passed. The span is kept for diagnostics.
    args = Arguments::from_items(args.span, {});
    return Value(int64_t{1});
}
DiagResult<Value> add_entry(PassContext&, const Context&, Arguments& args) {
    ++g_calls;
    // The accumulator comes first and the item second. When `map` passes a single value, the read
    // of `acc` succeeds and the one below fails, which gives "missing argument: item".
    int64_t a = QTRY(expect_positional<ExactKind<int64_t>>(args, "acc"));
    int64_t b = QTRY(expect_positional<ExactKind<int64_t>>(args, "item"));
    return Value(a + b);
}
DiagResult<Value> negate_entry(PassContext&, const Context&, Arguments& args) {
    int64_t n = QTRY(expect_positional<ExactKind<int64_t>>(args, "n"));
    // Used as a sort key, this reverses the order; used as a key for `dedup`, it maps different
    // numbers to different keys.
    return Value(-n);
}
DiagResult<Value> greater_entry(PassContext&, const Context&, Arguments& args) {
    int64_t a = QTRY(expect_positional<ExactKind<int64_t>>(args, "a"));
    int64_t b = QTRY(expect_positional<ExactKind<int64_t>>(args, "b"));
    // Answers whether `a` may stand before `b` in descending order. Equal items answer true in
    // both directions.
    return Value(a >= b);
}
// These records live for the whole program. `fn` stores their address in function values, so a
// record with a shorter life would leave such a value dangling.
constexpr NativeFuncRecord kDouble{.name = "double", .call = &double_entry};
constexpr NativeFuncRecord kIsEven{.name = "is-even", .call = &is_even_entry};
constexpr NativeFuncRecord kOne{.name = "one", .call = &one_entry};
constexpr NativeFuncRecord kAdd{.name = "add", .call = &add_entry};
constexpr NativeFuncRecord kNegate{.name = "negate", .call = &negate_entry};
constexpr NativeFuncRecord kGreater{.name = "greater", .call = &greater_entry};

// A span of its own for callbacks, so a diagnostic that points at the function can be told from
// one that points at the call or an argument.
const NodeSpan kCallbackSpan = NodeSpan::from_range(syntax::FileId{1}, 500, 501);
Value fn(const NativeFuncRecord& record) {
    // Keeps a pointer to the record, not a copy; do not pass a temporary.
    return Value(Function{FunctionRepr(&record), kCallbackSpan});
}

// One call and its printed outcome. For a method the first argument is the receiver, so an empty
// list means that even `self` is missing.
struct Case {
    const char* method;
    std::vector<Arg> args;
    std::string expected;
};

void run_table(const Scope& scope, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // A fresh harness for each case keeps anything one call leaves behind from reaching the
        // next.
        Harness harness;
        // The method name is added to the failure text because many rows share one method and the
        // loop has a single check.
        EXPECT_EQ(outcome(harness.call(method(scope, c.method), c.args)), c.expected) << c.method;
    }
}

}  // namespace

// The rows look at return values alone: `push` and `insert` give none, while `pop` and `remove`
// give the removed item. A default replaces the error for an empty array or a bad index, but it is
// ignored when the item exists, as `last` shows with 6.
TEST(ArrayMethodCalls, AccessAndMutationOnCopies) {
    // Negative indexes count from the end: in a list of three, -1 is the last item, while -4
    // resolves to -1 and is out of bounds, with the message quoting the index as given. For
    // `slice`, a count of -3 from start 2 gives the end -1, which is position 3 of 4, so only the
    // item at index 2 remains: `(3,)`. An end of none means the same as no end. `range` sits in
    // the same scope but takes no array as receiver.
    run_table(
        array_method_scope(),
        {
            {"len", {ints({1, 2})}, "2"},
            {"len", {ints({1, 2}), integer(3)}, "error: unexpected argument"},
            {"len", {integer(1)}, "error: expected array, found integer"},
            {"len", {}, "error: missing argument: self"},
            {"first", {ints({})}, "error: array is empty"},
            {"first", {ints({}), named("default", integer(0))}, "0"},
            {"last", {ints({5, 6}), named("default", integer(0))}, "6"},
            {"at", {ints({1, 2, 3}), integer(-1)}, "3"},
            {"at",
             {ints({1, 2, 3}), integer(-4)},
             "error: array index out of bounds (index: -4, len: 3) and no default value "
             "was specified"},
            {"at", {ints({1, 2, 3}), integer(3), named("default", Value())}, "none"},
            {"push", {ints({1, 2}), integer(3)}, "none"},
            {"push", {ints({1, 2})}, "error: missing argument: value"},
            {"pop", {ints({1, 2, 3})}, "3"},
            {"pop", {ints({})}, "error: array is empty"},
            {"insert", {ints({1, 2}), integer(1), integer(9)}, "none"},
            {"insert",
             {ints({1, 2}), integer(5), integer(0)},
             "error: array index out of bounds (index: 5, len: 2)"},
            {"remove", {ints({1, 2, 3}), integer(0)}, "1"},
            {"remove", {ints({1, 2, 3}), integer(7), named("default", integer(0))}, "0"},
            {"slice", {ints({1, 2, 3, 4}), integer(1)}, "(2, 3, 4)"},
            {"slice", {ints({1, 2, 3, 4}), integer(1), Value()}, "(2, 3, 4)"},
            {"slice", {ints({1, 2, 3, 4}), integer(1), named("count", integer(2))}, "(2, 3)"},
            {"slice", {ints({1, 2, 3, 4}), integer(2), named("count", integer(-3))}, "(3,)"},
            {"slice",
             {ints({1, 2, 3, 4}), integer(0), integer(5)},
             "error: array index out of bounds (index: 5, len: 4)"},
            {"slice",
             {ints({1, 2}), integer(0), str("x")},
             "error: expected integer or none, found string"},
            {"range", {integer(2), integer(5)}, "(2, 3, 4)"},
            {"range", {integer(3), named("step", integer(0))}, "error: number must not be zero"},
            {"contains", {arr({ints({1, 2}), integer(3)}), ints({1, 2})}, "true"},
            {"contains", {ints({1}), integer(2)}, "false"},
        });
}

// Several rows fix limits. `enumerate` from INT64_MAX fails on two items because the second index
// would overflow. `zip` stops at the shortest array unless `exact` is set, and its message differs
// between one other array and several. `chunks` with `exact` drops the incomplete `(5,)`.
TEST(ArrayMethodCalls, TransformationAndFolding) {
    // Other rows fix which item wins or what a default means. `dedup` keeps the first of equal
    // items, while `to-dict` keeps the last value for a key. The default of `sum` is for empty
    // arrays and is not a starting value, so 1 and 2 give 3 and not 103. `join` puts `last` in
    // place of the final separator, and a single item comes back unchanged: 5 stays an integer.
    run_table(array_method_scope(),
              {
                  {"enumerate",
                   {arr({str("A"), str("B")}), named("start", integer(1))},
                   "((1, \"A\"), (2, \"B\"))"},
                  {"enumerate",
                   {ints({1, 2}), named("start", integer(INT64_MAX))},
                   "error: array index is too large"},
                  {"zip", {ints({1, 2})}, "((1,), (2,))"},
                  {"zip", {ints({1, 2}), ints({3, 4, 5})}, "((1, 3), (2, 4))"},
                  {"zip",
                   {ints({1, 2}), ints({3, 4, 5}), named("exact", Value(true))},
                   "error: second array has different length (3) from first array (2)"},
                  {"zip",
                   {ints({1, 2}), arr({str("A"), str("B")}), ints({10, 20})},
                   "((1, \"A\", 10), (2, \"B\", 20))"},
                  {"zip",
                   {ints({1, 2}), ints({3}), ints({4, 5, 6}), named("exact", Value(true))},
                   "error: array has different length (1) from first array (2)"},
                  {"zip", {ints({1, 2}), integer(3)}, "error: expected array, found integer"},
                  {"flatten", {arr({integer(1), arr({integer(2), ints({3})})})}, "(1, 2, 3)"},
                  {"rev", {ints({1, 2, 3})}, "(3, 2, 1)"},
                  {"split", {ints({1, 1, 2, 3, 2, 4}), integer(2)}, "((1, 1), (3,), (4,))"},
                  {"chunks", {ints({1, 2, 3, 4, 5}), integer(2)}, "((1, 2), (3, 4), (5,))"},
                  {"chunks",
                   {ints({1, 2, 3, 4, 5}), integer(2), named("exact", Value(true))},
                   "((1, 2), (3, 4))"},
                  {"chunks", {ints({1, 2}), integer(0)}, "error: number must be positive"},
                  {"windows", {ints({1, 2, 3}), integer(2)}, "((1, 2), (2, 3))"},
                  {"windows", {ints({1}), integer(-1)}, "error: number must be positive"},
                  {"intersperse", {ints({1, 2}), integer(0)}, "(1, 0, 2)"},
                  {"to-dict",
                   {arr({arr({str("a"), integer(1)}), arr({str("a"), integer(2)})})},
                   "(a: 2)"},
                  {"dedup", {ints({3, 3, 1, 2, 3})}, "(3, 1, 2)"},
                  {"sorted", {ints({3, 1, 2})}, "(1, 2, 3)"},
                  {"sum", {ints({})}, "error: cannot calculate sum of empty array with no default"},
                  {"sum", {ints({1, 2}), named("default", integer(100))}, "3"},
                  {"sum", {arr({integer(1), str("a")})}, "error: cannot add integer and string"},
                  {"product", {ints({2, 3, 4})}, "24"},
                  {"product",
                   {ints({})},
                   "error: cannot calculate product of empty array with no default"},
                  {"join",
                   {arr({str("a"), str("b"), str("c")}), str(", "), named("last", str(" and "))},
                   "\"a, b and c\""},
                  {"join", {ints({})}, "none"},
                  {"join", {ints({}), named("default", str("x"))}, "\"x\""},
                  {"join", {ints({5}), str(", ")}, "5"},
              });
}

// Callbacks are passed as function values and called by the method, so faults can arise in the
// method's own arguments, in the callback's reading of its arguments, or in the type of its
// result. The table has a row for each of the three.
TEST(ArrayMethodCalls, CallbacksRunThroughTheEngine) {
    // With `negate` as key, 1, 3, 2 get the keys -1, -3, -2; sorting those upwards gives 3, 2, 1.
    // The same key in `dedup` yields -1, 1, -2, all different, so 1 and -1 both stay. `position`
    // counts from zero, hence 2 for the third item. On an empty array `all` is true and `reduce`
    // is none, with no item to pass to the callback.
    run_table(array_method_scope(),
              {
                  {"map", {ints({1, 2, 3}), fn(kDouble)}, "(2, 4, 6)"},
                  {"map", {ints({1}), integer(3)}, "error: expected function, found integer"},
                  {"filter", {ints({1, 2, 3, 4}), fn(kIsEven)}, "(2, 4)"},
                  {"find", {ints({1, 2, 3, 4}), fn(kIsEven)}, "2"},
                  {"find", {ints({1, 3}), fn(kIsEven)}, "none"},
                  {"position", {ints({1, 3, 4}), fn(kIsEven)}, "2"},
                  {"any", {ints({1, 3}), fn(kIsEven)}, "false"},
                  {"all", {ints({}), fn(kIsEven)}, "true"},
                  {"fold", {ints({1, 2, 3, 4}), integer(0), fn(kAdd)}, "10"},
                  {"fold", {ints({1}), integer(0)}, "error: missing argument: folder"},
                  {"reduce", {ints({1, 2, 3}), fn(kAdd)}, "6"},
                  {"reduce", {ints({}), fn(kAdd)}, "none"},
                  {"dedup", {ints({1, -1, 2}), named("key", fn(kNegate))}, "(1, -1, 2)"},
                  {"sorted", {ints({1, 3, 2}), named("key", fn(kNegate))}, "(3, 2, 1)"},
                  {"sorted", {ints({1, 3, 2}), named("by", fn(kGreater))}, "(3, 2, 1)"},
                  {"sorted",
                   {ints({1, 3}), named("by", fn(kOne))},
                   "error: expected boolean from `by` function, got integer"},
                  // The callback's own reading fails: it wants two values.
                  {"map", {ints({1}), fn(kAdd)}, "error: missing argument: item"},
                  {"map", {ints({1}), fn(kOne)}, "(1,)"},
              });

    // Searching stops at the deciding item.
    g_calls = 0;
    // Called outside the table because the number of callback runs matters here, not just the
    // result. The counter was reset just above, since the table rows raised it too.
    Harness harness;
    auto found =
        harness.call(method(array_method_scope(), "find"), {ints({1, 2, 3, 4}), fn(kIsEven)});
    EXPECT_EQ(outcome(found), "2");
    // One call for 1, which fails the test, and one for 2, which passes; 3 and 4 are not tried.
    EXPECT_EQ(g_calls, 2);

    // A predicate's result that is no boolean is reported at the predicate.
    auto bad = harness.call(method(array_method_scope(), "filter"), {ints({1, 2}), fn(kOne)});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error()[0].message.str(), "expected boolean, found integer");
    // The fault lies in what the function returned, so the span is that of the function value and
    // not of the array or the call.
    EXPECT_EQ(bad.error()[0].span.bits, kCallbackSpan.bits);
}

// Two failures of the same method with different places to blame. Both arguments are readable in
// the first call, and the body then finds the index out of bounds.
TEST(ArrayMethodCalls, ErrorsOfTheBodyPointAtTheArgumentList) {
    Harness harness;
    auto result = harness.call(method(array_method_scope(), "at"), {ints({1}), integer(4)});
    ASSERT_FALSE(result);
    // By the time the body fails, its arguments have been read and no single one is singled out,
    // so the list's span is used.
    EXPECT_EQ(result.error()[0].span.bits, kCallSpan.bits);
    auto cast = harness.call(method(array_method_scope(), "at"), {ints({1}), str("x")});
    ASSERT_FALSE(cast);
    // The string fails while being read as an index, so the error points at that argument. Index 1
    // is the second item, after the receiver at 0.
    EXPECT_EQ(cast.error()[0].span.bits, arg_span(1).bits);
}

TEST(DictionaryMethodCalls, MainPathsAndErrors) {
    // One dictionary serves all rows and is checked again at the end, so a method that wrote
    // through to the shared value would be noticed.
    Value d = dict({{"a", integer(1)}, {"b", integer(2)}});
    // The rows run in order on the same `d`: after `remove` has returned 1 for `a`, `keys` must
    // still list both keys. A default of none given to `remove` counts as given, so the missing
    // key yields none and not an error.
    run_table(dictionary_method_scope(),
              {
                  {"len", {d}, "2"},
                  {"len", {ints({})}, "error: expected dictionary, found array"},
                  {"at", {d, str("b")}, "2"},
                  {"at",
                   {d, str("k")},
                   "error: dictionary does not contain key \"k\" and no default value was "
                   "specified"},
                  {"at", {d, str("k"), named("default", integer(0))}, "0"},
                  {"insert", {d, str("c"), integer(3)}, "none"},
                  {"insert", {d, str("c")}, "error: missing argument: value"},
                  {"insert", {d, integer(1), integer(3)}, "error: expected string, found integer"},
                  {"remove", {d, str("a")}, "1"},
                  {"remove", {d, str("k")}, "error: dictionary does not contain key \"k\""},
                  {"remove", {d, str("k"), named("default", Value())}, "none"},
                  {"keys", {d}, "(\"a\", \"b\")"},
                  {"values", {d}, "(1, 2)"},
                  {"pairs", {d}, "((\"a\", 1), (\"b\", 2))"},
                  {"pairs", {d, integer(1)}, "error: unexpected argument"},
              });
    // The methods worked on copies.
    EXPECT_EQ(repr_value(d).str(), "(a: 1, b: 2)");
}

// Constructors are reached through their own records and not by a name in a method scope, so this
// test has its own table and loop in place of `run_table`.
TEST(ArrayMethodCalls, ConstructorsConvertCollections) {
    const uint32_t components[] = {1, 2, 3};
    Scope bindings;
    // `z` is defined before `a` on purpose: the expected `(z: 1, a: "x")` would differ if the
    // bindings came out sorted by name.
    bindings.define("z", integer(1));
    bindings.define("a", str("x"));
    // The scope is moved into the module, so `bindings` must not be used after this.
    Value module(module_new_from_scope(std::move(bindings)));
    // Holds the record by reference, so the record must outlive the table.
    struct Row {
        const NativeFuncRecord& record;
        std::vector<Arg> args;
        std::string expected;
    };
    // Bytes become integers from 0 to 255, so `\xff` gives 255 and not -1. The array constructor
    // returns an array's items as they are, whereas the dictionary constructor accepts a module
    // and refuses a dictionary.
    const Row rows[] = {
        {array_constructor_record(), {Value(bytes_from_string(""))}, "()"},
        {array_constructor_record(), {Value(bytes_from_string("\x01\xff"))}, "(1, 255)"},
        {array_constructor_record(), {Value(version_from_components(components))}, "(1, 2, 3)"},
        {array_constructor_record(), {ints({4, 5})}, "(4, 5)"},
        {array_constructor_record(),
         {integer(5)},
         "error: expected array, bytes, or version, found integer"},
        {array_constructor_record(), {ints({}), integer(1)}, "error: unexpected argument"},
        // A module's bindings in the order of its scope.
        {dictionary_constructor_record(), {module}, "(z: 1, a: \"x\")"},
        {dictionary_constructor_record(),
         {dict({{"a", integer(1)}})},
         "error: expected module, found dictionary"},
    };
    for (const Row& row : rows) {
        Harness harness;
        // The record's own name labels a failure, which tells the two constructors apart.
        EXPECT_EQ(outcome(harness.call(row.record, row.args)), row.expected) << row.record.name;
    }
}
