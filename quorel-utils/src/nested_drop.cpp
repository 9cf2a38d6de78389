#include "quorel/utils/nested_drop.hpp"

#include <cstddef>
#include <utility>
#include <vector>

namespace quorel {
namespace {

// Drops run directly up to this depth; each costs a few frames at most.
constexpr unsigned kDirectDepth = 32;

struct PendingDrops {
    unsigned depth = 0;
    std::vector<std::pair<void*, DropFn>> queue;
};

PendingDrops& pending() {
    thread_local PendingDrops drops;
    return drops;
}

}  // namespace

void nested_drop(void* object, DropFn drop) noexcept {
    PendingDrops& drops = pending();
    if (drops.depth >= kDirectDepth) {
        drops.queue.emplace_back(object, drop);
        return;
    }
    ++drops.depth;
    drop(object);
    if (drops.depth == 1) {
        // Each queued drop starts again near the top of the stack.
        while (!drops.queue.empty()) {
            auto [next, next_drop] = drops.queue.back();
            drops.queue.pop_back();
            next_drop(next);
        }
    }
    --drops.depth;
}

}  // namespace quorel
