// Images in the export: the bitmap conversion of decoded rasters, the soft
// mask, interpolation, deduplication, refused JPEG files, embedded PDF pages
// newer than the export target, and the glyphs of SVG glyph documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "convert.hpp"
#include "image.hpp"
#include "pdf_test_support.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/visualize/image/pdf.hpp"

namespace quorel::pdf {
namespace {

using namespace test;

// Takes the vector by value, so callers that still need their samples pass a copy and those that
// are done with them move.
Bytes bytes_of(std::vector<uint8_t> data) {
    return bytes_from_vector(std::move(data));
}

// A raster of `width` by `height` from its samples, as the decoder leaves it.
Rc<DecodedRaster> raster_of(uint32_t width, uint32_t height, PixelBufferLayout layout,
                            std::vector<uint8_t> samples, uint64_t id,
                            ExchangeRasterFormat format = ExchangeRasterFormat::Png) {
    // The pixel buffer owns its own copy of the samples. It takes no length here, so the caller
    // must pass exactly as many bytes as width, height and layout call for, such as 8 bytes for a
    // 2 × 1 Rgba8 raster.
    auto buffer = std::make_unique<uint8_t[]>(samples.size());
    std::memcpy(buffer.get(), samples.data(), samples.size());
    // `data` is where the image file's own bytes belong, but it gets the bare samples, so no
    // raster from here carries a real PNG or JPEG file. The hash comes from `id` alone and not
    // from the samples: rasters with equal ids count as the same image, so tests give different
    // pictures different ids.
    DecodedRaster raster{
        .data = bytes_of(samples),
        .format = RasterFormatSpec{format},
        .pixels = make_rc<PixelBuffer>(width, height, layout, std::move(buffer)),
        .exif_orientation = std::nullopt,
        .icc_profile = std::nullopt,
        .dpi = std::nullopt,
        .hash = Hash128{id, 0x696d616765},
    };
    return make_rc<DecodedRaster>(std::move(raster));
}

// Copies each value in the machine's own byte order, the way a 16-bit pixel buffer holds it in
// memory. On a little-endian machine 129 becomes the bytes 129, 0.
std::vector<uint8_t> u16_samples(std::initializer_list<uint16_t> values) {
    std::vector<uint8_t> out(values.size() * 2);
    size_t i = 0;
    // `i` counts values, not bytes: the second value lands at offset 2, the third at 4.
    for (uint16_t v : values) std::memcpy(out.data() + 2 * i++, &v, 2);
    return out;
}

// The same for floats at four bytes each. The bits are copied unchanged, so NaN, negative values
// and values above one reach the conversion as they are.
std::vector<uint8_t> f32_samples(std::initializer_list<float> values) {
    std::vector<uint8_t> out(values.size() * 4);
    size_t i = 0;
    for (float v : values) std::memcpy(out.data() + 4 * i++, &v, 4);
    return out;
}

// An ICC header of 128 bytes naming `space` at offset 16.
Bytes icc_header(const char* space) {
    // The other bytes stay zero. Exactly four characters are copied, without a terminator, so
    // `space` must have at least four; that is why the callers write "RGB " with a trailing blank.
    std::vector<uint8_t> profile(128, 0);
    std::memcpy(profile.data() + 16, space, 4);
    return bytes_of(std::move(profile));
}

// `w` and `h` are the drawn size in points and are independent of the pixel count: a 2 × 1 raster
// placed at 40 × 20 pt gets pixels 20 pt wide and 20 pt high.
FrameEntry image_item(Rc<DecodedRaster> raster, double w, double h, NodeSpan span,
                      Smart<ImageScalingHint> scaling = Smart<ImageScalingHint>::automatic()) {
    return FrameEntry(
        ImageItem{decoded_image_new(std::move(raster), std::nullopt, scaling), dims(w, h), span});
}

// The result is dereferenced without a check, so `number` has to be one that from_number accepts.
// Different numbers let a test tell which item a diagnostic or a recorded image points to.
NodeSpan span_at(uint64_t number) {
    return *NodeSpan::from_number(syntax::FileId{1}, number);
}

// A byte step is 65535 / 255 = 257 wide, so 16-bit values round at 128.5: 128 gives 0 and 129
// gives 1. Floats are clamped to the range 0 to 1, scaled by 255 and rounded with halves going up,
// so 0.5 is 127.5 and becomes 128. NaN counts as opaque.
TEST(ImageAlpha, SixteenBitAndFloatValuesBecomeBytes) {
    EXPECT_EQ(alpha_from_u16(0), 0);
    EXPECT_EQ(alpha_from_u16(128), 0);
    EXPECT_EQ(alpha_from_u16(129), 1);
    EXPECT_EQ(alpha_from_u16(65535), 255);
    EXPECT_EQ(alpha_from_float(std::numeric_limits<float>::quiet_NaN()), 255);
    EXPECT_EQ(alpha_from_float(1.0f), 255);
    EXPECT_EQ(alpha_from_float(7.0f), 255);
    EXPECT_EQ(alpha_from_float(-0.1f), 0);
    EXPECT_EQ(alpha_from_float(0.5f / 255.0f), 1);
    EXPECT_EQ(alpha_from_float(0.5f), 128);
}

// Each case is two pixels side by side. The color channel must come out as interleaved 8-bit
// values with the alpha taken out, and the alpha as a plane of its own with one byte per pixel.
TEST(ImageBitmap, ChannelsByLayout) {
    struct Case {
        const char* name;
        PixelBufferLayout layout;
        std::vector<uint8_t> samples;
        pdfw::ImageColorSpace space;
        std::vector<uint8_t> color;
        // Empty means that the layout has no alpha at all, which is different from a plane full of
        // 255.
        std::optional<std::vector<uint8_t>> alpha;
    };
    // In the rgba16 case the first pixel 0, 257, 65535, 129 becomes the color 0, 1, 255 with alpha
    // 1, and the second has alpha 128, which rounds down to 0. In the float case 0.25 is 63.75 and
    // becomes 64, 2.0 is cut to 255 and -3.0 to 0, while the alphas -1.0 and NaN give 0 and 255.
    const std::vector<Case> cases = {
        {"rgba8",
         PixelBufferLayout::Rgba8,
         {10, 20, 30, 40, 50, 60, 70, 80},
         pdfw::ImageColorSpace::Rgb,
         {10, 20, 30, 50, 60, 70},
         std::vector<uint8_t>{40, 80}},
        {"luma8",
         PixelBufferLayout::Luma8,
         {7, 9},
         pdfw::ImageColorSpace::Gray,
         {7, 9},
         std::nullopt},
        {"lumaa8",
         PixelBufferLayout::LumaA8,
         {7, 1, 9, 2},
         pdfw::ImageColorSpace::Gray,
         {7, 9},
         std::vector<uint8_t>{1, 2}},
        {"luma16",
         PixelBufferLayout::Luma16,
         u16_samples({65535, 257}),
         pdfw::ImageColorSpace::Gray,
         {255, 1},
         std::nullopt},
        {"rgba16",
         PixelBufferLayout::Rgba16,
         u16_samples({0, 257, 65535, 129, 0, 0, 0, 128}),
         pdfw::ImageColorSpace::Rgb,
         {0, 1, 255, 0, 0, 0},
         std::vector<uint8_t>{1, 0}},
        {"rgba32f",
         PixelBufferLayout::Rgba32F,
         f32_samples({1.0f, 0.5f, 0.0f, -1.0f, 0.25f, 2.0f, -3.0f,
                      std::numeric_limits<float>::quiet_NaN()}),
         pdfw::ImageColorSpace::Rgb,
         {255, 128, 0, 64, 255, 0},
         std::vector<uint8_t>{0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share id 1 although their samples differ. They build the image directly
        // instead of asking convert_raster_image, which hands out one image per key.
        PdfBitmapImage image(raster_of(2, 1, c.layout, c.samples, 1), false);
        EXPECT_EQ(image.width(), 2u);
        EXPECT_EQ(image.height(), 1u);
        EXPECT_EQ(image.bits_per_component(), 8);
        EXPECT_EQ(image.color_space(), c.space);
        EXPECT_EQ(image.color_channel(), c.color);
        EXPECT_EQ(image.alpha_channel(), c.alpha);
        // Asked again: the same values.
        EXPECT_EQ(image.color_channel(), c.color);
    }
}

TEST(ImageBitmap, ProfilesPassOnlyFor8BitWithAFittingSpace) {
    struct Case {
        PixelBufferLayout layout;
        const char* space;
        bool passed;
    };
    // The first four rows pair an 8-bit layout with its own color space. The next two swap the
    // spaces, and the last three fit in space but are refused for their sample depth.
    const Case cases[] = {
        {PixelBufferLayout::Rgb8, "RGB ", true},     {PixelBufferLayout::Rgba8, "RGB ", true},
        {PixelBufferLayout::Luma8, "GRAY", true},    {PixelBufferLayout::LumaA8, "GRAY", true},
        {PixelBufferLayout::Rgb8, "GRAY", false},    {PixelBufferLayout::Luma8, "RGB ", false},
        {PixelBufferLayout::Rgb16, "RGB ", false},   {PixelBufferLayout::Luma16, "GRAY", false},
        {PixelBufferLayout::Rgba32F, "RGB ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(pixel_buffer_layout_name(c.layout)) + " " + c.space);
        // One zeroed pixel of the right byte size is enough, since only the layout and the profile
        // decide the outcome.
        Rc<DecodedRaster> raster = raster_of(
            1, 1, c.layout, std::vector<uint8_t>(pixel_buffer_bytes_per_pixel(c.layout), 0), 2);
        raster.make_mut().icc_profile = icc_header(c.space);
        EXPECT_EQ(PdfBitmapImage(raster, false).icc_profile().has_value(), c.passed);
    }
}

// `a` and `b` hold the same sample and differ only in id, so their identities can differ only
// through the raster's hash.
TEST(ImageBitmap, IdentityFollowsTheRasterAndTheInterpolationFlag) {
    auto a = raster_of(1, 1, PixelBufferLayout::Luma8, {1}, 3);
    auto b = raster_of(1, 1, PixelBufferLayout::Luma8, {1}, 4);
    EXPECT_EQ(PdfBitmapImage(a, false).identity(), PdfBitmapImage(a, false).identity());
    EXPECT_NE(PdfBitmapImage(a, false).identity(), PdfBitmapImage(a, true).identity());
    EXPECT_NE(PdfBitmapImage(a, false).identity(), PdfBitmapImage(b, false).identity());
    // The memoised conversion hands out one writer image per key.
    EXPECT_EQ(*convert_raster_image(a, false), *convert_raster_image(a, false));
    EXPECT_FALSE(*convert_raster_image(a, false) == *convert_raster_image(a, true));
}

// A page with a 2 × 1 RGBA raster: opaque red, then transparent.
Rc<DecodedRaster> red_and_clear(uint64_t id) {
    // The transparent pixel is blue underneath. If the mask got lost, the right half would show
    // blue instead of the white page.
    return raster_of(2, 1, PixelBufferLayout::Rgba8, {255, 0, 0, 255, 0, 0, 255, 0}, id);
}

TEST(ImageExport, AnRgbaRasterGetsASoftMaskAndIsWrittenOnce) {
    Frame page = Frame::hard(dims(200, 100));
    // Two separate rasters are built with the same id, so sharing one written image has to come
    // from equal hashes and not from a shared pointer.
    frame_push_item(page, at(10, 10), image_item(red_and_clear(10), 40, 20, span_at(1)));
    frame_push_item(page, at(100, 10), image_item(red_and_clear(10), 40, 20, span_at(2)));
    // A 16-bit gray raster: gray without a mask.
    frame_push_item(page, at(10, 60),
                    image_item(raster_of(1, 1, PixelBufferLayout::Luma16, u16_samples({65535}), 11),
                               10, 10, span_at(3)));
    PdfFile file(export_ok(document_of({page_of(std::move(page))})));
    ASSERT_TRUE(file.qpdf_ok());
    const std::string list = file.run("pdfimages -list");
    // One row per drawing: type, width, components, bits, encoding and the
    // object number. Both placements draw object 2 with its mask.
    std::vector<std::string> rows;
    std::istringstream lines(list);
    std::string line;
    // The listing starts with two lines of headings: the column names and a rule.
    for (int skip = 0; skip < 2; ++skip) std::getline(lines, line);
    while (std::getline(lines, line)) {
        // Columns are split at white space in the order in which pdfimages prints them. `page`,
        // `num`, `color` and `interp` are read only to reach the columns after them.
        std::istringstream in(line);
        std::string page, num, type, width, height, color, comp, bpc, enc, interp, object;
        in >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >>
            object;
        rows.push_back(type + " " + width + "x" + height + " " + comp + "x" + bpc + " " + enc +
                       " " + object);
    }
    const std::vector<std::string> want = {"image 2x1 3x8 image 2", "smask 2x1 1x8 image 2",
                                           "image 2x1 3x8 image 2", "smask 2x1 1x8 image 2",
                                           "image 1x1 1x8 image 3"};
    EXPECT_EQ(rows, want) << list;
    // Both placements drawn from the one image: red on the left half of each
    // box, the page white under the transparent half.
    PdfFile::Pixmap pixels = file.render();
    // Each box is 40 pt wide for two pixels. The left one covers x 10 to 50 with red up to 30, so
    // 15 falls in the red half and 45 in the clear one; 105 and 135 do the same for the box at
    // 100.
    for (int x : {15, 105}) {
        EXPECT_EQ(pixels.at(x, 20), (std::array<int, 3>{255, 0, 0})) << x;
        EXPECT_EQ(pixels.at(x + 30, 20), (std::array<int, 3>{255, 255, 255})) << x;
    }
}

TEST(ImageExport, APngKeepsItsDecodedOrientation) {
    // The decoder has turned the pixels already: an Exif orientation of a PNG
    // adds no transform.
    Rc<DecodedRaster> raster = red_and_clear(14);
    // Orientation 6 stands for a quarter turn. Had it been applied, the picture would no longer be
    // red on the left and clear on the right within a box that ends at y 30, which the three
    // pixels below check.
    raster.make_mut().exif_orientation = 6;
    Frame page = Frame::hard(dims(100, 100));
    frame_push_item(page, at(10, 10), image_item(raster, 40, 20, span_at(1)));
    PdfFile file(export_ok(document_of({page_of(std::move(page))})));
    PdfFile::Pixmap pixels = file.render();
    EXPECT_EQ(pixels.at(15, 20), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(pixels.at(45, 20), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(pixels.at(15, 40), (std::array<int, 3>{255, 255, 255}));
}

// The context lists an image once, with the span of the item that placed it first, while
// `image_spans` collects the span of every placement. So span 6, a repeat of image 12, is missing
// from `images` but present in the set.
TEST(ImageExport, TheFirstPlacementKeepsTheImagesSpan) {
    Frame page = Frame::hard(dims(100, 100));
    frame_push_item(page, at(0, 0), image_item(red_and_clear(12), 10, 10, span_at(5)));
    frame_push_item(page, at(20, 0), image_item(red_and_clear(12), 10, 10, span_at(6)));
    // A size of zero: the span is recorded, nothing is drawn.
    frame_push_item(page, at(40, 0), image_item(red_and_clear(13), 0, 10, span_at(7)));
    const LaidOutDocument doc = document_of({page_of(std::move(page))});
    const PdfExportOptions options = pdf_default_options();
    ExportContext context(doc, options);
    // setup_export has to succeed before convert_pages runs on the same context.
    ASSERT_TRUE(setup_export(context));
    pdfw::Document writer(writer_settings(options));
    ASSERT_TRUE(convert_pages(context, writer));
    ASSERT_EQ(context.images.size(), 2u);
    EXPECT_EQ(context.images[0].second, span_at(5));
    EXPECT_EQ(context.images[1].second, span_at(7));
    for (uint64_t n : {5, 6, 7}) EXPECT_TRUE(context.image_spans.contains(span_at(n).bits)) << n;
}

// Automatic scaling counts as not smooth, so no interpolation flag may be written for it.
TEST(ImageExport, OnlySmoothScalingInterpolates) {
    struct Case {
        Smart<ImageScalingHint> scaling;
        bool interpolated;
    };
    const Case cases[] = {
        {Smart<ImageScalingHint>::of(ImageScalingHint::smooth), true},
        {Smart<ImageScalingHint>::of(ImageScalingHint::pixelated), false},
        {Smart<ImageScalingHint>::automatic(), false},
    };
    // Each case gets a fresh id, so no case can be served an image converted for an earlier one.
    uint64_t id = 20;
    for (const Case& c : cases) {
        Frame page = Frame::hard(dims(50, 50));
        frame_push_item(page, at(0, 0),
                        image_item(raster_of(1, 1, PixelBufferLayout::Rgb8, {1, 2, 3}, id++), 10,
                                   10, span_at(1), c.scaling));
        PdfFile file(export_ok(document_of({page_of(std::move(page))})));
        // The file's path is added after the command, so the inner shell sees it as `$0`. The qdf
        // form without object streams puts the image dictionaries in plain text, where the flag
        // can be searched for.
        const std::string objects =
            file.run("sh -c 'qpdf --qdf --object-streams=disable \"$0\" -'");
        EXPECT_EQ(objects.find("/Interpolate true") != std::string::npos, c.interpolated)
            << c.interpolated;
    }
}

// The raster is marked as JPEG, but its file bytes are just the samples 1, 2, 3, so the writer
// cannot accept them. The error has to carry the span of the item.
TEST(ImageExport, ARefusedJpegFailsAtTheItemAndDrawsNothing) {
    Frame page = Frame::hard(dims(50, 50));
    frame_push_item(page, at(5, 5),
                    image_item(raster_of(1, 1, PixelBufferLayout::Rgb8, {1, 2, 3}, 30,
                                         ExchangeRasterFormat::Jpg),
                               10, 10, span_at(9)));
    const LaidOutDocument doc = document_of({page_of(std::move(page))});
    const PdfExportOptions options = pdf_default_options();
    ExportContext context(doc, options);
    ASSERT_TRUE(setup_export(context));
    pdfw::Document writer(writer_settings(options));
    auto result = convert_pages(context, writer);
    ASSERT_FALSE(result);
    ASSERT_EQ(result.error().size(), 1u);
    EXPECT_EQ(result.error()[0].message.view(),
              "failed to process image (the JPEG file is invalid)");
    EXPECT_EQ(result.error()[0].span, span_at(9));
    EXPECT_TRUE(result.error()[0].hints.empty());
    // A refused image must not be registered in the context either.
    EXPECT_TRUE(context.images.empty());
}

TEST(ImageExport, AnEmbeddedPdfNewerThanTheTargetFailsAtItsItem) {
    Frame inner = Frame::hard(dims(50, 50));
    frame_push_item(inner, at(5, 5), shape_item(dims(20, 20), Paint(Color::rgb(0, 0, 1))));
    // The embedded file is made by this exporter with its default options, which is where the
    // version 1.7 in the expected hint comes from.
    const std::vector<uint8_t> file = export_ok(document_of({page_of(std::move(inner))}));
    auto source = load_pdf_document(bytes_of(file));
    ASSERT_TRUE(source);
    auto page_image = load_pdf_page_image(*source, 0);
    ASSERT_TRUE(page_image);
    // Builds a new document on every call, as the page is moved into it; one is needed for the
    // refused export and one for the accepted export.
    auto page_with = [&] {
        Frame page = Frame::hard(dims(100, 100));
        frame_push_item(
            page, at(10, 10),
            FrameEntry(ImageItem{
                decoded_image_new(*page_image, std::nullopt, Smart<ImageScalingHint>::automatic()),
                dims(50, 50), span_at(4)}));
        return document_of({page_of(std::move(page))});
    };

    PdfExportOptions old = pdf_default_options();
    old.conformance.version = PdfVersion::Pdf14;
    auto refused = pdf(page_with(), old);
    ASSERT_FALSE(refused);
    ASSERT_EQ(refused.error().size(), 1u);
    const Diagnostic& high = refused.error()[0];
    EXPECT_EQ(high.message.view(), "the version of the PDF is too high");
    EXPECT_EQ(hints_of(high),
              (std::vector<std::string>{
                  "the current export target is PDF 1.4, while the PDF has version PDF 1.7",
                  "raise the export target to PDF 1.7 or higher",
                  "or preprocess the PDF to convert it to a lower version"}));
    EXPECT_EQ(high.span, span_at(4));
    // At the file's own version the page is drawn.
    PdfFile drawn(export_ok(page_with()));
    // The blue square covers 5 to 25 pt of the embedded page, which is drawn at its own size from
    // (10, 10). On the outer page that is 15 to 35 pt, so (30, 30) lies inside.
    EXPECT_EQ(drawn.render().at(30, 30), (std::array<int, 3>{0, 0, 255}));
}

// Declared on the root so that elements without a prefix belong to the SVG namespace.
constexpr std::string_view kSvgNs = R"(xmlns="http://www.w3.org/2000/svg")";

// Attributes and body are pasted in without escaping, so both must already be well-formed XML.
std::string glyph_document(std::string_view attributes, std::string_view body) {
    return "<svg " + std::string(kSvgNs) + " " + std::string(attributes) + ">" + std::string(body) +
           "</svg>";
}

// The box is in the document's own units, with ancestors' transforms applied: the rectangle at (0,
// -100) under translate(10 20) lands at (10, -80). A view box does not shift it, so the second
// case keeps y at -900. A missing glyph id, an empty element and text that does not parse all give
// no result.
TEST(SvgGlyphs, ConvertOverTheInkBoxInTheDocumentsUnits) {
    struct Case {
        const char* name;
        std::string document;
        uint16_t glyph;
        std::optional<SvgGlyphBox> box;
    };
    const Case cases[] = {
        {"an ancestor's transform",
         glyph_document(
             "",
             R"svg(<g transform="translate(10 20)"><rect id="glyph5" y="-100" width="50" height="100"/></g>)svg"),
         5, SvgGlyphBox{10, -80, 50, 100}},
        {"a view box",
         glyph_document(R"(viewBox="0 -1000 1000 1000")",
                        R"(<rect id="glyph7" x="100" y="-900" width="200" height="300"/>)"),
         7, SvgGlyphBox{100, -900, 200, 300}},
        {"another glyph's element",
         glyph_document("", R"(<rect id="glyph5" width="5" height="5"/>)"), 6, std::nullopt},
        {"nothing to draw", glyph_document("", R"(<g id="glyph3"/>)"), 3, std::nullopt},
        {"not SVG", "<svg", 1, std::nullopt},
    };
    for (const Case& c : cases) {
        auto converted = convert_svg_glyph(c.document, c.glyph);
        // Stops before `converted` is dereferenced below when a glyph that should convert did not.
        ASSERT_EQ(converted.has_value(), c.box.has_value()) << c.name;
        if (!c.box) continue;
        EXPECT_NEAR(converted->box.x, c.box->x, 1e-6) << c.name;
        EXPECT_NEAR(converted->box.y, c.box->y, 1e-6) << c.name;
        EXPECT_NEAR(converted->box.width, c.box->width, 1e-6) << c.name;
        EXPECT_NEAR(converted->box.height, c.box->height, 1e-6) << c.name;
    }
}

// The drawer places the converted page where the glyph's element lies, also
// under the oldest export target.
TEST(SvgGlyphs, TheDrawerPlacesTheGlyphInItsUnits) {
    // Only the first rectangle carries the glyph's id. The second would cover x 40 to 60 pt if the
    // whole document were drawn, and the pixel at (50, 40) would show it.
    const std::string document = glyph_document(
        "", R"(<rect id="glyph9" x="100" y="-600" width="400" height="400" fill="#ff0000"/>)"
            R"(<rect x="600" y="-600" width="400" height="400" fill="#0000ff"/>)");
    pdfw::Settings settings;
    settings.version = pdfw::PdfVersion::Pdf14;
    pdfw::Document writer(settings);
    pdfw::Page page = writer.start_page({{100, 100}, std::nullopt});
    // A thousand units to 50 pt, the origin at (10, 60), y down as in the document.
    page.surface().push_transform(pdfw::Transform{0.05f, 0, 0, 0.05f, 10, 60});
    ASSERT_TRUE(draw_svg_glyph(page.surface(), document, 9));
    // A glyph that the document lacks returns false, and the file must still come out valid after
    // it.
    EXPECT_FALSE(draw_svg_glyph(page.surface(), document, 10));
    // Undoes the push above; the page is then finished before its document.
    page.surface().pop();
    std::move(page).finish();
    auto bytes = std::move(writer).finish();
    ASSERT_TRUE(bytes);
    PdfFile file(*bytes);
    ASSERT_TRUE(file.qpdf_ok());
    PdfFile::Pixmap pixels = file.render();
    // The glyph's square spans x 15-35 and y 30-50; the other element is not drawn.
    EXPECT_EQ(pixels.at(25, 40), (std::array<int, 3>{255, 0, 0}));
    // Lies between the square's lower edge at y 50 and the origin at y 60, so it turns red if the
    // glyph is placed too low.
    EXPECT_EQ(pixels.at(25, 55), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(pixels.at(50, 40), (std::array<int, 3>{255, 255, 255}));
}

}  // namespace
}  // namespace quorel::pdf
