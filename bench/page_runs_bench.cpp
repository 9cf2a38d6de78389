// Page runs in parallel: a document of 32 runs (page breaks between them) of
// 300 blocks each, every block of its own height, laid out into pages inside
// a task arena of 1 and of 4 threads. The heights change with every layout,
// so nothing laid out before is reused. On a 4-core machine the 4-thread
// run should take at most 0.35 times the 1-thread run.
//
// On a shared machine the real time says little, so two more counters are
// given per iteration: `cpu_ms`, the processor time of all threads, and
// `waits`, the times a thread blocked (voluntary context switches). A
// parallel run that neither waits nor does more work than the 1-thread run
// scales with the cores it gets.
//
// The speed of a shared machine also drifts by a third and more over a few
// seconds, more than the two figures differ by, so the two arenas are also
// measured in pairs: each iteration of BM_PageRunsPaired lays out a fresh
// document in each arena, one right after the other, and `ratio` is the
// median over the pairs of the 4-thread time over the 1-thread time.
//
// Each thread of an arena keeps to a processor of its own, as on a 4-core
// machine that runs nothing else. Left to itself, the kernel of a virtual
// machine was seen to wake a pool thread on a processor that was busy while
// others idled, and the woken thread waited there for milliseconds. Run
// with PAGE_RUNS_UNPINNED=1 to leave the threads to the kernel.
//
// A processor of a virtual machine that has nothing to run goes back to the
// host, and a thread woken there waits until the host runs that processor
// again: on one such machine, of three threads woken together after 13 ms
// asleep, the last started a millisecond or more later, at times several,
// where a dedicated machine takes microseconds. The pool's threads sleep
// through every 1-thread layout, so that wait would come into each 4-thread
// one. While the paired figures are measured, each of the four processors
// also runs a thread of the idle scheduling class that only spins: the
// kernel runs it only when nothing else wants the processor and sets it
// aside the moment a pool thread wakes there, so the processor never goes
// back to the host. Run with PAGE_RUNS_IDLE_HALTS=1 to let it go.
//
// The paired figures also give the median time of one page run: laid out
// alone (`alone_run_ms`), and in 4 threads on the calling thread
// (`caller_run_ms`) and on the pool's (`pool_run_ms`). The pool's threads
// read content the caller made; where another core reads it cheaply and
// every core is as fast, the three are close. A pool figure well above the
// others says where a high ratio comes from: the runs on the pool's threads
// themselves, not waiting or the work around the runs.
//
// Two more say whether all four threads worked through the 4-thread layout:
// `join_ms`, the median time from its start until the last of them began
// its first run, and `busy_share`, the median share of the four threads'
// time spent in runs. Where every thread wakes at once, the last to begin is
// the caller, once it has realized the whole document (0.6 ms on the machine
// above). A `join_ms` of milliseconds says a thread came late, and the ratio
// then says how the machine woke its threads, not how the runs scale.
#include <benchmark/benchmark.h>

#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_scheduler_observer.h>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "quorel/diag/route.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/layout/pagebreak.hpp"
#include "quorel/layout/pages/pages.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/timing.hpp"
#include "quorel/visualize/color.hpp"

namespace {

using namespace quorel;

Content document(uint64_t iteration) {
    SharedVector<Content> children;
    for (int run = 0; run < 32; ++run) {
        if (run > 0) children.push_back(make_content(PagebreakElem{}));
        for (int i = 0; i < 300; ++i) {
            BlockElem block;
            double height = 1.0 + (run * 300 + i) % 97 * 0.25 + (iteration % 1000) * 0.001;
            block.width = Smart<Relative>::of(Relative::from_length(Length::pt(20)));
            block.height = SizeSpec::rel(Relative::from_length(Length::pt(height)));
            block.fill = std::optional<Paint>(Paint(Color::rgb(0.0f, 0.0f, 1.0f)));
            children.push_back(make_content(std::move(block)));
        }
    }
    return make_content(SequenceElem{std::move(children)});
}

double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

long voluntary_switches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// While it lives, the threads of the arenas keep each to the processor of
// their slot, the caller to the first (slot 0 in every arena); the caller's
// processors are given back at the end. Pins nothing where the process may
// use fewer processors than the largest arena has threads.
class PinnedSlots final : public tbb::task_scheduler_observer {
  public:
    explicit PinnedSlots(tbb::task_arena& largest) : tbb::task_scheduler_observer(largest) {
        if (std::getenv("PAGE_RUNS_UNPINNED") != nullptr) return;
        if (sched_getaffinity(0, sizeof allowed_, &allowed_) != 0) return;
        // The pool's size is read from the processors the process may use,
        // so the arena starts before any thread is pinned.
        largest.initialize();
        const int wanted = largest.max_concurrency();
        for (int cpu = 0; cpu < CPU_SETSIZE && static_cast<int>(cpus_.size()) < wanted; ++cpu)
            if (CPU_ISSET(cpu, &allowed_)) cpus_.push_back(cpu);
        if (static_cast<int>(cpus_.size()) < wanted) {
            cpus_.clear();
            return;
        }
        pin(cpus_.front());
        observe(true);
    }
    PinnedSlots(const PinnedSlots&) = delete;
    PinnedSlots& operator=(const PinnedSlots&) = delete;
    ~PinnedSlots() override {
        if (cpus_.empty()) return;
        observe(false);
        sched_setaffinity(0, sizeof allowed_, &allowed_);
    }

    // The processors of the slots; none when nothing is pinned.
    const std::vector<int>& cpus() const { return cpus_; }

    void on_scheduler_entry(bool worker) override {
        const int slot = tbb::this_task_arena::current_thread_index();
        if (worker && slot >= 0 && static_cast<std::size_t>(slot) < cpus_.size())
            pin(cpus_[static_cast<std::size_t>(slot)]);
    }
    // A pool thread may serve other arenas afterwards.
    void on_scheduler_exit(bool worker) override {
        if (worker) sched_setaffinity(0, sizeof allowed_, &allowed_);
    }

  private:
    static void pin(int cpu) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }

    cpu_set_t allowed_{};
    std::vector<int> cpus_;
};

// While it lives, a spinning thread of the idle scheduling class on each of
// the processors, which keeps the host from taking them back when the pool's
// threads sleep. Starts nothing where the threads are not pinned or
// PAGE_RUNS_IDLE_HALTS is set.
class AwakeProcessors {
  public:
    explicit AwakeProcessors(const std::vector<int>& cpus) {
        if (std::getenv("PAGE_RUNS_IDLE_HALTS") != nullptr) return;
        for (int cpu : cpus) {
            spinners_.emplace_back([this, cpu] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                if (sched_setaffinity(0, sizeof one, &one) != 0) return;
                // Of any other class, the spinner would compete with the pool.
                const sched_param none{};
                if (sched_setscheduler(0, SCHED_IDLE, &none) != 0) return;
                spinning_.fetch_add(1, std::memory_order_relaxed);
                while (!stop_.load(std::memory_order_relaxed)) relax();
            });
        }
    }
    AwakeProcessors(const AwakeProcessors&) = delete;
    AwakeProcessors& operator=(const AwakeProcessors&) = delete;
    ~AwakeProcessors() {
        stop_.store(true, std::memory_order_relaxed);
        for (std::thread& spinner : spinners_) spinner.join();
    }
    // Whether every processor has its spinner (read once they have started).
    bool active() const {
        return !spinners_.empty() &&
               spinning_.load(std::memory_order_relaxed) == static_cast<int>(spinners_.size());
    }

  private:
    static void relax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    std::atomic<bool> stop_{false};
    std::atomic<int> spinning_{0};
    std::vector<std::thread> spinners_;
};

// The timing events of a whole layout and of one page run in it.
constexpr std::string_view kLayoutEvent = "page-runs-bench layout";
constexpr std::string_view kRunEvent = "page run";

// Lays out a fresh document in an arena and keeps it until the next one, so
// that dropping it is not timed either.
class PageRunsLayout {
  public:
    PageRunsLayout()
        : host_("", "main.qrl", default_library()),
          styles_{host_.library().styles().entries.data(), host_.library().styles().entries.size(),
                  nullptr} {}

    struct Timed {
        double real_ms = 0;
        double cpu_ms = 0;
        long waits = 0;
        bool ok = false;
    };

    // Only the layout itself is timed: building the document and dropping
    // the last one are not.
    Timed lay_out(tbb::task_arena& arena) {
        laid_.reset();
        evict_memo_caches(0);  // nothing is reused, so nothing need be kept
        content_ = document(++iteration_);
        Timed timed;
        const double cpu_start = process_cpu_ms();
        const long waits_start = voluntary_switches();
        const auto start = std::chrono::steady_clock::now();
        DiagnosticSink sink;
        TraceTarget trace;
        NestingRoute route(nullptr, std::nullopt, 0);
        PassContext engine{&process_routines(), &host_, nullptr, &trace, &sink, &route};
        arena.execute([&] {
            const TimingScope whole(kLayoutEvent);
            laid_.emplace(layout::layout_document_body(engine, content_, styles_));
        });
        const auto end = std::chrono::steady_clock::now();
        timed.real_ms = std::chrono::duration<double, std::milli>(end - start).count();
        timed.cpu_ms = process_cpu_ms() - cpu_start;
        timed.waits = voluntary_switches() - waits_start;
        timed.ok = laid_->has_value();
        if (timed.ok) pages_ = (*laid_)->pages.size();
        return timed;
    }
    std::size_t pages() const { return pages_; }

  private:
    eval::StandInHost host_;
    const StyleChain styles_;
    uint64_t iteration_ = 0;
    std::size_t pages_ = 0;
    Content content_;
    std::optional<DiagResult<LaidOutDocument>> laid_;
};

void BM_PageRuns(benchmark::State& state) {
    PageRunsLayout layout;
    tbb::task_arena arena(static_cast<int>(state.range(0)));
    const PinnedSlots pinned(arena);
    double cpu_ms = 0;
    long waits = 0;
    for (auto _ : state) {
        const PageRunsLayout::Timed timed = layout.lay_out(arena);
        if (!timed.ok) {
            state.SkipWithError("layout failed");
            break;
        }
        state.SetIterationTime(timed.real_ms * 1e-3);
        cpu_ms += timed.cpu_ms;
        waits += timed.waits;
    }
    state.counters["pages"] = static_cast<double>(layout.pages());
    state.counters["cpu_ms"] = benchmark::Counter(cpu_ms, benchmark::Counter::kAvgIterations);
    state.counters["waits"] =
        benchmark::Counter(static_cast<double>(waits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PageRuns)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinWarmUpTime(0.2);

// The page runs recorded by the timing scopes since event `from`: their
// durations, split by whether they ran on the thread numbered `caller`, and
// per layout when its threads joined and how busy they were.
struct RunDurations {
    std::vector<double> caller_ms, pool_ms;
    std::vector<double> join_ms, busy_share;
};

// Adds the layouts and runs recorded since event `from` for an arena of
// `threads`; gives the number of events recorded so far.
std::size_t add_run_durations(std::size_t from, uint64_t caller, int threads, RunDurations& into) {
    const std::vector<TimedRegion> events = timing_record();
    std::vector<std::pair<uint64_t, uint64_t>> open;  // thread, start
    uint64_t layout_start = 0;
    std::vector<uint64_t> joined;  // the threads that ran a run in this layout
    uint64_t last_join = 0;
    double busy_ms = 0;
    for (std::size_t i = from; i < events.size(); ++i) {
        const TimedRegion& event = events[i];
        const bool start = event.event_kind == TimedEventKind::Start;
        if (event.name == kLayoutEvent) {
            if (start) {
                layout_start = event.timestamp;
                joined.clear();
                last_join = layout_start;
                busy_ms = 0;
                continue;
            }
            const double whole_ms = static_cast<double>(event.timestamp - layout_start) * 1e-6;
            // A thread that never ran joined no earlier than the end.
            if (static_cast<int>(joined.size()) < threads) last_join = event.timestamp;
            into.join_ms.push_back(static_cast<double>(last_join - layout_start) * 1e-6);
            if (whole_ms > 0) into.busy_share.push_back(busy_ms / (whole_ms * threads));
            continue;
        }
        if (event.name != kRunEvent) continue;
        if (start) {
            open.emplace_back(event.thread_id, event.timestamp);
            if (std::find(joined.begin(), joined.end(), event.thread_id) == joined.end()) {
                joined.push_back(event.thread_id);
                last_join = std::max(last_join, event.timestamp);
            }
            continue;
        }
        // Runs do not nest on a thread, so its open run is the one ending.
        auto run = std::find_if(open.begin(), open.end(),
                                [&](const auto& o) { return o.first == event.thread_id; });
        if (run == open.end()) continue;
        const double ms = static_cast<double>(event.timestamp - run->second) * 1e-6;
        busy_ms += ms;
        (event.thread_id == caller ? into.caller_ms : into.pool_ms).push_back(ms);
        open.erase(run);
    }
    return events.size();
}

// The number the timing record gives the calling thread.
uint64_t timing_thread_number() {
    { TimingScope mark("page-runs-bench"); }
    return timing_record().back().thread_id;
}

// The time of an iteration is that of both layouts.
void BM_PageRunsPaired(benchmark::State& state) {
    PageRunsLayout layout;
    tbb::task_arena one(1);
    tbb::task_arena four(4);
    const PinnedSlots pinned(four);
    const AwakeProcessors awake(pinned.cpus());
    std::vector<double> one_ms, four_ms, ratios;
    RunDurations alone, shared;
    // Two timing events per run and per layout: nothing a layout's time
    // would show.
    set_timing_enabled(true);
    const uint64_t caller = timing_thread_number();
    std::size_t seen = timing_record().size();
    bool four_first = false;
    for (auto _ : state) {
        // Neither arena always comes second, after the other's work.
        PageRunsLayout::Timed first = layout.lay_out(four_first ? four : one);
        seen = four_first ? add_run_durations(seen, caller, 4, shared)
                          : add_run_durations(seen, caller, 1, alone);
        PageRunsLayout::Timed second = layout.lay_out(four_first ? one : four);
        seen = four_first ? add_run_durations(seen, caller, 1, alone)
                          : add_run_durations(seen, caller, 4, shared);
        if (!first.ok || !second.ok) {
            state.SkipWithError("layout failed");
            break;
        }
        if (four_first) std::swap(first, second);
        four_first = !four_first;
        state.SetIterationTime((first.real_ms + second.real_ms) * 1e-3);
        one_ms.push_back(first.real_ms);
        four_ms.push_back(second.real_ms);
        ratios.push_back(second.real_ms / first.real_ms);
    }
    state.counters["pages"] = static_cast<double>(layout.pages());
    state.counters["one_ms"] = median(one_ms);
    state.counters["four_ms"] = median(four_ms);
    state.counters["ratio"] = median(ratios);
    set_timing_enabled(false);
    state.counters["alone_run_ms"] = median(alone.caller_ms);
    state.counters["caller_run_ms"] = median(shared.caller_ms);
    state.counters["pool_run_ms"] = median(shared.pool_ms);
    state.counters["join_ms"] = median(shared.join_ms);
    state.counters["busy_share"] = median(shared.busy_share);
    state.counters["awake"] = awake.active() ? 1 : 0;
}
BENCHMARK(BM_PageRunsPaired)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinWarmUpTime(0.2)
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
