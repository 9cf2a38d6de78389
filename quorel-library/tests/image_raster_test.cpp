// Raster loading: raw pixels, the four decoders on tiny files made here,
// orientation, density, profiles, the limits on hostile headers, and the
// memo cache.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "image_fixtures.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/visualize/image/decoded.hpp"
#include "quorel/visualize/image/raster.hpp"

namespace quorel {
namespace {

using namespace image_fixtures;

Bytes bytes(const ByteVec& v) {
    return bytes_from_vector(v);
}
// For encoded files, whose dimensions come from their own headers.
RasterFormatSpec exchange(ExchangeRasterFormat f) {
    return RasterFormatSpec{f};
}
// Raw samples have no header, so layout and dimensions travel with the format.
RasterFormatSpec raw(PixelLayout layout, uint32_t w, uint32_t h) {
    return RasterFormatSpec{PixelFormat{layout, w, h}};
}
std::string error_of(const RasterResult& r) {
    return r ? "ok" : r.error().str();
}
// The decoded pixel at (x, y) as bytes.
ByteVec pixel(const DecodedRaster& r, uint32_t x, uint32_t y) {
    const uint32_t bpp = pixel_buffer_bytes_per_pixel(r.pixels->layout());
    auto s = r.pixels->samples();
    // Widening y first keeps the product out of 32-bit arithmetic. In a 2-pixel-wide RGBA image,
    // pixel (1, 0) starts at byte 4.
    const size_t at = (size_t{y} * r.width() + x) * bpp;
    return ByteVec(s.begin() + at, s.begin() + at + bpp);
}

TEST(RasterImage, RawPixels) {
    struct Case {
        RasterFormatSpec format;
        size_t length;
        const char* expected;
    };
    // The data must be exactly width * height * channels long: 2 × 2 RGB needs 12 bytes, so 11 and
    // 13 both fail. For 0 × 2 the empty data would match, yet the zero size is reported. 65536 ×
    // 65536 comes to 2^32 pixels, which would wrap to 0 in 32 bits and seem to match the empty
    // data; the size message must win over the mismatch.
    const Case cases[] = {
        {raw(PixelLayout::Luma8, 4, 4), 16, "ok"},
        {raw(PixelLayout::Rgb8, 2, 2), 11, "pixel dimensions and pixel data do not match"},
        {raw(PixelLayout::Rgb8, 2, 2), 13, "pixel dimensions and pixel data do not match"},
        {raw(PixelLayout::Rgb8, 0, 2), 0, "zero-sized images are not allowed"},
        {raw(PixelLayout::Rgba8, 65536, 65536), 0, "pixel dimensions are too large"},
        {raw(PixelLayout::Lumaa8, 3, 1), 6, "ok"},
    };
    for (const Case& c : cases) {
        ByteVec data(c.length);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
        auto r = decode_raster_image(bytes(data), c.format, std::nullopt);
        EXPECT_EQ(error_of(r), c.expected) << c.length;
        if (!r) continue;
        // Raw samples carry no metadata, so density and orientation stay unset instead of getting
        // a default.
        EXPECT_FALSE((*r)->dpi);
        EXPECT_FALSE((*r)->exif_orientation);
        auto samples = (*r)->pixels->samples();
        EXPECT_EQ(ByteVec(samples.begin(), samples.end()), data);
    }
}

TEST(RasterImage, PngLayoutsAndTransforms) {
    // 2 × 1 RGBA: red, then half-transparent blue.
    auto rgba = rgba_png(2, 1, {255, 0, 0, 255, 0, 0, 255, 128});
    auto r = decode_raster_image(bytes(rgba), exchange(ExchangeRasterFormat::Png), std::nullopt);
    ASSERT_TRUE(r) << r.error().view();
    EXPECT_EQ((*r)->pixels->layout(), PixelBufferLayout::Rgba8);
    EXPECT_EQ(pixel(**r, 1, 0), (ByteVec{0, 0, 255, 128}));
    EXPECT_FALSE((*r)->dpi);

    // A palette with a transparent second entry becomes RGBA.
    ByteVec palette = {10, 20, 30, 40, 50, 60};
    // Colour type 3 stores palette indices: after the filter byte the row holds entries 0 and 1.
    // tRNS lists one alpha per entry, 255 and 0.
    auto indexed = png(2, 1, 8, 3, {0, 0, 1}, {{"PLTE", palette}, {"tRNS", {255, 0}}});
    r = decode_raster_image(bytes(indexed), exchange(ExchangeRasterFormat::Png), std::nullopt);
    ASSERT_TRUE(r) << r.error().view();
    EXPECT_EQ((*r)->pixels->layout(), PixelBufferLayout::Rgba8);
    EXPECT_EQ(pixel(**r, 0, 0), (ByteVec{10, 20, 30, 255}));
    EXPECT_EQ(pixel(**r, 1, 0), (ByteVec{40, 50, 60, 0}));

    // One-bit grey widens to 8 bits.
    r = decode_raster_image(bytes(png(8, 1, 1, 0, {0, 0b10000001})),
                            exchange(ExchangeRasterFormat::Png), std::nullopt);
    ASSERT_TRUE(r) << r.error().view();
    EXPECT_EQ((*r)->pixels->layout(), PixelBufferLayout::Luma8);
    // The row's bits are 10000001, so pixel 0 is set and pixel 1 is not; a set bit must become
    // 255, not 1.
    EXPECT_EQ(pixel(**r, 0, 0), ByteVec{255});
    EXPECT_EQ(pixel(**r, 1, 0), ByteVec{0});

    // Sixteen-bit grey stays 16 bits, in the machine's byte order.
    r = decode_raster_image(bytes(png(1, 1, 16, 0, {0, 0x12, 0x34})),
                            exchange(ExchangeRasterFormat::Png), std::nullopt);
    ASSERT_TRUE(r) << r.error().view();
    EXPECT_EQ((*r)->pixels->layout(), PixelBufferLayout::Luma16);
    uint16_t sample;
    // Read through memcpy because the samples are a byte buffer. The file stores 12 34, high byte
    // first, and the number must come out as 0x1234 on either byte order.
    std::memcpy(&sample, (*r)->pixels->samples().data(), 2);
    EXPECT_EQ(sample, 0x1234);
}

TEST(RasterImage, PngDensityOnlyBeforeImageData) {
    const ByteVec pixels(4, 200);
    struct Case {
        std::vector<PngChunk> before, after;
        std::optional<double> dpi;
    };
    // Unit 1 counts pixels per metre, so the factor 0.0254 gives dots per inch. With 1000 across
    // and 2835 down, the larger axis is used. A chunk behind the image data is ignored, and unit 0
    // names no physical size, so both leave the density unset.
    const Case cases[] = {
        {{phys(2835, 2835, 1)}, {}, 2835 * 0.0254},
        {{phys(1000, 2835, 1)}, {}, 2835 * 0.0254},
        {{}, {phys(2835, 2835, 1)}, std::nullopt},
        {{phys(2835, 2835, 0)}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto r = decode_raster_image(bytes(rgba_png(1, 1, pixels, c.before, c.after)),
                                     exchange(ExchangeRasterFormat::Png), std::nullopt);
        ASSERT_TRUE(r) << r.error().view();
        // An exact comparison of doubles: the loader has to arrive at the same value as the
        // product in the table, not merely a close one.
        EXPECT_EQ((*r)->dpi, c.dpi);
    }
    auto r = decode_raster_image(bytes(rgba_png(1, 1, pixels, {phys(2835, 2835, 1)})),
                                 exchange(ExchangeRasterFormat::Png), std::nullopt);
    EXPECT_NEAR(*(*r)->dpi, 72.009, 0.0005);
}

TEST(RasterImage, ProfilesEmbeddedOrExplicit) {
    // An iCCP chunk: name, separator, method 0, then the deflated profile.
    const ByteVec profile = {'p', 'r', 'o', 'f', 'i', 'l', 'e', '!'};
    ByteVec iccp = {'x', 0, 0};
    ByteVec deflated = zlib_stored(profile);
    iccp.insert(iccp.end(), deflated.begin(), deflated.end());
    auto file = bytes(rgba_png(1, 1, ByteVec(4, 1), {{"iCCP", iccp}}));
    auto embedded = decode_raster_image(file, exchange(ExchangeRasterFormat::Png), std::nullopt);
    ASSERT_TRUE(embedded) << embedded.error().view();
    // libpng checks a profile's header; this one is no real profile, so
    // (as for any broken profile) the image loads without one.
    EXPECT_FALSE((*embedded)->icc_profile);

    // Three bytes are no valid profile either, but one given by the caller is kept as it is,
    // without the check that drops the embedded one.
    const Bytes explicit_profile = bytes({1, 2, 3});
    auto given = decode_raster_image(file, exchange(ExchangeRasterFormat::Png), explicit_profile);
    ASSERT_TRUE(given);
    ASSERT_TRUE((*given)->icc_profile);
    EXPECT_TRUE(bytes_equal(*(*given)->icc_profile, explicit_profile));

    // GIF application extension and JPEG APP2 segments carry profiles as they are.
    const ByteVec gif_profile(300, 7);
    auto g = decode_raster_image(bytes(gif(1, 1, {{0, 0, 1, 1, {0}}}, gif_profile)),
                                 exchange(ExchangeRasterFormat::Gif), std::nullopt);
    ASSERT_TRUE(g) << g.error().view();
    ASSERT_TRUE((*g)->icc_profile);
    // The fixture had to split these 300 bytes into sub-blocks of 255 and 45, so the full size
    // shows that the loader joined them again.
    EXPECT_EQ(bytes_data(*(*g)->icc_profile).size(), 300u);
    JpegOptions with_icc;
    with_icc.icc = ByteVec(100, 9);
    auto j =
        decode_raster_image(bytes(jpeg(with_icc, [](uint32_t, uint32_t) { return 0x808080u; })),
                            exchange(ExchangeRasterFormat::Jpg), std::nullopt);
    ASSERT_TRUE(j) << j.error().view();
    ASSERT_TRUE((*j)->icc_profile);
    EXPECT_EQ(bytes_data(*(*j)->icc_profile).size(), 100u);
}

// Splits a 100-pixel-wide image in half. Images up to 50 pixels wide come out entirely red, which
// is enough for the truncation and threading tests.
uint32_t left_red(uint32_t x, uint32_t) {
    return x < 50 ? 0xFF0000u : 0x0000FFu;
}

TEST(RasterImage, JpegOrientation) {
    // 9 lies outside the defined range of 1 to 8: it is still reported as read, but the pixels are
    // not turned.
    for (uint16_t orientation : {uint16_t{1}, uint16_t{6}, uint16_t{3}, uint16_t{9}}) {
        JpegOptions options;
        options.width = 100;
        options.height = 50;
        options.exif = exif_block({exif_short(0x0112, orientation)});
        ByteVec file = jpeg(options, &left_red);
        auto r =
            decode_raster_image(bytes(file), exchange(ExchangeRasterFormat::Jpg), std::nullopt);
        ASSERT_TRUE(r) << r.error().view();
        EXPECT_EQ((*r)->exif_orientation, orientation);
        // The record keeps the file as it was given; turning affects only the decoded pixels.
        EXPECT_TRUE(bytes_equal((*r)->data, bytes(file)));
        // Of the four values tried, only 6 swaps the axes, making 50 × 100 out of 100 × 50.
        const bool turned = orientation == 6;
        EXPECT_EQ((*r)->width(), turned ? 50u : 100u);
        EXPECT_EQ((*r)->height(), turned ? 100u : 50u);
        // Where the red left half went: the top after a quarter turn
        // clockwise, the right after a half turn.
        const ByteVec corner = orientation == 3 ? pixel(**r, 99, 0) : pixel(**r, 0, 0);
        // Limits instead of exact values, since JPEG is lossy.
        EXPECT_GT(corner[0], 200) << orientation;
        EXPECT_LT(corner[2], 60) << orientation;
        if (turned) {
            EXPECT_GT(pixel(**r, 0, 99)[2], 200);
        }
    }
}

// Where source pixel (x, y) of a w × h image lands under each orientation.
std::pair<uint32_t, uint32_t> target_of(uint32_t o, uint32_t x, uint32_t y, uint32_t w,
                                        uint32_t h) {
    // Values 5 to 8 swap the axes, so their targets lie in an h × w image. For 5 × 3 and
    // orientation 6, source (0, 0) goes to (2, 0), the top right corner of the 3 × 5 result.
    switch (o) {
        case 2:
            return {w - 1 - x, y};
        case 3:
            return {w - 1 - x, h - 1 - y};
        case 4:
            return {x, h - 1 - y};
        case 5:
            return {y, x};
        case 6:
            return {h - 1 - y, x};
        case 7:
            return {h - 1 - y, w - 1 - x};
        case 8:
            return {y, w - 1 - x};
        default:
            return {x, y};
    }
}

// Each channel changes at its own rate along the axes, so a mirrored or swapped image does not
// match by chance. Pixel (1, 1) is 128, 13, 29, or 0x800D1D.
uint32_t pattern(uint32_t x, uint32_t y) {
    return (x * 37 + y * 91) % 256 << 16 | (x * 13) % 256 << 8 | (y * 29) % 256;
}

TEST(RasterImage, EveryOrientationMapsPixels) {
    // PNG: exact pixels, the orientation in an eXIf chunk (turned after decoding).
    const uint32_t w = 5, h = 3;
    // Red holds x and green holds y, so each pixel names the place it came from.
    ByteVec pixels;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            pixels.insert(pixels.end(), {uint8_t(x), uint8_t(y), 7, 255});
    // JPEG: the same orientation turned while decoding, compared with the
    // decoder's own unturned pixels.
    JpegOptions plain;
    plain.width = 70;  // more than one strip's width of target rows
    plain.height = 130;
    auto unturned = decode_raster_image(bytes(jpeg(plain, &pattern)),
                                        exchange(ExchangeRasterFormat::Jpg), std::nullopt);
    ASSERT_TRUE(unturned);
    for (uint16_t o = 1; o <= 8; ++o) {
        ByteVec exif = exif_block({exif_short(0x0112, o)});
        // An eXIf chunk holds the bare TIFF structure, so the six bytes of "Exif\0\0" are skipped.
        auto png_file = rgba_png(w, h, pixels, {{"eXIf", ByteVec(exif.begin() + 6, exif.end())}});
        auto r =
            decode_raster_image(bytes(png_file), exchange(ExchangeRasterFormat::Png), std::nullopt);
        ASSERT_TRUE(r) << r.error().view();
        EXPECT_EQ((*r)->exif_orientation, o);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                auto [tx, ty] = target_of(o, x, y, w, h);
                ASSERT_EQ(pixel(**r, tx, ty), (ByteVec{uint8_t(x), uint8_t(y), 7, 255})) << o;
            }

        // Only the Exif segment differs from the unturned file, so both decode from the same
        // compressed image and exact equality is a fair demand despite the lossy format.
        JpegOptions options = plain;
        options.exif = exif;
        auto j = decode_raster_image(bytes(jpeg(options, &pattern)),
                                     exchange(ExchangeRasterFormat::Jpg), std::nullopt);
        ASSERT_TRUE(j) << j.error().view();
        // Steps of 7 and 3 keep the eight rounds quick while still sampling the whole area.
        for (uint32_t y = 0; y < plain.height; y += 7)
            for (uint32_t x = 0; x < plain.width; x += 3) {
                auto [tx, ty] = target_of(o, x, y, plain.width, plain.height);
                ASSERT_EQ(pixel(**j, tx, ty), pixel(**unturned, x, y)) << o << " " << x << "," << y;
            }
    }
}

TEST(RasterImage, Density) {
    struct Case {
        const char* name;
        JpegOptions options;
        std::optional<double> dpi;
    };
    // Starts from the default options, an 8 × 8 image with JFIF at 72 per inch, and lets each row
    // change just what it is about.
    auto with = [](auto edit) {
        JpegOptions o;
        edit(o);
        return o;
    };
    // Exif resolution comes before JFIF, and the larger axis counts: 300 of 300 and 150. An Exif
    // resolution of zero ends the search with no density instead of falling back to JFIF's 72;
    // Exif data without resolution tags does fall back.
    const Case cases[] = {
        {"exif over jfif", with([](JpegOptions& o) {
             o.exif = exif_block({exif_rational(0x011A, 300, 1), exif_rational(0x011B, 150, 1)});
         }),
         300.0},
        {"exif zero stops",
         with([](JpegOptions& o) { o.exif = exif_block({exif_rational(0x011A, 0, 1)}); }),
         std::nullopt},
        {"jfif inches", with([](JpegOptions&) {}), 72.0},
        {"jfif centimetres", with([](JpegOptions& o) {
             // Unit 2 is per centimetre, so the larger value, 120, becomes 120 * 2.54 = 304.8 dots
             // per inch.
             o.density_unit = 2;
             o.x_density = 100;
             o.y_density = 120;
         }),
         120 * 2.54},
        {"jfif aspect only", with([](JpegOptions& o) { o.density_unit = 0; }), std::nullopt},
        {"exif without resolution",
         with([](JpegOptions& o) { o.exif = exif_block({exif_short(0x0112, 1)}); }), 72.0},
    };
    for (const Case& c : cases) {
        auto r = decode_raster_image(bytes(jpeg(c.options, [](uint32_t, uint32_t) { return 0u; })),
                                     exchange(ExchangeRasterFormat::Jpg), std::nullopt);
        ASSERT_TRUE(r) << r.error().view();
        EXPECT_EQ((*r)->dpi, c.dpi) << c.name;
    }
}

TEST(RasterImage, JpegCmykBecomesRgb) {
    JpegOptions options;
    // Four bytes per pixel now, so the colour functions below return 0xCCMMYYKK.
    options.cmyk = true;
    options.jfif = false;
    // Pure cyan ink. libjpeg marks CMYK files as Adobe's, whose inks are
    // stored inverted: cyan full is 0, the others none is 255.
    auto r =
        decode_raster_image(bytes(jpeg(options, [](uint32_t, uint32_t) { return 0x00FFFFFFu; })),
                            exchange(ExchangeRasterFormat::Jpg), std::nullopt);
    ASSERT_TRUE(r) << r.error().view();
    EXPECT_EQ((*r)->pixels->layout(), PixelBufferLayout::Rgb8);
    // Cyan ink absorbs red and lets green and blue through. The limits leave room for compression
    // loss.
    ByteVec p = pixel(**r, 3, 3);
    EXPECT_LT(p[0], 40);
    EXPECT_GT(p[1], 215);
    EXPECT_GT(p[2], 215);

    // The same file turned while decoding converts each strip first.
    options.width = 6;
    options.height = 4;
    options.exif = exif_block({exif_short(0x0112, 8)});
    auto turned =
        decode_raster_image(bytes(jpeg(options, [](uint32_t, uint32_t) { return 0x00FFFFFFu; })),
                            exchange(ExchangeRasterFormat::Jpg), std::nullopt);
    ASSERT_TRUE(turned) << turned.error().view();
    // Orientation 8 is a quarter turn, so 6 × 4 becomes 4 × 6.
    EXPECT_EQ((*turned)->width(), 4u);
    EXPECT_EQ((*turned)->height(), 6u);
    // The last pixel of the turned image, which comes from source (0, 3); a strip that was skipped
    // or left unconverted at the end would show here.
    p = pixel(**turned, 3, 5);
    EXPECT_LT(p[0], 40);
    EXPECT_GT(p[1], 215);
}

TEST(RasterImage, GifFirstFrameOnTransparentCanvas) {
    // A 3 × 2 screen; the first frame is 2 × 1 at (1, 1), its second pixel
    // transparent; the second frame would paint everything white.
    auto file = gif(3, 2, {{1, 1, 2, 1, {1, 2}, 2}, {0, 0, 3, 2, std::vector<uint8_t>(6, 3)}});
    // The result must have the size of the screen, 3 × 2, and not that of the 2 × 1 frame.
    auto r = decode_raster_image(bytes(file), exchange(ExchangeRasterFormat::Gif), std::nullopt);
    ASSERT_TRUE(r) << r.error().view();
    EXPECT_EQ((*r)->width(), 3u);
    EXPECT_EQ((*r)->height(), 2u);
    // Outside the first frame the canvas stays transparent; white here would mean the second frame
    // had been drawn.
    EXPECT_EQ(pixel(**r, 0, 0), (ByteVec{0, 0, 0, 0}));
    EXPECT_EQ(pixel(**r, 1, 1), (ByteVec{0, 255, 0, 255}));
    // Index 2 is blue in the palette, but this frame names it as transparent, so the canvas shows
    // through.
    EXPECT_EQ(pixel(**r, 2, 1), (ByteVec{0, 0, 0, 0}));
    EXPECT_FALSE((*r)->dpi);
}

TEST(RasterImage, Webp) {
    // The second pixel's alpha of 100 tells the two files apart: the opaque one drops it and
    // decodes to RGB, the other must return it exactly.
    const ByteVec rgba = {255, 0, 0, 255, 0, 255, 0, 100};
    auto opaque = decode_raster_image(bytes(webp(2, 1, rgba, false)),
                                      exchange(ExchangeRasterFormat::Webp), std::nullopt);
    ASSERT_TRUE(opaque) << opaque.error().view();
    EXPECT_EQ((*opaque)->pixels->layout(), PixelBufferLayout::Rgb8);
    EXPECT_EQ(pixel(**opaque, 0, 0), (ByteVec{255, 0, 0}));
    auto alpha = decode_raster_image(bytes(webp(2, 1, rgba, true)),
                                     exchange(ExchangeRasterFormat::Webp), std::nullopt);
    ASSERT_TRUE(alpha) << alpha.error().view();
    EXPECT_EQ((*alpha)->pixels->layout(), PixelBufferLayout::Rgba8);
    EXPECT_EQ(pixel(**alpha, 1, 0), (ByteVec{0, 255, 0, 100}));

    // The frames are opaque blue and then opaque red, so a blue pixel proves that the first one
    // was taken.
    auto animated = decode_raster_image(bytes(animated_webp(4, 3, 0x0000FFFFu, 0xFF0000FFu)),
                                        exchange(ExchangeRasterFormat::Webp), std::nullopt);
    ASSERT_TRUE(animated) << animated.error().view();
    EXPECT_EQ((*animated)->width(), 4u);
    EXPECT_EQ((*animated)->height(), 3u);
    ByteVec first = pixel(**animated, 2, 2);
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[2], 255);
}

TEST(RasterImage, HostileAndMismatchedFiles) {
    // A header claiming 30000 × 30000 RGBA (3.6 GB) with a token of image data.
    auto huge = png(30000, 30000, 8, 6, {0, 0, 0, 0, 0});
    // The image data is far too short as well, so getting the size message rather than a decoding
    // error shows that the limit is applied first.
    auto r = decode_raster_image(bytes(huge), exchange(ExchangeRasterFormat::Png), std::nullopt);
    EXPECT_EQ(error_of(r), "file is too large");

    // A real tiny JPEG whose frame header is patched to claim 65000 × 65000.
    JpegOptions small;
    ByteVec file = jpeg(small, [](uint32_t, uint32_t) { return 0u; });
    // Starts behind the two-byte start marker and looks for FF C0, the baseline frame header. Two
    // length bytes and one precision byte follow the marker, so the height sits at offsets 5 and 6
    // and the width at 7 and 8; FD E8 is 65000.
    for (size_t i = 2; i + 9 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            file[i + 5] = 0xFD, file[i + 6] = 0xE8;  // height
            file[i + 7] = 0xFD, file[i + 8] = 0xE8;  // width
            break;
        }
    }
    EXPECT_EQ(error_of(decode_raster_image(bytes(file), exchange(ExchangeRasterFormat::Jpg),
                                           std::nullopt)),
              "file is too large");

    auto png_file = bytes(rgba_png(1, 1, ByteVec(4, 0)));
    // The reason in brackets comes from the decoder, so only the text around it is compared.
    std::string as_jpeg =
        error_of(decode_raster_image(png_file, exchange(ExchangeRasterFormat::Jpg), std::nullopt));
    EXPECT_TRUE(as_jpeg.starts_with("failed to decode image (")) << as_jpeg;
    EXPECT_TRUE(as_jpeg.ends_with(")")) << as_jpeg;

    // Truncations of each format end in a message, never a crash.
    const std::pair<ExchangeRasterFormat, ByteVec> files[] = {
        {ExchangeRasterFormat::Png, rgba_png(3, 3, ByteVec(36, 9))},
        {ExchangeRasterFormat::Jpg, jpeg(small, &left_red)},
        {ExchangeRasterFormat::Gif, gif(2, 2, {{0, 0, 2, 2, {0, 1, 2, 3}}})},
        {ExchangeRasterFormat::Webp, webp(2, 1, {1, 2, 3, 4, 5, 6, 7, 8}, true)},
    };
    for (const auto& [format, whole] : files) {
        // Cuts at nothing, within the signature, in the middle and just before the end reach
        // different stages of each decoder.
        for (size_t keep : {size_t{0}, size_t{5}, whole.size() / 2, whole.size() - 3}) {
            ByteVec cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
            auto result = decode_raster_image(bytes(cut), exchange(format), std::nullopt);
            // Success is allowed, since a decoder may accept a file that lacks only its tail; what
            // is fixed is the wording when it fails.
            if (!result) {
                EXPECT_TRUE(result.error().view().starts_with("failed to decode image ("))
                    << result.error().view();
            }
        }
    }
}

TEST(RasterImage, MemoisedOncePerInput) {
    ByteVec pixels(16);
    pixels[0] = 42;  // distinct from the other tests' files
    // Two separate buffers with equal content: sharing one record below shows that the cache
    // compares content, not addresses.
    const Bytes file = bytes(rgba_png(2, 2, pixels));
    const Bytes copy = bytes(rgba_png(2, 2, pixels));
    // The counter runs on across tests, so only differences from this value mean something.
    const uint64_t before = raster_decode_count();
    auto first = load_raster_image(file, exchange(ExchangeRasterFormat::Png), std::nullopt);
    auto again = load_raster_image(copy, exchange(ExchangeRasterFormat::Png), std::nullopt);
    ASSERT_TRUE(first && again);
    // Equal pointers mean the same record, not just equal pixels.
    EXPECT_EQ(first->get(), again->get());
    EXPECT_EQ(raster_decode_count(), before + 1);

    // The explicit profile is part of the cache key, so the same file with a profile is decoded
    // anew into its own record.
    auto other = load_raster_image(file, exchange(ExchangeRasterFormat::Png), bytes({1}));
    ASSERT_TRUE(other);
    EXPECT_NE(first->get(), other->get());
    EXPECT_EQ(raster_decode_count(), before + 2);

    // Failures are kept too.
    const Bytes broken = bytes({0x89, 'P', 'N', 'G', 1, 2, 3, 99});
    auto failed = load_raster_image(broken, exchange(ExchangeRasterFormat::Png), std::nullopt);
    auto failed_again =
        load_raster_image(broken, exchange(ExchangeRasterFormat::Png), std::nullopt);
    EXPECT_FALSE(failed);
    EXPECT_EQ(error_of(failed), error_of(failed_again));
    // Two failing loads add one decode: the second gets its error from the cache.
    EXPECT_EQ(raster_decode_count(), before + 3);
}

TEST(RasterImage, HeldMemoryLimitRefusesBeforeDecodingAndForgetsTheRefusal) {
    // Three distinct 64 × 64 images of 16 KiB each; room for two of them.
    auto image = [](uint8_t tag) {
        // 64 * 64 * 4 is 16384 bytes of pixels; the tag in the first byte makes each file
        // distinct, so none is answered from another's cache entry.
        ByteVec pixels(64 * 64 * 4, 7);
        pixels[0] = tag;
        return bytes(rgba_png(64, 64, pixels));
    };
    const Bytes a = image(201), b = image(202), c = image(203);
    const uint64_t one = 64 * 64 * 4;
    // Images from earlier tests may still be held, so limit and expectations are set relative to
    // this amount.
    const uint64_t held = raster_memory_held();
    // Room for two and a half images, 40960 bytes: two take 32768, and a third would need 49152.
    const uint64_t previous = set_raster_held_memory_limit(held + 2 * one + one / 2);
    const RasterFormatSpec png = exchange(ExchangeRasterFormat::Png);
    // Wrapped in optionals so that the test can drop its own references later, before the caches
    // are emptied.
    std::optional<RasterResult> first(load_raster_image(a, png, std::nullopt));
    std::optional<RasterResult> second(load_raster_image(b, png, std::nullopt));
    ASSERT_TRUE(**first && **second);
    EXPECT_EQ(raster_memory_held(), held + 2 * one);
    // Taken before the refused load, so an unchanged count shows that the third image was turned
    // away without being decoded.
    const uint64_t decodes = raster_decode_count();
    // The limit is printed in whole MiB. The expected text needs it to stay small enough to print
    // as 0, including what other tests still hold.
    EXPECT_EQ(
        error_of(load_raster_image(c, png, std::nullopt)),
        "images are too large together (their decoded pixels may take at most 0 MiB at once)");
    EXPECT_EQ(raster_decode_count(), decodes);
    // Images held already cost nothing more; raw pixels are counted too.
    EXPECT_EQ(error_of(load_raster_image(a, png, std::nullopt)), "ok");
    // These are 16384 bytes of samples that need no decoding, yet they count towards the same
    // limit.
    EXPECT_EQ(
        error_of(load_raster_image(bytes(ByteVec(one, 1)), raw(PixelLayout::Rgba8, 64, 64),
                                   std::nullopt)),
        "images are too large together (their decoded pixels may take at most 0 MiB at once)");
    // Once the cache lets the first two go, the third fits.
    first.reset();
    second.reset();
    evict_memo_caches(0);
    evict_memo_caches(0);
    // Not an equality, because emptying the caches can also release images from earlier tests.
    EXPECT_LE(raster_memory_held(), held);
    // The very load that was refused above now succeeds, so a refusal for lack of memory is not
    // remembered, unlike a decoding failure.
    EXPECT_EQ(error_of(load_raster_image(c, png, std::nullopt)), "ok");
    // The limit outlives this test, so the old value is put back for those that follow.
    set_raster_held_memory_limit(previous);
}

TEST(RasterImage, ConcurrentLoads) {
    std::vector<Bytes> files;
    for (uint8_t k = 0; k < 8; ++k) {
        JpegOptions options;
        // Widths from 40 to 47 make eight distinct files. Orientation 6 swaps the axes, so file t
        // decodes to a height of 40 + t and each thread can recognise its own.
        options.width = 40 + k;
        options.height = 30;
        options.exif = exif_block({exif_short(0x0112, 6)});
        files.push_back(bytes(jpeg(options, &left_red)));
    }
    // Sized in advance, with thread t writing only to slot t, so the threads need no lock and no
    // vector is resized while they run.
    std::vector<Rc<DecodedRaster>> same(8), distinct(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 8; ++t) {
        // t is copied because the loop goes on changing it; the vectors are captured by reference,
        // which holds because the threads are joined before they go out of scope.
        threads.emplace_back([&, t] {
            auto shared =
                load_raster_image(files[0], exchange(ExchangeRasterFormat::Jpg), std::nullopt);
            // Thread 0 asks for the same file a second time, while the others load one that no
            // other thread asks for by this index.
            auto own =
                load_raster_image(files[t], exchange(ExchangeRasterFormat::Jpg), std::nullopt);
            // A failed load leaves its slot null, which the assertions after the join report from
            // the main thread.
            if (shared) same[t] = *shared;
            if (own) distinct[t] = *own;
            if (own) {
                EXPECT_EQ((*own)->height(), 40u + t);
            }
        });
    }
    // The results may be read only after all threads have ended. Their records in `same` are not
    // compared with each other, since racing loads may each have made one.
    for (auto& t : threads) t.join();
    for (size_t t = 0; t < 8; ++t) {
        ASSERT_TRUE(same[t]);
        ASSERT_TRUE(distinct[t]);
        EXPECT_EQ(same[t]->width(), 30u);
    }
    // Once the racing inserts are done, later loads share one record.
    auto settled = load_raster_image(files[0], exchange(ExchangeRasterFormat::Jpg), std::nullopt);
    auto settled_again =
        load_raster_image(files[0], exchange(ExchangeRasterFormat::Jpg), std::nullopt);
    EXPECT_EQ(settled->get(), settled_again->get());
}

// A decoded image's identity covers its alternative text; two uses of one
// image, and two decodings of one file with one text, hash alike, and so do
// the frame items that show them.
TEST(DecodedImageHash, AltTextSeparatesUsesOfOneImageDoNot) {
    auto raster = load_raster_image(bytes(rgba_png(1, 1, {1, 2, 3, 255})),
                                    exchange(ExchangeRasterFormat::Png), std::nullopt);
    ASSERT_TRUE(raster) << error_of(raster);
    const auto automatic = Smart<ImageScalingHint>::automatic();
    Rc<DecodedImage> first = decoded_image_new(*raster, SharedString("a cat"), automatic);
    Rc<DecodedImage> same = decoded_image_new(*raster, SharedString("a cat"), automatic);
    Rc<DecodedImage> other = decoded_image_new(*raster, SharedString("a dog"), automatic);
    Rc<DecodedImage> none = decoded_image_new(*raster, std::nullopt, automatic);
    Rc<DecodedImage> empty = decoded_image_new(*raster, SharedString(""), automatic);
    // These are two separately built objects, so equal hashes mean that the content is hashed and
    // not the address.
    EXPECT_EQ(first->hash(), same->hash());
    EXPECT_NE(first->hash(), other->hash());
    // A missing text and an empty one are different states and must not collapse into one.
    EXPECT_NE(none->hash(), empty->hash());

    // Size and span are the same for each item, so a difference between two hashes can come only
    // from the image.
    auto item_hash = [](const Rc<DecodedImage>& image) {
        Hasher128 h;
        hash_frame_item(FrameEntry(ImageItem{image, Dimensions{}, NodeSpan::detached()}), h);
        return h.finish128();
    };
    EXPECT_EQ(item_hash(first), item_hash(first));
    EXPECT_EQ(item_hash(first), item_hash(same));
    EXPECT_NE(item_hash(first), item_hash(other));
}

}  // namespace
}  // namespace quorel
