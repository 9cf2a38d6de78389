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
// millions of distinct calls stays bounded too. A bound may also weigh each
// run (by the bytes its result holds, say) instead of counting it as one.
//
// Cost: a lookup copies no list (the usual few candidates are held inline),
// a hit writes to its run only the first time it is used in a compilation,
// and an eviction step visits only the keys of runs not used since the
// compilation it may drop, not every stored run. The keys are spread over
// shards, each with its own lock, so parallel layout rarely waits on one.
// A shard's lock is one word beside its map in one cache line, held only to
// look up or to insert: a thread that meets a holder spins briefly rather
// than sleeping in the kernel, and a lookup or an insert touches no other
// line another thread writes but the map's own.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/inlined_vector.h"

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

// A process that compiles once (a command-line run) keeps nothing for a
// later compilation. With this on, the driver takes an eviction step after
// every layout pass, and a lookup drops at once a run that was not used since
// the last step and whose recorded answers no longer hold: a pass then
// releases what it replaces as it meets it, and the step after it what it
// never asked for again, instead of every pass's results being held to the
// end. Off by default: an editor's next compilation reuses each pass's runs.
void set_memo_single_compilation(bool on) noexcept;
bool memo_single_compilation() noexcept;

namespace memo_detail {

// The number of eviction steps so far; entries remember when they were last used.
uint64_t current_generation() noexcept;

// Gives the processor to another thread (out of line: the header needs no
// thread library).
void yield_processor() noexcept;

// A reader/writer lock in one word, for critical sections of a few hundred
// instructions: a waiter spins with a pause and then yields, never sleeping
// in the kernel. A waiting writer holds new readers off, so a stream of
// lookups cannot starve an insert.
class SpinSharedLock {
  public:
    void lock() noexcept {
        for (unsigned spins = 0;; ++spins) {
            uint32_t w = word_.load(std::memory_order_relaxed);
            if ((w & ~kWriterWaiting) == 0) {
                if (word_.compare_exchange_weak(w, kWriter, std::memory_order_acquire,
                                                std::memory_order_relaxed))
                    return;
                continue;
            }
            if ((w & kWriterWaiting) == 0)
                word_.fetch_or(kWriterWaiting, std::memory_order_relaxed);
            back_off(spins);
        }
    }
    // Keeps the mark of another writer that waits meanwhile.
    void unlock() noexcept { word_.fetch_and(~kWriter, std::memory_order_release); }

    void lock_shared() noexcept {
        for (unsigned spins = 0;; ++spins) {
            uint32_t w = word_.load(std::memory_order_relaxed);
            if ((w & (kWriter | kWriterWaiting)) == 0 &&
                word_.compare_exchange_weak(w, w + 1, std::memory_order_acquire,
                                            std::memory_order_relaxed))
                return;
            back_off(spins);
        }
    }
    void unlock_shared() noexcept { word_.fetch_sub(1, std::memory_order_release); }

  private:
    static constexpr uint32_t kWriter = uint32_t{1} << 31;
    static constexpr uint32_t kWriterWaiting = uint32_t{1} << 30;  // the rest counts readers

    static void back_off(unsigned spins) noexcept {
        if (spins < 1024) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#elif defined(__aarch64__)
            asm volatile("yield");
#endif
        } else {
            yield_processor();  // the holder may have lost its processor
        }
    }

    std::atomic<uint32_t> word_{0};
};

// Holds a SpinSharedLock shared for a scope.
class SharedGuard {
  public:
    explicit SharedGuard(SpinSharedLock& lock) noexcept : lock_(lock) { lock_.lock_shared(); }
    ~SharedGuard() { lock_.unlock_shared(); }
    SharedGuard(const SharedGuard&) = delete;
    SharedGuard& operator=(const SharedGuard&) = delete;

  private:
    SpinSharedLock& lock_;
};

// Holds a SpinSharedLock exclusively for a scope.
class WriteGuard {
  public:
    explicit WriteGuard(SpinSharedLock& lock) noexcept : lock_(lock) { lock_.lock(); }
    ~WriteGuard() { lock_.unlock(); }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

  private:
    SpinSharedLock& lock_;
};

// Every cache registers itself so that eviction can reach it.
class CacheBase {
  public:
    CacheBase() = default;
    virtual ~CacheBase();
    CacheBase(const CacheBase&) = delete;
    CacheBase& operator=(const CacheBase&) = delete;
    virtual void evict(uint64_t generation, uint64_t max_age) = 0;

  protected:
    // Called last by the derived constructor and first by its destructor, so
    // eviction on another thread never sees a half-built or half-destroyed cache.
    void register_cache();
    void unregister() noexcept;
};

}  // namespace memo_detail

template <class Result, class... Handles>
class MemoCache final : public memo_detail::CacheBase {
    using Records = std::tuple<typename Handles::Record...>;

    struct Entry {
        Entry(Result r, Records rec, Hash128 fp, uint64_t now, uint64_t tick, size_t w)
            : result(std::move(r)),
              records(std::move(rec)),
              fingerprint(fp),
              weight(w),
              last_used(now),
              last_tick(tick) {}
        const Result result;
        const Records records;
        const Hash128 fingerprint;  // of the recorded questions and answers
        const size_t weight;        // what it counts against the bound
        mutable std::atomic<uint64_t> last_used;
        mutable std::atomic<uint64_t> last_tick;  // bounded caches: the use counter at its last use
    };
    using Runs = absl::InlinedVector<Rc<Entry>, 1>;  // of one key, the newest first

    // The keys of the runs first used in one compilation.
    struct Uses {
        uint64_t generation;
        std::vector<Hash128> keys;
    };

    static constexpr uint64_t kNone = ~uint64_t{0};
    static constexpr size_t kMaxRunsPerKey = 32;

    // The keys are spread over shards so that threads laying out different
    // things rarely meet on one lock. The lock, the map object and the run
    // count share the shard's first cache line, and no two shards share one.
    struct alignas(64) Shard {
        mutable memo_detail::SpinSharedLock lock;
        size_t runs = 0;  // stored runs, under `lock`
        absl::flat_hash_map<Hash128, Runs, memo_detail::Hash128Hasher> map;  // under `lock`
        // The generation of uses.front(), or none: read without a lock, so
        // that a step skips the shards that hold nothing it may drop.
        std::atomic<uint64_t> oldest_listed{kNone};
        // Every run is listed under the compilation that last used it (and
        // maybe under earlier ones too), so an eviction step only visits the
        // keys of runs it may drop. Under `lock`.
        std::vector<Uses> uses;  // oldest compilation first
    };
    static constexpr size_t kShardBits = 6;
    static constexpr size_t kShards = size_t{1} << kShardBits;

  public:
    // What a run counts against a weighed bound.
    using Weigh = size_t (*)(const Result&);

    // `max_runs` 0: no bound between the eviction steps.
    explicit MemoCache(size_t max_runs = 0) : max_runs_(max_runs) { register_cache(); }
    // Bounded by the sum of `weigh` over the stored runs' results. With
    // `hand_over`, a one-shot process (see set_memo_single_compilation)
    // drops a run when it is first used after the step that followed its
    // last use: a cache whose runs serve the next layout pass once then
    // empties during that pass instead of holding them to the end.
    MemoCache(size_t max_weight, Weigh weigh, bool hand_over = false)
        : max_runs_(max_weight), weigh_(weigh), hand_over_(hand_over) {
        register_cache();
    }
    ~MemoCache() override { unregister(); }

    template <class Body>
    Result call(const Hash128& key, Body&& body, const Handles&... handles) {
        return call_impl(key, std::forward<Body>(body), std::index_sequence_for<Handles...>{},
                         handles...);
    }

    // The hit path of `call` alone: a valid run's result (its mutations
    // replayed), or none without running anything, for a caller that must
    // check whether the call may be cached only when it is not.
    std::optional<Result> lookup(const Hash128& key, const Handles&... handles) {
        return lookup_impl(key, std::index_sequence_for<Handles...>{}, handles...);
    }

    // The miss path of `call` alone: runs the body and stores its run, for a
    // caller whose `lookup` just missed.
    template <class Body>
    Result run(const Hash128& key, Body&& body, const Handles&... handles) {
        return run_impl(key, std::forward<Body>(body), std::index_sequence_for<Handles...>{},
                        handles...);
    }

    // Whether any run is stored under `key`, valid or not: a cheap guess,
    // without asking any recorded question, at whether a call would hit.
    bool holds(const Hash128& key) const {
        const Shard& shard = shards_[key.hi >> (64 - kShardBits)];
        memo_detail::SharedGuard guard(shard.lock);
        return shard.map.contains(key);
    }

    // Stored runs over all keys (for tests and statistics).
    size_t size() const {
        size_t total = 0;
        for (const Shard& shard : shards_) {
            memo_detail::SharedGuard guard(shard.lock);
            total += shard.runs;
        }
        return total;
    }

    void evict(uint64_t generation, uint64_t max_age) override {
        if (generation <= max_age) return;  // nothing can be that old yet
        const uint64_t oldest_kept = generation - max_age;
        for (Shard& shard : shards_) {
            if (shard.oldest_listed.load(std::memory_order_acquire) >= oldest_kept) continue;
            memo_detail::WriteGuard guard(shard.lock);
            auto old_end = shard.uses.begin();
            while (old_end != shard.uses.end() && old_end->generation < oldest_kept) {
                for (const Hash128& key : old_end->keys) {
                    drop_from(shard, key, [&](const Entry& e) {
                        return e.last_used.load(std::memory_order_relaxed) < oldest_kept;
                    });
                }
                ++old_end;
            }
            shard.uses.erase(shard.uses.begin(), old_end);
            shard.oldest_listed.store(shard.uses.empty() ? kNone : shard.uses.front().generation,
                                      std::memory_order_release);
        }
    }

  private:
    // Candidates copied out of the shard: no allocation for the usual few.
    class Candidates {
      public:
        void assign(const Runs& runs) {
            count_ = runs.size();
            if (count_ <= kInline) {
                std::copy(runs.begin(), runs.end(), inline_);
            } else {
                more_.assign(runs.begin(), runs.end());
            }
        }
        const Rc<Entry>* begin() const { return count_ <= kInline ? inline_ : more_.data(); }
        const Rc<Entry>* end() const { return begin() + count_; }

      private:
        static constexpr size_t kInline = 4;
        size_t count_ = 0;
        Rc<Entry> inline_[kInline];
        std::vector<Rc<Entry>> more_;
    };

    Shard& shard_of(const Hash128& key) { return shards_[key.hi >> (64 - kShardBits)]; }

    // Under the shard's write lock: lists `key` under compilation `now`.
    static void note_use(Shard& shard, const Hash128& key, uint64_t now) {
        // A step that ended meanwhile: the newer list still lets it find the run.
        if (shard.uses.empty()) shard.oldest_listed.store(now, std::memory_order_release);
        if (shard.uses.empty() || shard.uses.back().generation < now)
            shard.uses.push_back(Uses{now, {}});
        shard.uses.back().keys.push_back(key);
    }

    // Under the shard's write lock: drops the runs of `key` that `stale` picks.
    template <class Pred>
    void drop_from(Shard& shard, const Hash128& key, Pred&& stale) {
        auto it = shard.map.find(key);
        if (it == shard.map.end()) return;
        Runs& runs = it->second;
        const auto kept =
            std::remove_if(runs.begin(), runs.end(), [&](const Rc<Entry>& e) { return stale(*e); });
        const size_t dropped = static_cast<size_t>(runs.end() - kept);
        if (max_runs_ != 0)
            total_runs_.fetch_sub(weight_of(kept, runs.end()), std::memory_order_relaxed);
        runs.erase(kept, runs.end());
        shard.runs -= dropped;
        if (it->second.empty()) shard.map.erase(it);
    }

    // Whether every recorded answer of the run still holds. The handles are
    // asked last first. Layout's caches pass the locator near the end and the
    // host and route, with their many questions mostly answered alike, at the
    // start: a run of the same content at another place (a table cell or list
    // item repeated through a long document) then fails at its first
    // question instead of after all of them. A hit asks every handle anyway.
    template <size_t... I>
    static bool still_valid(const Entry& entry, std::index_sequence<I...>,
                            const Handles&... handles) {
        if constexpr (sizeof...(Handles) == 0) {
            return true;
        } else {
            constexpr size_t kLast = sizeof...(Handles) - 1;
            const auto handle = std::forward_as_tuple(handles...);
            return (std::get<kLast - I>(handle).still_valid(std::get<kLast - I>(entry.records)) &&
                    ...);
        }
    }

    template <size_t... I>
    std::optional<Result> lookup_impl(const Hash128& key, std::index_sequence<I...>,
                                      const Handles&... handles) {
        Shard& shard = shard_of(key);
        Candidates candidates;
        {
            memo_detail::SharedGuard guard(shard.lock);
            if (auto it = shard.map.find(key); it != shard.map.end()) candidates.assign(it->second);
        }
        for (const Rc<Entry>& entry : candidates) {
            if (still_valid(*entry, std::index_sequence<I...>{}, handles...)) {
                // Only the first use in a compilation writes to the run.
                const uint64_t now = memo_detail::current_generation();
                uint64_t seen = entry->last_used.load(std::memory_order_relaxed);
                if (hand_over_ && seen < now && memo_single_compilation()) {
                    {
                        memo_detail::WriteGuard guard(shard.lock);
                        drop_from(shard, key, [&](const Entry& e) { return &e == entry.get(); });
                    }
                    (handles.replay(std::get<I>(entry->records)), ...);
                    return entry->result;
                }
                if (seen < now && entry->last_used.compare_exchange_strong(
                                      seen, now, std::memory_order_relaxed)) {
                    memo_detail::WriteGuard guard(shard.lock);
                    note_use(shard, key, now);
                }
                if (max_runs_ != 0)
                    entry->last_tick.store(ticks_.fetch_add(1, std::memory_order_relaxed),
                                           std::memory_order_relaxed);
                (handles.replay(std::get<I>(entry->records)), ...);
                return entry->result;
            }
            if (memo_single_compilation() && entry->last_used.load(std::memory_order_relaxed) <
                                                 memo_detail::current_generation()) {
                memo_detail::WriteGuard guard(shard.lock);
                drop_from(shard, key, [&](const Entry& e) { return &e == entry.get(); });
            }
        }
        return std::nullopt;
    }

    template <class Body, size_t... I>
    Result call_impl(const Hash128& key, Body&& body, std::index_sequence<I...> seq,
                     const Handles&... handles) {
        if (std::optional<Result> hit = lookup_impl(key, seq, handles...)) return std::move(*hit);
        return run_impl(key, std::forward<Body>(body), seq, handles...);
    }

    template <class Body, size_t... I>
    Result run_impl(const Hash128& key, Body&& body, std::index_sequence<I...>,
                    const Handles&... handles) {
        Shard& shard = shard_of(key);
        std::tuple<typename Handles::Log...> logs{handles.log()...};
        Result result = body(handles.borrowed(std::get<I>(logs))...);
        Records records{Handles::take(std::get<I>(logs))...};
        Hasher128 fp;
        (Handles::fingerprint(fp, std::get<I>(records)), ...);
        const Hash128 fingerprint = fp.finish128();
        const uint64_t now = memo_detail::current_generation();
        const size_t weight = weigh_ ? weigh_(result) : 1;
        auto entry = make_rc<Entry>(
            result, std::move(records), fingerprint, now,
            max_runs_ != 0 ? ticks_.fetch_add(1, std::memory_order_relaxed) : 0, weight);
        Runs replaced;  // released after the lock
        bool over_bound = false;
        {
            memo_detail::WriteGuard guard(shard.lock);
            Runs& runs = shard.map[key];
            // A run that asked the same and got the same answers is replaced.
            for (auto it = runs.begin(); it != runs.end();) {
                if ((*it)->fingerprint == fingerprint) {
                    replaced.push_back(std::move(*it));
                    it = runs.erase(it);
                } else {
                    ++it;
                }
            }
            runs.insert(runs.begin(), std::move(entry));
            // One key asked in many different situations (the same content
            // at thousands of places, each reading its own counter) would make
            // every lookup and insert walk all its runs: the oldest go.
            while (runs.size() > kMaxRunsPerKey) {
                replaced.push_back(std::move(runs.back()));
                runs.pop_back();
            }
            shard.runs = shard.runs + 1 - replaced.size();
            note_use(shard, key, now);
            if (max_runs_ != 0) {
                total_runs_.fetch_sub(weight_of(replaced.begin(), replaced.end()),
                                      std::memory_order_relaxed);
                over_bound =
                    total_runs_.fetch_add(weight, std::memory_order_relaxed) + weight > max_runs_;
            }
        }
        if (over_bound) drop_least_recent_half();
        return result;
    }

    template <class It>
    static size_t weight_of(It first, It last) {
        size_t total = 0;
        for (; first != last; ++first) total += (*first)->weight;
        return total;
    }

    // Keeps the most recently used half of the bound.
    void drop_least_recent_half() {
        for (Shard& shard : shards_) shard.lock.lock();
        struct Unlock {
            std::array<Shard, kShards>& shards;
            ~Unlock() {
                for (Shard& shard : shards) shard.lock.unlock();
            }
        } unlock{shards_};
        std::vector<std::pair<uint64_t, size_t>> ticks;  // last use, weight
        for (const Shard& shard : shards_)
            for (const auto& [key, runs] : shard.map)
                for (const Rc<Entry>& e : runs)
                    ticks.emplace_back(e->last_tick.load(std::memory_order_relaxed), e->weight);
        const size_t keep = std::max<size_t>(1, max_runs_ / 2);
        uint64_t oldest_kept = 0;
        if (!weigh_) {
            if (ticks.size() <= keep) return;
            auto cut = ticks.end() - static_cast<std::ptrdiff_t>(keep);
            std::nth_element(ticks.begin(), cut, ticks.end());
            oldest_kept = cut->first;
        } else {
            // The newest runs whose weights add up to at most the half; at
            // least the newest one.
            std::sort(ticks.begin(), ticks.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
            size_t kept = 0, total = 0;
            while (kept < ticks.size() && (kept == 0 || total + ticks[kept].second <= keep))
                total += ticks[kept++].second;
            if (kept == ticks.size()) return;
            oldest_kept = ticks[kept - 1].first;
        }
        for (Shard& shard : shards_) {
            for (auto it = shard.map.begin(); it != shard.map.end();) {
                Runs& runs = it->second;
                const auto kept = std::remove_if(runs.begin(), runs.end(), [&](const Rc<Entry>& e) {
                    return e->last_tick.load(std::memory_order_relaxed) < oldest_kept;
                });
                const size_t dropped = static_cast<size_t>(runs.end() - kept);
                total_runs_.fetch_sub(weight_of(kept, runs.end()), std::memory_order_relaxed);
                runs.erase(kept, runs.end());
                shard.runs -= dropped;
                if (runs.empty()) {
                    shard.map.erase(it++);
                } else {
                    ++it;
                }
            }
        }
    }

    const size_t max_runs_;  // or the weight, with `weigh_`
    const Weigh weigh_ = nullptr;
    const bool hand_over_ = false;
    std::atomic<uint64_t> ticks_{0};     // bounded caches only
    std::atomic<size_t> total_runs_{0};  // bounded caches only: their weight
    std::array<Shard, kShards> shards_;
};

}  // namespace quorel
