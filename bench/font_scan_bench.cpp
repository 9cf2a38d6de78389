// Scanning a directory of 200 font files (copies of the built-in faces),
// beside fontconfig's `fc-scan` over the same directory (package
// `fontconfig`, needed by this benchmark only). Both describe every face,
// coverage included; the scan should take at most 1.5 times as long.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quorel/kit/embedded_fonts.hpp"
#include "quorel/kit/font_scanner.hpp"

namespace {

namespace fs = std::filesystem;

// Two benchmarks time a font scan over one temporary directory, which font_dir fills on its first
// call and hands to both. Each asks for the path before its timing loop, so writing the files is
// not measured. main removes the directory once the runs are over.
constexpr int kFiles = 200;

const fs::path& font_dir() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "font-scan-bench-XXXXXX").string();
        // An empty path marks failure, and main tests for it before removing anything.
        if (!::mkdtemp(pattern.data())) return fs::path();
        fs::path made(pattern);
        auto files = quorel::kit::builtin_font_files();
        for (int k = 0; k < kFiles; ++k) {
            auto bytes = files[std::size_t(k) % files.size()];
            // The position within the built-in list picks the extension: positions 0 to 11 get
            // .otf, later ones .ttf.
            std::ofstream out(made / ("face-" + std::to_string(k) +
                                      (std::size_t(k) % files.size() >= 12 ? ".ttf" : ".otf")),
                              std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        return made;
    }();
    return dir;
}

void BM_FontScannerSearch(benchmark::State& state) {
    const fs::path& dir = font_dir();
    std::size_t faces = 0;
    for (auto _ : state) {
        quorel::kit::FontScanner scanner;
        // With both switches off, the faces found come from the directory passed to search.
        scanner.search_system_fonts = false;
        scanner.add_builtin_faces = false;
        const std::vector<fs::path> dirs{dir};
        quorel::kit::FontSet set = scanner.search(dirs);
        faces = set.slots.size();
        benchmark::DoNotOptimize(set);
    }
    state.counters["faces"] = double(faces);
}
// Wall time is reported for both, because fc-scan works in a child process whose processor time
// the benchmark's own clock would miss.
BENCHMARK(BM_FontScannerSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FcScan(benchmark::State& state) {
    if (std::system("command -v fc-scan > /dev/null 2>&1") != 0) {
        state.SkipWithError("fc-scan is not installed (package fontconfig)");
        return;
    }
    // The doubled backslash leaves \n inside the shell's single quotes, so fc-scan itself expands
    // it.
    const std::string command =
        "fc-scan --format '%{family}\\n' '" + font_dir().string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("fc-scan failed");
            return;
        }
    }
}
BENCHMARK(BM_FcScan)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // If a filter skipped both benchmarks, this call creates the directory and then removes it.
    if (!font_dir().empty()) fs::remove_all(font_dir(), ec);
    return 0;
}
