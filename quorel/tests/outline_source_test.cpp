// Outlines as documents make them: the casts of their arguments, and over
// whole compilations the entries, their nesting, prefixes, pages and
// indentation, read against the last pass's introspection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiled_document.hpp"
#include "quorel/driver/layout_document.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/model/figure.hpp"
#include "quorel/model/heading.hpp"
#include "quorel/model/outline.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/utils/tracked.hpp"
#include "source_eval.hpp"

namespace quorel {
namespace {

using source_test::run_table;

// The method rows run outside any context and on headings that were never laid out, so each stops
// at the first thing it lacks. A heading without numbering has the prefix none before a location
// is needed, while numbering "1." needs one. body() needs neither. Called as
// outline.entry.prefix(...), the entry is the first argument: 5 is not content at all, and [x] is
// content but not an entry.
TEST(OutlineSource, Arguments) {
    run_table({
        {"outline(target: 1)",
         "error: expected label, function, location, or selector, found integer"},
        {"outline(depth: 0)", "error: number must be positive"},
        {"outline(depth: \"2\")", "error: expected integer or none, found string"},
        {"outline(title: 1)", "error: expected content, none, or auto, found integer"},
        {"outline(indent: \"x\")",
         "error: expected relative length, function, or auto, found string"},
        {"outline.entry(0, [x])", "error: number must be positive"},
        {"outline.entry(1)", "error: missing argument: element"},
        {"outline.entry()", "error: missing argument: level"},
        {"outline(depth: 2, indent: 2em, title: none).fields()",
         "(title: none, depth: 2, indent: 0% + 2em)"},
        {"outline.entry(2, [x], fill: none).fields()", "(level: 2, element: [x], fill: none)"},
        // The methods: the entry is checked first, then its numbering and
        // location, then the context.
        {"outline.entry(1, [x]).body()", "error: cannot outline text"},
        {"outline.entry(1, [x]).inner()", "error: cannot outline text"},
        {"outline.entry(1, heading[h]).prefix()", "none"},
        {"outline.entry(1, heading(numbering: \"1.\")[h]).prefix()",
         "error: heading must have a location"},
        {"outline.entry.prefix(5)", "error: expected content, found integer"},
        {"outline.entry.prefix([x])", "error: expected outline entry"},
        {"outline.entry(1, heading[h]).body()", "[h]"},
        {"outline.entry(1, heading[h]).page()", "error: heading must have a location"},
        {"outline.entry(1, heading[h]).indented(none, [x])",
         "error: can only be used when context is known"},
        {"outline.entry(1, heading[h]).indented([1], [x], gap: 1)",
         "error: expected length, found integer"},
        {"outline.entry(1, heading[h]).indented([1])", "error: missing argument: inner"},
    });
}

// The constructor is reached through the element's record, with no source involved, so the pass
// context only has to hold the routines, a host and a sink.
TEST(OutlineSource, PrefixInfoCannotBeMadeByHand) {
    eval::StandInHost host{"", "test.qrl", default_library()};
    DiagnosticSink sink;
    PassContext engine{.routines = &process_routines(), .host = &host, .sink = &sink};
    Arguments args;
    auto made = PrefixInfoElem::record().construct(engine, args);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().front().message.str(), "cannot be constructed manually");
}

using source_test::Compiled;

// The document's one outline.
Content the_outline(const Compiled& doc) {
    // ASSERT macros need a void function, so a wrong count is recorded with EXPECT and the test
    // goes on. The default outline returned for an empty list keeps front() from being called on
    // an empty vector.
    auto outlines = doc.all(OutlineElem::record());
    EXPECT_EQ(outlines.size(), 1u);
    return outlines.empty() ? make_content(OutlineElem{}) : outlines.front();
}

// Each entry as "level:body".
std::vector<std::string> listed(const std::vector<Content>& entries) {
    // Every item must be an outline entry whose element can be outlined, because both the cast and
    // the body are dereferenced unchecked. A level 2 heading B becomes "2:B".
    std::vector<std::string> out;
    for (const Content& entry : entries) {
        const OutlineEntryElem& e = *content_as<OutlineEntryElem>(entry);
        out.push_back(std::to_string(e.level.value) + ":" +
                      content_plain_text(*outline_entry_body(e)));
    }
    return out;
}

// Runs the outline's own query again on the finished document, with the engine that `doc` kept. A
// failed query is recorded and gives an empty list, so the caller's comparison fails as well.
std::vector<std::string> entries_of(Compiled& doc, const Content& outline) {
    auto entries = outline_entries(outline, doc.engine, StyleChain{});
    EXPECT_TRUE(entries);
    return entries ? listed(*entries) : std::vector<std::string>{};
}

using Texts = std::vector<std::string>;

// One compiled document serves four outlines: its own, then three built here in C++ and never laid
// out. That works because the entries come from the document's introspection and the outline
// element's fields, not from where the outline stands.
TEST(OutlineSource, EntriesFollowTheTargetAndTheDepth) {
    Compiled doc(
        "#set heading(numbering: \"1.\")\n#outline(depth: 2)\n= A\n== B\n=== C\n"
        "#heading(outlined: false)[D]\n#figure(caption: [Cap])[x]\n"
        "#figure(numbering: none)[plain]\n\nA paragraph.\n");
    // The outline's own title is never listed; neither is D, nor C below the depth.
    EXPECT_EQ(entries_of(doc, the_outline(doc)), (Texts{"1:A", "2:B"}));

    // With no depth set, C at level 3 comes back. D stays out, since `outlined: false` does not
    // depend on the depth.
    OutlineElem all;
    EXPECT_EQ(entries_of(doc, make_content(all)), (Texts{"1:A", "2:B", "3:C"}));

    // Figures are listed at level 1 under their caption text. The second figure, with no caption
    // and no numbering, gives no entry.
    OutlineElem figures;
    figures.target.set(LocatableSelector{Selector::elem(FigureElem::record())});
    EXPECT_EQ(entries_of(doc, make_content(figures)), Texts{"1:Cap"});

    // A paragraph is accepted as a target but has nothing to outline, so the query as a whole
    // fails. It is called directly here because entries_of would record that failure as a test
    // error.
    OutlineElem pars;
    pars.target.set(LocatableSelector{Selector::elem(ParElem::record())});
    auto failed = outline_entries(make_content(pars), doc.engine, StyleChain{});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().front().message.str(), "cannot outline par");
}

// The three sources contain no headings of their own, so any heading found in the compiled
// document is the title that the outline made.
TEST(OutlineSource, TheTitleIsALocalizedHeading) {
    Compiled en("#outline()\n");
    Compiled de("#set text(lang: \"de\")\n#outline()\n");
    Compiled none("#outline(title: none)\n");
    auto titles = [](const Compiled& doc) {
        Texts out;
        for (const Content& heading : doc.all(HeadingElem::record()))
            out.push_back(content_plain_text(content_as<HeadingElem>(heading)->body));
        return out;
    };
    EXPECT_EQ(titles(en), Texts{"Contents"});
    EXPECT_EQ(titles(de), Texts{"Inhaltsverzeichnis"});
    EXPECT_EQ(titles(none), Texts{});
    // show_outline is also called directly, to check that the title is a heading of depth 1, which
    // the plain texts above cannot show.
    auto title = show_outline(the_outline(en), StyleChain{});
    ASSERT_TRUE(title);
    EXPECT_EQ(content_as<HeadingElem>(*title)->depth.get().value, 1u);
}

// The tree as nested "body(children)" text.
std::string tree_text(const std::vector<EntryTreeNode>& nodes) {
    // Each node is followed by a space, also inside parentheses and at the end. A with the
    // children B and C, followed by D, gives "A(B C ) D ", and the expected strings must keep
    // these spaces.
    std::string out;
    for (const EntryTreeNode& node : nodes) {
        out += content_plain_text(*outline_entry_body(*content_as<OutlineEntryElem>(node.entry)));
        if (!node.children.empty()) out += "(" + tree_text(node.children) + ")";
        out += " ";
    }
    return out;
}

// An entry goes under the nearest earlier entry of a lower level, unless a heading left out of the
// outline comes between them. In the third row X, at level 2, is left out but still closes B, so C
// at level 3 becomes a sibling of B under A and not a child of B.
TEST(OutlineSource, TheEntryTreeNestsByLevel) {
    struct Row {
        const char* source;
        const char* tree;
    };
    const Row rows[] = {
        {"#outline()\n= A\n== B\n== C\n= D\n", "A(B C ) D "},
        // A left-out heading ends the nesting below its level.
        {"#outline()\n#heading(outlined: false)[A]\n== B\n", "B "},
        {"#outline()\n= A\n== B\n#heading(level: 2, outlined: false)[X]\n=== C\n", "A(B C ) "},
        // Past the depth: C is dropped, and the later level 2 still nests under A.
        {"#outline(depth: 2)\n= A\n== B\n=== C\n== E\n", "A(B E ) "},
    };
    for (const Row& row : rows) {
        Compiled doc(row.source);
        auto tree = outline_entry_tree(the_outline(doc), doc.engine, StyleChain{});
        // Stops the test here, as the next line dereferences the tree.
        ASSERT_TRUE(tree) << row.source;
        EXPECT_EQ(tree_text(*tree), row.tree) << row.source;
    }
}

// The page break puts C on page 2, while A and B share page 1. With the pattern "1.a" a level 1
// heading uses only the first symbol, so A shows "1" without the dot, B "1.a" and C "2".
TEST(OutlineSource, PrefixesAndPagesOfEntries) {
    Compiled doc("#set heading(numbering: \"1.a\")\n#outline()\n= A\n== B\n#pagebreak()\n= C\n");
    auto entries = outline_entries(the_outline(doc), doc.engine, StyleChain{});
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    Texts prefixes, pages;
    for (const Content& entry : *entries) {
        const OutlineEntryElem& e = *content_as<OutlineEntryElem>(entry);
        // The context has neither a location nor styles. Prefix and page are found from the
        // location of the entry's element, which these headings got when the document was laid
        // out.
        auto prefix =
            outline_entry_prefix(e, doc.engine, Context{std::nullopt, StyleChain{}}, entry.span());
        auto page =
            outline_entry_page(e, doc.engine, Context{std::nullopt, StyleChain{}}, entry.span());
        // The prefix is an optional inside a result: the first test is for an error, the second
        // for a heading without numbering. Only after both may it be dereferenced twice below.
        ASSERT_TRUE(prefix && *prefix && page);
        prefixes.push_back(content_plain_text(**prefix));
        pages.push_back(content_plain_text(*page));
    }
    // The parentheses around the braced list are needed, because the preprocessor would otherwise
    // split the macro's arguments at its commas.
    EXPECT_EQ(prefixes, (Texts{"1", "1.a", "2"}));
    // Pages without a numbering of their own count in Arabic digits.
    EXPECT_EQ(pages, (Texts{"1", "1", "2"}));

    // An entry made by hand for a heading that was never laid out.
    HeadingElem unlaid;
    // Built in C++ and never passed through layout, this heading has no location, so there is no
    // page to look up.
    unlaid.body = text_content_from_string(SharedString("x"));
    OutlineEntryElem hand;
    hand.element = make_content(std::move(unlaid));
    auto page = outline_entry_page(hand, doc.engine, Context{std::nullopt, StyleChain{}},
                                   NodeSpan::detached());
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error().front().message.str(), "heading must have a location");
    ASSERT_EQ(page.error().front().hints.size(), 1u);
    EXPECT_EQ(page.error().front().hints[0].str(),
              "try using a show rule to customize the outline.entry instead");
    // outline_entry_body needs no engine and reports its failure as a plain message, not as a list
    // of diagnostics like the page lookup above.
    OutlineEntryElem of_text;
    of_text.element = text_content_from_string(SharedString("t"));
    EXPECT_EQ(outline_entry_body(of_text).error().str(), "cannot outline text");
}

// The first error of a compilation that fails.
std::string compile_error(const std::string& source) {
    // Compiles the source as a whole document, layout included. Success returns the word
    // "compiled", so a source that unexpectedly passes shows up as a plain mismatch in the
    // caller's comparison.
    eval::StandInHost host(source, "main.qrl", default_library());
    auto result = compile(host);
    if (result.output) return "compiled";
    return result.output.error().front().message.str();
}

// The `context` gets these calls past the "context is known" error of the Arguments table. page()
// still lacks a location, and indented() now fails because no outline surrounds it.
TEST(OutlineSource, MethodsInAContext) {
    EXPECT_EQ(compile_error("#context outline.entry(1, heading[h]).page()"),
              "heading must have a location");
    EXPECT_EQ(compile_error("#context outline.entry(1, heading[h]).indented(none, [x])"),
              "must be called within the context of an outline");
    // A show rule of the entries rebuilds the default line from the methods.
    Compiled doc(
        "#set heading(numbering: \"1.\")\n"
        "#show outline.entry: it => it.indented(it.prefix(), [#it.body() p. #it.page()])\n"
        "#outline()\n= A\n== B\n");
    // Inside a real outline the same methods find both the location and the surrounding outline,
    // so the rule that uses all of them compiles.
    EXPECT_TRUE(doc.result.output.has_value());
}

// The heading comes from a laid-out document and so has a location. What is missing is the
// outline, since the style chain passed in is empty, and that alone must give the error.
TEST(OutlineSource, IndentedNeedsAnOutline) {
    Compiled doc("= A\n");
    OutlineEntryElem entry;
    entry.element = doc.all(HeadingElem::record()).front();
    auto line = outline_entry_indented(entry, doc.engine, StyleChain{}, std::nullopt,
                                       empty_content(), Length::ems(0.5), NodeSpan::detached());
    ASSERT_FALSE(line);
    EXPECT_EQ(line.error().front().message.str(),
              "must be called within the context of an outline");
}

// Lining up 40 entries needs the widths of their prefixes. If each entry ran the query itself, the
// count would grow with the number of entries; it has to stay within one run per pass.
TEST(OutlineSource, PrefixWidthsAreQueriedOncePerPass) {
    std::string source = "#set heading(numbering: \"1.\")\n#outline()\n";
    for (int i = 0; i < 40; ++i) source += "= Once per pass " + std::to_string(i) + "\n";
    eval::StandInHost host(source, "main.qrl", default_library());
    DiagnosticSink sink;
    int passes = 0;
    // The counter covers the whole process and includes runs of earlier tests, so only its growth
    // from here on is compared.
    const uint64_t before = prefix_width_query_runs();
    auto done =
        compile_until_stable(host, TraceTarget{}, sink,
                             [&](PassContext& engine, const Content& content, StyleChain styles) {
                                 // compile_until_stable calls this once for each layout pass,
                                 // which makes it the place to count them.
                                 ++passes;
                                 return layout_document(engine, content, styles);
                             });
    ASSERT_TRUE(done.has_value());
    const uint64_t runs = prefix_width_query_runs() - before;
    // The outline lists headings known from an earlier pass, so a single pass cannot settle the
    // document.
    EXPECT_GE(passes, 2);
    // Without this lower bound the next check would also hold if the query never ran.
    EXPECT_GE(runs, 1u);
    EXPECT_LE(runs, uint64_t(passes)) << runs << " runs in " << passes << " passes";
}

}  // namespace
}  // namespace quorel
