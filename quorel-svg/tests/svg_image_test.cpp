// Images as data URLs inside the page: encoded files unchanged, raw pixels
// as PNG, SVG data as it came, PDF pages converted, each once per image.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <png.h>

#include "call_support.hpp"
#include "conversions.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/utils/base64.hpp"
#include "quorel/visualize/image/raster.hpp"
#include "svg_test_support.hpp"
#include "unreadable_images.hpp"

namespace quorel::svg {
namespace {

using namespace test;

Rc<DecodedImage> raster_image(
    std::vector<uint8_t> bytes, RasterFormatSpec format, std::optional<Bytes> icc = std::nullopt,
    Smart<ImageScalingHint> scaling = Smart<ImageScalingHint>::automatic(),
    std::optional<SharedString> alt = std::nullopt) {
    RasterResult raster = load_raster_image(bytes_from_vector(std::move(bytes)), format, icc);
    // A failed load throws, which gtest reports as a failure of the test; its ASSERT macros return
    // void and cannot be used in a function with a result.
    if (!raster) throw std::runtime_error(raster.error().str());
    return decoded_image_new(*raster, std::move(alt), scaling);
}

std::vector<uint8_t> srgb_profile() {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    // The first call, without a buffer, only reports the size; the second fills a buffer of that
    // size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

TEST(SvgImage, EncodedFilesTravelUnchanged) {
    const std::vector<uint8_t> png = library_image("phys-before.png");
    const SharedString png_url = image_data_url(*raster_image(png, {ExchangeRasterFormat::Png}));
    // Compared byte for byte, so decoding and encoding again would show, metadata included.
    EXPECT_EQ(png_url.view(), "data:image/png;base64," + base64_encode(png));
    const std::vector<uint8_t> jpeg = library_image("exif0.jpg");
    EXPECT_EQ(image_data_url(*raster_image(jpeg, {ExchangeRasterFormat::Jpg})).view(),
              "data:image/jpeg;base64," + base64_encode(jpeg));
}

TEST(SvgImage, RawPixelsBecomeAPngWithTheirProfile) {
    // Four RGBA pixels with the alphas 255, 128, 4 and 0. The last has to keep its colour 9, 8, 7
    // at alpha 0 and the third its 1, 2, 3 at alpha 4, which fails as soon as a step premultiplies
    // or clears transparent pixels.
    const std::vector<uint8_t> pixels = {255, 0, 0, 255, 0, 0, 255, 128, 1, 2, 3, 4, 9, 8, 7, 0};
    const std::vector<uint8_t> profile = srgb_profile();
    const auto image =
        raster_image(pixels, {PixelFormat{PixelLayout::Rgba8, 2, 2}}, bytes_from_vector(profile));
    const auto png = url_bytes(image_data_url(*image).view(), "data:image/png;base64,");

    png_image read{};
    // libpng wants the struct zeroed and the version set before the read begins.
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&read, png.data(), png.size()));
    EXPECT_EQ(read.width, 2u);
    EXPECT_EQ(read.height, 2u);
    // Set after the header is read, which fills in the file's own format, and before the size is
    // computed from it: 2 × 2 × 4 = 16 bytes, as many as `pixels` has.
    read.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(read));
    // No background is given, as alpha is kept rather than composited; the 0 asks for rows without
    // padding.
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, decoded.data(), 0, nullptr));
    EXPECT_EQ(decoded, pixels);
    // The profile goes into an iCCP chunk.
    EXPECT_NE(std::string(png.begin(), png.end()).find("iCCP"), std::string::npos);
}

TEST(SvgImage, VectorImagesAsSvgData) {
    testing::TestHost host;
    // The comment, line breaks and indentation could be lost if the image were parsed and written
    // again, so equal bytes show that the source itself is embedded.
    const std::string source =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"2\">\n"
        "  <!-- kept as it is -->\n  <rect width=\"4\" height=\"2\"/>\n</svg>\n";
    auto svg = load_svg(bytes_from_string(source), host, {}, std::nullopt);
    ASSERT_TRUE(svg) << svg.error().message.view();
    const auto image = decoded_image_new(*svg, std::nullopt, Smart<ImageScalingHint>::automatic());
    const auto bytes = url_bytes(image_data_url(*image).view(), "data:image/svg+xml;base64,");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), source);
    // Compressed data travels as the text it inflates to, which viewers show.
    auto url_of_file = [&](const std::string& name) {
        auto loaded = load_svg(bytes_from_vector(library_image(name)), host, {}, std::nullopt);
        if (!loaded) throw std::runtime_error(loaded.error().message.str());
        return image_data_url(
            *decoded_image_new(*loaded, std::nullopt, Smart<ImageScalingHint>::automatic()));
    };
    // The plain file is the reference: gzip data passed through would give another URL.
    EXPECT_EQ(url_of_file("inches.svgz").view(), url_of_file("inches.svg").view());

    auto document = load_pdf_document(bytes_from_vector(library_image("thin.pdf")));
    ASSERT_TRUE(document);
    auto page = load_pdf_page_image(*document, 0);
    ASSERT_TRUE(page);
    const auto pdf = decoded_image_new(*page, std::nullopt, Smart<ImageScalingHint>::automatic());
    const auto drawn = url_bytes(image_data_url(*pdf).view(), "data:image/svg+xml;base64,");
    // A converted page has no source text to compare with, so the check is for a root element
    // under the SVG type.
    EXPECT_NE(std::string(drawn.begin(), drawn.end()).find("<svg"), std::string::npos);
}

TEST(SvgImage, ImageElementsAndTheirConversions) {
    const std::vector<uint8_t> png = library_image("phys-after.png");
    const auto plain = raster_image(png, {ExchangeRasterFormat::Png});
    // Same file bytes but another scaling and text, so this counts as a separate image although
    // its URL comes out equal.
    const auto pixelated = raster_image(png, {ExchangeRasterFormat::Png}, std::nullopt,
                                        Smart<ImageScalingHint>::of(ImageScalingHint::pixelated),
                                        SharedString("a dot"));
    // Read first and compared by difference, since other tests raise the counter too. Three items
    // show two images, so it may rise by 2 and no more.
    const uint64_t before = image_data_url_conversions();
    const std::string text = svg_of({{at(0, 0), FrameEntry(ImageItem{plain, dims(20, 10), {}})},
                                     {at(5, 5), FrameEntry(ImageItem{plain, dims(20, 10), {}})},
                                     {at(0, 0), FrameEntry(ImageItem{pixelated, dims(4, 4), {}})}});
    const auto images = lines_with(text, "<image ");
    ASSERT_EQ(images.size(), 3u);
    const std::string url = "data:image/png;base64," + base64_encode(png);
    // An item at the origin gets no transform. With preserveAspectRatio off, the picture fills the
    // item's 20 × 10 whatever its own proportions.
    EXPECT_EQ(images[0], "        <image xlink:href=\"" + url +
                             "\" width=\"20\" height=\"10\" preserveAspectRatio=\"none\"/>");
    EXPECT_EQ(attribute(images[1], "transform"), "matrix(1 0 0 1 5 5)");
    EXPECT_EQ(attribute(images[2], "style"), "image-rendering: pixelated");
    // Two images, two conversions (the alternative text is part of the key), one URL.
    EXPECT_EQ(attribute(images[2], "xlink:href"), url);
    EXPECT_EQ(image_data_url_conversions(), before + 2);
    // A new export of the same image converts nothing, so the stored URLs outlive a single export.
    svg_of({{at(0, 0), FrameEntry(ImageItem{plain, dims(20, 10), {}})}});
    EXPECT_EQ(image_data_url_conversions(), before + 2);
}

// A page of a PDF file that the renderer cannot read shows as an empty page
// of its size, with one warning for each image item that shows it.
TEST(SvgImage, APdfPageThatCannotBeConvertedWarns) {
    const std::string damaged = quorel::test::pdf_the_renderer_cannot_read();
    auto document = read_pdf_document(bytes_from_vector({damaged.begin(), damaged.end()}));
    // Opening the file and taking its page have to succeed; the failure comes only when the page
    // is converted for the export.
    ASSERT_TRUE(document);
    auto page = load_pdf_page_image(*document, 0);
    ASSERT_TRUE(page);
    const auto empty = decoded_image_new(*page, std::nullopt, Smart<ImageScalingHint>::automatic());
    auto thin = load_pdf_document(bytes_from_vector(library_image("thin.pdf")));
    ASSERT_TRUE(thin);
    const auto drawn = decoded_image_new(*load_pdf_page_image(*thin, 0), std::nullopt,
                                         Smart<ImageScalingHint>::automatic());
    // Three items show the unreadable page but carry two spans: the two with `first` yield one
    // warning together, the one with `second` another. The fourth item shares `second` but shows a
    // readable page, so it adds none.
    const NodeSpan first = NodeSpan::from_range(syntax::FileId{1}, 0, 5);
    const NodeSpan second = NodeSpan::from_range(syntax::FileId{1}, 9, 14);
    DiagnosticList warnings;
    const std::string text =
        svg(page_of(frame_with(dims(100, 100),
                               {{at(0, 0), FrameEntry(ImageItem{empty, dims(20, 10), first})},
                                {at(5, 5), FrameEntry(ImageItem{empty, dims(20, 10), first})},
                                {at(9, 9), FrameEntry(ImageItem{empty, dims(9, 9), second})},
                                {at(0, 0), FrameEntry(ImageItem{drawn, dims(4, 4), second})}})),
            &warnings);
    // A failed conversion does not drop its item: the four image elements are all written.
    EXPECT_EQ(lines_with(text, "<image ").size(), 4u);
    ASSERT_EQ(warnings.size(), 2u);
    for (const Diagnostic& warning : warnings) {
        EXPECT_EQ(warning.message.view(), "the PDF image could not be converted");
        EXPECT_EQ(warning.severity, Severity::warning);
        ASSERT_EQ(warning.hints.size(), 2u);
        EXPECT_EQ(warning.hints[0].view(), "the page could not be read");
    }
    // The warnings come in the order in which the frame shows the items.
    EXPECT_EQ(warnings[0].span.bits, first.bits);
    EXPECT_EQ(warnings[1].span.bits, second.bits);
}

// Raw pixels the PNG encoder refuses (a row wider than its million pixels)
// give an empty data URL and a warning at each image item; pixels it takes
// give none.
TEST(SvgImage, RawPixelsThatCannotBeEncodedWarn) {
    // One pixel above the limit. Luma8 takes a byte per pixel, so 1,000,001 bytes make exactly one
    // row and loading succeeds; only the encoding fails.
    constexpr uint32_t kWide = 1'000'001;
    const auto wide =
        raster_image(std::vector<uint8_t>(kWide, 7), {PixelFormat{PixelLayout::Luma8, kWide, 1}});
    const auto narrow = raster_image({1, 2, 3, 4}, {PixelFormat{PixelLayout::Luma8, 2, 2}});
    // The prefix without data is what a failed encoding leaves. This call comes before the export,
    // so the warning below has to appear even though the image was converted earlier.
    EXPECT_EQ(image_data_url(*wide).view(), "data:image/png;base64,");
    const NodeSpan span = NodeSpan::from_range(syntax::FileId{1}, 3, 8);
    DiagnosticList warnings;
    const std::string text =
        svg(page_of(frame_with(dims(100, 100),
                               {{at(0, 0), FrameEntry(ImageItem{wide, dims(20, 10), span})},
                                {at(0, 20), FrameEntry(ImageItem{narrow, dims(20, 10), span})}})),
            &warnings);
    EXPECT_EQ(lines_with(text, "<image ").size(), 2u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].message.view(), "the image could not be encoded as PNG");
    EXPECT_EQ(warnings[0].severity, Severity::warning);
    EXPECT_EQ(warnings[0].span.bits, span.bits);
    ASSERT_EQ(warnings[0].hints.size(), 2u);
    EXPECT_EQ(warnings[0].hints[1].view(), "the image stays empty in SVG and HTML export");
}

}  // namespace
}  // namespace quorel::svg
