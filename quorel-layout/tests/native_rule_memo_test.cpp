// Native show rules and synthesis of located elements are reused across
// layout passes and compilations: only the elements whose element, styles or
// answers changed are shown or synthesized again, and what they give is what
// a fresh compilation gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/driver/layout_document.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/model/heading.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/realize/realize.hpp"
#include "quorel/text/text_run.hpp"
#include "shaping_support.hpp"

namespace quorel::layout::test {
namespace {

void collect(const Frame& frame, std::string& out) {
    for (const FrameItem& item : frame.items()) {
        if (const GroupEntry* group = item.second.group()) collect(group->frame, out);
        if (const TextRun* run = item.second.text())
            for (char c : run->text.str())
                if (c != ' ') out += c;
    }
}

struct Shown {
    std::string text;  // every text run of every page in drawing order, without spaces
    std::vector<std::string> bookmarks;  // the headings' titles, numbers first
    uint64_t rule_runs = 0;
};

Shown compile_shown(const std::string& source) {
    FontedHost host(source);
    const uint64_t before = realize::native_rule_runs();
    WithWarnings<LaidOutDocument> result = compile(host);
    Shown shown;
    shown.rule_runs = realize::native_rule_runs() - before;
    EXPECT_TRUE(result.output.has_value());
    if (!result.output) return shown;
    for (const DocumentPage& page : result.output->pages) collect(page.frame, shown.text);
    for (const Content& heading :
         result.output->introspector.query(Selector::elem(HeadingElem::record())))
        shown.bookmarks.push_back(
            std::string(heading_bookmark_title(*content_as<HeadingElem>(heading)).view()));
    return shown;
}

// How often `what` is shown: once in the outline and once as the heading.
std::size_t times(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The update's value is one letter, so the edit keeps every other element
// as it was (the syntax tree keeps its numbering).
std::string numbered(char update) {
    return std::string("#set heading(numbering: \"1.\")\n#outline(title: none)\n= Alpha\n") +
           "#counter(heading).update(" + update + ")\n= Beta\n= Gamma\n";
}

TEST(NativeRuleMemo, AnEditShowsAgainOnlyWhatReadTheCounterItMoved) {
    const Shown first = compile_shown(numbered('4'));
    for (const char* shown : {"1.Alpha", "5.Beta", "6.Gamma"})
        EXPECT_EQ(times(first.text, shown), 2u) << shown << " in " << first.text;

    // Unchanged: every rule's output is reused.
    const Shown again = compile_shown(numbered('4'));
    EXPECT_EQ(again.rule_runs, 0u);
    EXPECT_EQ(again.text, first.text);
    EXPECT_EQ(again.bookmarks, (std::vector<std::string>{"1. Alpha", "5. Beta", "6. Gamma"}));

    // The update moves Beta's and Gamma's numbers, in the headings and in
    // their outline entries; Alpha and its entry stay as they were.
    const Shown edited = compile_shown(numbered('7'));
    for (const char* shown : {"1.Alpha", "8.Beta", "9.Gamma"})
        EXPECT_EQ(times(edited.text, shown), 2u) << shown << " in " << edited.text;
    EXPECT_EQ(times(edited.text, "5.Beta"), 0u) << edited.text;
    EXPECT_EQ(edited.bookmarks, (std::vector<std::string>{"1. Alpha", "8. Beta", "9. Gamma"}));
    EXPECT_GT(edited.rule_runs, 0u);
    EXPECT_LT(edited.rule_runs, first.rule_runs);
}

}  // namespace
}  // namespace quorel::layout::test
