/*
 * Calls the native entry points of the array and dictionary methods with hand-built argument
 * lists, and checks the tables that describe them. Values are wrapped by `pos` or `named` and
 * gathered by `args`; what comes back is compared as repr text, or by the message and span of the
 * first error. The later part turns a method's record into one line of text through `signature`
 * and `input_text`, so a whole parameter list is checked against a short string.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "quorel/foundations/array_methods.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/repr.hpp"

using namespace quorel;

namespace {

// The two spans differ in their low bits alone, so a test can tell an error placed at the argument
// list from one placed at a named argument.
constexpr NodeSpan kList = NodeSpan{(uint64_t{5} << 48) | 1};
constexpr NodeSpan kStep = NodeSpan{(uint64_t{5} << 48) | 2};

// No name marks the item as positional. Its spans equal the list's own span, so an error at a
// positional item looks the same as one at the list.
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
    // Counted from zero, `all` is entry 21 in the scope order above; a method added before it
    // moves this index.
    EXPECT_EQ(array_method_records()[21].title, "All");
}

TEST(ArrayMethods, ReprFunction) {
    // The function returns a string, and printing that string with `repr_value` adds the outer
    // quotes around (1,).
    EXPECT_EQ(repr_value(native_repr(args({pos(ints({1}))})).value()).view(), "\"(1,)\"");
    EXPECT_EQ(native_repr(args({})).error()[0].message.view(), "missing argument: value");
    auto named_value = native_repr(args({named("value", i(1))}));
    EXPECT_EQ(named_value.error()[0].message.view(), "the argument `value` is positional");
    EXPECT_EQ(native_repr(args({pos(i(1)), pos(i(2))})).error()[0].message.view(),
              "unexpected argument");
}

TEST(ArrayMethods, RangeReadsItsArguments) {
    // A lone positional argument is the end, and the start falls back to 0. With two, the first is
    // the start: 5 down to 2 by -1 gives 5, 4, 3, since the end is left out.
    EXPECT_EQ(repr_value(native_array_range(args({pos(i(3))})).value()).view(), "(0, 1, 2)");
    EXPECT_EQ(
        repr_value(native_array_range(args({pos(i(5)), pos(i(2)), named("step", i(-1))})).value())
            .view(),
        "(5, 4, 3)");
    auto zero = native_array_range(args({pos(i(3)), named("step", i(0))}));
    EXPECT_EQ(zero.error()[0].message.view(), "number must not be zero");
    // The error has to point at the `step` argument itself, which is why `named` carries a span of
    // its own.
    EXPECT_EQ(zero.error()[0].span.bits, kStep.bits);
    EXPECT_EQ(native_array_range(args({})).error()[0].message.view(), "missing argument: end");
    EXPECT_EQ(native_array_range(args({pos(i(1)), pos(i(2)), pos(i(3))})).error()[0].message.view(),
              "unexpected argument");
    // The distance between the two limits is 2^64 - 1, more than int64_t can hold, and the refusal
    // is placed at the list.
    auto huge = native_array_range(args({pos(i(INT64_MIN)), pos(i(INT64_MAX))}));
    EXPECT_EQ(huge.error()[0].span.bits, kList.bits);
}

TEST(ArrayMethods, InsertAndAtThroughTheirRecords) {
    Value a = ints({1, 2});
    auto bad = native_array_insert(args({pos(a), pos(i(5)), pos(i(0))}));
    EXPECT_EQ(bad.error()[0].message.view(), "array index out of bounds (index: 5, len: 2)");
    EXPECT_TRUE(native_array_insert(args({pos(a), pos(i(0)), pos(i(0))})).value().is<NoneValue>());
    // The successful insert above changed the copy held by its argument list; `a` still has two
    // items.
    EXPECT_EQ(repr_value(a).view(), "(1, 2)");
    // -1 counts from the back: 2 - 1 = 1, the second item. Index 7 has no item, so the default is
    // returned instead of an error.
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
    // A default of none still counts as given, so it must be told apart from an absent default,
    // which is an error.
    EXPECT_TRUE(native_dictionary_at(args({pos(dv), pos(Value(SharedString("x"))),
                                           named("default", Value(NoneValue{}))}))
                    .value()
                    .is<NoneValue>());
    // `default` is taken by name: a third positional argument fails even though the key exists.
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

namespace {

std::string input_text(const AcceptedInput& input) {
    switch (input.kind()) {
        case AcceptedInput::Kind::Any:
            return "any";
        case AcceptedInput::Kind::Type:
            return std::string(input.type().name);
        case AcceptedInput::Kind::Value:
            return repr_value(input.value()).str();
        // Entries go through this function again, so a union inside a union is written flat, as in
        // "array or bytes or version".
        case AcceptedInput::Kind::Union: {
            std::string out;
            for (const auto& entry : input.entries())
                out += (out.empty() ? "" : " or ") + input_text(entry);
            return out;
        }
    }
    return "?";
}

// "name: input pos|named [var] [req] [= default]; ... -> result", with the
// receiver left out once it has been checked.
std::string signature(const NativeFuncRecord& record, std::string_view receiver) {
    // EXPECT is used because ASSERT needs a function returning void. The test goes on after a
    // failure, so the next check returns before a null function is called.
    EXPECT_NE(record.params, nullptr) << record.name;
    EXPECT_NE(record.returns, nullptr) << record.name;
    if (!record.params || !record.returns) return "";
    std::string out;
    for (const ParameterInfo& p : record.params()) {
        if (p.name == "self") {
            // Comparing addresses works because `params` hands out the same list on each call; a
            // `self` anywhere but in front fails.
            EXPECT_EQ(&p, &record.params().front()) << record.name;
            EXPECT_EQ(input_text(p.input), receiver) << record.name;
            EXPECT_TRUE(p.positional && p.required && !p.named && p.docs.empty()) << record.name;
            continue;
        }
        EXPECT_FALSE(p.docs.empty()) << record.name << " " << p.name;
        EXPECT_FALSE(p.settable) << record.name;
        if (!out.empty()) out += "; ";
        out += std::string(p.name) + ": " + input_text(p.input);
        if (p.positional) out += " pos";
        if (p.named) out += " named";
        if (p.variadic) out += " var";
        if (p.required) out += " req";
        // `default_value` is a function that may be unset, so it is tested before the call. An
        // optional parameter without one shows neither "req" nor "=", as in "default: any named".
        if (p.default_value) out += " = " + repr_value(p.default_value()).str();
    }
    EXPECT_FALSE(record.contextual) << record.name;
    EXPECT_TRUE(record.keywords.empty()) << record.name;
    // With no parameter besides the receiver `out` is empty, so the text begins with a space, as
    // in " -> int".
    return out + " -> " + input_text(record.returns());
}

// Returns a reference into the records behind the span, so they must outlive its use. An unknown
// name throws, which fails the test and names the missing record.
const NativeFuncRecord& record_named(std::span<const NativeFuncRecord> records,
                                     std::string_view name) {
    for (const NativeFuncRecord& record : records)
        if (record.name == name) return record;
    throw std::runtime_error("no record " + std::string(name));
}

}  // namespace

TEST(ArrayMethods, ParameterListsAndResults) {
    const std::pair<const char*, const char*> array_cases[] = {
        {"len", " -> int"},
        {"first", "default: any named -> any"},
        {"last", "default: any named -> any"},
        {"at", "index: int pos req; default: any named -> any"},
        {"push", "value: any pos req -> none"},
        {"pop", " -> any"},
        {"insert", "index: int pos req; value: any pos req -> none"},
        {"remove", "index: int pos req; default: any named -> any"},
        {"slice", "start: int pos req; end: int or none pos = none; count: int named -> array"},
        {"contains", "value: any pos req -> bool"},
        {"find", "searcher: function pos req -> any or none"},
        {"position", "searcher: function pos req -> int or none"},
        {"range", "start: int pos = 0; end: int pos req; step: int named = 1 -> array"},
        {"filter", "test: function pos req -> array"},
        {"map", "mapper: function pos req -> array"},
        {"enumerate", "start: int named = 0 -> array"},
        {"zip", "exact: bool named = false; others: array pos var req -> array"},
        {"fold", "init: any pos req; folder: function pos req -> any"},
        {"sum", "default: any named -> any"},
        {"product", "default: any named -> any"},
        {"any", "test: function pos req -> bool"},
        {"all", "test: function pos req -> bool"},
        {"flatten", " -> array"},
        {"rev", " -> array"},
        {"split", "at: any pos req -> array"},
        {"join",
         "separator: any or none pos = none; last: any named; default: any or none named = none "
         "-> any"},
        {"intersperse", "separator: any pos req -> array"},
        {"chunks", "chunk-size: int pos req; exact: bool named = false -> array"},
        {"windows", "window-size: int pos req -> array"},
        {"sorted", "key: function named; by: function named -> array"},
        {"dedup", "key: function named -> array"},
        {"to-dict", " -> dictionary"},
        {"reduce", "reducer: function pos req -> any"},
    };
    // The loop looks up names from the table, so a record absent from the table would go unnoticed
    // without this comparison of sizes.
    ASSERT_EQ(std::size(array_cases), array_method_records().size());
    for (const auto& [name, want] : array_cases)
        EXPECT_EQ(signature(record_named(array_method_records(), name), "array"), want) << name;

    const std::pair<const char*, const char*> dictionary_cases[] = {
        {"len", " -> int"},
        {"at", "key: str pos req; default: any named -> any"},
        {"insert", "key: str pos req; value: any pos req -> none"},
        {"remove", "key: str pos req; default: any named -> any"},
        {"keys", " -> array"},
        {"values", " -> array"},
        {"pairs", " -> array"},
    };
    ASSERT_EQ(std::size(dictionary_cases), dictionary_method_records().size());
    for (const auto& [name, want] : dictionary_cases)
        EXPECT_EQ(signature(record_named(dictionary_method_records(), name), "dictionary"), want)
            << name;

    // These are free functions with no `self`, so the receiver text is empty and unused.
    EXPECT_EQ(signature(repr_func_record(), ""), "value: any pos req -> str");
    EXPECT_EQ(signature(array_constructor_record(), ""),
              "value: array or bytes or version pos req -> array");
    EXPECT_EQ(signature(dictionary_constructor_record(), ""),
              "value: module pos req -> dictionary");

    // Documentation texts keep their line breaks.
    EXPECT_EQ(record_named(array_method_records(), "at").params()[1].docs,
              "The index at which to retrieve the item. If negative, indexes from\nthe back.");
    // Built once: every call hands out the same list.
    const auto& at = record_named(array_method_records(), "at");
    // `signature` depends on this when it compares the address of `self` with the front of a
    // second `params` call.
    EXPECT_EQ(&at.params(), &at.params());
}
