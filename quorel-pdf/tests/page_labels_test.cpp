// Page labels: from the numbering of a page, and in the file when pages are
// left out or numbered.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert.hpp"
#include "pdf_test_support.hpp"
#include "quorel/model/numbering.hpp"

namespace quorel::pdf {
namespace {

using namespace test;

// The parse result is dereferenced unchecked, so the text must be a pattern that parses.
NumberingSpec pattern(std::string_view text) {
    return NumberingSpec{*parse_numbering_pattern(text)};
}

TEST(PageLabels, FromNumbering) {
    using S = pdfw::NumberingStyle;
    struct Case {
        std::string_view numbering;
        uint64_t page;
        // An empty optional here is itself an expectation: the comparisons below then require the
        // label to lack that entry.
        std::optional<S> style;
        std::optional<std::string> prefix;
        std::optional<uint32_t> start;
    };
    // A PDF label is a prefix followed by a number, with no room for a suffix. So "1." on page 7
    // has to become the fixed prefix "7." without style or start, while "i" on page 4 can stay a
    // style that starts at 4. Page 0 gets no start, since PDF start values begin at 1.
    const Case cases[] = {
        {"i", 4, S::LowerRoman, std::nullopt, 4},
        {"I", 3, S::UpperRoman, std::nullopt, 3},
        {"a", 26, S::LowerAlpha, std::nullopt, 26},
        {"a", 27, std::nullopt, "aa", std::nullopt},
        {"A", 2, std::nullopt, "B", std::nullopt},
        {"1.", 7, std::nullopt, "7.", std::nullopt},
        {"1", 0, S::Arabic, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        auto label = page_label_from_numbering(pattern(c.numbering), c.page);
        // Stops the test before an empty label would be dereferenced below.
        ASSERT_TRUE(label) << c.numbering;
        EXPECT_EQ(label->style, c.style) << c.numbering << " " << c.page;
        EXPECT_EQ(label->prefix, c.prefix) << c.numbering << " " << c.page;
        EXPECT_EQ(label->start, c.start) << c.numbering << " " << c.page;
    }
    // In a written pattern the letters of "Page" would count; built by hand
    // it is one arabic piece with that prefix.
    NumberingPattern page_pattern;
    page_pattern.pieces =
        SharedVector<NumberingPiece>{NumberingPiece{SharedString("Page "), CountingSymbol::arabic}};
    auto label = page_label_from_numbering(NumberingSpec{page_pattern}, 5);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->style, S::Arabic);
    EXPECT_EQ(label->prefix, "Page ");
    EXPECT_EQ(label->start, 5u);
    // A function gives no label.
    EXPECT_FALSE(page_label_from_numbering(NumberingSpec{Function{&numbering_record()}}, 5));
}

// The tests search this output as plain text, so their search strings depend on the spacing qpdf
// puts after each colon.
std::string page_labels_json(const PdfFile& file) {
    return file.run("qpdf --json=2 --json-key=pagelabels");
}

TEST(PageLabels, ExcludedPagesLabelEveryPageByItsDocumentNumber) {
    std::vector<DocumentPage> pages;
    // Widths run from 100 to 104, so a page's size in the exported file tells which document page
    // it was.
    for (int i = 0; i < 5; ++i) pages.push_back(page_of(Frame::hard(dims(100 + i, 100))));
    LaidOutDocument doc = document_of(std::move(pages));
    PdfExportOptions options = pdf_default_options();
    // Ranges count from 1 and include both ends: {2, 3} keeps indices 1 and 2 of the five pages
    // and leaves out three. The map checked below leads from those indices to positions 0 and 1 in
    // the file.
    options.page_ranges = std::vector<PageRange>{{2, 3}};
    {
        ExportContext context(doc, options);
        ASSERT_TRUE(setup_export(context));
        EXPECT_EQ(context.excluded_pages, 3u);
        EXPECT_EQ(context.page_index_map.size(), 2u);
        EXPECT_EQ(context.page_index_map.at(1), 0u);
        EXPECT_EQ(context.page_index_map.at(2), 1u);
    }
    PdfFile file(export_ok(doc, options));
    const std::string sizes = file.run("pdfinfo -f 1 -l 2");
    EXPECT_NE(sizes.find("Page    1 size:  101 x 100 pts"), std::string::npos) << sizes;
    EXPECT_NE(sizes.find("Page    2 size:  102 x 100 pts"), std::string::npos) << sizes;
    const std::string labels = page_labels_json(file);
    // The first exported page is the document's second, so its labels start at 2 rather than 1.
    EXPECT_NE(labels.find("\"/St\": 2"), std::string::npos) << labels;
    // The second page continues the first page's range.
    EXPECT_NE(labels.find("\"/S\": \"/D\""), std::string::npos) << labels;

    // Every page, no numbering: no labels at all.
    PdfFile all(export_ok(doc));
    EXPECT_EQ(page_labels_json(all).find("/St"), std::string::npos);

    // Ranges open at one end, and ranges that select nothing.
    options.page_ranges = std::vector<PageRange>{{std::nullopt, 3}, {5, std::nullopt}};
    // Up to 3 gives pages 1, 2 and 3, and from 5 on gives page 5; only page 4 is left out.
    EXPECT_NE(PdfFile(export_ok(doc, options)).info().find("Pages:           4"),
              std::string::npos);
    // An empty list is still a set option, unlike no list at all; only the export's success is
    // checked.
    options.page_ranges = std::vector<PageRange>{};
    EXPECT_TRUE(pdf(doc, options));
}

TEST(PageLabels, NumberedPagesCarryTheirLabel) {
    DocumentPage page = page_of(Frame::hard(dims(100, 100)));
    page.numbering = pattern("i");
    // The number differs from the page's position in the file, which is 1, so the start of 4 can
    // only come from this field.
    page.number = 4;
    PdfFile file(export_ok(document_of({page})));
    const std::string labels = page_labels_json(file);
    EXPECT_NE(labels.find("\"/S\": \"/r\""), std::string::npos) << labels;
    EXPECT_NE(labels.find("\"/St\": 4"), std::string::npos) << labels;
}

}  // namespace
}  // namespace quorel::pdf
