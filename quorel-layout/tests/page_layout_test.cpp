// Paged layout of whole documents (blocks stand in for text) through the
// document layout pass: settings, the index, errors and warnings of runs,
// and runs in parallel.
#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include <optional>
#include <utility>

#include "flow_support.hpp"
#include "quorel/driver/layout_document.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/layout/pages/pages.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel::layout::test {
namespace {

// --- Whole documents --------------------------------------------------------

// A document compiled with the paged layout pass, once.
struct Paged {
    Doc doc;
    DiagResult<LaidOutDocument> result;

    explicit Paged(std::string source) : doc(std::move(source)), result(run(doc)) {}

    static DiagResult<LaidOutDocument> run(Doc& doc) {
        const StandardLibrary& library = doc.host.library();
        const StyleChain base{library.styles().entries.data(), library.styles().entries.size(),
                              nullptr};
        return layout_document_body(doc.engine, doc.content, base);
    }
    const std::vector<DocumentPage>& pages() const { return result->pages; }
    std::vector<std::string> warnings() const {
        std::vector<std::string> out;
        for (const Diagnostic& d : doc.sink.warnings()) out.push_back(doc.text_at(d.span));
        return out;
    }
};

// The heights of the top-level groups of each page, in order.
std::vector<std::vector<double>> group_heights(const std::vector<DocumentPage>& pages) {
    std::vector<std::vector<double>> out;
    for (const DocumentPage& page : pages) {
        out.emplace_back();
        for (const FrameItem& item : page.frame.items())
            if (const GroupEntry* g = item.second.group())
                out.back().push_back(std::round(g->frame.height().to_pt() * 100) / 100);
    }
    return out;
}

TEST(PageLayout, ABlankParityPageCarriesTheHeader) {
    Paged paged(
        "#set page(header: block(width: 5pt, height: 3pt, fill: red))\n"
        "#block(width: 10pt, height: 10pt, fill: red)\n#pagebreak(to: \"odd\")\n"
        "#block(width: 10pt, height: 20pt, fill: red)\n");
    ASSERT_TRUE(paged.result.has_value());
    EXPECT_EQ(group_heights(paged.pages()),
              (std::vector<std::vector<double>>{{3, 10}, {3}, {3, 20}}));
}

TEST(PageLayout, PagesCarryTheirSettingsAndTheIndexKnowsThem) {
    Paged paged(
        "#set document(title: \"Pages\")\n"
        "#set page(numbering: \"i\", footer: none, fill: red)\n"
        "#block(width: 10pt, height: 10pt)\n#pagebreak()\n#metadata(1) <m>\n"
        "#block(width: 10pt, height: 10pt)\n");
    ASSERT_TRUE(paged.result.has_value()) << paged.result.error().front().message.str();
    const LaidOutDocument& document = *paged.result;
    ASSERT_EQ(document.pages.size(), 2u);
    EXPECT_EQ(document.metadata.title.value_or(SharedString("-")).view(), "Pages");
    for (const DocumentPage& page : document.pages) {
        ASSERT_TRUE(page.numbering.has_value());
        EXPECT_FALSE(page.fill.is_auto());
        const TextElem* word = content_as<TextElem>(page.supplement);
        ASSERT_NE(word, nullptr);
        EXPECT_EQ(word->text.view(), "page");
    }
    EXPECT_EQ(document.introspector.page_count(), 2u);
    auto found = document.introspector.query_label(*label_from_text(SharedString("m")));
    ASSERT_TRUE(found.has_value());
    std::optional<Hash128> location = content_location(*found);
    ASSERT_TRUE(location.has_value());
    EXPECT_EQ(document.introspector.position(*location).page, 2u);
}

TEST(PageLayout, RunsReportTheFirstErrorAndEveryWarningInOrder) {
    // On the pool and on the caller alone, where the pages of the runs before
    // the failing one are placed before the runs after it are laid out.
    const std::string source =
        "#grid.header[a]\n#pagebreak()\n#block[#pagebreak()]\n#grid.header[b]\n#pagebreak()\n#grid."
        "header[c]\n";
    tbb::task_arena one(1);
    std::optional<Paged> alone;
    one.execute([&] { alone.emplace(source); });
    const Paged pooled(source);
    for (const Paged* paged : {&std::as_const(*alone), &pooled}) {
        ASSERT_FALSE(paged->result.has_value());
        EXPECT_EQ(paged->doc.errors(paged->result.error()),
                  (std::vector<Error>{{"pagebreaks are not allowed inside of containers",
                                       {"try using a `#colbreak()` instead"},
                                       "pagebreak()"}}));
        EXPECT_EQ(paged->warnings(),
                  (std::vector<std::string>{"grid.header[a]", "grid.header[b]", "grid.header[c]"}));
    }
}

DiagResult<Content> throwing_rule(const Content&, PassContext&, const StyleChain&) {
    throw_internal_error("a rule that throws");
}

TEST(PageLayout, WhatARunThrowsReachesTheCaller) {
    // Strong text inside a block is shown when its run lays the block out:
    // the first run's, most likely on the pool while the caller realizes the
    // long runs after it.
    std::string source = "#block[*x*]\n";
    for (int i = 0; i < 8; ++i)
        source += "#pagebreak()\n#for i in range(300) { block(height: 1pt) }\n";
    Doc doc(source);
    NativeRuleMap rules = *process_routines().native_rules;
    rules.insert(StrongElem::record(), Target::Paged, &throwing_rule);
    RoutineTable routines = process_routines();
    routines.native_rules = &rules;
    doc.engine.routines = &routines;
    EXPECT_THROW((void)Paged::run(doc), InternalError);
    tbb::task_arena one(1);
    one.execute([&] { EXPECT_THROW((void)Paged::run(doc), InternalError); });
}

TEST(PageLayout, AnErrorOfRealizationAfterRunsHaveStartedIsAllThatIsReported) {
    // The runs before the last word may be laid out while it is realized;
    // what they report is dropped with them.
    std::string source = "#show \"Title\": it => panic(\"late\")\n";
    for (int i = 0; i < 8; ++i) source += "#grid.header[a]\n#pagebreak()\n";
    source += "Title\n";
    Paged paged(source);
    ASSERT_FALSE(paged.result.has_value());
    ASSERT_EQ(paged.result.error().size(), 1u);
    EXPECT_EQ(paged.result.error().front().message.str(), "panicked with: \"late\"");
    EXPECT_TRUE(paged.warnings().empty());
}

TEST(PageLayout, ParallelRunsNumberAndOrderPagesAsOneThreadDoes) {
    std::string source;
    for (int i = 1; i <= 64; ++i) {
        if (i > 1) source += "#pagebreak()\n";
        source += "#block(width: 10pt, height: " + std::to_string(i) + "pt, fill: red)\n";
        if (i % 16 == 0) source += "#counter(page).update(n => n + 100)\n";
    }
    auto summary = [](const Paged& paged) {
        std::vector<std::pair<uint64_t, std::vector<double>>> out;
        std::vector<std::vector<double>> heights = group_heights(paged.pages());
        for (std::size_t i = 0; i < paged.pages().size(); ++i)
            out.emplace_back(paged.pages()[i].number, heights[i]);
        return out;
    };
    Paged parallel(source);
    ASSERT_TRUE(parallel.result.has_value());
    ASSERT_EQ(parallel.pages().size(), 64u);
    for (std::size_t i = 0; i < 64; ++i) {
        EXPECT_EQ(group_heights(parallel.pages())[i], std::vector<double>{double(i + 1)});
        EXPECT_EQ(parallel.pages()[i].number, i + 1 + 100 * ((i + 1) / 16));
    }
    tbb::task_arena one(1);
    std::optional<Paged> serial;
    one.execute([&] { serial.emplace(source); });
    ASSERT_TRUE(serial->result.has_value());
    EXPECT_EQ(summary(parallel), summary(*serial));
}

TEST(PageLayout, PagesComposedWhereTheirRunEndsAndOnesOpeningWithTagsNumberAlike) {
    // The second page is composed on its run's thread and holds an update;
    // the third is a run of its own that opens with the tags from between
    // the breaks, an update and a label among them.
    Paged paged(
        "#set page(height: 40pt, margin: 5pt)\n"
        "#block(width: 10pt, height: 20pt, breakable: false)\n"
        "#block(width: 10pt, height: 20pt, breakable: false)\n"
        "#counter(page).update(10)\n#pagebreak()\n"
        "#counter(page).update(n => n + 5)\n#metadata(1) <m>\n#pagebreak()\n"
        "#block(width: 10pt, height: 5pt)\n");
    ASSERT_TRUE(paged.result.has_value()) << paged.result.error().front().message.str();
    std::vector<uint64_t> numbers;
    for (const DocumentPage& page : paged.pages()) numbers.push_back(page.number);
    EXPECT_EQ(numbers, (std::vector<uint64_t>{1, 10, 16, 17}));
    auto found = paged.result->introspector.query_label(*label_from_text(SharedString("m")));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(paged.result->introspector.position(*content_location(*found)).page, 3u);
    EXPECT_EQ(group_heights(paged.pages()),
              (std::vector<std::vector<double>>{{20}, {20}, {}, {5}}));
}

TEST(PageLayout, PageNumbersConvergeOverPassesOfParallelRuns) {
    // The numbering draws a block n pt wide: each page's footer shows its own
    // number, which needs the index of an earlier pass.
    std::string source =
        "#set page(numbering: (n, total) => block(width: n * 1pt, height: total * 1pt, fill: "
        "red))\n";
    for (int i = 1; i <= 24; ++i) {
        if (i > 1) source += "#pagebreak()\n";
        source += "#block(width: 10pt, height: 10pt, fill: red)\n";
    }
    eval::StandInHost host(source, "main.qrl", default_library());
    WithWarnings<LaidOutDocument> result = compile(host);
    ASSERT_TRUE(result.output.has_value()) << result.output.error().front().message.str();
    ASSERT_EQ(result.output->pages.size(), 24u);
    for (std::size_t i = 0; i < 24; ++i) {
        const Frame& frame = result.output->pages[i].frame;
        std::vector<Placed> found;
        for (const Placed& p : groups(frame))
            if (std::abs(p.size.height.to_pt() - 24) < 1e-6) found.push_back(p);
        ASSERT_EQ(found.size(), 1u) << "page " << i + 1;
        EXPECT_NEAR(found[0].size.width.to_pt(), double(i + 1), 1e-6);
        EXPECT_EQ(result.output->pages[i].number, i + 1);
    }
}

}  // namespace
}  // namespace quorel::layout::test
