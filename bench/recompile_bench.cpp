// Recompiles as the editor asks for them: a generated report (sections with
// subsections and sub-subsections, paragraphs with footnotes, lists,
// numbered equations, tables in figures and an outline of every heading) at
// 25, 100 and 400 pages (35 sections, 105 subsections and 280 headings in
// all at 100), compiled to PDF bytes through the service's
// compile command in one process, as the program runs it:
//   - cold (every memoised result dropped first),
//   - unchanged (the same source again),
//   - one letter changed, one word added, a new paragraph, each in the
//     middle section of a document compiled just before.
// Each figure is the median of `runs`, printed as a ratio to the median cold
// time. When `pdflatex` is on the PATH the same content is also written as
// LaTeX and run twice (the second run sets the table of contents), as the
// time a user of that program waits for the same document.
// Expected: unchanged at most 0.03 x cold; the one-word edit at most 0.05 x
// pdfLaTeX's two runs at 100 pages and at most 0.10 x cold at 400 pages.
//
// "One word, no export" at 100 pages (`recompile-bench 5 100`, three rounds
// alternating with the build before, load 8 to 11; each the median of 5):
//   before the realization fast paths for plain blocks: 110.0, 121.7, 85.7 ms
//   after:                                              100.6, 97.0, 91.2 ms
// within the noise: the report's root children are text, spaces, headings
// and breaks, which the fast paths pass by. Its realization ran 1.309 G
// instructions before and 1.322 G after (callgrind, `recompile-bench 1 100`,
// every row); its page run keys 1% fewer.
//
//   build/bench/recompile-bench [runs] [pages,...]
//   build/bench/recompile-bench memory [edits] [pages]
//   build/bench/recompile-bench source [pages] [tex]
//   build/bench/recompile-bench stages [edits] [pages] [unchanged]
//   build/bench/recompile-bench verify [edits] [pages]
//   build/bench/recompile-bench timeline [edits] [pages]
//
// The second form compiles `edits` one-word edits (1000 and 100 pages by
// default) and prints the heap in use and the resident size after the first
// edit, after 20, 100 and 500 and after the last, with the change of each
// from the 20th; the last should stay within 10% of the 20th. The
// third prints the report's source (100 pages by default; LaTeX with `tex`).
// The fourth times the stages of `edits` one-word edits (21 edits of 100
// pages by default) from the compile's timing record: each layout pass, and within the
// passes realization, the index of the pages and the stability check on the
// thread that runs the pass, the page runs wherever they ran, then the
// export and its steps (`pdf: ...`, summed over the threads that ran them:
// the page keys, recording and marking run on the pool, beside the
// replay); each figure the median over the edits, then how many runs of the
// root's children an edit reused and realized, and how many bodies of each
// memoised layout routine an edit ran (its misses); with `unchanged`, the
// same for recompiles of the source compiled first. The fifth compiles
// `edits` edits of each kind one after the other (10 of 100 pages by
// default) and checks each file against a cold compile of the same source.
// The sixth prints the regions of the timing record of the last of `edits`
// one-word edits (5 of 100 pages by default), each with its thread, its
// start and end in ms from the request's start and its length, in order of
// start: where the pass thread, the writing thread and the pool wait on
// each other.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quorel/layout/memo.hpp"
#include "quorel/realize/realize.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/stage_clock.hpp"
#include "quorel/utils/timing.hpp"
#include "tarvel/compile_command.hpp"
#include "tarvel/quorel/compiler.hpp"
#include "tarvel/quorel/font_set.hpp"

namespace {

// About this many sections make 100 pages.
constexpr double kSectionsPer100Pages = 35;

// One markup for both writers: the report in the service's language or in
// LaTeX, from the same words.
enum class Markup { Quorel, Latex };

// A paragraph's words, drawn from a fixed list by a generator seeded with its
// place, so that no two paragraphs are the same.
std::string words_of(int section, int paragraph, int count) {
    static constexpr std::array<const char*, 24> words{
        "tide",     "the",     "of",      "harbour", "and",   "currents", "a",      "coast",
        "measured", "between", "to",      "estuary", "in",    "which",    "waves",  "sediment",
        "is",       "shallow", "channel", "with",    "basin", "flows",    "rising", "levels"};
    uint64_t state = uint64_t(section) * 1000003u + uint64_t(paragraph) * 7919u + 1;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i) text += ' ';
        text += words[next() % words.size()];
    }
    return text;
}

// What an edit changes in the middle section's second paragraph.
struct Edit {
    enum Kind { None, Letter, Word, Paragraph } kind = None;
    int n = 0;  // makes every edit one never compiled before
};

struct Report {
    int sections;
    Markup markup;
    Edit edit;

    std::string paragraph(int s, int p) const {
        std::string text = words_of(s, p, 156);
        if (s == sections / 2 && p == 1) {
            if (edit.kind == Edit::Letter) {
                // The 11th letter of the paragraph (a letter of its third or
                // so word) becomes another one.
                std::size_t at = 0;
                for (int seen = 0; at < text.size(); ++at)
                    if (text[at] != ' ' && ++seen == 11) break;
                const char was = text[at];
                text[at] = char('a' + (was - 'a' + 1 + edit.n % 25) % 26);
            } else if (edit.kind == Edit::Word) {
                text += " word" + std::to_string(edit.n);
            }
        }
        return text;
    }

    std::string source() const {
        std::ostringstream out;
        const bool tex = markup == Markup::Latex;
        if (tex) {
            out << "\\documentclass[a4paper,11pt]{article}\n"
                   "\\usepackage{amsmath}\n\\setcounter{secnumdepth}{3}\n"
                   "\\setcounter{tocdepth}{3}\n\\begin{document}\n\\tableofcontents\n";
        } else {
            out << "#set document(title: [Tides])\n#set text(lang: \"en\")\n"
                   "#set page(numbering: \"1\")\n#set heading(numbering: \"1.1\")\n"
                   "#set math.equation(numbering: \"(1)\")\n#outline()\n";
        }
        for (int s = 0; s < sections; ++s) {
            const std::string n = std::to_string(s);
            out << (tex ? "\\section{Section " : "= Section ") << n << (tex ? "}\n" : "\n");
            for (int sub = 0; sub < 3; ++sub) {
                const std::string m = n + "." + std::to_string(sub);
                out << (tex ? "\\subsection{Part " : "== Part ") << m << (tex ? "}\n" : "\n");
                for (int p = 0; p < 3; ++p) {
                    const int k = sub * 3 + p;
                    if (p == 2 && sub != 1)
                        out << (tex ? "\\subsubsection{Notes of " : "=== Notes of ") << m
                            << (tex ? "}\n" : "\n");
                    out << paragraph(s, k);
                    if (p == 0)
                        out << (tex ? "\\footnote{A note on part " : "#footnote[A note on part ")
                            << m << (tex ? ".}" : ".]");
                    out << ".\n\n";
                    if (s == sections / 2 && k == 1 && edit.kind == Edit::Paragraph)
                        out << "A new paragraph " << edit.n << " " << words_of(s, 99, 40)
                            << ".\n\n";
                }
                if (sub == 1) {
                    out << (tex ? "\\subsubsection{Points of " : "=== Points of ") << m
                        << (tex ? "}\n" : "\n");
                    if (tex)
                        out << "\\begin{itemize}\n\\item first point of " << m
                            << "\n\\item second point\n\\begin{itemize}\n\\item a nested one\n"
                               "\\end{itemize}\n\\end{itemize}\n\n";
                    else
                        out << "- first point of " << m << "\n- second point\n  - a nested one\n\n";
                    out << (tex ? "\\begin{equation}\nh_{" : "$ h_(") << m << (tex ? "}" : ")")
                        << (tex ? " = a \\sin(\\omega t) + " : " = a sin(omega t) + ") << s
                        << (tex ? "\n\\end{equation}\n\n" : " $\n\n");
                }
            }
            {
                out << (tex ? "\\subsubsection{Ranges of " : "=== Ranges of ") << n
                    << (tex ? "}\n" : "\n");
                if (tex)
                    out << "\\begin{figure}[h]\n\\centering\n\\begin{tabular}{lll}\nPort & Range & "
                           "Time\\\\\nKiel & "
                        << n
                        << " m & 12 h\\\\\nHamburg & 3.6 m & 6 h\n\\end{tabular}\n\\caption{Ranges "
                           "of "
                        << n << "}\n\\end{figure}\n\n";
                else
                    out << "#figure(table(columns: 3, table.header[Port][Range][Time], [Kiel], ["
                        << n << " m], [12 h], [Hamburg], [3.6 m], [6 h]), caption: [Ranges of " << n
                        << "])\n\n";
                out << paragraph(s, 9) << ".\n\n";
            }
        }
        if (tex) out << "\\end{document}\n";
        return out.str();
    }
};

const std::filesystem::path kFontsDir = TARVEL_TEMPLATE_FONTS_DIR;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The request text of a source: {"source": "..."}.
std::string request_of(const std::string& source) {
    std::string out = "{\"source\": \"";
    for (const char c : source) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + "\"}";
}

// One request through the program's compile command (on its pool for
// blocking work), the request text read and checked as well; exits on an
// error, which would make every figure meaningless.
std::vector<uint8_t> compile(const std::string& source, double* seconds = nullptr) {
    std::string request = request_of(source);
    const auto start = std::chrono::steady_clock::now();
    tarvel::CommandReply reply = tarvel::compile_quorel_command(std::move(request), kFontsDir);
    if (seconds) *seconds = seconds_since(start);
    if (!reply) {
        std::fprintf(stderr, "the report does not compile: %s\n", reply.error().c_str());
        std::exit(1);
    }
    return std::move(reply->bytes).take();
}

double timed(const std::string& source) {
    double seconds = 0;
    compile(source, &seconds);
    return seconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string source_of(int sections, Edit edit = {}) {
    return Report{sections, Markup::Quorel, edit}.source();
}

int sections_for(int pages) {
    return std::max(2, int(pages * kSectionsPer100Pages / 100 + 0.5));
}

// Two pdfLaTeX runs of the same content in a fresh directory, or a negative
// time when it is not installed or fails.
double pdflatex_seconds(int sections) {
    static const bool installed = std::system("command -v pdflatex >/dev/null 2>&1") == 0;
    if (!installed) return -1;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("recompile-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "report.tex") << Report{sections, Markup::Latex, {}}.source();
    const std::string run =
        "cd '" + dir.string() +
        "' && pdflatex -interaction=batchmode -halt-on-error report.tex >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const bool ok = std::system(run.c_str()) == 0 && std::system(run.c_str()) == 0;
    const double seconds = seconds_since(start);
    std::filesystem::remove_all(dir);
    return ok ? seconds : -1;
}

struct Row {
    const char* name;
    Edit::Kind kind;
};

void measure(int pages, int runs) {
    const int sections = sections_for(pages);
    const std::string base = source_of(sections);
    std::vector<double> cold, unchanged;
    for (int i = 0; i < runs; ++i) {
        // Twice: one step keeps what was used since the step before (the
        // export, which follows the compilation's own step).
        quorel::evict_memo_caches(0);
        quorel::evict_memo_caches(0);
        cold.push_back(timed(base));
        unchanged.push_back(timed(base));
    }
    const double cold_ms = median(cold) * 1e3;
    std::vector<double> latex;
    for (int i = 0; i < runs; ++i) {
        const double s = pdflatex_seconds(sections);
        if (s < 0) break;
        latex.push_back(s);
    }
    const double latex_ms = latex.empty() ? -1 : median(latex) * 1e3;

    const tarvel::RequestHost host(base, {}, tarvel::process_fonts(kFontsDir));
    const tarvel::CompileResult laid = tarvel::compile(host);
    const std::size_t count = laid.document && *laid.document ? (*laid.document)->page_count() : 0;
    std::printf("\n%zu pages (%d sections), median of %d\n", count, sections, runs);
    std::printf("  %-24s %9s %8s %10s\n", "", "ms", "x cold", "x pdflatex");
    auto row = [&](const char* name, double ms) {
        std::printf("  %-24s %9.1f %8.3f", name, ms, ms / cold_ms);
        if (latex_ms > 0) std::printf(" %10.3f", ms / latex_ms);
        std::printf("\n");
    };
    row("cold", cold_ms);
    row("unchanged", median(unchanged) * 1e3);
    static constexpr std::array<Row, 3> edits{{{"one letter", Edit::Letter},
                                               {"one word", Edit::Word},
                                               {"new paragraph", Edit::Paragraph}}};
    for (const Row& edit : edits) {
        // Each edit follows a compile of the document as it was before it.
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            compile(source_of(sections, {edit.kind, 2 * i + 1}));
            times.push_back(timed(source_of(sections, {edit.kind, 2 * i + 2})));
        }
        row(edit.name, median(times) * 1e3);
    }
    // The compile part of the one-word edit, without the export, to tell the
    // two apart.
    std::vector<double> layout_only;
    for (int i = 0; i < runs; ++i) {
        compile(source_of(sections, {Edit::Word, 2 * i + 101}));
        const tarvel::RequestHost edited(source_of(sections, {Edit::Word, 2 * i + 102}), {},
                                         tarvel::process_fonts(kFontsDir));
        const auto start = std::chrono::steady_clock::now();
        const tarvel::CompileResult result = tarvel::compile(edited);
        layout_only.push_back(seconds_since(start));
        if (!result.document) std::exit(1);
    }
    row("one word, no export", median(layout_only) * 1e3);
    if (latex_ms > 0)
        row("pdflatex, two runs", latex_ms);
    else
        std::printf("  (pdflatex is not installed or failed: no comparison)\n");
}

long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long in_use_kib() {
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
}

// The service drops what a request leaves and hands the freed memory back
// after each reply, on its pool thread, while the caller goes on: the
// figures are read once that has had time to happen (a few milliseconds),
// as between two requests of the editor.
void settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    tarvel::release_memory_after_request();
}

void memory(int edits, int pages) {
    const int sections = sections_for(pages);
    struct Reading {
        int after;
        long in_use, resident;
    };
    std::vector<Reading> readings;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < edits; ++i) {
        compile(source_of(sections, {Edit::Word, i}));
        const int done = i + 1;
        if (done == 1 || done == 20 || done == 100 || done == 500 || done == edits) {
            settle();
            readings.push_back({done, in_use_kib(), resident_kib()});
        }
    }
    std::printf("%d one-word edits of %d pages (%d sections), %.1f s\n", edits, pages, sections,
                seconds_since(start));
    const Reading* early = nullptr;
    for (const Reading& r : readings) {
        if (r.after == 20) early = &r;
        std::printf("  after %d: in use %ld KiB, resident %ld KiB", r.after, r.in_use, r.resident);
        if (early && r.after > 20)
            std::printf(" (%+.1f%%, %+.1f%% from 20)",
                        100.0 * double(r.in_use - early->in_use) / double(early->in_use),
                        100.0 * double(r.resident - early->resident) / double(early->resident));
        std::printf("\n");
    }
}

// Calls `paired(start, end)` for each region of the timing record from event
// `from` on, its start and end paired on their thread by name, innermost
// first.
template <typename Paired>
void for_each_region(const std::vector<quorel::TimedRegion>& record, std::size_t from,
                     Paired&& paired) {
    std::vector<const quorel::TimedRegion*> open;
    for (std::size_t i = from; i < record.size(); ++i) {
        const quorel::TimedRegion& event = record[i];
        if (event.event_kind == quorel::TimedEventKind::Start) {
            open.push_back(&event);
            continue;
        }
        for (std::size_t k = open.size(); k-- > 0;) {
            if (open[k]->thread_id != event.thread_id || open[k]->name != event.name) continue;
            paired(*open[k], event);
            open.erase(open.begin() + std::ptrdiff_t(k));
            break;
        }
    }
}

// Per edit, the time of each stage named in the timing record since event
// `from`, summed over its regions. A stage's regions are paired on their
// thread; the page runs are kept apart by whether they ran on the thread of
// the passes.
std::vector<std::pair<std::string, double>> stage_times(std::size_t from) {
    const std::vector<quorel::TimedRegion> record = quorel::timing_record();
    uint64_t pass_thread = 0;
    for (std::size_t i = from; i < record.size(); ++i)
        if (record[i].name == "layout (1)") pass_thread = record[i].thread_id;
    std::vector<std::pair<std::string, double>> out;
    auto add = [&](std::string name, double ms) {
        for (auto& [known, total] : out)
            if (known == name) {
                total += ms;
                return;
            }
        out.emplace_back(std::move(name), ms);
    };
    for_each_region(
        record, from, [&](const quorel::TimedRegion& begin, const quorel::TimedRegion& end) {
            const double ms = double(end.timestamp - begin.timestamp) * 1e-6;
            std::string name(end.name);
            const bool on_pass_thread = end.thread_id == pass_thread;
            if (name == "page run") name += on_pass_thread ? " (pass thread)" : " (pool)";
            if (name.starts_with("layout (") || name.starts_with("pdf") ||
                name == "finish export" || name == "compile" || name.starts_with("page run") ||
                (on_pass_thread && (name == "realize" || name == "introspect pages" ||
                                    name == "check stabilized" || name == "eval")))
                add(std::move(name), ms);
        });
    return out;
}

void stages(int edits, int pages, bool unchanged) {
    const int sections = sections_for(pages);
    compile(source_of(sections, {Edit::Word, 0}));
    quorel::set_timing_enabled(true);
    std::vector<std::pair<std::string, std::vector<double>>> rows;
    std::vector<double> totals;
    const uint64_t reused_before = quorel::realize::reused_segments();
    const uint64_t stored_before = quorel::realize::stored_segments();
    using quorel::layout::LayoutRoutine;
    static constexpr std::array<std::pair<const char*, LayoutRoutine>, 9> routines{{
        {"document", LayoutRoutine::document},
        {"page run", LayoutRoutine::page_run},
        {"fragment", LayoutRoutine::fragment},
        {"single block", LayoutRoutine::single_block},
        {"multi block", LayoutRoutine::multi_block},
        {"paragraph", LayoutRoutine::paragraph},
        {"inline", LayoutRoutine::inline_content},
        {"region", LayoutRoutine::region},
        {"marginals", LayoutRoutine::marginals},
    }};
    std::array<uint64_t, routines.size()> bodies_before{};
    for (std::size_t r = 0; r < routines.size(); ++r)
        bodies_before[r] = quorel::layout::layout_body_runs(routines[r].second);
    for (int i = 1; i <= edits; ++i) {
        const std::size_t from = quorel::timing_record().size();
        double seconds = 0;
        compile(source_of(sections, {Edit::Word, unchanged ? 0 : i}), &seconds);
        totals.push_back(seconds * 1e3);
        for (auto& [name, ms] : stage_times(from)) {
            auto row = std::find_if(rows.begin(), rows.end(),
                                    [&](const auto& known) { return known.first == name; });
            if (row == rows.end()) row = rows.insert(rows.end(), {name, {}});
            row->second.push_back(ms);
        }
    }
    quorel::set_timing_enabled(false);
    std::printf(
        "%d %s of %d pages (%d sections), medians (ms; a stage missing from "
        "some edits is counted over those that had it)\n",
        edits, unchanged ? "unchanged recompiles" : "one-word edits", pages, sections);
    std::printf("  %-28s %9.1f\n", "the request", median(totals));
    for (const auto& [name, times] : rows)
        std::printf("  %-28s %9.1f  (%zu edits)\n", name.c_str(), median(times), times.size());
    std::printf("  runs of the root's children an edit, reused %.1f, realized and stored %.1f\n",
                double(quorel::realize::reused_segments() - reused_before) / edits,
                double(quorel::realize::stored_segments() - stored_before) / edits);
    std::printf("  layout bodies run an edit (misses):");
    for (std::size_t r = 0; r < routines.size(); ++r)
        std::printf(
            " %s %.1f", routines[r].first,
            double(quorel::layout::layout_body_runs(routines[r].second) - bodies_before[r]) /
                edits);
    std::printf("\n");
}

void timeline(int edits, int pages) {
    const int sections = sections_for(pages);
    compile(source_of(sections, {Edit::Word, 0}));
    quorel::set_timing_enabled(true);
    quorel::set_stage_clock(true);
    std::size_t from = 0;
    uint64_t start = 0, steady_start = 0;
    for (int i = 1; i <= edits; ++i) {
        from = quorel::timing_record().size();
        (void)quorel::take_stage_events();
        start = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count());
        steady_start = quorel::stage_clock_now();
        compile(source_of(sections, {Edit::Word, i}));
    }
    quorel::set_timing_enabled(false);
    quorel::set_stage_clock(false);
    const std::vector<quorel::StageEvent> stages = quorel::take_stage_events();
    const std::vector<quorel::TimedRegion> record = quorel::timing_record();
    struct Row {
        uint64_t thread;
        double begin, end;
        std::string_view name;
    };
    std::vector<Row> rows;
    for_each_region(
        record, from, [&](const quorel::TimedRegion& begin, const quorel::TimedRegion& end) {
            rows.push_back({end.thread_id, double(int64_t(begin.timestamp - start)) * 1e-6,
                            double(int64_t(end.timestamp - start)) * 1e-6, end.name});
        });
    // The export's stages (quorel/utils/stage_clock.hpp), on the same threads.
    for (const quorel::StageEvent& stage : stages)
        rows.push_back({stage.thread, double(int64_t(stage.start - steady_start)) * 1e-6,
                        double(int64_t(stage.end - steady_start)) * 1e-6, stage.name});
    std::sort(rows.begin(), rows.end(),
              [](const Row& a, const Row& b) { return a.begin < b.begin; });
    std::printf("the last of %d one-word edits of %d pages: thread, start, end, ms\n", edits,
                pages);
    for (const Row& row : rows)
        std::printf("  %3llu %8.3f %8.3f %7.3f  %.*s\n", (unsigned long long)row.thread, row.begin,
                    row.end, row.end - row.begin, int(row.name.size()), row.name.data());
}

int verify(int edits, int pages) {
    const int sections = sections_for(pages);
    int differing = 0, compared = 0;
    for (const Edit::Kind kind : {Edit::Letter, Edit::Word, Edit::Paragraph}) {
        std::vector<std::string> sources;
        std::vector<std::vector<uint8_t>> files;
        for (int i = 0; i < edits; ++i) {
            sources.push_back(source_of(sections, {kind, i}));
            files.push_back(compile(sources.back()));
        }
        for (std::size_t i = 0; i < sources.size(); ++i) {
            quorel::evict_memo_caches(0);
            quorel::evict_memo_caches(0);
            ++compared;
            if (compile(sources[i]) != files[i]) {
                ++differing;
                std::printf("  edit %zu of kind %d differs from a cold compile\n", i, int(kind));
            }
        }
    }
    std::printf("%d recompiles of %d pages against cold compiles: %d differ\n", compared, pages,
                differing);
    return differing == 0 ? 0 : 1;
}

std::vector<int> parse_pages(const char* text) {
    std::vector<int> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        out.push_back(std::max(1, std::atoi(item.c_str())));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "memory") {
        memory(argc > 2 ? std::max(21, std::atoi(argv[2])) : 1000,
               argc > 3 ? std::atoi(argv[3]) : 100);
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "stages") {
        stages(argc > 2 ? std::max(1, std::atoi(argv[2])) : 21, argc > 3 ? std::atoi(argv[3]) : 100,
               argc > 4 && std::string(argv[4]) == "unchanged");
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "timeline") {
        timeline(argc > 2 ? std::max(1, std::atoi(argv[2])) : 5,
                 argc > 3 ? std::atoi(argv[3]) : 100);
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "verify")
        return verify(argc > 2 ? std::max(1, std::atoi(argv[2])) : 10,
                      argc > 3 ? std::atoi(argv[3]) : 100);
    if (argc > 1 && std::string(argv[1]) == "source") {
        const int sections = sections_for(argc > 2 ? std::atoi(argv[2]) : 100);
        const Markup markup =
            argc > 3 && std::string(argv[3]) == "tex" ? Markup::Latex : Markup::Quorel;
        std::fputs(Report{sections, markup, {}}.source().c_str(), stdout);
        return 0;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::vector<int> pages = parse_pages(argc > 2 ? argv[2] : "25,100,400");
    compile(source_of(2));  // loads the fonts once, outside every figure
    for (int p : pages) measure(p, runs);
    return 0;
}
