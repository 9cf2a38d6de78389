// Tagged PDF export against the untagged one: a generated report of about
// 100 pages (an outline, then 48 sections, each with a heading, paragraphs
// with footnotes, a list, a numbered equation and a table in a figure) is
// laid out once and exported in pairs, tagged and with `tagged: false`.
// BM_TaggedOverUntagged reports the median ratio of the two times
// ("ratio"), /0 without validator and /1 under PDF/UA-1; expected at most
// 1.05. BM_Export/1 and /0 time each alone.
// Recorded on a shared 15-core machine (load average 10 to 14), medians of
// seven runs, each paired with a run of the build before the structure tree
// went into one pool and the child lists into an arena: 1.218 without
// validator and 1.225 under PDF/UA-1 (before: 1.251 and 1.262). The untagged
// export has become faster since the ratios of 1.11 recorded earlier; the
// tagged one still costs about 16 ms more (of 72 ms): building the tree of
// groups 2.5 ms, marking the content of the pages 4.4, resolving the
// structure 2.5, writing its elements 2.7, hashing the three times larger
// file for its identifier 2.0, and the rest in deflating the longer content
// streams and releasing the state. The identifier hash and the element
// objects alone (4.7 ms) exceed the 3.6 ms that 5 % allows, and the hash
// cannot shrink while the bytes stay the same.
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

double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double export_seconds(bool tagged, pdf::PdfValidator validator = pdf::PdfValidator::None) {
    pdf::PdfExportOptions options = pdf::pdf_default_options();
    options.tagged = tagged;
    options.conformance.validator = validator;
    // The thread's CPU time: the machine may be busy with other work.
    const double start = thread_seconds();
    auto bytes = pdf::pdf(report(), options);
    const double end = thread_seconds();
    if (!bytes) throw std::runtime_error("the export failed");
    benchmark::DoNotOptimize(bytes->data());
    return end - start;
}

void BM_Export(benchmark::State& state) {
    const bool tagged = state.range(0) != 0;
    state.counters["pages"] = double(report().pages.size());
    for (auto _ : state) export_seconds(tagged);
}
BENCHMARK(BM_Export)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Arg 0: the tagged export without validator; arg 1: under PDF/UA-1 (boxes
// measured too).
void BM_TaggedOverUntagged(benchmark::State& state) {
    const pdf::PdfValidator validator =
        state.range(0) ? pdf::PdfValidator::PdfUa1 : pdf::PdfValidator::None;
    std::vector<double> ratios;
    for (auto _ : state) {
        // Alternating the order evens out warming effects within a pair.
        const bool tagged_first = ratios.size() % 2 == 0;
        double tagged = 0, untagged = 0;
        if (tagged_first) {
            tagged = export_seconds(true, validator);
            untagged = export_seconds(false);
        } else {
            untagged = export_seconds(false);
            tagged = export_seconds(true, validator);
        }
        ratios.push_back(tagged / untagged);
    }
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty()) state.counters["ratio"] = ratios[ratios.size() / 2];
}
BENCHMARK(BM_TaggedOverUntagged)->Arg(0)->Arg(1)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
