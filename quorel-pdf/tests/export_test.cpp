// Whole exports of hand-built documents: pages and their sizes, the frame walk
// with fills, groups, clips and transforms, text with embedded subset fonts,
// and the bytes staying the same for the same input (page labels are in
// page_labels_test.cpp).
#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include <cmath>
#include <set>

#include "convert.hpp"
#include "pdf_test_support.hpp"
#include "quorel/pdf/export_key.hpp"
#include "quorel/visualize/tiling.hpp"
#include "text.hpp"

namespace quorel::pdf {
namespace {

using namespace test;

const Color kRed = Color::rgb(1, 0, 0);
const Color kBlue = Color::rgb(0, 0, 1);

PageFill fill_of(Paint paint) {
    return PageFill::of(std::optional<Paint>(std::move(paint)));
}

bool near(std::array<int, 3> got, std::array<int, 3> want, int tolerance = 2) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > tolerance) return false;
    return true;
}

::testing::AssertionResult pixel_is(const PdfFile::Pixmap& image, int x, int y,
                                    std::array<int, 3> want) {
    auto got = image.at(x, y);
    if (near(got, want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is (" << got[0] << ", " << got[1] << ", " << got[2]
           << "), want (" << want[0] << ", " << want[1] << ", " << want[2] << ")";
}

// A page with two runs of DejaVu Sans (one with ligatures), a clipped and
// rotated group, a gradient rectangle and a tiling-filled rectangle.
LaidOutDocument rich_document() {
    Frame page = Frame::hard(dims(300, 200));
    frame_push_item(page, at(10, 20), FrameEntry(shaped("office fluffy", 14)));
    frame_push_item(page, at(10, 40), FrameEntry(shaped("Second run", 10, Paint(kBlue))));

    Frame inner = Frame::soft(dims(40, 40));
    frame_push_item(inner, at(0, 0), shape_item(dims(80, 80), Paint(kRed)));
    GroupEntry group{inner, Transform::rotate(Angle::deg(30)), curve_rect(dims(40, 40))};
    frame_push_item(page, at(150, 20), FrameEntry(std::move(group)));

    frame_push_item(page, at(10, 100),
                    shape_item(dims(100, 40),
                               Paint(linear_gradient({{kRed, Ratio::zero()}, {kBlue, Ratio::one()}},
                                                     ColorSpace::Oklch))));
    Frame tile = Frame::hard(dims(10, 10));
    frame_push_item(tile, at(0, 0), shape_item(dims(5, 5), Paint(kBlue)));
    frame_push_item(
        page, at(150, 100),
        shape_item(dims(100, 60),
                   Paint(make_tiling(tile, dims(2, 2), Smart<RelativePlacement>::automatic())),
                   FixedStroke{}));
    return document_of({page_of(std::move(page))});
}

TEST(Export, TextShapesGradientsAndTilingsMakeAValidFile) {
    // The shaper joins "ffi" and "ffl" (or parts of them) into ligatures.
    ASSERT_LT(shaped("office fluffy")->glyphs.size(), 13u);
    const LaidOutDocument doc = rich_document();
    const std::vector<uint8_t> bytes = export_ok(doc);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "%PDF-1.7");
    PdfFile file(bytes);
    EXPECT_TRUE(file.qpdf_ok()) << file.run("qpdf --check");

    const std::string text = file.text();
    EXPECT_NE(text.find("office fluffy"), std::string::npos) << text;
    EXPECT_NE(text.find("Second run"), std::string::npos) << text;

    // One font, embedded as a subset.
    const std::string fonts = file.fonts();
    EXPECT_NE(fonts.find("DejaVuSans"), std::string::npos) << fonts;
    EXPECT_TRUE(contains_match(fonts, R"(\s+yes\s+yes\s+)")) << fonts;
    EXPECT_EQ(std::count(fonts.begin(), fonts.end(), '\n'), 3) << fonts;

    EXPECT_EQ(export_ok(doc), bytes);
    EXPECT_EQ(export_ok(rich_document()), bytes);
}

TEST(Export, RunsOfOneFontShareOneWriterFont) {
    const LaidOutDocument doc = rich_document();
    const PdfExportOptions options = pdf_default_options();
    ExportContext context(doc, options);
    pdfw::Document writer(writer_settings(options));
    ASSERT_TRUE(setup_export(context));
    ASSERT_TRUE(convert_pages(context, writer));
    EXPECT_EQ(context.font_cache.size(), 1u);
    ASSERT_EQ(context.fonts.size(), 1u);
    EXPECT_EQ(display_font(&context.fonts.begin()->second), "font `\"DejaVu Sans\"`");
    EXPECT_EQ(display_font(nullptr), "a font");
}

TEST(Export, PageFillsAreDrawnBelowEverything) {
    Frame first = Frame::hard(dims(200, 100));
    frame_push_item(first, at(0, 0), shape_item(dims(20, 20), Paint(kRed)));
    const Paint fill = Color::rgb(51.0f / 255, 102.0f / 255, 153.0f / 255);
    LaidOutDocument doc = document_of({page_of(std::move(first), fill_of(fill)),
                                       page_of(Frame::hard(dims(200, 100)), fill_of(fill))});
    PdfFile file(export_ok(doc));
    EXPECT_TRUE(file.qpdf_ok());
    EXPECT_NE(file.info().find("Pages:           2"), std::string::npos) << file.info();
    EXPECT_NE(file.info().find("200 x 100 pts"), std::string::npos) << file.info();
    for (int page : {1, 2}) {
        auto image = file.render(page);
        ASSERT_EQ(image.width, 200);
        ASSERT_EQ(image.height, 100);
        EXPECT_TRUE(pixel_is(image, 100, 50, {51, 102, 153})) << "page " << page;
    }
    EXPECT_TRUE(pixel_is(file.render(1), 10, 10, {255, 0, 0}));
}

TEST(Export, GradientPageFillRunsFromLeftToRight) {
    LaidOutDocument doc = document_of(
        {page_of(Frame::hard(dims(200, 100)),
                 fill_of(linear_gradient({{kRed, Ratio::zero()}, {kBlue, Ratio::one()}})))});
    PdfFile file(export_ok(doc));
    auto image = file.render();
    EXPECT_TRUE(pixel_is(image, 0, 50, {255, 0, 0}));
    EXPECT_TRUE(pixel_is(image, 199, 50, {0, 0, 255}));
    auto middle = image.at(100, 50);
    EXPECT_GT(middle[0], 60);
    EXPECT_GT(middle[2], 60);
}

TEST(Export, GroupsClipAndTransformTheirContent) {
    Frame page = Frame::hard(dims(200, 100));
    // Scaled by 2 about the group's position: its 10 × 10 pt clip covers
    // 20 × 20 pt of the page.
    Frame scaled = Frame::soft(dims(10, 10));
    frame_push_item(scaled, at(0, 0), shape_item(dims(100, 100), Paint(kRed)));
    frame_push_item(page, at(10, 10),
                    FrameEntry(GroupEntry{scaled, Transform::scale(Ratio::from(2), Ratio::from(2)),
                                          curve_rect(dims(10, 10))}));
    // Rotated a quarter turn clockwise: a 30 × 10 pt bar stands upright,
    // left of the group's position.
    Frame rotated = Frame::soft(dims(30, 10));
    frame_push_item(rotated, at(0, 0), shape_item(dims(30, 10), Paint(kBlue)));
    frame_push_item(page, at(100, 20),
                    FrameEntry(GroupEntry{rotated, Transform::rotate(Angle::deg(90))}));
    // Negative widths extend to the left.
    frame_push_item(page, at(180, 10), shape_item(dims(-20, 10), Paint(kRed)));
    // A stroke of thickness 0 is not drawn at all.
    FixedStroke hairline;
    hairline.thickness = pt(0);
    frame_push_item(page, at(0, 80), shape_item(at(200, 0), std::nullopt, hairline));

    // Two nested squares: the even-odd rule leaves the inner one open.
    Curve squares = curve_rect(dims(30, 30));
    Curve inner = curve_rect(dims(10, 10));
    curve_translate(inner, at(10, 10));
    squares.segments.insert(squares.segments.end(), inner.segments.begin(), inner.segments.end());
    Shape even_odd{squares, Paint(kBlue), FillRuleMode::EvenOdd, std::nullopt};
    frame_push_item(page, at(10, 40),
                    FrameEntry(ShapeItem{make_rc<Shape>(even_odd), NodeSpan::detached()}));

    PdfFile file(export_ok(document_of({page_of(std::move(page))})));
    EXPECT_TRUE(file.qpdf_ok());
    auto image = file.render();
    EXPECT_TRUE(pixel_is(image, 13, 43, {0, 0, 255}));
    EXPECT_TRUE(pixel_is(image, 25, 55, {255, 255, 255}));
    EXPECT_TRUE(pixel_is(image, 15, 15, {255, 0, 0}));
    EXPECT_TRUE(pixel_is(image, 28, 28, {255, 0, 0}));
    EXPECT_TRUE(pixel_is(image, 33, 15, {255, 255, 255}));
    EXPECT_TRUE(pixel_is(image, 15, 33, {255, 255, 255}));

    EXPECT_TRUE(pixel_is(image, 95, 45, {0, 0, 255}));
    EXPECT_TRUE(pixel_is(image, 105, 25, {255, 255, 255}));
    EXPECT_TRUE(pixel_is(image, 95, 55, {255, 255, 255}));

    EXPECT_TRUE(pixel_is(image, 170, 15, {255, 0, 0}));
    EXPECT_TRUE(pixel_is(image, 185, 15, {255, 255, 255}));

    for (int x : {10, 100, 190}) EXPECT_TRUE(pixel_is(image, x, 80, {255, 255, 255}));
}

TEST(Export, ParentRelativePaintsSpanTheNearestHardFrame) {
    Frame page = Frame::hard(dims(200, 100));
    Frame box = Frame::hard(dims(100, 100));
    const Gradient parent =
        linear_gradient({{kRed, Ratio::zero()}, {kBlue, Ratio::one()}}, ColorSpace::Srgb,
                        Angle::zero(), Smart<RelativePlacement>::of(RelativePlacement::Parent));
    // The right half of the box: the gradient's second half.
    frame_push_item(box, at(50, 0), shape_item(dims(50, 50), Paint(parent)));
    frame_push_item(page, at(100, 0), FrameEntry(GroupEntry{box}));
    auto image = PdfFile(export_ok(document_of({page_of(std::move(page))}))).render();
    auto left = image.at(151, 25);
    EXPECT_NEAR(left[0], 126, 8);
    EXPECT_NEAR(left[2], 129, 8);
    EXPECT_TRUE(near(image.at(199, 25), {0, 0, 255}, 5));
}

TEST(Export, ConicGradientsAndGradientTextRender) {
    Frame page = Frame::hard(dims(200, 100));
    auto conic = make_rc<ConicGradient>();
    const std::vector<GradientStop> stops{{kRed, Ratio::zero()}, {kBlue, Ratio::one()}};
    conic.make_mut().stops = SharedVector<GradientStop>(std::span<const GradientStop>(stops));
    conic.make_mut().space = ColorSpace::Srgb;
    frame_push_item(page, at(10, 10), shape_item(dims(80, 80), Paint(Gradient(std::move(conic)))));
    // On text the gradient spans the page: red at its left, blue at its right.
    frame_push_item(
        page, at(100, 60),
        FrameEntry(shaped("\u2588\u2588\u2588", 30,
                          Paint(linear_gradient({{kRed, Ratio::zero()}, {kBlue, Ratio::one()}})))));
    PdfFile file(export_ok(document_of({page_of(std::move(page))})));
    EXPECT_TRUE(file.qpdf_ok());
    auto image = file.render();
    // The sweep runs through both colours around the centre (50 pt, 50 pt).
    bool red = false, blue = false;
    for (int x = 12; x < 88; x += 4) {
        for (int y = 12; y < 88; y += 4) {
            auto p = image.at(x, y);
            red = red || (p[0] > 240 && p[2] < 15);
            blue = blue || (p[2] > 240 && p[0] < 15);
        }
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(blue);
    // The text's gradient spans the page, so the run at x 100 to 150 pt
    // starts at the gradient's middle.
    EXPECT_NEAR(image.at(103, 50)[0], 255 - 103 * 255 / 200, 12);
    EXPECT_NEAR(image.at(140, 50)[0], 255 - 140 * 255 / 200, 12);
    EXPECT_NEAR(image.at(140, 50)[2], 140 * 255 / 200, 12);
}

TEST(Export, GlyphsWithAVerticalAdvanceStackUpwards) {
    // Two "I" at 40 pt, the first advancing one em upwards and none
    // sideways, as the parts of a vertical glyph assembly do: the second
    // stands one em above the first.
    Rc<TextRun> run = shaped("II", 40);
    run.make_mut().glyphs[0].x_advance = 0;
    run.make_mut().set_shift(0, GlyphShift{.y_advance = 1});
    run.make_mut().glyphs[1].x_advance = 0;
    Frame page = Frame::hard(dims(120, 120));
    frame_push_item(page, at(50, 100), FrameEntry(run));
    PdfFile file(export_ok(document_of({page_of(std::move(page))})));
    const PdfFile::Pixmap pixels = file.render();
    // The stem of the letter runs from about 4 to 8 pt right of the pen and
    // up to its cap height of about 29 pt.
    auto dark = [&](int x, int y) { return pixels.at(x, y)[0] < 128; };
    EXPECT_TRUE(dark(56, 86));
    EXPECT_TRUE(dark(56, 46));
    EXPECT_FALSE(dark(56, 66));
    EXPECT_FALSE(dark(56, 24));
}

TEST(Export, PageSizesAreAtLeastThreePoints) {
    LaidOutDocument doc =
        document_of({page_of(Frame::hard(dims(1, 50))), page_of(Frame::hard(dims(0, 50)))});
    PdfFile file(export_ok(doc));
    const std::string sizes = file.run("pdfinfo -f 1 -l 2");
    EXPECT_NE(sizes.find("Page    1 size:  3 x 50 pts"), std::string::npos) << sizes;
    EXPECT_NE(sizes.find("Page    2 size:  3 x 50 pts"), std::string::npos) << sizes;
}

TEST(Export, AnUnwritablePageSizeIsAnInternalError) {
    LaidOutDocument doc =
        document_of({page_of(Frame::hard({pt(100), AbsoluteLength::raw(1e300)}))});
    auto result = pdf(doc, pdf_default_options());
    ASSERT_FALSE(result);
    ASSERT_EQ(result.error().size(), 1u);
    const Diagnostic& d = result.error()[0];
    EXPECT_TRUE(matches_whole(
        std::string(d.message.view()),
        R"(internal error: invalid page size \(occurred at quorel-pdf/src/convert\.cpp:\d+:\d+\))"))
        << d.message.view();
    EXPECT_EQ(hints_of(d), std::vector<std::string>{"please report this as a bug"});
    EXPECT_TRUE(d.span.is_detached());
}

// The export key feeds every page's list hash, which an edit's document
// carries already for the pages it took from the last layout: where two or
// more are still to hash they are hashed on the pool first, and one alone as
// the key is fed. Whichever lists carry their hash, the key is that of the
// same pages none of whose lists did, worked out on one thread; the one
// page left to hash, changed, changes the key; and a page written after its
// list was hashed counts as written.
TEST(ExportKey, IsTheSameWhicheverPageListsCarryTheirHashAlready) {
    constexpr std::size_t kPages = 6;
    auto document = [](const std::string& changed_third) {
        std::vector<DocumentPage> pages;
        for (std::size_t i = 0; i < kPages; ++i) {
            Frame page = Frame::hard(dims(200, 100));
            const std::string text = i == 2 ? changed_third : "page " + std::to_string(i);
            frame_push_item(page, at(10, 20), FrameEntry(shaped(text, 12)));
            frame_push_item(page, at(10, 60), shape_item(dims(20, 20), Paint(kRed)));
            pages.push_back(page_of(std::move(page)));
        }
        return document_of(std::move(pages));
    };
    const PdfExportOptions options = pdf_default_options();
    Hash128 cold;
    tbb::task_arena(1).execute([&] { cold = export_key(document("page 2"), options); });
    const std::vector<std::set<std::size_t>> hashed_before{
        {}, {0, 1, 2, 3, 4, 5}, {2}, {0, 1, 3, 4, 5}, {0, 2, 4}};
    for (const std::set<std::size_t>& hashed : hashed_before) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(testing::Message()
                         << hashed.size() << " hashed before, " << threads << " threads");
            LaidOutDocument doc = document("page 2");
            for (std::size_t i : hashed) (void)frame_items_hash(doc.pages[i].frame);
            Hash128 key;
            tbb::task_arena(threads).execute([&] { key = export_key(doc, options); });
            EXPECT_EQ(key, cold);
        }
    }
    LaidOutDocument edited = document("page two");
    for (std::size_t i : {0, 1, 3, 4, 5}) (void)frame_items_hash(edited.pages[i].frame);
    EXPECT_NE(export_key(edited, options), cold);
    // A list written after it was hashed is hashed again, not taken with
    // the hash it had.
    LaidOutDocument grown = document("page 2");
    for (std::size_t i = 0; i < kPages; ++i) (void)frame_items_hash(grown.pages[i].frame);
    frame_push_item(grown.pages[2].frame, at(10, 80), FrameEntry(shaped("more", 12)));
    LaidOutDocument grown_cold = document("page 2");
    frame_push_item(grown_cold.pages[2].frame, at(10, 80), FrameEntry(shaped("more", 12)));
    Hash128 grown_key;
    tbb::task_arena(1).execute([&] { grown_key = export_key(grown_cold, options); });
    EXPECT_NE(grown_key, cold);
    EXPECT_EQ(export_key(grown, options), grown_key);
}

}  // namespace
}  // namespace quorel::pdf
