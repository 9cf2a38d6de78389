// The grid layouter over 3 auto columns and N auto rows of one-line text
// cells in A4-sized regions. The time per row should not grow with N.
// Each run lays out texts it has not seen before, so that no cached cell
// layout of an earlier run is reused. Prints the time per row for
// N = 500 and N = 4,000, their ratio, and how many cell layouts each cell
// took (column measurement, row measurement and the final layout). Then
// 2,000 rows with a repeated one-row header and a repeated one-row footer
// against the same rows without them, and 2,000 rows of 5 columns with one
// shared stroke on every cell side (what a default table has) against the
// same rows without strokes.
//
//   build/bench/grid-bench [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quorel/diag/route.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/layout/grid/grid_layout.hpp"
#include "quorel/text/text_elements.hpp"

namespace {

using namespace quorel;

struct Timing {
    double us_per_row = 0;
    double layouts_per_cell = 0;
};

// With `repeats`, the first row is a repeated header and the last one a
// repeated footer (two rows more).
Timing run_once(PassContext& engine, int rows, int run, bool repeats = false, int width = 3,
                bool strokes = false) {
    const int total = repeats ? rows + 2 : rows;
    const SharedAbsStroke stroke = Rc<AbsStroke>::make();
    std::vector<Cell> cells;
    cells.reserve(std::size_t(total) * width);
    for (int i = 0; i < total * width; ++i) {
        std::string text = "Run " + std::to_string(run) + " cell " + std::to_string(i);
        cells.push_back(cell_from_body(text_content_from_string(SharedString(text))));
        if (strokes) cells.back().stroke = Sides<std::optional<SharedAbsStroke>>::splat(stroke);
    }
    const SizeSpec automatic = SizeSpec::automatic();
    std::vector<SizeSpec> columns(width, automatic);
    std::vector<SizeSpec> row_sizes{automatic};
    CellGrid built = cellgrid_from_cells(columns, row_sizes, {}, {}, std::move(cells));
    if (repeats) {
        built.headers.push_back({Header{{0, 1}, 1, false}, true});
        built.footer =
            Repeatable<Footer>{Footer{std::size_t(total - 1), std::size_t(total), 1}, true};
    }
    Rc<CellGrid> grid = Rc<CellGrid>::make(std::move(built));
    LayoutRegions regions;
    regions.size = {AbsoluteLength::pt(595.28 - 2 * 70.87), AbsoluteLength::pt(841.89 - 2 * 70.87)};
    regions.full = regions.size.height;
    regions.last = regions.size.height;
    regions.expand = {true, false};

    const uint64_t before = layout::grid_cell_layout_count();
    const auto start = std::chrono::steady_clock::now();
    auto out = layout::grid_layouter_run(
        layout::grid_layouter_new(grid, regions, StyleChain{}, Locator{}, NodeSpan::detached()),
        engine);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!out) {
        std::fprintf(stderr, "grid layout failed: %s\n", out.error().front().message.str().c_str());
        std::exit(1);
    }
    const uint64_t layouts = layout::grid_cell_layout_count() - before;
    return {seconds * 1e6 / rows, double(layouts) / (rows * double(width))};
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    eval::StandInHost host("", "bench.qrl", default_library());
    DiagnosticSink sink;
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    const RoutineTable& routines = process_routines();
    PassContext engine{&routines, &host, nullptr, &trace, &sink, &route};

    int run = 0;
    auto best = [&](int rows, bool repeats = false) {
        Timing best{1e300, 0};
        for (int i = 0; i < runs; ++i) {
            Timing t = run_once(engine, rows, ++run, repeats);
            if (t.us_per_row < best.us_per_row) best = t;
        }
        return best;
    };
    const Timing small = best(500);
    const Timing large = best(4000);
    std::printf("N = 500:   %.2f us per row, %.2f cell layouts per cell\n", small.us_per_row,
                small.layouts_per_cell);
    std::printf("N = 4000:  %.2f us per row, %.2f cell layouts per cell\n", large.us_per_row,
                large.layouts_per_cell);
    std::printf("ratio (4000 / 500): %.3f\n", large.us_per_row / small.us_per_row);
    const Timing plain = best(2000);
    const Timing repeated = best(2000, true);
    std::printf("N = 2000:  %.2f us per row, with a repeated header and footer %.2f\n",
                plain.us_per_row, repeated.us_per_row);
    std::printf("ratio (repeated / plain): %.3f\n", repeated.us_per_row / plain.us_per_row);
    // Alternated, so that both see the same state of the machine.
    Timing bare{1e300, 0};
    Timing stroked{1e300, 0};
    for (int i = 0; i < runs; ++i) {
        Timing t = run_once(engine, 2000, ++run, false, 5, false);
        if (t.us_per_row < bare.us_per_row) bare = t;
        t = run_once(engine, 2000, ++run, false, 5, true);
        if (t.us_per_row < stroked.us_per_row) stroked = t;
    }
    std::printf("N = 2000, 5 columns: %.2f us per row, with strokes %.2f\n", bare.us_per_row,
                stroked.us_per_row);
    std::printf("ratio (strokes / none): %.3f\n", stroked.us_per_row / bare.us_per_row);
    return 0;
}
