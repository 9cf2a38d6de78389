#include "convert.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "attach.hpp"
#include "image.hpp"
#include "kept_marks.hpp"
#include "link.hpp"
#include "outline.hpp"
#include "page_record.hpp"
#include "quorel/layout/page_ranges.hpp"
#include "quorel/model/numbering.hpp"
#include "quorel/pdf/tagging.hpp"
#include "quorel/text/text_run.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/process_memory.hpp"
#include "quorel/utils/stack_growth.hpp"
#include "quorel/utils/stage_clock.hpp"
#include "quorel/utils/timing.hpp"
#include "quorel/utils/utf8.hpp"
#include "quorel/visualize/shape.hpp"
#include "shape.hpp"
#include "tags/resolve/resolve.hpp"
#include "tags/tree/kept_tree.hpp"
#include "tags/tree/state.hpp"
#include "tags/tree/walk_events.hpp"
#include "text.hpp"
#include "util.hpp"

namespace quorel::pdf {

namespace {

constexpr std::string_view kCreator = "Quorel 0.14.2";
// What the recordings made ahead of the writing may hold in a process that
// exports once (see `PageConversion::recorded_ahead_bytes`).
constexpr std::size_t kOneShotRecordedAheadBytes = std::size_t(4) << 20;

DiagnosticList one(Diagnostic diagnostic) {
    return single_diagnostic_list(std::move(diagnostic));
}

std::string utf8_of(char32_t c) {
    std::string out;
    append_utf8(out, c);
    return out;
}

std::string font_description(const ExportContext& context, const std::optional<pdfw::Font>& font) {
    if (font) {
        auto found = context.fonts.find(*font);
        if (found != context.fonts.end()) return display_font(&found->second);
    }
    return display_font(nullptr);
}

// Pops the walk's drawing state on every way out.
struct StatePush {
    explicit StatePush(PageContext& page) : page(page) { page.states.push_back(page.state()); }
    ~StatePush() { page.states.pop_back(); }
    StatePush(const StatePush&) = delete;
    StatePush& operator=(const StatePush&) = delete;
    PageContext& page;
};

DiagResult<void> handle_entry(PageContext& page, const FrameEntry& entry, pdfw::Surface& surface,
                              ExportContext& context) {
    switch (entry.kind()) {
        case FrameEntry::Kind::group: {
            const GroupEntry& group = *entry.group();
            StatePush state(page);
            page.state().transform = transform_concat(page.state().transform, group.transform);
            if (group.parent && context.options.tagged && !context.in_tiling) {
                QTRY(start_tag_group(context, surface, group));
                DiagResult<void> walked = handle_group(group, page, context, surface);
                DiagResult<void> ended = end_tag_group(context, surface, group);
                if (!walked) return walked;
                return ended;
            }
            return handle_group(group, page, context, surface);
        }
        case FrameEntry::Kind::text:
            return handle_text(page, *entry.text(), surface, context);
        case FrameEntry::Kind::shape:
            return handle_shape(page, *entry.shape()->shape, surface, context, entry.shape()->span);
        case FrameEntry::Kind::image: {
            const ImageItem& image = *entry.image();
            return handle_image(context, page, *image.image, image.size.width, image.size.height,
                                surface, image.span);
        }
        case FrameEntry::Kind::link:
            return handle_link(page, context, entry.link()->destination, entry.link()->size);
        case FrameEntry::Kind::tag: {
            const Tag& tag = *entry.tag();
            if (!context.options.tagged || context.in_tiling || !tag.flags().tagged) return {};
            return tag.is_start() ? start_structure_tag(context, surface, tag)
                                  : end_structure_tag(context, surface, tag);
        }
    }
    return {};
}

// What is being freed beside stays reachable from here until it is gone,
// and the hand-over goes through the lock: the pool's tasks carry nothing.
struct Releasing {
    std::mutex lock;
    std::deque<std::shared_ptr<void>> held;  // oldest first
};

Releasing& releasing() {
    static Releasing* const releasing = new Releasing;  // never torn down: workers may outlive main
    return *releasing;
}

// Frees what an export made for itself (the writer's objects, the tag
// tree: thousands of allocations in a long tagged document) on a worker,
// so that the caller does not wait for it. What it holds of the document
// is reference-counted atomically.
template <class T>
void release_beside(T&& value) {
    if (!pool_usable()) return;
    std::shared_ptr<void> held = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
    {
        std::lock_guard lock(releasing().lock);
        releasing().held.push_back(std::move(held));
    }
    // One task per value, each freeing the oldest one left.
    tbb::this_task_arena::enqueue([] {
        std::shared_ptr<void> oldest;
        {
            std::lock_guard lock(releasing().lock);
            if (releasing().held.empty()) return;
            oldest = std::move(releasing().held.front());
            releasing().held.pop_front();
        }
        StageScope stage("free beside");
        oldest.reset();
    });
}

// Work handed to the pool through a queue under a lock: the pool's tasks
// carry nothing and each runs the oldest job left (of whichever runner), so
// that what a job reads is handed over through the lock, which the thread
// checker sees, and not inside the pool, which it does not.
class PoolJobs;

struct JobQueue {
    std::mutex lock;
    // Oldest first; the urgent ones (recordings that marks wait for, the
    // marking) are taken before any other.
    std::deque<std::pair<PoolJobs*, std::function<void()>>> urgent, jobs;
};

JobQueue& job_queue() {
    static JobQueue* const queue = new JobQueue;  // never torn down: workers may outlive main
    return *queue;
}

// Runs jobs on the pool; `wait` returns once every job started has run, and
// throws what the first failing one threw. Used for the writer's own
// independent work (deflating finished pages, writing shares of the
// structure elements) and for recording pages.
class PoolJobs final : public pdfw::Beside {
  public:
    PoolJobs() = default;
    PoolJobs(const PoolJobs&) = delete;
    PoolJobs& operator=(const PoolJobs&) = delete;
    ~PoolJobs() noexcept override {
        try {
            wait();
        } catch (...) {
            // Only an export that is already failing leaves jobs behind.
        }
    }
    void start(std::function<void()> job) override { queue(std::move(job), Place::last); }
    // Starts `job` ahead of the other jobs, behind the urgent ones queued
    // before: for work that the writing waits for.
    void start_urgent(std::function<void()> job) { queue(std::move(job), Place::urgent); }
    // Starts `job` ahead of every job queued so far: for a job that the
    // queued ones wait for.
    void start_first(std::function<void()> job) { queue(std::move(job), Place::first); }
    void wait() override {
        group_.wait();
        // Tasks of other runners may still be running ours or not have
        // started them yet: the queue is helped on until ours are done, so
        // that runners waiting on each other's tasks always get on.
        while (!run_oldest_until_done()) {
        }
        std::exception_ptr failure;
        {
            std::lock_guard lock(done_lock_);
            failure = std::exchange(failure_, nullptr);
        }
        if (failure) std::rethrow_exception(failure);
    }

  private:
    enum class Place { last, urgent, first };
    void queue(std::function<void()> job, Place place) {
        {
            std::lock_guard lock(done_lock_);
            ++pending_;
        }
        {
            JobQueue& queue = job_queue();
            std::lock_guard lock(queue.lock);
            if (place == Place::first)
                queue.urgent.emplace_front(this, std::move(job));
            else
                (place == Place::urgent ? queue.urgent : queue.jobs)
                    .emplace_back(this, std::move(job));
        }
        group_.run([] { run_oldest(); });
    }
    // Runs the oldest job left, of any runner, the urgent ones first; false
    // when none is left.
    static bool run_oldest() {
        std::pair<PoolJobs*, std::function<void()>> job;
        {
            JobQueue& queue = job_queue();
            std::lock_guard lock(queue.lock);
            auto& from = queue.urgent.empty() ? queue.jobs : queue.urgent;
            if (from.empty()) return false;
            job = std::move(from.front());
            from.pop_front();
        }
        PoolJobs& owner = *job.first;
        std::exception_ptr failure;
        try {
            job.second();
        } catch (...) {
            failure = std::current_exception();
        }
        job.second = nullptr;  // what the job holds is freed before its runner is told
        // Told under the lock: the runner may be gone as soon as it is released.
        std::lock_guard lock(owner.done_lock_);
        if (failure && !owner.failure_) owner.failure_ = failure;
        if (--owner.pending_ == 0) owner.done_.notify_all();
        return true;
    }
    // Helps with the queue; once it is empty, waits for ours. True when all
    // of ours are done.
    bool run_oldest_until_done() {
        {
            std::lock_guard lock(done_lock_);
            if (pending_ == 0) return true;
        }
        if (run_oldest()) return false;
        std::unique_lock lock(done_lock_);
        done_.wait(lock, [this] { return pending_ == 0; });
        return true;
    }

    tbb::task_group group_;
    std::mutex done_lock_;
    std::condition_variable done_;
    int pending_ = 0;  // started and not done
    std::exception_ptr failure_;
};

// Width and height in points for the writer: at least 3 pt, NaN as 3 pt.
DiagResult<pdfw::Size> page_size(const Frame& frame) {
    auto side = [](AbsoluteLength length) {
        const float v = to_pt(length);
        return std::isnan(v) ? 3.0f : std::max(v, 3.0f);
    };
    const pdfw::Size size{side(frame.width()), side(frame.height())};
    auto usable = [](float v) { return std::isfinite(v) && v > 0.0f; };
    QTRY(assert_internal(usable(size.width) && usable(size.height), "invalid page size"));
    return size;
}

std::optional<pdfw::PageLabel> page_label(const ExportContext& context, const DocumentPage& page,
                                          std::size_t index) {
    if (page.numbering) {
        if (auto label = page_label_from_numbering(*page.numbering, page.number)) return label;
    }
    if (context.excluded_pages == 0) return std::nullopt;
    pdfw::PageLabel label;
    label.style = pdfw::NumberingStyle::Arabic;
    const uint64_t start = uint64_t(index) + 1;
    if (start <= std::numeric_limits<uint32_t>::max()) label.start = uint32_t(start);
    return label;
}

// How many pages a tagged export starts recording before the pool gathers
// the tag tree's walk events.
constexpr std::size_t kRecordedBeforeGathering = 4;

// Pages recorded on the pool, replayed as they come in: each task records
// the next page not yet taken, in page order, and the calling thread, which
// replays the pages in order while the later ones are recorded, records
// pages itself while the one it needs next is still being recorded. No page
// past a limit, which the replay moves on as it goes, is recorded. Where the
// pages are marked ahead (`ahead_of_writing`), the recording moves the limit
// on itself while the recordings held stay under a budget of memory: the
// marking then finds its pages recorded, however far the writing is behind,
// and the recordings go ahead of the deflating and freeing of written pages.
struct Pipeline {
    Pipeline(std::size_t count, std::size_t window, bool ahead_of_writing, std::size_t budget)
        : ready(std::make_unique<std::atomic<int>[]>(count)),
          failed(count),
          held_of(count, 0),
          count(count),
          window(window),
          budget(budget),
          ahead_of_writing(ahead_of_writing) {}
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // Records the next page not yet taken; false when none is left before
    // the limit.
    bool claim() {
        std::size_t n = next.load(std::memory_order_relaxed);
        do {
            if (n >= limit.load(std::memory_order_relaxed)) return false;
        } while (!next.compare_exchange_weak(n, n + 1, std::memory_order_relaxed));
        record(n);
        if (ahead_of_writing) {
            held_of[n] = held_bytes(n);
            held.fetch_add(held_of[n], std::memory_order_relaxed);
            record_ahead_to(n + 1 + window);
        }
        const std::size_t now = ahead.fetch_add(1, std::memory_order_relaxed) + 1;
        for (std::size_t most = most_ahead.load(std::memory_order_relaxed);
             most < now &&
             !most_ahead.compare_exchange_weak(most, now, std::memory_order_relaxed);) {
        }
        ready[n].store(1, std::memory_order_release);
        ready[n].notify_all();
        return true;
    }
    // Returns once page n (in export order) is recorded; what recording it
    // threw is thrown here. Meanwhile it records pages itself: with `later`,
    // also pages after n, else only n and those before it, so that a waiter
    // that follows the pages one by one (the marking) takes its page as soon
    // as it is recorded rather than after a recording of its own.
    void wait_for(std::size_t n, bool later = true) {
        while (!ready[n].load(std::memory_order_acquire))
            if ((!later && next.load(std::memory_order_relaxed) > n) || !claim())
                ready[n].wait(0, std::memory_order_acquire);
        if (failed[n]) std::rethrow_exception(failed[n]);
    }
    // Lets pages up to `end` (in export order) be recorded, and starts the
    // jobs for them. A recording holds its page's content uncompressed until
    // it is replayed, and a finished page's deflating queues behind the jobs
    // started before it: recording runs only so far ahead of the replay.
    void start_up_to(std::size_t end) {
        end = std::min(end, count);
        std::lock_guard lock(start_lock);
        if (end <= started || stopping.load(std::memory_order_relaxed)) return;
        limit.store(end, std::memory_order_relaxed);
        for (; started < end; ++started) {
            if (ahead_of_writing)
                jobs.start_urgent([this] { claim(); });
            else
                jobs.start([this] { claim(); });
        }
    }
    // Recording ahead of the writing: lets pages up to `end` be recorded
    // while the recordings held are under the budget; whether they may be.
    bool record_ahead_to(std::size_t end) {
        if (limit.load(std::memory_order_relaxed) >= std::min(end, count)) return true;
        if (!ahead_of_writing || stopping.load(std::memory_order_relaxed) ||
            held.load(std::memory_order_relaxed) >= budget)
            return false;
        start_up_to(end);
        return true;
    }
    // Page n's recording is freed (it was replayed or walked).
    void release(std::size_t n) {
        ahead.fetch_sub(1, std::memory_order_relaxed);
        if (ahead_of_writing) held.fetch_sub(held_of[n], std::memory_order_relaxed);
    }
    // No page is recorded after it returns.
    void finish() noexcept {
        {
            std::lock_guard lock(start_lock);  // no job is started after it
            stopping.store(true, std::memory_order_relaxed);
        }
        try {
            jobs.wait();
        } catch (...) {
            // The jobs catch what recording throws.
        }
    }

    std::function<void(std::size_t)> record;             // catches what it throws into `failed`
    std::function<std::size_t(std::size_t)> held_bytes;  // of page n's recording, once made
    std::unique_ptr<std::atomic<int>[]> ready;
    std::vector<std::exception_ptr> failed;
    std::vector<std::size_t> held_of;                      // by page, set with its recording
    std::unordered_map<std::size_t, std::size_t> of_page;  // document page → export order
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopping{false};
    std::size_t count;
    std::size_t window;  // pages that may be recorded ahead of the one the limit is moved from
    std::size_t budget;  // bytes that recording ahead of the writing may hold
    bool ahead_of_writing;
    std::mutex start_lock;
    std::size_t started = 0;                           // jobs, under `start_lock`
    std::atomic<std::size_t> limit{0};                 // no page from here on is recorded yet
    std::atomic<std::size_t> held{0};                  // bytes of recordings not yet freed
    std::atomic<std::size_t> ahead{0}, most_ahead{0};  // recorded, not yet replayed
    PoolJobs jobs;
};

// A hint to the core that the thread spins.
inline void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Resolves on the pool the root's children that the marking takes between
// pages, behind it and in the order taken, so that the marking goes on with
// the next page at once. One thread resolves at a time: a job on the pool
// while children are handed, or the marking's own thread while it waits for
// a recording (`help`) and where it needs all of them resolved
// (`catch_up`), which also covers a job that never started.
class ResolutionFollower {
  public:
    ResolutionFollower() = default;
    ResolutionFollower(const ResolutionFollower&) = delete;
    ResolutionFollower& operator=(const ResolutionFollower&) = delete;

    void hand(tags::TakenChildren taken) {
        if (taken.children.empty() && taken.tables.empty()) return;
        bool start = false;
        {
            std::lock_guard lock(lock_);
            queue_.push_back(std::move(taken));
            start = !busy_ && !started_;
            started_ = started_ || start;
        }
        // Ahead of the recordings queued: the marking waits for none of
        // them as much as the end of the pages waits for the resolution.
        if (start) jobs_.start_first([this] { follow(); });
    }
    // Where the marking would wait anyway: resolves what is handed while no
    // job does, until `enough`.
    template <class Enough>
    void help(Enough enough) {
        std::unique_lock lock(lock_);
        if (busy_) return;
        drain(lock, enough);
        // A job that began meanwhile left the rest to this thread.
        if (queue_.empty() || started_) return;
        started_ = true;
        lock.unlock();
        jobs_.start_first([this] { follow(); });
    }
    // Once it returns, every child handed is resolved, and the state is
    // this thread's again.
    void catch_up() {
        std::deque<tags::TakenChildren> left;
        {
            std::unique_lock lock(lock_);
            if (queue_.empty() && !busy_) return;
            // What the job has left is a child or a page's: spun for a
            // while, this thread is not put to sleep and woken again, which
            // on a busy machine costs more than the wait.
            const auto until = std::chrono::steady_clock::now() + kSpinFor;
            for (unsigned spin = 1; busy_; ++spin) {
                lock.unlock();
                pause_briefly();
                if (spin % 64 == 0 && std::chrono::steady_clock::now() >= until) {
                    lock.lock();
                    break;
                }
                lock.lock();
            }
            idle_.wait(lock, [&] { return !busy_; });
            busy_ = true;  // a job starting meanwhile leaves the rest to this thread
            left.swap(queue_);
        }
        for (const tags::TakenChildren& taken : left) tags::resolve_taken_children(taken);
        left.clear();
        std::lock_guard lock(lock_);
        busy_ = false;
    }
    // Nothing more is resolved; returns once no job runs.
    void stop() noexcept {
        {
            std::unique_lock lock(lock_);
            queue_.clear();
            idle_.wait(lock, [&] { return !busy_; });
        }
        try {
            jobs_.wait();
        } catch (...) {
            // The resolution keeps what it throws.
        }
    }

  private:
    void follow() {
        std::unique_lock lock(lock_);
        started_ = false;
        if (busy_) return;
        drain(lock, [] { return false; });
    }
    // Under `lock`, with no thread resolving: resolves what is handed, the
    // lock let go for each, until `enough`; then lets the waiting go on.
    template <class Enough>
    void drain(std::unique_lock<std::mutex>& lock, Enough enough) {
        busy_ = true;
        while (!queue_.empty() && !enough()) {
            tags::TakenChildren taken = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            tags::resolve_taken_children(taken);
            taken = {};
            lock.lock();
        }
        busy_ = false;
        idle_.notify_all();
    }

    static constexpr std::chrono::microseconds kSpinFor{200};
    std::mutex lock_;
    std::condition_variable idle_;
    std::deque<tags::TakenChildren> queue_;
    bool busy_ = false;     // a thread resolves
    bool started_ = false;  // a job is queued that has not yet begun
    PoolJobs jobs_;
};

// Marks the recorded pages on the pool, one after another in page order,
// ahead of their writing: the tagging state moves on exactly as the replay
// in page order moves it, only on another thread, and each page's marks
// are played onto it as it is written. The marking has a context of its
// own, which holds the tagging state and the annotation slots while it
// runs; a page that was not recorded is handed back to the writing
// thread with them, which walks it in place and hands them back.
//
// Through a page cache, the marks of the first pages and the state after
// them are kept up to the first page recorded anew, and from there the
// marks of the rest with the state at the end (see kept_marks.hpp);
// `taken` counts the pages whose marks came from the last export.
class Marker {
  public:
    // `kept[i]`: page i's recording comes from an earlier export.
    Marker(ExportContext& context, Pipeline& line,
           const std::vector<std::shared_ptr<const PageRecord>>& records,
           const std::vector<char>& kept, bool resolve_ahead, KeptMarking* kept_marking,
           std::size_t& taken, std::size_t& later_taken, pdfw::Beside* numbering_beside)
        : resolve_ahead_(resolve_ahead),
          numbering_beside_(numbering_beside),
          context_(context),
          own_(context.document, context.options),
          line_(line),
          records_(records),
          kept_(kept),
          kept_marking_(kept_marking),
          taken_(taken),
          later_taken_(later_taken),
          marks_(context.document.pages.size()),
          shared_marks_(context.document.pages.size()) {
        own_.page_index_map = context.page_index_map;
        own_.named_destinations = context.named_destinations;
        own_.excluded_pages = context.excluded_pages;
        own_.spans_begun = context.spans_begun;
        swap_state();
        context.later_slots = &later_slots_;
        // The first page's marks are wanted as soon as the tree is built:
        // made here where its recording is in, the writing thread does not
        // wait for the job's start and a wake-up before its first page. The
        // same marking from the same state, only on this thread; the job
        // goes on from the next page.
        std::size_t from = 0;
        Step first = Step::next;
        if (first_recorded()) {
            begin();
            first = mark(0);
            if (first == Step::stop) return;
            from = 1;
        }
        // The recording window is queued already; behind it, the marking
        // would start only once the window's pages were taken, and the
        // window moves only as pages are written, which waits for the marks.
        job_.start_first([this, from, first] { run(from, first); });
    }
    Marker(const Marker&) = delete;
    Marker& operator=(const Marker&) = delete;
    ~Marker() {
        {
            std::lock_guard lock(lock_);
            stopping_ = true;
        }
        changed_.notify_all();
        try {
            job_.wait();
        } catch (...) {
            // The marking keeps what it throws for the page it marked.
        }
        follower_.stop();
        if (!caller_holds_) swap_state();
        context_.later_slots = nullptr;
    }

    // Lets pages up to `end` (in export order) be marked.
    void allow(std::size_t end) {
        {
            std::lock_guard lock(lock_);
            if (end <= allowed_) return;
            allowed_ = end;
        }
        changed_.notify_all();
    }

    // The marks of document page i once they are made; none when the page
    // is handed back (the caller then holds the tagging state until
    // `take_back`).
    const PageMarks* wait_for(std::size_t i) {
        // A page's marks take about as long as its writing: spun for a
        // while first, the writing thread is not put to sleep and woken
        // again for every page, which on a busy machine costs it a turn on
        // a core each time. The spin only reads the count; what it waited
        // for is then read under the lock. Before that, in an export
        // without a page cache, it records pages not yet taken, as an
        // untagged export's writing thread does while it waits: the marking
        // then finds more of its pages recorded. Through a cache most pages'
        // recordings and marks are kept ones, found at once.
        while (!kept_marking_ && marked_.load(std::memory_order_acquire) <= i && line_.claim()) {
        }
        if (marked_.load(std::memory_order_acquire) <= i) {
            const auto until = std::chrono::steady_clock::now() + kSpinFor;
            for (unsigned spin = 1; marked_.load(std::memory_order_acquire) <= i; ++spin) {
                pause_briefly();
                if (spin % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
            }
        }
        std::unique_lock lock(lock_);
        changed_.wait(lock, [&] { return done_ > i || handed_back_ == i; });
        if (handed_back_ == i) {
            swap_state();
            caller_holds_ = true;
            return nullptr;
        }
        if (failed_ && failed_at_ == i) std::rethrow_exception(failed_);
        return marks_[i] ? marks_[i].get() : shared_marks_[i].get();
    }
    // Page i's marks where they are shared (taken from or kept for another
    // export, never changed again); none where they are its own.
    std::shared_ptr<const PageMarks> shared_of(std::size_t i) {
        std::lock_guard lock(lock_);
        return marks_[i] ? nullptr : shared_marks_[i];
    }
    // The annotations of page i's marks, taken where they are its own and
    // copied where they are kept for a later export.
    std::vector<std::pair<uint32_t, std::vector<LinkAnnotation>>> annotations_of(std::size_t i) {
        std::lock_guard lock(lock_);
        if (marks_[i]) return std::move(marks_[i]->annotations);
        return shared_marks_[i] ? shared_marks_[i]->annotations
                                : std::vector<std::pair<uint32_t, std::vector<LinkAnnotation>>>{};
    }
    void take_back() {
        {
            std::lock_guard lock(lock_);
            swap_state();
            own_.spans_begun = context_.spans_begun;  // the walk began spans of its own
            caller_holds_ = false;
            handed_back_ = SIZE_MAX;
            done_ += 1;
            marked_.store(done_, std::memory_order_release);
        }
        changed_.notify_all();
    }
    // The marks of a written page go back to the marking, which fills them
    // again for a later page: made and emptied on its thread, their lists
    // are not allocated anew for every page nor freed on another thread.
    void release(std::size_t i) {
        std::unique_ptr<PageMarks> written;
        {
            std::lock_guard lock(lock_);
            written = std::move(marks_[i]);
            shared_marks_[i].reset();
            if (!written) return;
            if (spare_.size() < kSpareMarks) {
                spare_.push_back(std::move(written));
                return;
            }
        }
        // More are only held while the writing is behind: freed beside.
        release_beside(std::move(written));
    }

    // The slots of the annotations written meanwhile, in order.
    std::vector<std::array<uint32_t, 3>> later_slots_;

  private:
    // Whether the first page is exported and recorded for the marking, with
    // nothing kept between exports: waits for its recording.
    bool first_recorded() {
        if (kept_marking_ || own_.document.pages.empty()) return false;
        const auto found = line_.of_page.find(0);
        if (found == line_.of_page.end()) return false;
        try {
            StageScope stage("wait for recording");
            line_.wait_for(found->second, false);
        } catch (...) {
            return false;  // handed back to the writing thread by the job
        }
        return records_[0] && records_[0]->usable();
    }
    void swap_state() {
        std::swap(context_.tags, own_.tags);
        std::swap(context_.annotation_ids, own_.annotation_ids);
    }
    // What the marking of a page leaves to do.
    enum class Step { next, resolve, stop };
    // Before any page: the tables closed so far are planned where the
    // marking would otherwise wait for a recording; those left, in the
    // resolution.
    void begin() {
        plan_closed_tables(own_);
        start_keeping();
    }
    // From page `from` on; a first page marked before the job started is
    // resolved from first. What is thrown outside a page's marking (its
    // resolution between pages, the keeping) fails the first page not yet
    // given, as the page's own failure would: the writing thread waits for
    // that page, and a marking gone without it would leave it waiting.
    void run(std::size_t from, Step first) {
        try {
            run_pages(from, first);
        } catch (...) {
            keep_later_.reset();
            std::lock_guard lock(lock_);
            if (done_ < own_.document.pages.size()) {
                failed_ = std::current_exception();
                failed_at_ = done_;
                done_ += 1;
                marked_.store(done_, std::memory_order_release);
            }
            changed_.notify_all();
        }
    }
    void run_pages(std::size_t from, Step first) {
        const auto& pages = own_.document.pages;
        if (from == 0) begin();
        if (first == Step::resolve && resolve_ahead_) resolve_between_pages();
        for (std::size_t i = from; i < pages.size(); ++i) {
            const Step step = mark(i);
            if (step == Step::stop) return;
            // Done while the page is written, most of the structure is
            // resolved by the time the last page is marked. Pages whose marks
            // are taken or kept never come here: the state kept at the first
            // page recorded anew is copied before any of it is resolved.
            if (step == Step::resolve && resolve_ahead_) resolve_between_pages();
        }
        follower_.catch_up();
        catch_up(pages.size());
        finish_later(pages.size());
        if (next_) stop_keeping(pages.size());
        // Where the last page was taken, so is the structure resolved after it.
        if (resolve_ahead_ && !end_taken_) {
            StageScope stage("resolve ahead");
            resolve_structure_tree_ahead(own_, numbering_beside_);
        }
        keep_end();
    }
    // The root's children that the page made ready: resolved behind the
    // marking on the pool where nothing is kept between exports (a kept
    // state is copied from the marking's), else here.
    void resolve_between_pages() {
        if (kept_marking_) return resolve_ready_structure(own_);
        if (!own_.options.tagged || !own_.tags.has_state()) return;
        follower_.hand(
            tags::take_ready_children(own_.tags.state(), own_.options.conformance.validator));
    }
    // Marks page i, takes its marks or hands it back.
    Step mark(std::size_t i) {
        const auto& pages = own_.document.pages;
        std::unique_ptr<PageMarks> made;
        bool failing = false;
        try {
            auto output = own_.page_index_map.find(i);
            if (output == own_.page_index_map.end()) {
                made = std::make_unique<PageMarks>();
                if (DiagResult<void> replayed = replay_skipped_page(own_, pages[i]); !replayed) {
                    made->error = std::move(replayed.error());
                    made->error_at = 0;
                    failing = true;
                }
            } else {
                const std::size_t n = line_.of_page.find(i)->second;
                // Recorded ahead of the marking where memory allows, else
                // as far as the writing lets it.
                if (!line_.record_ahead_to(n + 1 + line_.window) &&
                    line_.limit.load(std::memory_order_relaxed) <= n) {
                    std::unique_lock lock(lock_);
                    changed_.wait(lock, [&] { return stopping_ || allowed_ > n; });
                }
                {
                    std::lock_guard lock(lock_);
                    if (stopping_) return Step::stop;
                }
                if (!line_.ready[n].load(std::memory_order_acquire)) {
                    {
                        StageScope stage("plan tables");
                        plan_closed_tables(own_);
                    }
                    // Recorded by another thread: the resolution behind the
                    // marking goes on here meanwhile.
                    if (line_.next.load(std::memory_order_relaxed) > n)
                        follower_.help(
                            [&] { return line_.ready[n].load(std::memory_order_acquire) != 0; });
                }
                bool recorded = false;
                try {
                    StageScope stage("marking waits for recording");
                    line_.wait_for(n, false);
                    recorded = records_[i] && records_[i]->usable();
                } catch (...) {
                    // The writing thread meets the failure itself.
                }
                if (recorded && take(i)) return Step::next;
                catch_up(i);
                // Kept for the next export up to the first page
                // recorded anew.
                const bool keeping = next_ && recorded && kept_[i];
                if (next_ && !keeping) stop_keeping(i);
                if (recorded && take_later(i)) return Step::next;
                catch_up_later();
                if (!recorded) {
                    keep_later_.reset();  // the writing thread walks it
                    follower_.catch_up();
                    if (!hand_back(i)) return Step::stop;
                    return Step::next;
                }
                made = spare_marks();
                {
                    StageScope stage("mark page");
                    TimingScope marking("pdf: mark");
                    mark_page(own_, *records_[i], output->second, !kept_[i], *made);
                }
                failing = made->error.has_value();
                if (keeping && !failing) {
                    std::shared_ptr<const PageMarks> shared = std::move(made);
                    next_->records.push_back(records_[i]);
                    next_->marks.push_back(shared);
                    publish(i, nullptr, std::move(shared));
                    return Step::next;
                }
            }
        } catch (...) {
            keep_later_.reset();
            std::lock_guard lock(lock_);
            failed_ = std::current_exception();
            failed_at_ = i;
            done_ = i + 1;
            marked_.store(done_, std::memory_order_release);
            changed_.notify_all();
            return Step::stop;
        }
        // Kept for the next export from the first page recorded anew on,
        // while every page is marked.
        std::shared_ptr<const PageMarks> shared;
        if (keep_later_ && (failing || !output_known(i))) keep_later_.reset();
        if (keep_later_) {
            shared = std::move(made);
            keep_later_->later_records.push_back(records_[i]);
            keep_later_->later_marks.push_back(shared);
        }
        publish(i, std::move(made), std::move(shared));
        // What comes after a failed page is never written.
        return failing ? Step::stop : Step::resolve;
    }
    void publish(std::size_t i, std::unique_ptr<PageMarks> own,
                 std::shared_ptr<const PageMarks> shared) {
        {
            std::lock_guard lock(lock_);
            marks_[i] = std::move(own);
            shared_marks_[i] = std::move(shared);
            done_ = i + 1;
            marked_.store(done_, std::memory_order_release);
        }
        changed_.notify_all();
    }

    // Whether this export's first marks may be kept and the last export's
    // taken: every page exported, the tree a kept one, nothing marked yet.
    void start_keeping() {
        if (!kept_marking_ || !own_.tags.has_state()) return;
        const std::size_t count = own_.document.pages.size();
        const uint64_t tree = own_.tags.state().origin;
        if (tree == 0 || own_.page_index_map.size() != count || own_.spans_begun != 0 ||
            !own_.annotation_ids.empty())
            return;
        next_ = std::make_shared<KeptMarks>();
        next_->tree = tree;
        next_->pages = count;
        last_ = kept_marking_->last();
        if (last_ && (last_->tree != tree || last_->pages != count || !last_->state ||
                      last_->records.size() > count))
            last_.reset();
    }
    // Takes the last export's marks of page i where they are the page's:
    // every page before it taken, the same recording, its links leading
    // where they led. The state they would have made is owed until a page
    // is marked.
    bool take(std::size_t i) {
        if (!last_ || owed_ != i || i >= last_->records.size()) return false;
        const std::shared_ptr<const PageRecord>& record = last_->records[i];
        if (!kept_[i] || records_[i] != record) return false;
        if (!links_lead_as(i, *last_->marks[i])) return false;
        owed_ = i + 1;
        if (next_) {
            next_->records.push_back(record);
            next_->marks.push_back(last_->marks[i]);
        }
        publish(i, nullptr, last_->marks[i]);
        return true;
    }
    // Whether page i's links lead where the links of the page that `marks`
    // were made for led, in order. A recording made in this export holds
    // its targets; a kept one's are looked up again, as its marking would.
    // The recording lists its links in the order of their events, one each,
    // so its events are not walked for them.
    bool links_lead_as(std::size_t i, const PageMarks& marks) {
        std::size_t link = 0;
        for (const RecordedLink& recorded : records_[i]->links) {
            if (link == marks.link_targets.size() ||
                !same_link_target(
                    kept_[i] ? link_target(own_, *recorded.destination) : recorded.target,
                    marks.link_targets[link]))
                return false;
            ++link;
        }
        return link == marks.link_targets.size();
    }
    bool output_known(std::size_t i) const { return own_.page_index_map.contains(i); }
    // The tagging state of the kept marks at their first page recorded anew.
    void resume(const KeptMarks& kept) {
        StageScope stage("marking taken up");
        release_beside(std::move(own_.tags));  // the tree as it was before any page
        own_.tags = StructureTreeBuilder(tags::copy_marked_state(*kept.state));
        own_.spans_begun = kept.spans_begun;
        own_.annotation_ids.assign(kept.annotations, std::nullopt);
    }
    // Brings the state up to page i, which is marked next: the last
    // export's state after the pages taken where they are all it kept, else
    // the marking of the pages taken (their marks are the ones given). Where
    // the last export kept the rest of its pages too, the state is made
    // only once a page is marked after all (catch_up_later).
    void catch_up(std::size_t i) {
        if (owed_ == 0) {
            last_.reset();
            return;
        }
        if (owed_ == last_->records.size()) {
            taken_ = owed_;
            resumed_at_ = i;
            resumed_from_ = last_->state;
            resumed_spans_ = last_->spans_begun;
            resumed_annotations_ = last_->annotations;
            if (resolve_ahead_ && last_->end_resolved &&
                last_->records.size() + last_->later_records.size() == own_.document.pages.size() &&
                i < own_.document.pages.size()) {
                later_ = last_;
                later_at_ = later_next_ = i;
            } else {
                resume(*last_);
            }
        } else {
            StageScope stage("mark page");
            PageMarks again;
            for (std::size_t j = 0; j < owed_; ++j) {
                mark_page(own_, *last_->records[j], j, false, again);
                if (again.error) throw_internal_error("a page marked before failed its marking");
            }
        }
        owed_ = 0;
        last_.reset();
    }
    // Takes the last export's marks of page i, from its first page recorded
    // anew on, where every page since is taken and page i reads the same
    // under the marking as the page they were made for, with its links
    // leading where they led: from the same state, the marking would make
    // those marks and leave the state it left.
    bool take_later(std::size_t i) {
        if (!later_ || later_next_ != i || !output_known(i)) return false;
        const std::size_t at = i - later_at_;
        const std::shared_ptr<const PageMarks>& marks = later_->later_marks[at];
        if (!marks_alike(*records_[i], *later_->later_records[at],
                         own_.options.conformance.validator) ||
            !links_lead_as(i, *marks))
            return false;
        later_next_ = i + 1;
        // Held here: once its page is written, the writing thread lets go of
        // a recording that no cache keeps.
        later_records_.push_back(records_[i]);
        ++taken_;
        ++later_taken_;
        // The first pages kept end where the pages taken from the rest begin.
        if (next_) stop_keeping(i);
        if (keep_later_) {
            keep_later_->later_records.push_back(records_[i]);
            keep_later_->later_marks.push_back(marks);
        }
        publish(i, nullptr, marks);
        return true;
    }
    // Brings the state up to page i where pages from the first one recorded
    // anew were taken: the kept state there, and the marking of the pages
    // taken since (their marks are the ones given).
    void catch_up_later() {
        if (!later_) return;
        const std::shared_ptr<const KeptMarks> kept = std::move(later_);
        resume(*kept);
        StageScope stage("mark page");
        PageMarks again;
        for (std::size_t j = later_at_; j < later_next_; ++j) {
            mark_page(own_, *later_records_[j - later_at_], own_.page_index_map.find(j)->second,
                      !kept_[j], again);
            if (again.error) throw_internal_error("a page marked before failed its marking");
        }
        later_records_.clear();
    }
    // Once the last page is taken: what the last export resolved from the
    // state it left there, which this export's state would have come to.
    // The state itself stays the tree before any page: nothing reads it
    // once the structure is resolved but the annotation slots' rectangle
    // counts, which the finish writes into it. The kept resolution is
    // shared with the next exports: this one's finish takes a copy apart.
    void finish_later(std::size_t count) {
        if (!later_) return;
        if (later_next_ != count) return catch_up_later();
        StageScope stage("marking taken up");
        own_.tags.state().ahead = kept_marking_->end_copy(*later_);
        // Worked out from a resolution equal to the copy, so it numbers it.
        own_.tags.state().numbering_ahead = later_->end_numbering;
        own_.spans_begun = later_->end_spans_begun;
        own_.annotation_ids.assign(later_->end_annotations, std::nullopt);
        end_taken_ = later_->end_resolved;
        later_.reset();
    }
    // Keeps the pages from the first one recorded anew and the structure
    // resolved once the last one is marked, before the finish takes it
    // apart. A resolution that threw is not kept: it ends this export.
    void keep_end() {
        std::shared_ptr<KeptMarks> next = std::move(keep_later_);
        if (!next || next->records.size() + next->later_records.size() != marks_.size()) return;
        if (end_taken_) {
            next->end_resolved = end_taken_;
        } else {
            const std::shared_ptr<tags::ResolvedAhead>& ahead = own_.tags.state().ahead;
            if (!ahead || ahead->failure) return;
            StageScope stage("marking kept");
            next->end_resolved = std::make_shared<const tags::ResolvedAhead>(*ahead);
        }
        next->end_numbering = own_.tags.state().numbering_ahead;
        next->end_spans_begun = own_.spans_begun;
        next->end_annotations = own_.annotation_ids.size();
        kept_marking_->keep(std::move(next));
    }

    // Keeps the marks so far and the state before page i.
    void stop_keeping(std::size_t i) {
        std::shared_ptr<KeptMarks> next = std::move(next_);
        if (next->records.empty()) return;
        if (resumed_at_ == i) {
            next->state = resumed_from_;
        } else {
            next->state =
                std::make_shared<const tags::TreeState>(tags::copy_marked_state(own_.tags.state()));
        }
        if (resumed_at_ == i) {
            // The state there may not be made yet (catch_up).
            next->spans_begun = resumed_spans_;
            next->annotations = resumed_annotations_;
        } else {
            next->spans_begun = own_.spans_begun;
            next->annotations = own_.annotation_ids.size();
        }
        // The rest is kept with it once every page is marked.
        if (i < marks_.size()) keep_later_ = std::make_shared<KeptMarks>(*next);
        kept_marking_->keep(std::move(next));
    }

    // Marks to fill: given back by the writing thread, else new.
    std::unique_ptr<PageMarks> spare_marks() {
        std::lock_guard lock(lock_);
        if (spare_.empty()) return std::make_unique<PageMarks>();
        std::unique_ptr<PageMarks> marks = std::move(spare_.back());
        spare_.pop_back();
        return marks;
    }
    // Waits while the writing thread walks page i with the tagging state;
    // false when the export stops meanwhile.
    bool hand_back(std::size_t i) {
        std::unique_lock lock(lock_);
        handed_back_ = i;
        changed_.notify_all();
        changed_.wait(lock, [&] { return stopping_ || done_ > i; });
        return !stopping_;
    }

    bool resolve_ahead_;
    // The writer's: the numbering worked out ahead walks beside on it.
    pdfw::Beside* numbering_beside_;
    ExportContext& context_;
    ExportContext own_;
    Pipeline& line_;
    const std::vector<std::shared_ptr<const PageRecord>>& records_;
    const std::vector<char>& kept_;
    KeptMarking* kept_marking_;
    std::size_t& taken_;
    std::size_t& later_taken_;
    std::shared_ptr<const KeptMarks> last_;  // taken from while `owed_` follows it
    std::size_t owed_ = 0;                   // the pages taken whose state is not yet made
    std::shared_ptr<KeptMarks> next_;        // what this export keeps, while it may
    std::size_t resumed_at_ = SIZE_MAX;      // the page the state was taken up at
    std::shared_ptr<const tags::TreeState> resumed_from_;
    uint32_t resumed_spans_ = 0;
    std::size_t resumed_annotations_ = 0;
    // The last export's pages from its first one recorded anew, taken from
    // `later_at_` while `later_next_` follows them.
    std::shared_ptr<const KeptMarks> later_;
    std::size_t later_at_ = 0;
    std::size_t later_next_ = 0;
    std::vector<std::shared_ptr<const PageRecord>> later_records_;  // this export's, taken
    std::shared_ptr<const tags::ResolvedAhead> end_taken_;  // what was resolved after them, taken
    std::shared_ptr<KeptMarks> keep_later_;                 // this export's, while it may
    std::vector<std::unique_ptr<PageMarks>> marks_;         // by document page
    std::vector<std::shared_ptr<const PageMarks>> shared_marks_;  // kept for a later export
    static constexpr std::size_t kSpareMarks = 4;
    std::vector<std::unique_ptr<PageMarks>> spare_;  // written, to be filled again
    std::mutex lock_;
    std::condition_variable changed_;
    std::size_t done_ = 0;                // pages marked, replayed or handed back and taken back
    std::atomic<std::size_t> marked_{0};  // `done_`, for the writing thread's spin
    // About the marking of a page where the recordings are ahead of it.
    static constexpr std::chrono::microseconds kSpinFor{50};
    std::size_t allowed_ = 0;
    std::size_t handed_back_ = SIZE_MAX;
    std::exception_ptr failed_;
    std::size_t failed_at_ = SIZE_MAX;
    bool stopping_ = false;
    bool caller_holds_ = false;  // the tagging state, while a page is handed back
    ResolutionFollower follower_;
    PoolJobs job_;
};

// How many pages recording may run ahead of the replay: enough that each
// thread of the pool has a page or two to record while the replay goes on.
std::size_t recording_window() {
    return 2 * std::size_t(std::max(1, tbb::this_task_arena::max_concurrency()));
}

}  // namespace

void reserve_worker_stacks() {
    static const tbb::global_control control(tbb::global_control::thread_stack_size,
                                             kCompileStackBytes);
    (void)control;
}

bool pool_usable() {
    return !address_space_bound() && tbb::this_task_arena::max_concurrency() > 1;
}

std::string_view pdf_version_name(PdfVersion version) {
    return pdfw::version_name(pdfw::PdfVersion(uint8_t(version)));
}

std::string_view pdf_validator_name(PdfValidator validator) {
    return pdfw::validator_name(pdfw::Validator(uint8_t(validator)));
}

PdfExportOptions pdf_default_options() {
    return PdfExportOptions{};
}

PageContext PageContext::for_frame(std::optional<std::size_t> output_index, Dimensions size) {
    PageContext page;
    page.output_index = output_index;
    page.states.push_back(DrawState{Transform::identity(), Transform::identity(), size});
    return page;
}

pdfw::Settings writer_settings(const PdfExportOptions& options) {
    pdfw::Settings settings;
    settings.version = pdfw::PdfVersion(uint8_t(options.conformance.version));
    settings.validator = pdfw::Validator(uint8_t(options.conformance.validator));
    settings.tagged = options.tagged;
    settings.compress = true;
    settings.device_independent_color = true;
    settings.xmp = true;
    settings.ascii_only = false;
    settings.svg_glyphs = &draw_svg_glyph;
    return settings;
}

DiagResult<std::vector<uint8_t>> pdf(const LaidOutDocument& document,
                                     const PdfExportOptions& options, DiagnosticList* warnings) {
    TimingScope timing("pdf");
    return convert_document(document, options, {}, warnings);
}

DiagResult<std::vector<uint8_t>> convert_document(const LaidOutDocument& document,
                                                  const PdfExportOptions& options,
                                                  PageConversion conversion,
                                                  DiagnosticList* warnings) {
    TimingScope timing("convert document");
    StageScope stage("export");
    pdfw::Settings settings = writer_settings(options);
    if (conversion.cache) {
        settings.deflated_pages = &conversion.cache->deflated_pages();
        settings.kept_structure = &conversion.cache->kept_structure();
    }
    // A process that exports once: what the objects were written from goes
    // before the file is laid out beside them, and is handed back first.
    if (memo_single_compilation()) settings.before_file = &release_freed_memory;
    // Nor does it keep pages for a next export, so it records every page:
    // with the whole budget the marking ran far ahead of the writing of a
    // 380-page report, and the recordings it held made the export's high,
    // about 11 MB above the one with none held ahead. A quarter of it keeps
    // the marking ahead of the writing all the same.
    if (memo_single_compilation())
        conversion.recorded_ahead_bytes =
            std::min(conversion.recorded_ahead_bytes, kOneShotRecordedAheadBytes);
    // Declared before the writer: no job outlives the export, on any way out.
    std::optional<PoolJobs> beside;
    if (pool_usable()) settings.beside = &beside.emplace();
    pdfw::Document writer(std::move(settings));
    ExportContext context(document, options);
    // The tagging state is set up by the page conversion, beside the recording.
    {
        TimingScope setup("pdf: setup");
        QTRY(setup_export(context, false));
    }
    for (const auto& [location, named] : context.named_destinations)
        QTRY(assert_internal(writer.add_named_destination(named.name, named.position),
                             "duplicate named destination"));
    // The outline reads only the document and which pages are exported:
    // built beside the pages, it is ready when the structure is.
    std::vector<pdfw::OutlineItem> outline;
    std::optional<PoolJobs> outline_beside;  // waited for before `outline` goes
    if (pool_usable())
        outline_beside.emplace().start([&outline, &context] { outline = build_outline(context); });
    {
        StageScope pages_stage("pages");
        TimingScope pages("pdf: pages");
        conversion.resolve_ahead = true;
        QTRY(convert_pages(context, writer, conversion));
    }
    QTRY(attach_files(context, writer));
    std::optional<StageScope> resolve_stage(std::in_place, "resolve");
    std::optional<TimingScope> step(std::in_place, "pdf: resolve");
    ResolvedStructure structure = QTRY(resolve_structure_tree(context));
    resolve_stage.reset();
    step.emplace("pdf: outline");
    if (outline_beside) {
        outline_beside->wait();
    } else {
        outline = build_outline(context);
    }
    writer.set_outline(std::move(outline));
    writer.set_metadata(build_metadata(context, structure.lang));
    step.reset();
    writer.set_structure_tree(std::move(structure.tree), std::move(structure.numbering));
    if (memo_single_compilation()) {
        // A process that exports once: the tag state has handed its tree to
        // the writer and goes now, and what it and the pages' conversion
        // freed is handed back before the writer writes the structure and
        // fonts, whose pieces would not fit in the heaps' scattered free blocks.
        { const StructureTreeBuilder done = std::move(context.tags); }
        release_freed_memory();
    }
    if (warnings) *warnings = context.warnings.warnings();
    DiagResult<std::vector<uint8_t>> finished = finish_export(
        std::move(writer), context, options.conformance.version, options.conformance.validator);
    StageScope release_stage("hand over to free");
    release_beside(std::move(writer));
    release_beside(std::move(context.tags));
    // The copies of the tree and of the kept end resolution for the next
    // export, now that nothing of this one runs beside them.
    if (conversion.cache) {
        conversion.cache->kept_tree().start_spare();
        conversion.cache->kept_marking().start_end_copy();
    }
    return finished;
}

DiagResult<void> setup_export(ExportContext& context, bool tags) {
    const auto& ranges = context.options.page_ranges;
    uint64_t excluded = 0;
    for (std::size_t i = 0; i < context.document.pages.size(); ++i) {
        if (!ranges || page_ranges_include_index(*ranges, i)) {
            context.page_index_map.emplace(i, std::size_t(i - excluded));
        } else {
            ++excluded;
        }
    }
    context.excluded_pages = excluded;
    collect_named_destinations(context);
    if (tags) QTRY(setup_tagging(context));
    return {};
}

DiagResult<void> setup_tagging(ExportContext& context, PageCache* cache,
                               tags::PageGathering* gathered) {
    if (context.options.tagged) {
        context.tags = QTRY(start_tagging(context.document, context.options,
                                          cache ? &cache->kept_tree() : nullptr, gathered));
    } else {
        context.tags = untagged_tag_state(context.document, context.options);
    }
    return {};
}

DiagResult<void> convert_pages(ExportContext& context, pdfw::Document& document,
                               PageConversion conversion) {
    const auto& pages = context.document.pages;
    // Each exported page is first converted apart; the recordings are
    // replayed in page order (on the pool, each as soon as it is recorded,
    // while the later pages are still being recorded), and a page that could
    // not be recorded (or whose glyph texts disagree with earlier pages') is
    // walked in place.
    std::vector<std::shared_ptr<const PageRecord>> records(pages.size());
    std::vector<char> kept(pages.size(), 0);
    std::mutex fonts_lock;
    // The tree of tag groups reads only the laid-out pages, and the
    // recording does not read it: left to this step, it is built while the
    // pages are recorded, before the first is replayed.
    std::optional<DiagResult<void>> tags_set_up;
    if (context.tags.has_state()) tags_set_up.emplace();
    std::vector<std::pair<std::size_t, std::size_t>> exported;  // page, output page
    for (std::size_t i = 0; i < pages.size(); ++i) {
        auto output = context.page_index_map.find(i);
        if (output != context.page_index_map.end()) exported.emplace_back(i, output->second);
    }
    // Recording reads the context, the document and the writer's
    // settings, and shares only the font caches (under the lock).
    auto record = [&](std::size_t n) {
        if (conversion.before_recording) conversion.before_recording(n);
        const auto [i, output] = exported[n];
        std::optional<Hash128> key;
        if (conversion.cache) {
            TimingScope keying("pdf: page key");
            key = PageCache::key(pages[i], context.options);
            records[i] = conversion.cache->find(*key);
            kept[i] = records[i] != nullptr;
        }
        if (!records[i]) {
            StageScope stage("record page");
            TimingScope recording("pdf: record");
            auto made = std::make_shared<const PageRecord>(
                record_page(context, fonts_lock, document, pages[i], output));
            if (key && made->keepable()) conversion.cache->keep(*key, made);
            records[i] = std::move(made);
        }
    };
    // The walk events of the tree's pages, where they are gathered on the
    // pool: shared with the jobs gathering them, which may outlast the build.
    std::shared_ptr<tags::PageGathering> gathering;
    // Set when pages are recorded on the pool: it ends with the conversion,
    // on every way out, once no page is recorded any more.
    std::optional<Pipeline> pipeline;
    struct EndPipeline {
        std::optional<Pipeline>& pipeline;
        ExportContext& context;
        ~EndPipeline() {
            if (pipeline) pipeline->finish();
            context.font_lock = nullptr;
        }
    } end_pipeline{pipeline, context};
    // Recordings take more memory than the pages they make: a process whose
    // address space is bounded walks its pages in place.
    const bool recorded =
        conversion.recorded.value_or(!address_space_bound() && (conversion.cache || pool_usable()));
    if (recorded) {
        if (exported.size() < 2 || !pool_usable()) {
            for (std::size_t n = 0; n < exported.size(); ++n) record(n);
        } else {
            reserve_worker_stacks();
            pipeline.emplace(exported.size(), recording_window(),
                             context.options.tagged && conversion.marked_ahead.value_or(true),
                             conversion.recorded_ahead_bytes);
            Pipeline& line = *pipeline;
            for (std::size_t n = 0; n < exported.size(); ++n) line.of_page[exported[n].first] = n;
            line.record = [&record, &line](std::size_t n) {
                if (line.stopping.load(std::memory_order_relaxed)) return;
                try {
                    record(n);
                } catch (...) {
                    line.failed[n] = std::current_exception();
                }
            };
            line.held_bytes = [&records, &exported](std::size_t n) -> std::size_t {
                const std::shared_ptr<const PageRecord>& made = records[exported[n].first];
                if (!made) return 0;
                return made->writer.held_bytes() + made->events.capacity() * sizeof(PageEvent) +
                       made->places.capacity() * sizeof(PagePlace) +
                       made->rects.capacity() * sizeof(RecordedRect);
            };
            // The in-place walk of a page that could not be recorded shares
            // the font caches with the pages recorded meanwhile.
            context.font_lock = &fonts_lock;
            // The tree's walk reads every page's frames, one page after
            // another; its reads are made ahead of it on the pool, after the
            // first pages' recordings and before the others (the marking
            // waits for both the tree and the first pages). A tree kept from
            // the last export reads only the pages that changed, and is left
            // to do so.
            if (!tags_set_up && context.options.tagged && !conversion.cache) {
                line.start_up_to(std::min(kRecordedBeforeGathering, recording_window()));
                gathering = std::make_shared<tags::PageGathering>(context.document);
                const int workers = std::max(1, tbb::this_task_arena::max_concurrency() - 1);
                for (int k = 0; k < workers; ++k)
                    line.jobs.start_urgent([gathering = gathering] {
                        while (gathering->gather_next()) {
                        }
                    });
            }
            line.start_up_to(recording_window());
        }
    }
    // The tree of tag groups is built while the first pages are recorded.
    if (!tags_set_up) {
        StageScope stage("tag tree");
        TimingScope tree("pdf: tag tree");
        tags_set_up = setup_tagging(context, conversion.cache, gathering.get());
        gathering.reset();
    }
    QTRY(std::move(*tags_set_up));
    PageConversion::Counts counts;
    // Declared after the pipeline: the marking ends first.
    std::optional<Marker> marker;
    if (pipeline && context.options.tagged && context.tags.has_state() &&
        conversion.marked_ahead.value_or(true))
        marker.emplace(context, *pipeline, records, kept, conversion.resolve_ahead,
                       conversion.cache ? &conversion.cache->kept_marking() : nullptr,
                       counts.marks_taken, counts.later_marks_taken, document.settings().beside);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        auto output = context.page_index_map.find(i);
        const DocumentPage& page = pages[i];
        if (output == context.page_index_map.end()) {
            if (!marker) {
                QTRY(replay_skipped_page(context, page));
            } else if (const PageMarks* marks = marker->wait_for(i); marks && marks->error) {
                return std::unexpected(*marks->error);
            }
            continue;
        }
        const pdfw::Size size = QTRY(page_size(page.frame));
        pdfw::Page writer_page = document.start_page({size, page_label(context, page, i)});
        PageContext page_context = PageContext::for_frame(output->second, page.frame.size());
        const PageMarks* marks = nullptr;
        const std::size_t n = pipeline ? pipeline->of_page[i] : 0;
        if (pipeline) {
            pipeline->start_up_to(n + 1 + recording_window());
            TimingScope waiting("pdf: wait for recording and marks");
            if (marker) {
                marker->allow(n + 1 + recording_window());
                StageScope stage("wait for marks");
                marks = marker->wait_for(i);
            }
            StageScope stage("wait for recording");
            pipeline->wait_for(n);
        }
        StageScope write_stage("write page");
        const std::shared_ptr<const PageRecord>& record = records[i];
        const bool accepted = record && record->usable() && writer_page.accepts(record->writer) &&
                              !(conversion.refused && conversion.refused(output->second));
        if (marks) {
            // Marked ahead: its marks are played as it is replayed, or by the
            // walk in place where the document rejects the recording.
            ++counts.marked_ahead;
            // Taken, not copied, unless the marks are kept: the marks go back
            // to the marking emptied.
            page_context.annotations = marker->annotations_of(i);
            if (accepted) {
                ++counts.replayed;
                counts.kept += kept[i];
                TimingScope replaying("pdf: replay");
                QTRY(replay_marked_page(context, writer_page, *record, *marks,
                                        marker->shared_of(i)));
            } else {
                ++counts.walked;
                MarkScript script{*marks, 0, std::nullopt};
                context.script = &script;
                DiagResult<void> walked =
                    tagged_page_walk(context, writer_page.surface(), page_context, page);
                context.script = nullptr;
                QTRY(std::move(walked));
            }
        } else if (accepted) {
            ++counts.replayed;
            counts.kept += kept[i];
            TimingScope replaying("pdf: replay");
            QTRY(replay_page(context, writer_page, page_context, *record, !kept[i]));
        } else {
            ++counts.walked;
            QTRY(tagged_page_walk(context, writer_page.surface(), page_context, page));
        }
        QTRY(add_page_annotations(context, writer_page, page_context.annotations));
        // A page handed back by the marking returns its tagging state.
        if (marker && !marks) marker->take_back();
        {
            TimingScope finishing("pdf: page finish");
            std::move(writer_page).finish();
        }
        if (marker) marker->release(i);
        // Freed here, not beside: this thread waits for the marks of later
        // pages anyway, and on the pool the frees took the place of the
        // recording of those pages.
        records[i].reset();  // what a cache keeps it holds itself
        if (pipeline) pipeline->release(n);
    }
    StageScope end_stage("pages end");
    if (marker) {
        std::vector<std::array<uint32_t, 3>> slots = std::move(marker->later_slots_);
        marker.reset();
        for (const auto& [slot, id, rects] : slots)
            QTRY(fill_annotation_slot(context, slot, pdfw::AnnotationId{id}, rects));
    }
    if (pipeline) counts.most_ahead = pipeline->most_ahead.load(std::memory_order_relaxed);
    if (conversion.counts) *conversion.counts = counts;
    return {};
}

DiagResult<void> handle_page(PageContext& page, const Frame& frame,
                             const std::optional<Paint>& fill, pdfw::Surface& surface,
                             ExportContext& context) {
    TimingScope timing("handle page");
    StatePush frame_state(page);
    if (frame.kind() == FrameMode::hard) {
        page.state().container_transform = page.state().transform;
        page.state().container_size = frame.size();
    }
    if (fill) {
        const Shape background{frame.size(), *fill, FillRuleMode::NonZero, std::nullopt};
        QTRY(handle_shape(page, background, surface, context, NodeSpan::detached()));
    }
    for (const auto& [position, entry] : frame.items()) {
        StatePush item_state(page);
        page.state().transform =
            transform_concat(page.state().transform, Transform::translate(position.x, position.y));
        QTRY(handle_entry(page, entry, surface, context));
    }
    return {};
}

DiagResult<void> handle_group(const GroupEntry& group, PageContext& page, ExportContext& context,
                              pdfw::Surface& surface) {
    bool clipped = false;
    if (group.clip) {
        pdfw::PathBuilder builder;
        convert_curve(*group.clip, builder);
        // The clip goes on the surface in page coordinates, without a transform.
        if (std::optional<pdfw::Path> path = std::move(builder).finish()) {
            if (auto placed = path->transformed(to_pdf_transform(page.state().transform))) {
                surface.push_clip(*placed, pdfw::FillRule::NonZero);
                clipped = true;
            }
        }
    }
    DiagResult<void> walked = handle_page(page, group.frame, std::nullopt, surface, context);
    if (clipped) surface.pop();
    return walked;
}

std::optional<pdfw::PageLabel> page_label_from_numbering(const NumberingSpec& numbering,
                                                         uint64_t number) {
    const auto* pattern = std::get_if<NumberingPattern>(&numbering.form);
    if (!pattern || pattern->pieces.empty()) return std::nullopt;
    const NumberingPiece& first = pattern->pieces[0];
    if (pattern->suffix.empty()) {
        std::optional<pdfw::NumberingStyle> style;
        switch (first.symbol) {
            case CountingSymbol::arabic:
                style = pdfw::NumberingStyle::Arabic;
                break;
            case CountingSymbol::lower_latin:
                if (number <= 26) style = pdfw::NumberingStyle::LowerAlpha;
                break;
            case CountingSymbol::lower_roman:
                style = pdfw::NumberingStyle::LowerRoman;
                break;
            case CountingSymbol::upper_roman:
                style = pdfw::NumberingStyle::UpperRoman;
                break;
            default:
                break;
        }
        if (style) {
            pdfw::PageLabel label;
            label.style = style;
            if (!first.prefix.empty()) label.prefix = std::string(first.prefix.view());
            if (number != 0 && number <= std::numeric_limits<uint32_t>::max())
                label.start = uint32_t(number);
            return label;
        }
    }
    pdfw::PageLabel label;
    const uint64_t numbers[1] = {number};
    label.prefix = apply_numbering_pattern(*pattern, numbers);
    return label;
}

std::optional<pdfw::PdfDate> creation_date_for(const DocumentMetadata& metadata,
                                               const PdfExportOptions& options) {
    std::optional<Datetime> value;
    std::optional<TimestampZone> zone;
    if (metadata.date.custom) {
        if (!*metadata.date.custom) return std::nullopt;
        value = **metadata.date.custom;
    } else {
        if (!options.timestamp) return std::nullopt;
        value = options.timestamp->datetime;
        zone = options.timestamp->zone;
    }
    if (!value->has_date()) return std::nullopt;
    const int32_t year = *value->year();
    if (year < 0) return std::nullopt;
    pdfw::PdfDate date;
    date.year = uint16_t(std::min(year, 9999));
    date.month = std::clamp<uint8_t>(*value->month(), 1, 12);
    date.day = std::clamp<uint8_t>(*value->day(), 1, 31);
    if (value->has_time()) {
        date.hour = *value->hour();
        date.minute = *value->minute();
        date.second = *value->second();
    }
    if (zone) {
        if (const auto* offset = std::get_if<LocalOffset>(&*zone)) {
            date.utc_offset_hours = int8_t(std::clamp(offset->hours, -23, 23));
            date.utc_offset_minutes = uint8_t(std::min<uint32_t>(offset->minutes, 59));
        } else {
            date.utc_offset_hours = 0;
            date.utc_offset_minutes = 0;
        }
    }
    return date;
}

pdfw::Metadata build_metadata(const ExportContext& context, const std::optional<Locale>& lang) {
    const DocumentMetadata& info = context.document.metadata;
    pdfw::Metadata out;
    out.creator = std::string(kCreator);
    const Locale locale = lang.value_or(Locale{});
    const bool rtl = lang_direction(locale.lang) == Direction::RTL;
    for (const SharedString& keyword : info.keywords) out.keywords.emplace_back(keyword.view());
    for (const SharedString& author : info.author) out.authors.emplace_back(author.view());
    out.language = std::string(locale_tag(locale).view());
    if (info.title) out.title = std::string(info.title->view());
    if (info.description) out.subject = std::string(info.description->view());
    if (context.options.identifier.custom)
        out.identifier = std::string(context.options.identifier.custom->view());
    out.creation_date = creation_date_for(info, context.options);
    out.direction = rtl ? pdfw::TextDirection::RightToLeft : pdfw::TextDirection::LeftToRight;
    return out;
}

DiagResult<std::vector<uint8_t>> finish_export(pdfw::Document&& document, ExportContext& context,
                                               PdfVersion version, PdfValidator validator) {
    TimingScope timing("finish export");
    StageScope stage("finish");
    auto finished = std::move(document).finish();
    if (finished) return std::move(*finished);
    return std::unexpected(writer_error_diagnostics(context, finished.error(), version, validator));
}

DiagnosticList writer_error_diagnostics(const ExportContext& context, const pdfw::Error& error,
                                        PdfVersion version, PdfValidator validator) {
    namespace e = pdfw::errors;
    constexpr std::string_view kBug = "please report this as a bug";
    if (const auto* font = std::get_if<e::FontFailed>(&error)) {
        return one(hinted_diagnostic(
            "failed to process " + font_description(context, font->font) + " (" + font->message +
                ")",
            {"make sure the font is valid", "the used font might be unsupported by Quorel"}));
    }
    if (const auto* validation = std::get_if<e::Validation>(&error)) {
        std::vector<Diagnostic> list;
        for (const pdfw::ValidationError& v : validation->errors)
            list.push_back(validation_error_diagnostic(context, validator, v));
        return DiagnosticList(std::span<const Diagnostic>(list));
    }
    if (const auto* duplicate = std::get_if<e::DuplicateTagId>(&error))
        return one(
            hinted_diagnostic("duplicate tag id", {kBug}, span_of_token(duplicate->location)));
    if (const auto* unknown = std::get_if<e::UnknownTagId>(&error))
        return one(hinted_diagnostic("unknown tag id", {kBug}, span_of_token(unknown->location)));
    if (const auto* image = std::get_if<e::ImageFailed>(&error))
        return one(hinted_diagnostic("failed to process image (" + image->message + ")", {},
                                     span_of_token(image->location)));
    if (const auto* high = std::get_if<e::PdfVersionTooHigh>(&error)) {
        const std::string target(pdf_version_name(version));
        const std::string file(pdfw::version_name(high->file_version));
        const std::string first =
            "the current export target is " + target + ", while the PDF has version " + file;
        const std::string second = "raise the export target to " + file + " or higher";
        return one(hinted_diagnostic(
            "the version of the PDF is too high",
            {first, second, "or preprocess the PDF to convert it to a lower version"},
            span_of_token(high->location)));
    }
    if (const auto* page = std::get_if<e::InvalidPdfPage>(&error))
        return one(hinted_diagnostic("invalid page number for PDF file", {kBug},
                                     span_of_token(page->location)));
    const auto& sixteen = std::get<e::SixteenBitImage>(error);
    NodeSpan span = NodeSpan::detached();
    for (const auto& [image, image_span] : context.images) {
        if (image == sixteen.image) {
            span = image_span;
            break;
        }
    }
    return one(hinted_diagnostic("16 bit images are not supported in this export mode",
                                 {"convert the image to 8 bit instead"}, span));
}

Diagnostic validation_error_diagnostic(const ExportContext& context, PdfValidator validator,
                                       const pdfw::ValidationError& error) {
    using K = pdfw::ValidationKind;
    constexpr std::string_view kBug = "please report this as a bug";
    const std::string prefix = std::string(pdf_validator_name(validator)) + " error:";
    const NodeSpan span = span_of_token(error.location);
    const bool located = error.location.has_value();
    const NodeSpan detached = NodeSpan::detached();
    auto quoted = [](const std::string& text) { return "`" + text + "`"; };
    switch (error.kind) {
        case K::StringTooLong:
            return hinted_diagnostic(prefix + " a PDF string is longer than 32767 characters",
                                     {"ensure title and author names are short enough"}, detached);
        case K::NameTooLong:
            return hinted_diagnostic(prefix + " a PDF name is longer than 127 characters",
                                     {"perhaps a font name is too long"}, detached);
        case K::ArrayTooLong:
            return hinted_diagnostic(
                prefix + " a PDF array is longer than 8191 elements",
                {"this can happen if you have a very long text in a single line"}, detached);
        case K::DictTooLong:
            return hinted_diagnostic(prefix + " a PDF dictionary has more than 4095 entries",
                                     {"try reducing the complexity of your document"}, detached);
        case K::RealTooLarge:
            return hinted_diagnostic(
                prefix + " a PDF floating point number is larger than the allowed limit",
                {"try exporting with a higher PDF version"}, detached);
        case K::TooManyObjects:
            return hinted_diagnostic(prefix + " the PDF has too many indirect objects",
                                     {"reduce the size of your document"}, detached);
        case K::NestingTooDeep:
            return hinted_diagnostic(prefix + " the PDF has too high q nesting",
                                     {"reduce the number of nested containers"}, detached);
        case K::PostScript:
            return hinted_diagnostic(prefix + " the PDF contains PostScript code",
                                     {"conic gradients are not supported in this PDF standard"},
                                     span);
        case K::MissingCmykProfile:
            return hinted_diagnostic(prefix + " the PDF is missing a CMYK profile",
                                     {"CMYK colors are not yet supported in this export mode"},
                                     detached);
        case K::TextNotDisplayable:
            return hinted_diagnostic(prefix + " the text " + quoted(error.text) +
                                         " could not be displayed with " +
                                         font_description(context, error.font),
                                     {"try using a different font"}, span);
        case K::MissingCodePoint:
            return hinted_diagnostic(
                prefix + " " +
                    (located ? "the text was not mapped to a code point"
                             : "the PDF contains text with missing codepoints"),
                {"for complex scripts like Arabic, it might not be possible to produce a compliant "
                 "document"},
                span);
        case K::ForbiddenCodePoint:
            return hinted_diagnostic(
                prefix + " " + (located ? "the text contains" : "the PDF contains text with") +
                    " the disallowed codepoint " + quoted(utf8_of(error.codepoint)),
                {}, span);
        case K::PrivateUseCodePoint:
            // The wording is the other way round from the kinds above.
            return hinted_diagnostic(
                prefix + " " + (located ? "the PDF" : "the text") + " contains the codepoint " +
                    quoted(utf8_of(error.codepoint)),
                {"codepoints from the Unicode private area are forbidden in this export mode"},
                span);
        case K::RestrictedLicense: {
            const std::string second = "restrictive font licenses are prohibited by " +
                                       std::string(pdf_validator_name(validator)) +
                                       " because they limit the suitability for archival";
            return hinted_diagnostic(
                prefix + " license of " + font_description(context, error.font) +
                    " is too restrictive",
                {"the font has specified \"Restricted License embedding\" in its metadata", second},
                detached);
        }
        case K::MissingLanguage:
            return hinted_diagnostic(prefix + " missing document language",
                                     {"set the language of the document"}, detached);
        case K::MissingTitle:
            return hinted_diagnostic(prefix + " missing document title",
                                     {"set the title with `set document(title: [...])`"}, detached);
        case K::MissingAltText:
            return hinted_diagnostic(prefix + " missing alt text",
                                     {"make sure your images and equations have alt text"}, span);
        case K::MissingHeadingTitle:
            return hinted_diagnostic(prefix + " missing heading title", {kBug}, detached);
        case K::MissingOutline:
            return hinted_diagnostic(prefix + " missing document outline", {kBug}, detached);
        case K::MissingAnnotationAltText:
            return hinted_diagnostic(prefix + " missing annotation alt text", {kBug}, span);
        case K::MissingDate:
            return hinted_diagnostic(prefix + " missing document date",
                                     {"set the date of the document"}, detached);
        case K::Transparency: {
            constexpr std::string_view first =
                "try exporting with a different standard that supports transparency";
            if (!located)
                return hinted_diagnostic(prefix + " the PDF contains transparency", {first},
                                         detached);
            if (context.image_spans.contains(*error.location))
                return hinted_diagnostic(
                    prefix + " the image contains transparency",
                    {first, "or convert the image to a non-transparent one",
                     "you might have to convert SVGs into non-transparent bitmap images"},
                    span);
            return hinted_diagnostic(
                prefix + " the used fill or stroke has transparency",
                {first, "or don't use colors with transparency in this export mode"}, span);
        }
        case K::SmoothScaling:
            if (located)
                return hinted_diagnostic(prefix + " the image has smooth scaling",
                                         {"set the `scaling` attribute to `pixelated`"}, span);
            return hinted_diagnostic(prefix + " an image in the PDF has smooth scaling",
                                     {"set the `scaling` attribute of all images to `pixelated`"},
                                     span);
        case K::EmbeddedFile:
            switch (error.file_issue) {
                case pdfw::EmbeddedFileIssue::Forbidden:
                    return hinted_diagnostic(
                        prefix + " document contains an attached file",
                        {"file attachments are not supported in this export mode"}, span);
                case pdfw::EmbeddedFileIssue::MissingDate:
                    return hinted_diagnostic(
                        prefix + " document date is missing",
                        {"the document must have a date when attaching files",
                         "`set document(date: none)` must not be used in this case"},
                        span);
                case pdfw::EmbeddedFileIssue::MissingDescription:
                    return hinted_diagnostic(prefix + " the file description is missing", {}, span);
                case pdfw::EmbeddedFileIssue::MissingMimeType:
                    return hinted_diagnostic(prefix + " the file mime type is missing", {}, span);
            }
            break;
        case K::MissingTags:
            return hinted_diagnostic(prefix + " missing document tags", {kBug}, detached);
        case K::EmbeddedPdfPage:
            return hinted_diagnostic(
                "embedding PDFs is currently not supported in this export mode",
                {"try converting the PDF to an SVG before embedding it"}, span);
    }
    return internal_bug_diagnostic("unknown validation error");
}

}  // namespace quorel::pdf
