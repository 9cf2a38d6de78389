// Edits of a document whose runs of block-level children are realized once
// and reused: each recompile's PDF equals the one a compile writes that
// reuses nothing.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "quorel/driver/answers_ahead.hpp"
#include "quorel/realize/realize.hpp"
#include "quorel/utils/memo.hpp"
#include "tarvel/quorel/compile_document.hpp"

namespace {

using tarvel::DocumentReply;
using tarvel::DocumentRequest;

std::string text_of(const DocumentReply& reply) {
    return reply ? "bytes:" + std::string(reply->begin(), reply->end()) : "error:" + reply.error();
}

std::string pdf(const std::string& text) {
    return text_of(tarvel::compile_document(DocumentRequest{text, {}, false, {}}));
}

// What each compile of the document reads beyond its paragraphs: the
// outline reads the headings, references read the labels, notes read their
// numbers, a show rule styles some words and adds a note to each (the same
// element, under one key, in several runs: each is located by how many came
// before it), a context block reads a counter, a page break tells the pages
// before it to the layout, a set rule in the middle holds the rest, and a
// scoped language setting reaches the metadata.
struct Document {
    std::vector<std::string> headings{"Tides", "Currents", "Waves", "Basins"};
    std::vector<std::vector<std::string>> paragraphs{
        {"The tide rises _over the shallow_ basin.", "It falls again #note()."},
        {"Currents run along the coast.", "See @sec-2 and @fig-1."},
        {"Waves break #note() on the _bar_.", "#text(lang: \"de\")[Wellen] come in sets."},
        {"Basins fill slowly.", "And _empty_ #note()."}};
    std::vector<std::string> items{"first point", "second point"};
    std::string caption = "Ranges";
    std::string reference = "@sec-1";

    std::string source() const {
        std::string out =
            "#set page(height: 10cm, numbering: \"1\")\n#set heading(numbering: \"1.1\")\n"
            "#show emph: it => [#text(fill: blue, it.body)#footnote[Shown.]]\n"
            "#let note() = footnote[The same note.]\n#outline()\n";
        for (std::size_t s = 0; s < headings.size(); ++s) {
            const std::string n = std::to_string(s);
            if (s == 2) out += "#set par(leading: 0.7em)\n\n";
            if (s == 3) out += "#pagebreak()\n\n";
            out += "= " + headings[s] + " <sec-" + n + ">\n";
            for (const std::string& text : paragraphs[s]) out += text + "\n\n";
            if (s == 1) {
                for (const std::string& item : items) out += "- " + item + "\n";
                out += "\n+ one\n\n+ two, loose\n\n";
                out += "#figure(table(columns: 2, [Kiel], [2 m]), caption: [" + caption +
                       "]) <fig-1>\n\n";
            }
            out += "#context [Section #counter(heading).display() of " + n + ", see " + reference +
                   ".]\n\n";
        }
        return out;
    }
};

// Compiled with nothing cached and nothing reused.
std::string cold_pdf(const std::string& text) {
    quorel::evict_memo_caches(0);
    quorel::evict_memo_caches(0);
    quorel::realize::set_segment_reuse(false);
    std::string out = pdf(text);
    quorel::realize::set_segment_reuse(true);
    return out;
}

// The sources compiled one after the other, each recompile against a
// compile that reuses nothing.
void expect_recompiles_as_cold(const std::vector<std::string>& sources) {
    std::vector<std::string> recompiled;
    for (const std::string& text : sources) recompiled.push_back(pdf(text));
    for (std::size_t i = 0; i < sources.size(); ++i) {
        ASSERT_TRUE(recompiled[i].starts_with("bytes:%PDF-")) << recompiled[i].substr(0, 200);
        EXPECT_TRUE(recompiled[i] == cold_pdf(sources[i]))
            << "recompile " << i << " differs from a compile that reuses nothing";
    }
}

TEST(ReusedRuns, EditsComeOutAsACompileThatReusesNothing) {
    std::mt19937 random(179);
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    Document document;
    std::vector<std::string> sources{document.source()};
    Document before = document;
    for (int step = 0; step < 40; ++step) {
        const Document kept = document;
        const std::string tag = std::to_string(step);
        auto& section = document.paragraphs[pick(document.paragraphs.size())];
        switch (pick(10)) {
            case 0:  // a word in a list item
                document.items[pick(document.items.size())] += " w" + tag;
                break;
            case 1:  // a list item more or less
                if (document.items.size() > 1 && pick(2))
                    document.items.pop_back();
                else
                    document.items.push_back("item " + tag);
                break;
            case 2:  // a heading the outline reads
                document.headings[pick(document.headings.size())] += " h" + tag;
                break;
            case 3:  // a reference to another label
                document.reference = "@sec-" + std::to_string(pick(document.headings.size()));
                break;
            case 4:  // the figure's caption
                document.caption += " c" + tag;
                break;
            case 5:  // a word under the show rule
                section[0] += " _shown " + tag + "_";
                break;
            case 6:  // a paragraph with a note, early or late
                section.insert(section.begin() + std::ptrdiff_t(pick(section.size() + 1)),
                               "New #note() " + tag + ".");
                break;
            case 7:  // a paragraph less
                if (section.size() > 1)
                    section.erase(section.begin() + std::ptrdiff_t(pick(section.size())));
                break;
            case 8:  // nothing
                break;
            case 9:  // undo
                document = before;
                break;
        }
        before = kept;
        sources.push_back(document.source());
    }
    const uint64_t reused = quorel::realize::reused_segments();
    std::vector<std::string> recompiled;
    for (const std::string& text : sources) recompiled.push_back(pdf(text));
    // Every recompile takes most of its runs from the one before.
    EXPECT_GT(quorel::realize::reused_segments() - reused, sources.size() * 10);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        ASSERT_TRUE(recompiled[i].starts_with("bytes:%PDF-")) << recompiled[i].substr(0, 200);
        EXPECT_TRUE(recompiled[i] == cold_pdf(sources[i]))
            << "recompile " << i << " differs from a compile that reuses nothing";
    }
}

// An unchanged recompile realizes no run again; one word edited realizes
// again the run that holds it (once: the run reads nothing of the pass).
TEST(ReusedRuns, AnEditRealizesOnlyTheRunItChanges) {
    Document document;
    pdf(document.source());
    const uint64_t stored = quorel::realize::stored_segments();
    pdf(document.source());
    EXPECT_EQ(quorel::realize::stored_segments(), stored);
    document.paragraphs[2][1] += " more";
    pdf(document.source());
    EXPECT_EQ(quorel::realize::stored_segments() - stored, 1u);
}

// Paragraphs of text and equations, whose nodes evaluation hands on from
// one compile to the next (each paragraph's stretch is memoised): a run of
// such a paragraph is keyed by its nodes' identity and the break after it.
// An equation or a word edited, a paragraph put in or taken out, and a
// paragraph break made a page break each come out as a compile that
// reuses nothing, and an equation edited realizes its own run alone.
TEST(ReusedRuns, RunsOfHandedOnParagraphsComeOutAsACompileThatReusesNothing) {
    std::vector<std::string> paragraphs;
    for (int p = 0; p < 8; ++p) {
        const std::string n = std::to_string(p);
        paragraphs.push_back("Paragraph " + n + " holds $x_" + n + " + 1$ and $frac(a, " + n +
                             ")$ in its line.");
    }
    std::vector<std::string> breaks(paragraphs.size(), "\n\n");
    auto source = [&] {
        std::string out = "#set page(height: 5cm)\n";
        for (std::size_t p = 0; p < paragraphs.size(); ++p) out += paragraphs[p] + breaks[p];
        return out;
    };
    const std::string first = source();
    pdf(first);
    const uint64_t stored = quorel::realize::stored_segments();
    paragraphs[5] = "Paragraph 5 holds $x_5 + 2$ and $frac(a, 5)$ in its line.";
    const std::string edited = source();
    pdf(edited);
    EXPECT_EQ(quorel::realize::stored_segments() - stored, 1u);

    std::vector<std::string> sources{first, edited};
    paragraphs[2] += " More words.";
    sources.push_back(source());
    paragraphs.insert(paragraphs.begin() + 4, "A new one with $y^2$.");
    breaks.push_back("\n\n");
    sources.push_back(source());
    paragraphs.erase(paragraphs.begin() + 6);
    breaks.pop_back();
    sources.push_back(source());
    breaks[3] = "\n#pagebreak()\n";
    sources.push_back(source());
    breaks[3] = "\n\n";
    sources.push_back(source());

    expect_recompiles_as_cold(sources);
}

// Equal elements in several runs are told apart by how many of their key
// came before them; a heading that asks nothing of the pass learns its
// place from that count alone. A block that makes one only once it finds
// the headings (from the second pass on), or one put in early, moves the
// locations of all those after it, whose runs are otherwise as they were:
// a run taken with the count it was stored with would give two headings one
// location, and the outline one page for both.
TEST(ReusedRuns, EqualElementsAfterOneMoreEarlyMoveOn) {
    auto source = [](int early, int blocks) {
        std::string out =
            "#set page(height: 4cm)\n#let same() = heading(numbering: none)[Same]\n"
            "#outline()\n\n#context if query(heading).len() > 0 [#same()]\n\n";
        for (int i = 0; i < early; ++i) out += "Early " + std::to_string(i) + ".\n\n#same()\n\n";
        for (int i = 0; i < blocks; ++i) out += "#same()\n\n#pagebreak()\n\n";
        return out + "The end.\n";
    };
    expect_recompiles_as_cold(
        {source(0, 3), source(1, 3), source(0, 3), source(2, 4), source(0, 2)});
}

// Answers that change through a page alone: a block made taller and
// shorter again pushes a heading to the next page and back, which moves no
// element and changes no element's order, and only the runs that ask for
// the heading's page or its place on it read it. Each run's kept forms are
// met several times, so that one valid on the other page's index is
// checked first; no two sources in a row are alike, so that none is a
// compilation kept whole.
TEST(ReusedRuns, AnswersChangedOnlyThroughAPageAreAskedAgain) {
    auto source = [](const char* height) {
        return std::string(
                   "#set page(height: 8cm)\n"
                   "#context [Target on page #query(<t>).first().location().page().]\n\n"
                   "#context [Before it: #query(selector(heading).before(<t>)).len().]\n\n"
                   "= Start\n\nA short paragraph.\n\n#block(width: 1cm, height: ") +
               height +
               ")\n\n= Target <t>\n\nText under it.\n\n"
               "#context [At #(here().position().y / 1pt), page #here().page().]\n";
    };
    expect_recompiles_as_cold({source("0.2cm"), source("3cm"), source("0.3cm"), source("3.2cm"),
                               source("0.2cm"), source("3cm"), source("0.4cm"), source("3.4cm")});
}

// Only a paragraph's text changes, and with it the paragraph's location:
// the headings' runs are taken as they were, and a run that queries the
// paragraphs themselves must still see the change.
TEST(ReusedRuns, AQueryOfParagraphsSeesTheirTextChange) {
    auto source = [](const std::string& word) {
        return "#set heading(numbering: \"1.\")\n= Start\n\n"
               "#context [Last paragraph: #query(par).last().body]\n\n"
               "= More\n\nThe last paragraph, " +
               word + ".\n";
    };
    expect_recompiles_as_cold({source("one"), source("two"), source("three"), source("one"),
                               source("two"), source("four"), source("one")});
}

// A run that reads the headings and the pages keeps one form a pass, each
// answered differently (the first pass finds none), and two documents that
// differ in a heading give it two forms more. Met again in turn, each pass
// must take the form its own answers fit, though the forms of later passes
// and of the other document come first and, once they have been refused,
// are known to be refused wherever an earlier one holds.
TEST(ReusedRuns, EachPassTakesTheFormItsAnswersFit) {
    auto source = [](int headings, int word) {
        std::string out =
            "#set page(height: 4cm)\n"
            "#context [#query(heading).len() headings on #counter(page).final().first() "
            "pages.]\n\n";
        for (int h = 0; h < headings; ++h)
            out += "= Heading " + std::to_string(h) + "\n\nText " + std::to_string(word) +
                   ".\n\n#pagebreak()\n\n";
        return out;
    };
    expect_recompiles_as_cold({source(2, 0), source(3, 0), source(2, 1), source(3, 1), source(2, 2),
                               source(3, 2), source(4, 2), source(2, 3)});
}

// A run's forms are kept by the pass that made them, and a pass that finds
// none of its own valid takes one an earlier pass made. The page count and
// the headings read at the start are 1 and 0 on the empty index and on a
// one-page document, which still needs a second pass (the count of the
// marks at its end is 0 on the empty index): there the second pass takes
// the first pass's form, while the second pass's form kept from a longer
// document (2 or 3 pages, 1 or 2 headings) must be refused. The plain
// paragraphs ask nothing of the index and are taken in every pass from the
// first pass's form. Each recompile comes out as a cold compile.
TEST(ReusedRuns, AFormOfAnotherPassIsTakenOnlyWhereItsAnswersHold) {
    auto source = [](int pages, int word) {
        std::string out =
            "#set page(height: 4cm)\n"
            "#context [#counter(page).final().first() pages, #query(heading).len() "
            "headings.]\n\n#context [#query(<end>).len() marks.]\n\nPlain text " +
            std::to_string(word) + ".\n\n";
        for (int p = 1; p < pages; ++p)
            out += "#pagebreak()\n\n= Page " + std::to_string(p) + "\n\nMore text.\n\n";
        return out + "#metadata(none) <end>\n";
    };
    expect_recompiles_as_cold({source(3, 0), source(1, 0), source(3, 1), source(1, 1), source(2, 1),
                               source(1, 2), source(2, 2), source(3, 2), source(1, 0)});
}

// The answers the pool works out ahead of a pass, to the questions the same
// pass of the compilation before asked, must be those of the index the pass
// reads now (waited for here, so that the pass finds each one): headings put
// in and taken out early move the later ones' numbers, the count, the pages
// and the target's page, and the first pass reads the empty index.
TEST(ReusedRuns, AnswersWorkedOutAheadAreThoseOfTheIndexThePassReads) {
    struct Waited {
        Waited() { quorel::set_answers_ahead_waited(true); }
        ~Waited() { quorel::set_answers_ahead_waited(false); }
    } waited;
    auto source = [](int early, int late) {
        std::string out =
            "#set page(height: 5cm)\n#set heading(numbering: \"1.\")\n"
            "#context [#query(heading).len() headings on #counter(page).final().first() pages, "
            "the target on page #query(<t>).first().location().page().]\n\n";
        for (int i = 0; i < early; ++i) out += "= Early " + std::to_string(i) + "\n\nText.\n\n";
        out += "= Target <t>\n\nSee @t.\n\n";
        for (int i = 0; i < late; ++i)
            out += "= Late " + std::to_string(i) +
                   "\n\n#context [Number #counter(heading).get().first().]\n\n";
        return out;
    };
    expect_recompiles_as_cold({source(0, 2), source(1, 2), source(3, 2), source(1, 3), source(0, 2),
                               source(2, 1), source(0, 2)});
}

// Stretches of runs are looked up as one: a stretch is taken again only
// where the chain it is visited with, the counts of the elements it locates
// and every answer its runs read are what they were. Each edit but the last
// paragraph's comes before the sections' stretches: a note more (the same
// note, under one key, counted by every later one), a heading more (the
// later sections' numbers and their pages), a set rule's value and a show
// rule's on the headings (the same children under another chain). Each
// recompile comes out as a cold compile, and those that edit the last
// paragraph alone take the stretches before it whole.
TEST(ReusedRuns, StretchesAreTakenOnlyWhereTheirChainCountsAndAnswersHold) {
    enum class Before { nothing, note, heading, set_rule, show_rule };
    auto source = [](Before before, int last) {
        std::string out =
            "#set page(height: 6cm, numbering: \"1\")\n#set heading(numbering: \"1.\")\n"
            "#let note() = footnote[The same note.]\n";
        out += before == Before::set_rule ? "#set par(leading: 1.1em)\n"
                                          : "#set par(leading: 0.65em)\n";
        out += before == Before::show_rule ? "#show heading: set text(fill: blue)\n"
                                           : "#show heading: set text(fill: black)\n";
        out += "Opening text";
        if (before == Before::note) out += " #note()";
        out += ".\n\n";
        if (before == Before::heading) out += "= Early\n\n";
        for (int s = 0; s < 8; ++s) {
            const std::string n = std::to_string(s);
            out += "= Section " + n + "\n\n";
            for (int p = 0; p < 5; ++p) {
                out += "Text";
                for (int w = (s * 5 + p) * 7 % 11; w > 0; --w) out += " word";
                out += " " + std::to_string(p) + " of " + n + (p == 1 ? " #note()" : "") + ".\n\n";
            }
            out += "#context [Number #counter(heading).get().first(), page #here().page().]\n\n";
        }
        return out + "Closing text " + std::to_string(last) + ".\n";
    };
    const uint64_t taken = quorel::realize::reused_stretches();
    expect_recompiles_as_cold({source(Before::nothing, 0), source(Before::nothing, 1),
                               source(Before::note, 1), source(Before::heading, 1),
                               source(Before::nothing, 2), source(Before::set_rule, 2),
                               source(Before::show_rule, 2), source(Before::nothing, 3),
                               source(Before::note, 3), source(Before::nothing, 4)});
    // Equal headings, told apart by the count of those before them: one
    // more early moves every later one (the outline reads their pages).
    auto equal = [](int early, int last) {
        std::string out =
            "#set page(height: 4cm)\n#let same() = heading(numbering: none)[Same]\n"
            "#outline()\n\n";
        for (int i = 0; i < early; ++i) out += "Early " + std::to_string(i) + ".\n\n#same()\n\n";
        for (int i = 0; i < 24; ++i) {
            out += "Text";
            for (int w = i * 7 % 11; w > 0; --w) out += " word";
            out += ".\n\n#same()\n\n";
        }
        return out + "The end " + std::to_string(last) + ".\n";
    };
    expect_recompiles_as_cold({equal(0, 0), equal(0, 1), equal(1, 1), equal(0, 2), equal(2, 2)});
    EXPECT_GT(quorel::realize::reused_stretches(), taken);
}

// The same children visited under two chains in each pass: first where
// their blocks pass as they stand, then under a show rule on blocks, where
// each needs a show step and the runs are looked up in stretches. Where
// stretches end is kept by place for the next visit of the children, and
// must not be taken across the chains: under the rule the recompile takes
// stretches, and the blocks without it are visited as they stand.
TEST(ReusedRuns, WhereStretchesEndIsKeptOnlyForTheChainThatFoundIt) {
    auto source = [](int last) {
        std::string out = "#set page(height: 6cm)\n#let part = [\n";
        for (int b = 0; b < 10; ++b)
            out += "#block(width: 3cm, height: " + std::to_string(6 + b) + "pt)\n\n";
        out += "]\n#part\n\n#show block: set block(fill: red)\n#part\n\n";
        return out + "Closing text " + std::to_string(last) + ".\n";
    };
    const uint64_t taken = quorel::realize::reused_stretches();
    const uint64_t quiet = quorel::realize::quiet_segments();
    expect_recompiles_as_cold({source(0), source(1), source(2)});
    EXPECT_GT(quorel::realize::reused_stretches(), taken);
    EXPECT_GT(quorel::realize::quiet_segments(), quiet);
}

// An edited document's first pass takes over, from the visits of the
// document before it, where the stretches in the children the two share
// end and what their children hash to, by their place now: the breaks
// between the runs are made anew by each evaluation and count as shared
// where they hash the same. Edits at the start, at the end and in the
// middle, paragraphs put in and taken out (which move the stretches after
// them), and a break between two paragraphs made a page break and a weak
// one each come out as a compile that reuses nothing; a stretch taken over
// with the children of another place or with a changed child in it would
// take that stretch's pairs. (The document is long enough to hold several
// stretches wherever they close.)
TEST(ReusedRuns, StretchesTakenOverByAnEditStandWhereTheirChildrenAreShared) {
    std::vector<std::string> paragraphs;
    for (int p = 0; p < 150; ++p) {
        std::string text = "Text " + std::to_string(p);
        for (int w = p * 7 % 11; w > 0; --w) text += " word";
        if (p % 8 == 0) text = "= Part " + std::to_string(p / 8);
        if (p % 8 == 3) text += " #footnote[Note " + std::to_string(p) + ".]";
        paragraphs.push_back(text + ".");
    }
    std::vector<std::string> breaks(paragraphs.size(), "\n\n");
    auto source = [&] {
        std::string out = "#set page(height: 6cm)\n#set heading(numbering: \"1.\")\n";
        for (std::size_t p = 0; p < paragraphs.size(); ++p) out += paragraphs[p] + breaks[p];
        return out;
    };
    std::vector<std::string> sources{source()};
    auto edit = [&](std::size_t at, const std::string& text) {
        paragraphs[at] = text;
        sources.push_back(source());
    };
    edit(1, "Text 1 edited at the start.");
    edit(149, "Text 149 edited at the end.");
    edit(75, "Text 75 edited in the middle.");
    paragraphs.insert(paragraphs.begin() + 40, "A paragraph put in.");
    breaks.push_back("\n\n");
    sources.push_back(source());
    paragraphs.erase(paragraphs.begin() + 15);
    breaks.pop_back();
    sources.push_back(source());
    breaks[100] = "\n#pagebreak()\n";
    sources.push_back(source());
    breaks[100] = "\n#pagebreak(weak: true)\n";
    sources.push_back(source());
    edit(100, "Text 100 edited before the page break.");
    const uint64_t taken_over = quorel::realize::stretch_ends_taken_over();
    const uint64_t taken = quorel::realize::reused_stretches();
    expect_recompiles_as_cold(sources);
    EXPECT_GT(quorel::realize::stretch_ends_taken_over(), taken_over);
    EXPECT_GT(quorel::realize::reused_stretches(), taken);
}

}  // namespace

// A document of plain blocks between page breaks: an edit of one block, a
// block put in or taken out, a label on a block (which asks for a show step
// of it), and a show rule on blocks that comes and goes each come out as a
// compile that reuses nothing. (Evaluation makes the calls' blocks anew in
// each compile, so the runs are checked block by block here; the layout's
// tests meet runs of the same nodes again.)
TEST(ReusedRuns, RunsOfPlainBlocksComeOutAsACompileThatReusesNothing) {
    std::vector<std::vector<std::string>> sections(4);
    for (std::size_t s = 0; s < sections.size(); ++s)
        for (int b = 0; b < 6; ++b)
            sections[s].push_back("#block(width: 4cm, height: " + std::to_string(8 + 3 * b + s) +
                                  "pt, fill: blue)");
    bool rule = false;
    auto source = [&] {
        std::string out = "#set page(height: 6cm)\n";
        if (rule) out += "#show block: set block(fill: red)\n";
        for (std::size_t s = 0; s < sections.size(); ++s) {
            if (s > 0) out += "#pagebreak()\n";
            for (const std::string& block : sections[s]) out += block + "\n";
        }
        return out;
    };
    std::vector<std::string> sources{source()};
    sections[2][3] = "#block(width: 4cm, height: 31pt, fill: blue)";
    sources.push_back(source());
    sections[1].insert(sections[1].begin() + 2, "#block(width: 2cm, height: 5pt)");
    sources.push_back(source());
    sections[3].erase(sections[3].begin());
    sources.push_back(source());
    sections[0][1] += " <marked>";
    sources.push_back(source());
    rule = true;
    sources.push_back(source());
    rule = false;
    sources.push_back(source());
    sources.push_back(source());

    expect_recompiles_as_cold(sources);
}
