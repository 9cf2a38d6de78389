/*
 * Calls the native functions `here`, `locate` and `query`, the methods of locations, and
 * `link_destination` against small hand-built indexes. `call` wraps plain values as positional
 * arguments, gives the engine a tracked index or none, and invokes the function's record directly,
 * so no source text is evaluated. The context is passed separately from the index, which lets a
 * test leave out either one and see which error comes first.
 */
#include "quorel/query/query_functions.hpp"

#include <gtest/gtest.h>

#include "element_index_support.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/type_scopes.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/model/link_destination.hpp"
#include "quorel/model/numbering.hpp"

namespace quorel {
namespace {

using testing::blank_page;
using testing::index_of;
using testing::index_of_elements;
using testing::loc;
using testing::located;
using testing::pt_at;
using testing::push_start;

// Used for the call and for its arguments alike, so an error that points at either one has this
// span.
const NodeSpan kSpan = NodeSpan::from_range(syntax::FileId{3}, 4, 9);

// Makes positional arguments: the empty first field is the name.
Arguments args_of(std::vector<Value> values) {
    SharedVector<ArgumentItem> items;
    for (Value& value : values)
        items.push_back(ArgumentItem{std::nullopt, std::move(value), kSpan, kSpan});
    return Arguments::from_items(kSpan, items);
}

// Without an index the engine's introspector stays null, which stands for the state before the
// first layout. `tracked` is declared outside the `if` because the engine keeps a pointer to it
// until the call returns.
DiagResult<Value> call(const NativeFuncRecord& record, const Context& context,
                       std::vector<Value> values, const Introspector* index = nullptr) {
    PassContext engine;
    std::optional<TrackedIntrospector> tracked;
    if (index) tracked.emplace(*index);
    engine.introspector = tracked ? &*tracked : nullptr;
    Arguments args = args_of(std::move(values));
    return record.call(engine, context, args);
}

// Finds a method in the scope of the location type. The name must be bound to a native function
// there. Called through its record, a method takes its location as the first positional argument.
const NativeFuncRecord& method(std::string_view name) {
    const Binding* binding = type_scope(Type(NativeTypeId::location)).get(name);
    return *std::get<const NativeFuncRecord*>(binding->value.get_if<Function>()->repr);
}

Value label_value(std::string_view name) {
    return Value(Label{InternedName::intern(name)});
}

// Puts the message first and the hints after it in order, so one comparison covers the whole
// diagnostic.
std::vector<std::string> texts(const Diagnostic& diagnostic) {
    std::vector<std::string> out{std::string(diagnostic.message.view())};
    for (const SharedString& hint : diagnostic.hints) out.emplace_back(hint.view());
    return out;
}

TEST(IntrospectFunctions, HereNeedsALocationAndNoArguments) {
    auto missing = call(here_record(), Context{}, {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error()[0].span, kSpan);
    EXPECT_EQ(texts(missing.error()[0]),
              (std::vector<std::string>{"can only be used when context is known",
                                        "try wrapping this in a `context` expression",
                                        "the `context` expression should wrap everything that "
                                        "depends on this function"}));
    // The context is empty here too, yet the error is about the argument, so arguments are checked
    // before the context.
    auto extra = call(here_record(), Context{}, {Value(int64_t{1})});
    ASSERT_FALSE(extra);
    EXPECT_EQ(extra.error()[0].message.view(), "unexpected argument");

    // The context's first field is the location and its second the styles; `here` needs just the
    // location.
    auto here = call(here_record(), Context{loc(7), std::nullopt}, {});
    ASSERT_TRUE(here);
    EXPECT_EQ(value_location(*here), loc(7));
}

TEST(IntrospectFunctions, LocateResolvesOneElement) {
    Introspector index = index_of_elements({located(1, "a"), located(2, "a"), located(3, "b")});
    // A location needs neither context nor index.
    auto direct = call(locate_record(), Context{}, {location_into_value(loc(9))});
    ASSERT_TRUE(direct);
    EXPECT_EQ(value_location(*direct), loc(9));

    StyleChain chain;
    // Styles without a location are enough context for looking up a label.
    Context styled{std::nullopt, chain};
    auto twice = call(locate_record(), styled, {label_value("a")}, &index);
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error()[0].message.view(), "label `<a>` occurs multiple times in the document");
    EXPECT_EQ(twice.error()[0].span, kSpan);
    auto once = call(locate_record(), styled, {label_value("b")}, &index);
    ASSERT_TRUE(once);
    EXPECT_EQ(value_location(*once), loc(3));
    // Before the first layout nothing can be found.
    auto first_pass = call(locate_record(), styled, {label_value("b")});
    ASSERT_FALSE(first_pass);
    EXPECT_EQ(first_pass.error()[0].message.view(), "label `<b>` does not exist in the document");
    // The label is unique in this index, so the missing context alone causes the error.
    auto no_context = call(locate_record(), Context{}, {label_value("b")}, &index);
    ASSERT_FALSE(no_context);
    EXPECT_EQ(no_context.error()[0].message.view(), "can only be used when context is known");
}

TEST(IntrospectFunctions, QueryNeedsEitherPieceOfContextAndSharesContents) {
    Introspector index = index_of_elements({located(1, "a"), located(2), located(3, "a")});
    auto no_context = call(query_record(), Context{}, {label_value("a")}, &index);
    ASSERT_FALSE(no_context);
    EXPECT_EQ(no_context.error()[0].message.view(), "can only be used when context is known");

    StyleChain chain;
    // This call has styles and no location; the one for `zz` below has a location and no styles.
    // Either is accepted.
    auto found = call(query_record(), Context{std::nullopt, chain}, {label_value("a")}, &index);
    ASSERT_TRUE(found);
    const Array& items = *found->get_if<Array>();
    // Elements 1 and 3 carry the label. Several matches are fine here, while `locate` rejects
    // them.
    ASSERT_EQ(items.storage.size(), 2u);
    const Content& first = *items.storage[0].get_if<Content>();
    EXPECT_EQ(content_location(first), loc(1));
    // The same allocation as the index's element: shared, not copied.
    EXPECT_EQ(first.header(), index.elements()[0].element.header());
    // An unknown label gives an empty array and not an error.
    auto empty = call(query_record(), Context{loc(1), std::nullopt}, {label_value("zz")}, &index);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->get_if<Array>()->storage.empty());
}

TEST(IntrospectFunctions, LocationMethodsAskTheIndex) {
    Frame page = blank_page();
    push_start(page, pt_at(0, 0), located(5));
    Frame second = blank_page();
    // Location 1 is on the second page and location 5 on the first, so page numbers cannot be
    // mistaken for location numbers.
    push_start(second, pt_at(12, 34), located(1));
    // Any function would serve as the numbering; this one is easy to recognise when the method
    // hands it back.
    NumberingSpec numbering{Function{&here_record()}};
    // The entries point at the frames, so both must stay in place while the index is built.
    std::vector<IntrospectedPage> pages{{&page, std::nullopt, empty_content()},
                                        {&second, numbering, empty_content()}};
    Introspector index = introspect_pages(pages);

    // The context is empty in these calls: the location comes as an argument and the rest from the
    // index.
    auto page_number = call(method("page"), Context{}, {location_into_value(loc(1))}, &index);
    // Pages count from 1, so the second frame is page 2.
    EXPECT_EQ(*page_number->get_if<int64_t>(), 2);
    auto placed = call(method("position"), Context{}, {location_into_value(loc(1))}, &index);
    const Dictionary& dict = *placed->get_if<Dictionary>();
    auto keys = dictionary_key_span(dict);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].view(), "page");
    EXPECT_EQ(keys[1].view(), "x");
    EXPECT_EQ(keys[2].view(), "y");
    // Index 2 is `y`, following the key order page, x, y checked above. The element was pushed at
    // (12, 34), so 34 pt is expected.
    EXPECT_EQ(*dictionary_value_span(dict)[2].get_if<Length>(),
              Length::from_abs(AbsoluteLength::pt(34)));

    // Unplaced: page 1 at the origin, and page 1's numbering (none).
    auto unplaced = call(method("position"), Context{}, {location_into_value(loc(77))}, &index);
    auto values = dictionary_value_span(*unplaced->get_if<Dictionary>());
    EXPECT_EQ(*values[0].get_if<int64_t>(), 1);
    EXPECT_EQ(*values[1].get_if<Length>(), Length::from_abs(AbsoluteLength::zero()));
    EXPECT_EQ(*values[2].get_if<Length>(), Length::from_abs(AbsoluteLength::zero()));
    auto none = call(method("page-numbering"), Context{}, {location_into_value(loc(77))}, &index);
    EXPECT_TRUE(none->is<NoneValue>());
    auto function =
        call(method("page-numbering"), Context{}, {location_into_value(loc(1))}, &index);
    ASSERT_NE(function->get_if<Function>(), nullptr);
    EXPECT_EQ(std::get<const NativeFuncRecord*>(function->get_if<Function>()->repr),
              &here_record());

    // The location is taken as the method's own argument, which leaves the 2 over.
    auto extra =
        call(method("page"), Context{}, {location_into_value(loc(1)), Value(int64_t{2})}, &index);
    ASSERT_FALSE(extra);
    EXPECT_EQ(extra.error()[0].message.view(), "unexpected argument");
}

TEST(QueryFunctions, PageNumberingPatternReadsBackAsItsText) {
    Frame page = blank_page();
    push_start(page, pt_at(0, 0), located(1));
    // The pattern has text on both sides of its counter `i`, so the prefix "- " and the suffix "
    // -" both have to come back.
    NumberingPattern pattern = *parse_numbering_pattern("- i -");
    pattern.trimmed = true;  // not represented in the text
    std::vector<IntrospectedPage> pages{{&page, NumberingSpec{pattern}, empty_content()}};
    Introspector index = introspect_pages(pages);
    auto text = call(method("page-numbering"), Context{}, {location_into_value(loc(1))}, &index);
    // A pattern comes back as a string, where a numbering function comes back as a function.
    ASSERT_NE(text->get_if<SharedString>(), nullptr);
    EXPECT_EQ(text->get_if<SharedString>()->view(), "- i -");
}

TEST(LinkDestination, LabelsResolveThroughTheTrackedIndex) {
    Introspector index = index_of_elements({located(1, "a"), located(2, "a"), located(3, "b")});
    IntrospectorConstraint pass;
    // Tracking through `pass` records the questions put to the index, which the end of the test
    // counts.
    TrackedIntrospector t = pass.track(index);
    LinkTarget url = LinkUrl{SharedString("https://example.org/a/long/address")};
    auto same = link_destination(url, t);
    ASSERT_TRUE(same);
    EXPECT_EQ(std::get<LinkUrl>(*same).url.view(), "https://example.org/a/long/address");
    // URLs and page positions pass through unchanged and ask the index nothing.
    PagePosition spot{3, pt_at(10, 20)};
    EXPECT_EQ(std::get<PagePosition>(*link_destination(LinkTarget(spot), t)), spot);

    EXPECT_EQ(std::get<Location>(*link_destination(Label{InternedName::intern("b")}, t)), loc(3));
    // `link_destination` returns plain text as its error, without the span that `locate` adds.
    EXPECT_EQ(link_destination(Label{InternedName::intern("a")}, t).error().view(),
              "label `<a>` occurs multiple times in the document");
    EXPECT_EQ(link_destination(Label{InternedName::intern("c")}, t).error().view(),
              "label `<c>` does not exist in the document");
    // One entry for each of the labels b, a and c. The two failed lookups are recorded as well,
    // since their answers could change with another index.
    ASSERT_EQ(pass.entries().size(), 3u);
    EXPECT_EQ(pass.entries()[0].call.kind, IntrospectorCallKind::query_label);
}

}  // namespace
}  // namespace quorel
