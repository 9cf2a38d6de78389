// Decorating a line's worth of text (60 glyphs of DejaVu Sans at 10pt): an
// underline that evades descenders, against one that does not and a
// highlight.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "quorel/foundations/hash.hpp"
#include "quorel/layout/inline/decoration.hpp"
#include "quorel/text/font/parsed_face.hpp"

namespace {

using namespace quorel;

// The run without shaping: each character's glyph and advance.
TextRun line_run() {
    // The stream is not tested here: a file that cannot be opened yields no bytes, and the check
    // on font below is the only one.
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    std::optional<Font> font = load_font_face(bytes_from_vector(std::move(bytes)), 0);
    if (!font) throw std::runtime_error("DejaVu Sans is not installed");
    TextRun run(*font);
    run.size = AbsoluteLength::pt(10);
    // Plain ASCII, so each char is a whole code point and the cast to char32_t below is enough.
    // The many q, g, y, p and j give the evading underline descenders to work around.
    constexpr std::string_view text = "a quick gypsy jumped over the lazy dog; typography by jiggy";
    for (char c : text) {
        PlacedGlyph g;
        g.id = font->parsed_face().glyph_index(char32_t(c)).value_or(0);
        g.x_advance = font_advance(*font, g.id).value_or(0);
        run.glyphs.push_back(g);
    }
    return run;
}

AbsoluteLength width_of(const TextRun& run) {
    double sum = 0;
    for (const PlacedGlyph& g : run.glyphs) sum += g.x_advance;
    // Advances are in ems, so the sum scales with the font size: 25 em at 10pt would be 250pt.
    return EmLength::from(sum).at(run.size);
}

void decorate(benchmark::State& state, Decoration decoration) {
    // The font is loaded and the run measured before the loop, so neither counts in the timing.
    const TextRun run = line_run();
    const AbsoluteLength width = width_of(run);
    for (auto _ : state) {
        // A fresh frame per iteration keeps items from piling up across iterations; creating it is
        // part of the measured time.
        Frame frame = frame_new_soft({AbsoluteLength::pt(400), AbsoluteLength::pt(14)});
        layout::draw_text_decoration(frame, decoration, run, width, AbsoluteLength::zero(),
                                     {AbsoluteLength::zero(), AbsoluteLength::pt(10)});
        benchmark::DoNotOptimize(frame.items().data());
    }
    // An item is one glyph, so the reported rate is glyphs per second.
    state.SetItemsProcessed(state.iterations() * int64_t(run.glyphs.size()));
}

void BM_UnderlineEvading(benchmark::State& state) {
    decorate(state, {UnderlineDecoration{}, AbsoluteLength::zero()});
}
BENCHMARK(BM_UnderlineEvading);

void BM_UnderlinePlain(benchmark::State& state) {
    UnderlineDecoration line;
    line.evade = false;
    decorate(state, {line, AbsoluteLength::zero()});
}
BENCHMARK(BM_UnderlinePlain);

void BM_Highlight(benchmark::State& state) {
    HighlightDecoration highlight;
    highlight.fill = Paint(Color::luma(0.5f));
    decorate(state, {highlight, AbsoluteLength::zero()});
}
BENCHMARK(BM_Highlight);

}  // namespace

BENCHMARK_MAIN();
