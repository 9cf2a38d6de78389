// The index of 100 pages of 500 tagged elements each: building it, against a
// walk that only copies the tags out; a cached element query; and a count of
// matches before a location.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <vector>

#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/query/element_index.hpp"
#include "quorel/query/tag.hpp"

namespace {

using namespace quorel;

constexpr int kPages = 100;
constexpr int kElements = 500;

Location location_of(int page, int i) {
    return Location{static_cast<uint64_t>(page * kElements + i), 0x5eed};
}

// Each element's start marker, then its end marker, one line apart.
const std::vector<Frame>& pages() {
    static const std::vector<Frame> frames = [] {
        std::vector<Frame> out;
        for (int p = 0; p < kPages; ++p) {
            Frame page = frame_new_hard({AbsoluteLength::pt(595), AbsoluteLength::pt(842)});
            for (int i = 0; i < kElements; ++i) {
                Location location = location_of(p, i);
                Content element = content_with_location(space_shared(), location);
                AbsoluteLength y = AbsoluteLength::pt(1.5 * i);
                frame_push_item(page, {AbsoluteLength::pt(20), y},
                                FrameEntry(Tag::start(element, {true, false})));
                frame_push_item(
                    page, {AbsoluteLength::pt(80), y},
                    FrameEntry(Tag::end(location, Hash128{uint64_t(i), 1}, {true, false})));
            }
            out.push_back(std::move(page));
        }
        return out;
    }();
    return frames;
}

std::vector<IntrospectedPage> page_inputs() {
    std::vector<IntrospectedPage> inputs;
    for (const Frame& frame : pages())
        inputs.push_back(IntrospectedPage{&frame, std::nullopt, empty_content()});
    return inputs;
}

void BM_IntrospectPages(benchmark::State& state) {
    std::vector<IntrospectedPage> inputs = page_inputs();
    for (auto _ : state) {
        Introspector index = introspect_pages(inputs);
        benchmark::DoNotOptimize(index.elements().data());
    }
}
BENCHMARK(BM_IntrospectPages)->Unit(benchmark::kMillisecond);

void BM_CopyTagsOnly(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<Tag> tags;
        for (const Frame& page : pages())
            for (const FrameItem& item : page.items())
                if (const Tag* tag = item.second.tag()) tags.push_back(*tag);
        benchmark::DoNotOptimize(tags.data());
    }
}
BENCHMARK(BM_CopyTagsOnly)->Unit(benchmark::kMillisecond);

const Introspector& index() {
    static const Introspector built = introspect_pages(page_inputs());
    return built;
}

void BM_CachedElementQuery(benchmark::State& state) {
    Selector spaces = Selector::elem(SpaceElem::record());
    benchmark::DoNotOptimize(index().query(spaces).size());
    for (auto _ : state) benchmark::DoNotOptimize(index().query(spaces).size());
}
BENCHMARK(BM_CachedElementQuery);

void BM_CountBefore(benchmark::State& state) {
    Selector spaces = Selector::elem(SpaceElem::record());
    Location middle = location_of(kPages / 2, kElements / 3);
    for (auto _ : state) benchmark::DoNotOptimize(index().query_count_before(spaces, middle));
}
BENCHMARK(BM_CountBefore);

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
