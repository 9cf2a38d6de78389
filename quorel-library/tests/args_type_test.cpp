/*
 * Checks an argument list used as a value of its own: looking up by index or name, splitting into
 * positional and named parts, comparing, printing and joining. The plain functions are tested
 * first on lists made by `list`, with printing and comparing of values passed in as callbacks that
 * know little more than integers. The last test drives the method entries, which expect the
 * captured list as the first item of another argument list and read their own parameters after it.
 */
#include "quorel/foundations/args_type.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/repr.hpp"

namespace quorel {
namespace {

NodeSpan span_at(std::size_t k) {
    return NodeSpan::from_range(syntax::FileId{2}, 10 * k, 10 * k + 1);
}
// Distinct from `span_at(k)` for k below 50; the tests use indexes up to 30.
const NodeSpan kCallSpan = NodeSpan::from_range(syntax::FileId{2}, 500, 501);

struct Arg {
    std::optional<SharedString> name;
    Value value;
};
Arg pos(int64_t v) {
    return {std::nullopt, Value(v)};
}
Arg named(std::string_view name, int64_t v) {
    return {SharedString(name), Value(v)};
}
// An item's whole span and its value span are the same here, so these tests cannot tell which of
// the two a diagnostic used.
Arguments list(std::vector<Arg> args, NodeSpan span = kCallSpan) {
    SharedVector<ArgumentItem> items;
    for (std::size_t k = 0; k < args.size(); ++k)
        items.push_back({args[k].name, args[k].value, span_at(k), span_at(k)});
    return Arguments::from_items(span, std::move(items));
}

// Integers only: enough to watch the list's own rules.
SharedString repr_int(const Value& v) {
    if (const auto* i = v.get_if<int64_t>()) return SharedString(std::to_string(*i));
    if (v.is<NoneValue>()) return SharedString("none");
    // Marks a value these tests do not expect to print, so that it shows up in a failed
    // comparison.
    return SharedString("?");
}
bool ints_equal(const Value& a, const Value& b) {
    // Anything other than two integers counts as different, even none against none.
    return a.is<int64_t>() && b.is<int64_t>() && a.get<int64_t>() == b.get<int64_t>();
}
std::string shown(const Arguments& args) {
    return repr_arguments(args, repr_int);
}

TEST(ArgumentsType, AtByIndexAndName) {
    auto args = list({pos(1), pos(2), named("a", 3)});
    // A set `error` means the lookup must fail. Otherwise `expected` gives the integer, and
    // leaving both unset means the result must be none.
    struct Case {
        ArgumentKey key;
        std::optional<Value> fallback;
        std::optional<int64_t> expected;
        const char* error;
    };
    // Indexes count positional items alone, so -1 is the 2 and not the named 3. With two of them,
    // -3 resolves to -1 and is out of range. The smallest int64_t cannot be negated without
    // overflow, so it checks that the lookup copes with it and still returns the fallback.
    const Case cases[] = {
        {int64_t{-1}, {}, 2, nullptr},
        {int64_t{0}, {}, 1, nullptr},
        {int64_t{-2}, {}, 1, nullptr},
        {SharedString("a"), {}, 3, nullptr},
        {int64_t{2}, {}, {}, "arguments do not contain key 2 and no default value was specified"},
        {int64_t{-3}, {}, {}, "arguments do not contain key -3 and no default value was specified"},
        {int64_t{std::numeric_limits<int64_t>::min()}, Value(int64_t{7}), 7, nullptr},
        {SharedString("b"), Value(NoneValue{}), {}, nullptr},
        {SharedString("b\"\n"),
         {},
         {},
         "arguments do not contain key \"b\\\"\\n\" and no default value was specified"},
    };
    for (const auto& c : cases) {
        auto result = arguments_at(args, c.key, c.fallback);
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().view(), c.error);
        } else if (c.expected) {
            EXPECT_EQ(result.value().get<int64_t>(), *c.expected);
        } else {
            EXPECT_TRUE(result.value().is<NoneValue>());
        }
    }
    auto twice = list({named("a", 1), named("a", 2)});
    // Of two items with one name, the later wins.
    EXPECT_EQ(arguments_at(twice, SharedString("a"), {}).value().get<int64_t>(), 2);
}

TEST(ArgumentsType, PositionalAndNamedValues) {
    auto args = list({named("a", 1), pos(9), named("b", 2), named("a", 3)});
    auto positional = positional_values(args);
    ASSERT_EQ(positional.items().size(), 1u);
    EXPECT_EQ(positional.items()[0].get<int64_t>(), 9);
    auto by_name = named_values(args);
    // A repeated name keeps the place of its first occurrence but takes the value of its last: `a`
    // comes first and holds 3.
    ASSERT_EQ(by_name.size(), 2u);
    EXPECT_EQ(by_name[0].name, "a");
    EXPECT_EQ(by_name[0].value.get<int64_t>(), 3);
    EXPECT_EQ(by_name[1].name, "b");
    EXPECT_EQ(args.items().size(), 4u);  // reading never removes
}

// Equality ignores spans and the order of named items, but positional items must agree in order
// and number.
TEST(ArgumentsType, Equality) {
    EXPECT_TRUE(arguments_equal(list({pos(1), named("a", 2)}),
                                list({pos(1), named("a", 2)}, span_at(9)), ints_equal));
    EXPECT_TRUE(arguments_equal(list({named("a", 1), named("b", 2)}),
                                list({named("b", 2), named("a", 1)}), ints_equal));
    EXPECT_FALSE(arguments_equal(list({pos(1), pos(2)}), list({pos(2), pos(1)}), ints_equal));
    EXPECT_FALSE(arguments_equal(list({pos(1)}), list({pos(1), pos(1)}), ints_equal));
    EXPECT_FALSE(arguments_equal(list({named("a", 1)}), list({named("b", 1)}), ints_equal));
    // Overridden values do not count: `a: 5, a: 1` amounts to `a: 1`.
    EXPECT_TRUE(
        arguments_equal(list({named("a", 5), named("a", 1)}), list({named("a", 1)}), ints_equal));
}

TEST(ArgumentsType, Representation) {
    EXPECT_EQ(shown(list({})), "arguments()");
    EXPECT_EQ(shown(list({pos(1), named("fill", 2)})), "arguments(1, fill: 2)");
    // Enough items to force the form with one item per line, and to show that a long list is not
    // shortened.
    std::vector<Arg> many;
    for (int64_t i = 0; i < 45; ++i) many.push_back(pos(i));
    std::string all = shown(list(many));
    // The first 15 characters cover the opening, the line break, the indent and the first item
    // with its comma.
    EXPECT_EQ(all.substr(0, 15), "arguments(\n  0,");
    EXPECT_NE(all.find("\n  44,\n)"), std::string::npos);  // every item, no omission
}

TEST(ArgumentsType, Joining) {
    auto left_list = list({pos(1), named("a", 2), named("b", 3)});
    auto right_list = list({pos(4), named("a", 5)});
    Arguments kept_right = right_list;  // shared: its items are cloned, not taken
    auto joined = join_arguments(left_list, right_list);
    // The left `a: 2` is dropped rather than updated in place, since the right list also names
    // `a`. The surviving left items come first, then the right ones, so `a: 5` ends up last.
    EXPECT_EQ(shown(joined), "arguments(1, b: 3, 4, a: 5)");
    // The result stems from two lists, so it has no single place in a source.
    EXPECT_TRUE(joined.span.is_detached());
    EXPECT_EQ(shown(kept_right), "arguments(4, a: 5)");
    EXPECT_EQ(shown(join_arguments(list({named("a", 1), named("a", 2)}), list({named("a", 3)}))),
              "arguments(a: 3)");
}

TEST(ArgumentsType, MethodEntries) {
    // arguments(1, 2, a: 3) built by the constructor from a call's list.
    auto call = list({pos(1), pos(2), named("a", 3)});
    // The constructor moves the items out of the call, leaving nothing to be reported as surplus,
    // and keeps the call's span.
    Value captured = arguments_construct(call).value();
    EXPECT_TRUE(call.items().empty());
    EXPECT_EQ(captured.get<Arguments>().span, kCallSpan);
    EXPECT_EQ(shown(captured.get<Arguments>()), "arguments(1, 2, a: 3)");

    auto method_call = [&](std::vector<ArgumentItem> rest) {
        SharedVector<ArgumentItem> items;
        // The receiver is passed as the first positional item, ahead of the method's own
        // arguments.
        items.push_back({std::nullopt, captured, span_at(20), span_at(20)});
        for (auto& item : rest) items.push_back(item);
        return Arguments::from_items(span_at(30), std::move(items));
    };
    auto at2 = method_call({{std::nullopt, Value(int64_t{2}), span_at(21), span_at(21)}});
    auto missing = arguments_at_method(at2);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error()[0].message.view(),
              "arguments do not contain key 2 and no default value was specified");
    // A key of the right type that is not found is reported at the whole call, span 30. A key of
    // the wrong type, checked next, is reported at its own value, span 21.
    EXPECT_EQ(missing.error()[0].span, span_at(30));

    auto at_float = method_call({{std::nullopt, Value(1.5), span_at(21), span_at(21)}});
    auto wrong_key = arguments_at_method(at_float);
    ASSERT_FALSE(wrong_key);
    EXPECT_EQ(wrong_key.error()[0].message.view(), "expected integer or string, found float");
    EXPECT_EQ(wrong_key.error()[0].span, span_at(21));

    auto with_default =
        method_call({{std::nullopt, Value(SharedString("b")), span_at(21), span_at(21)},
                     {SharedString("default"), Value(int64_t{0}), span_at(22), span_at(22)}});
    // The default is the integer 0, so a result of 0 shows that `b` was missing and the named item
    // was read.
    EXPECT_EQ(arguments_at_method(with_default).value().get<int64_t>(), 0);

    auto pos_call = method_call({});
    auto values = arguments_pos(pos_call).value();
    ASSERT_EQ(values.get<Array>().items().size(), 2u);
    // The receiver in the call is another handle on `captured`, so taking it apart must not empty
    // the original.
    EXPECT_EQ(captured.get<Arguments>().items().size(), 3u);  // the captured list stays whole

    auto named_call = method_call({});
    auto by_name = arguments_named(named_call).value().get<Dictionary>();
    EXPECT_EQ(dictionary_len(by_name), 1u);
    EXPECT_EQ(repr_value(Value(by_name)).view(), "(a: 3)");

    auto not_arguments = Arguments::from_items(
        span_at(30),
        SharedVector<ArgumentItem>{{std::nullopt, Value(int64_t{1}), span_at(20), span_at(20)}});
    EXPECT_EQ(arguments_pos(not_arguments).error()[0].message.view(),
              "expected arguments, found integer");
    // `pos` has no parameters besides the receiver, so the extra 1 is left over and rejected.
    auto surplus = method_call({{std::nullopt, Value(int64_t{1}), span_at(21), span_at(21)}});
    EXPECT_EQ(arguments_pos(surplus).error()[0].message.view(), "unexpected argument");
}

}  // namespace
}  // namespace quorel
