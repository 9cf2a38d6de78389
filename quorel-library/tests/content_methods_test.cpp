/*
 * Drives the methods of the content type by looking each one up in its scope and calling it
 * through the test harness, so argument checks and error texts are covered along with the results.
 * A sample element that reports itself as `heading` serves as content, with and without a label.
 * Further tests feed content to a recording writer, to see the exact order of the map entries, and
 * release a very deep tree while watching the reference count of its leaf.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_support.hpp"
#include "element_test_elements.hpp"
#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/content_scope.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/foundations/type_scopes.hpp"
#include "quorel/foundations/value_compare.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel {
namespace {

using testing::Harness;
using testing::method;
using testing::named;
using testing::pos;
using testing::SampleElem;
using testing::str;

// Sets only the level and the body. The `outlined` field is left unset on purpose: the cases below
// rely on a field that exists but has no value.
Content heading(int64_t level, Content body) {
    SampleElem e;
    e.level = level;
    e.body = std::move(body);
    return make_content(std::move(e));
}

Content labelled_heading() {
    return content_labelled(heading(1, space_shared()), Label{InternedName::intern("intro")});
}

// Folds success and failure into one string, so that a table can hold both kinds of outcome.
std::string outcome(const DiagResult<Value>& result) {
    if (!result) return "error: " + testing::error_text(result);
    return repr_value(*result).str();
}

TEST(ContentMethods, TheTypeScopeHoldsTheMethodsInOrder) {
    const Scope& scope = type_scope(Type(NativeTypeId::content));
    // The addresses are compared because both calls must give the very same scope, not an equal
    // copy.
    EXPECT_EQ(&scope, &content_type_scope());
    std::vector<std::string> names;
    for (const auto& entry : scope.entries()) names.push_back(entry.name.str());
    EXPECT_EQ(names, (std::vector<std::string>{"func", "has", "at", "fields", "location"}));
}

TEST(ContentMethods, AnswerThroughTheFieldAccess) {
    const Scope& scope = content_type_scope();
    Value plain(heading(1, space_shared()));
    Value labelled(labelled_heading());
    struct Case {
        const char* method;
        std::vector<testing::Arg> args;
        std::string expected;
    };
    // `at` falls back to the default both for an unknown field and for a known but unset one,
    // while the errors without a default differ: "nope" does not exist, `outlined` is not known at
    // this point. A field that is present wins over the default, so level 1 with default 5 gives
    // 1. A none passed as the default counts as given and is returned.
    const Case cases[] = {
        {"has", {pos(plain), pos(str("level"))}, "true"},
        {"has", {pos(plain), pos(str("outlined"))}, "false"},  // optional, not given
        {"has", {pos(plain), pos(str("size"))}, "false"},      // lives only in styles
        {"has", {pos(plain), pos(str("label"))}, "false"},
        {"has", {pos(labelled), pos(str("label"))}, "true"},
        {"has", {pos(Value(space_shared())), pos(str("body"))}, "false"},
        {"at", {pos(plain), pos(str("level"))}, "1"},
        {"at", {pos(plain), pos(str("level")), named("default", Value(int64_t{5}))}, "1"},
        {"at", {pos(plain), pos(str("nope")), named("default", Value(int64_t{5}))}, "5"},
        {"at", {pos(plain), pos(str("outlined")), named("default", Value())}, "none"},
        {"at", {pos(labelled), pos(str("label"))}, "<intro>"},
        {"at",
         {pos(plain), pos(str("nope"))},
         "error: heading does not have field \"nope\" and no default was specified"},
        {"at",
         {pos(plain), pos(str("label"))},
         "error: heading does not have field \"label\" and no default was specified"},
        {"at",
         {pos(plain), pos(str("outlined"))},
         "error: field \"outlined\" in heading is not known at this point and no default was "
         "specified"},
        {"at",
         {pos(Value(space_shared())), pos(str("x"))},
         "error: space does not have field \"x\" and no default was specified"},
        {"fields", {pos(plain)}, "(level: 1, body: [ ])"},
        {"fields", {pos(labelled)}, "(level: 1, body: [ ], label: <intro>)"},
        {"location", {pos(plain)}, "none"},
        // Argument errors of the readers and the final check.
        {"has", {pos(plain)}, "error: missing argument: field"},
        {"has", {pos(plain), pos(Value(int64_t{1}))}, "error: expected string, found integer"},
        {"has", {pos(plain), pos(str("level")), pos(str("x"))}, "error: unexpected argument"},
        {"fields", {pos(plain), named("deep", Value(true))}, "error: unexpected argument: deep"},
        {"func", {}, "error: missing argument: self"},
        {"fields", {pos(Value(int64_t{1}))}, "error: expected content, found integer"},
    };
    for (const Case& c : cases) {
        // A new harness for every case keeps the calls from influencing each other.
        Harness harness;
        EXPECT_EQ(outcome(harness.call(method(scope, c.method), c.args)), c.expected)
            << c.method << " -> " << c.expected;
    }
}

TEST(ContentMethods, AtFailsAtTheArgumentList) {
    Harness harness;
    auto result = harness.call(method(content_type_scope(), "at"),
                               {pos(Value(heading(1, space_shared()))), pos(str("nope"))});
    ASSERT_FALSE(result);
    ASSERT_EQ(result.error().size(), 1u);
    // The error points at the span of the call and not at the field name argument, and there is
    // exactly one.
    EXPECT_EQ(result.error()[0].span.bits, testing::kCallSpan.bits);
    EXPECT_TRUE(result.error()[0].hints.empty());
}

TEST(ContentMethods, FuncIsTheGlobalElementFunction) {
    Harness harness;
    const NativeFuncRecord& func = method(content_type_scope(), "func");
    Value text_func =
        *harness.call(func, {pos(Value(text_content_from_string(SharedString("a"))))});
    // Index 1 selects the alternative of the function value that holds an element record, here the
    // one of the text element.
    Value global(
        Function{FunctionRepr(std::in_place_index<1>, &TextElem::record()), NodeSpan::detached()});
    EXPECT_TRUE(values_equal(text_func, global));
    EXPECT_TRUE(text_func.get<Function>().span.is_detached());
    Value heading_func = *harness.call(func, {pos(Value(heading(1, space_shared())))});
    EXPECT_FALSE(values_equal(heading_func, global));

    // The function builds the element again.
    auto built = harness.call(heading_func.get<Function>(),
                              {named("level", Value(int64_t{2})), pos(Value(space_shared()))});
    // Calling the returned function must run the element's constructor, which shows that it is
    // more than a name to compare.
    ASSERT_TRUE(built) << testing::error_text(built);
    EXPECT_TRUE(content_is<SampleElem>(built->get<Content>()));
}

TEST(ContentMethods, LocationOfLocatedContent) {
    Harness harness;
    Content located = content_with_location(heading(1, space_shared()), Hash128{3, 4});
    auto result = harness.call(method(content_type_scope(), "location"), {pos(Value(located))});
    ASSERT_TRUE(result) << testing::error_text(result);
    EXPECT_EQ(value_location(*result), (Hash128{3, 4}));
}

// Records what an encoder would be told; refuses the entry named `refuse`.
struct RecordingWriter final : DataMapWriter {
    std::vector<std::string> events;
    std::string refuse;
    MessageResult<void> begin_map(std::size_t entries) override {
        events.push_back("begin " + std::to_string(entries));
        return {};
    }
    MessageResult<void> write_entry(std::string_view key, const Value& value) override {
        // The refusal comes before the event is recorded, so a refused entry leaves no trace in
        // `events`.
        if (key == refuse) return std::unexpected(SharedString("cannot encode"));
        events.push_back(std::string(key) + "=" + repr_value(value).str());
        return {};
    }
    MessageResult<void> end_map() override {
        events.push_back("end");
        return {};
    }
};

TEST(ContentSerialize, FuncFirstThenFieldsThenLabel) {
    RecordingWriter writer;
    // The announced count covers everything written: the function name, level, body and label make
    // 4. The unset `outlined` is neither counted nor written.
    ASSERT_TRUE(serialize_content(labelled_heading(), writer));
    EXPECT_EQ(writer.events, (std::vector<std::string>{"begin 4", "func=\"heading\"", "level=1",
                                                       "body=[ ]", "label=<intro>", "end"}));

    RecordingWriter empty;
    // Empty content is a sequence without children; its `children` field is still written, which
    // makes 2 entries.
    ASSERT_TRUE(serialize_content(empty_content(), empty));
    EXPECT_EQ(empty.events,
              (std::vector<std::string>{"begin 2", "func=\"sequence\"", "children=()", "end"}));

    // A value the encoder refuses ends the map with its error.
    RecordingWriter refusing;
    // Writing stops at the body: neither the label nor the end of the map follows, although 4
    // entries were announced.
    refusing.refuse = "body";
    auto result = serialize_content(labelled_heading(), refusing);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().view(), "cannot encode");
    EXPECT_EQ(refusing.events,
              (std::vector<std::string>{"begin 4", "func=\"heading\"", "level=1"}));
}

TEST(ContentDrop, DeepTreesDropWithoutDeepRecursion) {
    // Far deeper than the stack could hold one frame per level; the leaf's
    // count shows that every level gave its reference back.
    Content leaf = heading(1, space_shared());
    {
        Content tree = leaf;
        for (int depth = 0; depth < 100000; ++depth) {
            // Alternating sequences and styled elements makes the release pass through both kinds
            // of nesting.
            if (depth % 2 == 0) {
                tree = sequence_from_items({std::move(tree), parbreak_shared()});
            } else {
                Styles styles;
                styles.entries.push_back(StyleEntry(Revocation{1}));
                tree = make_content(StyledElem{std::move(tree), std::move(styles)});
            }
        }
        // One count is the local `leaf`, the other the innermost level of the tree.
        EXPECT_EQ(leaf.header()->count.load(), 2);
        // A tree kept alive through a second holder is untouched by the first release.
        Content other = tree;
        tree = empty_content();
        EXPECT_EQ(leaf.header()->count.load(), 2);
    }
    // Leaving the block destroyed `other`, the last holder, and with it all 100000 levels; only
    // the local handle remains.
    EXPECT_EQ(leaf.header()->count.load(), 1);
}

}  // namespace
}  // namespace quorel
