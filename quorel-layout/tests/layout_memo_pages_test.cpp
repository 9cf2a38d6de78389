// The memoised layout entries over edits: pages of an edited flow taken
// again, a file read by a run changing, tags deep in cached runs, and pages
// of cached runs composed anew where their side changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files_host.hpp"
#include "flow/region_memo.hpp"
#include "layout_memo_support.hpp"
#include "quorel/driver/compile.hpp"
#include "quorel/driver/layout_document.hpp"
#include "quorel/foundations/label_ops.hpp"
#include "quorel/layout/memo.hpp"
#include "quorel/utils/memo.hpp"

namespace quorel::layout::test {
namespace {

// The pages of a root flow are composed once and taken again where an
// edit leaves them as they were: each recompile here lays out what a cold
// layout of its source gives (pages and warnings), and the pages before a
// late edit are reused. The rows reach each way a page is kept apart:
// footnotes placed and migrating, tags waiting across a page break,
// breakable blocks spilling, unbreakable and sticky blocks, a float, and
// pages whose blocks warn, an element seen only through its tag.
TEST(LayoutMemo, PagesOfAnEditedFlowAreTakenAgainWhereTheEditLeavesThem) {
    auto source = [](const std::string& late, const std::string& early, const std::string& extra) {
        std::string out = "#set page(width: 8cm, height: 6cm)\n#set heading(numbering: \"1.\")\n";
        for (int i = 0; i < 30; ++i) {
            const std::string n = std::to_string(i);
            if (i % 6 == 0) out += "= Part " + n + "\n";
            out += "Paragraph " + n + (i == 3 ? early : "") + (i == 24 ? late : "") +
                   " runs on with words over the basin and the tide";
            if (i % 4 == 1) out += "#footnote[A note on " + n + " that takes a line or two.]";
            out += " until it ends.\n\n";
            if (i % 7 == 2) out += "#block(breakable: false, height: 1.2cm, width: 100%)\n";
            if (i % 9 == 4) out += "- first of " + n + "\n- second\n- third\n- fourth\n\n";
            if (i % 10 == 5)
                out += "#block[#context text(font: \"w" + n + "\")[warns] on its page]\n";
            if (i == 12) out += extra;
        }
        return out;
    };
    const std::string base = source("", "", "");
    const std::string float_block =
        "#place(top, float: true)[#block(width: 1cm, height: 1cm, fill: red)]\n";
    struct Row {
        const char* name;
        std::vector<std::string> steps;
    };
    const Row rows[] = {
        {"late words", {source(" one", "", ""), source(" two", "", ""), source(" three", "", "")}},
        {"early words shift every page after",
         {source("", " a few words more", ""), source("", " and a few more than that", "")}},
        {"a new paragraph", {source("", "", "A new paragraph.\n\n"), base}},
        {"a float", {source("", "", float_block), source(" late", "", float_block)}},
        {"a page break", {source("", "", "#pagebreak()\n"), source(" late", "", "#pagebreak()\n")}},
        // A page whose lines stay as they were and whose tag does not.
        {"an element only its tag shows",
         {source("", "", "#metadata(\"one\") <m>\n"), source("", "", "#metadata(\"two\") <m>\n")}},
    };
    for (const Row& row : rows) {
        evict_memo_caches(0);
        evict_memo_caches(0);
        (void)outcome_of(base);
        std::vector<Outcome> recompiled;
        RegionMemoCounts before = region_memo_counts();
        for (const std::string& step : row.steps) {
            before = region_memo_counts();
            recompiled.push_back(outcome_of(step));
        }
        const RegionMemoCounts last = region_memo_counts();
        if (std::string_view(row.name) == "late words") {
            // The last step finds the pages before the edit.
            EXPECT_GE(last.reused - before.reused, 6u);
            EXPECT_LT(last.composed - before.composed, recompiled.back().pages.size());
        }
        for (std::size_t i = 0; i < row.steps.size(); ++i) {
            const Outcome cold = fresh_outcome(row.steps[i]);
            EXPECT_EQ(recompiled[i], cold) << row.name << ", step " << i;
            EXPECT_GE(cold.pages.size(), 8u) << row.name;
            EXPECT_EQ(cold.warnings.size(), 3u) << row.name;
        }
    }
}

// A page is taken again only where each child it read reads the same: the
// rows change one thing of one child on a late page and nothing else the
// page reads (a word for one of the same width in a monospaced face, so the
// line differs by its items alone; a spacing's amount; the value of an
// element known only by its tag). Each recompile lays out what a cold
// layout gives, and the pages before the change are taken.
TEST(LayoutMemo, APageIsTakenAgainOnlyWhereEachChildItReadReadsTheSame) {
    struct Change {
        const char* name;
        const char* before;
        const char* after;
    };
    const Change changes[] = {
        {"a word of the same width", "basin", "tides"},
        {"a spacing's amount", "#v(10pt)", "#v(11pt)"},
        {"an element only its tag shows", "#metadata(1) <m>", "#metadata(2) <m>"},
    };
    for (const Change& change : changes) {
        auto source = [&](const char* changed) {
            std::string out =
                "#set page(width: 8cm, height: 4cm, margin: 0.5cm)\n"
                "#set text(font: \"DejaVu Sans Mono\")\n";
            for (int i = 0; i < 40; ++i) {
                const std::string n = std::to_string(i);
                const bool at = i == 32;
                if (at) out += "#[\n";
                out += "Paragraph " + n + " runs on over the " + (at ? "" : "basin") +
                       " and the weir until it ends.\n\n";
                if (at) out += std::string(changed) + "\n\nAnd on to the end.\n]\n\n";
            }
            return out;
        };
        evict_memo_caches(0);
        evict_memo_caches(0);
        const std::string before = source(change.before);
        const std::string after = source(change.after);
        (void)outcome_of(before);
        (void)outcome_of(before);
        const RegionMemoCounts start = region_memo_counts();
        const Outcome recompiled = outcome_of(after);
        const RegionMemoCounts end = region_memo_counts();
        const Outcome cold = fresh_outcome(after);
        EXPECT_EQ(recompiled, cold) << change.name;
        EXPECT_NE(cold, fresh_outcome(before)) << change.name;
        EXPECT_GE(end.reused - start.reused, 4u) << change.name;
        EXPECT_GE(cold.pages.size(), 6u) << change.name;
    }
}

// A page's start is more than its children: an element placed after the
// last line that fits a page waits, as its tag, for the next page, whose
// children stay as they were when only that element changes. The rows put
// a metadata element after each paragraph in turn (some land at the foot of
// a page) and change its value: each recompile must lay out what a cold
// layout gives, so a page taken by its children alone fails where the tag
// waited.
TEST(LayoutMemo, PagesStartingWithOtherWaitingTagsAreComposedAgain) {
    auto source = [](int after, const std::string& value) {
        std::string out = "#set page(width: 8cm, height: 4cm)\n";
        for (int i = 0; i < 16; ++i) {
            const std::string n = std::to_string(i);
            out += "Paragraph " + n + " runs on with words over the basin" +
                   std::string(i % 3 == 0 ? " and the tide" : "") + " until it ends.\n\n";
            if (i == after) out += "#metadata(\"" + value + "\") <m>\n";
        }
        return out;
    };
    std::size_t changed = 0;
    for (int after = 0; after < 16; ++after) {
        evict_memo_caches(0);
        evict_memo_caches(0);
        const Outcome first = outcome_of(source(after, "one"));
        const std::string edited = source(after, "two");
        const Outcome recompiled = outcome_of(edited);
        EXPECT_EQ(recompiled, fresh_outcome(edited)) << "after paragraph " << after;
        changed += recompiled.pages != first.pages;
    }
    EXPECT_GT(changed, 0u);
}

// Lists spilling over page breaks: the pages they end and start are taken
// again after an edit late in the document. And a block that does not fit
// at the foot of a page is laid out there and placed on the next one; where
// it reads the document (here the page count), the page it lands on comes
// out with the new count once the count changes (the rows put the one block
// that reads it at several places, some at the top of a page).
TEST(LayoutMemo, BlocksMovedToTheNextPageAreAskedAgainForIt) {
    auto source = [](int reading, int paragraphs, const std::string& last) {
        std::string out = "#set page(width: 8cm, height: 6cm)\n";
        for (int i = 0; i < paragraphs; ++i) {
            const std::string n = std::to_string(i);
            out += "Paragraph " + n + " runs on with words over the basin and the tide" +
                   std::string(i % 3 == 0 ? " and on" : "") + " until it ends" +
                   (i + 1 == paragraphs ? last : "") + ".\n\n";
            out += "#block(breakable: false, height: " + std::to_string(8 + i % 7) + "mm)[" +
                   (i == reading ? "Of #context counter(page).final().first()" : "Plain") + "]\n";
            if (i % 4 == 2)
                out += "- first of " + n + "\n- second\n- third\n- fourth\n- fifth\n- sixth\n\n";
        }
        return out;
    };
    evict_memo_caches(0);
    evict_memo_caches(0);
    (void)outcome_of(source(-1, 40, ""));
    const RegionMemoCounts before = region_memo_counts();
    const Outcome late = outcome_of(source(-1, 40, " at last"));
    const RegionMemoCounts after = region_memo_counts();
    EXPECT_EQ(late, fresh_outcome(source(-1, 40, " at last")));
    // The pages before the last, those beside a spilling list included, are
    // taken again.
    EXPECT_LE(after.composed - before.composed, 6u);
    EXPECT_GE(after.reused - before.reused, late.pages.size() - 2) << late.pages.size();
    for (int reading : {1, 5, 8, 9}) {
        evict_memo_caches(0);
        evict_memo_caches(0);
        (void)outcome_of(source(reading, 40, ""));
        const Outcome grown = outcome_of(source(reading, 48, ""));
        EXPECT_EQ(grown, fresh_outcome(source(reading, 48, ""))) << "reading block " << reading;
    }
}

// A footer showing its page's number is laid out for each page and found
// again at its page by the next compile, even with more pages than one key
// keeps runs for (under the footer's key alone, each page would push the
// others' runs out); a header that does not read its page is laid out for
// one page and taken by all.
TEST(LayoutMemo, MarginalsThatReadTheirPageAreFoundAgainAtTheirPage) {
    auto source = [](const std::string& last) {
        std::string out =
            "#set page(width: 8cm, height: 3cm, margin: 0.8cm, numbering: \"1\", "
            "header: [Tides])\n";
        for (int i = 0; i < 200; ++i)
            out +=
                "Paragraph " + std::to_string(i) + (i == 199 ? last : "") + " over the basin.\n\n";
        return out;
    };
    evict_memo_caches(0);
    evict_memo_caches(0);
    const Runs before_cold = Runs::now();
    const Outcome cold = outcome_of(source(""));
    const uint64_t cold_runs = Runs::now().since(before_cold).fragment;
    const std::size_t pages = cold.pages.size();
    ASSERT_GE(pages, 40u);
    // Every footer in the passes that give it another number, the header
    // about once a pass.
    EXPECT_GE(cold_runs, pages);
    EXPECT_LE(cold_runs, 2 * pages + 8);

    const std::string edited = source(" and the tide");
    const Runs before_edit = Runs::now();
    const Outcome recompiled = outcome_of(edited);
    EXPECT_LE(Runs::now().since(before_edit).fragment, 6u);
    EXPECT_EQ(recompiled, fresh_outcome(edited));
}

// The marginals of a run share one key for each content, area and
// alignment: a background and a foreground of the same area and alignment,
// and a header and a footer of the same height, keep their own, before an
// edit and after it, as a process that compiles once lays them out (which
// keys every marginal on its own).
TEST(LayoutMemo, MarginalsOfOneAreaAndAlignmentKeepTheirOwnContent) {
    auto source = [](const std::string& last) {
        std::string out =
            "#set page(width: 8cm, height: 3cm, margin: 0.8cm, numbering: \"1\", "
            "header: [Head], footer: [Foot], background: [Ground], foreground: [Over])\n";
        for (int i = 0; i < 40; ++i)
            out +=
                "Paragraph " + std::to_string(i) + (i == 39 ? last : "") + " over the basin.\n\n";
        return out;
    };
    auto once = [](const std::string& text) {
        set_memo_single_compilation(true);
        const Outcome out = fresh_outcome(text);
        set_memo_single_compilation(false);
        return out;
    };
    evict_memo_caches(0);
    evict_memo_caches(0);
    const Outcome cold = outcome_of(source(""));
    ASSERT_GE(cold.pages.size(), 8u);
    EXPECT_EQ(cold, once(source("")));
    const std::string edited = source(" and the tide");
    EXPECT_EQ(outcome_of(edited), once(edited));
}

// A run's marginals are kept together and taken at once where every one of
// them answers its questions as it did. Each row compiles one source and
// then another in one process, three passes each from the index of the pass
// before, and the second must come out as a clean layout of it does: what
// the marginals show changes with their content, their area, the page
// count the later run gains, the headings they read, and their own page
// (a warning names it); and the two runs, which lay out alike, keep their
// own. The first row's edit changes no marginal, and the runs take them
// together in every pass.
TEST(LayoutMemo, MarginalsKeptTogetherAreTakenOnlyWhereEachStillHolds) {
    // Two runs that lay out alike at their two places, with words at the
    // end of the first and of the second.
    struct Marginals {
        std::string header = "[Tides]";
        std::string top = "0.8cm";
        std::string early;
        std::string first_last;
        std::string last;
        std::string tail;
    };
    auto body = [](const std::string& last) {
        std::string out;
        for (int i = 0; i < 24; ++i)
            out +=
                "Paragraph " + std::to_string(i) + (i == 23 ? last : "") + " over the basin.\n\n";
        return out;
    };
    auto source_of = [&](const Marginals& m) {
        std::string out = "#set page(width: 8cm, height: 3cm, margin: (x: 0.8cm, top: " + m.top +
                          ", bottom: 0.8cm),\n  header: " + m.header +
                          ",\n  footer: context [#counter(page).display(\"1 / 1\", both: true) "
                          "#text(font: \"f\" + str(here().page()))[.] "
                          "#query(heading.where(level: 1).before(here())).len()])\n";
        out += "= Basin\n" + m.early + body(m.first_last);
        out += "#pagebreak()\n= Shore\n" + body(m.last) + m.tail;
        return out;
    };
    // Three passes, the first from the index `last` holds (the compile
    // before, as in an editor), each after from the pass before.
    auto passes = [](const std::string& source, std::optional<LaidOutDocument>& last) {
        SourcePass text(source);
        Outcome out;
        for (int n = 0; n < 3; ++n) {
            Pass pass(text.host, last ? last->introspector : Pass::empty());
            auto laid = text.lay_out(pass);
            out = Outcome{};
            out.warnings = messages(pass.sink.warnings());
            if (!laid) {
                out.errors = messages(laid.error());
                return out;
            }
            for (const DocumentPage& page : laid->pages)
                out.pages.push_back(frame_items_hash(page.frame));
            last.emplace(std::move(*laid));
        }
        return out;
    };
    auto with = [](Marginals m, auto change) {
        change(m);
        return m;
    };
    const Marginals base;
    struct Row {
        const char* name;
        Marginals edited;
    };
    const Row rows[] = {
        {"late words", with(base, [](Marginals& m) { m.last = " and the tide"; })},
        {"words late in the first run", with(base, [](Marginals& m) { m.first_last = " and"; })},
        {"header content", with(base, [](Marginals& m) { m.header = "[Tide]"; })},
        {"header area", with(base, [](Marginals& m) { m.top = "0.9cm"; })},
        {"page count from the later run",
         with(base, [](Marginals& m) { m.tail = "#block(height: 3cm)\n"; })},
        {"headings read", with(base, [](Marginals& m) { m.early = "= Cove\n= Inlet\n"; })},
        {"pages moved", with(base, [](Marginals& m) { m.early = "#block(height: 0.9cm)\n"; })},
    };
    for (const Row& row : rows) {
        evict_memo_caches(0);
        evict_memo_caches(0);
        std::optional<LaidOutDocument> last;
        const Outcome first = passes(source_of(base), last);
        ASSERT_GE(first.pages.size(), 12u) << row.name;
        const uint64_t before = layout_body_runs(LayoutRoutine::marginals);
        const Outcome edited = passes(source_of(row.edited), last);
        const uint64_t laid = layout_body_runs(LayoutRoutine::marginals) - before;
        evict_memo_caches(0);
        evict_memo_caches(0);
        std::optional<LaidOutDocument> none;
        const Outcome clean = passes(source_of(row.edited), none);
        EXPECT_EQ(edited, clean) << row.name;
        EXPECT_FALSE(clean.warnings.empty()) << row.name;
        if (&row == &rows[0]) {
            EXPECT_EQ(laid, 0u);
        }
    }
}

using source_test::FilesHost;

TEST(LayoutMemo, ACompilationAfterAFileChangedLaysOutTheRunThatReadIt) {
    const std::string main =
        "#block(height: 6.5pt)\n#pagebreak()\n"
        "#context block(height: int(xml(\"h.xml\").first().children.first()) * "
        "1pt)\n#pagebreak()\n#block(height: 7.5pt)\n";
    auto compile_with = [&](std::string height) {
        FilesHost host({{"/main.qrl", main}, {"/h.xml", "<h>" + height + "</h>"}});
        WithWarnings<LaidOutDocument> out = compile(host);
        EXPECT_TRUE(out.output.has_value())
            << (out.output ? "" : out.output.error().front().message.str());
        return out.output ? page_heights(*out.output) : std::vector<double>{};
    };
    EXPECT_EQ(compile_with("20"), (std::vector<double>{6.5, 20, 7.5}));
    Runs before = Runs::now();
    EXPECT_EQ(compile_with("20"), (std::vector<double>{6.5, 20, 7.5}));
    EXPECT_EQ(Runs::now().since(before), (Runs{0, 0, 0, 0}));
    before = Runs::now();
    EXPECT_EQ(compile_with("25"), (std::vector<double>{6.5, 25, 7.5}));
    EXPECT_EQ(Runs::now().since(before).page_run, 1u);
}

TEST(LayoutMemo, TagsDeepInCachedRunsStillReachTheIndexAndThePageCounter) {
    // The second run's tags lie among many blocks and one level down; the
    // run comes from the cache once the first run is edited.
    const std::string rest =
        "#pagebreak()\n"
        "#for i in range(12) { block(height: 1pt + i * 0.125pt) }\n"
        "#block[#block(height: 2pt) #counter(page).update(40) #metadata(7)<deep>]\n"
        "#for i in range(12) { block(height: 3pt + i * 0.125pt) }\n"
        "#pagebreak()\n#block(height: 5pt)\n";
    struct Seen {
        std::vector<uint64_t> numbers;
        std::size_t page_of_deep = 0;
    };
    auto lay_out = [](SourcePass& source) {
        Pass pass(source.host);
        auto laid = source.lay_out(pass);
        Seen seen;
        EXPECT_TRUE(laid.has_value());
        if (!laid) return seen;
        for (const DocumentPage& page : laid->pages) seen.numbers.push_back(page.number);
        auto deep = laid->introspector.query_label(*label_from_text(SharedString("deep")));
        EXPECT_TRUE(deep.has_value());
        if (deep) seen.page_of_deep = laid->introspector.position(*content_location(*deep)).page;
        return seen;
    };
    SourcePass first("#block(height: 4pt)\n" + rest);
    const Seen cold = lay_out(first);
    EXPECT_EQ(cold.numbers, (std::vector<uint64_t>{1, 40, 41}));
    EXPECT_EQ(cold.page_of_deep, 2u);

    const Seen warm = lay_out(first);
    SourcePass edited("#block(height: 6pt)\n" + rest);
    const Runs before = Runs::now();
    const Seen after_edit = lay_out(edited);
    EXPECT_EQ(Runs::now().since(before).page_run, 1u);
    for (const Seen& seen : {warm, after_edit}) {
        EXPECT_EQ(seen.numbers, cold.numbers);
        EXPECT_EQ(seen.page_of_deep, cold.page_of_deep);
    }
}

// Each element of an index with its place, one line each.
std::vector<std::string> index_lines(const Introspector& index) {
    std::vector<std::string> out{std::to_string(index.page_count()) + " pages"};
    for (const IndexedElement& entry : index.elements()) {
        const Location at = *content_location(entry.element);
        out.push_back(std::to_string(at.lo) + ":" + std::to_string(at.hi) + " #" +
                      std::to_string(index.location_index(at)) + " " + debug_text(entry.position) +
                      (index.page_numbering(at) ? " numbered" : ""));
    }
    return out;
}

// A page's pieces (paragraphs, blocks) are laid out under locators the flow
// hands out by their spans, a span met again (a paragraph written once and
// shown several times) counted with each meeting; a recompile takes the last
// compile's locator of a piece whose span it met as often. The rows move
// spans from a given piece on: two pieces swapped, one left out, a repeated
// one met once more or once less before others, one in another's place, a
// new first piece; the pieces that moved are edited too, so that they are
// laid out anew under the locators they are handed. Each recompile must give
// the pages and the index of a cold layout: a locator taken for a span met a
// different number of times, or derived without the split's count brought up
// to it, hands two pieces one place.
TEST(LayoutMemo, PiecesWhoseSpansMovedAreLocatedAgain) {
    auto source = [](const std::vector<int>& order, const std::set<int>& moved = {}) {
        std::string out =
            "#set page(width: 8cm, height: 5cm)\n"
            "#let again = [Once more#footnote[Noted at #context here().position().y.] over the "
            "basin #box[#context counter(footnote).get().first()] and the tide.]\n";
        for (int piece : order) {
            const std::string n = std::to_string(piece);
            if (piece < 0) {
                out += "#again\n\n";
            } else {
                // A piece moved is also edited, so that it is laid out anew
                // under the locator it is handed.
                out += "Paragraph " + n + (moved.contains(piece) ? " moved" : "") +
                       " runs on#footnote[Of " + n +
                       " at #context here().position().y.] with words over the basin and the tide "
                       "#box[#context [#metadata(" +
                       n + ") <p>]] until it ends.\n\n";
                if (piece % 5 == 2) out += "#block(breakable: false, height: 1cm, width: 100%)\n";
            }
        }
        return out;
    };
    // The pages and where each element of the index is.
    auto laid_out = [](const std::string& text) {
        SourcePass pass_source(text);
        Pass pass(pass_source.host);
        auto laid = pass_source.lay_out(pass);
        if (!laid) return messages(laid.error());
        std::vector<std::string> out = index_lines(laid->introspector);
        for (const DocumentPage& page : laid->pages) {
            const Hash128 items = frame_items_hash(page.frame);
            out.push_back(std::to_string(items.lo) + ":" + std::to_string(items.hi));
        }
        return out;
    };
    std::vector<int> base;
    for (int i = 0; i < 24; ++i) base.push_back(i % 4 == 1 ? -1 : i);
    struct Row {
        const char* name;
        std::vector<int> order;
    };
    std::vector<Row> rows;
    auto edited = [&](const char* name, auto&& change) {
        std::vector<int> order = base;
        change(order);
        rows.push_back(Row{name, std::move(order)});
    };
    edited("two paragraphs swapped", [](std::vector<int>& o) { std::swap(o[6], o[7]); });
    edited("a paragraph left out", [](std::vector<int>& o) { o.erase(o.begin() + 10); });
    edited("a repeated one more", [](std::vector<int>& o) { o.insert(o.begin() + 3, -1); });
    edited("a repeated one less", [](std::vector<int>& o) { o.erase(o.begin() + 5); });
    edited("a repeated in a paragraph's place", [](std::vector<int>& o) { o[8] = -1; });
    edited("a new first paragraph", [](std::vector<int>& o) { o.insert(o.begin(), 99); });
    for (const Row& row : rows) {
        evict_memo_caches(0);
        evict_memo_caches(0);
        (void)laid_out(source(base));
        std::set<int> moved;
        for (std::size_t i = 0; i < row.order.size(); ++i)
            if (i >= base.size() || row.order[i] != base[i]) moved.insert(row.order[i]);
        const std::string edited = source(row.order, moved);
        const std::vector<std::string> recompiled = laid_out(edited);
        evict_memo_caches(0);
        evict_memo_caches(0);
        const std::vector<std::string> cold = laid_out(edited);
        // The first line that differs, rather than every line of both.
        const auto [at, in_cold] = std::ranges::mismatch(recompiled, cold);
        EXPECT_TRUE(at == recompiled.end() && in_cold == cold.end())
            << row.name << ": " << (at == recompiled.end() ? "(end)" : *at) << " against "
            << (in_cold == cold.end() ? "(end)" : *in_cold);
        EXPECT_GE(cold.size(), 30u) << row.name;
    }
}

// The index a pass builds of its pages, replaying what earlier builds
// walked of the layers they share, equals one that walks every page: over
// edits that reshape one page, shift every page after, add a float and
// drop a heading, in both passes of each.
TEST(LayoutMemo, TheIndexOfAnEditedDocumentIsTheIndexOfItsPagesWalkedWhole) {
    auto source = [](const std::string& late, const std::string& early, const std::string& extra,
                     bool heading) {
        std::string out =
            "#set page(width: 8cm, height: 6cm, numbering: \"1\", header: context "
            "[#counter(page).display() of #counter(page).final().first()])\n"
            "#set heading(numbering: \"1.\")\n#outline()\n";
        for (int i = 0; i < 24; ++i) {
            const std::string n = std::to_string(i);
            if (i % 6 == 0 && (heading || i != 12)) out += "= Part " + n + " <p" + n + ">\n";
            out += "Paragraph " + n + (i == 3 ? early : "") + (i == 20 ? late : "") +
                   " runs on with words over the basin and the tide";
            if (i % 4 == 1) out += "#footnote[A note on " + n + " that takes a line or two.]";
            out += " until it ends, as @p0 says.\n\n";
            if (i % 9 == 4) out += "- first of " + n + "\n- second\n- third\n- fourth\n\n";
            if (i == 10) out += extra;
        }
        return out;
    };
    const std::string float_figure =
        "#figure(placement: top, rect(width: 1cm, height: 1cm), caption: [A box])\n";
    const std::vector<std::string> steps{
        source("", "", "", true),
        source(" one", "", "", true),
        source(" one", " and a few words more than that", "", true),
        source(" one", "", float_figure, true),
        source(" one", "", float_figure, false),
        source("", "", "", true),
    };
    auto walked_whole = [](const LaidOutDocument& document) {
        std::vector<IntrospectedPage> pages;
        for (const DocumentPage& page : document.pages)
            pages.push_back(IntrospectedPage{&page.frame, page.numbering, page.supplement});
        return introspect_pages(pages);
    };
    evict_memo_caches(0);
    evict_memo_caches(0);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SourcePass text(steps[i]);
        Pass first(text.host);
        auto one = text.lay_out(first);
        ASSERT_TRUE(one.has_value()) << "step " << i;
        Pass second(text.host, one->introspector);
        auto two = text.lay_out(second);
        ASSERT_TRUE(two.has_value()) << "step " << i;
        EXPECT_GE(two->pages.size(), 5u);
        EXPECT_EQ(index_lines(one->introspector), index_lines(walked_whole(*one))) << "step " << i;
        EXPECT_EQ(index_lines(two->introspector), index_lines(walked_whole(*two))) << "step " << i;
    }
}

std::vector<Hash128> page_frame_hashes(const LaidOutDocument& document) {
    std::vector<Hash128> out;
    for (const DocumentPage& page : document.pages) {
        Hasher128 h;
        hash_frame(page.frame, h);
        out.push_back(h.finish128());
    }
    return out;
}

TEST(LayoutMemo, PagesOfCachedRunsAreTakenAgainOrComposedAnewWhereTheirSideChanged) {
    // Two-sided: the body of an odd page lies 10pt in, of an even page 30pt.
    const std::string setup =
        "#set page(width: 100pt, height: 60pt, margin: (inside: 10pt, outside: 30pt, y: 10pt))\n";
    const std::string rest =
        "#pagebreak()\n#block(height: 30pt, width: 5pt)\n#block(height: 30pt, width: 6pt)\n"
        "#pagebreak()\n#block(height: 20pt, width: 7pt)\n";
    auto lay_out = [](SourcePass& source) {
        Pass pass(source.host);
        auto laid = source.lay_out(pass);
        EXPECT_TRUE(laid.has_value());
        return laid ? std::optional<LaidOutDocument>(std::move(*laid)) : std::nullopt;
    };
    auto cold = [&](SourcePass& source) {
        evict_memo_caches(0);
        evict_memo_caches(0);
        return lay_out(source);
    };

    SourcePass one_page(setup + "#block(height: 25pt, breakable: true)\n" + rest);
    const auto first = cold(one_page);
    ASSERT_TRUE(first && first->pages.size() == 4u);

    // The same number of pages before them: the later runs' pages are the
    // frames composed the time before.
    SourcePass edited(setup + "#block(height: 26pt, breakable: true)\n" + rest);
    const auto same_sides = lay_out(edited);
    ASSERT_TRUE(same_sides && same_sides->pages.size() == 4u);
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_EQ(same_sides->pages[i].frame.item_list().get(),
                  first->pages[i].frame.item_list().get())
            << "page " << i + 1;
    EXPECT_EQ(page_frame_hashes(*same_sides), page_frame_hashes(*cold(edited)));

    // One page more before them: each of those pages changes sides, and is
    // composed as a compilation from nothing composes it.
    SourcePass two_pages(setup + "#block(height: 70pt, breakable: true)\n" + rest);
    lay_out(one_page);
    const Runs before = Runs::now();
    const auto shifted = lay_out(two_pages);
    EXPECT_EQ(Runs::now().since(before).page_run, 1u);
    ASSERT_TRUE(shifted && shifted->pages.size() == 5u);
    const auto afresh = cold(two_pages);
    ASSERT_TRUE(afresh);
    EXPECT_EQ(page_frame_hashes(*shifted), page_frame_hashes(*afresh));
    EXPECT_NE(page_frame_hashes(*shifted)[2], page_frame_hashes(*first)[1]);
}
}  // namespace
}  // namespace quorel::layout::test
