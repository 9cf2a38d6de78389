#include <gtest/gtest.h>

#include "font_support.hpp"
#include "quorel/text/font/face_description.hpp"
#include "quorel/text/font/font.hpp"
#include "quorel/text/font/parsed_face.hpp"

namespace quorel {
namespace {

using namespace font_test;

std::vector<uint32_t> loaded_indices(const Blob& file) {
    std::vector<uint32_t> out;
    FontFacesIter faces = font_faces_iter(bytes(file));
    while (auto font = faces.next()) out.push_back(font->index());
    return out;
}

TEST(FontFaces, CollectionsSkipFacesThatDoNotLoad) {
    const Blob& plain = dejavu_sans();
    EXPECT_EQ(loaded_indices(plain), (std::vector<uint32_t>{0}));
    EXPECT_EQ(loaded_indices(collection({plain, std::nullopt, plain})),
              (std::vector<uint32_t>{0, 2}));

    // Too short for a count: one face, which does not parse.
    Blob short_file{'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(font_faces_iter(bytes(short_file)).face_count(), 1u);
    EXPECT_TRUE(loaded_indices(short_file).empty());

    // A count the file has no room for is capped at the offsets it can hold.
    Blob huge{'t', 't', 'c', 'f', 0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    huge.resize(40, 0);
    EXPECT_EQ(font_faces_iter(bytes(huge)).face_count(), 7u);
    EXPECT_TRUE(loaded_indices(huge).empty());
    EXPECT_EQ(font_file_face_count(collection({plain, plain, plain})), 3u);
}

TEST(FontFaces, LoadingFailsAsNone) {
    EXPECT_FALSE(load_font_face(bytes(Blob{}), 0));
    EXPECT_FALSE(load_font_face(bytes(Blob(100, 7)), 0));
    EXPECT_FALSE(load_font_face(bytes(dejavu_sans()), 1));
    // Bits above 16 would select a named instance of face 0.
    EXPECT_FALSE(load_font_face(bytes(dejavu_sans()), 0x10000));
    // Without a family name the face cannot be described.
    EXPECT_FALSE(load_font_face(bytes(with_tables({{"name", Blob{0, 0, 0, 0, 0, 6}}})), 0));
}

TEST(FontFaces, OneParseServesDescriptionAndMetrics) {
    Font font = load(dejavu_sans());
    auto described = describe_face_data(dejavu_sans(), 0);
    ASSERT_TRUE(described);
    EXPECT_EQ(font.description().family, "DejaVu Sans");
    EXPECT_EQ(font.description().variant, described->variant);
    EXPECT_EQ(font.description().flags, described->flags);
    EXPECT_NE(font.shaping_face(), nullptr);
    EXPECT_EQ(font.metrics().units_per_em, 2048);
}

TEST(FontFaces, IdentityIsDataAndIndex) {
    Font a = load(dejavu_sans());
    Font b = load(dejavu_sans());  // another buffer, same content
    Font copy = a;
    EXPECT_TRUE(same_face(a, copy));
    EXPECT_FALSE(same_face(a, b));
    EXPECT_TRUE(fonts_equal(a, b));
    Blob two = collection({dejavu_sans(), dejavu_sans()});
    EXPECT_FALSE(fonts_equal(load(two, 0), load(two, 1)));
    EXPECT_FALSE(fonts_equal(a, load(with_tables({{"post", std::nullopt}}))));

    auto digest = [](const Font& f) {
        Hasher128 h;
        hash(h, f);
        return h.finish128();
    };
    EXPECT_EQ(digest(a), digest(b));
    EXPECT_NE(digest(load(two, 0)), digest(load(two, 1)));
    Hasher128 expected;
    expected.write_hash(a.data().source->buffer.hash());
    expected.write_u32(0);
    EXPECT_EQ(digest(a), expected.finish128());
}

constexpr double kUnit = 1.0 / 2048;

TEST(FaceMetrics, DejaVuSansAsShipped) {
    // Its OS/2 table is version 1: no cap height or x-height of its own.
    ASSERT_EQ(get_u16(table_of("OS/2"), 0), 1);
    const FaceMetrics m = load(dejavu_sans()).metrics();
    EXPECT_DOUBLE_EQ(m.ascender, 1556 * kUnit);
    EXPECT_DOUBLE_EQ(m.descender, -492 * kUnit);
    EXPECT_DOUBLE_EQ(m.cap_height, 1556 * kUnit);
    EXPECT_DOUBLE_EQ(m.x_height, 1556 * kUnit);
    EXPECT_DOUBLE_EQ(m.underline.position, -40 * kUnit);
    EXPECT_DOUBLE_EQ(m.underline.thickness, 90 * kUnit);
    EXPECT_DOUBLE_EQ(m.strikethrough.position, 530 * kUnit);
    EXPECT_DOUBLE_EQ(m.strikethrough.thickness, 102 * kUnit);
    EXPECT_DOUBLE_EQ(m.overline.position, 1556 * kUnit + 0.1);
    EXPECT_DOUBLE_EQ(m.overline.thickness, 90 * kUnit);
    ASSERT_TRUE(m.subscript && m.superscript);
    EXPECT_DOUBLE_EQ(m.subscript->vertical_offset, -286 * kUnit);
    EXPECT_DOUBLE_EQ(m.superscript->vertical_offset, 983 * kUnit);
}

TEST(FaceMetrics, FallbacksWithoutOs2OrPost) {
    Blob hhea = table_of("hhea");
    const int16_t hhea_ascender = int16_t(get_u16(hhea, 4));
    const FaceMetrics m =
        load(with_tables({{"OS/2", std::nullopt}, {"post", std::nullopt}})).metrics();
    EXPECT_DOUBLE_EQ(m.ascender, hhea_ascender * kUnit);
    EXPECT_DOUBLE_EQ(m.descender, int16_t(get_u16(hhea, 6)) * kUnit);
    EXPECT_DOUBLE_EQ(m.cap_height, m.ascender);
    EXPECT_DOUBLE_EQ(m.x_height, m.ascender);
    EXPECT_DOUBLE_EQ(m.strikethrough.position, 0.25);
    EXPECT_DOUBLE_EQ(m.strikethrough.thickness, 0.06);
    EXPECT_DOUBLE_EQ(m.underline.position, -0.2);
    EXPECT_DOUBLE_EQ(m.underline.thickness, 0.06);
    EXPECT_DOUBLE_EQ(m.overline.position, m.cap_height + 0.1);
    EXPECT_DOUBLE_EQ(m.overline.thickness, 0.06);
    EXPECT_FALSE(m.subscript);
    EXPECT_FALSE(m.superscript);

    // Without OS/2 but with post: the strike-out takes post's thickness.
    const FaceMetrics p = load(with_tables({{"OS/2", std::nullopt}})).metrics();
    EXPECT_DOUBLE_EQ(p.strikethrough.position, 0.25);
    EXPECT_DOUBLE_EQ(p.strikethrough.thickness, 90 * kUnit);
    EXPECT_DOUBLE_EQ(p.underline.position, -40 * kUnit);
}

TEST(FaceMetrics, Os2WithoutPost) {
    const FaceMetrics m = load(with_tables({{"post", std::nullopt}})).metrics();
    EXPECT_DOUBLE_EQ(m.underline.position, -0.2);
    EXPECT_DOUBLE_EQ(m.underline.thickness, 102 * kUnit);
    EXPECT_DOUBLE_EQ(m.overline.thickness, 102 * kUnit);
}

TEST(FaceMetrics, Os2VersionTwoHeightsAndZeroStrikeout) {
    // Version 2 with an x-height of its own and a cap height of 0 (missing);
    // a strike-out of 0 is taken as stored.
    Blob os2 = patched(table_of("OS/2"), {{0, 2}, {86, 1120}, {88, 0}, {26, 0}, {28, 0}});
    os2.resize(96, 0);
    const FaceMetrics m = load(with_tables({{"OS/2", os2}})).metrics();
    EXPECT_DOUBLE_EQ(m.x_height, 1120 * kUnit);
    EXPECT_DOUBLE_EQ(m.cap_height, 1556 * kUnit);
    EXPECT_DOUBLE_EQ(m.strikethrough.position, 0);
    EXPECT_DOUBLE_EQ(m.strikethrough.thickness, 0);

    // A short OS/2 table reads 0 past its end (the typographic ascender).
    Blob short_os2 = table_of("OS/2");
    short_os2.resize(40);
    const FaceMetrics s = load(with_tables({{"OS/2", short_os2}})).metrics();
    EXPECT_DOUBLE_EQ(s.ascender, 0);
    EXPECT_DOUBLE_EQ(s.strikethrough.thickness, 102 * kUnit);
}

TEST(FontGlyphs, AdvancesAndBounds) {
    Font font = load(dejavu_sans());
    const ParsedFace& face = font.parsed_face();
    auto space = face.glyph_index(U' ');
    auto letter = face.glyph_index(U'H');
    ASSERT_TRUE(space && letter);
    // The edge tests (which cannot see the parsed face) use these ids.
    EXPECT_EQ(*space, 3);
    EXPECT_EQ(face.glyph_index(U'g'), 74);
    EXPECT_DOUBLE_EQ(font_advance(font, *space).value_or(-1), 651 * kUnit);
    EXPECT_FALSE(font_advance(font, uint16_t(face.glyph_count())));
    EXPECT_FALSE(font_advance(font, 0xFFFF));
    EXPECT_FALSE(font_glyph_bounds(font, *space));
    auto box = font_glyph_bounds(font, *letter);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->y_min, 0);
    EXPECT_EQ(box->y_max, 1493);
    // Glyphs past the last full metric share its advance; a table cut short
    // has no advance for what lies past its end.
    Blob hhea = table_of("hhea");
    auto short_metrics = load(with_tables({{"hhea", patched(hhea, {{34, 4}})}}));
    EXPECT_EQ(font_advance(short_metrics, 100), font_advance(short_metrics, 3));
    Blob hmtx = table_of("hmtx");
    hmtx.resize(4 * 3 + 1);
    auto cut = load_font_face(bytes(with_tables({{"hmtx", hmtx}})), 0);
    if (cut) {  // FreeType may refuse such a face outright
        EXPECT_TRUE(font_advance(*cut, 2));
        EXPECT_FALSE(font_advance(*cut, 3));
    }
}

}  // namespace
}  // namespace quorel
