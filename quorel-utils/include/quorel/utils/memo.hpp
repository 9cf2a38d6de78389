#pragma once

// Memoised routines with tracked inputs (see tracked.hpp for the inputs).
//
// One MemoCache per routine, as a process-wide static that is never torn down:
//
//     Result layout_thing_memoized(Tracked<Host> host, TrackedMut<Sink> sink, const Thing& thing) {
//         static NoDestructor<MemoCache<Result, Tracked<Host>, TrackedMut<Sink>>> cache;
//         Hasher128 h;
//         hash(h, thing);                     // the plain (hashed) arguments, in order
//         return cache->call(h.finish128(),
//             [&](Tracked<Host> host, TrackedMut<Sink> sink) { return layout_thing(host, sink,
//             thing); }, host, sink);
//     }
//
// A call looks the key up; each stored run for it is checked by asking its
// recorded questions again through the caller's handles (which records them
// for the caller too), and the first run whose answers all match is a hit: its
// recorded mutations are replayed onto the caller's mutable inputs and a copy
// of its result is returned. Otherwise the body runs with handles that record
// into fresh logs, and its result is stored. No cache lock is held while a
// body runs or a candidate is validated, so two threads may compute the same
// entry; the later insert replaces the earlier.
//
// Eviction: the driver ends every compilation with evict_memo_caches(max_age);
// entries not used during the last `max_age` + 1 compilations are dropped, so
// a program that recompiles every few hundred milliseconds stays bounded. A
// cache made with a bound on its runs also drops its least recently used half
// whenever an insert goes past the bound, so that one compilation making
// millions of distinct calls stays bounded too.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorel/utils/hash128.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/utils/tracked.hpp"

namespace quorel {

// The default setting of the eviction step: an entry survives while it was
// used in one of the last 10 compilations before the step (and the one that
// just ended).
inline constexpr uint64_t kDefaultMemoMaxAge = 10;

// One eviction step over every memo cache of the process; call once at the
// end of each compilation. Entries whose last use lies more than `max_age`
// steps back are dropped; max_age 0 keeps only what the last compilation used.
void evict_memo_caches(uint64_t max_age = kDefaultMemoMaxAge);

namespace memo_detail {

// The number of eviction steps so far; entries remember when they were last used.
uint64_t current_generation() noexcept;

// Every cache registers itself so that eviction can reach it.
class CacheBase {
  public:
    CacheBase();
    virtual ~CacheBase();
    CacheBase(const CacheBase&) = delete;
    CacheBase& operator=(const CacheBase&) = delete;
    virtual void evict(uint64_t generation, uint64_t max_age) = 0;

  protected:
    // Called first by the derived destructor, so eviction never sees a half-destroyed cache.
    void unregister() noexcept;
};

}  // namespace memo_detail

template <class Result, class... Handles>
class MemoCache final : public memo_detail::CacheBase {
    using Records = std::tuple<typename Handles::Record...>;

    struct Entry {
        Entry(Result r, Records rec, Hash128 fp, uint64_t now, uint64_t tick)
            : result(std::move(r)),
              records(std::move(rec)),
              fingerprint(fp),
              last_used(now),
              last_tick(tick) {}
        const Result result;
        const Records records;
        const Hash128 fingerprint;  // of the recorded questions and answers
        mutable std::atomic<uint64_t> last_used;
        mutable std::atomic<uint64_t> last_tick;  // this cache's use counter at its last use
    };

  public:
    // `max_runs` 0: no bound between the eviction steps.
    explicit MemoCache(size_t max_runs = 0) : max_runs_(max_runs) {}
    ~MemoCache() override { unregister(); }

    template <class Body>
    Result call(const Hash128& key, Body&& body, const Handles&... handles) {
        return call_impl(key, std::forward<Body>(body), std::index_sequence_for<Handles...>{},
                         handles...);
    }

    // Stored runs over all keys (for tests and statistics).
    size_t size() const {
        std::shared_lock guard(lock_);
        return runs_;
    }

    void evict(uint64_t generation, uint64_t max_age) override {
        std::unique_lock guard(lock_);
        for (auto it = map_.begin(); it != map_.end();) {
            auto& entries = it->second;
            runs_ -= std::erase_if(entries, [&](const Rc<Entry>& e) {
                return generation - e->last_used.load(std::memory_order_relaxed) > max_age;
            });
            if (entries.empty()) {
                it = map_.erase(it);
            } else {
                ++it;
            }
        }
    }

  private:
    template <class Body, size_t... I>
    Result call_impl(const Hash128& key, Body&& body, std::index_sequence<I...>,
                     const Handles&... handles) {
        std::vector<Rc<Entry>> candidates;
        {
            std::shared_lock guard(lock_);
            if (auto it = map_.find(key); it != map_.end()) candidates = it->second;
        }
        for (const Rc<Entry>& entry : candidates) {
            if ((handles.still_valid(std::get<I>(entry->records)) && ...)) {
                entry->last_used.store(memo_detail::current_generation(),
                                       std::memory_order_relaxed);
                entry->last_tick.store(ticks_.fetch_add(1, std::memory_order_relaxed),
                                       std::memory_order_relaxed);
                (handles.replay(std::get<I>(entry->records)), ...);
                return entry->result;
            }
        }

        std::tuple<typename Handles::Log...> logs{handles.log()...};
        Result result = body(handles.nested(std::get<I>(logs))...);
        Records records{Handles::take(std::get<I>(logs))...};
        Hasher128 fp;
        (Handles::fingerprint(fp, std::get<I>(records)), ...);
        auto entry = make_rc<Entry>(result, std::move(records), fp.finish128(),
                                    memo_detail::current_generation(),
                                    ticks_.fetch_add(1, std::memory_order_relaxed));
        {
            std::unique_lock guard(lock_);
            auto& entries = map_[key];
            // A run that asked the same and got the same answers is replaced.
            runs_ -= std::erase_if(
                entries, [&](const Rc<Entry>& e) { return e->fingerprint == entry->fingerprint; });
            entries.insert(entries.begin(), std::move(entry));
            ++runs_;
            if (max_runs_ != 0 && runs_ > max_runs_) drop_least_recent_half();
        }
        return result;
    }

    // Under the write lock: keeps the most recently used half of the bound.
    void drop_least_recent_half() {
        std::vector<uint64_t> ticks;
        ticks.reserve(runs_);
        for (const auto& [key, entries] : map_)
            for (const Rc<Entry>& e : entries) ticks.push_back(e->last_tick.load(std::memory_order_relaxed));
        size_t keep = std::max<size_t>(1, max_runs_ / 2);
        if (ticks.size() <= keep) return;
        auto cut = ticks.end() - static_cast<std::ptrdiff_t>(keep);
        std::nth_element(ticks.begin(), cut, ticks.end());
        const uint64_t oldest_kept = *cut;
        for (auto it = map_.begin(); it != map_.end();) {
            runs_ -= std::erase_if(it->second, [&](const Rc<Entry>& e) {
                return e->last_tick.load(std::memory_order_relaxed) < oldest_kept;
            });
            if (it->second.empty()) {
                it = map_.erase(it);
            } else {
                ++it;
            }
        }
    }

    const size_t max_runs_;
    std::atomic<uint64_t> ticks_{0};
    size_t runs_ = 0;  // stored runs over all keys, under the lock
    mutable std::shared_mutex lock_;
    std::unordered_map<Hash128, std::vector<Rc<Entry>>, memo_detail::Hash128Hasher> map_;
};

}  // namespace quorel
