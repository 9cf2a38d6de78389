// Frame building as line building does it: text items into line frames,
// lines into page frames; against pushing as many positioned entries into a
// reserved vector.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <vector>

#include "quorel/foundations/hash.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/text/text_run.hpp"

namespace {

using namespace quorel;

constexpr int kPages = 100;
constexpr int kLines = 50;
constexpr int kItems = 40;

// A run of DejaVu Sans; the frame code never looks inside it.
Rc<TextRun> some_run() {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    std::optional<Font> font = load_font_face(bytes_from_vector(std::move(bytes)), 0);
    if (!font) throw std::runtime_error("DejaVu Sans is not installed");
    return make_rc<TextRun>(*font);
}

void BM_FramePages(benchmark::State& state) {
    Rc<TextRun> run = some_run();
    for (auto _ : state) {
        std::vector<Frame> pages;
        pages.reserve(kPages);
        for (int p = 0; p < kPages; ++p) {
            Frame page = frame_new_hard({AbsoluteLength::pt(595), AbsoluteLength::pt(842)});
            for (int l = 0; l < kLines; ++l) {
                Frame line = frame_new_soft({AbsoluteLength::pt(500), AbsoluteLength::pt(12)});
                line.set_baseline(AbsoluteLength::pt(9));
                line.reserve_items(kItems);
                for (int i = 0; i < kItems; ++i)
                    frame_push_item(line, {AbsoluteLength::pt(12.0 * i), AbsoluteLength::pt(9)},
                                    FrameEntry(run));
                frame_push_frame(page, {AbsoluteLength::pt(50), AbsoluteLength::pt(14.0 * l + 50)},
                                 std::move(line));
            }
            pages.push_back(std::move(page));
        }
        benchmark::DoNotOptimize(pages.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPages * kLines * kItems);
}
BENCHMARK(BM_FramePages)->Unit(benchmark::kMillisecond);

void BM_ReservedVector(benchmark::State& state) {
    Rc<TextRun> run = some_run();
    for (auto _ : state) {
        std::vector<FrameItem> items;
        items.reserve(kPages * kLines * kItems);
        for (int p = 0; p < kPages; ++p)
            for (int l = 0; l < kLines; ++l)
                for (int i = 0; i < kItems; ++i)
                    items.emplace_back(Point{AbsoluteLength::pt(12.0 * i), AbsoluteLength::pt(9)},
                                       FrameEntry(run));
        benchmark::DoNotOptimize(items.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPages * kLines * kItems);
}
BENCHMARK(BM_ReservedVector)->Unit(benchmark::kMillisecond);

}  // namespace

// Freed memory (large blocks too) stays with the process between
// iterations; otherwise each iteration mostly measures the kernel taking
// pages back and handing them out again.
int main(int argc, char** argv) {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
