#include "quorel/diag/route.hpp"

#include <limits>

namespace quorel {

bool NestingRoute::within(std::size_t limit) const {
    std::size_t upper = upper_.load(std::memory_order_relaxed);
    std::size_t total;
    if (__builtin_add_overflow(upper, len_, &total))
        total = std::numeric_limits<std::size_t>::max();
    if (total <= limit) return true;
    // The outermost segment counts too: its own length alone can exceed the limit.
    if (!outer_) return len_ <= limit;
    if (limit < len_) return false;
    bool answer = outer_->within(limit - len_);
    // Only ever lowered; a lost race keeps what another thread stored.
    if (answer && limit < upper)
        upper_.compare_exchange_strong(upper, limit, std::memory_order_relaxed);
    return answer;
}

bool NestingRoute::contains_file(FileId file) const {
    for (const NestingRoute* segment = this; segment; segment = segment->outer_)
        if (segment->file_ && *segment->file_ == file) return true;
    return false;
}

}  // namespace quorel
