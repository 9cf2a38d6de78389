#include "quorel/driver/answers_ahead.hpp"

#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/utils/process_memory.hpp"
#include "quorel/utils/thread_checker.hpp"

namespace quorel {

namespace {

constexpr std::size_t kPassesKept = 5;
// The threads that work answers out beside a pass: the pass's own work on
// the pool (pages composed, paragraphs laid out ahead) keeps the rest.
constexpr int kThreads = 2;
// The questions a thread takes at a time, in order from the first: the
// pass asks them in about that order, so the answers it reaches first are
// the ones worked out first.
constexpr std::size_t kShare = 32;

std::atomic<bool> waited_on{false};

using Questions = std::vector<RecordedCall<IntrospectorCall>>;

// The questions of the last compilation's passes. A pass's are taken out
// while they are worked out, so that two compilations at once never share
// them (the second works nothing out ahead for that pass). Alike the memo
// caches, questions no compilation of the last `max_age` kept go.
class KeptQuestions final : public memo_detail::CacheBase {
  public:
    KeptQuestions() { register_cache(); }
    ~KeptQuestions() override { unregister(); }

    Questions take(std::size_t pass) {
        std::lock_guard guard(lock_);
        return std::move(kept_[pass - 1]);
    }
    void keep(std::size_t pass, Questions asked) {
        Questions dropped;  // released after the lock
        std::lock_guard guard(lock_);
        dropped = std::exchange(kept_[pass - 1], std::move(asked));
        kept_at_ = memo_detail::current_generation();
    }
    void evict(uint64_t generation, uint64_t max_age) override {
        if (generation < max_age) return;
        std::array<Questions, kPassesKept> dropped;
        std::lock_guard guard(lock_);
        if (kept_at_ < generation - max_age) std::swap(dropped, kept_);
    }

  private:
    std::mutex lock_;
    std::array<Questions, kPassesKept> kept_;
    uint64_t kept_at_ = 0;
};

KeptQuestions& kept_questions() {
    static NoDestructor<KeptQuestions> kept;
    return *kept;
}

// An arena of its own, so that a thread of the pass waiting for its own
// tasks on the pool never takes up a share of these instead.
tbb::task_arena& ahead_arena() {
    static NoDestructor<tbb::task_arena> arena(kThreads + 1);
    return *arena;
}

// The pool's threads that work answers out ahead: none under a bound on the
// address space, where layout leaves the pool unused too.
int ahead_threads() {
    if (address_space_bound()) return 0;
    return std::min(kThreads, tbb::this_task_arena::max_concurrency() - 1);
}

}  // namespace

struct AnswersAhead::Work {
    Work(const TrackedIntrospector& asked, Questions calls, int threads)
        : asked(asked), calls(std::move(calls)), threads(threads), running(threads) {}

    void run(int t) {
        taken_over(&start_edge);
        answer_shares();
        finish(t);
    }

    void answer_shares() {
        try {
            while (!stopping.load(std::memory_order_relaxed)) {
                const std::size_t at = next.fetch_add(kShare, std::memory_order_relaxed);
                if (at >= calls.size()) return;
                const std::size_t end = std::min(calls.size(), at + kShare);
                // Known answers are found, not worked out again; `asked`
                // records nothing.
                for (std::size_t i = at; i < end; ++i) (void)asked.ask(calls[i].call);
            }
        } catch (...) {
            // The pass meets the same question and its failure itself.
            stopping.store(true, std::memory_order_relaxed);
        }
    }

    // The last task done drops the questions, off the compile thread.
    void finish(int t) {
        if (running.fetch_sub(1, std::memory_order_acq_rel) == 1) calls = {};
        handed_over(&done_edges[std::size_t(t)]);
    }

    void wait() {
        ahead_arena().execute([this] { group.wait(); });
        for (const char& edge : done_edges) taken_over(&edge);
    }

    const TrackedIntrospector asked;
    Questions calls;
    const int threads;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopping{false};
    std::atomic<int> running;
    tbb::task_group group;
    // Handed between the threads unseen by the thread checker.
    const char start_edge = 0;
    std::array<char, kThreads> done_edges{};
};

AnswersAhead::AnswersAhead() = default;

AnswersAhead::~AnswersAhead() {
    stop();
}

void AnswersAhead::start(const TrackedIntrospector& asked, std::size_t pass) {
    stop();
    if (pass == 0 || pass > kPassesKept || memo_single_compilation()) return;
    const int threads = ahead_threads();
    if (threads < 1) return;
    Questions questions = kept_questions().take(pass);
    if (questions.empty()) return;
    work_ = std::make_unique<Work>(asked, std::move(questions), threads);
    Work* work = work_.get();
    handed_over(&work->start_edge);
    ahead_arena().execute([work] {
        for (int t = 0; t < work->threads; ++t) work->group.run([work, t] { work->run(t); });
    });
    if (waited_on.load(std::memory_order_relaxed)) work->wait();
}

void AnswersAhead::stop() {
    if (!work_) return;
    work_->stopping.store(true, std::memory_order_relaxed);
    work_->wait();
    work_.reset();
}

void AnswersAhead::keep(std::size_t pass, std::vector<RecordedCall<IntrospectorCall>> asked) {
    if (pass == 0 || pass > kPassesKept || memo_single_compilation()) return;
    kept_questions().keep(pass, std::move(asked));
}

void set_answers_ahead_waited(bool waited) noexcept {
    waited_on.store(waited, std::memory_order_relaxed);
}

}  // namespace quorel
