// The link annotations in written files: where a link in a transformed group
// lands in the file's coordinates, and that links in tilings give none.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "pdf_test_support.hpp"
#include "quorel/visualize/tiling.hpp"

namespace quorel::pdf {
namespace {

using namespace test;

// The link annotations of a written file, from qpdf's object dump.
std::vector<nlohmann::json> link_annotations(const PdfFile& file) {
    const nlohmann::json dump = nlohmann::json::parse(file.run("qpdf --json=2 --json-key=qpdf"));
    std::vector<nlohmann::json> out;
    // Reads through `at` and `find`: `[]` of a const document is undefined for
    // a missing key, and streams carry "stream" where other objects carry "value".
    for (const auto& [key, object] : dump.at("qpdf").at(1).items()) {
        const auto value = object.find("value");
        if (value != object.end() && value->is_object() && value->value("/Subtype", "") == "/Link")
            out.push_back(*value);
    }
    return out;
}

TEST(Links, WrittenFilesCarryTheAnnotations) {
    // A page of 200 pt with a link in a rotated group, and a link inside the
    // frame of a tiling, which never becomes an annotation. Hand-built
    // frames carry no link markers, so the export is untagged.
    Frame page = Frame::hard(dims(300, 200));
    Frame inner = Frame::soft(dims(20, 10));
    frame_push_item(
        inner, at(0, 0),
        FrameEntry(LinkItem{LinkUrl{SharedString("https://example.com")}, dims(20, 10)}));
    frame_push_item(page, at(100, 100),
                    FrameEntry(GroupEntry{inner, Transform::rotate(Angle::deg(45)), std::nullopt}));
    Frame tile = Frame::hard(dims(10, 10));
    frame_push_item(
        tile, at(0, 0),
        FrameEntry(LinkItem{LinkUrl{SharedString("https://tile.example")}, dims(5, 5)}));
    frame_push_item(
        page, at(10, 10),
        shape_item(dims(50, 50),
                   Paint(make_tiling(tile, dims(0, 0), Smart<RelativePlacement>::automatic()))));
    PdfExportOptions options = pdf_default_options();
    options.tagged = false;
    PdfFile file(export_ok(introspected({page_of(std::move(page))}), options));
    ASSERT_TRUE(file.qpdf_ok()) << file.run("qpdf --check");

    const auto links = link_annotations(file);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].at("/A").at("/URI"), "u:https://example.com");
    const auto& rect = links[0].at("/Rect");
    const double h = std::sqrt(0.5);
    // In the file's coordinates, y upwards from the page's bottom edge.
    EXPECT_NEAR(rect[0].get<double>(), 100 - 10 * h, 1e-3);
    EXPECT_NEAR(rect[1].get<double>(), 200 - (100 + 30 * h), 1e-3);
    EXPECT_NEAR(rect[2].get<double>(), 100 + 20 * h, 1e-3);
    EXPECT_NEAR(rect[3].get<double>(), 100, 1e-3);
}

}  // namespace
}  // namespace quorel::pdf
