// Building values from a 10 MB JSON document, beside the time the JSON
// library takes to build its own tree from the same text.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "quorel/loading/data_values.hpp"

namespace {

// Records of the mixed kind real data files hold: keys, short and long
// strings, integers, floats, booleans, nulls and nested lists.
const std::string& sample_json() {
    static const std::string text = [] {
        std::string out = "[";
        for (int i = 0; out.size() < 10'000'000; ++i) {
            if (i) out += ",";
            out += "{\"id\":" + std::to_string(i) + ",\"name\":\"entry number " +
                   std::to_string(i) + "\",\"score\":" + std::to_string(i * 0.37) +
                   ",\"active\":" + (i % 2 ? "true" : "false") +
                   ",\"tags\":[\"alpha\",\"beta\",\"a somewhat longer tag text\"],\"parent\":null"
                   ",\"point\":{\"x\":" +
                   std::to_string(i % 97) + ",\"y\":-" + std::to_string(i % 89) + "}}";
        }
        out += "]";
        return out;
    }();
    return text;
}

void BM_ValuesFromJson(benchmark::State& state) {
    const std::string& text = sample_json();
    for (auto _ : state) {
        auto value = quorel::read_json_value(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ValuesFromJson)->Unit(benchmark::kMillisecond);

void BM_LibraryTreeFromJson(benchmark::State& state) {
    const std::string& text = sample_json();
    for (auto _ : state) {
        auto tree = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LibraryTreeFromJson)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
