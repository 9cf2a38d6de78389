/*
 * Checks the HTML elements from markup down to native rules: how calls parse their arguments, how
 * fields resolve against set rules, and how hashing, roles, the module scope and the inline test
 * behave. Some tests evaluate markup and compare the printed result or error, others build
 * elements directly in C++. The build counter and the process routines are shared by the whole
 * process, so the module test compares counts and does not assume a fresh start.
 */
#include <gtest/gtest.h>

#include <string>

#include "dom/field_ops.hpp"
#include "html_test_support.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/label.hpp"
#include "quorel/foundations/label_ops.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/html/elements.hpp"
#include "quorel/html/module.hpp"
#include "quorel/html/typed.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/visualize/shape_field_types.hpp"

namespace quorel::html {
namespace {

using testing::eval_markup;

// The expected text is the printed result, or an error followed by its source range after `@` and
// a hint after `|`. Ranges are half open: in `#html.elem(tag: "p")` the argument starts at 11, is
// 8 long and gives 11..19. A body of `none` is printed, whereas one left out does not appear.
TEST(HtmlElemCalls, ArgumentsAsTheElementTakesThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"#html.elem()", "error: missing argument: tag @1..12"},
        {"#html.elem(tag: \"p\")",
         "error: the argument `tag` is positional @11..19 | try removing `tag:`"},
        {"#html.frame()", "error: missing argument: body @1..13"},
        {"#html.frame(1)", "error: expected content, found integer @12..13"},
        {"#html.elem(\"p\")", "elem(tag: \"p\")"},
        // Spread arguments may repeat a name: the last one counts.
        {"#{ let more = arguments(attrs: (b: \"2\")); html.elem(\"p\", attrs: (a: \"1\"), ..more) "
         "}",
         "elem(tag: \"p\", attrs: (b: \"2\"))"},
        // A body is the first positional value that can be one; others stay behind.
        {"#html.elem(\"p\", 1, [x])", "error: unexpected argument @16..17"},
        {"#html.elem(\"p\", none)", "elem(tag: \"p\", body: none)"},
        {"#html.elem(\"p\", \"t\")", "elem(tag: \"p\", body: [t])"},
        {"#html.elem(\"p\").tag", "[p]"},
        {"#html.elem(\"p\", attrs: (id: \"x\")).attrs.id", "[x]"},
        {"#html.frame[x]", "frame(body: [x])"},
        {"#html.frame(none)", "frame(body: [])"},
    };
    // The source is streamed so that a failure names its table row.
    for (const auto& [source, expected] : cases) EXPECT_EQ(eval_markup(source), expected) << source;
}

TEST(HtmlElemCalls, WithoutTheFeatureThereIsNoModule) {
    // The default library is passed in explicitly here, and in it even the name `html` is unknown.
    EXPECT_EQ(eval_markup("#html", default_library()), "error: unknown variable: html @1..5");
}

// The element of a document and the styles its set rules left around it.
struct SetAndElement {
    HtmlElem elem;
    // Stays empty if the evaluated content is not wrapped in styles.
    Styles styles;
};
// Evaluates the markup, peels off one styled wrapper and then takes the last child of a sequence.
// The markup must therefore end with the HTML element, with nothing behind it.
SetAndElement set_then_element(const std::string& markup) {
    eval::StandInHost host(markup, "document.qrl", testing::html_library());
    DiagnosticSink sink;
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    auto module = eval::eval_source(process_routines(), host, trace, sink, route, host.main());
    EXPECT_TRUE(module);
    Content content = module->content();
    Styles styles;
    // The styles are copied out first, because assigning `content` may drop the element that
    // `styled` points into.
    if (const auto* styled = content_as<StyledElem>(content)) {
        styles = styled->styles;
        content = styled->child;
    }
    // A line break between rule and element puts other content in front, hence the last child.
    if (const auto* seq = content_as<SequenceElem>(content))
        content = seq->children[seq->children.size() - 1];
    const HtmlElem* elem = content_as<HtmlElem>(content);
    EXPECT_NE(elem, nullptr) << markup;
    // A fatal assertion cannot be used in a function that returns a value, so a missing element is
    // replaced by an empty one after the failure is recorded.
    return {elem ? *elem : HtmlElem{}, styles};
}

// Three cases: nothing set, both fields supplied by a set rule, and an attribute on the element
// that wins over the rule's.
TEST(HtmlElemFields, ResolveThroughSetRules) {
    auto plain = set_then_element("#html.elem(\"p\")");
    StyleChain none;
    EXPECT_TRUE(html_elem_attrs(plain.elem, none).empty());
    EXPECT_EQ(html_elem_body(plain.elem, none), std::nullopt);

    auto set = set_then_element("#set html.elem(attrs: (id: \"s\"), [b])\n#html.elem(\"p\")");
    // One set rule leaves an entry for each field it names, here the attributes and the body.
    ASSERT_EQ(set.styles.entries.size(), 2u);
    // The chain only points at the entries, so `set` has to outlive it.
    StyleChain chain{set.styles.entries.data(), set.styles.entries.size(), nullptr};
    HtmlAttrs attrs = html_elem_attrs(set.elem, chain);
    ASSERT_EQ(attrs.size(), 1u);
    EXPECT_EQ(attrs.pairs[0].second.view(), "s");
    auto body = html_elem_body(set.elem, chain);
    ASSERT_TRUE(body);
    EXPECT_EQ(content_plain_text(*body), "b");

    // Both give an `id`; the element's own "o" must come first, not the rule's "s".
    auto own = set_then_element(
        "#set html.elem(attrs: (id: \"s\"))\n#html.elem(\"p\", attrs: (id: \"o\"))");
    StyleChain own_chain{own.styles.entries.data(), own.styles.entries.size(), nullptr};
    EXPECT_EQ(html_elem_attrs(own.elem, own_chain).pairs[0].second.view(), "o");
}

// Adding the same name twice keeps both pairs in order, with no merging and no replacing.
TEST(HtmlElemFields, BuiltByRulesAttributesAppend) {
    HtmlElem elem = HtmlElem::of(HtmlTag::constant("a"));
    EXPECT_FALSE(elem.attrs.is_set());
    elem.with_attr(HtmlAttr::constant("href"), SharedString("x"))
        .with_attr(HtmlAttr::constant("href"), SharedString("y"));
    ASSERT_EQ(elem.attrs.get().size(), 2u);
    EXPECT_EQ(elem.attrs.get().pairs[1].second.view(), "y");
    std::string debug;
    // The printed body is "Some(None)": the outer part says that the field was set, the inner one
    // that it was set to none. A copy is changed, so `elem` keeps its unset body.
    debug_content(make_content(HtmlElem(elem).with_body(std::nullopt)), debug);
    EXPECT_EQ(debug,
              "HtmlElem { tag: <a>, attrs: Some(HtmlAttrs([(href, \"x\"), (href, \"y\")])), "
              "body: Some(None), parent: None }");
}

// Set but empty must hash differently from unset, for attributes and body alike, since an unset
// field can still take its value from a set rule.
TEST(HtmlElemFields, HashCoversAttributesAndBody) {
    auto hash_of = [](const HtmlElem& e) {
        return make_content(HtmlElem(e)).record()->hash(make_content(HtmlElem(e)));
    };
    HtmlElem a = HtmlElem::of(HtmlTag::constant("p"));
    HtmlElem empty_attrs = a;
    empty_attrs.attrs.set(HtmlAttrs{});
    HtmlElem no_body = a;
    no_body.with_body(std::nullopt);
    EXPECT_NE(hash_of(a), hash_of(empty_attrs));
    EXPECT_NE(hash_of(a), hash_of(no_body));
    EXPECT_NE(hash_of(a), hash_of(HtmlElem::of(HtmlTag::constant("b"))));
}

// The role goes in front of what the content carries, and never into a
// styled element another handle shares.
TEST(HtmlRole, AttachedInFrontWithoutTouchingSharedContent) {
    Content text = text_content_from_string(SharedString("x"));
    Content once = content_with_html_role(text, SharedString("first"));
    // A second handle makes the styled element shared, so the next call has to leave it alone.
    Content kept = once;
    Content twice = content_with_html_role(once, SharedString("second"));
    const auto* styled = content_as<StyledElem>(twice);
    ASSERT_NE(styled, nullptr);
    // The child is the text itself, not another styled wrapper: the second role joined the
    // existing style list.
    EXPECT_TRUE(content_is<TextElem>(styled->child));
    ASSERT_EQ(styled->styles.entries.size(), 2u);
    StyleChain chain{styled->styles.entries.data(), styled->styles.entries.size(), nullptr};
    // The innermost is the last entry: "first" wins over the "second" in front.
    EXPECT_EQ(html_role_in(chain), SharedString("first"));
    // A chain cut to the first entry shows that "second" really was put in front.
    StyleChain front{styled->styles.entries.data(), 1, nullptr};
    EXPECT_EQ(html_role_in(front), SharedString("second"));
    // The handle kept from before still sees its single entry.
    EXPECT_EQ(content_as<StyledElem>(kept)->styles.entries.size(), 1u);
    EXPECT_EQ(html_role_in(StyleChain{}), std::nullopt);
}

// A label alone must change the hash, as the two contents hold the same text. The cast has to take
// `none` as an empty optional and name both accepted types when it fails.
TEST(HtmlOptionalContent, LabelEntersTheHashAndCastsNameBoth) {
    using Ops = FieldOps<std::optional<Content>>;
    auto hash_of = [](const std::optional<Content>& v) {
        Hasher128 h;
        Ops::hash(h, v);
        return h.finish128();
    };
    Content plain = text_content_from_string(SharedString("x"));
    Content labelled = plain;
    content_set_label(labelled, Label{InternedName::intern("l")});
    EXPECT_NE(hash_of(plain), hash_of(labelled));
    EXPECT_EQ(hash_of(std::nullopt), hash_of(std::nullopt));
    auto none = Ops::from(Value(NoneValue{}));
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, std::nullopt);
    auto integer = Ops::from(Value(int64_t{1}));
    ASSERT_FALSE(integer);
    EXPECT_EQ(integer.error().view(), "expected content or none, found integer");
}

// The counter is read before and after building a library without features, so builds by earlier
// tests do not matter. The module is then requested twice and the count must be 1, so the typed
// functions are built once and reused.
TEST(HtmlModule, ElemFrameThenTheTypedFunctionsInTheHtmlCategory) {
    // A library without the feature never builds the typed functions.
    const std::size_t before = typed_element_function_builds();
    build_standard_library(InlineBitSet());
    EXPECT_EQ(typed_element_function_builds(), before);
    Module module = html_module();
    html_module();
    EXPECT_EQ(typed_element_function_builds(), 1u);
    EXPECT_EQ(module.name.view(), "html");
    auto entries = module.scope().entries();
    // `elem` and `frame` take the first two places, so the typed functions fill 2 to 113, which is
    // 112 of them.
    ASSERT_EQ(entries.size(), 114u);
    EXPECT_EQ(entries[0].name.view(), "elem");
    EXPECT_EQ(entries[1].name.view(), "frame");
    EXPECT_EQ(entries[2].name.view(), "a");
    EXPECT_EQ(entries[113].name.view(), "wbr");
    for (const auto& entry : entries) EXPECT_EQ(entry.binding.category, Category::html);
    EXPECT_EQ(process_routines().html_module, &html_module);
}

// The tag name decides and case counts: `b` is inline, `B` is not, nor is an unknown tag such as
// `my-tag`. A frame is inline whatever its body, but bare text is not reported as inline.
TEST(HtmlInline, PhrasingTagsAndFrames) {
    const std::pair<const char*, bool> cases[] = {
        {"b", true},    {"span", true}, {"a", true},       {"img", true}, {"br", true},
        {"code", true}, {"wbr", true},  {"div", false},    {"p", false},  {"ul", false},
        {"B", false},   {"h1", false},  {"my-tag", false},
    };
    for (const auto& [tag, inline_] : cases)
        EXPECT_EQ(html_is_inline(make_content(HtmlElem::of(*HtmlTag::intern(tag)))), inline_)
            << tag;
    FrameElem frame;
    frame.body = empty_content();
    EXPECT_TRUE(html_is_inline(make_content(std::move(frame))));
    EXPECT_FALSE(html_is_inline(text_content_from_string(SharedString("x"))));
}

// The HTML target has no rule for a frame, while the paged rule must hand back its body.
TEST(HtmlRules, FrameShowsItsBodyInPagedOutputOnly) {
    const NativeRuleMap& map = *process_routines().native_rules;
    EXPECT_EQ(native_rule_lookup(map, Target::Html, &FrameElem::record()), nullptr);
    const NativeRule* paged = native_rule_lookup(map, Target::Paged, &FrameElem::record());
    ASSERT_NE(paged, nullptr);
    FrameElem frame;
    frame.body = text_content_from_string(SharedString("x"));
    PassContext engine{};
    auto shown = apply_native_rule(*paged, make_content(std::move(frame)), engine, StyleChain{});
    ASSERT_TRUE(shown);
    EXPECT_EQ(content_plain_text(*shown), "x");

    // A map of its own lets the first registration succeed, so that the second one is sure to
    // collide.
    NativeRuleMap again;
    register_html_rules(again);
    try {
        // Must throw; `FAIL` below is reached only if it does not. The message names the rule and
        // the target that collided.
        register_html_rules(again);
        FAIL() << "registered twice";
    } catch (const InternalError& error) {
        EXPECT_EQ(std::string(error.what()), "duplicate native show rule for `par` on Html target");
    }
}

}  // namespace
}  // namespace quorel::html
