/*
 * Checks what markup turns into, by the repr of a file's content and by the warnings raised on the
 * way. Sources are evaluated as whole files, except for the break case, which needs a loop in code
 * mode around a content block. The URL cases call make_url and link_from_url directly. Warnings do
 * not stop evaluation, so content and warnings are checked separately.
 */
#include <gtest/gtest.h>

#include "eval_helpers.hpp"
#include "evaluator.hpp"
#include "quorel/model/markup_elements.hpp"

namespace quorel::eval::testing {
namespace {

TEST(Markup, Elements) {
    std::string long_url = "https://" + std::string(7993, 'a');  // 8001 bytes
    std::string max_url = "https://" + std::string(7992, 'a');   // 8000 bytes
    // A lone child is not wrapped in a sequence, whereas a `let` leaves an empty piece in front.
    // An equation is a block only with space on both sides, so `$x $` stays inline.
    const Case cases[] = {
        {"", "[]"},
        {"Hello", "[Hello]"},
        {"*a*", "strong(body: [a])"},
        {"_a_", "emph(body: [a])"},
        {"= A", "heading(depth: 1, body: [A])"},
        {"=== A", "heading(depth: 3, body: [A])"},
        {"- a", "item(body: [a])"},
        {"5. a", "item(number: 5, body: [a])"},
        {"+ a", "item(body: [a])"},
        {"/ T: d", "item(term: [T], description: [d])"},
        {"`x`", "raw(text: \"x\", block: false)"},
        {"https://a.b", "link(dest: \"https://a.b\", body: [https://a.b])"},
        {"@intro", "ref(target: <intro>)"},
        {"a \\ b", "sequence([a], [ ], linebreak(), [ ], [b])"},
        {"'", "smartquote(double: false)"},
        {"\"", "smartquote(double: true)"},
        {"$ x $", "equation(block: true, body: [x])"},
        {"$x $", "equation(block: false, body: [x])"},
        {"#let x = 1\nword", "sequence([], [word])"},
        {"#{ 1 + 2 }", "[3]"},
    };
    for (const Case& c : cases) {
        Outcome out = eval_file(c.source);
        std::string got = out.errors.empty() ? out.repr : out.errors.front();
        EXPECT_EQ(got, c.expected) << "source: " << c.source;
    }
    EXPECT_EQ(eval_file(long_url).errors, std::vector<std::string>{"URL is too long"});
    EXPECT_TRUE(eval_file(max_url).errors.empty());
}

TEST(Markup, LinksFromUrls) {
    // Bytes are counted, not characters; the length comes before emptiness.
    EXPECT_TRUE(make_url(std::string(8000, 'a')).has_value());
    EXPECT_EQ(make_url(std::string(8001, 'a')).error(), "URL is too long");
    std::string wide;
    // The arrow takes three bytes in UTF-8, so 4000 of them make 12000 bytes: over the limit of
    // 8000, though the character count is well below it.
    for (int i = 0; i < 4000; ++i) wide += "\u2192";
    EXPECT_EQ(make_url(wide).error(), "URL is too long");
    EXPECT_EQ(make_url("").error(), "URL must not be empty");
    EXPECT_EQ(*make_url("x:"), "x:");
    Content mail = link_from_url("mailto:a@b.c");
    EXPECT_EQ(repr_value(Value(mail)).str(), "link(dest: \"mailto:a@b.c\", body: [a@b.c])");
    Content phone = link_from_url("tel:123");
    EXPECT_EQ(repr_value(Value(phone)).str(), "link(dest: \"tel:123\", body: [123])");
    // The scheme prefix is matched by case, so this body keeps it.
    EXPECT_EQ(repr_value(Value(link_from_url("MAILTO:a"))).str(),
              "link(dest: \"MAILTO:a\", body: [MAILTO:a])");
    EXPECT_EQ(repr_value(Value(link_from_url("mailto:"))).str(),
              "link(dest: \"mailto:\", body: [])");
}

TEST(Markup, Labels) {
    Outcome out = eval_file("word <a>");
    // The repr does not show the label; the absence of a warning is what tells that it was
    // attached.
    EXPECT_EQ(out.repr, "sequence([word], [ ])");
    EXPECT_TRUE(out.warnings.empty());

    out = eval_file("word <a> <b>");
    ASSERT_EQ(out.warnings.size(), 1u);
    EXPECT_EQ(out.warnings[0], "content labelled multiple times");
    EXPECT_EQ(out.warning_hints[0],
              std::vector<std::string>{"only the last label is used, the rest are ignored"});

    // In each source nothing labellable comes before the label: the block's start, a paragraph
    // break, a set rule.
    for (const char* source : {"#[<a> x]", "#[\n\n<a>]", "#set text(fill: red)\n<a>"}) {
        out = eval_file(source);
        ASSERT_EQ(out.warnings.size(), 1u) << source;
        EXPECT_EQ(out.warnings[0], "label `<a>` is not attached to anything") << source;
    }
}

TEST(Markup, EmptyStrongAndEmphWarn) {
    Outcome out = eval_file("**");
    EXPECT_EQ(out.repr, "strong(body: [])");
    ASSERT_EQ(out.warnings.size(), 1u);
    EXPECT_EQ(out.warnings[0], "no text within stars");
    EXPECT_TRUE(eval_file("*a*").warnings.empty());
    // A space between the stars is enough to avoid the warning.
    EXPECT_TRUE(eval_file("* *").warnings.empty());
    out = eval_file("__");
    ASSERT_EQ(out.warnings.size(), 1u);
    EXPECT_EQ(out.warnings[0], "no text within underscores");
}

TEST(Markup, SetRuleStylesTheRest) {
    Outcome out = eval_file("a #set text(fill: red)\nb");
    if (!out.errors.empty()) ADD_FAILURE() << out.errors.front();
    // The rule wraps just what follows it, so [a] stays outside the styled element.
    EXPECT_EQ(out.repr, "sequence([a], [ ], styled(child: [b], ..))");
}

TEST(Markup, BreakInContentBlockStopsIt) {
    Outcome out = eval_code("for x in (1, 2) [a #break b]");
    // Content made before the break is kept, while b and the second pass add nothing.
    EXPECT_EQ(out.repr, "sequence([a], [ ], [])");
}

TEST(Markup, DeepNestingDoesNotExhaustTheStack) {
    std::string source;
    // Each block holds a single child and collapses into it, so 100 levels still print as [x].
    for (int i = 0; i < 100; ++i) source += "#[";
    source += "x";
    for (int i = 0; i < 100; ++i) source += "]";
    Outcome out;
    run_on_small_stack([&] { out = eval_file(source); });
    EXPECT_TRUE(out.errors.empty()) << out.errors.front();
    EXPECT_EQ(out.repr, "[x]");
}

}  // namespace
}  // namespace quorel::eval::testing
