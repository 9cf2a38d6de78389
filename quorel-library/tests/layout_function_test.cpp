// The `layout` function and its element.
#include <gtest/gtest.h>

#include <string>

#include "element_args.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/context.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/query/layout_function.hpp"

namespace quorel {
namespace {

using namespace element_tests;

// The value points straight at the static record of `layout`. Its span is 3 while the element made
// from it is expected to carry 9, so mixing up the function's span and the call's would show.
Value some_function() {
    return Value(Function{FunctionRepr(&layout_function_record()), NodeSpan{3}});
}

// Folds the three outcomes of a call into one string that a table can compare: the first
// diagnostic behind "error: ", a marker for a value that is not content, or the debug text. The
// arguments come in by value because the call takes a modifiable object, while the table rows are
// const.
std::string call_outcome(Arguments args) {
    auto result = layout_function_record().call(no_engine(), Context{}, args);
    if (!result) return "error: " + result.error()[0].message.str();
    const Content* content = result->get_if<Content>();
    if (!content) return "not content";
    std::string out;
    debug_content(*content, out);
    return out;
}

TEST(LayoutFunction, RecordFieldAndCapabilities) {
    const ElementRecord& r = LayoutElem::record();
    EXPECT_EQ(r.name, "layout");
    EXPECT_EQ(r.title, "Layout");
    EXPECT_EQ(r.debug_name, "LayoutElem");
    // Stops the test on a wrong count, since the next lines index the first field.
    ASSERT_EQ(r.fields.size(), 1u);
    EXPECT_TRUE(r.fields[0].positional && r.fields[0].required);
    EXPECT_FALSE(r.fields[0].settable || r.fields[0].synthesized);
    EXPECT_EQ(r.field_id_by_name("func"), FieldId{0});
    EXPECT_EQ(r.field_id_by_name("body"), std::nullopt);
    EXPECT_EQ(r.field_id_by_name("label"), std::nullopt);
    EXPECT_NE(r.capability(capability::locatable), nullptr);
    for (CapabilityId other :
         {capability::plain_text, capability::tag_bearing, capability::query_exempt,
          capability::unlabellable, capability::synthesize})
        EXPECT_EQ(r.capability(other), nullptr);
    EXPECT_EQ(layout_function_record().name, "layout");
    EXPECT_EQ(layout_function_record().title, "Layout");
}

TEST(LayoutFunction, CallWrapsTheFunction) {
    struct Case {
        Arguments args;
        const char* outcome;
    };
    // Passing `func` by name gets its own message instead of counting as a missing argument. The
    // last row shows that a surplus argument is refused even though the first one was valid.
    const Case cases[] = {
        {args_of({pos(some_function())}), "LayoutElem { func: Func(layout) }"},
        {args_of({}), "error: missing argument: func"},
        {args_of({named("func", some_function())}), "error: the argument `func` is positional"},
        {args_of({pos(Value(int64_t{1}))}), "error: expected function, found integer"},
        {args_of({pos(some_function()), pos(Value(int64_t{2}))}), "error: unexpected argument"},
    };
    for (const Case& c : cases) EXPECT_EQ(call_outcome(c.args), c.outcome);

    Arguments args = args_of({pos(some_function())});
    auto made = layout_function_record().call(no_engine(), Context{}, args);
    ASSERT_TRUE(made);
    const Content& content = made->get<Content>();
    // The element takes 9, not the 3 that the function value carries.
    EXPECT_EQ(content.span().bits, NodeSpan{9}.bits);
    auto func = LayoutElem::record().fields[0].get(content);
    ASSERT_TRUE(func);
    EXPECT_TRUE(func->is<Function>());

    // The element's own constructor reads the field the same way.
    Arguments direct = args_of({pos(Value(int64_t{1}))});
    // Goes to the element's constructor without the function record in between; both messages must
    // equal those in the table above.
    auto constructed = LayoutElem::record().construct(no_engine(), direct);
    ASSERT_FALSE(constructed);
    EXPECT_EQ(constructed.error()[0].message.view(), "expected function, found integer");
    Arguments empty = args_of({});
    EXPECT_EQ(LayoutElem::record().construct(no_engine(), empty).error()[0].message.view(),
              "missing argument: func");
}

}  // namespace
}  // namespace quorel
