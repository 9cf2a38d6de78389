#include "kept_marks.hpp"

#include <tbb/task_arena.h>

#include <condition_variable>
#include <deque>
#include <optional>
#include <utility>

#include "convert.hpp"
#include "page_record.hpp"
#include "tags/resolve/resolve.hpp"
#include "tags/tree/state.hpp"

namespace quorel::pdf {

// A copy of a kept end resolution made on the pool; the kept one is never
// written, so the copy reads it beside whatever runs meanwhile.
struct KeptMarking::EndCopy {
    enum class Step : uint8_t { queued, copying, made, dropped };
    std::mutex lock;
    std::condition_variable made;
    Step step = Step::queued;
    std::shared_ptr<const tags::ResolvedAhead> from;
    std::shared_ptr<tags::ResolvedAhead> copy;  // none where the copy failed
};

namespace {

// The copies to make, handed over under the lock: the pool's tasks carry
// nothing and each takes the oldest one left.
struct EndCopyQueue {
    std::mutex lock;
    std::deque<std::shared_ptr<KeptMarking::EndCopy>> copies;
};

EndCopyQueue& end_copy_queue() {
    static EndCopyQueue* const queue =
        new EndCopyQueue;  // never torn down: workers may outlive main
    return *queue;
}

// The next export comes long after the one that starts the copy: it is left
// to a worker that any export under way (at normal priority) leaves idle.
tbb::task_arena& end_copy_arena() {
    static tbb::task_arena* const arena = new tbb::task_arena(
        1, 0, tbb::task_arena::priority::low);  // never torn down: workers may outlive main
    return *arena;
}

}  // namespace

// Makes the oldest copy queued, or leaves it where it is no longer wanted;
// false where none was left.
bool KeptMarking::make_end_copy() {
    std::shared_ptr<EndCopy> started;
    {
        std::lock_guard lock(end_copy_queue().lock);
        if (end_copy_queue().copies.empty()) return false;
        started = std::move(end_copy_queue().copies.front());
        end_copy_queue().copies.pop_front();
    }
    {
        std::lock_guard lock(started->lock);
        if (started->step != EndCopy::Step::queued) return true;  // taken before its turn
        started->step = EndCopy::Step::copying;
    }
    std::shared_ptr<tags::ResolvedAhead> copy;
    try {
        copy = std::make_shared<tags::ResolvedAhead>(*started->from);
    } catch (...) {
        // The export that wants it copies the resolution itself.
    }
    {
        std::lock_guard lock(started->lock);
        started->copy = std::move(copy);
        started->step = EndCopy::Step::made;
    }
    started->made.notify_all();
    return true;
}

void KeptMarking::make_queued_end_copies() {
    while (make_end_copy()) {
    }
}

KeptMarking::KeptMarking() {
    register_cache();
}

KeptMarking::~KeptMarking() {
    unregister();
}

std::shared_ptr<const KeptMarks> KeptMarking::last() {
    std::lock_guard lock(lock_);
    last_used_ = memo_detail::current_generation();
    return last_;
}

void KeptMarking::keep(std::shared_ptr<const KeptMarks> marks) {
    std::lock_guard lock(lock_);
    last_used_ = memo_detail::current_generation();
    std::swap(last_, marks);  // the one it replaces goes outside the lock
}

std::shared_ptr<tags::ResolvedAhead> KeptMarking::end_copy(const KeptMarks& marks) {
    std::shared_ptr<EndCopy> begun;
    {
        std::lock_guard lock(lock_);
        if (end_copy_ && end_copy_->from == marks.end_resolved) begun = std::move(end_copy_);
    }
    if (begun) {
        std::unique_lock lock(begun->lock);
        if (begun->step == EndCopy::Step::queued) {
            begun->step = EndCopy::Step::dropped;  // the job finds it so and leaves it
        } else {
            begun->made.wait(lock, [&] { return begun->step == EndCopy::Step::made; });
            if (begun->copy) return std::move(begun->copy);
        }
    }
    return std::make_shared<tags::ResolvedAhead>(*marks.end_resolved);
}

void KeptMarking::start_end_copy() {
    if (!pool_usable()) return;
    std::shared_ptr<EndCopy> started;
    {
        std::lock_guard lock(lock_);
        if (!last_ || !last_->end_resolved || (end_copy_ && end_copy_->from == last_->end_resolved))
            return;
        started = std::make_shared<EndCopy>();
        started->from = last_->end_resolved;
        end_copy_ = started;
    }
    {
        std::lock_guard lock(end_copy_queue().lock);
        end_copy_queue().copies.push_back(std::move(started));
    }
    end_copy_arena().enqueue([] { make_end_copy(); });
}

void KeptMarking::evict(uint64_t generation, uint64_t max_age) {
    std::shared_ptr<const KeptMarks> dropped;  // freed outside the lock
    std::shared_ptr<EndCopy> copy;
    std::lock_guard lock(lock_);
    if (generation <= max_age || last_used_ >= generation - max_age) return;
    dropped = std::move(last_);
    copy = std::move(end_copy_);
}

}  // namespace quorel::pdf
