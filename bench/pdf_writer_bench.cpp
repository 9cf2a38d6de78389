// Writes a 100-page text document with two embedded fonts.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "pdfw/document.hpp"

namespace {

// Reads the whole font file and parses it. The DejaVu fonts have to be installed in this directory
// for the benchmark to run.
pdfw::Font load(const char* file) {
    std::ifstream in(std::string("/usr/share/fonts/truetype/dejavu/") + file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    return *pdfw::Font::from_bytes(pdfw::SharedBytes::copy_of(bytes));
}

// One line of text, shaped once; every page draws the same lines.
struct Line {
    std::string text;
    std::vector<pdfw::Glyph> glyphs;
};

Line shape(const pdfw::Font& font, std::string text, float size) {
    Line l{std::move(text), {}};
    // Advances from the font itself; one glyph per byte of ASCII text.
    for (std::size_t i = 0; i < l.text.size(); ++i) {
        pdfw::Glyph g;
        // For example, 'A' is byte 65 and becomes glyph 36, and a space is byte 32 and becomes
        // glyph 3. The subtraction holds for this font family only, so other fonts need their own
        // mapping.
        g.id = static_cast<std::uint16_t>(l.text[i] - 29);  // DejaVu's glyph order for ASCII
        // Glyph i covers the half-open byte range [i, i + 1) of the line's own text, which is why
        // the text is kept beside the glyphs and passed to every draw call.
        g.text_start = static_cast<std::uint16_t>(i);
        g.text_end = static_cast<std::uint16_t>(i + 1);
        // Converts font units to the size's units: with 2048 units per em, an advance of 1024 at
        // size 10 gives 5.
        g.x_advance = float(font.advance(g.id)) * size / font.units_per_em();
        l.glyphs.push_back(g);
    }
    return l;
}

void BM_HundredPages(benchmark::State& state) {
    pdfw::Font sans = load("DejaVuSans.ttf");
    pdfw::Font serif = load("DejaVuSerif.ttf");
    std::vector<Line> body, heads;
    const char* words =
        "The quick brown fox jumps over the lazy dog while writers set type in lines ";
    // The start moves by 0 to 6 characters, so the 50 lines hold seven different texts, each of
    // which comes back every seventh line.
    for (int i = 0; i < 50; ++i) body.push_back(shape(sans, std::string(words).substr(i % 7), 10));
    heads.push_back(shape(serif, "Chapter heading in a serif face", 16));
    std::size_t size = 0;
    for (auto _ : state) {
        pdfw::Document doc(pdfw::Settings{});
        for (int p = 0; p < 100; ++p) {
            pdfw::Page page = doc.start_page({{595, 842}, std::nullopt});
            auto& s = page.surface();
            s.draw_glyphs({50, 60}, heads[0].glyphs, serif, heads[0].text, 16, pdfw::Fill{},
                          std::nullopt);
            // Lines are 14 apart from y = 90, so the last one is at 90 + 49 × 14 = 776, within the
            // page height of 842.
            for (std::size_t i = 0; i < body.size(); ++i)
                s.draw_glyphs({50, 90 + float(i) * 14}, body[i].glyphs, sans, body[i].text, 10,
                              pdfw::Fill{}, std::nullopt);
            std::move(page).finish();
        }
        auto bytes = std::move(doc).finish();
        size = bytes ? bytes->size() : 0;
        // With the variable set, the file is rewritten in each iteration inside the timed loop, so
        // the reported time then includes the disk write.
        if (const char* out = std::getenv("PDFW_BENCH_OUT"); out && bytes)
            std::ofstream(out, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        benchmark::DoNotOptimize(size);
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_HundredPages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
