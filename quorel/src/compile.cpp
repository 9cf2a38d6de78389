#include "quorel/driver/compile.hpp"

#include <absl/container/flat_hash_set.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "observed_host.hpp"
#include "quorel/diag/route.hpp"
#include "quorel/driver/answers_ahead.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/driver/pool_memory.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/foundations/module.hpp"
#include "quorel/foundations/scopes.hpp"
#include "quorel/foundations/target.hpp"
#include "quorel/layout/diag_glue.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/query/questions_hold.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/syntax/project_path.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/memo_storage.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/utils/process_memory.hpp"
#include "quorel/utils/thread_checker.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel {

namespace {

constexpr std::size_t kMaxPasses = 5;
constexpr std::array<std::string_view, kMaxPasses> kPassNames{
    "layout (1)", "layout (2)", "layout (3)", "layout (4)", "layout (5)"};

TimedRegion::Guard timed(std::string_view name) {
    if (!timing_enabled()) return TimedRegion::Guard();
    return TimedRegion::enter(name, NodeSpan::detached().bits);
}

Diagnostic non_convergence_warning() {
    Diagnostic warning;
    warning.severity = Severity::warning;
    warning.span = NodeSpan::detached();
    warning.message = SharedString("layout did not converge within 5 attempts");
    warning.hints.push_back(SharedString("check if any states or queries are updating themselves"));
    return warning;
}

// The part of the last component after its last dot; none without a dot or
// when the only dot leads.
std::optional<std::string_view> extension_of(const syntax::ProjectPath& path) {
    std::vector<std::string_view> components = path.components();
    if (components.empty()) return std::nullopt;
    std::string_view name = components.back();
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

// Runs an eviction step's jobs on the pool's threads.
void spread_on_pool(std::size_t jobs, void* context, void (*job)(void*, std::size_t)) {
    // The pool hands the caches to its threads and back unseen by the
    // thread checker: what the pass wrote into them before, and what
    // each job frees, are handed over here.
    const char start = 0;
    std::vector<char> done(jobs);
    handed_over(&start);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, jobs, 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
            taken_over(&start);
            for (std::size_t i = range.begin(); i != range.end(); ++i) {
                job(context, i);
                handed_over(&done[i]);
            }
        },
        tbb::simple_partitioner());
    for (const char& one : done) taken_over(&one);
}

// A one-shot compile asks no memoised routine again once its passes are
// done: every run goes before the export, and with them the storage of
// their records, whose pages would otherwise stay resident among the
// results the export reads.
void drop_memo_runs() {
    if (tbb::this_task_arena::max_concurrency() < 2 || address_space_bound()) {
        evict_memo_caches(0);
        evict_memo_caches(0);
    } else {
        evict_memo_caches(0, &spread_on_pool);
        evict_memo_caches(0, &spread_on_pool);
    }
    release_memo_storage();
}

// A one-shot compile starts from what another thread made and dropped: the
// file read, the request written round it and parsed again, each a copy of
// the source, on the program's main thread. That thread's heap is reused by
// no compile, and with the heaps' settings its free pages stayed resident to
// the end (6 MiB at 400 pages). While every heap holds little, the trim that
// hands them back takes about a millisecond.
void release_start_up_memory() {
    if (memo_single_compilation()) release_freed_memory();
}

// Between the passes of a one-shot compile the pool is idle: its threads
// evict the caches side by side, and one of them drops what the passes so
// far no longer need (the pages of the pass just done, the document of the
// one before it) meanwhile. Under a bound on the address space the pool's
// threads are left unused, as layout leaves them.
// What the step frees the next pass takes only in part, and each heap kept
// it resident to the end: handed back (free pages and the threads' tops, a
// few milliseconds), the last passes of a 400-page report end 2 MiB lower.
// So with the records of the runs the step drops: those of the second pass's
// step (the first pass's runs the second never took) lie together on whole
// pages of the memo storage, about 6 MiB at 400 pages, which the third pass
// would otherwise keep resident beside its own.
void evict_between_passes(std::optional<LaidOutDocument> previous,
                          std::vector<DocumentPage> pages) {
    if (tbb::this_task_arena::max_concurrency() < 2 || address_space_bound()) {
        previous.reset();
        pages = {};
        evict_memo_caches(0);
        release_memo_storage_free_pages();
        release_pool_memory();
        return;
    }
    // Handed to the pool's thread and back unseen by the thread checker.
    const char start = 0, dropped = 0;
    tbb::task_group drop;
    handed_over(&start);
    drop.run([&] {
        taken_over(&start);
        previous.reset();
        pages = {};
        handed_over(&dropped);
    });
    evict_memo_caches(0, &spread_on_pool);
    drop.wait();
    taken_over(&dropped);
    release_memo_storage_free_pages();
    release_pool_memory();
}

}  // namespace

DiagnosticList mistyped_main_file_hint(const CompileHost& host, const FileLoadError& error,
                                       FileId main) {
    Diagnostic d;
    d.span = NodeSpan::detached();
    d.message = file_error_message(error);
    if (!std::holds_alternative<FileLoadError::InvalidUtf8>(error.kind))
        return single_diagnostic_list(std::move(d));
    std::optional<std::string_view> extension = extension_of(main.path());
    if (extension && *extension == "qrl") return single_diagnostic_list(std::move(d));
    if (extension) {
        d.hints.push_back(SharedString("a file with the `." + std::string(*extension) +
                                       "` extension is not usually a Quorel file"));
    } else {
        d.hints.push_back(SharedString("a file without an extension is not usually a Quorel file"));
    }
    if (std::expected<FileId, SharedString> source = main.with_extension("qrl");
        source && host.source(*source))
        d.hints.push_back(SharedString("check if you meant to use the `.qrl` extension instead"));
    return single_diagnostic_list(std::move(d));
}

DiagnosticList deduplicate_diagnostics(DiagnosticList errors) {
    absl::flat_hash_set<std::pair<uint64_t, std::string>> seen;
    DiagnosticList kept;
    for (const Diagnostic& d : errors)
        if (seen.emplace(d.span.bits, d.message.str()).second) kept.push_back(d);
    return kept;
}

DiagResult<LaidOutDocument> compile_until_stable(const CompileHost& host, const TraceTarget& trace,
                                                 DiagnosticSink& sink,
                                                 const LayoutDocumentFn& layout) {
    const StandardLibrary& library = host.library();
    // The library's styles, with the output target in front of them.
    const Styles& defaults = library.styles();
    const StyleChain base{defaults.entries.data(), defaults.entries.size(), nullptr};
    const Styles target = target_styles(Target::Paged);
    const StyleChain styles = base.chain(target);
    const FileId main = host.main_file();
    FileLoadResult<syntax::SourceFile> source = host.source(main);
    if (!source) return std::unexpected(mistyped_main_file_hint(host, source.error(), main));

    const RoutineTable& routines = process_routines();
    Content content;
    {
        NestingRoute route(nullptr, std::nullopt, 0);
        Module module = QTRY(eval::eval_source(routines, host, trace, sink, route, *source));
        content = module_into_content(std::move(module));
    }

    std::optional<LaidOutDocument> current;
    static const Introspector empty;
    DiagnosticSink pass_sink;
    // The index the next pass asks, with the answers known on it so far,
    // and the answers the pool works out on it ahead of the pass (stopped
    // before the index goes).
    std::optional<TrackedIntrospector> asked(std::in_place, empty);
    AnswersAhead ahead;
    ahead.start(*asked, 1);
    for (std::size_t n = 1; n <= kMaxPasses; ++n) {
        auto pass_timing = timed(kPassNames[n - 1]);
        pass_sink = DiagnosticSink();
        IntrospectorConstraint constraint;
        TrackedIntrospector introspector = asked->nested(constraint.log());
        NestingRoute route(nullptr, std::nullopt, 0);
        PassContext engine{&routines, &host, &introspector, &trace, &pass_sink, &route};
        LaidOutDocument document = QTRY(layout(engine, content, styles));
        ahead.stop();
        std::optional<LaidOutDocument> previous;
        if (current) previous.emplace(std::move(*current));
        current.emplace(std::move(document));
        asked.emplace(current->introspector);
        // Every question of the pass, taken out of its log whole: checked
        // here, then kept for the same pass of the next compilation.
        std::vector<RecordedCall<IntrospectorCall>> questions = constraint.log().take();
        bool stable = true;
        {
            // The pass asked the index of the pass before it (the empty one
            // first); what it asked of elements the two hold alike is not
            // asked again.
            auto check = timed("check stabilized");
            stable = questions_hold(previous ? previous->introspector : empty,
                                    current->introspector, questions);
        }
        AnswersAhead::keep(n, std::move(questions));
        if (stable) break;
        if (n < kMaxPasses) ahead.start(*asked, n + 1);
        if (n == kMaxPasses) {
            pass_sink.warn(non_convergence_warning());
        } else if (memo_single_compilation()) {
            // The next pass needs this one's introspector, not its pages; and
            // what no pass uses again need not wait for the end.
            evict_between_passes(std::move(previous), std::exchange(current->pages, {}));
        }
    }
    ahead.stop();
    sink.extend(std::move(pass_sink));
    if (!sink.delayed().empty()) return std::unexpected(sink.delayed());
    return std::move(*current);
}

namespace {

WithWarnings<LaidOutDocument> compile_once(const CompileHost& host,
                                           const LayoutDocumentFn& layout) {
    DiagnosticSink sink;
    static const TraceTarget nothing{};
    DiagResult<LaidOutDocument> output = compile_until_stable(host, nothing, sink, layout);
    DiagnosticList warnings = sink_into_warnings(std::move(sink));
    if (!output)
        return WithWarnings<LaidOutDocument>{
            std::unexpected(deduplicate_diagnostics(output.error())), std::move(warnings)};
    return WithWarnings<LaidOutDocument>{std::move(output), std::move(warnings)};
}

using PlainPass = DiagResult<LaidOutDocument> (*)(PassContext&, const Content&, StyleChain);

// What a kept compilation is kept under: the layout pass it ran, when that is
// a plain function (a pass that carries state of its own may lay out
// otherwise next time). A process that compiles once keeps nothing.
std::optional<Hash128> kept_compilation_key(const LayoutDocumentFn& layout) {
    if (memo_single_compilation()) return std::nullopt;
    const PlainPass* pass = layout.target<PlainPass>();
    if (pass == nullptr || *pass == nullptr) return std::nullopt;
    Hasher128 h;
    h.write_str("compilation");
    h.write_u64(reinterpret_cast<uintptr_t>(*pass));
    return h.finish128();
}

// The editor asks again after every pause in typing, often for a document
// whose every input is as it was. The last compilations are kept with the
// questions they asked of the host (sources, files, faces, the date, the
// library), and one whose host answers each of them alike is that
// compilation again: its passes would find each of their results kept and
// only check again the introspection they rest on, which no input of the
// host changed. Failures are not kept.
WithWarnings<LaidOutDocument> compile_timed(const CompileHost& host, const LayoutDocumentFn& layout,
                                            bool& reused) {
    auto timing = timed("compile");
    reused = false;
    const std::optional<Hash128> key = kept_compilation_key(layout);
    if (!key) return compile_once(host, layout);
    using Kept = MemoCache<WithWarnings<LaidOutDocument>, Tracked<CompileHost>>;
    static NoDestructor<Kept> kept(2);
    const Tracked<CompileHost> root(host);
    if (std::optional<WithWarnings<LaidOutDocument>> hit = kept->lookup(*key, root)) {
        reused = true;
        return std::move(*hit);
    }
    return kept->run_keyed_after(
        [&](const WithWarnings<LaidOutDocument>& result) -> std::optional<Hash128> {
            if (!result.output) return std::nullopt;
            return *key;
        },
        [&](const Tracked<CompileHost>& handle) {
            const ObservedHost observed(handle);
            return compile_once(observed, layout);
        },
        root);
}

}  // namespace

WithWarnings<LaidOutDocument> compile(const CompileHost& host, const LayoutDocumentFn& layout) {
    release_start_up_memory();
    bool reused = false;
    WithWarnings<LaidOutDocument> result = compile_timed(host, layout, reused);
    if (memo_single_compilation()) {
        drop_memo_runs();
        return result;
    }
    // A compilation kept whole used no other entry: a step would only age
    // the entries the next edit needs.
    if (!reused) evict_memo_caches();
    return result;
}

WithWarnings<LaidOutDocument> compile_leaving_eviction(const CompileHost& host,
                                                       const LayoutDocumentFn& layout,
                                                       bool* owes_eviction) {
    release_start_up_memory();
    bool reused = false;
    WithWarnings<LaidOutDocument> result = compile_timed(host, layout, reused);
    if (memo_single_compilation()) {
        drop_memo_runs();
        reused = true;  // nothing is left to evict
    }
    if (owes_eviction) *owes_eviction = !reused;
    return result;
}

}  // namespace quorel
