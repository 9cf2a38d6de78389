// SVG images: the pre-pass's failures and sizes, linked images, the memo
// key, the faces chosen for their text, and drawing with the document's
// fonts.
#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "image_fixtures.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/syntax/project_path.hpp"
#include "quorel/syntax/source_file.hpp"
#include "quorel/text/font/face_description.hpp"
#include "quorel/text/font/font.hpp"
#include "quorel/text/font/font_book.hpp"
#include "quorel/utils/base64.hpp"
#include "quorel/visualize/image/svg.hpp"
#include "visualize/image/svg_fonts.hpp"
#include "visualize/image/svg_images.hpp"

namespace quorel {
namespace {

using image_fixtures::rgba_png;

// The interned id is dereferenced without a check, so pass only paths that normalise and intern
// successfully. SvgHost finds a file by the string form of such an id, so "/dir/x.png" here and as
// a key in its map mean the same file.
syntax::FileId project_file(std::string_view path) {
    return *syntax::FileId::intern(std::nullopt, syntax::ProjectPath::normalize(path));
}

// A file that cannot be opened gives an empty vector rather than an error, because the iterator of
// a failed stream equals the end iterator at once. The font tests therefore assert that the faces
// they depend on are not empty.
std::vector<uint8_t> read_disk(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Project files by path, counting the reads; optionally a font book.
class SvgHost final : public CompileHost {
  public:
    std::map<std::string, std::vector<uint8_t>> files;
    // A face's position here is the index that font() takes, and the book is filled in the same
    // order. Every face must be describable, since one passed over by build_book would shift the
    // book's indexes against this vector.
    std::vector<std::vector<uint8_t>> faces;
    // The counters are mutable because the host methods that raise them are const. Tests compare a
    // count before and after a load to learn whether the host was asked at all.
    mutable std::atomic<int> reads{0};
    mutable std::atomic<int> font_loads{0};

    // Call this once, after the faces are filled in and before an image with text is loaded. Until
    // then the book is empty, and a second call would enter the same faces again.
    void build_book() {
        for (const auto& face : faces)
            if (auto d = describe_face_data(face, 0)) font_book_push(book_, *d);
    }
    // Throwing makes a test fail loudly if loading an image ever comes to depend on the library.
    const StandardLibrary& library() const override { throw std::logic_error("no library"); }
    FileId main_file() const override { return project_file("/main.qrl"); }
    FileLoadResult<syntax::SourceFile> source(FileId id) const override {
        return std::unexpected(
            FileLoadError{FileLoadError::NotFound{SharedString(id.to_string())}});
    }
    FileLoadResult<Bytes> file(FileId id) const override {
        // Counted before the lookup, so a request for a missing file is a read too. The test with
        // two missing links relies on this: its one read is the failed one.
        ++reads;
        auto found = files.find(id.to_string());
        if (found == files.end())
            return std::unexpected(
                FileLoadError{FileLoadError::NotFound{SharedString(id.to_string())}});
        return bytes_from_vector(found->second);
    }
    std::optional<HostDate> today(std::optional<int64_t>) const override { return std::nullopt; }
    const FontBook& font_book() const override { return book_; }
    std::optional<Font> font(std::size_t index) const override {
        // Counted before the range check, so a request for an index that does not exist shows up
        // in the total as well.
        ++font_loads;
        if (index >= faces.size()) return std::nullopt;
        return load_font_face(bytes_from_vector(faces[index]), 0);
    }

  private:
    FontBook book_;
};

// Both namespaces are declared on the root. The first makes the element an SVG element, without
// which the size test expects a refusal, and the second binds the prefix that xlink:href needs.
constexpr std::string_view kNs =
    R"(xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink")";

// Neither argument is escaped, so a test can put in broken markup on purpose, such as an unclosed
// group.
std::string svg(std::string_view attributes, std::string_view body = "") {
    return "<svg " + std::string(kNs) + " " + std::string(attributes) + ">" + std::string(body) +
           "</svg>";
}

// With the default base a relative link is resolved against /dir, so "x.png" means /dir/x.png.
// Passing std::nullopt gives the image no base, and linked files then cannot be read.
SvgResult load(const std::string& text, const CompileHost& host,
               std::optional<syntax::FileId> base = project_file("/dir/img.svg"),
               std::vector<SharedString> families = {}) {
    return load_svg(bytes_from_string(text), host, families, base);
}

std::string message(const SvgResult& r) {
    return r ? "ok" : r.error().message.str();
}

TEST(SvgImage, SizesAndFailures) {
    SvgHost host;
    struct Row {
        std::string text;
        std::string expected;  // "WxH" or the message
    };
    // CSS units come out in pixels at 96 to the inch: 2in is 192, 10mm is 10 / 25.4 * 96 =
    // 37.795..., and 3pt is 3 * 96 / 72 = 4. A percentage width falls back on the viewBox, and
    // with neither sizes nor a viewBox the result is 100 by 100. The last row starts like gzip
    // data, so it is reported as bad compression and not as bad UTF-8.
    const Row rows[] = {
        {svg(R"(width="2in" height="1in")"), "192x96"},
        {svg(R"(viewBox="0 0 50 20")"), "50x20"},
        {svg(R"(viewBox="0,0,50,20" width="50%")"), "50x20"},
        {svg(""), "100x100"},
        {svg(R"(width="10mm" height="3pt")"), "37.79527559055118x4"},
        {svg(R"(width="0")"), "failed to parse SVG (width, height, or viewbox is invalid)"},
        {svg(R"(width="-3")"), "failed to parse SVG (width, height, or viewbox is invalid)"},
        {svg(R"(width="wide")"), "failed to parse SVG (width, height, or viewbox is invalid)"},
        {svg(R"(viewBox="0 0 0 20")"),
         "failed to parse SVG (width, height, or viewbox is invalid)"},
        {"<svg/>", "failed to parse SVG (width, height, or viewbox is invalid)"},
        {"<html " + std::string(kNs) + "/>",
         "failed to parse SVG (width, height, or viewbox is invalid)"},
        {svg("", "<g>"), "failed to parse SVG (found closing tag 'svg' instead of 'g')"},
        {"\xff", "failed to parse SVG (file is not valid utf-8)"},
        {"\x1f\x8b\x08\x00", "failed to parse SVG (file is not compressed correctly)"},
    };
    for (const Row& row : rows) {
        SvgResult r = load(row.text, host);
        // The default format prints the shortest digits that read back as the same number, so the
        // expected text pins down the whole value and not a rounded one.
        std::string got = r ? fmt::format("{}x{}", (*r)->width(), (*r)->height()) : message(r);
        EXPECT_EQ(got, row.expected) << row.text;
    }
    // An XML error carries its line and column.
    SvgResult r = load(svg("", "\n<g>"), host);
    ASSERT_FALSE(r);
    ASSERT_TRUE(r.error().position.line_column);
    // The newline in the body puts the mismatched closing tag on the second line, so the expected
    // 1 is a line number counted from zero.
    EXPECT_EQ(r.error().position.line_column->line, 1u);
}

// Sizes past what the text layout can hold are refused before it sees them,
// wherever they are asked for; ordinary sizes pass.
TEST(SvgImage, FontSizesAreBounded) {
    SvgHost host;
    const std::string too_large = "failed to parse SVG (font size is too large)";
    struct Row {
        std::string body;
        bool refused;
    };
    // Relative sizes are worked out against the parent: 1000 times 5000em is 5,000,000 and 200% of
    // 90,000 is 180,000, both refused, while 1000 times 50em is 50,000 and passes. The number
    // 1e999 is beyond the range of a double and must still count as too large. Sizes are found in
    // attributes, in both the font-size and the font shorthand properties, and in style sheets,
    // inside an @media block too.
    const Row rows[] = {
        {R"(<text font-size="1e30">x</text>)", true},
        {R"(<text font-size="2e6">x</text>)", true},
        {R"(<text font-size="1e999">x</text>)", true},
        {R"(<text style="fill: red; font-size: 1e9px !important">x</text>)", true},
        {R"(<text style="font: italic 1e9px/2 serif">x</text>)", true},
        {R"(<style>text { font-size: 1e9px }</style><text>x</text>)", true},
        {R"(<text>x</text><style>@media all { text { font-size: 5e6pt } }</style>)", true},
        {R"(<g font-size="1000"><text font-size="5000em">x</text></g>)", true},
        {R"(<g font-size="90000"><text font-size="200%">x</text></g>)", true},
        {R"(<text font-size="12">x</text><text font-size="90000px">y</text>)", false},
        {R"(<g font-size="1000"><text font-size="50em">x</text></g>)", false},
        {R"(<style>.big { font-size: 150% } text { font: bold 12pt sans-serif }</style>)"
         R"(<g class="big"><g class="big"><text>x</text></g></g>)",
         false},
        {R"(<text font-size="larger" style="font-size: xx-large">x</text>)", false},
    };
    for (const Row& row : rows) {
        SvgResult r = load(svg(R"(width="10" height="10")", row.body), host);
        EXPECT_EQ(message(r), row.refused ? too_large : "ok") << row.body;
    }
}

TEST(SvgImage, TextLengthIsBounded) {
    SvgHost host;
    // The characters are split between a tspan and the text element itself, so the limit is met
    // only if an element's count takes in its descendants. For 5001 that is 2500 in the tspan and
    // 2501 after it.
    auto texts = [](int count, int characters) {
        std::string body;
        for (int i = 0; i < count; ++i)
            body += "<text><tspan>" + std::string(characters / 2, 'x') + "</tspan>" +
                    std::string(characters - characters / 2, 'y') + "</text>";
        return body;
    };
    const std::string element =
        "failed to parse SVG (a text element holds more than 5000 characters)";
    const std::string total = "failed to parse SVG (the text holds more than 100000 characters)";
    // The limit is inclusive: 5000 characters pass and one more is refused.
    EXPECT_EQ(message(load(svg(R"(width="10" height="10")", texts(1, 5000)), host)), "ok");
    EXPECT_EQ(message(load(svg(R"(width="10" height="10")", texts(1, 5001)), host)), element);
    // Characters, not bytes.
    EXPECT_EQ(message(load(svg(R"(width="10" height="10")", "<text>" +
                                                                [] {
                                                                    std::string s;
                                                                    // This character takes two bytes in UTF-8, so the
                                                                    // string is 10,000 bytes long but holds 5000
                                                                    // characters. A count of bytes would refuse it.
                                                                    for (int i = 0; i < 5000; ++i)
                                                                        s += "\u00e9";
                                                                    return s;
                                                                }() +
                                                                "</text>"),
                           host)),
              "ok");
    // Twenty elements of 5000 characters make exactly 100,000, which passes. With a twenty-first
    // the total is 105,000, and as no element is over its own limit, the message has to be the one
    // about the total.
    EXPECT_EQ(message(load(svg(R"(width="10" height="10")", texts(20, 5000)), host)), "ok");
    EXPECT_EQ(message(load(svg(R"(width="10" height="10")", texts(21, 5000)), host)), total);
    // Text outside text elements (a style sheet, a title) does not count.
    EXPECT_EQ(message(load(
                  svg(R"(width="10" height="10")", "<title>" + std::string(9000, 't') + "</title>"),
                  host)),
              "ok");
}

TEST(SvgImage, TooManyElements) {
    std::string body;
    body.reserve(4'100'000);
    // Each group is four bytes, so this is about 4 MB of text but, with the root, 1,000,001
    // elements. The reserve above covers it in one allocation.
    for (int i = 0; i < 1'000'000; ++i) body += "<g/>";
    SvgHost host;
    EXPECT_EQ(message(load(svg("", body), host)), "failed to parse SVG (file is too large)");
}

TEST(SvgImage, GzipKeepsTheCompressedData) {
    std::string text = svg(R"(width="2in" height="1in")");
    // A gzip member of one stored block.
    std::vector<uint8_t> gz = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff, 1};
    // A stored block gives its length as 16 bits, low byte first, followed by the complement of
    // that length. The text must therefore stay below 65,536 bytes for this form to hold it.
    gz.push_back(uint8_t(text.size()));
    gz.push_back(uint8_t(text.size() >> 8));
    gz.push_back(uint8_t(~text.size()));
    gz.push_back(uint8_t(~text.size() >> 8));
    gz.insert(gz.end(), text.begin(), text.end());
    // The CRC-32 that gzip asks for, computed bit by bit: it starts with all bits set, takes in
    // each byte from its lowest bit, and is inverted at the end. Leaving out either step gives a
    // checksum that does not match the data.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : text) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    crc = ~crc;
    // The trailer is the checksum and then the length of the uncompressed text, four bytes each
    // with the lowest first, which is why the shift grows by 8 from zero.
    for (uint32_t v : {crc, uint32_t(text.size())})
        for (int k = 0; k < 4; ++k) gz.push_back(uint8_t(v >> (8 * k)));
    SvgHost host;
    SvgResult r = load_svg(bytes_from_vector(gz), host, {}, std::nullopt);
    ASSERT_TRUE(r) << message(r);
    EXPECT_EQ((*r)->width(), 192);
    // The image keeps two forms: data() is the compressed input as given, while prepared_text() is
    // the decompressed XML that the pre-pass worked on.
    EXPECT_EQ(bytes_data((*r)->data()).size(), gz.size());
    EXPECT_EQ((*r)->prepared_text(), text);
}

TEST(SvgImage, LinkedImages) {
    SvgHost host;
    std::vector<uint8_t> png = rgba_png(1, 1, {255, 0, 0, 255});
    host.files["/dir/x.png"] = png;
    host.files["/dir/noext"] = png;
    // These bytes are neither XML nor gzip data, so the message about SVG images not being
    // supported has to come from the file's name.
    host.files["/dir/pic.svgz"] = {1, 2, 3};
    host.files["/dir/a b:/c"] = png;  // the path as normalised
    struct Row {
        std::string href;
        std::string expected;
    };
    const Row rows[] = {
        {"x.png", "ok"},
        {"file://x.png", "ok"},
        {"noext", "ok"},
        {"a b://c", "ok"},
        {"/x.png", "failed to load linked image /x.png in SVG (absolute paths are not allowed)"},
        {"file:///x.png",
         "failed to load linked image file:///x.png in SVG (absolute paths are not allowed)"},
        {"https://a/b.png",
         "failed to load linked image https://a/b.png in SVG (URLs are not allowed)"},
        {"://b.png", "failed to load linked image ://b.png in SVG (URLs are not allowed)"},
        {"pic.svgz",
         "failed to load linked image pic.svgz in SVG (SVG images are not supported yet)"},
        {"../../up.png", "failed to load linked image ../../up.png in SVG (access denied)"},
        {"gone.png",
         "failed to load linked image gone.png in SVG (file not found, searched at /dir/gone.png)"},
    };
    for (const Row& row : rows) {
        SvgResult r =
            load(svg("", "<image href=\"" + row.href + "\" width=\"1\" height=\"1\"/>"), host);
        EXPECT_EQ(message(r), row.expected) << row.href;
        // A linked file that loads is spliced into the text as a data URL, so drawing, which is
        // given no host, does not have to read it again.
        if (r) {
            EXPECT_NE((*r)->prepared_text().find("href=\"data:image/png;base64,iVBORw0KGgo"),
                      std::string::npos);
        }
    }
    // The XLink form is spliced too; the rest of the text stays as it was.
    SvgResult r = load(svg("", "<image x='1' xlink:href='x.png' y='2'/><!-- k -->"), host);
    ASSERT_TRUE(r) << message(r);
    // Only the value of the attribute is replaced: the single quotes, the order of the attributes
    // and the xlink prefix are kept as written.
    EXPECT_NE((*r)->prepared_text().find("><image x='1' xlink:href='data:image/png;base64,"),
              std::string::npos);
    EXPECT_TRUE((*r)->prepared_text().ends_with("' y='2'/><!-- k --></svg>"));
    // Without a base file nothing is read.
    EXPECT_EQ(message(load(svg("", "<image href='x.png'/>"), host, std::nullopt)),
              "failed to load linked image x.png in SVG (cannot access file system from here)");
    // Two missing links: the first is reported, the second never read.
    int before = host.reads;
    EXPECT_EQ(
        message(load(svg("", "<image href='m1.png'/><image href='m2.png'/>"), host)),
        "failed to load linked image m1.png in SVG (file not found, searched at /dir/m1.png)");
    EXPECT_EQ(host.reads - before, 1);
    // A data URL is read from the text, never from a file.
    before = host.reads;
    // The URL claims to be a PNG but its bytes do not start like one, so the refusal shows that
    // the format is judged by the data and not by the declared type.
    EXPECT_EQ(message(load(svg("", "<image href='data:image/png;base64,AAAA'/>"), host)),
              "failed to parse SVG (embedded image format is unknown or its header is unreadable)");
    EXPECT_EQ(host.reads - before, 0);
}

// The start of a raster file up to its size: all the pre-pass reads of it.
std::string png_header(uint32_t width, uint32_t height) {
    // The length is given because the literal holds zero bytes, at which a plain conversion from a
    // C string would stop. It is 8 bytes of signature, 4 of chunk length and the 4 letters of the
    // chunk's name.
    std::string out("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // PNG stores numbers with the highest byte first, so a width of 30,000, or 0x7530, is written
    // as 00 00 75 30.
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) out += char(v >> shift);
    // These five bytes complete the 13 that the chunk declares, after four each for width and
    // height. No checksum or pixels follow, so a test image of any claimed size stays tiny.
    return out + std::string("\x08\x06\0\0\0", 5);
}

std::string data_url(std::string_view mime, std::string_view bytes) {
    return "data:" + std::string(mime) + ";base64," +
           base64_encode({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// The image is shown at 1 by 1, so a refusal must come from the size in its header. The single
// quotes let a URL contain double quotes, which the percent-encoded SVG below does.
std::string image_of(const std::string& url) {
    return "<image width='1' height='1' href='" + url + "'/>";
}

TEST(SvgImage, EmbeddedAndLinkedImagesAreBoundedByTheirHeaders) {
    SvgHost host;
    // The file behind the link is a header alone, claiming 900 million pixels. A linked image is
    // held to the bound as well, but its error names the link instead of speaking of an embedded
    // image.
    host.files["/dir/huge.png"] = [] {
        std::string h = png_header(30000, 30000);
        return std::vector<uint8_t>(h.begin(), h.end());
    }();
    const std::string too_large = "failed to parse SVG (embedded image is too large)";
    const std::string small = image_of(data_url("image/png", png_header(100, 100)));
    // This is 81 million pixels, so one fits the bound while two, at 162 million, do not.
    const std::string quarter = image_of(data_url("image/png", png_header(9000, 9000)));
    // A JPEG: SOI, an APP0 segment, then a baseline frame of 16,000 × 12,000.
    const std::string jpeg(
        "\xFF\xD8\xFF\xE0\0\x04"
        "ab\xFF\xC0\0\x11\x08\x2E\xE0\x3E\x80\x03",
        18);
    const std::string gif("GIF89a\x10\0\x10\0", 10);
    std::string webp("RIFF\0\0\0\0WEBPVP8X\x0a\0\0\0\0\0\0\0", 24);
    // This header stores each side less one in three bytes, lowest first, so 0x00FFFF stands for
    // 65,536.
    webp += std::string("\xFF\xFF\x00\xFF\xFF\x00", 6);  // 65,536 × 65,536
    // An image in an SVG in an SVG ..., `depth` SVGs deep.
    auto nested = [&](int depth) {
        std::string body = small;
        for (int i = 0; i < depth; ++i) body = image_of(data_url("image/svg+xml", svg("", body)));
        return body;
    };
    // A raw "<" is not allowed inside an XML attribute, so the brackets are percent-encoded. The
    // search restarts from the beginning after each replacement and ends because the replacements
    // contain no brackets.
    auto percent_brackets = [](std::string text) {
        for (size_t at; (at = text.find_first_of("<>")) != std::string::npos;)
            text.replace(at, 1, text[at] == '<' ? "%3C" : "%3E");
        return text;
    };
    const std::string big_font = svg("width='1' height='1'", "<text font-size='1e30'>x</text>");
    struct Row {
        std::string body;
        std::string expected;
    };
    // The row with both sides at 0xFFFFFFFF has close to 2^64 pixels, so a product kept in a
    // signed 64-bit number, or multiplied by four bytes a pixel, would wrap round and could look
    // small. An SVG inside adds its images to the same total as those beside it, as the row with
    // one quarter inside and one outside shows.
    const Row rows[] = {
        {small + small, "ok"},
        {image_of(data_url("image/png", png_header(30000, 30000))), too_large},
        {image_of(data_url("image/png", png_header(0xFFFFFFFF, 0xFFFFFFFF))), too_large},
        // Together past the limit, each well under it.
        {quarter + quarter, too_large},
        {image_of(data_url("image/jpeg", jpeg)), too_large},
        {image_of(data_url("image/gif", gif)), "ok"},
        {image_of(data_url("image/webp", webp)), too_large},
        {image_of("data:,plain%20text"),
         "failed to parse SVG (embedded image format is unknown or its header is unreadable)"},
        // An SVG inside: its font sizes and images count too, and their nesting.
        {image_of(data_url("image/svg+xml", big_font)),
         "failed to parse SVG (font size is too large)"},
        {image_of(data_url("image/svg+xml", svg("", quarter))) + quarter, too_large},
        {image_of(
             "data:image/svg+xml," +
             percent_brackets(svg(
                 "", "<image href=\"" + data_url("image/png", png_header(30000, 30000)) + "\"/>"))),
         too_large},
        {nested(5), "failed to parse SVG (embedded SVG images are nested too deeply)"},
        {nested(4), "ok"},
        {image_of(data_url("image/svg+xml", svg("", small))) + small, "ok"},
        {"<image href='huge.png'/>",
         "failed to load linked image huge.png in SVG (image is too large)"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(message(load(svg("width='10' height='10'", row.body), host)), row.expected)
            << row.body.substr(0, 200);
}

// Only for ARGB32 surfaces and points inside them. The flush makes cairo finish pending drawing
// before the memory is read directly, and rows are stepped by the stride, which may be wider than
// the pixels. Each pixel is one 32-bit word in the machine's own byte order, so opaque red is
// 0xFFFF0000 everywhere.
uint32_t pixel_at(cairo_surface_t* surface, int x, int y) {
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    return *reinterpret_cast<uint32_t*>(data + y * stride + x * 4);
}

TEST(SvgImage, RendersAndSharesAcrossThreads) {
    SvgHost host;
    SvgResult r = load(
        svg(R"(width="10" height="10")", R"(<rect width="10" height="10" fill="red"/>)"), host);
    ASSERT_TRUE(r) << message(r);
    const DecodedSvg& image = **r;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20);
    cairo_t* cr = cairo_create(surface);
    // The image is 10 by 10 but drawn at 20 by 20, so the pixel at (10, 10) is red only if the
    // drawing was scaled. Unscaled, it would lie just outside the rectangle.
    ASSERT_TRUE(svg_render(image, cr, 20, 20));
    EXPECT_EQ(pixel_at(surface, 10, 10), 0xFFFF0000u);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);

    std::vector<std::thread> threads;
    std::atomic<int> red{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Each round has a surface and context of its own, so the decoded image is the only
            // thing being drawn that the threads share. Results are gathered in the atomic counter
            // and checked once at the end: 8 threads times 10 rounds make 80.
            for (int i = 0; i < 10; ++i) {
                cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
                cairo_t* c = cairo_create(s);
                if (svg_render(image, c, 8, 8) && pixel_at(s, 4, 4) == 0xFFFF0000u) ++red;
                cairo_destroy(c);
                cairo_surface_destroy(s);
            }
        });
    // The threads hold references to the image and the counter on this stack frame, so they must
    // all be joined before the count is checked and the test returns.
    for (auto& t : threads) t.join();
    EXPECT_EQ(red, 80);
}

// The threads of this process.
std::size_t thread_count() {
    std::size_t count = 0;
    // Linux lists one directory here for each thread of the process, so counting the entries
    // counts the threads.
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Run by the test below in a process of its own, which has drawn no SVG
// image yet: once the threads are started, drawing a blur starts none.
TEST(SvgImage, DISABLED_DrawingThreadsStartAheadInThisProcess) {
    // The order matters: this count has to come before the start call, and the next one before
    // anything is drawn, or threads started by the drawing would be hidden in the baseline.
    const std::size_t before = thread_count();
    start_svg_renderer_threads();
    const std::size_t started = thread_count();
    EXPECT_GT(started, before);
    SvgHost host;
    // The last literal needs its own delimiter because url(#f)" contains the two characters that
    // would end a plain raw string. Other tests use x for the same reason.
    SvgResult r = load(svg(R"(width="64" height="64")",
                           R"(<filter id="f"><feGaussianBlur stdDeviation="4"/></filter>)"
                           R"svg(<rect width="64" height="64" fill="red" filter="url(#f)"/>)svg"),
                       host);
    ASSERT_TRUE(r) << message(r);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
    cairo_t* cr = cairo_create(surface);
    EXPECT_TRUE(svg_render(**r, cr, 64, 64));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // At most, not exactly, since a thread may have ended in the meantime without breaking the
    // rule that drawing starts none.
    EXPECT_LE(thread_count(), started);
}

// librsvg and Pango start threads at their first filter or font map, and
// abort the process when a thread cannot start (with a large document
// holding most of a bounded address space): a compiling process starts them
// ahead. Checked in a fresh process, where no earlier test drew an image.
TEST(SvgImage, DrawingThreadsCanBeStartedAhead) {
    // The link leads to the running test binary itself, so the child process runs the same build.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The filter has to spell the full name of the test above, so rename them together. That test
    // is disabled to keep ordinary runs from executing it in a process that may already have drawn
    // an image, hence the flag that allows it here.
    const std::string command =
        "'" + self +
        "' --gtest_also_run_disabled_tests --gtest_brief=1"
        " --gtest_filter=SvgImage.DISABLED_DrawingThreadsStartAheadInThisProcess >/dev/null 2>&1";
    // The child's status is zero only if it ran to a normal end with its checks passed; an abort
    // gives a different value.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

std::string svg_data_url(const std::string& text) {
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    return "data:image/svg+xml;base64," +
           base64_encode(std::span<const uint8_t>(data, text.size()));
}

// The text of the first data URL in `text`.
std::string first_data_url_text(std::string_view text) {
    // The URL is taken to end at the next double quote, so this suits attributes written with
    // double quotes, as the tests using it have. With no URL, or one that cannot be decoded, the
    // result is empty. Applied to its own result it goes one level deeper into nested images.
    const size_t start = text.find("data:");
    if (start == std::string_view::npos) return "";
    const size_t end = text.find('"', start);
    std::optional<std::vector<uint8_t>> bytes = svg_data_url_bytes(text.substr(start, end - start));
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The filters librsvg pays for pixel by pixel are counted (turbulence in
// octaves, at least one a primitive; convolution in kernel entries, 3 x 3
// by default; a morphology with a radius, a blur with a deviation and a
// lighting once each), only in the SVG namespace
// and not those of the SVG images it embeds, which are drawn at their own
// size.
TEST(SvgImage, FilterCostsAreCounted) {
    SvgHost host;
    const std::string nested = svg(R"(width="4" height="4")",
                                   R"(<filter id="g"><feTurbulence numOctaves="5"/>)"
                                   R"(<feConvolveMatrix order="2 3" kernelMatrix="1 1 1 1 1 1"/>)"
                                   R"(</filter>)");
    struct Row {
        std::string body;
        // The last two counts default to zero so that rows about other primitives can leave them
        // out.
        double octaves, taps, passes, blurs = 0, lightings = 0;
    };
    // The octaves of the first row are 7, then 1 for the default, 1 because zero still counts as
    // one, and 2 for the prefixed element with a space in its value: 11. The mention in the text
    // element and the element in another namespace add nothing. In the second row an order of 5
    // means 5 by 5, and where the order cannot be read the two listed entries are counted. Of the
    // morphologies, the radii "3" and "0 2" count, while a missing, zero or negative radius does
    // not.
    const Row rows[] = {
        {R"(<filter id="f"><feTurbulence baseFrequency="0.1" numOctaves="7"/>)"
         R"(<feTurbulence baseFrequency="0.1"/><feTurbulence numOctaves="0"/></filter>)"
         R"(<svg:feTurbulence xmlns:svg="http://www.w3.org/2000/svg" numOctaves=" 2"/>)"
         R"(<text>feTurbulence numOctaves="9"</text><feTurbulence xmlns="urn:x"/>)",
         11, 0, 0},
        {R"(<feConvolveMatrix kernelMatrix="1 1 1 1 1 1 1 1 1"/><feConvolveMatrix order="5"/>)"
         R"(<feConvolveMatrix order="20 20"/><feConvolveMatrix order="x" kernelMatrix="1,2"/>)",
         0, 9 + 25 + 400 + 2, 0},
        {R"(<feMorphology radius="3"/><feMorphology radius="0 2"/><feMorphology/>)"
         R"(<feMorphology radius="0"/><feMorphology radius="-1 0"/>)",
         0, 0, 2},
        {R"(<feGaussianBlur stdDeviation="4"/><feGaussianBlur stdDeviation="0 3"/>)"
         R"(<feGaussianBlur/><feGaussianBlur stdDeviation="0"/><feGaussianBlur stdDeviation="x"/>)"
         R"(<feDiffuseLighting><fePointLight/></feDiffuseLighting><feSpecularLighting/>)"
         R"(<feDiffuseLighting xmlns="urn:x"/>)",
         0, 0, 0, 3, 2},
        {R"(<image width="4" height="4" href=")" + svg_data_url(nested) + R"("/>)", 0, 0, 0},
    };
    for (const Row& row : rows) {
        SvgResult r = load(svg(R"(width="10" height="10")", row.body), host);
        ASSERT_TRUE(r) << message(r) << row.body;
        const SvgFilterCosts& costs = (*r)->filter_costs();
        EXPECT_EQ(costs.turbulence_octaves, row.octaves) << row.body;
        EXPECT_EQ(costs.convolution_taps, row.taps) << row.body;
        EXPECT_EQ(costs.morphology_passes, row.passes) << row.body;
        EXPECT_EQ(costs.blur_passes, row.blurs) << row.body;
        EXPECT_EQ(costs.lighting_passes, row.lightings) << row.body;
        // The 20 by 20 convolution asks for exactly 400 entries, which is still accepted, so
        // nothing here is marked as oversized.
        EXPECT_EQ(costs.oversized_kernels, 0u) << row.body;
        EXPECT_FALSE(costs.embedded.any()) << row.body;
    }
}

// librsvg draws an SVG image embedded in an SVG image at its own size (its
// width and height, else the extent of what it draws), however small it is
// shown: its surface counts with the embedded images, and its filters are
// bounded at that size as the image is read, with the outer image's other
// images and filters kept.
TEST(SvgImage, EmbeddedSvgImagesAreBoundedAtTheirOwnSize) {
    SvgHost host;
    // The noise has 8 octaves and the outer image's own filter 3, so the two can be told apart in
    // the prepared text. The filter is applied to a 10 by 10 rectangle, which shows that the
    // image's size and not the filtered shape sets the bound.
    const std::string noise = R"(<filter id="n"><feTurbulence numOctaves="8"/></filter>)"
                              R"x(<rect width="10" height="10" filter="url(#n)"/>)x";
    struct Row {
        std::string inner;
        std::optional<std::string> failure;
        bool turbulence_left_out;
    };
    // The noise is kept at 100 by 100, where 8 octaves make 80,000 pixel-octaves, and left out at
    // 2000 by 2000, where they make 32 million. The size comes from width and height even when the
    // viewBox is smaller, from the viewBox if they are missing, and otherwise from what is drawn,
    // here 2000 by 1000. The last two rows fail on their surface alone, at 400 and 144 million
    // pixels.
    const Row rows[] = {
        {svg(R"(width="100" height="100")", noise), std::nullopt, false},
        {svg(R"(width="2000" height="2000")", noise), std::nullopt, true},
        {svg(R"(width="2000" height="2000" viewBox="0 0 10 10")", noise), std::nullopt, true},
        {svg(R"(viewBox="0 0 2000 2000")", noise), std::nullopt, true},
        {svg("", noise + R"(<rect width="2000" height="1000"/>)"), std::nullopt, true},
        {svg(R"(width="20000" height="20000")", ""), "embedded image is too large", false},
        {svg("", R"(<rect width="12000" height="12000"/>)"), "embedded image is too large", false},
    };
    for (const Row& row : rows) {
        // Nested one level further, it is bounded all the same.
        const std::string middle =
            svg(R"(width="10" height="10")",
                R"(<image width="10" height="10" href=")" + svg_data_url(row.inner) + R"("/>)");
        for (const std::string& embedded : {row.inner, middle}) {
            const std::string text = svg(R"(width="10" height="10")",
                                         R"(<filter id="f"><feTurbulence numOctaves="3"/></filter>)"
                                         R"(<image width="10" height="10" href=")" +
                                             svg_data_url(embedded) + R"("/>)");
            SvgResult r = load(text, host);
            if (row.failure) {
                ASSERT_FALSE(r) << row.inner;
                EXPECT_NE(r.error().message.str().find(*row.failure), std::string::npos)
                    << message(r);
                continue;
            }
            ASSERT_TRUE(r) << message(r) << row.inner;
            const SvgFilterCosts& costs = (*r)->filter_costs();
            // What was done to the embedded image is reported separately under embedded; the count
            // of octaves remains that of the outer image, 3.
            EXPECT_EQ(costs.embedded.turbulence, row.turbulence_left_out) << row.inner;
            EXPECT_EQ(costs.turbulence_octaves, 3);
            // The outer text holds the embedded image as a data URL, so one decoding reaches the
            // inner image, and a second is needed when the middle image lies between. No row
            // writes zero octaves itself, so finding that value proves the rewrite.
            std::string inner = first_data_url_text((*r)->prepared_text());
            if (embedded == middle) inner = first_data_url_text(inner);
            EXPECT_EQ(inner.find(R"(numOctaves="0")") != std::string::npos, row.turbulence_left_out)
                << inner;
            EXPECT_NE((*r)->prepared_text().find(R"(numOctaves="3")"), std::string::npos);
        }
    }
}

// Leaving a kind out rewrites each of its start tags, whether it named the
// attribute; the other kinds, the SVG images it embeds and text that merely
// mentions a primitive stay as they were. Memoised per kind.
TEST(SvgImage, FiltersCanBeLeftOut) {
    SvgHost host;
    const std::string nested =
        svg(R"(width="4" height="4")", R"(<filter id="g"><feTurbulence numOctaves="5"/></filter>)");
    // The primitives are varied on purpose: with and without the attribute that gets rewritten,
    // with single and double quotes, prefixed, self-closing and with children. Mentions in text
    // and in the embedded image are there to show what must not change.
    const std::string body =
        R"(<filter id="f"><feTurbulence baseFrequency="0.1" numOctaves="7" result="a"/>)"
        R"(<feTurbulence baseFrequency="0.1"/>)"
        R"(<feConvolveMatrix order="3" kernelMatrix="1 2 1 2 4 2 1 2 1" divisor='16'/>)"
        R"(<feMorphology operator="dilate" radius="4"/><feGaussianBlur stdDeviation="2 3"/>)"
        R"(<feDiffuseLighting in="a"><feDistantLight/></feDiffuseLighting>)"
        R"(<feSpecularLighting width="5"/></filter>)"
        R"(<svg:feTurbulence xmlns:svg="http://www.w3.org/2000/svg" numOctaves=" 2"/>)"
        R"(<text>feTurbulence numOctaves="9"</text>)"
        R"(<image width="4" height="4" xlink:href=")" +
        svg_data_url(nested) +
        R"("/>)"
        R"x(<rect width="10" height="10" fill="red" filter="url(#f)"/>)x";
    SvgResult r = load(svg(R"(width="10" height="10")", body), host);
    ASSERT_TRUE(r) << message(r);
    // The sum is 7 as written, 1 for the missing attribute and 2 for the prefixed element.
    EXPECT_EQ((*r)->filter_costs().turbulence_octaves, 10);

    SvgResult lighter = svg_without_filters(**r, {.turbulence = true});
    ASSERT_TRUE(lighter) << message(lighter);
    const std::string& text = (*lighter)->prepared_text();
    // An attribute that is present has its value replaced where it stands; one that is missing, as
    // in the next check, is inserted right after the element's name.
    EXPECT_NE(text.find(R"(<feTurbulence baseFrequency="0.1" numOctaves="0" result="a"/>)"),
              std::string::npos);
    EXPECT_NE(text.find(R"(<feTurbulence numOctaves="0" baseFrequency="0.1"/>)"),
              std::string::npos);
    EXPECT_NE(text.find(R"(numOctaves="0"/>)"), std::string::npos);
    EXPECT_NE(text.find(R"(<text>feTurbulence numOctaves="9"</text>)"), std::string::npos);
    EXPECT_NE(text.find(R"(kernelMatrix="1 2 1 2 4 2 1 2 1" divisor='16')"), std::string::npos);
    EXPECT_NE(text.find(R"(radius="4")"), std::string::npos);
    // An embedded image was bounded at its own size as it was read.
    EXPECT_EQ(first_data_url_text(text), nested);
    // The count is zero although the text now says numOctaves="0", which a fresh load would count
    // as one octave each. The kind that was left out is cleared in the costs as well.
    EXPECT_EQ((*lighter)->filter_costs().turbulence_octaves, 0);
    // The changed image needs a hash of its own, so that it is not taken for the original wherever
    // images are told apart by hash.
    EXPECT_NE((*lighter)->hash(), (*r)->hash());
    EXPECT_EQ((*lighter)->width(), 10);
    // The same request on the same image returns the same object and not merely an equal one,
    // which shows that the result is memoised.
    EXPECT_EQ(svg_without_filters(**r, {.turbulence = true})->get(), lighter->get());

    SvgResult kernels = svg_without_filters(**r, {.convolution = true, .morphology = true});
    ASSERT_TRUE(kernels) << message(kernels);
    EXPECT_NE(kernels->get(), lighter->get());
    const std::string& passed = (*kernels)->prepared_text();
    // The convolution becomes one that passes its input through: a single kernel entry of 1,
    // divided by 1, with no bias and the target at the origin. Missing attributes are inserted
    // after the name, while those present change in place and keep their quotes, as divisor='1'
    // shows.
    EXPECT_NE(passed.find(
                  R"(<feConvolveMatrix bias="0" targetX="0" targetY="0" order="1" kernelMatrix="1")"
                  R"( divisor='1'/>)"),
              std::string::npos)
        << passed;
    EXPECT_NE(passed.find(R"(<feMorphology operator="dilate" radius="0"/>)"), std::string::npos);
    EXPECT_NE(passed.find(R"(numOctaves="7")"), std::string::npos);
    EXPECT_NE(passed.find(R"(stdDeviation="2 3")"), std::string::npos);

    SvgResult soft = svg_without_filters(**r, {.blur = true, .lighting = true});
    ASSERT_TRUE(soft) << message(soft);
    const std::string& unlit = (*soft)->prepared_text();
    EXPECT_NE(unlit.find(R"(<feGaussianBlur stdDeviation="0"/>)"), std::string::npos) << unlit;
    // The filter holding the lightings loses its id once; they stay as written.
    EXPECT_NE(unlit.find(R"(<filter id="">)"), std::string::npos) << unlit;
    EXPECT_NE(unlit.find(R"(<feDiffuseLighting in="a">)"), std::string::npos) << unlit;
    EXPECT_NE(unlit.find(R"(radius="4")"), std::string::npos);
    // The lighting elements are still in the text, but their filter can no longer be referred to,
    // so their cost is zero as well.
    EXPECT_EQ((*soft)->filter_costs().blur_passes, 0);
    EXPECT_EQ((*soft)->filter_costs().lighting_passes, 0);

    // Without filters no filter keeps its id: what refers to one is drawn unfiltered.
    SvgResult plain = svg_without_filters(**r, {.filters = true});
    ASSERT_TRUE(plain) << message(plain);
    const std::string& unfiltered = (*plain)->prepared_text();
    EXPECT_NE(unfiltered.find(R"(<filter id="">)"), std::string::npos) << unfiltered;
    // The primitives stay as written, yet the costs below are zero, because nothing can refer to a
    // filter whose id is empty.
    EXPECT_NE(unfiltered.find(R"(numOctaves="7")"), std::string::npos);
    EXPECT_EQ((*plain)->filter_costs().filters, 0);
    EXPECT_EQ((*plain)->filter_costs().turbulence_octaves, 0);
}

// Each kind against its bound over the drawn area; past the pixels any
// filter may be drawn over, only the filters as a whole are left out.
TEST(SvgImage, FiltersTooCostlyForTheArea) {
    // The costs are filled in by hand, since the decision depends only on these numbers and the
    // area and needs no loaded image.
    SvgFilterCosts costs;
    costs.filters = 1;
    costs.blur_passes = 2;
    costs.lighting_passes = 1;
    struct Row {
        double area;
        bool blur, lighting, filters;
    };
    // The two blurs over 10 million pixels make 20 million and are kept; over 13 million they make
    // 26 million and are left out. The limit for filters of any kind includes 16,000,000 itself.
    // One pixel more sets filters alone, and the flag for blurs is then false because leaving out
    // the whole filter already covers them.
    const Row rows[] = {
        {10'000'000, false, false, false},
        {13'000'000, true, false, false},
        {16'000'000, true, false, false},
        {16'000'001, false, false, true},
    };
    for (const Row& row : rows) {
        const SvgFiltersLeftOut kinds = svg_filters_too_costly(costs, row.area);
        EXPECT_EQ(kinds.blur, row.blur) << row.area;
        EXPECT_EQ(kinds.lighting, row.lighting) << row.area;
        EXPECT_EQ(kinds.filters, row.filters) << row.area;
    }
    // Three lightings over 14 million pixels make 42 million, past a bound that a single one over
    // 16 million stays within, so passes and area count together.
    costs.lighting_passes = 3;
    EXPECT_TRUE(svg_filters_too_costly(costs, 14'000'000).lighting);
    costs.filters = 0;  // primitives outside a filter draw nothing
    EXPECT_FALSE(svg_filters_too_costly(costs, 20'000'000).filters);
}

// librsvg aborts the process on a kernel list of 400 numbers or more unless
// the order asks for exactly 400 entries, and on any larger order: such a
// convolution never reaches it; a kernel of 400 entries does, as written.
TEST(SvgImage, KernelsTheRendererCannotTakeAreLeftOutAsTheImageIsRead) {
    SvgHost host;
    // Builds a list of ones separated by commas; three entries give "1,1,1".
    auto kernel = [](int entries) {
        std::string list;
        for (int i = 0; i < entries; ++i) list += i ? ",1" : "1";
        return list;
    };
    struct Row {
        std::string order;
        int listed;
        bool oversized;
    };
    // The order 1 by 401 is refused though only 10 numbers are listed, as the order alone is too
    // large. A list of 400 is refused with an order of 3 but accepted with 20, which asks for 20 *
    // 20 = 400. In the same way 40 by 10 passes even with 1000 numbers listed, and 399 stays below
    // the limit whatever the order.
    const Row rows[] = {
        {"3", 400, true},    {"21", 441, true},      {"20 21", 420, true},
        {"1 401", 10, true}, {"x", 400, true},       {"", 400, true},
        {"20", 400, false},  {"40 10", 1000, false}, {"3", 399, false},
    };
    for (const Row& row : rows) {
        const std::string order = row.order.empty() ? "" : R"( order=")" + row.order + R"(")";
        const std::string convolution =
            "<feConvolveMatrix" + order + R"( kernelMatrix=")" + kernel(row.listed) + R"("/>)";
        const std::string inner =
            svg(R"(width="8" height="8")",
                R"(<filter id="g">)" + convolution +
                    R"x(</filter><rect width="8" height="8" fill="red" filter="url(#g)"/>)x");
        // Alone, and inside an SVG image the image embeds.
        for (const std::string& text :
             {inner, svg(R"(width="8" height="8")", R"(<image width="8" height="8" href=")" +
                                                        svg_data_url(inner) + R"("/>)")}) {
            SvgResult r = load(text, host);
            ASSERT_TRUE(r) << message(r);
            // Unlike the costs of the other filters, this count includes kernels inside embedded
            // SVG images, so both forms of the image expect the same number.
            EXPECT_EQ((*r)->filter_costs().oversized_kernels, row.oversized ? 1u : 0u)
                << row.order << " " << row.listed;
            const std::string& prepared = (*r)->prepared_text();
            // The kernel may stand in the image's own text or in that of the image it embeds, so
            // both are searched as one. When the image embeds nothing the second part is empty.
            const bool kept = (prepared + first_data_url_text(prepared)).find(kernel(row.listed)) !=
                              std::string::npos;
            EXPECT_EQ(kept, !row.oversized) << row.order << " " << row.listed;
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
            cairo_t* cr = cairo_create(surface);
            // The return value is not looked at: what matters is that the process survives the
            // drawing, since an abort would end the whole run.
            svg_render(**r, cr, 8, 8);
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
        }
    }
}

TEST(SvgImage, FamiliesTakePartInTheKey) {
    SvgHost host;
    std::string text = svg("", "<text>x</text>");
    SvgResult a = load(text, host, std::nullopt, {SharedString("dejavu sans mono")});
    SvgResult b = load(text, host, std::nullopt, {SharedString("libertinus serif")});
    SvgResult c = load(text, host, std::nullopt, {SharedString("dejavu sans mono")});
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(a->get(), b->get());
    // The two loads with the same text and families give the same object. The middle one differs
    // in its family alone, so the families must be part of the memo key.
    EXPECT_EQ(a->get(), c->get());
    EXPECT_NE((*a)->hash(), (*b)->hash());
}

TEST(SvgImage, TextUsesTheDocumentFamilies) {
    SvgHost host;
    host.faces.push_back(
        read_disk(std::string(QUOREL_SOURCE_DIR) + "/assets/fonts/DejaVuSansMono.ttf"));
    host.faces.push_back(read_disk("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_FALSE(host.faces[0].empty());
    host.build_book();
    SvgResult r =
        load(svg(R"(width="100" height="20")", R"(<text y="15" font-family="serif">Mono</text>)"),
             host, std::nullopt, {SharedString("dejavu sans mono")});
    ASSERT_TRUE(r) << message(r);
    // A PDF is drawn because it records the names of the fonts used, which a bitmap would not. The
    // text asks for the generic serif, so finding the monospaced face proves that the document's
    // family was used in its place.
    std::string path = testing::TempDir() + "svg_text.pdf";
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 100, 20);
    cairo_t* cr = cairo_create(surface);
    ASSERT_TRUE(svg_render(**r, cr, 100, 20));
    cairo_destroy(cr);
    // The file is complete only once the surface is destroyed, so this has to happen before
    // pdffonts reads it.
    cairo_surface_destroy(surface);
    std::string command = "pdffonts " + path;
    std::string fonts;
    // If pdffonts cannot be run the output stays empty, and the check below fails rather than
    // passing unnoticed.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) fonts += buffer;
        pclose(pipe);
    }
    EXPECT_NE(fonts.find("DejaVuSansMono"), std::string::npos) << fonts;
    std::remove(path.c_str());
}

TEST(SvgImage, TheFamiliesTheTextNames) {
    SvgHost host;
    struct Row {
        std::string body;
        std::vector<std::string> families;
    };
    // Runs of spaces shrink to one in an unquoted name but are kept inside quotes, and a comma
    // inside quotes does not split a name. Unquoted generic names are dropped in any case of
    // letters. A family used twice is listed once, at its first place. Entities are decoded before
    // the style is read, and attributes or properties whose names merely end in font-family are
    // ignored.
    const Row rows[] = {
        {R"(<text font-family="DejaVu Sans">a</text>)", {"DejaVu Sans"}},
        {R"(<text font-family="'Noto  Serif', Serif, SANS-SERIF, monospace">a</text>)",
         {"Noto  Serif"}},
        {R"(<text font-family=" Noto   Serif ,cursive">a</text>)", {"Noto Serif"}},
        {R"(<text style="fill: red;font-family:&quot;DejaVu Sans Mono&quot; !important">a</text>)",
         {"DejaVu Sans Mono"}},
        {R"(<style>.a { font-family: A, "B, C" } text{font-family:A}</style><text class="a">a</text>)",
         {"A", "B, C"}},
        // A quoted generic name is a family of that name.
        {R"(<text font-family="'serif'">a</text>)", {"serif"}},
        {R"(<text data-font-family="X" style="my-font-family: Y">a</text>)", {}},
    };
    for (const Row& row : rows) {
        auto prepared = prepare_svg(bytes_from_string(svg("", row.body)), host, std::nullopt);
        ASSERT_TRUE(prepared) << row.body;
        EXPECT_EQ(prepared->font_families, row.families) << row.body;
    }
}

TEST(SvgFonts, TheBestFaceOfAFamilyInAnyCaseIsLoadedOnce) {
    SvgHost host;
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
    // The order sets the numbers used below: 0 is the regular face, 1 the bold and 2 the
    // monospaced.
    host.faces.push_back(read_disk(dejavu + "DejaVuSans.ttf"));
    host.faces.push_back(read_disk(dejavu + "DejaVuSans-Bold.ttf"));
    host.faces.push_back(
        read_disk(std::string(QUOREL_SOURCE_DIR) + "/assets/fonts/DejaVuSansMono.ttf"));
    for (const auto& face : host.faces) ASSERT_FALSE(face.empty());
    host.build_book();

    // One resolver serves all the steps, so the ids and the load count build on the steps before;
    // the steps cannot be reordered without new expectations.
    SvgFontResolver resolver(host);
    const FaceVariant regular{}, bold{FontStyle::Normal, FontWeight{700}, FontStretch{}},
        heavy_italic{FontStyle::Italic, FontWeight{900}, FontStretch{}};
    // The id is the order in which the resolver loaded a face and not the face's index in the
    // host: the bold face is loaded first and gets id 0, though its index is 1.
    struct Step {
        FaceVariant variant;
        const char* family;
        std::optional<std::size_t> id;
        int loads;  // of the host's faces so far
        int face;   // whose bytes the loaded file holds
    };
    // Bold loads face 1 as id 0 and regular loads face 0 as id 1. The heavy italic has no face of
    // its own, so it gets the nearest, the bold one, again as id 0 and without a load. The
    // monospaced face is the third load, the repeated bold adds none, and an unknown family gives
    // no id and loads nothing.
    const Step steps[] = {
        {bold, "DEJAVU SANS", 0, 1, 1},         {regular, "dejavu sans", 1, 2, 0},
        {heavy_italic, "DejaVu Sans", 0, 2, 1}, {regular, "DejaVu Sans Mono", 2, 3, 2},
        {bold, "dejavu sans", 0, 3, 1},         {regular, "nope", std::nullopt, 3, -1},
    };
    for (const Step& step : steps) {
        // The style and weight wanted travel in this field, as the lookup itself takes only the
        // family name, so it must be set before each call.
        resolver.variant = step.variant;
        std::optional<std::size_t> id = svg_font_by_family(resolver, step.family);
        EXPECT_EQ(id, step.id) << step.family;
        EXPECT_EQ(host.font_loads.load(), step.loads) << step.family;
        if (id) {
            EXPECT_EQ(read_disk(resolver.files.at(*id)), host.faces[step.face]) << step.family;
        }
    }
    EXPECT_EQ(resolver.files.size(), 3u);

    // The files for a family list: each family's faces the book chooses for
    // some style and weight, each once, in order.
    host.font_loads = 0;
    std::vector<SharedString> families{SharedString("dejavu sans mono"),
                                       SharedString("dejavu sans")};
    std::vector<std::string> files = svg_face_files(host, families);
    // Asserted, not just expected, because the lines below index the files.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(read_disk(files[0]), host.faces[2]);
    EXPECT_EQ(read_disk(files[1]), host.faces[0]);
    EXPECT_EQ(read_disk(files[2]), host.faces[1]);
    EXPECT_EQ(host.font_loads.load(), 3);
}

}  // namespace
}  // namespace quorel
