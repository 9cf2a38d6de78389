/*
 * Exercises function calls from argument list to result: small native entries turn what they
 * receive into text or a number, and a Harness calls them directly, through `with`, through a
 * closure routine or through a type's constructor. The tests then compare that result or the first
 * error, which shows the order of arguments, the span that was passed on and the moment leftovers
 * are refused. Later tests look functions and members up in scopes, compare and hash `with`
 * functions, and ask function_where without a call. Each test that calls something makes its own
 * Harness, while the timing record is shared and needs care.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "call_support.hpp"
#include "element_test_elements.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/foundations.hpp"
#include "quorel/foundations/func_scope.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/type_function.hpp"
#include "quorel/foundations/type_scopes.hpp"
#include "quorel/foundations/value_compare.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel {

// Defined beside the `with` method; declared where selectors are built.
DiagResult<std::pair<const ElementRecord*, std::vector<std::pair<FieldId, Value>>>> function_where(
    Arguments& args);

namespace {

using testing::call_args;
using testing::first_error;
using testing::Harness;
using testing::kCallSpan;
using testing::named;
using testing::native;
using testing::pos;

// "1,2;x=3": the integers it was given, then the named x.
DiagResult<Value> probe_entry(PassContext&, const Context&, Arguments& args) {
    // Both takes remove what they match from args, so whatever is still there afterwards is
    // refused by the check that follows a native entry. A named y, for instance, is not asked for
    // here and ends as "unexpected argument: y".
    auto values = QTRY(take_all_positional<ExactKind<int64_t>>(args));
    // When x is present twice, the later one wins and neither is left over: stored x=1 with given
    // x=2 yields ";x=2" and no error.
    auto x = QTRY(take_named<ExactKind<int64_t>>(args, "x"));
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i)
        out += (i ? "," : "") + std::to_string(values[i]);
    // An absent x adds nothing, and the semicolon is written even when no integers came before it,
    // so x=2 alone reads ";x=2".
    if (x) out += ";x=" + std::to_string(*x);
    return Value(SharedString(out));
}
// A Function is built from the address of its record, so the record has to outlive it; at
// namespace scope it lives for the whole program.
constexpr NativeFuncRecord probe{.name = "probe", .title = "Probe", .call = &probe_entry};

// The span of the list it was called with; leaves the items for the check.
DiagResult<Value> span_entry(PassContext&, const Context&, Arguments& args) {
    // The bits go out as int64_t because that is the integer kind a Value holds; the tests cast
    // the expected span the same way before comparing.
    return Value(static_cast<int64_t>(args.span.bits));
}
constexpr NativeFuncRecord span_probe{.name = "span", .call = &span_entry};

// Takes nothing from args, so a call with an argument has both this error and a leftover to
// report, and a test can see which one comes out.
DiagResult<Value> failing_entry(PassContext&, const Context&, Arguments& args) {
    return error_at_span(args.span, SharedString("inner failure"));
}
constexpr NativeFuncRecord failing{.name = "failing", .call = &failing_entry};

// Wraps f by calling the `with` record itself, not by building the representation by hand, so the
// tests cover argument handling of `with` too. The items in args become the stored ones.
Function with(Harness& pass, Function f, std::vector<testing::Arg> args) {
    // `with` reads its first positional argument as self, so the function has to stand before the
    // items to store. args is a copy, which leaves the caller's list as it was.
    args.insert(args.begin(), pos(Value(std::move(f))));
    auto result = pass.call(native(function_with_record()), std::move(args));
    EXPECT_TRUE(result) << first_error(result);
    return result->get<Function>();
}

// Folds success and failure into one string so that table rows need a single comparison. The
// "error: " prefix keeps a failure from matching the text of a successful probe. The function
// called must return a string.
std::string text_of(const DiagResult<Value>& result) {
    if (!result) return "error: " + first_error(result);
    return result->get<SharedString>().str();
}

TEST(CallFunction, WithPutsStoredArgumentsFirst) {
    Harness pass;
    Function f = native(probe);
    struct Case {
        std::vector<testing::Arg> stored;
        std::vector<testing::Arg> given;
        std::string expected;
    };
    // Rows cover a positional order, a repeated name, a stored name mixed with a given positional,
    // and an empty stored list. In the third, stored x=1 and given 5 print as "5;x=1", because the
    // probe writes integers first whatever the list order.
    const Case cases[] = {
        {{pos(Value(int64_t{1}))}, {pos(Value(int64_t{2}))}, "1,2"},
        {{named("x", Value(int64_t{1}))}, {named("x", Value(int64_t{2}))}, ";x=2"},
        {{named("x", Value(int64_t{1}))}, {pos(Value(int64_t{5}))}, "5;x=1"},
        {{}, {pos(Value(int64_t{7}))}, "7"},
    };
    // Each row is judged twice against one expected text: through the wrapper, and by calling f
    // with both lists joined. A wrapper must be indistinguishable from the joined call.
    for (const Case& c : cases) {
        Function g = with(pass, f, c.stored);
        // Holds for the row with nothing stored as well: an empty `with` still makes a wrapper and
        // does not hand back the inner function.
        EXPECT_EQ(g.kind(), FunctionKind::with);
        EXPECT_EQ(text_of(pass.call(g, c.given)), c.expected);
        EXPECT_EQ(text_of(pass.call(f,
                                    [&] {
                                        // Stored items go first and the given ones behind them,
                                        // the order the wrapper has to produce. The row is const,
                                        // so the joined list is built in a copy.
                                        auto all = c.stored;
                                        all.insert(all.end(), c.given.begin(), c.given.end());
                                        return all;
                                    }())),
                  c.expected);
    }
}

TEST(CallFunction, NestedWithAppliesOuterLast) {
    Harness pass;
    // Each layer puts its items before what it receives. The outer one turns 3 into 2,3 and passes
    // that on, and the inner one puts 1 in front, giving 1,2,3.
    Function g =
        with(pass, with(pass, native(probe), {pos(Value(int64_t{1}))}), {pos(Value(int64_t{2}))});
    EXPECT_EQ(text_of(pass.call(g, {pos(Value(int64_t{3}))})), "1,2,3");
    // Reusable: the stored items are copied, not consumed.
    EXPECT_EQ(text_of(pass.call(g, {})), "1,2");
}

TEST(CallFunction, WithKeepsSelfSpanAndFillsDetachedCallSpan) {
    Harness pass;
    // A definition span of its own lets the returned bits tell whether the entry saw the place of
    // definition or the place of the call.
    const NodeSpan defined = NodeSpan::from_range(syntax::FileId{2}, 4, 9);
    Function f{FunctionRepr(&span_probe), defined};
    Function g = with(pass, f, {});
    // The wrapper takes the span of the function it wraps, not that of the `with` call that made
    // it.
    EXPECT_EQ(g.span.bits, defined.bits);
    // A detached call span would leave errors without a place, so the function's own span is
    // filled in. An attached one, such as the harness default kCallSpan, is passed through
    // unchanged.
    auto detached = pass.call(g, {}, NodeSpan::detached());
    ASSERT_TRUE(detached);
    EXPECT_EQ(detached->get<int64_t>(), static_cast<int64_t>(defined.bits));
    auto spanned = pass.call(g, {});
    ASSERT_TRUE(spanned);
    EXPECT_EQ(spanned->get<int64_t>(), static_cast<int64_t>(kCallSpan.bits));
}

TEST(CallFunction, ErrorsOfCalleeAndFinalCheck) {
    Harness pass;
    struct Case {
        Function function;
        std::vector<testing::Arg> args;
        std::string message;
    };
    // Where `with` is the callee, its first positional is self. An empty list is therefore a
    // missing argument, and an integer in that place fails as a wrong type before anything is
    // wrapped.
    const Case cases[] = {
        // Leftovers are refused after a native entry.
        {native(span_probe), {pos(Value(int64_t{1}))}, "unexpected argument"},
        {native(probe), {named("y", Value(int64_t{1}))}, "unexpected argument: y"},
        // The callee's own error comes back unchanged, before any check.
        {native(failing), {named("y", Value(int64_t{1}))}, "inner failure"},
        // `with` without a function to wrap.
        {native(function_with_record()), {}, "missing argument: self"},
        {native(function_with_record()),
         {pos(Value(int64_t{1}))},
         "expected function, found integer"},
        // The plugin kind: bytes are checked before the plugin runs.
        {Function{FunctionRepr(Rc<PluginFunction>::make())},
         {pos(Value(int64_t{1}))},
         "expected bytes, found integer"},
    };
    for (const Case& c : cases) EXPECT_EQ(first_error(pass.call(c.function, c.args)), c.message);
}

TEST(CallFunction, PluginReportsEveryNonBytesArgument) {
    Harness pass;
    // Arguments 0 and 2 are not bytes and argument 1 is an empty byte string, which is accepted.
    // Both bad ones are reported in one go, each at its own span, so the check must run through
    // the whole list and not stop at the first error.
    auto result = pass.call(
        Function{FunctionRepr(Rc<PluginFunction>::make())},
        {pos(Value(int64_t{1})), pos(Value(bytes_from_vector({}))), pos(Value(SharedString("a")))});
    ASSERT_FALSE(result);
    ASSERT_EQ(result.error().size(), 2u);
    EXPECT_EQ(result.error()[0].span.bits, testing::arg_span(0).bits);
    EXPECT_EQ(result.error()[1].span.bits, testing::arg_span(2).bits);
}

TEST(CallFunction, ElementFunctionsConstructAndFinish) {
    Harness pass;
    // An element record serves as a function in its own right: calling it constructs the element
    // and returns it as content.
    Function heading{FunctionRepr(&testing::SampleElem::record())};
    auto made = pass.call(heading, {pos(Value(Content()))});
    ASSERT_TRUE(made) << first_error(made);
    EXPECT_TRUE(made->is<Content>());
    // The content is passed again so that the unknown name is the one thing wrong. It shows that
    // leftovers are refused for element functions just as for native ones.
    EXPECT_EQ(first_error(pass.call(heading, {pos(Value(Content())), named("bogus", Value(true))})),
              "unexpected argument: bogus");
}

// Answers with the number of items it was handed and takes none of them, so a missing or an
// already consumed argument would change the result.
DiagResult<Value> closure_routine(const Function&, const Closure&, PassContext&, const Context&,
                                  Arguments args) {
    return Value(static_cast<int64_t>(args.items().size()));
}

TEST(CallFunction, ClosuresGoThroughTheRoutineWithAllArguments) {
    Harness pass;
    // Calls of closures are dispatched through this entry of the harness's routines, so it has to
    // be set before the call. The empty closure below is never evaluated, since the routine
    // ignores it.
    pass.routines.eval_closure = &closure_routine;
    Function closure{FunctionRepr(Rc<Closure>::make())};
    auto result = pass.call(closure, {pos(Value(int64_t{1})), named("z", Value(int64_t{2}))});
    ASSERT_TRUE(result);
    // No final check: the closure binds what it is given.
    EXPECT_EQ(result->get<int64_t>(), 2);
}

TEST(CallFunction, TimingRecordsOneRegionPerCall) {
    Harness pass;
    Function g = with(pass, native(probe), {pos(Value(int64_t{1}))});
    // The record is shared by the whole process and may already hold events, so the loop below
    // starts at the length it had before the call.
    const std::size_t before = timing_record().size();
    // Timing is switched on after g was built, otherwise the call that made the wrapper would add
    // its own region.
    set_timing_enabled(true);
    auto result = pass.call(g, {});
    // Switched off before the assertion, because a failing ASSERT leaves the test at once and
    // would keep timing on for the tests that follow.
    set_timing_enabled(false);
    ASSERT_TRUE(result);
    std::vector<TimedEventKind> kinds;
    const auto events = timing_record();
    for (std::size_t i = before; i < events.size(); ++i)
        if (events[i].name == "func call") kinds.push_back(events[i].event_kind);
    // The wrapper and the inner probe each open a region, and the inner one lies inside the outer.
    // Two calls in sequence would give Start, End, Start, End instead.
    EXPECT_EQ(kinds, (std::vector<TimedEventKind>{TimedEventKind::Start, TimedEventKind::Start,
                                                  TimedEventKind::End, TimedEventKind::End}));
}

TEST(TypeFunction, CalledThroughItsRecord) {
    Harness pass;
    Function type = native(type_function_record());
    auto result = pass.call(type, {pos(Value(int64_t{12}))});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->get<Type>().name(), "int");
    EXPECT_EQ(first_error(pass.call(type, {})), "missing argument: value");
    // The value 1.0 is taken without trouble, so the error comes from the leftover x.
    EXPECT_EQ(first_error(pass.call(type, {pos(Value(1.0)), named("x", Value(int64_t{2}))})),
              "unexpected argument: x");
}

TEST(FunctionScope, UnwrapsWithAndKnowsEachKind) {
    Harness pass;
    // The members belong to assert, but the lookup starts from a `with` around it, so the wrapper
    // has to be peeled off first. The two entries are read in the order they were defined.
    const Scope* of_assert = function_scope(with(pass, native(assert_record()), {}));
    ASSERT_NE(of_assert, nullptr);
    ASSERT_EQ(of_assert->size(), 2u);
    EXPECT_EQ(of_assert->entries()[0].name.view(), "eq");
    EXPECT_EQ(of_assert->entries()[1].name.view(), "ne");

    // A native function without members has an empty scope, not a null one. Null is kept for
    // closures and plugin functions, which have no scope at all.
    const Scope* of_probe = function_scope(native(probe));
    ASSERT_NE(of_probe, nullptr);
    EXPECT_EQ(of_probe->size(), 0u);

    const ElementRecord& heading = testing::SampleElem::record();
    // Compares addresses: the element's own scope must be returned, not an equal copy.
    EXPECT_EQ(function_scope(Function{FunctionRepr(&heading)}), &element_scope(heading));
    EXPECT_EQ(function_scope(Function{FunctionRepr(Rc<Closure>::make())}), nullptr);
    EXPECT_EQ(function_scope(Function{FunctionRepr(Rc<PluginFunction>::make())}), nullptr);
}

TEST(ValueScope, ModulesTypesAndFunctionsOnly) {
    Scope members;
    members.define("answer", Value(int64_t{42}));
    Value module(module_new_from_scope(members));
    ASSERT_NE(value_scope(module), nullptr);
    EXPECT_NE(value_scope(module)->get("answer"), nullptr);

    EXPECT_EQ(value_scope(Value(int64_t{1})), nullptr);
    // A function value is looked up through its own scope, so a closure gives null here just as it
    // does in function_scope.
    EXPECT_EQ(value_scope(Value(Function{FunctionRepr(Rc<Closure>::make())})), nullptr);

    // The value is the type `function`, not a function, so the lookup yields the members shared by
    // that type, such as `with`.
    const Scope* of_function_type = value_scope(Value(Type(NativeTypeId::function)));
    ASSERT_NE(of_function_type, nullptr);
    EXPECT_NE(of_function_type->get("with"), nullptr);
    const Scope* of_array_type = value_scope(Value(Type(NativeTypeId::array)));
    ASSERT_NE(of_array_type, nullptr);
    EXPECT_NE(of_array_type->get("map"), nullptr);
    EXPECT_EQ(&type_scope(Type(NativeTypeId::array)), of_array_type);
    // type_scope returns a reference, so a type without members answers with an empty scope where
    // value_scope could answer null.
    EXPECT_EQ(type_scope(Type(NativeTypeId::none)).size(), 0u);
}

TEST(WithFunctions, HashByInnerFunctionAndStoredArguments) {
    Harness pass;
    // a and b come from separate `with` calls and share no list, so equal hashes mean that the
    // contents are hashed and not the identity of the wrapper.
    Function a = with(pass, native(probe), {pos(Value(int64_t{1}))});
    Function b = with(pass, native(probe), {pos(Value(int64_t{1}))});
    Function c = with(pass, native(probe), {pos(Value(int64_t{2}))});
    EXPECT_EQ(hash128_value(Value(a)), hash128_value(Value(b)));
    EXPECT_NE(hash128_value(Value(a)), hash128_value(Value(c)));
}

TEST(WithFunctions, EqualByInnerFunctionAndStoredArguments) {
    Harness pass;
    auto probe_with = [&](std::vector<testing::Arg> args) {
        return Value(with(pass, native(probe), std::move(args)));
    };
    const Value one = probe_with({pos(Value(int64_t{1})), named("x", Value(int64_t{3}))});
    struct Case {
        Value other;
        bool equal;
        const char* what;
    };
    // Stored items are compared as values, so 1.0 matches 1 although the kinds differ. The last
    // row stores the same list around another record, which shows that the inner function counts
    // as well.
    const Case cases[] = {
        {one, true, "itself"},
        {probe_with({pos(Value(int64_t{1})), named("x", Value(int64_t{3}))}), true, "same list"},
        {probe_with({pos(Value(1.0)), named("x", Value(int64_t{3}))}), true, "equal values"},
        {probe_with({pos(Value(int64_t{2})), named("x", Value(int64_t{3}))}), false, "other value"},
        {probe_with({pos(Value(int64_t{1}))}), false, "fewer items"},
        {Value(with(pass, native(function_with_record()),
                    {pos(Value(int64_t{1})), named("x", Value(int64_t{3}))})),
         false, "other inner function"},
    };
    for (const Case& c : cases) EXPECT_EQ(values_equal(one, c.other), c.equal) << c.what;
}

// Each type with a constructor or members reaches them through its type value.
TEST(TypeRegistry, ConstructorsAndScopesOfEveryType) {
    struct Case {
        NativeTypeId id;
        const char* constructor;  // the record's name, or null for none
        const char* member;       // a member of the type's scope, or null for none
    };
    // A null constructor is a firm expectation: the lookup has to fail with its message. A null
    // member is weaker; it demands an empty scope just for ratio, relative and fraction and leaves
    // the scope of the other types unchecked.
    const Case cases[] = {
        {NativeTypeId::int_, "int", "signum"},
        {NativeTypeId::float_, "float", "is-nan"},
        {NativeTypeId::version, "version", "at"},
        {NativeTypeId::decimal, "decimal", nullptr},
        {NativeTypeId::datetime, "datetime", "today"},
        {NativeTypeId::duration, "duration", "seconds"},
        {NativeTypeId::symbol, "symbol", nullptr},
        {NativeTypeId::selector, "selector", "or"},
        {NativeTypeId::label, "label", nullptr},
        {NativeTypeId::type, "type", nullptr},
        {NativeTypeId::arguments, "arguments", "named"},
        {NativeTypeId::str, "str", nullptr},
        {NativeTypeId::bytes, "bytes", nullptr},
        {NativeTypeId::regex, "regex", nullptr},
        {NativeTypeId::color, nullptr, "rgb"},
        {NativeTypeId::length, nullptr, "to-absolute"},
        {NativeTypeId::angle, nullptr, "deg"},
        {NativeTypeId::ratio, nullptr, nullptr},
        {NativeTypeId::relative, nullptr, nullptr},
        {NativeTypeId::fraction, nullptr, nullptr},
        {NativeTypeId::alignment, nullptr, "axis"},
        {NativeTypeId::direction, nullptr, "from"},
        {NativeTypeId::function, nullptr, "where"},
        {NativeTypeId::array, "array", "map"},
        {NativeTypeId::dictionary, "dictionary", "keys"},
    };
    for (const Case& c : cases) {
        const Type type(c.id);
        auto constructor = type_constructor(type);
        if (c.constructor) {
            ASSERT_TRUE(constructor.has_value()) << type.name();
            EXPECT_EQ(constructor->kind(), FunctionKind::native);
            EXPECT_EQ(std::get<0>(constructor->repr)->name, c.constructor);
        } else {
            ASSERT_FALSE(constructor.has_value()) << type.name();
            // The message uses the long name of the type, which can differ from the short one
            // printed when a row fails.
            EXPECT_EQ(constructor.error().view(),
                      "type " + std::string(type.long_name()) + " does not have a constructor");
        }
        const Scope& scope = type_scope(type);
        if (c.member) {
            EXPECT_NE(scope.get(c.member), nullptr) << type.name() << "." << c.member;
        } else if (c.id == NativeTypeId::ratio || c.id == NativeTypeId::relative ||
                   c.id == NativeTypeId::fraction) {
            EXPECT_EQ(scope.size(), 0u) << type.name();
        }
        // Built once: the same scope every time.
        EXPECT_EQ(&type_scope(type), &scope) << type.name();
    }
    // `where` follows `with` in the function type's scope.
    const auto& entries = type_scope(Type(NativeTypeId::function)).entries();
    // The exact size is part of the check, so another member in the function type's scope needs a
    // change here too.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name.str(), "with");
    EXPECT_EQ(entries[1].name.str(), "where");
}

TEST(TypeRegistry, ConstructorsAreCalledThroughTheirTypes) {
    Harness pass;
    // Results are compared in their printed form, which also shows their kind: the integer parsed
    // from "3" prints bare, while the string made from 12 prints with quotes. With base 16, 255
    // becomes "ff".
    const std::tuple<NativeTypeId, std::vector<testing::Arg>, std::string> cases[] = {
        {NativeTypeId::int_, {pos(Value(SharedString("3")))}, "3"},
        {NativeTypeId::float_, {pos(Value(int64_t{1}))}, "1.0"},
        {NativeTypeId::str, {pos(Value(int64_t{12}))}, "\"12\""},
        {NativeTypeId::str,
         {pos(Value(int64_t{255})), named("base", Value(int64_t{16}))},
         "\"ff\""},
        {NativeTypeId::version, {pos(Value(int64_t{1})), pos(Value(int64_t{2}))}, "version(1, 2)"},
        {NativeTypeId::arguments,
         {pos(Value(int64_t{1})), named("a", Value(int64_t{2}))},
         "arguments(1, a: 2)"},
    };
    for (const auto& [id, args, expected] : cases) {
        auto constructor = type_constructor(Type(id));
        ASSERT_TRUE(constructor.has_value()) << expected;
        auto result = pass.call(*constructor, args);
        ASSERT_TRUE(result.has_value()) << expected << ": " << first_error(result);
        EXPECT_EQ(repr_value(*result).str(), expected);
    }
}

TEST(FunctionWhere, ChecksBeforeASelectorIsBuilt) {
    Function heading{FunctionRepr(&testing::SampleElem::record())};
    {
        // Mixes named fields with a spare positional item to show which of them function_where
        // takes. Self is the first positional, as it is for `with`.
        Arguments args = call_args({pos(Value(heading)), named("level", Value(int64_t{2})),
                                    named("label", Value(int64_t{0})), pos(Value(int64_t{1}))});
        auto where = function_where(args);
        ASSERT_TRUE(where);
        EXPECT_EQ(where->first, &testing::SampleElem::record());
        ASSERT_EQ(where->second.size(), 2u);
        // Fields come back in the order of the argument list, under the ids the element record
        // gives them.
        EXPECT_EQ(where->second[0].first, *testing::SampleElem::record().field_id_by_name("level"));
        EXPECT_EQ(where->second[0].second.get<int64_t>(), 2);
        // `label` is returned under the id 255. Its value here is an integer and still passes, so
        // the kind of a label is not judged at this step.
        EXPECT_EQ(where->second[1].first, FieldId{255});
        // Named items are gone; the positional one is left for the final check.
        ASSERT_EQ(args.items().size(), 1u);
        EXPECT_FALSE(args.items()[0].name);
    }
    struct Case {
        Function self;
        std::string message;
    };
    // Every row passes the same named foo, so the two functions that are no elements are refused
    // for their kind before the field name matters.
    const Case cases[] = {
        {heading, "element `heading` does not have field `foo`"},
        {native(probe), "`where()` can only be called on element functions"},
        {Function{FunctionRepr(Rc<Closure>::make())},
         "`where()` can only be called on element functions"},
    };
    for (const Case& c : cases) {
        Arguments args = call_args({pos(Value(c.self)), named("foo", Value(int64_t{1}))});
        auto where = function_where(args);
        ASSERT_FALSE(where);
        EXPECT_EQ(where.error()[0].message.str(), c.message);
        // The error points at the whole call, not at the argument foo.
        EXPECT_EQ(where.error()[0].span.bits, kCallSpan.bits);
    }
}

}  // namespace
}  // namespace quorel
