// Show rules in realization: which rule applies, preparation, tags, the
// output target and the nesting limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/diag/route.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/context.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/foundations/style_recipe.hpp"
#include "quorel/foundations/target.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/realize/realize.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel::realize {

// A locatable element with built-in show-set styles: they set `mark` to 1.
struct ProbeElem {
    static constexpr ElementInfo info{"probe", "Probe", "A test element.", "ProbeElem"};
    Settable<int64_t> mark;
    Content body;
    static constexpr auto fields() {
        // The order of this tuple gives the field indices. `mark` comes first, at index 0, and the
        // show-set test reads it from the style chain by number, so a field put before it would
        // break that read. Its default is 0, which none of the styles in these tests set, so a
        // default cannot pass for a rule's value.
        return std::tuple{field<&ProbeElem::mark>("mark", "A mark.", field_flag::settable,
                                                  [] { return int64_t{0}; }),
                          field<&ProbeElem::body>("body", "The body.",
                                                  field_flag::positional | field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

namespace {

// Runs the element's own set rule on a single named argument, so the styles come out as a real set
// rule would make them. A failure throws instead of using a test assertion, because this also runs
// inside the probe's show-set callback, in the middle of a realization.
Styles set_styles(const ElementRecord& element, const char* name, Value value) {
    PassContext engine;
    Arguments args = arguments_from_values(NodeSpan::detached());
    args.storage.push_back(ArgumentItem{SharedString(name), std::move(value), NodeSpan::detached(),
                                        NodeSpan::detached()});
    auto styles = element.set(engine, args);
    if (!styles) throw_internal_error("set_styles: the set rule failed");
    return *styles;
}

Styles probe_show_set(const Content&, const StyleChain&) {
    return set_styles(ProbeElem::record(), "mark", Value(int64_t{1}));
}
// The capability lookup hands out the address of this object, so it needs static storage.
constexpr ShowSetCapability probe_show_set_capability{&probe_show_set};

}  // namespace

QUOREL_DEFINE_ELEMENT(ProbeElem)
const void* ProbeElem::capability(CapabilityId id) {
    // Show-set is answered here and every other id is passed on to the locatable lookup. That
    // fallback makes the probe locatable, and so gives it the start and end tags the tests look
    // for.
    if (id == capability::show_set) return &probe_show_set_capability;
    return locatable_capability(id);
}

namespace {

Content text(const char* s) {
    return text_content_from_string(SharedString(s));
}
Content seq(std::vector<Content> items) {
    SharedVector<Content> children;
    for (Content& c : items) children.push_back(std::move(c));
    return make_content(SequenceElem{std::move(children)});
}
// The depth test expects its error at exactly this span, so it must stay distinct from the spans
// of the functions and rules below.
const NodeSpan probe_span = NodeSpan::from_range(FileId{1}, 2, 4);
Content probe(Content body) {
    ProbeElem elem;
    elem.body = std::move(body);
    return make_content(std::move(elem)).spanned(probe_span);
}

// `echo(it)` shows its argument as it is and counts its calls.
int echo_calls = 0;
// The call count lives outside the fixture and carries over between tests, so a test that checks
// it must set it to 0 first.
DiagResult<Value> echo_entry(PassContext&, const Context&, Arguments& args) {
    ++echo_calls;
    return Value(QTRY(expect_positional<Castable<Value>>(args, "it")));
}
constexpr NativeFuncRecord echo_record{.name = "echo", .call = &echo_entry};

// `renew(it)`: a new probe around the old one's body, every time.
DiagResult<Value> renew_entry(PassContext&, const Context&, Arguments& args) {
    // The argument must be content holding a probe, as it is dereferenced without a check; attach
    // this function to rules on `ProbeElem` only. The new probe lacks the guard of the one it
    // replaces, so the same rule matches again.
    Value it = QTRY(expect_positional<Castable<Value>>(args, "it"));
    return Value(probe(content_as<ProbeElem>(it.get<Content>())->body));
}
constexpr NativeFuncRecord renew_record{.name = "renew", .call = &renew_entry};

// Fails on each call and leaves its argument unread, so the error "boom" is all that a rule using
// it yields.
DiagResult<Value> fail_entry(PassContext&, const Context&, Arguments& args) {
    args = Arguments::from_items(args.span, {});
    return error_at_span(NodeSpan{9}, SharedString("boom"));
}
constexpr NativeFuncRecord fail_record{.name = "fail", .call = &fail_entry};

// What the context function saw.
std::optional<Location> seen_location;
// Reports through two channels: the location goes into the global, and the returned text tells
// whether the context carried styles. The global keeps its value between tests, so reset it before
// a run.
DiagResult<Value> where_entry(PassContext&, const Context& context, Arguments&) {
    seen_location = context.location;
    return Value(SharedString(context.styles ? "styled" : "bare"));
}
constexpr NativeFuncRecord where_record{.name = "where", .call = &where_entry};

// The function keeps a pointer to the record, so the record must outlive it; the ones here are
// constants at namespace scope.
Function native(const NativeFuncRecord& record) {
    return Function{FunctionRepr(&record), NodeSpan{5}};
}

// The transform decides the kind of rule: a function is called with the element, content replaces
// it, and styles make a show-set rule. The tests below use all three.
Styles show(const ElementRecord& element, ShowTransform transform) {
    return styles_from_one(
        make_show_rule(Selector::elem(element), std::move(transform), NodeSpan{7}));
}

// Ignores the probe's body, so "native" in an output in place of "A" proves that this rule ran.
DiagResult<Content> probe_native(const Content&, PassContext&, const StyleChain&) {
    return text("native");
}

const RoutineTable& probe_routines() {
    // Built once, on the first call, and static because the table below keeps its address. The
    // rule is registered for the paged target alone, which the HTML test relies on.
    static const NativeRuleMap rules = [] {
        NativeRuleMap map = new_native_rule_map();
        register_native_rule(map, ProbeElem::record(), Target::Paged, &probe_native);
        return map;
    }();
    static const RoutineTable table{.native_rules = &rules};
    return table;
}

// The engine holds the addresses of the sink and the route, so both are declared before it. A
// copied fixture would still have an engine pointing into the first one, so use each fixture in
// place.
struct Fixture {
    DiagnosticSink sink;
    NestingRoute route{nullptr, std::nullopt, 0};
    PassContext engine{&probe_routines(), nullptr, nullptr, nullptr, &sink, &route};
    Locator locator;
    RealizationArenas arenas;
    DiagResult<std::vector<RealizedPair>> realize_in(const Content& content,
                                                     StyleChain chain = {}) {
        return realize(PagedRoot{}, engine, locator, arenas, content, chain);
    }
    std::vector<RealizedPair> run(const Content& content, StyleChain chain = {}) {
        auto result = realize_in(content, chain);
        // A fatal ASSERT is not possible in a function that returns a value. After a failure the
        // test therefore goes on with an empty list.
        EXPECT_TRUE(result.has_value());
        return result ? *result : std::vector<RealizedPair>{};
    }
};

std::string kind_of(const Content& content) {
    // Start tags name their element, while end tags are written without a name because only the
    // start carries the element. A probe shown as the text "native" inside a paragraph reads
    // "par[start(probe) native end]".
    if (const Tag* tag = content_tag(content))
        return tag->is_start()
                   ? "start(" + std::string(tag->as_start()->element.element().name) + ")"
                   : "end";
    if (const TextElem* t = content_as<TextElem>(content)) return t->text.str();
    if (const ParElem* par = content_as<ParElem>(content)) {
        std::string out = "par[";
        // A paragraph with several children has a sequence as its body and lists them with spaces
        // between; a single child is the body itself and takes the other branch.
        if (const SequenceElem* body = content_as<SequenceElem>(par->body)) {
            for (std::size_t i = 0; i < body->children.size(); ++i)
                out += (i ? " " : "") + kind_of(body->children[i]);
        } else {
            out += kind_of(par->body);
        }
        return out + "]";
    }
    return std::string(content.element().name);
}

// The pairs in order; paragraphs with their bodies, text as itself.
std::string kinds(const std::vector<RealizedPair>& pairs) {
    std::string out;
    for (const RealizedPair& pair : pairs) {
        if (!out.empty()) out += " ";
        out += kind_of(*pair.content);
    }
    return out;
}

TEST(ShowRules, AnIdentityRuleAppliesOnceAndTheNativeRuleFollows) {
    Fixture f;
    Styles rules = show(ProbeElem::record(), native(echo_record));
    // A chain points to its style entries and to the chain it extends, so `rules` and `empty` are
    // named variables that live as long as the run.
    StyleChain empty{};
    echo_calls = 0;
    auto pairs = f.run(probe(text("A")), empty.chain(rules));
    EXPECT_EQ(echo_calls, 1);
    // The rule returned the guarded element, which then met its native rule.
    // The start tag before the first word joins the paragraph.
    EXPECT_EQ(kinds(pairs), "start(par) par[start(probe) native end] end");
    const SequenceElem* body =
        content_as<SequenceElem>(content_as<ParElem>(*pairs[1].content)->body);
    const Tag* start = content_tag(body->children[0]);
    // The start tag holds the element as it was before it was marked as prepared, although its
    // location is already set: the next check finds the same one on the end tag.
    EXPECT_FALSE(content_is_prepared(start->as_start()->element));
    EXPECT_EQ(start->location(), content_tag(body->children[2])->location());
    // Back at 0, the route shows that each nesting level entered during the run was also left.
    EXPECT_EQ(f.route.len(), 0u);
}

TEST(ShowRules, InnerRulesApplyFirstAndOuterOnesToTheirOutput) {
    Fixture f;
    // The outer rule wraps in a probe's body, the inner one counts: the inner
    // runs on the element, the outer never sees it again.
    Styles outer = show(ProbeElem::record(), Content(text("outer")));
    Styles inner = show(ProbeElem::record(), native(echo_record));
    StyleChain empty{};
    StyleChain one = empty.chain(outer);
    StyleChain two = one.chain(inner);
    echo_calls = 0;
    auto pairs = f.run(probe(text("A")), two);
    EXPECT_EQ(echo_calls, 1);
    // echo's output is the guarded probe, which the outer rule replaces.
    EXPECT_EQ(kinds(pairs), "start(par) par[start(probe) outer end] end");
}

TEST(ShowRules, UserShowSetRulesWinOverBuiltInOnesInnerFirst) {
    Fixture f;
    Styles outer =
        show(ProbeElem::record(), set_styles(ProbeElem::record(), "mark", Value(int64_t{2})));
    Styles inner =
        show(ProbeElem::record(), set_styles(ProbeElem::record(), "mark", Value(int64_t{3})));
    StyleChain empty{};
    StyleChain one = empty.chain(outer);
    StyleChain two = one.chain(inner);
    // Without a native rule the prepared element goes on under the show-set map.
    PassContext bare = f.engine;
    // Only the copy loses its routines; it still reports to the fixture's sink and route.
    bare.routines = nullptr;
    auto result = realize(PagedRoot{}, bare, f.locator, f.arenas, probe(text("A")), two);
    ASSERT_TRUE(result);
    const RealizedPair* shown = nullptr;
    for (const RealizedPair& pair : *result)
        if (content_is<ProbeElem>(*pair.content)) shown = &pair;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(style_get_typed<int64_t>(shown->chain, ProbeElem::record(), 0, 0), 3);
    // Preparation also writes the winning value into the element's own field, so the field and the
    // chain agree on 3.
    EXPECT_EQ(content_as<ProbeElem>(*shown->content)->mark.get(), 3);
    // The map holds the built-in list outermost: 1, then 2, then 3.
    std::vector<int64_t> marks;
    // Walks the entries of the innermost link only, not those of its tail, so the outer rules in
    // `two` stay out of the list. Each entry must be a property here, as the pointer is
    // dereferenced unchecked.
    for (std::size_t i = 0; i < shown->chain.len; ++i)
        marks.push_back(style_property_value<int64_t>(*shown->chain.entries[i].property()));
    EXPECT_EQ(marks, (std::vector<int64_t>{1, 2, 3}));
}

TEST(ShowRules, LabelledTextIsLocatedAndTaggedUnlabelledTextIsUntouched) {
    Fixture f;
    Content plain = text("a");
    Content labelled = content_labelled(text("b"), Label{InternedName::intern("lab")});
    auto pairs = f.run(seq({plain, space_shared(), labelled}));
    const ParElem* par = nullptr;
    for (const RealizedPair& pair : pairs)
        if (content_is<ParElem>(*pair.content)) par = content_as<ParElem>(*pair.content);
    ASSERT_NE(par, nullptr);
    const SequenceElem* body = content_as<SequenceElem>(par->body);
    ASSERT_NE(body, nullptr);
    // The five children are the plain text, the space, the start tag, the located text and the end
    // tag. The count is asserted first because the lines below index up to 4.
    ASSERT_EQ(body->children.size(), 5u);
    // Equal headers mean the very same element, not an equal copy: text without a label passes
    // through as it is.
    EXPECT_EQ(body->children[0].header(), plain.header());
    const Tag* start = content_tag(body->children[2]);
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(start->is_start());
    EXPECT_TRUE(start->flags().introspectable);
    EXPECT_FALSE(start->flags().tagged);
    const Content& located = body->children[3];
    EXPECT_TRUE(content_is_prepared(located));
    EXPECT_EQ(content_location(located), start->location());
    EXPECT_FALSE(content_location(labelled));  // the input is never changed
    EXPECT_TRUE(content_tag(body->children[4])->is_end());
}

TEST(ShowRules, AnHtmlTargetFindsNoPagedRule) {
    Fixture f;
    // The target is an ordinary style property, so the chain alone switches it. With no rule for
    // HTML the probe itself comes out, and as it is not inline text no paragraph forms around it.
    Styles html = set_styles(TargetElem::record(), "target", Value(SharedString("html")));
    StyleChain empty{};
    auto pairs = f.run(probe(text("A")), empty.chain(html));
    EXPECT_EQ(kinds(pairs), "start(probe) probe end");
    auto paged = f.run(probe(text("A")));
    EXPECT_EQ(kinds(paged), "start(par) par[start(probe) native end] end");
}

TEST(ShowRules, AFailingRuleLeavesItsErrorAndNothingElse) {
    Fixture f;
    Styles rules = show(ProbeElem::record(), native(fail_record));
    StyleChain empty{};
    auto pairs =
        f.run(seq({probe(text("A")), parbreak_shared(), text("Text")}), empty.chain(rules));
    // The failed probe leaves its two tags with nothing between them, and they stay outside any
    // paragraph. The text after the break is still realized, since the error is delayed in the
    // sink and does not end the run.
    EXPECT_EQ(kinds(pairs), "start(probe) end start(par) par[Text] end");
    ASSERT_EQ(f.sink.delayed().size(), 1u);
    EXPECT_EQ(f.sink.delayed()[0].message.view(), "boom");
}

TEST(ShowRules, ARuleThatMakesNewMatchesStopsAtTheShowDepth) {
    Fixture f;
    Styles rules = show(ProbeElem::record(), native(renew_record));
    StyleChain empty{};
    // Uses `realize_in`, because `run` would count the expected failure as a test failure. Unlike
    // an error inside a rule, exceeding the depth ends the whole realization and comes back as its
    // result.
    auto result = f.realize_in(probe(text("A")), empty.chain(rules));
    ASSERT_FALSE(result);
    const Diagnostic& error = result.error()[0];
    EXPECT_EQ(error.message.view(), "maximum show rule depth exceeded");
    // Each renewed probe gets the same span from `probe`, so this holds at whatever depth the
    // limit strikes.
    EXPECT_EQ(error.span.bits, probe_span.bits);
    ASSERT_EQ(error.hints.size(), 2u);
    EXPECT_EQ(error.hints[0].view(), "maybe a show rule matches its own output");
    EXPECT_EQ(error.hints[1].view(), "maybe there are too deeply nested elements");
}

TEST(ShowRules, AContextElementRunsItsBodyWithItsLocationAndTheStyles) {
    Fixture f;
    seen_location.reset();
    auto pairs = f.run(make_context_content(native(where_record)));
    // No show rule is set up here: the context element brings its function along. "styled" rather
    // than "bare" proves that the function was given a style chain.
    EXPECT_EQ(kinds(pairs), "start(par) par[start(context) styled end] end");
    ASSERT_TRUE(seen_location);
    const ParElem* par = content_as<ParElem>(*pairs[1].content);
    const SequenceElem* body = content_as<SequenceElem>(par->body);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->children.size(), 3u);
    // The function must see the location that the tags carry, or a query made from inside it would
    // start from another place.
    EXPECT_EQ(content_tag(body->children[0])->location(), *seen_location);
    EXPECT_EQ(content_as<TextElem>(body->children[1])->text.view(), "styled");
}

}  // namespace
}  // namespace quorel::realize
