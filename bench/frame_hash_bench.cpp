// Hashing a page frame of 2,000 text runs in 200 groups: the first time
// (every item list computed) against a second time (the lists' caches
// filled, so only the page's own words and the top list's hash remain).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <vector>

#include "quorel/foundations/hash.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/text/text_run.hpp"
#include "quorel/utils/hasher128.hpp"

namespace {

using namespace quorel;

constexpr int kGroups = 200;
constexpr int kRunsPerGroup = 10;

const Font& dejavu() {
    static const Font font = [] {
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
        std::optional<Font> loaded = load_font_face(bytes_from_vector(std::move(bytes)), 0);
        if (!loaded) throw std::runtime_error("DejaVu Sans is not installed");
        return *loaded;
    }();
    return font;
}

// Each run a word of twelve glyphs.
Frame page() {
    const AbsoluteLength pt = AbsoluteLength::pt(1);
    Frame out = Frame::hard({pt * 595, pt * 842});
    for (int g = 0; g < kGroups; ++g) {
        Frame line = Frame::soft({pt * 400, pt * 12});
        for (int r = 0; r < kRunsPerGroup; ++r) {
            TextRun run(dejavu());
            run.size = pt * 10;
            run.text = SharedString("abcdefghijkl");
            for (uint16_t i = 0; i < 12; ++i)
                run.glyphs.push_back(PlacedGlyph{.x_advance = 0.55,
                                                 .id = uint16_t(68 + i),
                                                 .range_start = i,
                                                 .range_end = uint16_t(i + 1)});
            frame_push_item(line, {pt * (40 * r), pt * 10},
                            FrameEntry(make_rc<TextRun>(std::move(run))));
        }
        frame_push_item(out, {pt * 50, pt * (14 * g)}, FrameEntry(GroupEntry{std::move(line)}));
    }
    return out;
}

Hash128 digest(const Frame& frame) {
    Hasher128 h;
    hash_frame(frame, h);
    return h.finish128();
}

void BM_HashPageFirstTime(benchmark::State& state) {
    dejavu().data().source->buffer.hash();  // the font file's own cache is not the subject
    for (auto _ : state) {
        state.PauseTiming();
        Frame frame = page();
        state.ResumeTiming();
        benchmark::DoNotOptimize(digest(frame));
    }
}
BENCHMARK(BM_HashPageFirstTime)->Unit(benchmark::kMicrosecond);

void BM_HashPageAgain(benchmark::State& state) {
    const Frame frame = page();
    digest(frame);
    for (auto _ : state) benchmark::DoNotOptimize(digest(frame));
}
BENCHMARK(BM_HashPageAgain)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
