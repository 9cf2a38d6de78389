// Tagged PDF export against the untagged one: a generated report of about
// 100 pages (an outline, then 48 sections, each with a heading, paragraphs
// with footnotes, a list, a numbered equation and a table in a figure) is
// laid out once and exported in pairs, tagged and with `tagged: false`.
// BM_TaggedOverUntagged reports the median ratio of the two times
// ("ratio"), /0 without validator and /1 under PDF/UA-1; expected at most
// 1.05. BM_Export/1 and /0 time each alone.
// "ratio" is that of wall times (see BM_TaggedOverUntagged).
// Recorded on a shared 15-core machine, medians of seven runs of 15 pairs,
// each run paired with one of the build before: at a load average of 14 to
// 19, 1.657 without validator and 1.639 under PDF/UA-1 (before: 1.516 and
// 1.482), tagged 41.3 ms against 65.5 (PDF/UA-1 43.3 against 67.4),
// untagged 24.9 against 42.9; at 9 to 10, 1.846 and 1.894 (before: 1.540
// and 1.580), tagged 39.8 ms against 58.9 (38.2 against 63.6), untagged
// 20.8 against 35.6. The ratio rose because the untagged export
// gained more: finished pages are deflated on the pool while the next are
// replayed, and the pages are replayed as they come in while later ones are
// still recorded. The tagged export also writes its structure elements in
// shares on the pool once they are numbered. The bytes are the same.
// What the tagged export still adds to the calling thread's path, at a
// load of about 23 (ms, wall; tagged 46, untagged 28): the tree of tag
// groups, built before the first page can be replayed, 5.7; marking the
// content while the pages are replayed in page order, 3.7 beyond the
// untagged replay (17.1 against 8.6 of replaying, partly hidden behind the
// recording of later pages); resolving the structure 2.5; numbering the
// elements and writing the parent tree 2.0; hashing the three times larger
// file for its identifier 2.3 more; assembling it 0.7 more. Marking must
// follow page order (MCIDs restart per page, but the group stack, language
// slots, boxes and child lists carry across pages) unless the tag state at
// each page start is computed first and each page's contributions merged
// in page order afterwards; the identifier hashed every object in number
// order (on the calling thread, a byte at a time), and the structure
// elements' numbers come after the page and font objects that the writer
// sets last, so it could not start earlier.
// The identifier derived from the content is now a hash over the objects'
// hashes (each object in pieces of 64 KiB, SipHash-1-3, the pieces hashed
// in shares on the pool), the same scheme tagged or not: it changes the
// /ID (and the XMP ids), nothing else. Paired with the build before,
// alternated, medians of 15 runs of 15 pairs: at a load average of about
// 20, 1.494 without validator and 1.537 under PDF/UA-1 (before: 1.603 and
// 1.662), tagged 35.3 ms against 37.0 (PDF/UA-1 35.3 against 38.9),
// untagged 23.3 against 24.1; of 7 runs at about 11, 1.596 (before 1.722),
// tagged 27.8 ms against 30.8, untagged 16.8 against 17.2. Gathering the
// build's tag events of each page on the pool ahead of the recordings was
// tried and measured slower (tagged 24.7 -> 27.1 ms, 15 runs): the calling
// thread, waiting for the gathering, records pages meanwhile, and the
// recordings queued behind the gathering start later. With the build
// gathering a page itself where no job had taken it yet, it was no faster
// (15 runs at a load of about 19: 1.495 -> 1.594 without validator, 1.492
// -> 1.468 under PDF/UA-1), probably because the build's misses move to
// reading the elements' fields and its own tables. Both were left out.
// Marking ahead: a tagged export marks its recorded pages on one pool job,
// in page order, while the calling thread writes the pages before (each
// page's marks are a tape of the marked-content calls per event, played
// onto the page as it is replayed); the records and marks of written pages
// are freed beside, and a link's target is found while its page is
// recorded. The bytes are the same (every source of tests/documents and
// tests/robust, tagged, untagged, PDF/UA-1 and the converted tag tree).
// Paired with the build before, alternated, medians of 9 runs of 15 pairs
// at a load average of 15 to 20: 1.494 without validator and 1.546 under
// PDF/UA-1 (before: 1.555 and 1.598), in a second session 1.519 and 1.482
// (before 1.445 and 1.538): no wall gain beyond the noise; tagged 36.1 and
// 41.7 ms against 32.3 and 37.9, untagged 22.0 and 27.7 against 22.9 and
// 25.3. The calling thread's CPU time ratio fell to 1.33 and 1.23 (before
// 1.79 in both sessions; PDF/UA-1 1.29 and 1.29 against 1.89 and 1.91).
// On a machine this loaded the pool's threads share the cores, so the
// wall follows the export's whole work, which moving the marking to
// another thread does not lessen. One pair of runs at a load of 6 to 11
// gave 0.90 and 1.17 against 1.60 and 1.63, and 1.28 and 1.38 against
// 1.68 and 1.85: not a median, but where the cores are free the chain
// below is what is left. The marking alone (7 runs at 16 to 18, before the
// frees and link targets moved) measured 1.577 and 1.506 (before 1.445
// and 1.571). Where the time goes now (ms per
// export, instrumented, load about 12): the calling thread builds the tree
// of tag groups (5.0 to 5.5) before the marking can start, then waits for
// marks (5.4 to 6.3) and replays and plays them (6.2 to 7.2); the marking
// job marks (about 8, timers included) and waits for recordings (about
// 5), since recording only runs a window of pages ahead of the writing;
// then resolving the structure (2.5) and the finish's numbering and parent
// tree (about 2 more than untagged). The tree, the marking in page order,
// the resolution and the numbering are one sequential chain: per-page
// marking on several threads at once would need the group stack, language
// slots, boxes and the groups' children and parents at each page start,
// which the closing of groups (it re-parents and moves groups into tables,
// lists and figures) changes as it goes. A larger recording window while
// the tree is built was tried and gave nothing measurable.
// What tagging adds, profiled (perf over 200 tagged against 200 untagged
// exports, ms of CPU per export of 98 pages, all threads, at a load of
// about 6): the tree of tag groups 4.5, marking 6.6, replaying with the
// marks 0.7 beyond the untagged replay, resolving the structure 2.1 (its
// tables 0.9), the finish 5.6 (writing the 4,945 structure elements 3.4 on
// the pool, numbering them 0.6, the parent tree, a larger file to hash and
// assemble), freeing the tag state and the pages' marks 3.0, the rest the
// pool's workers waiting. Timed on the calling thread (load about 6, ms):
// the tree 3.6 before the marking starts; the pages then take 10.0 against
// 11.2 untagged counted from there, the calling thread waiting 3.3 for
// marks while the marking waits 3.5 for recordings and marks for 6.0; after
// the pages, resolving 1.8 and the finish 4.5 against 2.1: the post-page
// chain is most of what the wall adds. Cut since: the structure elements
// are written in one buffer per writer and copied out at their size, their
// attribute values without a string each; text pieces lie side by side in
// the tree, named by index; the marks of written pages go back to the
// marking to be filled again instead of being freed beside (their frees on
// other threads had the marking wait for the allocator's lock); table
// cells' tags and the annotations' parents without copies and maps. Paired
// with the build before (alternated, medians of 9 runs of 15 pairs), at a
// load of 13 to 17: ratio 1.458 -> 1.377 without validator, 1.501 -> 1.476
// under PDF/UA-1, tagged 30.8 -> 29.1 and 32.9 -> 29.8 ms, CPU added
// (added_cpu_ms) 33.3 -> 27.5 and 34.5 -> 27.9, the calling thread's CPU
// ratio 1.30 -> 1.20 and 1.35 -> 1.28; at 22 to 24: 1.386 -> 1.390 and
// 1.405 -> 1.431 (noise), CPU added 26.8 -> 24.5 and 26.9 -> 25.3. The
// bytes are the same. Letting the calling thread record pages while it
// waits for marks was tried and measured no faster (tagged 29.4 -> 31.2
// and 26.6 -> 30.7 ms, 7 runs at about 16): left out. Still the goal is
// far: what is left is spread thin over the tree (memory-bound: reading
// each tagged element's header and frame entries), the marking in page
// order, the resolution and the finish, one chain on one thread.
// `tagging-bench stages` times the export's stages on a wall clock, per
// thread (bench/COMPILE.md, "The tagged export's chain after the last
// page"). Cut after it: the file's objects and cross-reference entries
// copied in shares on the pool, the link annotations written in shares
// beside the tree's numbering, the parent tree beside the annotations, and
// the structure resolved by the marking job once it has marked the last
// page (the annotations' leaves numbered afterwards). The bytes are the
// same. After the last page the tagged export took 8.7 ms against 4.2
// (load ~12) and takes 4.2 against 2.35 (load ~33); paired with the build
// before at loads of 11 to 30 the ratio moved within the noise (1.374 ->
// 1.352 without validator, 1.423 -> 1.354 under PDF/UA-1, 39 pairs at 11
// to 26; the final build, 15 pairs at 15 to 21: 1.457 -> 1.416 and 1.493
// -> 1.397), since the pool's threads share the cores there. What is left:
// the numbering, the tree before the marking can start, and the recording
// the marking waits for.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorel/driver/layout_document.hpp"
#include "quorel/pdf/pdf.hpp"
#include "quorel/utils/stage_clock.hpp"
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
    double thread = 0;   // the calling thread's CPU time
    double process = 0;  // the CPU time of every thread, the pool's included
};

Took export_took(bool tagged, pdf::PdfValidator validator = pdf::PdfValidator::None) {
    pdf::PdfExportOptions options = pdf::pdf_default_options();
    options.tagged = tagged;
    options.conformance.validator = validator;
    const double wall = seconds(CLOCK_MONOTONIC), thread = seconds(CLOCK_THREAD_CPUTIME_ID),
                 process = seconds(CLOCK_PROCESS_CPUTIME_ID);
    auto bytes = pdf::pdf(report(), options);
    Took took{seconds(CLOCK_MONOTONIC) - wall, seconds(CLOCK_THREAD_CPUTIME_ID) - thread,
              seconds(CLOCK_PROCESS_CPUTIME_ID) - process};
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
// A fixed count, so that profiles of the two can be compared sample for sample.
BENCHMARK(BM_Export)->Arg(1)->Arg(0)->Iterations(200)->Unit(benchmark::kMillisecond);

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Arg 0: the tagged export without validator; arg 1: under PDF/UA-1 (boxes
// measured too). "ratio" is that of the wall times: the export records its
// pages on the pool's workers and builds the tree of tag groups beside
// them, so the calling thread's CPU time ("thread_ratio") leaves out work
// that the export waits for. "added_cpu_ms" is the CPU time of all threads
// that tagging adds to an export, which load distorts less than the wall.
void BM_TaggedOverUntagged(benchmark::State& state) {
    const pdf::PdfValidator validator =
        state.range(0) ? pdf::PdfValidator::PdfUa1 : pdf::PdfValidator::None;
    std::vector<double> ratios, thread_ratios, tagged_ms, untagged_ms, added_cpu_ms;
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
        added_cpu_ms.push_back((tagged.process - untagged.process) * 1e3);
    }
    state.counters["ratio"] = median(ratios);
    state.counters["thread_ratio"] = median(thread_ratios);
    state.counters["tagged_ms"] = median(tagged_ms);
    state.counters["untagged_ms"] = median(untagged_ms);
    state.counters["added_cpu_ms"] = median(added_cpu_ms);
}
BENCHMARK(BM_TaggedOverUntagged)->Arg(0)->Arg(1)->Iterations(15)->Unit(benchmark::kMillisecond);

// `tagging-bench stages [runs]`: where each export's wall time goes, as the
// export's stages report it (quorel/utils/stage_clock.hpp). Per stage and
// per side (the calling thread, the pool's threads): the medians over the
// runs of its first start and last end, counted from the export's start,
// and of its summed time, in ms; untagged, tagged and PDF/UA-1 exports
// alternated.
struct StageFigures {
    std::vector<double> first, last, sum;
};

using StageTable = std::map<std::pair<std::string, bool>, StageFigures>;  // (name, pool)

void take_stages(StageTable& table) {
    const std::vector<StageEvent> events = take_stage_events();
    const StageEvent* whole = nullptr;
    for (const StageEvent& e : events)
        if (e.name == "export") whole = &e;
    if (!whole) throw std::runtime_error("the export reported no stages");
    struct Seen {
        double first = 1e300, last = 0, sum = 0;
    };
    std::map<std::pair<std::string, bool>, Seen> run;
    for (const StageEvent& e : events) {
        Seen& seen = run[{std::string(e.name), e.thread != whole->thread}];
        const double start = double(int64_t(e.start - whole->start)) * 1e-6,
                     end = double(int64_t(e.end - whole->start)) * 1e-6;
        seen.first = std::min(seen.first, start);
        seen.last = std::max(seen.last, end);
        seen.sum += end - start;
    }
    for (const auto& [key, seen] : run) {
        StageFigures& figures = table[key];
        figures.first.push_back(seen.first);
        figures.last.push_back(seen.last);
        figures.sum.push_back(seen.sum);
    }
}

void print_stages(const char* title, const StageTable& table) {
    std::printf("%s\n%-30s %-6s %9s %9s %9s %5s\n", title, "stage", "thread", "first", "last",
                "summed", "runs");
    std::vector<std::pair<double, const StageTable::value_type*>> order;
    for (const auto& entry : table) order.emplace_back(median(entry.second.first), &entry);
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [first, entry] : order) {
        const StageFigures& f = entry->second;
        std::printf("%-30s %-6s %9.2f %9.2f %9.2f %5zu\n", entry->first.first.c_str(),
                    entry->first.second ? "pool" : "caller", first, median(f.last), median(f.sum),
                    f.first.size());
    }
    std::printf("\n");
}

int stages_main(int runs) {
    report();
    StageTable untagged, tagged, ua;
    set_stage_clock(true);
    take_stage_events();
    for (int i = 0; i < runs; ++i) {
        export_took(false);
        take_stages(untagged);
        export_took(true);
        take_stages(tagged);
        export_took(true, pdf::PdfValidator::PdfUa1);
        take_stages(ua);
    }
    set_stage_clock(false);
    print_stages("untagged", untagged);
    print_stages("tagged", tagged);
    print_stages("tagged, PDF/UA-1", ua);
    return 0;
}

// `tagging-bench timeline [warm-ups]`: every stage of one tagged export, in
// the order they began, with its thread and its start and end in ms from the
// export's start: which page each thread was at when another waited.
int timeline_main(int warm_ups) {
    report();
    for (int i = 0; i < warm_ups; ++i) {
        export_took(false);
        export_took(true);
    }
    set_stage_clock(true);
    take_stage_events();
    export_took(true);
    set_stage_clock(false);
    std::vector<StageEvent> events = take_stage_events();
    const StageEvent* whole = nullptr;
    for (const StageEvent& e : events)
        if (e.name == "export") whole = &e;
    if (!whole) throw std::runtime_error("the export reported no stages");
    const uint64_t from = whole->start;
    std::sort(events.begin(), events.end(),
              [](const StageEvent& a, const StageEvent& b) { return a.start < b.start; });
    for (const StageEvent& e : events)
        std::printf("%8.3f %8.3f %3u %.*s\n", double(int64_t(e.start - from)) * 1e-6,
                    double(int64_t(e.end - from)) * 1e-6, e.thread, int(e.name.size()),
                    e.name.data());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "timeline")
        return timeline_main(argc >= 3 ? std::max(0, std::atoi(argv[2])) : 5);
    if (argc >= 2 && std::string_view(argv[1]) == "stages")
        return stages_main(argc >= 3 ? std::max(1, std::atoi(argv[2])) : 21);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
