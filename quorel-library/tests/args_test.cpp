/*
 * Exercises the readers that take typed values out of an argument list, and the functions that
 * build such lists or insert into them. A test builds a list with `list`, which gives item k spans
 * computed from k, runs one or more readers on it, and compares the value or diagnostic with what
 * `left` shows still in the list. Readers change the list they are given, so the order of calls
 * inside a test is part of what it checks. The `conversions` counter is shared by the whole
 * program and has to be reset before a test relies on it.
 */
#include "quorel/foundations//args.hpp"
#include "quorel/foundations/cast.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "quorel/foundations/args_casts.hpp"

namespace quorel {
namespace {

// Each argument gets spans of its own: the value at 10·k, the whole item at 10·k + 5.
NodeSpan value_span(std::size_t k) {
    return NodeSpan::from_range(syntax::FileId{1}, 10 * k, 10 * k + 1);
}
NodeSpan item_span(std::size_t k) {
    // Kept apart from the value's range so that a diagnostic pointing at the wrong one of the two
    // fails the comparison: for k = 2 the value is 20 to 21 and the item 25 to 26.
    return NodeSpan::from_range(syntax::FileId{1}, 10 * k + 5, 10 * k + 6);
}
// Stays distinct from the item spans as long as a list has at most 90 items; k = 90 would put a
// value span at 900 as well.
const NodeSpan kListSpan = NodeSpan::from_range(syntax::FileId{1}, 900, 901);

// An empty `name` makes the argument positional.
struct Arg {
    std::optional<SharedString> name;
    Value value;
};
Arg pos(Value value) {
    return {std::nullopt, std::move(value)};
}
Arg named(std::string_view name, Value value) {
    return {SharedString(name), std::move(value)};
}
// The index k counts named and positional items together, and the spans are fixed here. After
// earlier items are removed, `value_span(2)` still means the third item of the list as written.
Arguments list(std::vector<Arg> args) {
    SharedVector<ArgumentItem> items;
    for (std::size_t k = 0; k < args.size(); ++k)
        items.push_back({args[k].name, args[k].value, value_span(k), item_span(k)});
    return Arguments::from_items(kListSpan, std::move(items));
}

Value integer(int64_t v) {
    return Value(v);
}
Value points(double pt) {
    return Value(Length::pt(pt));
}
Value text(std::string_view s) {
    return Value(SharedString(s));
}

// What is left in the list, as "name:value" or "value" for integers and strings.
std::vector<std::string> left(const Arguments& args) {
    std::vector<std::string> out;
    for (const auto& item : args.items()) {
        // A value that is neither an integer nor a string adds nothing, so a named length would
        // show as just "size:".
        std::string shown = item.name ? item.name->str() + ":" : "";
        if (const auto* i = item.value.get_if<int64_t>()) shown += std::to_string(*i);
        if (const auto* s = item.value.get_if<SharedString>()) shown += s->str();
        out.push_back(shown);
    }
    return out;
}
using Strings = std::vector<std::string>;

// A native entry of one required positional parameter `x` (an integer).
DiagResult<int64_t> f(Arguments& args) {
    // A failed read returns at once and the leftovers are not looked at. That is why `f("s", 1)`
    // reports the cast of "s" but not the surplus 1.
    int64_t x = QTRY(expect_positional<ExactKind<int64_t>>(args, "x"));
    // Rejects what the reads above left behind. For `f(1, 2, 3)` the 1 is already gone, and the
    // first leftover, 2, is the one reported.
    QTRY(finish_arguments(std::move(args)));
    return x;
}

TEST(ArgumentReaders, NativeEntryReportsOnlyTheFirstFault) {
    struct Case {
        const char* call;
        std::vector<Arg> args;
        const char* message;
        NodeSpan span;
        Strings hints;
    };
    // The expected span depends on the kind of fault: a missing argument points at the list, a
    // failed cast at the value, and an unexpected or wrongly named argument at the whole item. In
    // `f(Fill: 1, 2)` the positional read passes over the named item and succeeds with 2, so
    // `Fill` is reported as a leftover.
    const Case cases[] = {
        {"f()", {}, "missing argument: x", kListSpan, {}},
        {"f(x: 1)",
         {named("x", integer(1))},
         "the argument `x` is positional",
         item_span(0),
         {"try removing `x:`"}},
        // Another name gets no positional hint.
        {"f(y: 1)", {named("y", integer(1))}, "missing argument: x", kListSpan, {}},
        {"f(1, 2, 3)",
         {pos(integer(1)), pos(integer(2)), pos(integer(3))},
         "unexpected argument",
         item_span(1),
         {}},
        {"f(1, a: 2, 3)",
         {pos(integer(1)), named("a", integer(2)), pos(integer(3))},
         "unexpected argument: a",
         item_span(1),
         {}},
        {"f(\"s\", 1)",
         {pos(text("s")), pos(integer(1))},
         "expected integer, found string",
         value_span(0),
         {}},
        {"f(Fill: 1, 2)",
         {named("Fill", integer(1)), pos(integer(2))},
         "unexpected argument: Fill",
         item_span(0),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        auto args = list(c.args);
        auto result = f(args);
        ASSERT_FALSE(result.has_value());
        // Asserted rather than expected, because the next line indexes the first error.
        ASSERT_EQ(result.error().size(), 1u);
        const Diagnostic& d = result.error()[0];
        EXPECT_EQ(d.message.view(), c.message);
        EXPECT_EQ(d.span, c.span);
        Strings hints;
        for (const auto& h : d.hints) hints.push_back(h.str());
        EXPECT_EQ(hints, c.hints);
    }
    // A named argument must be taken before `f` runs, since `f` ends by rejecting leftovers.
    // Taking `a` first leaves just the 7.
    auto ok = list({named("a", integer(5)), pos(integer(7))});
    EXPECT_EQ(take_named<AnyValue>(ok, "a").value()->get<int64_t>(), 5);
    EXPECT_EQ(f(ok).value(), 7);
}

// The item named `x` leads to the "is positional" message, but it is merely looked at: a failed
// read of this kind removes nothing.
TEST(ArgumentReaders, MissingPositionalLeavesTheListAlone) {
    auto args = list({named("x", integer(1))});
    auto result = expect_positional<ExactKind<int64_t>>(args, "x");
    ASSERT_FALSE(result);
    EXPECT_EQ(left(args), Strings{"x:1"});
}

TEST(ArgumentReaders, TakeNamedConsumesEveryOccurrenceAndTheLastWins) {
    auto args = list({named("size", points(1)), pos(integer(9)), named("size", points(2))});
    auto size = take_named<ExactKind<Length>>(args, "size");
    // Two layers are tested: the read succeeded, and the name was present. Absence is a success
    // holding an empty optional.
    ASSERT_TRUE(size && *size);
    EXPECT_EQ((*size)->abs, AbsoluteLength::pt(2.0));
    // Both `size` items are gone, including the overridden 1pt, while the positional 9 between
    // them is untouched.
    EXPECT_EQ(left(args), Strings{"9"});

    // The first failing item ends the read; later items of that name stay.
    auto failing = list({named("stroke", text("x")), named("stroke", points(2))});
    auto stroke = take_named<ExactKind<Length>>(failing, "stroke");
    ASSERT_FALSE(stroke);
    ASSERT_EQ(stroke.error().size(), 1u);
    EXPECT_EQ(stroke.error()[0].message.view(), "expected length, found string");
    EXPECT_EQ(stroke.error()[0].span, value_span(0));
    // Item 0 was removed before its cast failed, and the read stopped there, so the remaining
    // `stroke` is the valid 2pt one.
    ASSERT_EQ(failing.items().size(), 1u);
    EXPECT_EQ(*failing.items()[0].name, "stroke");

    // Failing last: everything of the name is gone.
    auto late = list({named("fill", points(1)), named("fill", integer(5))});
    // The first `fill` converts and the second does not. An earlier good value does not rescue the
    // read, and the error points at item 1.
    auto fill = take_named<ExactKind<Length>>(late, "fill");
    ASSERT_FALSE(fill);
    EXPECT_EQ(fill.error()[0].span, value_span(1));
    EXPECT_TRUE(late.items().empty());

    // Names are compared with case: `Size` does not answer a request for `size`, and it stays in
    // the list.
    auto absent = list({named("Size", points(1))});
    EXPECT_FALSE(take_named<ExactKind<Length>>(absent, "size").value().has_value());
    EXPECT_EQ(absent.items().size(), 1u);
}

TEST(ArgumentReaders, TakeAllPositionalCollectsEveryError) {
    // Positional items sit at indexes 0, 2, 3 and 5; the strings at 2 and 5 are the two that
    // cannot be cast.
    auto args = list({pos(integer(1)), named("a", integer(2)), pos(text("s")), pos(integer(3)),
                      named("b", integer(4)), pos(text("t"))});
    auto all = take_all_positional<ExactKind<int64_t>>(args);
    ASSERT_FALSE(all);
    ASSERT_EQ(all.error().size(), 2u);
    EXPECT_EQ(all.error()[0].span, value_span(2));
    EXPECT_EQ(all.error()[1].span, value_span(5));
    EXPECT_EQ(all.error()[1].message.view(), "expected integer, found string");
    // The integers 1 and 3 are consumed too, although the call as a whole failed and their values
    // are not returned.
    EXPECT_EQ(left(args), (Strings{"a:2", "b:4"}));

    auto fine = list({named("a", integer(1)), pos(integer(2)), pos(integer(3))});
    EXPECT_EQ(take_all_positional<ExactKind<int64_t>>(fine).value(), (std::vector<int64_t>{2, 3}));
    EXPECT_EQ(left(fine), Strings{"a:1"});
    auto none = list({named("a", integer(1))});
    EXPECT_TRUE(take_all_positional<ExactKind<int64_t>>(none).value().empty());
    EXPECT_EQ(left(none), Strings{"a:1"});
}

TEST(ArgumentReaders, AbsentDiffersFromGivenNoneAndAuto) {
    // With this target a none or auto is a real result, so it must not be confused with the empty
    // optional that stands for "nothing given".
    struct NoneOrAuto {  // a target that accepts none and auto itself
        using Output = Value;
        static bool can_cast(const Value& v) { return v.is<NoneValue>() || v.is<AutoValue>(); }
        static HintedMessageResult<Value> cast_from_value(Value v) { return v; }
    };
    auto only_named = list({named("a", integer(1))});
    // A second handle on the same item storage. If a reader that finds nothing still copied or
    // rewrote the items, the `ptr_eq` check below would fail.
    auto before = only_named.items();
    EXPECT_FALSE(take_positional<NoneOrAuto>(only_named).value().has_value());
    EXPECT_FALSE(find_positional<NoneOrAuto>(only_named).value().has_value());
    EXPECT_TRUE(ptr_eq(before, only_named.items()));  // nothing copied, nothing removed

    auto given = list({named("a", integer(1)), pos(Value(NoneValue{})), pos(Value(AutoValue{}))});
    auto first = take_positional<NoneOrAuto>(given).value();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->is<NoneValue>());
    // Asking for a name that is absent, between two positional reads, must not use up the auto
    // that the next read expects.
    auto second = take_named<NoneOrAuto>(given, "b").value();
    EXPECT_FALSE(second);
    EXPECT_TRUE(take_positional<NoneOrAuto>(given).value()->is<AutoValue>());

    // "none meaning no value": three outcomes.
    auto three = list({named("d", Value(NoneValue{})), named("e", integer(0))});
    // The outer optional says whether the name was given, the inner one whether its value was
    // something other than none. Thus `c` is empty outside, `d` is empty inside, and `e` holds 0.
    EXPECT_FALSE(take_named<AnyValueOrNone>(three, "c").value().has_value());
    auto given_none = take_named<AnyValueOrNone>(three, "d").value();
    ASSERT_TRUE(given_none);
    EXPECT_FALSE(given_none->has_value());
    EXPECT_TRUE(take_named<AnyValueOrNone>(three, "e").value()->has_value());
}

// Counts conversions, to show which items a reader converts.
int conversions = 0;
// The test looks at the type alone, while the cast also demands a value above zero. So 0 passes
// `can_cast` and then fails to convert, which separates the two stages.
struct CountedPositiveInt {
    using Output = int64_t;
    static bool can_cast(const Value& v) { return v.is<int64_t>(); }
    static HintedMessageResult<int64_t> cast_from_value(Value v) {
        // Counted before any check, so failed conversions are included.
        ++conversions;
        // Reached with a non-integer when a reader casts without asking `can_cast` first, as
        // `take_positional` does below.
        if (!v.is<int64_t>()) {
            const NativeTypeId accepted[] = {NativeTypeId::int_};
            return std::unexpected(describe_types_cast_error(accepted, v));
        }
        int64_t n = v.get<int64_t>();
        if (n <= 0) return std::unexpected(hinted_message_from_text("number must be positive"));
        return n;
    }
};

TEST(ArgumentReaders, FindPositionalSkipsWhatItCannotCastWithoutConverting) {
    conversions = 0;
    auto args = list({pos(text("body")), named("a", integer(1)), pos(integer(3)), pos(integer(4))});
    // "body" fails `can_cast` and is skipped, the named item is not considered, and 3 is the first
    // fit. The 4 is neither converted nor removed.
    EXPECT_EQ(find_positional<CountedPositiveInt>(args).value(), 3);
    EXPECT_EQ(conversions, 1);
    EXPECT_EQ(left(args), (Strings{"body", "a:1", "4"}));

    // take_positional takes the first positional item, whatever it is.
    auto wrong = take_positional<CountedPositiveInt>(args);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error()[0].message.view(), "expected integer, found string");
    EXPECT_EQ(wrong.error()[0].span, value_span(0));
    // "body" is consumed even though it could not be cast.
    EXPECT_EQ(left(args), (Strings{"a:1", "4"}));

    // Passing the test does not mean passing the cast.
    conversions = 0;
    auto zero = list({pos(text("x")), pos(integer(0))});
    auto failed = find_positional<CountedPositiveInt>(zero);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error()[0].message.view(), "number must be positive");
    EXPECT_EQ(failed.error()[0].span, value_span(1));
    // The search settles on 0 because its type fits, and the failed cast does not send it on to
    // other items. The 0 is removed, while the skipped "x" remains.
    EXPECT_EQ(left(zero), Strings{"x"});
    EXPECT_EQ(conversions, 1);

    auto no_fit = list({pos(text("x"))});
    auto items = no_fit.items();
    EXPECT_FALSE(find_positional<CountedPositiveInt>(no_fit).value().has_value());
    // With no fitting item the result is empty and the storage is the very same, not an equal
    // copy.
    EXPECT_TRUE(ptr_eq(items, no_fit.items()));
}

TEST(ArgumentReaders, ReadingASharedListLeavesTheOtherHolderWhole) {
    auto stored = list({pos(integer(1)), named("a", integer(2)), pos(integer(3))});
    // The copy may share its items with `stored`, so each removing read has to detach `call`
    // before it changes anything.
    Arguments call = stored;
    EXPECT_EQ(expect_positional<ExactKind<int64_t>>(call, "x").value(), 1);
    EXPECT_EQ(take_named<AnyValue>(call, "a").value()->get<int64_t>(), 2);
    EXPECT_EQ(take_all_positional<AnyValue>(call).value().size(), 1u);
    EXPECT_TRUE(call.items().empty());
    EXPECT_EQ(left(stored), (Strings{"1", "a:2", "3"}));
    // A shared list without positional items is still left whole.
    Arguments named_only = list({named("a", integer(2))});
    Arguments copy = named_only;
    EXPECT_TRUE(take_all_positional<AnyValue>(copy).value().empty());
    EXPECT_EQ(left(named_only), Strings{"a:2"});
}

TEST(ArgumentReaders, InlineKindsAndTheirHints) {
    auto decimal = Value(Decimal::from_i64(1));
    struct Case {
        const char* what;
        Value value;
        bool as_length;
        std::string message;
        Strings hints;
    };
    // A hint is built from the value itself, so 12 suggests 12pt and -3 suggests -3pt. The ratio
    // and string rows expect no hint at all.
    const Case cases[] = {
        {"int for length",
         integer(12),
         true,
         "expected length, found integer",
         {"a length needs a unit - did you mean 12pt?"}},
        {"negative int for length",
         integer(-3),
         true,
         "expected length, found integer",
         {"a length needs a unit - did you mean -3pt?"}},
        {"ratio for length", Value(Ratio::from(0.5)), true, "expected length, found ratio", {}},
        {"decimal for float",
         decimal,
         false,
         "expected float, found decimal",
         {"if loss of precision is acceptable, explicitly cast the decimal to a float with "
          "`float(value)`"}},
        {"string for float", text("1"), false, "expected float, found string", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto args = list({pos(c.value)});
        DiagnosticList errors;
        // The target type is a template argument and cannot be a table column, so a flag picks the
        // call. Each row has to be a failing one, because `error()` is read without a check.
        if (c.as_length) {
            errors = expect_positional<ExactKind<Length>>(args, "self").error();
        } else {
            errors = expect_positional<FloatOrInt>(args, "self").error();
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].message.view(), c.message);
        Strings hints;
        for (const auto& h : errors[0].hints) hints.push_back(h.str());
        EXPECT_EQ(hints, c.hints);
    }
    auto two = list({pos(integer(2)), pos(Value(2.5))});
    // The integer 2 is widened to 2.0. Each call consumes one item, so the second call sees 2.5.
    EXPECT_EQ(expect_positional<FloatOrInt>(two, "self").value(), 2.0);
    EXPECT_EQ(expect_positional<FloatOrInt>(two, "self").value(), 2.5);

    auto none = list({pos(Value(NoneValue{})), pos(Value(false))});
    EXPECT_TRUE(take_positional<NoneOnly>(none).value().has_value());
    // Called directly, the cast yields a bare message; there is no argument here that could supply
    // a span.
    EXPECT_EQ(cast_to_none(Value(false)).error()[0].view(), "expected none, found boolean");
    auto not_bool = list({pos(Value(NoneValue{}))});
    EXPECT_EQ(expect_positional<ExactKind<bool>>(not_bool, "condition").error()[0].message.view(),
              "expected boolean, found none");
}

TEST(ArgumentReaders, SpannedTargetsKeepTheValueSpan) {
    auto args = list({named("base", integer(16)), pos(text("ff"))});
    auto base = take_named<Spanned<ExactKind<int64_t>>>(args, "base").value();
    ASSERT_TRUE(base);
    EXPECT_EQ(base->value, 16);
    EXPECT_EQ(base->span, value_span(0));  // not the span that covers the name
    auto source = expect_positional<Spanned<AnyValue>>(args, "source").value();
    EXPECT_EQ(source.span, value_span(1));
}

TEST(ArgumentLists, InsertAndTakeCounts) {
    auto args = list({named("a", integer(1)), pos(integer(2))});
    // The position counts named items as well: 0 puts the value ahead of `a`, and 3 in the
    // resulting list of three appends it.
    insert_positional(args, 0, value_span(7), integer(0));
    EXPECT_EQ(left(args), (Strings{"0", "a:1", "2"}));
    // An inserted item was not written in the call, so as a whole it points at the list, and just
    // its value has the span passed in.
    EXPECT_EQ(args.items()[0].span, kListSpan);
    EXPECT_EQ(args.items()[0].value_span, value_span(7));
    insert_positional(args, 3, value_span(8), integer(3));
    EXPECT_EQ(left(args), (Strings{"0", "a:1", "2", "3"}));

    // Takes the first two positional items, 0 and 2, reaching past `a:1` between them.
    auto taken = take_positional_count(args, 2).value();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[1].value.get<int64_t>(), 2);
    EXPECT_EQ(taken[1].span, item_span(1));  // moved whole, spans and all
    EXPECT_EQ(left(args), (Strings{"a:1", "3"}));

    // One positional item is left where two are wanted. The 3 is removed before the shortage is
    // noticed.
    auto short_list = take_positional_count(args, 2);
    ASSERT_FALSE(short_list);
    EXPECT_EQ(short_list.error()[0].message.view(), "not enough arguments");
    EXPECT_EQ(short_list.error()[0].span, kListSpan);
    EXPECT_EQ(left(args), Strings{"a:1"});  // what was found is not put back
}

TEST(ArgumentLists, BuiltFromValues) {
    NodeSpan callee = value_span(3);
    auto empty = arguments_from_values(callee);
    EXPECT_TRUE(empty.items().empty());
    EXPECT_EQ(empty.span, callee);

    auto pair = arguments_from_values(callee, integer(1), text("b"));
    EXPECT_EQ(left(pair), (Strings{"1", "b"}));
    // Storage is reserved for exactly the number of values passed.
    EXPECT_EQ(pair.items().capacity(), 2u);
    for (const auto& item : pair.items()) {
        EXPECT_EQ(item.span, callee);
        EXPECT_EQ(item.value_span, callee);
    }

    // 2^63 is one more than the largest int64_t, so it becomes a float, which holds that power of
    // two exactly; 5 stays an integer. The maximum itself, checked next, must still be an integer.
    auto counts = arguments_from_counts(callee, uint64_t{1} << 63, 5);
    EXPECT_EQ(counts.items()[0].value.get<double>(), 9223372036854775808.0);
    EXPECT_EQ(counts.items()[1].value.get<int64_t>(), 5);
    auto largest = arguments_from_counts(callee, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(largest.items()[0].value.get<int64_t>(), std::numeric_limits<int64_t>::max());

    // A callee rejecting a built argument reports at the callee's span.
    auto rejected = arguments_from_values(callee, text("x"));
    // Built items carry the callee's span for their values too, so a failed cast has that place to
    // point at.
    EXPECT_EQ(f(rejected).error()[0].span, callee);
}

}  // namespace
}  // namespace quorel
