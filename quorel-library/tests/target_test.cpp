/*
 * Calls the target function through its record under three kinds of context and checks which
 * result or error comes back. The order of its checks matters: leftover arguments are reported
 * first, then a context without styles, and only then is the target read from the style chain. The
 * last test makes a set rule, chains it and reads the target both directly and through the
 * function.
 */
#include "quorel/foundations/target.hpp"

#include <gtest/gtest.h>

#include "quorel/foundations/args.hpp"

namespace quorel {
namespace {

// The arguments are taken by value because the call works on them as an lvalue; the engine lasts
// for this one call.
DiagResult<Value> call_target(const Context& context, Arguments args) {
    PassContext engine;
    return target_function_record().call(engine, context, args);
}

TEST(Target, NeedsAKnownContext) {
    auto result = call_target(Context{}, arguments_from_values(NodeSpan::detached()));
    ASSERT_FALSE(result);
    const Diagnostic& d = result.error()[0];
    EXPECT_EQ(d.message.view(), "can only be used when context is known");
    ASSERT_EQ(d.hints.size(), 2u);
    EXPECT_EQ(d.hints[0].view(), "try wrapping this in a `context` expression");
    EXPECT_EQ(d.hints[1].view(),
              "the `context` expression should wrap everything that depends on this function");
    EXPECT_TRUE(target_function_record().contextual);
}

TEST(Target, RejectsArgumentsBeforeLookingAtTheContext) {
    // Both the argument and the context are wrong here, so the message shows which check runs
    // first.
    auto result =
        call_target(Context{}, arguments_from_values(NodeSpan::detached(), Value(int64_t{1})));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error()[0].message.view(), "unexpected argument");
}

TEST(Target, ReadsTheChainAndDefaultsToPaged) {
    // An empty chain still counts as a known context, unlike the Context{} above.
    StyleChain empty{};
    auto paged =
        call_target(Context{std::nullopt, empty}, arguments_from_values(NodeSpan::detached()));
    ASSERT_TRUE(paged);
    EXPECT_EQ(paged->get<SharedString>().view(), "paged");

    PassContext engine;
    Arguments args = arguments_from_values(NodeSpan::detached());
    args.storage.push_back(ArgumentItem{SharedString("target"), Value(SharedString("html")),
                                        NodeSpan::detached(), NodeSpan::detached()});
    auto set = TargetElem::record().set(engine, args);
    ASSERT_TRUE(set);
    Styles html = *set;
    StyleChain chain = empty.chain(html);
    EXPECT_EQ(target_of_chain(chain), Target::Html);
    auto result =
        call_target(Context{std::nullopt, chain}, arguments_from_values(NodeSpan::detached()));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->get<SharedString>().view(), "html");
}

}  // namespace
}  // namespace quorel
