// Tagged PDF export against the untagged one: a generated report of about
// 100 pages (an outline, then 48 sections, each with a heading, paragraphs
// with footnotes, a list, a numbered equation and a table in a figure) is
// laid out once and exported in pairs, tagged and with `tagged: false`.
// BM_TaggedOverUntagged reports the median ratio of the two times
// ("ratio"), /0 without validator and /1 under PDF/UA-1; expected at most
// 1.05. BM_Export/1 and /0 time each alone.
// "ratio" is that of wall times (see BM_TaggedOverUntagged).
// Recorded on a shared 15-core machine, medians of seven runs of 15 pairs,
// each run paired with one of the build before the tree of tag groups was
// built beside the page recording and the writer's objects and the tag tree
// were freed on a worker: at a load average of 6, 1.539 without validator
// and 1.561 under PDF/UA-1 (before: 1.646 and 1.703), tagged 63.7 ms against
// 69.1, untagged 41.9 and 40.4; at 17 to 25, 1.501 and 1.550 (before: 1.553
// and 1.599), tagged 72.4 ms against 78.2, untagged 47.0 and 46.2. The
// calling thread's CPU ratio went from 1.664 to 1.597 at the lower load.
// What the tagged export still adds, at a load of 15 (ms, wall): marking
// the content while the pages are replayed in page order 8.5, deflating the
// longer content streams 2.0, resolving the structure 3.5, writing its
// elements 4.9, hashing the three times larger file for its identifier 2.4,
// assembling it 1.5. All of it comes after the last page is recorded, and
// all but the marking after the last page is replayed, where the untagged
// export has about 4.5 ms left to do; the element objects and the
// identifier hash alone exceed the 2 ms that 4 % allow, and the hash cannot
// shrink while the bytes stay the same.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "quorel/driver/layout_document.hpp"
#include "quorel/pdf/pdf.hpp"
#include "tarvel/quorel/font_set.hpp"
#include "tarvel/quorel/request_host.hpp"

namespace {

using namespace quorel;

std::string report_source() {
    std::string s =
        "#set document(title: [Tides])\n#set text(lang: \"en\")\n"
        "#set page(numbering: \"1\")\n#set heading(numbering: \"1.1\")\n"
        "#set math.equation(numbering: \"(1)\", alt: \"the height of the tide\")\n#outline()\n";
    for (int i = 0; i < 48; ++i) {
        const std::string n = std::to_string(i);
        s += "= Section " + n + "\n";
        s += "== Background of " + n + "\n";
        for (int p = 0; p < 6; ++p)
            s += "The *tide* rises _and_ falls " + n + "." + std::to_string(p) +
                 "#footnote[A note on the tide of section " + n + ".] #lorem(155)\n\n";
        s += "- first point of " + n + "\n- second point\n  - a nested one\n\n";
        s += "$ h_" + n + " = a sin(omega t) + " + n + " $\n\n";
        s += "#figure(table(columns: 3, table.header[Port][Range][Time], [Kiel], [" + n +
             " m], [12 h], [Hamburg], [3.6 m], [6 h]), caption: [Ranges of " + n + "])\n\n";
    }
    return s;
}

struct Laid {
    Laid()
        : host(report_source(), {}, tarvel::process_fonts(TARVEL_TEMPLATE_FONTS_DIR)),
          result(compile(host)) {
        if (!result.output) throw std::runtime_error("the report does not compile");
    }
    tarvel::RequestHost host;
    WithWarnings<LaidOutDocument> result;
};

const LaidOutDocument& report() {
    static Laid laid;
    return *laid.result.output;
}

double seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct Took {
    double wall = 0;
    double thread = 0;  // the calling thread's CPU time
};

Took export_took(bool tagged, pdf::PdfValidator validator = pdf::PdfValidator::None) {
    pdf::PdfExportOptions options = pdf::pdf_default_options();
    options.tagged = tagged;
    options.conformance.validator = validator;
    const double wall = seconds(CLOCK_MONOTONIC), thread = seconds(CLOCK_THREAD_CPUTIME_ID);
    auto bytes = pdf::pdf(report(), options);
    Took took{seconds(CLOCK_MONOTONIC) - wall, seconds(CLOCK_THREAD_CPUTIME_ID) - thread};
    if (!bytes) throw std::runtime_error("the export failed");
    benchmark::DoNotOptimize(bytes->data());
    return took;
}

void BM_Export(benchmark::State& state) {
    const bool tagged = state.range(0) != 0;
    state.counters["pages"] = double(report().pages.size());
    for (auto _ : state) export_took(tagged);
}
BENCHMARK(BM_Export)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Arg 0: the tagged export without validator; arg 1: under PDF/UA-1 (boxes
// measured too). "ratio" is that of the wall times: the export records its
// pages on the pool's workers and builds the tree of tag groups beside
// them, so the calling thread's CPU time ("thread_ratio") leaves out work
// that the export waits for.
void BM_TaggedOverUntagged(benchmark::State& state) {
    const pdf::PdfValidator validator =
        state.range(0) ? pdf::PdfValidator::PdfUa1 : pdf::PdfValidator::None;
    std::vector<double> ratios, thread_ratios, tagged_ms, untagged_ms;
    for (auto _ : state) {
        // Alternating the order evens out warming effects within a pair.
        const bool tagged_first = ratios.size() % 2 == 0;
        Took tagged, untagged;
        if (tagged_first) {
            tagged = export_took(true, validator);
            untagged = export_took(false);
        } else {
            untagged = export_took(false);
            tagged = export_took(true, validator);
        }
        ratios.push_back(tagged.wall / untagged.wall);
        thread_ratios.push_back(tagged.thread / untagged.thread);
        tagged_ms.push_back(tagged.wall * 1e3);
        untagged_ms.push_back(untagged.wall * 1e3);
    }
    state.counters["ratio"] = median(ratios);
    state.counters["thread_ratio"] = median(thread_ratios);
    state.counters["tagged_ms"] = median(tagged_ms);
    state.counters["untagged_ms"] = median(untagged_ms);
}
BENCHMARK(BM_TaggedOverUntagged)->Arg(0)->Arg(1)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
