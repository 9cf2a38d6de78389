#include "quorel/utils/memo.hpp"

#include <algorithm>
#include <mutex>
#include <thread>

#include "quorel/utils/no_destructor.hpp"

namespace quorel {

namespace {

std::atomic<uint64_t> generation{0};
std::atomic<uint64_t> track_ids{1};
std::atomic<bool> single_compilation{false};

struct Registry {
    std::mutex lock;
    std::vector<memo_detail::CacheBase*> caches;
};

Registry& registry() {
    static NoDestructor<Registry> r;
    return *r;
}

}  // namespace

namespace memo_detail {

uint64_t next_track_id() noexcept {
    // Each thread takes the numbers in blocks, so that making handles on many
    // threads does not contend on one counter.
    constexpr uint64_t kBlock = 1024;
    thread_local uint64_t next = 0;
    thread_local uint64_t end = 0;
    if (next == end) {
        next = track_ids.fetch_add(kBlock, std::memory_order_relaxed);
        end = next + kBlock;
    }
    return next++;
}

uint64_t current_generation() noexcept {
    return generation.load(std::memory_order_relaxed);
}

void yield_processor() noexcept {
    std::this_thread::yield();
}

void CacheBase::register_cache() {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.caches.push_back(this);
}

CacheBase::~CacheBase() {
    unregister();
}

void CacheBase::unregister() noexcept {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    std::erase(r.caches, this);
}

}  // namespace memo_detail

void set_memo_single_compilation(bool on) noexcept {
    single_compilation.store(on, std::memory_order_relaxed);
}

bool memo_single_compilation() noexcept {
    return single_compilation.load(std::memory_order_relaxed);
}

void evict_memo_caches(uint64_t max_age) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    uint64_t now = generation.load(std::memory_order_relaxed);
    for (memo_detail::CacheBase* cache : r.caches) cache->evict(now, max_age);
    generation.store(now + 1, std::memory_order_relaxed);
}

}  // namespace quorel
