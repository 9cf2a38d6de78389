// The memoised layout entries across threads: pieces laid out ahead on the
// pool, runs finished out of order, and threads laying out one document.
#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include <thread>
#include <utility>

#include "layout_memo_support.hpp"
#include "quorel/layout/memo.hpp"
#include "quorel/layout/pages/pages.hpp"
#include "quorel/utils/memo.hpp"

namespace quorel::layout::test {
namespace {

TEST(LayoutMemo, PiecesLaidOutAheadOnThePoolGiveWhatOneThreadGives) {
    // Paragraphs and unbreakable blocks of a page's flow are laid out ahead
    // on the pool, and breakable blocks in a whole column's regions (their
    // results and reports dropped); each warns while it is laid out (the
    // context is evaluated then), and the flow ends in a breakable block. With an error in a
    // paragraph, the pieces after it may already be laid out ahead.
    std::string warning;
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(i);
        warning += "Paragraph " + n + " #context text(font: \"p" + n + "\")[x] of text.\n\n";
        if (i % 3 == 0)
            warning += "#block(breakable: false)[#context text(font: \"b" + n + "\")[b]]\n";
        if (i % 4 == 1) warning += "#block[#context text(font: \"k" + n + "\")[k]]\n";
    }
    warning += "#block[#context text(font: \"last\")[c]]\n";
    std::string failing;
    for (int i = 0; i < 12; ++i)
        failing += "Paragraph " + std::to_string(i) + (i == 5 ? " #box[#pagebreak()]" : "") +
                   " of text.\n\n";
    // The footnotes of paragraphs laid out ahead have their entries laid
    // out ahead too (reports dropped: distribution reports them as it places
    // the entries), here entries that warn and one that fails.
    std::string notes, failing_note;
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(i);
        notes += "Paragraph " + n + " #context text(font: \"p" + n +
                 "\")[x] #footnote[#context text(font: \"n" + n + "\")[note]] of text.\n\n";
        failing_note += "Paragraph " + n + "#footnote[Note " + n +
                        (i == 7 ? " #box[#pagebreak()]" : "") + "] of text.\n\n";
    }
    struct Row {
        std::string source;
        std::size_t warnings, errors;
    };
    const Row rows[] = {{warning, 20, 0}, {failing, 0, 1}, {notes, 24, 0}, {failing_note, 0, 1}};
    for (const Row& row : rows) {
        tbb::task_arena pooled(4);
        Outcome ahead;
        pooled.execute([&] { ahead = fresh_outcome(row.source); });
        tbb::task_arena one(1);
        Outcome alone;
        one.execute([&] { alone = fresh_outcome(row.source); });
        EXPECT_EQ(ahead, alone) << row.source;
        EXPECT_EQ(alone.warnings.size(), row.warnings) << row.source;
        EXPECT_EQ(alone.errors.size(), row.errors) << row.source;
    }
    // An edit of two paragraphs: the others hit, the two edited ones (with
    // hits between them) are laid out ahead. An edit of one: collection's
    // thread lays it out itself.
    const std::vector<std::vector<const char*>> edits = {{"Paragraph 3 ", "Paragraph 8 "},
                                                         {"Paragraph 6 "}};
    for (const std::vector<const char*>& targets : edits) {
        std::string edited = warning;
        for (const char* target : targets)
            edited.replace(edited.find(target), std::string(target).size(),
                           std::string(target) + "changed ");
        tbb::task_arena pooled(4);
        Outcome recompiled;
        pooled.execute([&] {
            (void)fresh_outcome(warning);
            recompiled = outcome_of(edited);
        });
        tbb::task_arena one(1);
        Outcome cold;
        one.execute([&] { cold = fresh_outcome(edited); });
        EXPECT_EQ(recompiled, cold) << targets.size();
        EXPECT_EQ(cold.warnings.size(), 20u) << targets.size();
    }
}

// What `run` gives on a pool of four threads, and on one.
template <class Run>
auto pooled_and_alone(Run run) {
    using Result = decltype(run());
    tbb::task_arena pooled(4);
    Result ahead;
    pooled.execute([&] { ahead = run(); });
    tbb::task_arena one(1);
    Result alone;
    one.execute([&] { alone = run(); });
    return std::pair<Result, Result>(std::move(ahead), std::move(alone));
}

TEST(LayoutMemo, ASecondPassLaidOutAheadGivesWhatOneThreadGives) {
    // In the second pass the unbreakable blocks' runs of the first are held
    // but stale (the blocks show the heading numbers of the pass before):
    // tasks lay them out again (in a process that compiles once, collection's
    // thread too, those it meets unclaimed), while the paragraphs
    // with footnotes, laid out again too, have their entries laid out ahead
    // whichever thread laid the paragraph out. Breakable blocks that read the
    // heading are warmed by the tasks, their reports dropped. Blocks and
    // entries warn.
    std::string source = "#set heading(numbering: \"1.\")\n";
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        source += "= Part " + n + "\nParagraph " + n + " #footnote[Note #context text(font: \"n" +
                  n + "\")[n]] of text.\n\n#block(breakable: false)[#context counter(heading)" +
                  ".display() #context text(font: \"b" + n + "\")[b]]\n\n#block[#context " +
                  "counter(heading).display() #context text(font: \"k" + n + "\")[k]]\n\n";
    }
    struct Passes {
        std::vector<Hash128> first, second;
        std::vector<std::string> warnings;
    };
    auto two_passes = [&] {
        evict_memo_caches(0);
        evict_memo_caches(0);
        SourcePass text(source);
        Pass one(text.host);
        auto pass1 = text.lay_out(one);
        Passes out;
        if (!pass1) return out;
        Pass two(text.host, pass1->introspector);
        auto pass2 = text.lay_out(two);
        if (!pass2) return out;
        for (const DocumentPage& page : pass1->pages)
            out.first.push_back(frame_items_hash(page.frame));
        for (const DocumentPage& page : pass2->pages)
            out.second.push_back(frame_items_hash(page.frame));
        out.warnings = messages(two.sink.warnings());
        return out;
    };
    for (const bool single : {false, true}) {
        set_memo_single_compilation(single);
        const auto [ahead, alone] = pooled_and_alone(two_passes);
        set_memo_single_compilation(false);
        EXPECT_EQ(ahead.second, alone.second) << single;
        EXPECT_EQ(ahead.warnings, alone.warnings) << single;
        EXPECT_EQ(alone.warnings.size(), 30u) << single;
        EXPECT_NE(alone.first, alone.second) << single;  // the second pass laid out anew
    }
}

TEST(LayoutMemo, ParagraphsLaidOutWhileTheDocumentIsRealizedGiveWhatOneThreadGives) {
    // In a process that compiles once, the paragraphs of the run being
    // realized are laid out on the pool as they come (with their notes'
    // entries), under the locators and base size collection will give them;
    // collection then finds them. Paragraphs and notes warn while they are
    // laid out, headings number them, and blocks and placed elements sit
    // between them. Over three passes, the pages and the warnings in order
    // are one thread's: for one run, for two columns, for a run a break ends
    // midway (realization goes on after it), for a paragraph that fails, and
    // for page styles that the first pairs share and the run does not (the
    // margins in em of a larger text: the plan is found wrong).
    auto paragraphs = [](int count, int fail_at, int break_at) {
        std::string source = "#set heading(numbering: \"1.\")\n";
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            if (i % 6 == 0) source += "= Part " + n + "\n";
            source += "Paragraph " + n + " #context text(font: \"p\" + str(counter(heading)" +
                      ".get().first()) + \"-" + n + "\")[x] #footnote[Note #context " +
                      "text(font: \"n" + n + "\")[n]] of text" +
                      (i == fail_at ? " #box[#pagebreak()]" : "") + ".\n\n";
            if (i % 7 == 3) source += "#block(breakable: false)[Block " + n + "]\n\n";
            if (i % 9 == 4) source += "#place(top + right)[P" + n + "]\n\n";
            if (i == break_at) source += "#pagebreak()\n";
        }
        return source;
    };
    struct Row {
        std::string source;
        std::size_t warnings, errors;
    };
    const Row rows[] = {
        {paragraphs(48, -1, -1), 96, 0},
        {"#set page(columns: 2)\n" + paragraphs(48, -1, -1), 96, 0},
        {paragraphs(60, -1, 40), 120, 0},
        {paragraphs(48, 44, -1), 48, 1},
        {"#set page(margin: 3em)\n#[#set text(size: 20pt)\n" + paragraphs(40, -1, -1) + "]\n" +
             paragraphs(8, -1, -1),
         96, 0},
    };
    struct Passes {
        std::vector<Hash128> pages;
        std::vector<std::string> warnings, errors;
        bool operator==(const Passes&) const = default;
    };
    for (const Row& row : rows) {
        auto three_passes = [&] {
            evict_memo_caches(0);
            evict_memo_caches(0);
            SourcePass text(row.source);
            Passes out;
            std::optional<LaidOutDocument> last;
            for (int n = 0; n < 3; ++n) {
                Pass pass(text.host, last ? last->introspector : Pass::empty());
                auto laid = text.lay_out(pass);
                out.warnings = messages(pass.sink.warnings());
                if (!laid) {
                    out.errors = messages(laid.error());
                    return out;
                }
                last.emplace(std::move(*laid));
            }
            for (const DocumentPage& page : last->pages)
                out.pages.push_back(frame_items_hash(page.frame));
            return out;
        };
        set_memo_single_compilation(true);
        const auto [ahead, alone] = pooled_and_alone(three_passes);
        set_memo_single_compilation(false);
        EXPECT_EQ(ahead, alone) << row.source;
        EXPECT_EQ(alone.warnings.size(), row.warnings) << row.source;
        EXPECT_EQ(alone.errors.size(), row.errors) << row.source;
    }
    // Paragraphs and notes alone, none of them laid out by collection's
    // tasks or laid out again in distribution: where each guess is what
    // collection asks, the pool lays out as many paragraphs as one thread.
    for (const char* page : {"", "#set page(columns: 2, margin: 1cm)\n"}) {
        std::string source = page;
        for (int i = 0; i < 48; ++i)
            source += "Paragraph " + std::to_string(i) + " #footnote[Note " + std::to_string(i) +
                      "] of text.\n\n";
        auto laid_out = [&] {
            evict_memo_caches(0);
            evict_memo_caches(0);
            const uint64_t before = layout_body_runs(LayoutRoutine::paragraph);
            SourcePass text(source);
            std::optional<LaidOutDocument> last;
            for (int n = 0; n < 3; ++n) {
                Pass pass(text.host, last ? last->introspector : Pass::empty());
                auto laid = text.lay_out(pass);
                if (!laid) return uint64_t{0};
                last.emplace(std::move(*laid));
            }
            return layout_body_runs(LayoutRoutine::paragraph) - before;
        };
        set_memo_single_compilation(true);
        const auto [ahead, alone] = pooled_and_alone(laid_out);
        set_memo_single_compilation(false);
        EXPECT_GE(alone, 96u) << page;
        EXPECT_EQ(ahead, alone) << page;
    }
}

TEST(LayoutMemo, MarginalsAndPagesOnThePoolGiveWhatOneThreadGives) {
    // Each page's header, footer and background read the page counter and
    // the headings (the numbers of the pass before) and warn with the page's
    // number: over three passes, the pages and the warnings in page order
    // (header, then footer, of each page) are one thread's. A long run of
    // pages, a short one, and one between pagebreaks of its own.
    std::string source =
        "#set heading(numbering: \"1.\")\n"
        "#set page(height: 80pt, margin: (y: 20pt),\n"
        "  header: context text(font: \"h\" + str(counter(page).get().first()))["
        "#counter(page).display() #counter(heading).display()],\n"
        "  footer: context text(font: \"f\" + str(counter(page).get().first()))["
        "#counter(page).display(\"1 / 1\", both: true)],\n"
        "  background: context block(width: counter(page).get().first() * 1pt, height: 1pt, "
        "fill: red))\n";
    for (int i = 0; i < 14; ++i) {
        source += "= Part " + std::to_string(i) + "\n#block(height: 30pt)\n";
        if (i == 9) source += "#pagebreak()\n";
    }
    source += "#pagebreak()\n#block(height: 10pt)\n#pagebreak()\n= Last\n";
    struct Passes {
        std::vector<Hash128> pages;
        std::vector<std::string> warnings;
        bool operator==(const Passes&) const = default;
    };
    auto three_passes = [&] {
        evict_memo_caches(0);
        evict_memo_caches(0);
        SourcePass text(source);
        Passes out;
        std::optional<LaidOutDocument> last;
        for (int n = 0; n < 3; ++n) {
            Pass pass(text.host, last ? last->introspector : Pass::empty());
            auto laid = text.lay_out(pass);
            if (!laid) return out;
            last.emplace(std::move(*laid));
            out.warnings = messages(pass.sink.warnings());
        }
        for (const DocumentPage& page : last->pages)
            out.pages.push_back(frame_items_hash(page.frame));
        return out;
    };
    const auto [ahead, alone] = pooled_and_alone(three_passes);
    ASSERT_GE(alone.pages.size(), 10u);
    EXPECT_EQ(ahead, alone);
    ASSERT_EQ(alone.warnings.size(), 2 * alone.pages.size());
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string n = std::to_string(k + 1);
        EXPECT_NE(alone.warnings[2 * k].find("h" + n), std::string::npos) << alone.warnings[2 * k];
        EXPECT_NE(alone.warnings[2 * k + 1].find("f" + n), std::string::npos)
            << alone.warnings[2 * k + 1];
    }
}

TEST(LayoutMemo, HeldRunsFoundStaleGoToThePoolAndGiveWhatACleanLayoutGives) {
    // Twelve runs between page breaks, each warning; the last seven open
    // with a heading and show its number. In the second pass every run is
    // held, the first five found, the others stale (the first pass showed
    // the numbers of an empty index): the caller lays held runs out itself
    // until one is not found, and the pool takes the rest. Then an edit of
    // one run's block (text of the same length, so the others keep their
    // spans), whose runs the caller lays out itself but one, and an edit of
    // two, which go to the pool.
    auto source_of = [](const char* third, const char* last) {
        std::string source = "#set heading(numbering: \"1.\")\n";
        for (int i = 0; i < 12; ++i) {
            const std::string n = std::to_string(i);
            if (i > 0) source += "#pagebreak()\n";
            if (i >= 5) source += "= Part " + n + "\n#block[#context counter(heading).display()]\n";
            const char* height = i == 2 ? third : i == 11 ? last : "1";
            source += std::string("#block(height: ") + height + "pt)\n#context text(font: \"r" + n +
                      "\")[r]\n";
        }
        return source;
    };
    struct Passes {
        std::vector<std::vector<Hash128>> pages;
        std::vector<std::vector<std::string>> warnings;
        bool operator==(const Passes&) const = default;
    };
    // Three passes of each source in turn, each from the index of the pass
    // before, with the caches as the sources before left them.
    auto passes_of = [](const std::vector<std::string>& sources) {
        evict_memo_caches(0);
        evict_memo_caches(0);
        Passes out;
        std::optional<LaidOutDocument> last;
        for (const std::string& source : sources) {
            SourcePass text(source);
            for (int n = 0; n < 3; ++n) {
                Pass pass(text.host, last ? last->introspector : Pass::empty());
                auto laid = text.lay_out(pass);
                if (!laid) return out;
                out.pages.emplace_back();
                for (const DocumentPage& page : laid->pages)
                    out.pages.back().push_back(frame_items_hash(page.frame));
                out.warnings.push_back(messages(pass.sink.warnings()));
                last.emplace(std::move(*laid));
            }
        }
        return out;
    };
    const std::string before = source_of("1", "1");
    for (const std::string& edited : {source_of("2", "1"), source_of("2", "2")}) {
        const auto [ahead, alone] = pooled_and_alone([&] { return passes_of({before, edited}); });
        ASSERT_EQ(alone.pages.size(), 6u);
        EXPECT_EQ(ahead, alone);
        EXPECT_NE(alone.pages[0], alone.pages[1]);
        EXPECT_EQ(alone.pages[1], alone.pages[2]);
        // The edit's passes are a clean layout's.
        const Passes clean = pooled_and_alone([&] { return passes_of({edited}); }).first;
        ASSERT_EQ(clean.pages.size(), 3u);
        for (std::size_t n = 3; n < 6; ++n) {
            EXPECT_EQ(alone.pages[n], clean.pages[2]) << n;
            EXPECT_EQ(alone.warnings[n], clean.warnings[2]) << n;
        }
        EXPECT_EQ(alone.warnings[5].size(), 12u);
    }
}

TEST(LayoutMemo, MarginalsFoundBeforeThePagesAreTheOnesACleanLayoutGives) {
    // Headers and footers read their page, the headings and the page count,
    // and warn with their page's number. Compiled in turn in one process, as
    // an editor does: an edit late in the text (every marginal found again,
    // before the pages are put together), an early block that moves every
    // page's marginals to another page and adds one, and the block taken out
    // again (the first compile's marginals hold again). Each compile gives
    // the pages and the warnings, in page order, of a clean layout.
    auto source_of = [](const char* first, const char* last) {
        std::string source =
            "#set heading(numbering: \"1.\")\n"
            "#set page(height: 80pt, margin: (y: 20pt),\n"
            "  header: context text(font: \"h\" + str(counter(page).get().first()))["
            "#counter(page).display() #counter(heading).display()],\n"
            "  footer: context [#counter(page).display(\"1 / 1\", both: true)])\n";
        source += std::string("#block(height: ") + first + "pt)\n";
        for (int i = 0; i < 12; ++i)
            source += "= Part " + std::to_string(i) +
                      "\n#block(height: " + (i == 11 ? last : "30") + "pt)\n";
        return source;
    };
    struct Compiles {
        std::vector<std::vector<Hash128>> pages;
        std::vector<std::vector<std::string>> warnings;
        bool operator==(const Compiles&) const = default;
    };
    // Three passes of each source in turn, each from the index of the pass
    // before; the last pass of each source kept.
    auto compiles_of = [](const std::vector<std::string>& sources) {
        evict_memo_caches(0);
        evict_memo_caches(0);
        Compiles out;
        std::optional<LaidOutDocument> last;
        for (const std::string& source : sources) {
            SourcePass text(source);
            std::vector<std::string> warnings;
            for (int n = 0; n < 3; ++n) {
                Pass pass(text.host, last ? last->introspector : Pass::empty());
                auto laid = text.lay_out(pass);
                if (!laid) return out;
                warnings = messages(pass.sink.warnings());
                last.emplace(std::move(*laid));
            }
            out.pages.emplace_back();
            for (const DocumentPage& page : last->pages)
                out.pages.back().push_back(frame_items_hash(page.frame));
            out.warnings.push_back(std::move(warnings));
        }
        return out;
    };
    const std::vector<std::string> sources = {source_of("1", "30"), source_of("1", "31"),
                                              source_of("60", "31"), source_of("1", "31")};
    const auto [ahead, alone] = pooled_and_alone([&] { return compiles_of(sources); });
    ASSERT_EQ(alone.pages.size(), sources.size());
    EXPECT_EQ(ahead, alone);
    EXPECT_GT(alone.pages[2].size(), alone.pages[1].size());
    for (std::size_t n = 0; n < sources.size(); ++n) {
        const Compiles clean = pooled_and_alone([&] { return compiles_of({sources[n]}); }).second;
        ASSERT_EQ(clean.pages.size(), 1u);
        EXPECT_EQ(alone.pages[n], clean.pages[0]) << n;
        EXPECT_EQ(alone.warnings[n], clean.warnings[0]) << n;
        EXPECT_EQ(alone.warnings[n].size(), alone.pages[n].size()) << n;
    }
}

// --- Order and threads ------------------------------------------------------

TEST(LayoutMemo, RunsFinishedInReverseStillComeInDocumentOrder) {
    // Every run fails at its own block; the first in the document wins.
    SourcePass source(
        "#block(height: 1.5pt)[#metadata(1)]\n#pagebreak()\n#block(height: 2.5pt)[#pagebreak()]\n"
        "#pagebreak()\n#block(height: 3.5pt)[#colbreak() #pagebreak()]\n");
    SourcePass good(
        "#block(height: 1.25pt)\n#pagebreak()\n"
        "#context { block(height: 1pt); return block(height: 2.25pt) }\n#pagebreak()\n"
        "#context { block(height: 2pt); return block(height: 3.25pt) }\n");
    set_page_runs_reversed(true);
    Pass failing(source.host);
    auto failed = source.lay_out(failing);
    Pass passing(good.host);
    auto passed = good.lay_out(passing);
    set_page_runs_reversed(false);

    ASSERT_FALSE(failed.has_value());
    // The second run's break, not the third's (which follows a column break).
    const NodeSpan at = failed.error().front().span;
    auto range = source.host.main().range_of(at);
    ASSERT_TRUE(range.has_value());
    const std::string before_break(source.host.main().text().substr(0, range->first));
    EXPECT_EQ(before_break.find("colbreak"), std::string::npos) << before_break;
    ASSERT_TRUE(passed.has_value());
    EXPECT_EQ(page_heights(*passed), (std::vector<double>{1.25, 2.25, 3.25}));
    ASSERT_EQ(passing.sink.warnings().size(), 2u);
    EXPECT_LT(passing.sink.warnings()[0].span.bits, passing.sink.warnings()[1].span.bits);
}

TEST(LayoutMemo, EightThreadsLayingOutOneDocumentAgree) {
    eval::StandInHost host("", "main.qrl", default_library());
    const Content content = document_of(run_blocks(0.625, 6, 20));
    std::vector<std::vector<double>> heights(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < heights.size(); ++t)
        threads.emplace_back([&, t] {
            Pass pass(host);
            auto laid = layout_document_memoized(pass.engine, content, library_styles(host));
            if (laid) heights[t] = page_heights(*laid);
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(heights[0].size(), 120u);
    for (const auto& h : heights) EXPECT_EQ(h, heights[0]);
}
}  // namespace
}  // namespace quorel::layout::test
