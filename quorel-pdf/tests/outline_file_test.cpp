// The outline of a written file, read back through qpdf's JSON.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pdf_test_support.hpp"

namespace quorel::pdf {
namespace {

using namespace test;

TEST(Outline, TheWrittenOutlineIsClosedBelowTheTop) {
    // Beta skips a level and still becomes a child of Alpha. Gamma, at level 2, is then Beta's
    // sibling and not its parent, and Delta returns to the top.
    PdfFile file(
        export_ok(document_with_headings({{{.level = 1, .body = "Alpha"}, 0, at(0, 50)},
                                          {{.level = 3, .body = "Beta"}, 0, at(0, 60)},
                                          {{.level = 2, .body = "Gamma"}, 0, at(0, 70)},
                                          {{.level = 1, .body = "Delta"}, 0, at(0, 80)}})));
    ASSERT_TRUE(file.qpdf_ok()) << file.run("qpdf --check");
    const nlohmann::json outlines =
        nlohmann::json::parse(file.run("qpdf --json=2 --json-key=outlines"))["outlines"];
    ASSERT_EQ(outlines.size(), 2u);
    EXPECT_EQ(outlines[0]["title"], "Alpha");
    EXPECT_EQ(outlines[0]["open"], false);
    ASSERT_EQ(outlines[0]["kids"].size(), 2u);
    EXPECT_EQ(outlines[0]["kids"][0]["title"], "Beta");
    EXPECT_EQ(outlines[0]["kids"][1]["title"], "Gamma");
    EXPECT_EQ(outlines[1]["title"], "Delta");
    // 10 pt above the heading, from the page's bottom edge.
    EXPECT_NEAR(outlines[0]["dest"][3].get<double>(), 100 - 40, 1e-3);
}

}  // namespace
}  // namespace quorel::pdf
