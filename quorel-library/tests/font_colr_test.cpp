/*
 * Builds small COLR and CPAL tables byte by byte, puts them into a test font and checks the SVG
 * text that colr_glyph_to_svg returns for a glyph. The paint helpers make trees of shared nodes
 * whose offset fields start as zeros; colr_v1 lays out its fixed-size lists first, then emit
 * appends each tree and the offsets are filled in. svg() joins such a table with a palette and a
 * font. Many checks compare whole output lines, so indentation, attribute order and id numbering
 * are all pinned. The last test drives XmlWriter directly.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <sstream>

#include "font_support.hpp"
#include "quorel/text/font/color/colr_svg.hpp"
#include "quorel/text/font/parsed_face.hpp"
#include "text/font/color/xml_writer.hpp"

namespace quorel {
namespace {

using namespace font_test;

// COLR paint tables as a tree; each child sits behind a 24-bit offset field
// of its parent (relative to the parent's start).
struct Node {
    Blob bytes;
    // The number is the byte position, within this node's own bytes, of the three placeholder
    // bytes that emit overwrites with the child's offset.
    std::vector<std::pair<std::size_t, std::shared_ptr<const Node>>> children;
};
using Paint = std::shared_ptr<const Node>;

// Appends the node, then its subtrees depth first, and returns where the node starts. A child
// shared by several parents is written once per parent, so the output is a plain tree even if the
// nodes are not. A cycle could not be written this way; glyph cycles go through colr_glyph ids
// instead.
std::size_t emit(const Node& node, Blob& out) {
    std::size_t start = out.size();
    out.insert(out.end(), node.bytes.begin(), node.bytes.end());
    for (const auto& [field, child] : node.children) {
        std::size_t at = emit(*child, out);
        // The child's position is known only once it has been appended, so the field is patched
        // afterwards. Children follow their parent, which keeps the difference positive.
        set_u24(out, start + field, uint32_t(at - start));
    }
    return start;
}

Paint node(Blob bytes, std::vector<std::pair<std::size_t, Paint>> children = {}) {
    return std::make_shared<const Node>(Node{std::move(bytes), std::move(children)});
}
// Negative values wrap to their 16-bit two's complement form, so signed and unsigned fields can
// share one list.
Blob head_bytes(uint8_t format, std::initializer_list<int32_t> fields16) {
    Blob b{format};
    for (int32_t v : fields16) put_u16(b, uint16_t(v));
    return b;
}

// Offset and alpha are given as real numbers and stored by color_line in 2.14 fixed point, which
// holds values from -2 up to just below 2.
struct Stop {
    double offset;
    uint16_t palette;
    double alpha = 1;
};
Paint color_line(std::vector<Stop> stops, uint8_t extend = 0) {
    // The extend byte picks the gradient's spread: the tests below see 0 come out as pad, 1 as
    // repeat and 2 as reflect.
    Blob b{extend};
    put_u16(b, uint16_t(stops.size()));
    for (const Stop& s : stops) {
        // 16384 stands for 1.0, so an offset of 0.25 is stored as 4096. The step through int16_t
        // keeps the bits of a negative offset.
        put_u16(b, uint16_t(int16_t(s.offset * 16384)));
        put_u16(b, s.palette);
        put_u16(b, uint16_t(int16_t(s.alpha * 16384)));
    }
    return node(b);
}
Paint solid(uint16_t palette, double alpha = 1) {
    return node(head_bytes(2, {palette, int32_t(alpha * 16384)}));
}
Paint linear(int16_t x0, int16_t y0, int16_t x1, int16_t y1, Paint line) {
    // The format byte is followed by the three-byte offset field at position 1. The other paints
    // with a child use the same start, hence the recurring {1, child}.
    Blob b{4, 0, 0, 0};
    // The third point of the gradient is fixed at the origin; callers choose only the first two.
    for (int16_t v : {x0, y0, x1, y1, int16_t(0), int16_t(0)}) put_i16(b, v);
    return node(b, {{1, line}});
}
Paint radial(int16_t x0, int16_t y0, uint16_t r0, int16_t x1, int16_t y1, uint16_t r1, Paint line) {
    Blob b{6, 0, 0, 0};
    // The radii are unsigned while the centres are signed, so the two kinds of put call must stay
    // in this order and not be merged into one loop.
    put_i16(b, x0), put_i16(b, y0), put_u16(b, r0), put_i16(b, x1), put_i16(b, y1), put_u16(b, r1);
    return node(b, {{1, line}});
}
Paint sweep(Paint line) {
    Blob b{8, 0, 0, 0};
    // Four zero fields: the centre's x and y and the start and end angles.
    for (int i = 0; i < 4; ++i) put_u16(b, 0);
    return node(b, {{1, line}});
}
Paint glyph(uint16_t id, Paint child) {
    Blob b{10, 0, 0, 0};
    put_u16(b, id);
    return node(b, {{1, child}});
}
Paint colr_glyph(uint16_t id) {
    return node(head_bytes(11, {id}));
}
Paint translate(int16_t dx, int16_t dy, Paint child) {
    // The shifts are whole font units, unlike the factors in scale, which are 2.14 fixed point.
    Blob b{14, 0, 0, 0};
    put_i16(b, dx), put_i16(b, dy);
    return node(b, {{1, child}});
}
Paint scale(double sx, double sy, Paint child) {
    Blob b{16, 0, 0, 0};
    // For example, 1.5 is stored as 24576 and 0.5 as 8192.
    put_u16(b, uint16_t(int16_t(sx * 16384))), put_u16(b, uint16_t(int16_t(sy * 16384)));
    return node(b, {{1, child}});
}
Paint composite(Paint source, uint8_t mode, Paint backdrop) {
    // Two offset fields surround the mode byte: the source at 1, the mode at 4 and the backdrop at
    // 5.
    return node(Blob{32, 0, 0, 0, mode, 0, 0, 0}, {{1, source}, {5, backdrop}});
}
// Refers to a run of entries in colr_v1's layer list: layers(3, 0) paints entries 0, 1 and 2 in
// that order.
Paint layers(uint8_t count, uint32_t first) {
    Blob b{1, count};
    put_u32(b, first);
    return node(b);
}

// A glyph range with both ends included, and the box in font units that its painting is clipped
// to.
struct Clip {
    uint16_t first, last;
    int16_t x_min, y_min, x_max, y_max;
};

// A version-1 COLR table with a base glyph list, a layer list and clips.
Blob colr_v1(std::vector<std::pair<uint16_t, Paint>> bases, std::vector<Paint> layer_paints = {},
             std::vector<Clip> clips = {}) {
    // The base glyph records must be in ascending glyph order, because a reader may search them by
    // bisection. Sorting here lets tests list them in any order.
    std::sort(bases.begin(), bases.end(), [](auto& a, auto& b) { return a.first < b.first; });
    Blob out;
    // The version 0 fields come first and stay empty: no base records and no layer records.
    put_u16(out, 1);
    put_u16(out, 0);
    put_u32(out, 0);
    put_u32(out, 0);
    put_u16(out, 0);
    // The header takes 14 bytes for the version 0 fields and 20 for five 32-bit offsets, 34 in
    // all. Each list is a 32-bit count plus records of 6 bytes for bases and 4 for layers. With
    // one base and three layers, the layer list starts at 34 + 4 + 6 = 44 and the clip list at 44
    // + 4 + 12 = 60.
    const std::size_t base_list = 34;
    const std::size_t layer_list = base_list + 4 + 6 * bases.size();
    const std::size_t clip_list = layer_list + 4 + 4 * layer_paints.size();
    put_u32(out, uint32_t(base_list));
    put_u32(out, uint32_t(layer_list));
    // An offset of 0 means that there is no clip list, so it must not point at the paints that
    // would otherwise start there.
    put_u32(out, clips.empty() ? 0 : uint32_t(clip_list));
    put_u32(out, 0);
    put_u32(out, 0);
    put_u32(out, uint32_t(bases.size()));
    // The paint offsets are zero for now. Writing them at full width fixes the size of the list,
    // so the positions computed above hold when the paints are appended.
    for (const auto& [id, paint] : bases) put_u16(out, id), put_u32(out, 0);
    put_u32(out, uint32_t(layer_paints.size()));
    for (std::size_t i = 0; i < layer_paints.size(); ++i) put_u32(out, 0);
    if (!clips.empty()) {
        put_u8(out, 1);
        put_u32(out, uint32_t(clips.size()));
        // Box offsets count from the start of the clip list: 5 bytes of format and count, then 7
        // per record. The boxes follow at 9 bytes each, so a single clip has its box at 12.
        std::size_t boxes = 5 + 7 * clips.size();
        for (std::size_t i = 0; i < clips.size(); ++i) {
            put_u16(out, clips[i].first), put_u16(out, clips[i].last);
            put_u24(out, uint32_t(boxes + 9 * i));
        }
        for (const Clip& c : clips) {
            put_u8(out, 1);
            put_i16(out, c.x_min), put_i16(out, c.y_min), put_i16(out, c.x_max),
                put_i16(out, c.y_max);
        }
    }
    // The paints go last, after all lists and clip boxes. The extra 2 skips the glyph id of the
    // record, and the offset is relative to the base list, not to the table.
    for (std::size_t i = 0; i < bases.size(); ++i)
        set_u32(out, base_list + 4 + 6 * i + 2, uint32_t(emit(*bases[i].second, out) - base_list));
    // Layer offsets are relative to the layer list, and these records have no glyph id to skip.
    for (std::size_t i = 0; i < layer_paints.size(); ++i)
        set_u32(out, layer_list + 4 + 4 * i, uint32_t(emit(*layer_paints[i], out) - layer_list));
    return out;
}

// A version-0 COLR table: one base glyph painted with (glyph, palette) layers.
Blob colr_v0(uint16_t base, std::vector<std::pair<uint16_t, uint16_t>> layer_records) {
    Blob out;
    put_u16(out, 0);
    put_u16(out, 1);
    // The 14-byte header is followed by the one 6-byte base record, so the layer records begin at
    // 20.
    put_u32(out, 14);
    put_u32(out, 20);
    put_u16(out, uint16_t(layer_records.size()));
    // The base record holds the glyph, the index of its first layer and the number of layers.
    put_u16(out, base), put_u16(out, 0), put_u16(out, uint16_t(layer_records.size()));
    for (auto [g, p] : layer_records) put_u16(out, g), put_u16(out, p);
    return out;
}

struct Rgba {
    uint8_t r, g, b, a;
};
Blob cpal(std::vector<Rgba> colors) {
    Blob out;
    put_u16(out, 0);
    put_u16(out, uint16_t(colors.size()));
    put_u16(out, 1);
    put_u16(out, uint16_t(colors.size()));
    // The colours start after 12 bytes of header and the 2-byte index of the single palette's
    // first colour.
    put_u32(out, 14);
    put_u16(out, 0);
    // CPAL stores each colour as blue, green, red, alpha.
    for (Rgba c : colors) out.insert(out.end(), {c.b, c.g, c.r, c.a});
    return out;
}

// Entry 0 is half transparent: its alpha of 128 appears in the documents as 128 / 255 = 0.5019608.
const std::vector<Rgba> kPalette = {{255, 0, 0, 128}, {0, 0, 255, 255}, {0, 128, 0, 255}};

// Looks the glyph up in the unmodified font, which is loaded once and kept. A character the font
// lacks makes value() throw.
uint16_t gid(char32_t c) {
    static Font plain = load(dejavu_sans());
    return plain.parsed_face().glyph_index(c).value();
}

// Renders one glyph from a font with the given COLR table. The COLR entry replaces any in `more`,
// while emplace leaves a CPAL the caller supplied in place.
std::optional<std::string> svg(const Blob& colr, uint16_t glyph,
                               std::map<std::string, std::optional<Blob>> more = {}) {
    more["COLR"] = colr;
    more.emplace("CPAL", cpal(kPalette));
    return colr_glyph_to_svg(load(with_tables(more)), glyph);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Counts overlapping matches too, since each search resumes one character after the last match.
int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(ColrSvg, LayeredGlyphDocument) {
    Blob head = table_of("head");
    // Bytes 36 to 42 of the head table hold the font-wide bounding box. It sizes the document, not
    // the box of the glyph being painted.
    const int x_min = int16_t(get_u16(head, 36)), y_min = int16_t(get_u16(head, 38));
    const int x_max = int16_t(get_u16(head, 40)), y_max = int16_t(get_u16(head, 42));
    // Palette index 0xFFFF stands for the text colour and is not looked up in CPAL.
    auto doc = svg(colr_v0(gid(U'A'), {{gid(U'-'), 0}, {gid(U'o'), 0xFFFF}}), gid(U'A'));
    ASSERT_TRUE(doc);
    auto l = lines(*doc);
    ASSERT_EQ(l.size(), 6u) << *doc;
    const int w = x_max - x_min, h = y_max - y_min;
    EXPECT_EQ(l[0], fmt::format("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"{}\" "
                                "height=\"{}\" viewBox=\"0 0 {} {}\">",
                                w, h, w, h));
    // The right-hand matrix applies first: it moves the top left corner of the box to the origin,
    // then the other flips y. So y_max lands at 0 and y_min at h, as the viewBox expects.
    EXPECT_EQ(l[1], fmt::format("    <g transform=\"matrix(1 0 0 -1 0 0) matrix(1 0 0 1 {} {})\">",
                                -x_min, -y_max));
    // The hyphen is one closed rectangle; the text colour is opaque black.
    EXPECT_EQ(l[2],
              "        <path fill=\"rgb(255, 0, 0)\" fill-opacity=\"0.5019608\" "
              "d=\"M 100 643 L 639 643 L 639 479 L 100 479 L 100 643 Z\"/>");
    EXPECT_TRUE(l[3].starts_with("        <path fill=\"rgb(0, 0, 0)\" fill-opacity=\"1\" d=\"M "));
    EXPECT_TRUE(l[3].ends_with(" Z\"/>"));
    EXPECT_EQ(count(l[3], "Z"), 2);  // "o" has two contours
    EXPECT_EQ(l[4], "    </g>");
    EXPECT_EQ(l[5], "</svg>");

    // A glyph without a colour definition, a face without COLR.
    EXPECT_FALSE(svg(colr_v0(gid(U'A'), {{gid(U'-'), 0}}), gid(U'B')));
    EXPECT_FALSE(colr_glyph_to_svg(load(dejavu_sans()), gid(U'A')));
    // A colour outside the palette cannot be painted.
    EXPECT_FALSE(svg(colr_v0(gid(U'A'), {{gid(U'-'), 7}}), gid(U'A')));
}

TEST(ColrSvg, BoundingBoxTranslationAndSize) {
    Blob colr = colr_v0(gid(U'A'), {{gid(U'-'), 1}});
    Blob zero_min = patched(table_of("head"), {{36, 0}});
    auto doc = svg(colr, gid(U'A'), {{"head", zero_min}});
    ASSERT_TRUE(doc);
    // With x_min at 0 the negated shift is printed as "-0", which shows a floating-point negation;
    // an integer one would give "0".
    EXPECT_NE(doc->find("matrix(1 0 0 -1 0 0) matrix(1 0 0 1 -0 "), std::string::npos) << *doc;

    // Wide boxes do not wrap around 16 bits.
    Blob wide = patched(table_of("head"), {{36, uint16_t(-30000)}, {40, 30000}});
    // The width is 30000 + 30000 = 60000, which a signed 16-bit number would turn into -5536.
    doc = svg(colr, gid(U'A'), {{"head", wide}});
    ASSERT_TRUE(doc);
    EXPECT_NE(doc->find("width=\"60000\""), std::string::npos) << *doc;
    EXPECT_NE(doc->find("viewBox=\"0 0 60000 "), std::string::npos);
}

TEST(ColrSvg, GradientsClipsAndIds) {
    const uint16_t base = gid(U'A');
    Paint lin = glyph(gid(U'-'), linear(0, 0, 100, 0, color_line({{0, 0}, {1, 1, 0.5}}, 1)));
    Paint rad = glyph(gid(U'o'), radial(10, 20, 5, 30, 40, 50, color_line({{0.25, 2}}, 2)));
    // A glyph over a paint that is not a fill clips what it paints.
    Paint clipped = glyph(gid(U'-'), translate(100, -50, solid(1)));
    // The three layers are painted in list order inside the clip box, so the document shows them
    // as linear gradient, radial gradient and clipped solid.
    Blob colr =
        colr_v1({{base, layers(3, 0)}}, {lin, rad, clipped}, {{base, base, -10, -20, 30, 40}});
    auto doc = svg(colr, base);
    ASSERT_TRUE(doc);
    auto l = lines(*doc);
    ASSERT_GE(l.size(), 20u) << *doc;
    // The clip box comes first and closes last.
    EXPECT_EQ(l[2], "        <clipPath id=\"cp1\">");
    EXPECT_EQ(l[3], "            <path d=\"M -10 -20 L 30 -20 L 30 40 L -10 40 Z\"/>");
    EXPECT_EQ(l[4], "        </clipPath>");
    EXPECT_EQ(l[5], "        <g clip-path=\"url(#cp1)\">");
    // Gradients of both kinds share one counter, which is why the radial one below is rg2. Clip
    // paths count separately, as cp1 and cp2.
    EXPECT_EQ(l[6],
              "            <linearGradient id=\"lg1\" x1=\"0\" y1=\"0\" x2=\"100\" y2=\"0\" "
              "gradientUnits=\"userSpaceOnUse\" spreadMethod=\"repeat\">");
    EXPECT_EQ(l[7],
              "                <stop offset=\"0\" stop-color=\"rgb(255, 0, 0)\" "
              "stop-opacity=\"0.5019608\"/>");
    // Palette entry 1 is opaque, so this opacity comes from the stop's own alpha of 0.5. It prints
    // as 128 / 255, the same as the half-transparent entry at the first stop.
    EXPECT_EQ(l[8],
              "                <stop offset=\"1\" stop-color=\"rgb(0, 0, 255)\" "
              "stop-opacity=\"0.5019608\"/>");
    EXPECT_EQ(l[9], "            </linearGradient>");
    EXPECT_EQ(l[10],
              "            <path fill=\"url(#lg1)\" d=\"M 100 643 L 639 643 L 639 479 L 100 "
              "479 L 100 643 Z\"/>");
    // The first circle becomes the focal point and radius (fx, fy, fr), the second the outer
    // circle (cx, cy, r).
    EXPECT_EQ(l[11],
              "            <radialGradient id=\"rg2\" cx=\"30\" cy=\"40\" r=\"50\" fr=\"5\" "
              "fx=\"10\" fy=\"20\" gradientUnits=\"userSpaceOnUse\" spreadMethod=\"reflect\">");
    EXPECT_EQ(l[12],
              "                <stop offset=\"0.25\" stop-color=\"rgb(0, 128, 0)\" "
              "stop-opacity=\"1\"/>");
    EXPECT_EQ(l[13], "            </radialGradient>");
    EXPECT_TRUE(l[14].starts_with("            <path fill=\"url(#rg2)\" d=\"M "));
    EXPECT_EQ(l[15], "            <clipPath id=\"cp2\">");
    EXPECT_EQ(l[16],
              "                <path d=\"M 100 643 L 639 643 L 639 479 L 100 479 L 100 643 Z\"/>");
    EXPECT_EQ(l[17], "            </clipPath>");
    EXPECT_EQ(l[18], "            <g clip-path=\"url(#cp2)\">");
    // The translated solid fills the last outline, drawn before the
    // translation: its path carries no transform of its own.
    EXPECT_EQ(l[19],
              "                <path fill=\"rgb(0, 0, 255)\" fill-opacity=\"1\" d=\"M 100 "
              "643 L 639 643 L 639 479 L 100 479 L 100 643 Z\"/>");
    EXPECT_EQ(l[20], "            </g>");
    EXPECT_EQ(l[21], "        </g>");
}

TEST(ColrSvg, TransformsReachPathsAndGradients) {
    const uint16_t base = gid(U'A');
    // Outlined under a translation: the path carries it.
    Paint moved = translate(100, -50, glyph(gid(U'-'), solid(1)));
    // Outlined before a scale: the gradient carries the scale.
    Paint scaled = glyph(gid(U'-'), scale(1.5, 0.5, linear(0, 0, 10, 0, color_line({{0, 1}}))));
    auto doc = svg(colr_v1({{base, layers(2, 0)}}, {moved, scaled}), base);
    ASSERT_TRUE(doc);
    EXPECT_NE(doc->find("<path fill=\"rgb(0, 0, 255)\" fill-opacity=\"1\" "
                        "transform=\"matrix(1 0 0 1 100 -50)\" d=\"M 100 643"),
              std::string::npos)
        << *doc;
    EXPECT_NE(doc->find("spreadMethod=\"pad\" gradientTransform=\"matrix(1.5 0 0 0.5 0 0)\">"),
              std::string::npos)
        << *doc;
    // The gradient's own path is outlined untransformed.
    EXPECT_NE(doc->find("<path fill=\"url(#lg1)\" d=\"M 100 643"), std::string::npos);
}

TEST(ColrSvg, SweepsAndCompositeModes) {
    const uint16_t base = gid(U'A');
    Paint swept = glyph(gid(U'o'), sweep(color_line({{0, 0}})));
    Paint filled = glyph(gid(U'-'), solid(2));
    auto doc = svg(colr_v1({{base, layers(2, 0)}}, {swept, filled}), base);
    ASSERT_TRUE(doc);
    // The sweep layer leaves nothing behind, neither a path nor a gradient, while the layer after
    // it is still painted.
    EXPECT_EQ(count(*doc, "<path"), 1) << *doc;
    EXPECT_EQ(count(*doc, "Gradient"), 0);
    EXPECT_NE(doc->find("rgb(0, 128, 0)"), std::string::npos);

    // Blending modes keep their names. Mode 12 has none here and comes out as normal, like mode 3.
    for (auto [mode, name] : {std::pair<uint8_t, const char*>{3, "normal"},
                              {23, "multiply"},
                              {13, "screen"},
                              {27, "luminosity"},
                              {12, "normal"}}) {
        Paint mixed = composite(glyph(gid(U'o'), solid(1)), mode, glyph(gid(U'-'), solid(0)));
        auto d = svg(colr_v1({{base, mixed}}), base);
        ASSERT_TRUE(d);
        auto l = lines(*d);
        // Ten lines: the svg and outer group pairs, two nested blend groups and one path for each
        // side.
        ASSERT_EQ(l.size(), 10u) << *d;
        // Backdrop first, in a source-over layer; then the source in its mode.
        EXPECT_EQ(l[2], "        <g style=\"mix-blend-mode: normal; isolation: isolate\">");
        EXPECT_TRUE(l[3].find("rgb(255, 0, 0)") != std::string::npos);
        EXPECT_EQ(l[4], fmt::format("            <g style=\"mix-blend-mode: {}; isolation: "
                                    "isolate\">",
                                    name));
        EXPECT_TRUE(l[5].find("rgb(0, 0, 255)") != std::string::npos);
        EXPECT_EQ(l[6], "            </g>");
        EXPECT_EQ(l[7], "        </g>");
    }
}

TEST(ColrSvg, CyclesAndDeepGraphsAreNotPainted) {
    const uint16_t a = gid(U'A'), b = gid(U'B');
    // A glyph that reaches itself, directly or through another, yields no document at all rather
    // than a partial one.
    EXPECT_FALSE(svg(colr_v1({{a, colr_glyph(a)}}), a));
    EXPECT_FALSE(svg(colr_v1({{a, colr_glyph(b)}, {b, colr_glyph(a)}}), a));
    // Reusing another colour glyph is fine, and so is reusing it twice.
    Paint reused = composite(colr_glyph(b), 3, colr_glyph(b));
    EXPECT_TRUE(svg(colr_v1({{a, reused}, {b, glyph(gid(U'-'), solid(0))}}), a));

    // Wraps a filled glyph in `depth` translations of one unit each, so the shifts must add up:
    // ten of them give a single matrix with 10. The accepted nesting depth lies between the two
    // chains tried here.
    auto chain = [&](int depth) {
        Paint p = glyph(gid(U'-'), solid(0));
        for (int i = 0; i < depth; ++i) p = translate(1, 0, p);
        return colr_v1({{a, p}});
    };
    auto shallow = svg(chain(10), a);
    ASSERT_TRUE(shallow);
    EXPECT_NE(shallow->find("transform=\"matrix(1 0 0 1 10 0)\""), std::string::npos);
    EXPECT_FALSE(svg(chain(70), a));
}

TEST(ColrSvg, CutTablesAreReadWithinTheirBounds) {
    const uint16_t base = gid(U'A');
    Paint lin = glyph(gid(U'-'), linear(0, 0, 100, 0, color_line({{0, 0}, {1, 1}})));
    // The second layer reaches `lin` again through a scale. As emit writes shared nodes anew, its
    // bytes occur twice and cuts can fall in either copy.
    Paint mixed = composite(glyph(gid(U'o'), radial(1, 2, 3, 4, 5, 6, color_line({{0, 2}}))), 23,
                            scale(1.5, 0.5, lin));
    Blob full = colr_v1({{base, layers(2, 0)}}, {lin, mixed}, {{base, base, 0, 0, 10, 10}});
    // The full table has to paint first, or the cuts below would exercise nothing but early
    // refusals.
    ASSERT_TRUE(svg(full, base));
    // Whatever a cut table still holds, nothing is read past its end.
    for (std::size_t length = 34; length < full.size(); length += 5) {
        // Cuts start at the complete 34-byte header and grow by 5, so they end inside lists, clip
        // data and paints alike. The result is ignored, because a cut table may or may not still
        // paint; a read past the end shows only as a crash or a memory checker's report.
        Blob cut(full.begin(), full.begin() + std::ptrdiff_t(length));
        (void)svg(cut, base);
    }
}

TEST(XmlWriter, NestingEscapingAndNumbers) {
    XmlWriter w;
    w.start_element("a");
    // Attributes go in before the first child is started, while the start tag is still open.
    w.write_attribute("t", "x<y & \"z\">");
    w.start_element("b");
    w.start_element("c");
    w.end_element();
    w.end_element();
    w.start_element("d");
    // Elements "d" and "a" are still open here and end_document closes both. Elements without
    // content are written as a single self-closing tag, and the text ends without a line break.
    EXPECT_EQ(w.end_document(),
              "<a t=\"x&lt;y &amp; &quot;z&quot;&gt;\">\n    <b>\n        <c/>\n    </b>\n    "
              "<d/>\n</a>");
}

}  // namespace
}  // namespace quorel
