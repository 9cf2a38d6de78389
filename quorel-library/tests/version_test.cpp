/*
 * Exercises the version type the way scripts reach it, through native function records called with
 * argument lists, and directly through the comparison, field and display functions. A native call
 * gives either a value or a list of errors with a message and a span, and the tests check both
 * sides. Most tests walk a table of cases, comparing results as text so that one column can hold a
 * value or an error message.
 */
#include "quorel/foundations/version.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "call_support.hpp"
#include "quorel/foundations/repr.hpp"

namespace quorel {
namespace {

using namespace quorel::testing;

// The by-value vector lets tests write braced lists, with {} for a version that has no components.
Version version_of(std::vector<uint32_t> components) {
    return version_from_components(components);
}
Value array_of(std::vector<Value> items) {
    SharedVector<Value> storage;
    for (auto& item : items) storage.push_back(item);
    return Value(Array::from_items(std::move(storage)));
}

TEST(VersionConstructor, FlattensArguments) {
    struct Case {
        std::vector<Arg> args;
        std::vector<uint32_t> components;
        std::string repr;
    };
    // Integers and arrays may be mixed: the array (1, 2) followed by 3 gives the components 1, 2,
    // 3. 4294967295 is the largest value a uint32_t component holds.
    const std::vector<Case> cases = {
        {{}, {}, "version()"},
        {{pos(integer(1)), pos(integer(0))}, {1, 0}, "version(1, 0)"},
        {{pos(array_of({integer(1), integer(2)})), pos(integer(3))}, {1, 2, 3}, "version(1, 2, 3)"},
        {{pos(array_of({integer(1), integer(2), integer(3), integer(4)}))},
         {1, 2, 3, 4},
         "version(1, 2, 3, 4)"},
        {{pos(integer(4294967295))}, {4294967295}, "version(4294967295)"},
    };
    for (const auto& c : cases) {
        auto result = call_native(version_constructor_record(), c.args);
        // Must stop the test on failure, since the next lines dereference the result.
        ASSERT_TRUE(result) << error_text(result);
        const auto& got = result->get<Version>().components;
        EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.end()), c.components);
        EXPECT_EQ(repr_value(*result).view(), c.repr);
    }
}

// One call collects the errors of all its arguments, in argument order, each with the span of its
// own argument.
TEST(VersionConstructor, ReportsEveryBadArgument) {
    auto both = call_native(version_constructor_record(), {pos(integer(-1)), pos(str("a"))});
    ASSERT_FALSE(both);
    ASSERT_EQ(both.error().size(), 2u);
    EXPECT_EQ(both.error()[0].message.view(), "number must be at least zero");
    EXPECT_EQ(both.error()[0].span, arg_span(0));
    EXPECT_EQ(both.error()[1].message.view(), "expected integer or array, found string");
    EXPECT_EQ(both.error()[1].span, arg_span(1));

    struct Case {
        std::vector<Arg> args;
        std::string message;
        NodeSpan span;
    };
    // 4294967296 is one past the uint32_t maximum. An error inside an array carries the span of
    // the whole array argument, and its message no longer offers an array as an alternative.
    const std::vector<Case> cases = {
        {{pos(integer(1)), pos(integer(-2))}, "number must be at least zero", arg_span(1)},
        {{pos(integer(4294967296))}, "number too large", arg_span(0)},
        {{pos(array_of({integer(1), Value(1.5)}))}, "expected integer, found float", arg_span(0)},
        {{pos(integer(1)), named("major", integer(2))}, "unexpected argument: major", arg_span(1)},
    };
    for (const auto& c : cases) {
        auto result = call_native(version_constructor_record(), c.args);
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(error_text(result), c.message);
        EXPECT_EQ(result.error()[0].span, c.span) << c.message;
    }
}

TEST(VersionAt, CountsFromTheBackAndPadsWithZeros) {
    Scope scope = build_version_scope();
    const NativeFuncRecord& at = method(scope, "at");
    struct Case {
        std::vector<uint32_t> version;
        int64_t index;
        std::string expected;  // the component, or the error
    };
    // Negative indices count from the end: with two components, -2 reaches the first and -3 is an
    // error, while index 5 past the end gives 0. The smallest int64_t has no positive counterpart,
    // so it checks that the bounds test copes without negating it.
    const Case cases[] = {
        {{1, 2}, 0, "1"},
        {{1, 2}, -1, "2"},
        {{1, 2}, -2, "1"},
        {{1, 2}, 5, "0"},
        {{1, 2}, -3, "component index out of bounds (index: -3, len: 2)"},
        {{}, 0, "0"},
        {{}, -1, "component index out of bounds (index: -1, len: 0)"},
        {{7},
         std::numeric_limits<int64_t>::min(),
         "component index out of bounds (index: -9223372036854775808, len: 1)"},
    };
    for (const auto& c : cases) {
        auto result = call_native(at, {pos(Value(version_of(c.version))), pos(integer(c.index))});
        if (result) {
            EXPECT_EQ(std::to_string(result->get<int64_t>()), c.expected);
        } else {
            EXPECT_EQ(error_text(result), c.expected);
            // An index out of bounds is reported at the call, not at the index argument.
            EXPECT_EQ(result.error()[0].span, kCallSpan);
        }
    }
    EXPECT_EQ(error_text(call_native(at, {pos(Value(version_of({1})))})),
              "missing argument: index");
}

TEST(VersionOrder, MissingComponentsAreZero) {
    EXPECT_TRUE(versions_equal(version_of({1, 0}), version_of({1})));
    EXPECT_TRUE(versions_equal(version_of({}), version_of({0, 0})));
    // Components compare as numbers, so 2 sorts before 10, which a comparison of text would
    // reverse.
    EXPECT_TRUE(compare_versions(version_of({1, 2}), version_of({1, 10})) < 0);
    EXPECT_FALSE(compare_versions(version_of({3, 2, 0}), version_of({4, 1, 0})) > 0);
}

// Unlike ordering and `at`, field access does not pad: version 1 has no "minor", and a fourth
// component has no field called "build".
TEST(VersionFields, OnlyWrittenComponents) {
    EXPECT_EQ(version_field(version_of({1, 2, 3}), "patch").value(), 3u);
    EXPECT_EQ(version_field(version_of({1}), "minor").error().view(), "unknown version component");
    EXPECT_EQ(version_field(version_of({1, 2, 3, 4}), "build").error().view(),
              "unknown version component");
    EXPECT_EQ(display_version(version_of({1, 2, 3})), "1.2.3");
    EXPECT_EQ(display_version(version_of({})), "");
}

}  // namespace
}  // namespace quorel
