// Fuzz target for the font loader: any bytes give the faces that parse, and
// every question layout and export ask of a face (description, metrics, math
// constants, advances, bounds, outlines, colour glyphs) is answered without a
// crash, however the tables lie about their sizes and offsets.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "quorel/foundations/hash.hpp"
#include "quorel/text/font/color/colr_svg.hpp"
#include "quorel/text/font/font.hpp"
#include "quorel/text/font/math_constants.hpp"
#include "quorel/text/font/parsed_face.hpp"

namespace {

// Counts what an outline sends, so that nothing of it is optimised away.
class CountingSink final : public quorel::OutlineSink {
  public:
    std::size_t calls = 0;
    void move_to(float, float) override { ++calls; }
    void line_to(float, float) override { ++calls; }
    void quad_to(float, float, float, float) override { ++calls; }
    void curve_to(float, float, float, float, float, float) override { ++calls; }
    void close() override { ++calls; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorel::Bytes bytes = quorel::bytes_from_vector(std::vector<uint8_t>(data, data + size));
    (void)quorel::font_file_face_count(quorel::bytes_data(bytes));
    quorel::FontFacesIter faces(bytes);
    // A collection may claim many faces; a few show what each one does.
    for (int seen = 0; seen < 4; ++seen) {
        auto font = faces.next();
        if (!font) break;
        (void)font->description();
        (void)font->metrics();
        (void)quorel::math_constants(*font);
        const quorel::ParsedFace& face = font->parsed_face();
        uint32_t glyphs = std::min<uint32_t>(face.glyph_count(), 64);
        CountingSink sink;
        for (uint32_t g = 0; g < glyphs; ++g) {
            auto glyph = static_cast<uint16_t>(g);
            (void)quorel::font_advance(*font, glyph);
            (void)quorel::font_glyph_bounds(*font, glyph);
            face.outline_glyph(glyph, sink);
            (void)quorel::colr_glyph_to_svg(*font, glyph);
        }
        for (char32_t c : {U'A', U'a', U' ', U'\u00e9', U'\u2211', U'\U0001F600'})
            (void)face.glyph_index(c);
    }
    return 0;
}
