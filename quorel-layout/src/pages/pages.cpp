#include "quorel/layout/pages/pages.hpp"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "../pool_tasks.hpp"
#include "quorel/diag/route.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/foundations/tracked_inputs.hpp"
#include "quorel/layout/flow/flow.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/layout/memo.hpp"
#include "quorel/layout/pages/finalize.hpp"
#include "quorel/layout/pages/page_run.hpp"
#include "quorel/model/document_metadata.hpp"
#include "quorel/query/element_index.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/realize/realize.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/utils/process_memory.hpp"
#include "quorel/utils/spin_lock.hpp"
#include "quorel/utils/stack_growth.hpp"
#include "quorel/utils/thread_checker.hpp"
#include "quorel/utils/timing.hpp"
#include "tag_summary.hpp"

namespace quorel::layout {

bool address_space_unbounded() {
    static const bool unbounded = [] {
        rlimit limit{};
        return getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY;
    }();
    return unbounded;
}

const void* pool_task_memory() {
    static constexpr char edge = 0;
    return &edge;
}

void reserve_pool_worker_stacks() {
    static const tbb::global_control control(tbb::global_control::thread_stack_size,
                                             kCompileStackBytes);
    (void)control;
}

bool pages_pool_wanted() {
    return !address_space_bound() && tbb::this_task_arena::max_concurrency() > 1;
}

namespace {

std::atomic<bool> runs_reversed{false};

// A page's composition puts its layers into one frame: a few thousand
// instructions, less than waking a thread of the pool and waiting for it.
// Fewer pages than this to compose are composed in line.
constexpr std::size_t kPagesForPool = 8;

// Where a page is composed, the same in every pass (see compose_placed_page):
// the `n`th of the run at `run`, or with none the `n`th of the document.
std::optional<Hash128> page_place(const std::optional<Hash128>& run, std::size_t n) {
    if (!memo_single_compilation()) return std::nullopt;
    Hasher128 place;
    place.write_bool(run.has_value());
    if (run) place.write_hash(*run);
    place.write_u64(n);
    return place.finish128();
}

}  // namespace

void set_page_runs_reversed(bool reversed) {
    runs_reversed.store(reversed);
}

namespace {

// One run of pages and what its task writes. A task reads what the caller
// wrote before starting it and writes only its own slot; the caller reads
// the slot once it is done.
struct RunSlot {
    // Whoever claims the slot lays the run out: its task, or the caller when
    // it needs the run before a thread of the pool has started it.
    enum State : int { unclaimed, claimed, done };
    PageRunItem run;
    // The run's key, where it was made as the run started, and whether the
    // cache held a run under it then (see RunPool::start).
    std::optional<Hash128> key;
    bool held = false;
    PassContext context;  // the caller's, with the slot's sink
    // Whether tags from between pages may open the run's first page.
    bool tags_before = false;
    std::optional<DiagResult<std::vector<LaidOutPage>>> result;
    // The pages composed on the run's thread, where nothing before them can
    // change their frames.
    std::vector<std::optional<DocumentPage>> early;
    DiagnosticSink sink;
    // What the run threw, for the caller to throw on.
    std::exception_ptr failure;
    std::atomic<int> state{unclaimed};
};

// The slots of a document's runs, made sixteen at a time: a slot never
// moves once made, and an edit's many runs found in the memo each cost
// their slot's making more than their lookup.
class RunSlots {
  public:
    RunSlot& emplace_back() {
        if (size_ % kChunk == 0) chunks_.push_back(std::make_unique<RunSlot[]>(kChunk));
        ++size_;
        return (*this)[size_ - 1];
    }
    std::size_t size() const { return size_; }
    RunSlot& operator[](std::size_t i) { return chunks_[i / kChunk][i % kChunk]; }

  private:
    static constexpr std::size_t kChunk = 16;
    std::vector<std::unique_ptr<RunSlot[]>> chunks_;
    std::size_t size_ = 0;
};

// The page runs of a document on the thread pool, each started as soon as
// its pairs are known, so that the caller can go on realizing the rest; the
// caller then takes the runs in document order, placing each one's pages
// while the pool lays out those after it.
class RunPool {
  public:
    RunPool(PassContext& engine, bool compose_early)
        : engine_(engine),
          trace_(engine.trace ? tracking_handle(engine.trace) : nullptr),
          compose_early_(compose_early),
          reversed_(runs_reversed.load()),
          alone_(!pages_pool_wanted()) {
        // Realization counts the show rules it applies on the caller's
        // segment of the route while runs go on: the runs ask a copy of the
        // segment that answers as it does between show rules.
        if (const NestingRoute* route = engine.route) {
            if (route->outer()) {
                route_.emplace(*route->outer(), route->file(), route->len());
            } else {
                route_.emplace(nullptr, route->file(), route->len());
            }
        }
    }
    RunPool(const RunPool&) = delete;
    RunPool& operator=(const RunPool&) = delete;
    ~RunPool() {
        if (started_.load(std::memory_order_relaxed) == 0 || waited_) return;
        // Left on an error of the caller's: the results are not wanted, but
        // the running tasks still read the pairs and write their slots. What
        // a task threw is dropped with them; the caller reports its own error.
        {
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        group_.cancel();
        try {
            group_.wait();
        } catch (...) {  // NOLINT(bugprone-empty-catch)
        }
    }

    void start(const PageRunItem& run, bool tags_before) {
        // A run the cache holds is most likely found there, which costs the
        // caller less than waking a task and waiting for it: an editor's
        // edit finds all its runs but one, and its caller lays them all out
        // in line. So only the runs to be laid out anew go to the pool, and
        // only once there are two; from then on every run goes there (a
        // cold layout, an edit of many pages), its key made where it is laid
        // out. A process that compiles once holds the runs of its pass
        // before, which the next pass's numbers may have made stale: there
        // every run counts as new.
        std::optional<Hash128> key;
        if (!memo_single_compilation() && anew_ < 2) key = page_run_key(run.pairs, run.styles);
        const bool held = key && page_run_memo_holds(*key);
        bool wanted = false;
        {
            std::lock_guard guard(lock_);
            RunSlot& slot = slots_.emplace_back();
            slot.run = run;
            slot.key = key;
            slot.held = held;
            slot.tags_before = tags_before;
            slot.context = run_context();
            slot.context.sink = &slot.sink;
            if (!held) {
                ++anew_;
                ++anew_ahead_;
            }
            // A single new run is laid out by the caller itself, and so are
            // all where it has no pool; the first goes to the pool with the
            // second. A new run finds a task only when every task is inside a
            // run: one that is between runs takes it up, but a run laid out
            // anew holds its task while the runs after it pile up.
            wanted = !reversed_ && !alone_ && anew_ > 1 && left_for_tasks() && tasks_ == in_run_ &&
                     more_wanted();
        }
        unclaimed_end_ = slots_.size();
        if (wanted) spawn();
    }

    // Once every run is started: the run `index`, laid out. Waiting for one
    // that a thread of the pool lays out, the caller lays out a later one
    // nobody has claimed yet, the last first.
    RunSlot& await(std::size_t index) {
        if (reversed_ && !reversed_done_) {
            reversed_done_ = true;
            for (std::size_t i = slots_.size(); i-- > 0;) lay_out_if_unclaimed(slots_[i]);
        }
        RunSlot& slot = slots_[index];
        while (slot.state.load(std::memory_order_acquire) != RunSlot::done) {
            if (lay_out_here(slot)) break;
            RunSlot* later = last_unclaimed_after(index);
            if (later) {
                lay_out_here(*later);
                continue;
            }
            slot.state.wait(RunSlot::claimed, std::memory_order_acquire);
        }
        if (slot.failure) std::rethrow_exception(slot.failure);
        return slot;
    }

    // The caller's context as a run on another thread asks it.
    PassContext run_context() const {
        PassContext context = engine_;
        if (route_) context.route = &*route_;
        return context;
    }

    // Every run laid out, the tasks over, and the runs' diagnostics in the
    // caller's sink in run order. Called once, on every way out after
    // realization.
    void finish() {
        for (std::size_t i = 0; i < slots_.size(); ++i) await(i);
        if (started_.load(std::memory_order_relaxed) > 0) {
            waited_ = true;
            group_.wait();
        }
        for (std::size_t i = 0; i < slots_.size(); ++i)
            if (engine_.sink) engine_.sink->extend(std::move(slots_[i].sink));
    }

  private:
    // Whether the caller claimed the slot, and so laid its run out. A held
    // run that was not found after all tells that the cache's runs went
    // stale (a change of the numbers they show): the runs left, held or
    // not, then go to the pool as the new ones do.
    bool lay_out_here(RunSlot& slot) {
        const uint64_t before = page_runs_laid_out_on_this_thread();
        if (!lay_out_if_unclaimed(slot)) return false;
        if (slot.held && page_runs_laid_out_on_this_thread() != before) stop_trusting_held();
        return true;
    }

    void stop_trusting_held() {
        bool wanted = false;
        {
            std::lock_guard guard(lock_);
            if (!held_trusted_) return;
            held_trusted_ = false;
            // The tasks look at the held runs they passed by again.
            turn_ = 0;
            anew_ahead_ = anew_;
            wanted =
                !reversed_ && !alone_ && left_for_tasks() && tasks_ == in_run_ && more_wanted();
        }
        if (wanted) spawn();
    }

    // Whether a slot from the next a task looks at on is one a task may
    // take. Under the lock.
    bool left_for_tasks() const { return held_trusted_ ? anew_ahead_ > 0 : turn_ < slots_.size(); }

    // Whether another task is wanted: none is waiting to start (one that is
    // takes the runs up when it does), and the pool has a thread for one
    // more. Each task lays out runs in turn until none is left, and asks for
    // a helper while runs are left behind the one it takes; the caller asks
    // for a task only when none is left. So waking the pool's threads falls
    // to the tasks, and an edit whose runs are found in the memo wakes a few
    // threads, not one for each run. Called under the lock; counts the task
    // it asks for.
    bool more_wanted() {
        if (waiting_ > 0 || stopping_ || tasks_ >= task_limit_) return false;
        ++tasks_;
        ++waiting_;
        return true;
    }

    void spawn() {
        if (started_.fetch_add(1, std::memory_order_relaxed) == 0) reserve_pool_worker_stacks();
        group_.run(RunTask(this));
    }

    // A task's work: the runs no thread has claimed, in document order; once
    // it starts, another task is asked for while runs are left behind the
    // one it takes.
    void lay_out_in_turn() {
        bool started = true;
        while (true) {
            RunSlot* slot = nullptr;
            bool helper = false;
            {
                std::lock_guard guard(lock_);
                if (started) {
                    --waiting_;
                    started = false;
                } else {
                    --in_run_;
                }
                while (!stopping_ && turn_ < slots_.size()) {
                    RunSlot& next = slots_[turn_++];
                    // Held runs are the caller's while it trusts them.
                    if (!next.held) {
                        --anew_ahead_;
                    } else if (held_trusted_) {
                        continue;
                    }
                    if (next.state.load(std::memory_order_relaxed) == RunSlot::unclaimed) {
                        slot = &next;
                        break;
                    }
                }
                if (!slot) {
                    --tasks_;
                    return;
                }
                ++in_run_;
                helper = left_for_tasks() && more_wanted();
            }
            if (helper) spawn();
            lay_out_if_unclaimed(*slot);
        }
    }

    // Whether this thread claimed the slot, and so laid its run out. A run
    // that throws is done all the same, so that no one waits for it.
    bool lay_out_if_unclaimed(RunSlot& slot) const {
        int expected = RunSlot::unclaimed;
        if (!slot.state.compare_exchange_strong(expected, RunSlot::claimed,
                                                std::memory_order_relaxed))
            return false;
        try {
            lay_out(slot);
        } catch (...) {
            slot.failure = std::current_exception();
        }
        slot.state.store(RunSlot::done, std::memory_order_release);
        slot.state.notify_all();
        return true;
    }

    // A claimed slot stays claimed: the search never goes back over one.
    RunSlot* last_unclaimed_after(std::size_t index) {
        for (; unclaimed_end_ > index + 1; --unclaimed_end_) {
            RunSlot& slot = slots_[unclaimed_end_ - 1];
            if (slot.state.load(std::memory_order_relaxed) == RunSlot::unclaimed) return &slot;
        }
        return nullptr;
    }

    void lay_out(RunSlot& slot) const {
        // The run records what it asks of the trace target into this
        // thread's handle on it, from whichever thread it runs on.
        std::optional<TraceFrame> frame;
        if (trace_) frame.emplace(engine_.trace, trace_);
        {
            TimingScope timing("page run");
            const PageRunItem& run = slot.run;
            const Hash128 key = slot.key ? *slot.key : page_run_key(run.pairs, run.styles);
            slot.result.emplace(
                page_run_memoized(slot.context, run.pairs, run.locator, run.styles, key));
        }
        if (compose_early_) compose_early(slot, reversed_);
    }

    // A page's frame needs nothing of the others: where its side cannot
    // change and no tags from between pages can come first, it is composed
    // as soon as its run is done.
    // A run of many pages has them composed side by side on the pool (each
    // from its own parts into a slot of its own), unless the runs are laid
    // out in reverse for the tests, where all stays on the caller's thread.
    static void compose_early(RunSlot& slot, bool reversed) {
        DiagResult<std::vector<LaidOutPage>>& run = *slot.result;
        if (!run) return;
        slot.early.resize(run->size());
        const std::optional<Hash128> run_place =
            memo_single_compilation() ? locator_place(slot.run.locator) : std::nullopt;
        // A page whose frame is kept from an earlier composition is taken
        // here, which costs less than handing it to another thread; the
        // others are composed as below.
        std::vector<std::size_t> early;
        for (std::size_t k = 0; k < run->size(); ++k) {
            if ((*run)[k].two_sided || (k == 0 && slot.tags_before)) continue;
            LaidOutPage& page = (*run)[k];
            // Placement reads the tags after the layers went into the frame.
            page.tags = known_page_tags(page);
            PagePlacement placement;
            placement.x = page.margin.left;
            if ((slot.early[k] = kept_placed_page(page, placement))) continue;
            early.push_back(k);
        }
        static const char compose_edge = 0;
        auto compose = [&](std::size_t n) {
            taken_over(&compose_edge);
            const std::size_t k = early[n];
            LaidOutPage& page = (*run)[k];
            PagePlacement placement;
            placement.x = page.margin.left;
            slot.early[k] = compose_placed_page(
                page, {}, placement, run_place ? page_place(run_place, k) : std::nullopt);
            handed_over(&slot.early[k]);
        };
        if (early.size() < kPagesForPool || reversed || !pages_pool_wanted()) {
            for (std::size_t n = 0; n < early.size(); ++n) compose(n);
        } else {
            handed_over(&compose_edge);
            // A thread waiting for the pages takes up no other work, such as
            // another run's, on top of this one's stack.
            tbb::this_task_arena::isolate(
                [&] { tbb::parallel_for(std::size_t{0}, early.size(), compose); });
        }
        for (std::size_t k : early) taken_over(&slot.early[k]);
    }

    using RunTask = OwnerTask<RunPool, &RunPool::lay_out_in_turn>;

    PassContext& engine_;
    const Tracked<TraceTarget>* trace_;
    std::optional<NestingRoute> route_;
    const bool compose_early_;
    const bool reversed_;
    // The caller's arena has no room for another thread.
    const bool alone_;
    // Slots never move: tasks hold on to theirs while more are added. The
    // caller adds them and the tasks look for the next under the lock.
    // Held for a few instructions at a time, by the caller as it adds a run
    // and by a task as it takes one: a waiter spins rather than sleeps.
    memo_detail::SpinSharedLock lock_;
    RunSlots slots_;
    // Under the lock: the next slot a task looks at, the tasks asked for
    // and not yet done, those of them not yet started, and whether the
    // caller left on an error.
    std::size_t turn_ = 0;
    std::size_t tasks_ = 0;
    std::size_t waiting_ = 0;
    // Of the started tasks, those inside a run.
    std::size_t in_run_ = 0;
    bool stopping_ = false;
    // Of the slots, those not held, and of them those from `turn_` on; and
    // whether a held run is still taken for one the cache will give (see
    // start and lay_out_here).
    std::size_t anew_ = 0;
    std::size_t anew_ahead_ = 0;
    bool held_trusted_ = true;
    const std::size_t task_limit_ =
        std::size_t(std::max(1, tbb::this_task_arena::max_concurrency() - 1));
    std::atomic<std::size_t> started_{0};
    // Slots from here on are claimed.
    std::size_t unclaimed_end_ = 0;
    bool reversed_done_ = false;
    bool waited_ = false;
    tbb::task_group group_;
};

// The paragraphs of the run being realized, laid out on the pool while the
// rest of the document is realized. A document without page breaks is one
// run, which starts only when realization ends; its collection then finds
// these paragraphs in the cache. Each is the call collection will make, under
// the locator, situation and base size collection will give it, worked out
// from the pairs so far (the run's page styles are what all its pairs
// share: what its first pairs share is taken for them, and checked once the
// run is made). A guess that turns out wrong only leaves an entry that
// collection's call does not find (its recorded questions, the locator's
// among them, answer otherwise), and what the calls report goes nowhere:
// collection's hit replays it in order.
class ParagraphsAhead {
  public:
    ParagraphsAhead(PassContext context, const PageCollector& collector)
        : context_(context),
          trace_(context.trace ? tracking_handle(context.trace) : nullptr),
          collector_(collector) {}
    ParagraphsAhead(const ParagraphsAhead&) = delete;
    ParagraphsAhead& operator=(const ParagraphsAhead&) = delete;
    ~ParagraphsAhead() {
        stop();
        if (spawned_) group_.wait();
    }

    // In a process that compiles once, with a pool, in a tracked pass.
    static bool wanted(const PassContext& engine) {
        return memo_single_compilation() && pages_pool_wanted() && !runs_reversed.load() &&
               engine.host && engine.trace && engine.sink && engine.route;
    }

    // Pairs that will not change, in order, on the realizing thread.
    void add(std::span<const ContentWithChain> pairs) {
        if (stopped_ || pairs.empty()) return;
        if (ended_) {
            // Realization goes on after the break: the ended run, started
            // on the pool meanwhile, lays out what no task has taken.
            std::lock_guard guard(lock_);
            next_ = std::max(next_, *ended_);
            ended_.reset();
        }
        if (!plan_) {
            first_.insert(first_.end(), pairs.begin(), pairs.end());
            if (first_.size() < kPairsForStyles) return;
            start_plan(first_);
            pairs = first_;
        }
        std::size_t added = 0;
        {
            std::lock_guard guard(lock_);
            for (const ContentWithChain& pair : pairs) {
                if (auto next = plan_->next(*pair.content)) {
                    pieces_.push_back(Piece{pair.content, pair.chain, next->first, next->second,
                                            &plans_.back(), &notes_.back()});
                    ++added;
                }
            }
        }
        if (!first_.empty()) first_ = {};
        if (added > 0) spawn_wanted();
    }

    // A run the collector made: where it is the planned one, the plan is
    // checked against the run's pairs as a whole. Pieces of a plan that
    // turns out wrong are not laid out (collection would not find them).
    void run_made(const PageRunItem& run) {
        if (plans_.empty() || checked_ || run.locator.local != planned_run_) return;
        const RootFlowPlan whole = root_flow_plan(run.pairs, run.locator, run.styles);
        checked_ = same_plan(whole, plans_.back());
        if (*checked_) return;
        std::lock_guard guard(lock_);
        next_ = pieces_.size();
    }

    // No more pieces are taken.
    void stop() {
        std::lock_guard guard(lock_);
        stopped_ = true;
    }

    // Realization is over: the realizing thread lays out what is left with
    // the tasks and waits for them, so that the run's collection, which
    // looks each paragraph up first, finds them all.
    void finish() {
        if (spawned_ && checked_.value_or(false)) {
            {
                std::lock_guard guard(lock_);
                ++running_;
            }
            work();
        }
        stop();
        if (!spawned_) return;
        // A thread waiting for the pieces takes up no other work.
        tbb::this_task_arena::isolate([&] { group_.wait(); });
        spawned_ = false;
    }

    // A break ended the run the pairs gathered go on; the pairs after it go
    // on the next. Should realization end here (the document's closing
    // break), its paragraphs are laid out still.
    void run_ended() {
        first_.clear();
        if (!plan_) return;
        plan_.reset();
        std::lock_guard guard(lock_);
        ended_ = pieces_.size();
    }

  private:
    struct Piece {
        const Content* content;
        StyleChain styles;
        Locator locator;
        ParagraphSituation situation;
        const RootFlowPlan* flow;
        const FootnoteEntryRegions* notes;
    };

    void start_plan(std::span<const ContentWithChain> pairs) {
        const auto [run, styles] = collector_.open_run(*pairs.front().content);
        planned_run_ = run.local;
        checked_ = std::nullopt;
        RootFlowPlan& flow = plans_.emplace_back(root_flow_plan(pairs, run, styles));
        notes_.push_back(FootnoteEntryRegions{
            StyleChain{flow.shared.entries.data(), flow.shared.entries.size(), nullptr},
            flow.notes});
        plan_.emplace(flow.children);
    }

    static bool same_plan(const RootFlowPlan& a, const RootFlowPlan& b) {
        auto same_size = [](Dimensions x, Dimensions y) {
            return x.width.to_raw() == y.width.to_raw() && x.height.to_raw() == y.height.to_raw();
        };
        auto same_styles = [](const Styles& x, const Styles& y) {
            return std::equal(
                x.entries.begin(), x.entries.end(), y.entries.begin(), y.entries.end(),
                [](const StyleEntry& p, const StyleEntry& q) { return p.hash() == q.hash(); });
        };
        return a.children.local == b.children.local && same_size(a.base, b.base) &&
               a.expand == b.expand && same_styles(a.shared, b.shared) &&
               same_size(a.notes.size, b.notes.size) &&
               a.notes.full.to_raw() == b.notes.full.to_raw() &&
               a.notes.expand.x == b.notes.expand.x && a.notes.expand.y == b.notes.expand.y;
    }

    // A task for each thread the realizing thread leaves, as long as
    // pieces wait.
    void spawn_wanted() {
        std::size_t wanted = 0;
        {
            std::lock_guard guard(lock_);
            while (running_ + wanted < task_limit_ && next_ + running_ + wanted < pieces_.size())
                ++wanted;
            running_ += wanted;
        }
        for (std::size_t i = 0; i < wanted; ++i) {
            if (!spawned_) reserve_pool_worker_stacks();
            spawned_ = true;
            group_.run(Task(this));
        }
    }

    void work() {
        std::optional<TraceFrame> frame;
        if (trace_) frame.emplace(context_.trace, trace_);
        for (;;) {
            const Piece* piece = nullptr;
            {
                std::lock_guard guard(lock_);
                if (stopped_ || next_ >= pieces_.size()) {
                    --running_;
                    return;
                }
                piece = &pieces_[next_++];
            }
            DiagnosticSink dropped;
            PassContext context = context_;
            context.sink = &dropped;
            try {
                DiagResult<Fragment> laid = layout_paragraph_memoized(
                    context, *piece->content, piece->locator, piece->styles, piece->flow->base,
                    piece->flow->expand, piece->situation);
                // Collection finds the paragraph in the cache and leaves its
                // notes' entries to distribution: they are laid out ahead here.
                if (laid) lay_out_entries_ahead(context_, *laid, *piece->notes);
            } catch (...) {  // NOLINT(bugprone-empty-catch)
                // Collection's own call lays it out again and throws there.
            }
        }
    }

    // Enough pairs for the page styles they share to be the document's.
    static constexpr std::size_t kPairsForStyles = 32;
    using Task = OwnerTask<ParagraphsAhead, &ParagraphsAhead::work>;

    const PassContext context_;
    const Tracked<TraceTarget>* trace_;
    const PageCollector& collector_;
    // The realizing thread's alone.
    std::vector<ContentWithChain> first_;
    std::optional<ParagraphPlan> plan_;
    // Each run's plan, for its pieces.
    std::deque<RootFlowPlan> plans_;
    std::deque<FootnoteEntryRegions> notes_;
    // The pieces of a run a break ended, while realization may end there.
    std::optional<std::size_t> ended_;
    // The last plan's run, and whether the plan held for the run as a whole,
    // once the run is made.
    Hash128 planned_run_;
    std::optional<bool> checked_;
    bool spawned_ = false;
    const std::size_t task_limit_ =
        std::size_t(std::max(1, tbb::this_task_arena::max_concurrency() - 1));
    // Pieces never move: tasks hold on to theirs while more are added.
    std::mutex lock_;
    std::deque<Piece> pieces_;
    std::size_t next_ = 0;
    std::size_t running_ = 0;
    bool stopped_ = false;
    tbb::task_group group_;
};

// Page items made as realization settles the document's pairs, and each run
// started as soon as it is made.
class PagePipeline final : public realize::SettledPairs {
  public:
    PagePipeline(PassContext& engine, const Locator& locator, StyleChain styles, bool ahead = false)
        : collector_(locator, styles), pool_(engine, true) {
        if (ahead && ParagraphsAhead::wanted(engine))
            ahead_.emplace(pool_.run_context(), collector_);
    }

    void settled(std::span<const ContentWithChain> pairs, std::size_t plain) override {
        // A break ends the run being laid out ahead; before one is, the
        // pairs gathered go to this run, and the next starts after it.
        if (ahead_) ahead_->run_ended();
        received_ += pairs.size();
        collector_.add(pairs, plain);
        start_new_runs();
    }

    void realized_so_far(std::span<const ContentWithChain> pairs) override {
        const std::size_t before = told_so_far_;
        told_so_far_ += pairs.size();
        if (!ahead_ || told_so_far_ <= received_) return;
        // Those settled already are a finished run's.
        if (before < received_) pairs = pairs.subspan(received_ - before);
        ahead_->add(pairs);
    }

    // After realization, with all its pairs (of which those settled already
    // came before): every run started.
    void realized(std::span<const ContentWithChain> pairs) {
        if (pairs.size() < received_)
            throw_internal_error("realization returned fewer pairs than it settled");
        collector_.add(pairs.subspan(received_));
        collector_.finish();
        if (ahead_) {
            check_new_runs();
            ahead_->finish();
        }
        start_new_runs();
    }

    std::span<const PageItem> items() const { return collector_.items(); }
    RunPool& runs() { return pool_; }

  private:
    void check_new_runs() {
        std::span<const PageItem> items = collector_.items();
        for (std::size_t i = next_item_; i < items.size(); ++i)
            if (const auto* run = std::get_if<PageRunItem>(&items[i])) ahead_->run_made(*run);
    }

    void start_new_runs() {
        if (ahead_) check_new_runs();
        std::span<const PageItem> items = collector_.items();
        for (; next_item_ < items.size(); ++next_item_) {
            if (const auto* run = std::get_if<PageRunItem>(&items[next_item_])) {
                pool_.start(*run, tags_since_run_);
                tags_since_run_ = false;
            } else if (std::holds_alternative<PageTagsItem>(items[next_item_])) {
                tags_since_run_ = true;
            }
        }
    }

    PageCollector collector_;
    RunPool pool_;
    // Dropped first: its tasks read the collector and the pool's context.
    std::optional<ParagraphsAhead> ahead_;
    std::size_t received_ = 0;
    std::size_t told_so_far_ = 0;
    std::size_t next_item_ = 0;
    bool tags_since_run_ = false;
};

// The pages, and for each whether its frame is known to hold no tag. What
// follows from the pages before is decided page by page in document order,
// each run's as soon as it is laid out; the pages not composed on their
// run's thread are composed on the pool once all are placed.
DiagResult<std::vector<DocumentPage>> place_pages(PassContext& engine,
                                                  std::span<const PageItem> items, RunPool& runs,
                                                  std::vector<bool>& tag_free) {
    // A page left to compose once all are placed, from its run's slot (or
    // the blanks), which it is read from where it stands.
    struct Later {
        std::size_t index;
        LaidOutPage* page;
        std::vector<Tag> pending;
        PagePlacement placement;
    };
    // Pages are large: room for as many as the last document had (up to a
    // bound, past which doubling costs little), so that an edit's pages are
    // not moved again as they come. A page composed on its run's thread goes
    // to its place as soon as it is placed.
    static std::atomic<std::size_t> last_count{0};
    std::vector<DocumentPage> pages;
    pages.reserve(std::min<std::size_t>(last_count.load(std::memory_order_relaxed), 1024));
    std::vector<Later> later;
    std::deque<LaidOutPage> blanks;
    std::vector<Tag> pending;
    PageNumberTracker tracker;
    auto place = [&](LaidOutPage& page, std::optional<DocumentPage>& composed) -> DiagResult<void> {
        if (composed && !pending.empty())
            throw_internal_error("a page composed early opens with tags from between pages");
        const PagePlacement placement =
            QTRY(place_page(engine, tracker, pending, page, composed ? &composed->frame : nullptr));
        tag_free.push_back(pending.empty() && !placement.holds_tags);
        if (composed) {
            composed->number = placement.number;
            pages.push_back(std::move(*composed));
        } else {
            later.push_back(Later{pages.size(), &page, std::move(pending), placement});
            pages.emplace_back();
        }
        pending.clear();
        return {};
    };
    std::size_t next_run = 0;
    for (const PageItem& item : items) {
        if (std::holds_alternative<PageRunItem>(item)) {
            RunSlot& slot = runs.await(next_run++);
            DiagResult<std::vector<LaidOutPage>>& run = *slot.result;
            if (!run) return std::unexpected(std::move(run).error());
            slot.early.resize(run->size());
            for (std::size_t k = 0; k < run->size(); ++k) QTRY(place((*run)[k], slot.early[k]));
        } else if (const auto* parity = std::get_if<PageParityItem>(&item)) {
            bool even = pages.size() % 2 == 0;
            if (even == (parity->parity == Parity::Even)) {
                blanks.push_back(QTRY(blank_page(engine, parity->locator, parity->styles)));
                std::optional<DocumentPage> none;
                QTRY(place(blanks.back(), none));
            }
        } else {
            for (const ContentWithChain& pair : std::get<PageTagsItem>(item).pairs)
                if (const Tag* tag = content_tag(*pair.content)) pending.push_back(*tag);
        }
    }

    last_count.store(pages.size(), std::memory_order_relaxed);
    static const char start_edge = 0;
    auto compose = [&](std::size_t n) {
        taken_over(&start_edge);
        Later& one = later[n];
        pages[one.index] = compose_placed_page(*one.page, std::move(one.pending), one.placement,
                                               page_place(std::nullopt, one.index));
        handed_over(&pages[one.index]);
    };
    if (later.size() < kPagesForPool || runs_reversed.load() || !pages_pool_wanted()) {
        for (std::size_t n = 0; n < later.size(); ++n) compose(n);
    } else {
        handed_over(&start_edge);
        tbb::parallel_for(std::size_t{0}, later.size(), compose);
    }
    for (const Later& one : later) taken_over(&pages[one.index]);
    // The runs' pages are not wanted once composed.
    for (std::size_t i = 0; i < next_run; ++i) runs.await(i).result.reset();

    // Markers after the last page's content, such as the ends of elements
    // closed at the very end, go to that page's bottom left corner.
    if (!pending.empty()) {
        if (pages.empty()) throw_internal_error("a document laid out into no page");
        Frame& last = pages.back().frame;
        Point corner{AbsoluteLength(), last.height()};
        std::vector<FrameItem>& frame_items = last.items_mut();
        frame_items.reserve(frame_items.size() + pending.size());
        for (Tag& tag : pending) frame_items.emplace_back(corner, FrameEntry(std::move(tag)));
        tag_free.back() = false;
    }
    return pages;
}

// The page layers the last index was built from, for the next pass or
// compilation: an edit changes a few pages, and the index replays what the
// others' layers gave it. Alike the memo caches, a memory no compilation of
// the last `max_age` built from goes. A one-shot process drops each pass's
// pages before the next one and keeps nothing.
class KeptPageWalk final : public memo_detail::CacheBase {
  public:
    KeptPageWalk() { register_cache(); }
    ~KeptPageWalk() override { unregister(); }

    // Empty while another build has it: concurrent compilations walk whole.
    PageWalkMemory take() {
        std::lock_guard guard(lock_);
        return std::exchange(memory_, PageWalkMemory());
    }
    void give_back(PageWalkMemory memory) {
        std::lock_guard guard(lock_);
        std::swap(memory_, memory);
        built_ = memo_detail::current_generation();
    }
    void evict(uint64_t generation, uint64_t max_age) override {
        if (generation < max_age) return;
        PageWalkMemory dropped;  // released after the lock
        std::lock_guard guard(lock_);
        if (built_ < generation - max_age) std::swap(memory_, dropped);
    }

  private:
    std::mutex lock_;
    PageWalkMemory memory_;
    uint64_t built_ = 0;
};

KeptPageWalk& kept_page_walk() {
    static NoDestructor<KeptPageWalk> kept;
    return *kept;
}

// A page known to hold no tag gives the index nothing but its numbering and
// supplement, so its frame is not walked.
Introspector introspect_pages_known(std::span<const DocumentPage> pages,
                                    const std::vector<bool>* tag_free) {
    static const Frame tagless = Frame::hard({});
    std::vector<IntrospectedPage> introspected;
    introspected.reserve(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const DocumentPage& page = pages[i];
        const bool skip = tag_free && (*tag_free)[i];
        introspected.push_back(
            IntrospectedPage{skip ? &tagless : &page.frame, page.numbering, page.supplement});
    }
    if (memo_single_compilation()) return introspect_pages(introspected);
    PageWalkMemory memory = kept_page_walk().take();
    Introspector index = introspect_pages(introspected, memory);
    kept_page_walk().give_back(std::move(memory));
    return index;
}

// The pages of the pipeline's runs, once realization is over. The runs'
// diagnostics come first, in run order, then those of placing the pages.
DiagResult<std::vector<DocumentPage>> place_pipeline_pages(PassContext& engine,
                                                           PagePipeline& pipeline,
                                                           std::vector<bool>& tag_free) {
    DiagnosticSink placing_sink;
    PassContext placing = engine;
    if (engine.sink) placing.sink = &placing_sink;
    DiagResult<std::vector<DocumentPage>> pages =
        place_pages(placing, pipeline.items(), pipeline.runs(), tag_free);
    pipeline.runs().finish();
    if (engine.sink) engine.sink->extend(std::move(placing_sink));
    return pages;
}

}  // namespace

DiagResult<std::vector<DocumentPage>> layout_pages(PassContext& engine,
                                                   std::span<const ContentWithChain> pairs,
                                                   const Locator& locator, StyleChain styles) {
    PagePipeline pipeline(engine, locator, styles);
    pipeline.realized(pairs);
    std::vector<bool> tag_free;
    return place_pipeline_pages(engine, pipeline, tag_free);
}

Introspector introspect_document_pages(std::span<const DocumentPage> pages) {
    return introspect_pages_known(pages, nullptr);
}

DiagResult<LaidOutDocument> layout_document_body(PassContext& engine, const Content& content,
                                                 StyleChain styles) {
    // Every style the document starts with may apply at page level.
    Styles outer = style_chain_flatten(styles);
    styles_mark_all(outer);
    const StyleChain chain{outer.entries.data(), outer.entries.size(), nullptr};

    DocumentMetadata metadata;
    realize::RealizationArenas arenas;
    const Locator locator;
    // Runs read the realized content: the pipeline, which waits for them on
    // every way out, is dropped before the arenas.
    PagePipeline pipeline(engine, locator, chain, true);
    auto realize_fn =
        engine.routines && engine.routines->realize ? engine.routines->realize : &realize::realize;
    const std::vector<ContentWithChain> pairs = QTRY(realize_fn(
        realize::PagedRoot{&metadata, &pipeline}, engine, locator, arenas, content, chain));
    pipeline.realized(pairs);
    // A one-shot compile hands its heaps' free pages back twice in a pass:
    // where the paragraphs laid out ahead are done (the pool's threads freed
    // their shaping and breaking scratch, and a report's one page run, on
    // this thread, asks those heaps for little), and where the pages are
    // placed (the run this pass's replaces is freed, between blocks that
    // stay, and the index is built beside them). What is freed then lies
    // free to the pass's end, which is a long report's highest point: about
    // 3 MiB lower at 400 pages, for a millisecond or two a trim.
    const bool trims = memo_single_compilation();
    if (trims) release_freed_memory();
    std::vector<bool> tag_free;
    std::vector<DocumentPage> pages = QTRY(place_pipeline_pages(engine, pipeline, tag_free));
    if (trims) release_freed_memory();
    Introspector introspector = introspect_pages_known(pages, &tag_free);
    return LaidOutDocument{std::move(pages), std::move(metadata), std::move(introspector)};
}

}  // namespace quorel::layout
