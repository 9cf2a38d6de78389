// Colour fonts built at test time from DejaVu Sans with added tables, and a
// font whose outlines cannot be subset.
#include <gtest/gtest.h>

#include "pdf_syntax.hpp"
#include "support.hpp"

namespace pdfw {
namespace {

using test::be;
using test::be32;
using test::run;

struct Written {
    test::TempDir dir;
    std::string file;
};

std::expected<std::vector<std::uint8_t>, Error> draw_text(const Font& font, const std::string& text,
                                                          Settings settings) {
    Document doc(std::move(settings));
    Page p = doc.start_page({{200, 100}, std::nullopt});
    auto glyphs = test::shape(font, text, 40);
    p.surface().draw_glyphs({20, 60}, glyphs, font, text, 40, Fill{}, std::nullopt);
    std::move(p).finish();
    return std::move(doc).finish();
}

void expect_clean(const std::string& file) {
    int rc = 0;
    std::string out = run("qpdf --check " + file, &rc);
    EXPECT_EQ(rc, 0) << out;
    out = run("mutool draw -q -o /dev/null " + file, &rc);
    EXPECT_EQ(rc, 0) << out;
}

bool red(std::array<int, 3> c) {
    return c[0] > 180 && c[1] < 80 && c[2] < 80;
}
bool blue(std::array<int, 3> c) {
    return c[2] > 180 && c[0] < 80 && c[1] < 80;
}
bool dark(std::array<int, 3> c) {
    return c[0] < 100 && c[1] < 100 && c[2] < 100;
}

// Colour layers: "H" is painted as a red H under a blue hyphen.
TEST(ColourFonts, LayeredGlyphsArePaintedInTheirPaletteColours) {
    Font base = test::font();
    std::uint16_t h = test::glyph_of(base, 'H'), hyphen = test::glyph_of(base, '-');
    std::string colr =
        be({0, 1}) + be32(14) + be32(20) + be({2}) + be({h, 0, 2}) + be({h, 0, hyphen, 1});
    // Colour records are blue, green, red, alpha.
    std::string cpal =
        be({0, 2, 1, 2}) + be32(14) + be({0}) + std::string("\x00\x00\xFF\xFF\xFF\x00\x00\xFF", 8);
    auto font = Font::from_bytes(
        test::with_tables(test::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                          {{"COLR", colr}, {"CPAL", cpal}}));
    ASSERT_TRUE(font.has_value()) << font.error();
    EXPECT_TRUE(font->has_color_glyphs());
    auto bytes = draw_text(*font, "H", {});
    ASSERT_TRUE(bytes.has_value());
    test::TempDir dir;
    std::string file = dir.write("colr.pdf", *bytes);
    expect_clean(file);
    EXPECT_NE(run("pdffonts " + file).find("Type 3"), std::string::npos);
    EXPECT_NE(run("pdftotext " + file + " -").find("H"), std::string::npos);
    auto page = test::render(file);
    ASSERT_GT(page.width, 0);
    EXPECT_GT(page.count([](int r, int g, int b) { return red({r, g, b}); }), 20);
    EXPECT_GT(page.count([](int r, int g, int b) { return blue({r, g, b}); }), 5);
}

// An SVG table with one document per glyph: A plain, B gzip-compressed, C a
// document the drawer refuses, D a broken gzip stream.
SharedBytes svg_font(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    auto doc = [](std::uint16_t g) {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect id=\"glyph" + std::to_string(g) +
               "\"/></svg>";
    };
    std::vector<std::pair<std::uint16_t, std::string>> docs = {
        {a, doc(a)},
        {b, test::gzip(doc(b))},
        {c, "<svg/>"},
        {d, std::string("\x1F\x8B\x08\x00garbage", 11)}};
    std::sort(docs.begin(), docs.end());
    std::string list = be({static_cast<std::uint16_t>(docs.size())}), bodies;
    std::uint32_t offset = 2 + 12 * static_cast<std::uint32_t>(docs.size());
    for (const auto& [g, body] : docs) {
        list += be({g, g}) + be32(offset + static_cast<std::uint32_t>(bodies.size())) +
                be32(static_cast<std::uint32_t>(body.size()));
        bodies += body;
    }
    std::string svg = be({0}) + be32(10) + be32(0) + list + bodies;
    return test::with_tables(test::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                             {{"SVG ", svg}});
}

// A compressed SVG glyph document unpacks only up to the cap; beyond it the
// writer stops instead of holding whatever the stream expands to.
TEST(ColourFonts, GzipUnpacksWithinItsCap) {
    const std::string plain(100000, 'x');
    const std::string packed = test::gzip(plain);
    bool too_large = false;
    EXPECT_EQ(detail::gunzip(packed, plain.size(), &too_large), plain);
    EXPECT_FALSE(too_large);
    EXPECT_FALSE(detail::gunzip(packed, plain.size() - 1, &too_large).has_value());
    EXPECT_TRUE(too_large);
    too_large = false;
    EXPECT_FALSE(detail::gunzip(std::string("\x1F\x8B\x08\x00garbage", 11), 1000, &too_large));
    EXPECT_FALSE(too_large);
    EXPECT_GE(kMaxFontBytes, std::size_t{64} << 20);
}

TEST(ColourFonts, SvgGlyphsAreDrawnByTheCallersDrawer) {
    Font dejavu = test::font();
    std::uint16_t a = test::glyph_of(dejavu, 'A'), b = test::glyph_of(dejavu, 'B'),
                  c = test::glyph_of(dejavu, 'C'), d = test::glyph_of(dejavu, 'D');
    auto font = Font::from_bytes(svg_font(a, b, c, d));
    ASSERT_TRUE(font.has_value()) << font.error();
    EXPECT_TRUE(font->has_color_glyphs());

    std::map<std::uint16_t, std::string> seen;
    Settings settings;
    settings.svg_glyphs = [&](Surface& s, std::string_view document, std::uint16_t glyph) {
        seen[glyph] = document;
        if (document.find("id=\"glyph" + std::to_string(glyph) + "\"") == std::string_view::npos)
            return false;
        // A square above the baseline, in font units with y down.
        PathBuilder square;
        square.push_rect(Rect{100, -1400, 1300, -200});
        s.draw_path(*std::move(square).finish(), Fill{Color::rgb(255, 0, 0)}, std::nullopt);
        return true;
    };
    auto bytes = draw_text(*font, "ABCD", settings);
    ASSERT_TRUE(bytes.has_value());
    test::TempDir dir;
    std::string file = dir.write("svg.pdf", *bytes);
    expect_clean(file);

    // The compressed document arrives decompressed; the broken one never arrives.
    EXPECT_NE(seen[a].find("glyph" + std::to_string(a)), std::string::npos);
    EXPECT_NE(seen[b].find("glyph" + std::to_string(b)), std::string::npos);
    EXPECT_TRUE(seen.contains(c));
    EXPECT_FALSE(seen.contains(d));
    EXPECT_NE(run("pdffonts " + file).find("Type 3"), std::string::npos);
    EXPECT_NE(run("pdftotext " + file + " -").find("ABCD"), std::string::npos);

    // 1400 units of a 2048-unit em at 40 pt: the square of A spans about
    // x 22–45 and y 33–56 on the page; drawn upside down it would sit below
    // the baseline at y 60.
    auto page = test::render(file);
    ASSERT_GT(page.width, 0);
    EXPECT_TRUE(red(page.at(30, 45)));
    EXPECT_FALSE(red(page.at(30, 70)));
    // C and D fall back to their black outlines.
    auto glyphs = test::shape(*font, "ABCD", 40);
    float x = 20 + glyphs[0].x_advance + glyphs[1].x_advance;
    int outline = 0;
    for (int px = int(x); px < int(x + glyphs[2].x_advance + glyphs[3].x_advance); ++px)
        for (int py = 30; py < 60; ++py) outline += dark(page.at(px, py));
    EXPECT_GT(outline, 50);
}

// Text inside an SVG glyph may use a glyph of the same colour font that the
// page itself never uses: the font is written with it.
TEST(ColourFonts, GlyphsUsedInsideSvgGlyphsAreWritten) {
    Font dejavu = test::font();
    std::uint16_t a = test::glyph_of(dejavu, 'A'), b = test::glyph_of(dejavu, 'B'),
                  c = test::glyph_of(dejavu, 'C'), d = test::glyph_of(dejavu, 'D'),
                  e = test::glyph_of(dejavu, 'E');
    auto font = Font::from_bytes(svg_font(a, b, c, d));
    ASSERT_TRUE(font.has_value()) << font.error();
    Settings settings;
    Font inner = *font;
    settings.svg_glyphs = [&](Surface& s, std::string_view, std::uint16_t glyph) {
        if (glyph != a) return false;
        auto glyphs = test::shape(inner, "E", 1000);
        s.draw_glyphs({0, -200}, glyphs, inner, "E", 1000, Fill{}, std::nullopt);
        return true;
    };
    auto bytes = draw_text(*font, "A", settings);
    ASSERT_TRUE(bytes.has_value());
    test::TempDir dir;
    std::string file = dir.write("nested.pdf", *bytes);
    expect_clean(file);
    std::string objects = run("qpdf --qdf --object-streams=disable " + file + " -");
    EXPECT_NE(objects.find("/g" + std::to_string(a) + " "), std::string::npos);
    EXPECT_NE(objects.find("/g" + std::to_string(e) + " "), std::string::npos);
}

TEST(ColourFonts, SvgTableWithoutDrawerKeepsTheOutlineFont) {
    Font dejavu = test::font();
    auto font =
        Font::from_bytes(svg_font(test::glyph_of(dejavu, 'A'), test::glyph_of(dejavu, 'B'),
                                  test::glyph_of(dejavu, 'C'), test::glyph_of(dejavu, 'D')));
    ASSERT_TRUE(font.has_value());
    auto bytes = draw_text(*font, "AB", {});
    ASSERT_TRUE(bytes.has_value());
    test::TempDir dir;
    std::string file = dir.write("plain.pdf", *bytes);
    expect_clean(file);
    std::string fonts = run("pdffonts " + file);
    EXPECT_NE(fonts.find("CID TrueType"), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find("Type 3"), std::string::npos) << fonts;
}

TEST(FontErrors, FontThatCannotBeSubsetFailsWithTheFont) {
    // A readable face whose CFF outlines are zeroed out: it parses, but its
    // outlines cannot be subset.
    SharedBytes file =
        test::read_file("/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf");
    auto good = Font::from_bytes(file);
    ASSERT_TRUE(good.has_value());
    hb_blob_t* cff = hb_face_reference_table(good->data().face, HB_TAG('C', 'F', 'F', ' '));
    std::string zeros(hb_blob_get_length(cff), '\0');
    hb_blob_destroy(cff);
    auto font = Font::from_bytes(test::with_tables(file, {{"CFF ", zeros}}));
    ASSERT_TRUE(font.has_value()) << font.error();
    auto r = draw_text(*font, "Hi", {});
    ASSERT_FALSE(r.has_value());
    const auto* e = std::get_if<errors::FontFailed>(&r.error());
    ASSERT_NE(e, nullptr) << r.error().index();
    EXPECT_EQ(e->font, *font);
    EXPECT_FALSE(e->message.empty());
    EXPECT_TRUE(draw_text(*good, "Hi", {}).has_value());
}

// Subsets are kept from one document to the next by face and glyph set: a
// document showing other glyphs, or the same glyph ids of another face, gets
// a subset of its own, and the same glyphs again the same program.
TEST(FontSubsets, AreKeptByFaceAndGlyphSet) {
    const Font sans = test::font(), serif = test::font("DejaVuSerif.ttf");
    auto program_size = [](const Font& font, const std::string& text) {
        auto r = draw_text(font, text, {});
        EXPECT_TRUE(r.has_value());
        const std::string raw = r ? std::string(r->begin(), r->end()) : "";
        const auto at = raw.find("/Length1 ");
        return at == std::string::npos ? std::string()
                                       : raw.substr(at + 9, raw.find(' ', at + 9) - at - 9);
    };
    const std::string ab = program_size(sans, "AB");
    ASSERT_FALSE(ab.empty());
    EXPECT_NE(program_size(sans, "ABC"), ab);
    EXPECT_NE(program_size(serif, "AB"), ab);
    EXPECT_EQ(program_size(sans, "BA"), ab);
}

}  // namespace
}  // namespace pdfw
