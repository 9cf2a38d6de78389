// Glyph definitions: outlines, colour layers, documents of the SVG table and
// PNG bitmaps, each stored once per key and drawn by `use` elements.
#include <gtest/gtest.h>
#include <zlib.h>

#include "conversions.hpp"
#include "font_support.hpp"
#include "svg_test_support.hpp"
#include "writer.hpp"

namespace quorel::svg {
namespace {

using namespace test;
using font_test::Blob;
using font_test::put_u16;
using font_test::put_u32;

const uint16_t kA = glyph_of(dejavu(), U'A');
const uint16_t kB = glyph_of(dejavu(), U'B');

// An SVG table with one document for the glyphs from `first` to `last`.
Blob svg_table(uint16_t first, uint16_t last, const Blob& document) {
    // The header takes 10 bytes (version 2, list offset 4, reserved 4) and the list 14 (count 2,
    // one record of 12), so the document starts at byte 24. Its offset is 14 all the same, since
    // records count from the list. A second record would push it to 26.
    Blob table;
    put_u16(table, 0);
    put_u32(table, 10);  // the document list right after the header
    put_u32(table, 0);
    put_u16(table, 1);
    put_u16(table, first);
    put_u16(table, last);
    put_u32(table, 14);  // from the list's start: count and one record
    put_u32(table, uint32_t(document.size()));
    table.insert(table.end(), document.begin(), document.end());
    return table;
}
Blob blob(std::string_view text) {
    return Blob(text.begin(), text.end());
}
// Packs everything in one deflate call, so the buffer has to be large enough from the start; the
// 256 extra bytes hold the gzip header and trailer and cover short input that does not shrink.
Blob gzip(const Blob& data) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own, the form
    // OpenType allows for compressed SVG documents.
    deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    Blob out(data.size() + 256);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = uInt(data.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The glyph's picture: the href of the first symbol's image.
std::string symbol_picture(const std::string& text) {
    const std::size_t symbol = text.find("<symbol ");
    // The search starts at the symbol because the `use` elements in the body, written before the
    // definitions, carry an xlink:href too. Without a symbol, or with one that holds an outline,
    // the result is empty.
    return symbol == std::string::npos ? "" : attribute(text, "xlink:href", symbol);
}

std::string drawn(const Font& font, char32_t c, double size = 10) {
    return svg_of(
        {{at(0, 0), text_item(run_of(std::u32string(1, c), size, Color::luma(0.0f), font))}});
}

TEST(SvgGlyph, OutlinesPerSizeWithTheRunsPaint) {
    const Gradient gradient = linear_gradient(black_to_white());
    TextRun stroked = run_of(U"A", 10, Paint(gradient));
    stroked.stroke = make_rc<const FixedStroke>();
    const std::string text = svg_of({{at(5, 5), text_item(stroked)}});
    const std::string use = lines_with(text, "<use ")[0];
    // Text paints default to the container: the glyph's state is undone and
    // the page's size (100 × 50) spans the gradient.
    EXPECT_NE(use.find("fill=\"url(#g"), std::string::npos);
    EXPECT_NE(use.find("fill-rule=\"nonzero\" stroke=\"#000000\" stroke-width=\"1\""),
              std::string::npos);
    // With the text at (5, 5) and y pointing up inside it, a page point (px, py) is (px - 5, 5 -
    // py) there. The gradient's unit square covers the page, so px = 100x and py = 50y, which
    // gives 100x - 5 and 5 - 50y: the numbers of the matrix.
    EXPECT_NE(text.find("gradientTransform=\"matrix(100 0 0 -50 -5 5)\""), std::string::npos);
    EXPECT_TRUE(attribute(text, "d", text.find("<symbol ")).starts_with("M 0 0m "));
}

TEST(SvgGlyph, OutlinesAreConvertedOncePerScale) {
    // A size no other test uses, so the first export converts.
    const uint64_t before = glyph_outline_conversions();
    const std::string first = drawn(dejavu(), U'Q', 10.375);
    // Only the difference counts, since the counter runs on across tests.
    EXPECT_EQ(glyph_outline_conversions(), before + 1);
    EXPECT_EQ(drawn(dejavu(), U'Q', 10.375), first);
    EXPECT_EQ(glyph_outline_conversions(), before + 1);
    drawn(dejavu(), U'Q', 11.375);
    EXPECT_EQ(glyph_outline_conversions(), before + 2);
}

TEST(SvgGlyph, DocumentsOfTheSvgTable) {
    const std::string plain =
        "<?xml version=\"1.0\"?>\n<!-- glyph -->\n<svg xmlns=\"http://www.w3.org/2000/svg\"><rect "
        "id=\"glyph" +
        std::to_string(kA) + "\" width=\"500\" height=\"500\"/></svg>";
    const Font font =
        font_test::load(font_test::with_tables({{"SVG ", svg_table(kA, kB, blob(plain))}}));
    const std::string text = drawn(font, U'A');
    const std::string picture = symbol_picture(text);
    const auto bytes = url_bytes(picture, "data:image/svg+xml;base64,");
    // DejaVu: 2048 units per em.
    const double ascender = font.metrics().ascender * 2048;
    std::string expected = plain;
    // A root without a viewBox gets one right behind `<svg` (4 characters). Glyph documents have y
    // pointing down from the baseline, so what lies above it is negative and the box starts at
    // minus the ascender; 2048 is one em.
    expected.insert(expected.find("<svg") + 4,
                    " viewBox=\"0 " + format_number(-ascender) + " 2048 2048\"");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
    const std::string image = lines_with(text, "<image ")[0];
    EXPECT_EQ(attribute(image, "width") + " " + attribute(image, "height"), "2048 2048");
    // The text group points y up, so a negative scale flips the image back. At 10 pt one unit is
    // 10 / 2048 = 0.0048828125; the last number lifts the image's top edge to the ascender, which
    // puts the document's y = 0 on the baseline.
    EXPECT_EQ(attribute(image, "transform"), "matrix(" + format_number(10.0 / 2048) + " 0 0 " +
                                                 format_number(-10.0 / 2048) + " 0 " +
                                                 format_number(10.0 / 2048 * ascender) + ")");
    // The document brings its own colours, so the run's paint is left out.
    EXPECT_EQ(lines_with(text, "<use ")[0].find("fill="), std::string::npos);
    // The record's range serves B too; the same document compressed gives the same picture.
    EXPECT_EQ(symbol_picture(drawn(font, U'B')), picture);
    const Font zipped =
        font_test::load(font_test::with_tables({{"SVG ", svg_table(kA, kA, gzip(blob(plain)))}}));
    EXPECT_EQ(symbol_picture(drawn(zipped, U'A')), picture);
    // A root with a viewBox passes unchanged; a document that is not UTF-8 leaves the outline.
    const std::string boxed = "<svg viewBox=\"0 0 1 1\" xmlns=\"http://www.w3.org/2000/svg\"/>";
    const Font with_box =
        font_test::load(font_test::with_tables({{"SVG ", svg_table(kA, kA, blob(boxed))}}));
    const auto kept =
        url_bytes(symbol_picture(drawn(with_box, U'A')), "data:image/svg+xml;base64,");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), boxed);
    const Font broken = font_test::load(
        font_test::with_tables({{"SVG ", svg_table(kA, kA, blob("<svg>\xff</svg>"))}}));
    // The glyph is still defined, now by its outline: the symbol exists but has no image.
    EXPECT_NE(drawn(broken, U'A').find("<symbol id=\"g"), std::string::npos);
    EXPECT_EQ(symbol_picture(drawn(broken, U'A')), "");
}

TEST(SvgGlyph, ColourLayersArePicturesPerSize) {
    // COLR version 0: glyph A drawn as its own outline in palette entry 0.
    Blob colr;
    // The header is 14 bytes, so the base glyph record starts at 14; it takes 6 (glyph, first
    // layer, number of layers), so the layer records start at 20.
    put_u16(colr, 0);
    put_u16(colr, 1);
    put_u32(colr, 14);
    put_u32(colr, 20);
    put_u16(colr, 1);
    put_u16(colr, kA), put_u16(colr, 0), put_u16(colr, 1);
    put_u16(colr, kA), put_u16(colr, 0);
    Blob cpal;
    // Eight bytes of version and counts, the 4-byte offset and one palette index make 14, where
    // the colour record starts.
    put_u16(cpal, 0), put_u16(cpal, 1), put_u16(cpal, 1), put_u16(cpal, 1);
    put_u32(cpal, 14);
    put_u16(cpal, 0);
    cpal.insert(cpal.end(), {0x00, 0x00, 0xFF, 0xFF});  // blue, green, red, alpha
    const Font font = font_test::load(font_test::with_tables({{"COLR", colr}, {"CPAL", cpal}}));
    const std::string text =
        svg_of({{at(0, 0), text_item(run_of(U"AA", 10, Color::luma(0.0f), font))},
                {at(0, 20), text_item(run_of(U"A", 20, Color::luma(0.0f), font))}});
    // The two letters at 10 pt share a symbol and the one at 20 pt needs its own.
    EXPECT_EQ(count(text, "<symbol "), 2u);
    EXPECT_EQ(count(text, "<use "), 3u);
    const auto images = lines_with(text, "<image ");
    ASSERT_EQ(images.size(), 2u);
    const auto document =
        url_bytes(attribute(images[0], "xlink:href"), "data:image/svg+xml;base64,");
    EXPECT_NE(std::string(document.begin(), document.end()).find("fill=\"rgb(255, 0, 0)\""),
              std::string::npos)
        << std::string(document.begin(), document.end());
    EXPECT_NE(attribute(images[0], "transform"), attribute(images[1], "transform"));
    EXPECT_TRUE(attribute(images[0], "transform")
                    .starts_with("matrix(" + format_number(10.0 / 2048) + " 0 0 " +
                                 format_number(-10.0 / 2048) + " "));
}

TEST(SvgGlyph, BitmapsServeEverySize) {
    const Font emoji = font_of(read_file("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"));
    const std::string text =
        svg_of({{at(0, 0), text_item(run_of(U"\U0001F600", 10, Color::luma(0.0f), emoji))},
                {at(0, 30), text_item(run_of(U"\U0001F600", 20, Color::luma(0.0f), emoji))}});
    // The symbol holds the pixels without a text size; the scale moves to the `use` elements, so
    // both sizes share it.
    EXPECT_EQ(count(text, "<symbol "), 1u);
    const std::string image = lines_with(text, "<image ")[0];
    const auto png = url_bytes(attribute(image, "xlink:href"), "data:image/png;base64,");
    ASSERT_GT(png.size(), 24u);
    // The height stands big-endian at bytes 20 to 23 of a PNG, after 8 bytes of signature, 8 of
    // chunk length and type and 4 of width.
    const uint32_t height =
        uint32_t(png[20]) << 24 | uint32_t(png[21]) << 16 | uint32_t(png[22]) << 8 | png[23];
    EXPECT_EQ(attribute(image, "height"), std::to_string(height));
    const auto uses = lines_with(text, "<use ");
    ASSERT_EQ(uses.size(), 2u);
    // The pixel height is scaled to the text size: a bitmap 128 pixels high would get 10 / 128 =
    // 0.078125. The minus sign below undoes the flip of the text group.
    const double w = 10.0 / height;
    EXPECT_EQ(attribute(uses[0], "transform"),
              "scale(" + format_number(w) + " -" + format_number(w) + ")");
    EXPECT_NE(attribute(uses[0], "transform"), attribute(uses[1], "transform"));
    EXPECT_EQ(attribute(uses[0], "xlink:href"), attribute(uses[1], "xlink:href"));
}

}  // namespace
}  // namespace quorel::svg
