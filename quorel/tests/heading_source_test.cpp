// Headings as documents make them: the element function's casts, and over
// whole compilations the numbers, counting and bookmark answers of realized
// headings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/driver/layout_document.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/model/heading.hpp"
#include "quorel/model/numbering.hpp"
#include "quorel/model/referenceable.hpp"
#include "quorel/text/text_elements.hpp"
#include "source_eval.hpp"

namespace quorel {
namespace {

using source_test::run_table;

// Tests headings at three depths: constructor calls evaluated as expressions, whole documents
// compiled and queried for their headings, and one heading synthesized by hand outside any
// document. The compiled cases go through realized_headings, which returns the headings in
// document order, so the tests address them by index after asserting how many there are. They then
// read the state that realization left on each heading: its numbers, counter step, outline data
// and bookmark choice.
TEST(HeadingSource, Arguments) {
    // Bad values fail at the call, including a numbering string that is no valid pattern, and a
    // set rule runs the same checks as the constructor. A string supplement is turned into
    // content, so "S" reads back as [S], while a function such as `str` is kept as a function. The
    // `fields()` row also fixes the order in which fields are listed, with the body last.
    run_table({
        {"heading(level: 0)[x]", "error: number must be positive"},
        {"heading(depth: 0)[x]", "error: number must be positive"},
        {"heading(offset: -1)[x]", "error: number must be at least zero"},
        {"heading(level: \"a\")[x]", "error: expected integer or auto, found string"},
        {"heading(supplement: 1)[x]",
         "error: expected content, function, none, or auto, found integer"},
        {"heading(numbering: \"x\")[x]", "error: invalid numbering pattern"},
        {"heading(bookmarked: 1)[x]", "error: expected boolean or auto, found integer"},
        {"heading()", "error: missing argument: body"},
        {"heading(level: 2, numbering: \"1.a\", supplement: [S], bookmarked: false, "
         "hanging-indent: 2pt)[x].fields()",
         "(\n  level: 2,\n  numbering: \"1.a\",\n  supplement: [S],\n  bookmarked: false,\n"
         "  hanging-indent: 2pt,\n  body: [x],\n)"},
        {"heading(supplement: str)[x].supplement", "str"},
        {"heading(supplement: \"S\")[x].supplement", "[S]"},
        {"{ set heading(offset: -1); [x] }", "error: number must be at least zero"},
    });
}

// The realized headings of a whole compilation, in document order.
std::vector<Content> realized_headings(const std::string& source) {
    eval::StandInHost host(source, "main.qrl", default_library());
    WithWarnings<LaidOutDocument> result = compile(host);
    // The streamed message is evaluated only when the expectation fails, so error() is not called
    // on a successful result.
    EXPECT_TRUE(result.output.has_value()) << result.output.error().front().message.str();
    // EXPECT_TRUE does not leave the function, so this return keeps the failed output from being
    // dereferenced below. The empty list then trips the size assertion that every caller makes
    // before indexing.
    if (!result.output) return {};
    ContentList found = result.output->introspector.query(Selector::elem(HeadingElem::record()));
    return std::vector<Content>(found.begin(), found.end());
}

// The content must be a heading, as the result of the cast is dereferenced unchecked. "-" stands
// for numbers that were never set, which keeps that case apart from any numbering used in these
// tests.
std::string numbers_of(const Content& content) {
    const HeadingElem& heading = *content_as<HeadingElem>(content);
    return heading.numbers.is_set() ? heading.numbers.get().str() : "-";
}

TEST(HeadingSource, NumberedHeadingsStepTheCounterAtTheirLevel) {
    // Traced by level: A gives 1, B and C give 1.1 and 1.2, and D gives 2. The unnumbered U
    // between them does not step the counter, or D would be 3. E sits at level 3 directly below D,
    // so the skipped second level counts as zero and the result is 2.0.1.
    auto headings = realized_headings(
        "#set heading(numbering: \"1.1\")\n= A\n== B\n== C\n#heading(numbering: none)[U]\n= D\n=== "
        "E\n");
    std::vector<std::string> numbers;
    for (const Content& heading : headings) numbers.push_back(numbers_of(heading));
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "1.1", "1.2", "-", "2", "2.0.1"}));
    ASSERT_EQ(headings.size(), 6u);
    // Index 3 is U, whose `numbering: none` means there is no update at all. Index 5 is E, which
    // steps at its own level, 3, whatever the numbers above it are.
    EXPECT_FALSE(heading_counter_update(headings[3]));
    auto step = heading_counter_update(headings[5]);
    ASSERT_TRUE(step);
    EXPECT_EQ(debug_counter_update(*step), "Step(3)");
}

TEST(HeadingSource, ReferencesAndTheOutlineReadTheRealizedHeading) {
    auto headings = realized_headings(
        "#set text(lang: \"de\")\n#set heading(numbering: \"1.\")\n#heading(outlined: "
        "false)[Intro]\n");
    ASSERT_EQ(headings.size(), 1u);
    const Content& heading = headings[0];
    // The lookup returns an untyped pointer, so the type in the cast has to match the capability
    // asked for. Casting a null pointer yields null, which lets the assertion below still catch an
    // absent capability.
    const auto* outline = static_cast<const OutlineSourceCapability*>(
        HeadingElem::record().capability(capability::outline_source));
    ASSERT_NE(outline, nullptr);
    ASSERT_NE(HeadingElem::record().capability(capability::referenceable), nullptr);
    // No style chain is passed, yet the German word comes back: the supplement was settled from
    // `lang: "de"` when the heading was realized, and the capability reads it from the element.
    EXPECT_EQ(content_plain_text(outline->supplement(heading)), "Abschnitt");
    EXPECT_TRUE(counter_keys_equal(outline->counter(heading).key(), heading_counter().key()));
    ASSERT_TRUE(outline->numbering(heading));
    EXPECT_EQ(repr_value(numbering_to_value(*outline->numbering(heading))).str(), "\"1.\"");
    EXPECT_FALSE(outline->outlined(heading));
    EXPECT_EQ(outline->level(heading), 1u);
    EXPECT_EQ(content_plain_text(outline->body(heading)), "Intro");
    Content numbers = text_content_from_string(SharedString("1."));
    EXPECT_EQ(content_plain_text(outline->prefix(heading, numbers)), "1.");
}

TEST(HeadingSource, BookmarkTitlesAndChoices) {
    // A numbered heading's title is its numbers, a space and its body, "1. Intro"; without numbers
    // it is the body alone. When `bookmarked` is not given, the choice follows `outlined`, so
    // Hidden is left out, while Kept has an explicit `bookmarked: true` that overrides `outlined:
    // false`.
    auto headings = realized_headings(
        "#heading(numbering: \"1.\")[Intro]\n= Intro\n#heading(outlined: false)[Hidden]\n"
        "#heading(outlined: false, bookmarked: true)[Kept]\n");
    ASSERT_EQ(headings.size(), 4u);
    std::vector<std::string> titles;
    std::vector<bool> bookmarked;
    for (const Content& content : headings) {
        const HeadingElem& heading = *content_as<HeadingElem>(content);
        titles.push_back(heading_bookmark_title(heading).str());
        bookmarked.push_back(heading_bookmarked(heading, StyleChain{}));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"1. Intro", "Intro", "Hidden", "Kept"}));
    EXPECT_EQ(bookmarked, (std::vector<bool>{true, true, false, true}));
}

TEST(HeadingSource, NumbersNeedALocationAndADisplayThatWorks) {
    // A numbering that fails to display leaves the numbers out; the show rule
    // keeps the failing display from being shown.
    auto headings =
        realized_headings("#show heading: it => []\n#set heading(numbering: n => 1 / 0)\n= A\n");
    ASSERT_EQ(headings.size(), 1u);
    EXPECT_EQ(numbers_of(headings[0]), "-");

    // A heading that is only measured has no location.
    eval::StandInHost host{"", "test.qrl", default_library()};
    DiagnosticSink sink;
    PassContext engine{.routines = &process_routines(), .host = &host, .sink = &sink};
    HeadingElem fields;
    // The pattern is wrapped in an optional because `none` is also a valid value of this field, as
    // in `numbering: none`.
    fields.numbering = std::optional<NumberingSpec>(NumberingSpec{*parse_numbering_pattern("1.")});
    fields.body = text_content_from_string(SharedString("x"));
    Content heading = make_content(std::move(fields));
    // Synthesis has to succeed here: a heading without a location is not an error, its numbers
    // just stay unset even though it has a numbering. The level is still known, and resolves to 1
    // because no level, depth or offset was given.
    ASSERT_TRUE(synthesize_heading(heading, engine, StyleChain{}));
    EXPECT_EQ(numbers_of(heading), "-");
    EXPECT_EQ(heading_resolved_level(*content_as<HeadingElem>(heading), StyleChain{}), 1u);
}

}  // namespace
}  // namespace quorel
