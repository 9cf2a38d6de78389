// Which axes a math font stretches a glyph along.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "font_support.hpp"
#include "quorel/text/font/face_description.hpp"
#include "quorel/text/font/math_variants.hpp"
#include "quorel/text/font/parsed_face.hpp"

namespace quorel {
namespace {

std::optional<Font> font_at(const char* path) {
    std::ifstream in(path, std::ios::binary);
    font_test::Blob blob((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return load_font_face(font_test::bytes(blob), 0);
}

GlyphConstructionAxes axes_of(const Font& font, char32_t c) {
    auto glyph = font.parsed_face().glyph_index(c);
    EXPECT_TRUE(glyph.has_value());
    return math_glyph_constructions(font, glyph.value_or(0));
}

TEST(MathVariants, AxesOfAMathFontsGlyphs) {
    auto latin = font_at("/usr/share/texmf/fonts/opentype/public/lm-math/latinmodern-math.otf");
    ASSERT_TRUE(latin);
    EXPECT_EQ(axes_of(*latin, U'('), (GlyphConstructionAxes{false, true}));
    EXPECT_EQ(axes_of(*latin, U'\u23DE'), (GlyphConstructionAxes{true, false}));
    EXPECT_EQ(axes_of(*latin, U'a'), (GlyphConstructionAxes{false, false}));

    // DejaVu Sans Mono has no MATH table (DejaVu Sans has one, with a
    // vertical construction for the parenthesis).
    auto mono = font_at("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    ASSERT_TRUE(mono);
    EXPECT_EQ(axes_of(*mono, U'('), (GlyphConstructionAxes{false, false}));
}

TEST(MathVariants, DamagedTablesAnswerFalse) {
    auto latin = font_at("/usr/share/texmf/fonts/opentype/public/lm-math/latinmodern-math.otf");
    ASSERT_TRUE(latin);
    auto math = latin->parsed_face().table(font_tag("MATH"));
    ASSERT_TRUE(math);
    uint16_t paren = *latin->parsed_face().glyph_index(U'(');
    EXPECT_EQ(math_table_glyph_constructions(*math, paren), (GlyphConstructionAxes{false, true}));
    // Every cut of the table reads inside its bytes; cut before the
    // construction the answer is false.
    for (std::size_t length = 0; length < math->size(); length += 97)
        math_table_glyph_constructions(math->first(length), paren);
    std::size_t variants = std::size_t((*math)[8]) << 8 | (*math)[9];
    EXPECT_EQ(math_table_glyph_constructions(math->first(variants + 12), paren),
              GlyphConstructionAxes{});
    EXPECT_EQ(math_table_glyph_constructions({}, paren), GlyphConstructionAxes{});
}

}  // namespace
}  // namespace quorel
