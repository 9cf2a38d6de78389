#include "kept_marks.hpp"

#include <utility>

#include "page_record.hpp"
#include "tags/tree/state.hpp"

namespace quorel::pdf {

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

void KeptMarking::evict(uint64_t generation, uint64_t max_age) {
    std::shared_ptr<const KeptMarks> dropped;  // freed outside the lock
    std::lock_guard lock(lock_);
    if (generation <= max_age || last_used_ >= generation - max_age) return;
    dropped = std::move(last_);
}

}  // namespace quorel::pdf
