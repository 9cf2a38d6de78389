/*
 * Checks what a context answers about location and styles, and how an element that wraps a
 * function is shown with them. The queries are tried both on a plain context and through its
 * tracked form, whose answers must depend only on the question asked. For showing, small native
 * functions stand as bodies: one records what it received in last_call and returns body_result,
 * the other fails. Those two variables are shared by the file, so a test sets body_result before
 * it shows an element and reads last_call afterwards.
 */
#include "quorel/foundations/context.hpp"

#include <gtest/gtest.h>

#include <string>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/content_ops.hpp"

namespace quorel {
namespace {

// The order counts, since the helper below compares the error's three lines with these by
// position.
const char* const kContextError[] = {
    "can only be used when context is known",
    "try wrapping this in a `context` expression",
    "the `context` expression should wrap everything that depends on this function",
};

// A template because the queries return different value types while failing with the same error. A
// failed assertion leaves this helper only, and the calling test goes on.
template <class T>
void expect_context_error(const HintedMessageResult<T>& result) {
    ASSERT_FALSE(result);
    ASSERT_EQ(result.error().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(result.error()[i].view(), kContextError[i]);
}

TEST(Context, QueriesNeedWhatTheyAskFor) {
    Styles styles;
    // An empty chain still counts as known styles. What matters is whether the context holds a
    // chain, not whether the chain has entries.
    StyleChain chain;
    const Location here{3, 4};
    struct Case {
        Context context;
        bool location, styles, introspect;
    };
    // The introspect column is true as soon as either part is known, and false only for the
    // context that has neither.
    const Case cases[] = {
        {Context{}, false, false, false},
        {Context{here, std::nullopt}, true, false, true},
        {Context{std::nullopt, chain}, false, true, true},
        {Context{here, chain}, true, true, true},
    };
    // All three queries run on each context, so a part that is missing must not disturb the answer
    // about a part that is there.
    for (const auto& c : cases) {
        auto location = context_location(c.context);
        auto found_styles = context_styles(c.context);
        auto introspect = context_introspect(c.context);
        if (c.location)
            EXPECT_EQ(location.value(), here);
        else
            expect_context_error(location);
        if (c.styles)
            EXPECT_TRUE(found_styles.has_value());
        else
            expect_context_error(found_styles);
        if (c.introspect)
            EXPECT_TRUE(introspect.has_value());
        else
            expect_context_error(introspect);
    }
}

TEST(Context, TrackedAnswersDependOnlyOnWhatWasAsked) {
    Styles outer;
    outer.entries.push_back(StyleEntry(Revocation{1}));
    StyleChain root;
    StyleChain styled = root.chain(outer);
    const Location here{3, 4};
    // The first two contexts differ in their styles alone, and bare has neither part. Any change
    // between the first two answers therefore comes from the styles.
    const Context plain{here, root};
    const Context restyled{here, styled};
    const Context bare{};
    using Traits = TrackTraits<Context>;
    // Another style chain leaves the location's answer as it was.
    EXPECT_EQ(Traits::answer(plain, ContextCall::location),
              Traits::answer(restyled, ContextCall::location));
    // Introspection is allowed in both contexts, so its answer is the same, although the styles
    // differ.
    EXPECT_EQ(Traits::answer(plain, ContextCall::introspect),
              Traits::answer(restyled, ContextCall::introspect));
    EXPECT_NE(Traits::answer(plain, ContextCall::styles),
              Traits::answer(restyled, ContextCall::styles));
    // A missing location must not give the same answer as a known one, or a result kept for one
    // context could be reused in the other.
    EXPECT_NE(Traits::answer(plain, ContextCall::location),
              Traits::answer(bare, ContextCall::location));
    // The tracked queries answer like the plain ones.
    Tracked<Context> tracked(plain);
    EXPECT_EQ(context_location(tracked).value(), here);
    EXPECT_TRUE(context_introspect(tracked));
    // The tracked form must also fail with the same three lines as the plain query.
    expect_context_error(context_styles(Tracked<Context>(bare)));
}

// What the body of the last context element shown received.
struct BodyCall {
    // Optional as in the context itself, so a call without a location can be told from one with
    // any location.
    std::optional<Location> location;
    bool had_styles = false;
    std::size_t arguments = 0;
    NodeSpan span;
};
// Overwritten by each call of body_entry, so it has to be read before the next element using that
// body is shown.
BodyCall last_call;
Value body_result;

// The values are listed in the order of the fields of BodyCall, which this assignment relies on.
DiagResult<Value> body_entry(PassContext&, const Context& context, Arguments& args) {
    last_call = {context.location, context.styles.has_value(), args.items().size(), args.span};
    return body_result;
}
constexpr NativeFuncRecord body_record{
    .name = "body", .title = "Body", .docs = "", .keywords = {}, .call = &body_entry};

// The error is placed at the span of the arguments it was called with and leaves last_call and
// body_result untouched.
DiagResult<Value> failing_entry(PassContext&, const Context&, Arguments& args) {
    return error_at_span(args.span, SharedString("inside the body"));
}
constexpr NativeFuncRecord failing_record{
    .name = "fails", .title = "Fails", .docs = "", .keywords = {}, .call = &failing_entry};

// The function refers to the record by address, so the records are constants at namespace scope
// that outlive each function made from them.
Function spanned(const NativeFuncRecord& record, NodeSpan span) {
    return Function{FunctionRepr(&record), span};
}

TEST(Context, ShowRuleCallsTheBodyWithLocationAndStyles) {
    const NodeSpan body_span = NodeSpan::from_range(syntax::FileId{4}, 20, 30);
    // The element takes its span from the function, which is also the span the body later sees on
    // its arguments.
    Content element = make_context_content(spanned(body_record, body_span));
    EXPECT_EQ(element.span(), body_span);
    // The location is set on the element, not passed to show_context, which hands it to the body
    // through the context.
    element = content_with_location(std::move(element), Location{11, 12});
    PassContext engine;
    StyleChain styles;

    // A body that returns none shows as empty content.
    body_result = Value(NoneValue{});
    Content shown = show_context(element, engine, styles).value();
    EXPECT_TRUE(shown.is_empty());
    EXPECT_EQ(last_call.location, (Location{11, 12}));
    EXPECT_TRUE(last_call.had_styles);
    EXPECT_EQ(last_call.arguments, 0u);
    EXPECT_EQ(last_call.span, body_span);

    // Content comes back as it is.
    Content inner = make_context_content(spanned(failing_record, body_span));
    body_result = Value(inner);
    Content again = show_context(element, engine, styles).value();
    EXPECT_EQ(again.header(), inner.header());

    // An error of the body is the rule's result.
    Content failing = content_with_location(
        make_context_content(spanned(failing_record, body_span)), Location{1, 1});
    // The body's message comes through unchanged as the first error.
    auto failed = show_context(failing, engine, styles);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error()[0].message.view(), "inside the body");
}

TEST(Context, ElementRecord) {
    const ElementRecord& record = ContextElem::record();
    EXPECT_EQ(record.name, "context");
    EXPECT_EQ(record.title, "Context");
    EXPECT_EQ(record.docs, "Executes a `context` block.");
    EXPECT_TRUE(record.fields.empty());
    // The element can be located, which the show rule needs to give its body a location. The
    // capabilities tested next must be absent.
    EXPECT_NE(record.capability(capability::locatable), nullptr);
    for (CapabilityId other : {capability::query_exempt, capability::plain_text,
                               capability::tag_bearing, capability::synthesize})
        EXPECT_EQ(record.capability(other), nullptr);

    // Only context expressions make the element.
    PassContext engine;
    const NodeSpan span = NodeSpan::from_range(syntax::FileId{4}, 1, 2);
    SharedVector<ArgumentItem> items;
    // A positional argument without a name. The construct call refuses the element and reports the
    // error at the call's span.
    items.push_back(ArgumentItem{std::nullopt, Value(int64_t{1}), span, span});
    Arguments args = Arguments::from_items(span, items);
    auto constructed = record.construct(engine, args);
    ASSERT_FALSE(constructed);
    EXPECT_EQ(constructed.error()[0].message.view(), "cannot be constructed manually");
    EXPECT_EQ(constructed.error()[0].span, span);

    // Nothing is settable.
    Arguments set_args = Arguments::from_items(span, {});
    // With no arguments, setting succeeds and yields an empty style list instead of an error.
    EXPECT_TRUE(record.set(engine, set_args).value().entries.empty());

    // The body function alone decides the field hash and the debug text.
    Content a = make_context_content(spanned(body_record, NodeSpan{1}));
    // All three elements have the same span, so the function is the one thing that can make their
    // field hashes differ.
    Content b = make_context_content(spanned(failing_record, NodeSpan{1}));
    Content a2 = make_context_content(spanned(body_record, NodeSpan{1}));
    EXPECT_EQ(content_field_hash(a), content_field_hash(a2));
    EXPECT_NE(content_field_hash(a), content_field_hash(b));
    std::string debug;
    debug_content(a, debug);
    EXPECT_EQ(debug, "ContextElem { func: Func(body) }");
}

}  // namespace
}  // namespace quorel
