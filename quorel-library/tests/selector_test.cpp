/*
 * Takes selectors from plain values through casts and native functions to printing, comparing,
 * matching and resolving to a location. The three small elements defined here differ in their
 * capabilities, so casts and matches have something to accept and something to refuse. Helpers
 * wrap values as arguments, pass them through call to a native record, and unwrap the outcome
 * either as a value with ok or as its first message with failure. The tests then take the Selector
 * out of the value with value_selector and match it against contents they build. Resolving uses a
 * fake finder function in place of a document search.
 */
#include "quorel/foundations/selector.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/regex.hpp"
#include "quorel/foundations/repr.hpp"

namespace quorel::selector_testing {

// A located kind with one settable field, a located kind exempt from
// queries and a kind that is never located.
struct HeadingElem {
    static constexpr ElementInfo info{"heading", "Heading", "A heading.", "HeadingElem"};
    // Left unset, it can still get its value from a style chain, which the matching test relies
    // on.
    Settable<int64_t> level;
    Content body;
    Settable<int64_t> depth;
    // The tests address level as field 0, both in a filter's entries and when pushing a style
    // property, so no field may be placed before it.
    static constexpr auto fields() {
        return std::tuple{
            field<&HeadingElem::level>("level", "The level.", field_flag::settable),
            field<&HeadingElem::body>("body", "The body.",
                                      field_flag::positional | field_flag::required),
            field<&HeadingElem::depth>("depth", "Filled in later.", field_flag::synthesized),
        };
    }
    // The result serves as a yes or no: a non-null marker means the element has the capability,
    // null that it does not.
    static const void* capability(CapabilityId id) {
        return id == capability::locatable ? &marker_capability : nullptr;
    }
    static const ElementRecord& record();
};
// Claims to be locatable but is exempt from queries. The exemption wins: using it as the end of an
// after selector fails with "place is not locatable".
struct PlaceElem {
    static constexpr ElementInfo info{"place", "Place", "Placed.", "PlaceElem"};
    static constexpr auto fields() { return std::tuple{}; }
    static const void* capability(CapabilityId id) {
        if (id == capability::locatable || id == capability::query_exempt)
            return &marker_capability;
        return nullptr;
    }
    static const ElementRecord& record();
};
// Declares no capability function at all, so it is neither located nor matched by a capability
// selector. It also serves as the element that a heading selector must not match.
struct StrongElem {
    static constexpr ElementInfo info{"strong", "Strong", "Strong.", "StrongElem"};
    static constexpr auto fields() { return std::tuple{}; }
    static const ElementRecord& record();
};
// Supplies the record functions that the structs above only declare.
QUOREL_DEFINE_ELEMENT(HeadingElem)
QUOREL_DEFINE_ELEMENT(PlaceElem)
QUOREL_DEFINE_ELEMENT(StrongElem)

}  // namespace quorel::selector_testing

namespace quorel {
namespace {

using selector_testing::HeadingElem;
using selector_testing::PlaceElem;
using selector_testing::StrongElem;

// The span of the whole argument list. It differs from the spans 5 and 6 given to single items, so
// a test can tell which of them an error points at.
const NodeSpan kCallSpan = NodeSpan::from_range(syntax::FileId{3}, 100, 110);

// Selects alternative 1 of the variant, the element record. Such a function can become a selector,
// while one holding a native record is refused.
Value element_function(const ElementRecord& record) {
    return Value(Function{FunctionRepr(std::in_place_index<1>, &record)});
}
Value heading() {
    return element_function(HeadingElem::record());
}
Value text(std::string_view s) {
    return Value(SharedString(s));
}
Value label(std::string_view name) {
    return Value(Label{InternedName::intern(name)});
}
Value regex(std::string_view pattern) {
    return Value(build_regex(pattern).value());
}

// A function that is not an element, for the cases that must refuse one. It has static storage
// because the function value keeps a pointer to it.
constexpr NativeFuncRecord plain_native{
    .name = "plain", .title = "Plain", .docs = "", .keywords = {}};
Value native_function() {
    return Value(Function{FunctionRepr(&plain_native)});
}

// A missing name makes the item positional.
ArgumentItem pos(Value value) {
    return ArgumentItem{std::nullopt, std::move(value), NodeSpan{5}, NodeSpan{5}};
}
ArgumentItem named(std::string_view name, Value value) {
    return ArgumentItem{SharedString(name), std::move(value), NodeSpan{6}, NodeSpan{6}};
}

// Calls a native record with a new pass context for each call. Items are passed on in the order
// given and repeated names are kept, so the callee sees the arguments as a script wrote them.
DiagResult<Value> call(const NativeFuncRecord& record, std::vector<ArgumentItem> items,
                       const Context& context = {}) {
    PassContext engine;
    SharedVector<ArgumentItem> list;
    for (auto& item : items) list.push_back(std::move(item));
    return call_function(Function{FunctionRepr(&record)}, engine, context,
                         Arguments::from_items(kCallSpan, std::move(list)));
}
// Unwraps a result inside an expression, as the case tables need. A failure is recorded without
// ending the test and a default value is returned, so later checks on that value may fail as well.
Value ok(DiagResult<Value> result) {
    if (!result) ADD_FAILURE() << result.error()[0].message.view();
    return result ? std::move(*result) : Value();
}
// Puts the heading function in front of the filters, the place where a method call's receiver
// arrives. With no filters it still calls where, which is not the same as a plain heading
// selector.
Value where(std::vector<ArgumentItem> fields) {
    fields.insert(fields.begin(), pos(heading()));
    return ok(call(function_where_record(), std::move(fields)));
}
// Casts a value to a selector through the constructor's record, so the constructor's own checks
// run too.
Value sel(Value target) {
    return ok(call(selector_constructor_record(), {pos(std::move(target))}));
}
std::string repr_of(const Value& value) {
    return std::string(repr_value(value).view());
}
// Gives the first message, or a fixed text for success, so that a table can compare both outcomes
// as strings. Further errors are not looked at and need their own checks.
std::string failure(const DiagResult<Value>& result) {
    if (result) return "(succeeded)";
    return std::string(result.error()[0].message.view());
}
// The same for results whose error is a list of texts: the first is the message, and the hints
// behind it are ignored.
template <class T>
std::string failure(const HintedMessageResult<T>& result) {
    if (result) return "(succeeded)";
    return std::string(result.error()[0].view());
}
Hash128 hash_of(const Value& value) {
    return hash128_value(value);
}

TEST(Selector, BuildsAndPrints) {
    Value intro = label("intro");
    struct Case {
        Value selector;
        const char* repr;
    };
    // An empty filter stays visible as (:), an or of one operand is not reduced to that operand,
    // and a location prints only as two dots. In the row that passes inclusive twice the last
    // value wins. It is printed because false differs from the default; the row above it, which
    // leaves the argument out, prints nothing for it.
    const Case cases[] = {
        {sel(heading()), "heading"},
        {where({}), "heading.where(:)"},
        {where({named("level", Value(int64_t{1}))}), "heading.where(level: 1)"},
        {where({named("level", Value(int64_t{2})), named("label", intro)}),
         "heading.where(level: 2, label: <intro>)"},
        {sel(intro), "<intro>"},
        {sel(location_into_value(Hash128{1, 2})), ".."},
        {sel(regex("a+")), "regex(\"a+\")"},
        {ok(call(selector_or_record(), {pos(sel(heading()))})), "or(heading)"},
        // Through the type, with a plain first argument.
        {ok(call(selector_or_record(),
                 {pos(heading()), pos(element_function(StrongElem::record()))})),
         "or(heading, strong)"},
        {ok(call(selector_and_record(), {pos(heading()), pos(intro)})), "and(heading, <intro>)"},
        {ok(call(selector_before_record(), {pos(heading()), pos(intro)})),
         "heading.before(<intro>)"},
        {ok(call(selector_before_record(),
                 {pos(heading()), pos(intro), named("inclusive", Value(true)),
                  named("inclusive", Value(false))})),
         "heading.before(<intro>, inclusive: false)"},
        {ok(call(selector_after_record(), {pos(heading()), pos(intro)})), "heading.after(<intro>)"},
        {selector_into_value(Selector::can(capability::locatable)),
         "TypeId(0x00000000000000022f9d0c8ab1e34d57)"},
    };
    for (const auto& c : cases) EXPECT_EQ(repr_of(c.selector), c.repr);
}

TEST(Selector, AbsentAndEmptyFiltersDiffer) {
    Value plain = sel(heading());
    Value empty = where({});
    // One selector has no filter and the other a filter without entries. Equality and hash must
    // keep them apart, although they select the same elements.
    EXPECT_FALSE(dynamic_values_equal(plain.get<DynamicValue>(), empty.get<DynamicValue>()));
    EXPECT_NE(hash_of(plain), hash_of(empty));
    // Both select every heading.
    Content h = make_content(HeadingElem{{}, Content(), {}});
    EXPECT_TRUE(selector_matches(*value_selector(plain), h));
    EXPECT_TRUE(selector_matches(*value_selector(empty), h));
    // The filter's field ids are the record's; the label is 255.
    Value two = where({named("label", label("x")), named("level", Value(int64_t{2}))});
    // The filter can be dereferenced because two was built by where; a selector made from the bare
    // function has none.
    const auto& filter = *value_selector(two)->get_if<ElemSelector>()->filter;
    ASSERT_EQ(filter.size(), 2u);
    // Entries follow the order of the arguments and are not sorted by id, so the label with 255
    // comes before level with 0.
    EXPECT_EQ(filter[0].field, 255);
    EXPECT_EQ(filter[1].field, 0);
}

// A filter on a field the element fills in itself sees the value it holds,
// whether or not the match is given the styles.
TEST(Selector, FiltersSeeSynthesizedFields) {
    const Value filtered = where({named("depth", Value(int64_t{2}))});
    // A reference taken through filtered, which therefore stays a named variable for the whole
    // test.
    const Selector& selector = *value_selector(filtered);
    HeadingElem deep{{}, Content(), {}};
    deep.depth = 2;
    const Content held = make_content(std::move(deep));
    const Content unset = make_content(HeadingElem{{}, Content(), {}});
    // An empty chain contributes no values, so the matches that use it differ from the first one
    // only in being given styles.
    const StyleChain chain;
    EXPECT_TRUE(selector_matches(selector, held));
    EXPECT_TRUE(selector_matches(selector, held, &chain));
    // A depth that was never filled in does not match, with or without a value to fall back on in
    // the chain.
    EXPECT_FALSE(selector_matches(selector, unset, &chain));
}

TEST(Selector, CastAndMethodFailures) {
    Value place = element_function(PlaceElem::record());
    Value strong = element_function(StrongElem::record());
    struct Case {
        DiagResult<Value> result;
        const char* message;
    };
    // The constructor refuses a* because it can match zero characters, just as an empty pattern
    // does. The before and after functions also check their end argument: a string fails there as
    // not locatable, while an integer gets a list of the accepted types, which is shorter than the
    // constructor's. The where rows refuse a receiver that is not an element, an unknown field and
    // a positional filter.
    const Case cases[] = {
        {call(selector_constructor_record(), {pos(text(""))}), "text selector is empty"},
        {call(selector_constructor_record(), {pos(regex(""))}), "regex selector is empty"},
        {call(selector_constructor_record(), {pos(regex("a*"))}), "regex matches empty text"},
        {call(selector_constructor_record(), {pos(native_function())}),
         "only element functions can be used as selectors"},
        {call(selector_constructor_record(), {pos(Value(int64_t{1}))}),
         "expected string, function, label, regex, location, or selector, found integer"},
        {call(selector_constructor_record(), {}), "missing argument: target"},
        {call(selector_before_record(), {pos(heading()), pos(text("x"))}), "text is not locatable"},
        {call(selector_after_record(), {pos(heading()), pos(place)}), "place is not locatable"},
        {call(selector_after_record(), {pos(heading()), pos(strong)}), "strong is not locatable"},
        {call(selector_before_record(), {pos(heading()), pos(Value(int64_t{1}))}),
         "expected label, function, location, or selector, found integer"},
        {call(selector_before_record(),
              {pos(heading()), pos(label("a")), named("inclusive", Value(int64_t{1}))}),
         "expected boolean, found integer"},
        {call(selector_or_record(), {pos(heading()), named("x", Value(int64_t{1}))}),
         "unexpected argument: x"},
        {call(function_where_record(), {pos(native_function()), named("level", Value(int64_t{1}))}),
         "`where()` can only be called on element functions"},
        {call(function_where_record(), {pos(heading()), named("foo", Value(int64_t{1}))}),
         "element `heading` does not have field `foo`"},
        {call(function_where_record(), {pos(heading()), pos(Value(int64_t{1}))}),
         "unexpected argument"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.result), c.message);

    // Every failing `others` entry reports, in order.
    auto both = call(selector_or_record(), {pos(heading()), pos(text("")), pos(regex("b*"))});
    // Stops here on success, since a result that holds a value has no error to read.
    ASSERT_FALSE(both);
    ASSERT_EQ(both.error().size(), 2u);
    EXPECT_EQ(both.error()[0].message.view(), "text selector is empty");
    EXPECT_EQ(both.error()[1].message.view(), "regex matches empty text");
    // The `where` errors point at the call's argument list.
    auto foo = call(function_where_record(), {pos(heading()), named("foo", Value(int64_t{1}))});
    // The list's span is expected, not the span 6 of the item that names the unknown field.
    EXPECT_EQ(foo.error()[0].span, kCallSpan);
}

TEST(Selector, TextSelectorMatchesOnlyItsText) {
    Value held = sel(text("a.b"));
    const Selector* s = value_selector(held);
    ASSERT_NE(s, nullptr);
    // A text selector is stored as a regex selector, so its text must be escaped for the engine to
    // take it literally.
    const Regex& engine = s->get_if<RegexSelector>()->object();
    struct Case {
        const char* haystack;
        bool found;
    };
    // The search is not tied to the start, so xa.by matches at offset 1. An unescaped dot would
    // also match the x in axb, which must fail.
    for (Case c : {Case{"a.b", true}, Case{"xa.by", true}, Case{"axb", false}, Case{"ab", false}})
        EXPECT_EQ(regex_search(engine, c.haystack, 0).value().has_value(), c.found) << c.haystack;
    // Meta characters are plain text too.
    Value meta_held = sel(text("(a+)*\\"));
    // The text ends in a single backslash. Read as a pattern, it would have nothing to escape, and
    // the group before it would match aaa.
    const Regex& meta = value_selector(meta_held)->get_if<RegexSelector>()->object();
    EXPECT_TRUE(regex_search(meta, "x(a+)*\\", 0).value());
    EXPECT_FALSE(regex_search(meta, "aaa", 0).value());
}

TEST(Selector, ShowAndLocatableChecks) {
    Value heading_or_text = ok(call(selector_or_record(), {pos(heading()), pos(text("x"))}));
    Value after = ok(call(selector_after_record(), {pos(heading()), pos(label("a"))}));
    Value location = location_into_value(Hash128{7, 8});
    Value heading_or_label = ok(call(selector_or_record(), {pos(where({})), pos(label("a"))}));
    // Each row sends one value through both casts; a null text expects success and anything else
    // the exact message.
    struct Case {
        Value value;
        const char* show;       // nullptr: accepted
        const char* locatable;  // nullptr: accepted
    };
    // Combined selectors are judged by their parts: heading or text is not locatable because of
    // its text part, while heading or label passes both casts. A text passes the show cast on its
    // own but not inside an or. Locations and after selectors go the other way, locatable but
    // refused by show. For the integer, each cast lists only the types it accepts itself.
    const Case cases[] = {
        {text("x"), nullptr, "text is not locatable"},
        {regex("x"), nullptr, "text is not locatable"},
        {heading_or_text, "this selector cannot be used with show", "text is not locatable"},
        {location, "this selector cannot be used with show", nullptr},
        {after, "this selector cannot be used with show", nullptr},
        {heading_or_label, nullptr, nullptr},
        {selector_into_value(Selector::can(capability::locatable)),
         "this selector cannot be used with show", "capability is not locatable"},
        {Value(int64_t{3}),
         "expected symbol, string, label, function, regex, or selector, found integer",
         "expected label, function, location, or selector, found integer"},
    };
    for (const auto& c : cases) {
        auto show = cast_value_to_show_selector(c.value);
        auto locatable = cast_value_to_locatable_selector(c.value);
        EXPECT_EQ(failure(show), c.show ? c.show : "(succeeded)") << repr_of(c.value);
        EXPECT_EQ(failure(locatable), c.locatable ? c.locatable : "(succeeded)")
            << repr_of(c.value);
    }
}

TEST(Selector, EqualityAndHashFollowTheStructure) {
    Value a = sel(heading());
    Value b = sel(label("b"));
    // Builds a new or selector on each call, so equal results below come from equal contents and
    // not from a shared object.
    auto either = [&](Value x, Value y) {
        return ok(call(selector_or_record(), {pos(std::move(x)), pos(std::move(y))}));
    };
    // Only the flag varies between two calls, so a difference in hash or equality has to come from
    // it.
    auto before = [&](bool inclusive) {
        return ok(
            call(selector_before_record(), {pos(a), pos(b), named("inclusive", Value(inclusive))}));
    };
    // Both values must hold a dynamic value, because get reads that alternative directly. A bare
    // regex qualifies as well, which the last check uses.
    auto same = [](const Value& x, const Value& y) {
        return dynamic_values_equal(x.get<DynamicValue>(), y.get<DynamicValue>());
    };
    // Order is part of an `or`.
    EXPECT_NE(hash_of(either(a, b)), hash_of(either(b, a)));
    EXPECT_FALSE(same(either(a, b), either(b, a)));
    EXPECT_EQ(hash_of(either(a, b)), hash_of(either(a, b)));
    EXPECT_TRUE(same(either(a, b), either(a, b)));
    EXPECT_NE(hash_of(before(true)), hash_of(before(false)));
    EXPECT_FALSE(same(before(true), before(false)));
    // Regex selectors compare their patterns, not their compiled programs.
    EXPECT_TRUE(same(sel(regex("a+")), sel(regex("a+"))));
    // The two sides compile the pattern separately, yet equal selectors must also hash alike.
    EXPECT_EQ(hash_of(sel(regex("a+"))), hash_of(sel(regex("a+"))));
    EXPECT_FALSE(same(sel(regex("a+")), sel(regex("b+"))));
    // Filters compare field by field.
    Value one = where({named("level", Value(int64_t{1}))});
    EXPECT_TRUE(same(one, where({named("level", Value(int64_t{1}))})));
    EXPECT_FALSE(same(one, where({named("level", Value(int64_t{2}))})));
    EXPECT_NE(hash_of(one), hash_of(where({named("level", Value(int64_t{2}))})));
    // A selector is never equal to a value of another dynamic type.
    EXPECT_FALSE(same(sel(regex("a+")), regex("a+")));
}

TEST(Selector, MatchesSingleElements) {
    HeadingElem fields;
    fields.level = int64_t{1};
    Content level1 = make_content(fields);
    // Holds no level of its own, so a filter on level depends on whether the match is given a
    // chain.
    Content unset = make_content(HeadingElem{});
    Content located = content_with_location(make_content(HeadingElem{}), Hash128{5, 6});
    Content labelled =
        content_labelled(make_content(HeadingElem{}), Label{InternedName::intern("x")});
    Content strong = make_content(StrongElem{});

    // A level set by a style reaches the heading that holds none.
    Styles styles;
    // Field 0 is level, so this acts like a set rule that gives headings level 2.
    push_style_property(styles, HeadingElem::record(), 0, int64_t{2});
    StyleChain root;
    StyleChain chain = root.chain(styles);

    // Copies the selector out, so the result does not refer to the parameter v, which ends with
    // the call.
    auto of = [](Value v) { return *value_selector(v); };
    Selector where1 = of(where({named("level", Value(int64_t{1}))}));
    Selector where2 = of(where({named("level", Value(int64_t{2}))}));
    Selector wherex = of(where({named("label", label("x"))}));
    // Points at the contents above so that rows can share one element; null styles mean a match
    // without a chain.
    struct Case {
        Selector selector;
        const Content* content;
        const StyleChain* styles;
        bool matches;
    };
    // With the chain, level 2 matches the unset heading but not level1, because a level the
    // element holds itself wins over the style. Without it, an unset level matches nothing.
    // Locations must agree in both halves, so 5, 7 does not match 5, 6. An or of nothing is false
    // and an and of nothing is true. The before row is false even though its left side alone
    // matches the element.
    const Case cases[] = {
        {where1, &level1, nullptr, true},
        {where2, &level1, nullptr, false},
        {where1, &unset, nullptr, false},
        {where2, &unset, &chain, true},
        {where2, &level1, &chain, false},
        {wherex, &labelled, nullptr, true},
        {wherex, &unset, nullptr, false},
        {of(sel(heading())), &strong, nullptr, false},
        {Selector::location(Hash128{5, 6}), &located, nullptr, true},
        {Selector::location(Hash128{5, 7}), &located, nullptr, false},
        {of(sel(label("x"))), &labelled, nullptr, true},
        {of(sel(label("y"))), &labelled, nullptr, false},
        {Selector::can(capability::locatable), &unset, nullptr, true},
        {Selector::can(capability::locatable), &strong, nullptr, false},
        {Selector::any_of({}), &unset, nullptr, false},
        {Selector::all_of({}), &unset, nullptr, true},
        {Selector::any_of({where2, of(sel(heading()))}), &level1, nullptr, true},
        {Selector::all_of({where2, of(sel(heading()))}), &level1, nullptr, false},
        {of(sel(text("x"))), &unset, nullptr, false},
        {Selector::before(of(sel(heading())), of(sel(label("x"))), true), &unset, nullptr, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // The index and the printed selector identify the failing row, as the rows have no names.
        EXPECT_EQ(selector_matches(c.selector, *c.content, c.styles), c.matches)
            << i << ": " << repr_selector(c.selector).view();
    }
}

// Takes the place of the document search: a label is found at a fixed location, and any other kind
// reports several matches. It ignores the introspector, so the pointer passed in is never followed
// here.
HintedMessageResult<Location> found_one(const TrackedIntrospector&, const Selector& selector) {
    if (selector.kind() == SelectorKind::label) return Hash128{42, 0};
    return std::unexpected(HintedMessage{SharedString("selector matches multiple elements")});
}

TEST(Selector, ResolvesToOneLocation) {
    // Needs a cast that succeeds, so it is used only with values that qualify as locatable.
    auto locatable = [](Value v) { return cast_value_to_locatable_selector(std::move(v)).value(); };
    LocatableSelector at = locatable(location_into_value(Hash128{9, 9}));
    LocatableSelector by_label = locatable(label("a"));
    LocatableSelector by_kind = locatable(heading());
    // The two contexts differ in whether they carry a location, which is what makes a context
    // count as known.
    Context none;
    Context known{Hash128{1, 1}, std::nullopt};
    // Stands in for a real introspector: only its address is passed on.
    const TrackedIntrospector* introspector = reinterpret_cast<const TrackedIntrospector*>(&known);

    // A location answers itself, even without context.
    EXPECT_EQ(at.resolve_unique(nullptr, none, nullptr).value(), (Hash128{9, 9}));
    // A label has to be searched for, so without a known context it fails even though found_one
    // would have an answer.
    auto unknown = by_label.resolve_unique(introspector, none, &found_one);
    ASSERT_FALSE(unknown);
    // The message is followed by two hints.
    ASSERT_EQ(unknown.error().size(), 3u);
    EXPECT_EQ(unknown.error()[0].view(), "can only be used when context is known");
    // With a known context the finder's answer comes back unchanged.
    EXPECT_EQ(by_label.resolve_unique(introspector, known, &found_one).value(), (Hash128{42, 0}));
    EXPECT_EQ(failure(by_kind.resolve_unique(introspector, known, &found_one)),
              "selector matches multiple elements");
    // With neither an introspector nor a finder, a selector that needs a search reports that
    // nothing matched.
    EXPECT_EQ(failure(by_kind.resolve_unique(nullptr, known, nullptr)),
              "selector does not match any element");
}

TEST(Selector, TypeScopeAndRecords) {
    const Scope& scope = selector_type_scope();
    std::vector<std::string> names;
    for (const auto& entry : scope.entries()) names.emplace_back(entry.name.view());
    // Comparing whole lists also fixes the order in which the methods are defined.
    EXPECT_EQ(names, (std::vector<std::string>{"or", "and", "before", "after"}));
    EXPECT_EQ(selector_constructor_record().name, "selector");
    EXPECT_EQ(selector_constructor_record().title, "Construct");
    EXPECT_EQ(function_where_record().title, "Where");
    const auto& params = selector_before_record().params();
    // The selector being extended counts as the first parameter, so end is at index 1. The last
    // one can only be checked as named with a default of true, which agrees with the printed form
    // leaving out an inclusive end.
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[1].name, "end");
    EXPECT_TRUE(params[2].named);
    EXPECT_TRUE(params[2].default_value().get<bool>());
}

}  // namespace
}  // namespace quorel
