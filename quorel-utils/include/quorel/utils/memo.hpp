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

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "quorel/utils/hash128.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/memo_storage.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/utils/spin_lock.hpp"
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
// The same step with the caches evicted side by side: `spread` calls
// `job(context, i)` once for each i below `jobs`, on any threads, and returns
// once every call has (the driver hands it to its thread pool).
using SpreadJobs = void (*)(std::size_t jobs, void* context, void (*job)(void*, std::size_t));
void evict_memo_caches(uint64_t max_age, SpreadJobs spread);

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

// What every stored run has, whatever the result and records of its cache.
class StoredRun : public RcObject {
  public:
    StoredRun(Hash128 fp, uint64_t now, uint64_t tick, size_t w) noexcept
        : fingerprint(fp), weight(w), last_used(now), last_tick(tick) {}
    ~StoredRun() override;
    StoredRun(const StoredRun&) = delete;
    StoredRun& operator=(const StoredRun&) = delete;

    const Hash128 fingerprint;  // of the recorded questions and answers
    const size_t weight;        // what it counts against the bound
    mutable std::atomic<uint64_t> last_used;
    mutable std::atomic<uint64_t> last_tick;  // bounded caches: the use counter at its last use
};

// The runs of one key copied out of the table: no allocation for the usual few.
class RunCandidates {
  public:
    const Rc<StoredRun>* begin() const { return count_ <= kInline ? inline_ : more_.data(); }
    const Rc<StoredRun>* end() const { return begin() + count_; }

  private:
    friend class RunTable;
    static constexpr size_t kInline = 4;
    size_t count_ = 0;
    Rc<StoredRun> inline_[kInline];
    std::vector<Rc<StoredRun>> more_;
};

// The stored runs of one cache by key, of any result type: the part of a
// cache that does not depend on what it stores, compiled once in memo.cpp
// rather than in every unit that declares a cache.
//
// The keys are spread over shards so that threads laying out different
// things rarely meet on one lock. A shard's lock, its map object and its run
// count share the shard's first cache line, and no two shards share one.
// Every run is listed under the compilation that last used it (and maybe
// under earlier ones too), so an eviction step only visits the keys of runs
// it may drop.
class RunTable {
  public:
    // `max_weight` 0: no bound between the eviction steps. `weighed`: a run
    // counts its own weight against the bound, else one.
    RunTable(size_t max_weight, bool weighed);
    ~RunTable();
    RunTable(const RunTable&) = delete;
    RunTable& operator=(const RunTable&) = delete;

    bool bounded() const noexcept { return max_weight_ != 0; }
    // The use counter of bounded caches.
    uint64_t next_tick() noexcept { return ticks_.fetch_add(1, std::memory_order_relaxed); }

    // The runs of `key`, the newest first.
    void candidates(const Hash128& key, RunCandidates& out) const;
    bool holds(const Hash128& key) const;
    size_t size() const;
    // A run of `key` first used in compilation `now`: lists the key under it.
    void note_use(const Hash128& key, uint64_t now);
    // Drops this run of `key`, if it is still stored.
    void drop(const Hash128& key, const StoredRun* run);
    // Stores `run` as the newest of `key`, made in compilation `now`; a run
    // with the same fingerprint is replaced, and a bounded table past its
    // bound drops its least recently used half.
    void insert(const Hash128& key, Rc<StoredRun> run, uint64_t now);
    // A call of `key` made at `place` stores a run: the runs stored there
    // under other keys that compilation `now` has not used are dropped, and
    // `key` is listed there.
    void supersede_at(const Hash128& place, const Hash128& key, uint64_t now);
    void evict(uint64_t generation, uint64_t max_age);

  private:
    struct Shard;
    struct Places;
    Shard& shard_of(const Hash128& key) const;
    void drop_least_recent_half();

    const size_t max_weight_;  // or the count of runs, unless `weighed_`
    const bool weighed_;
    std::atomic<uint64_t> ticks_{0};       // bounded tables only
    std::atomic<size_t> total_weight_{0};  // bounded tables only
    std::unique_ptr<Shard[]> shards_;
    // Made at the first supersede_at: most caches never list places.
    std::atomic<Places*> places_{nullptr};
};

}  // namespace memo_detail

template <class Result, class... Handles>
class MemoCache final : public memo_detail::CacheBase {
    using Records = std::tuple<typename Handles::Record...>;

    struct Entry final : memo_detail::StoredRun {
        Entry(Result r, Records rec, Hash128 fp, uint64_t now, uint64_t tick, size_t w)
            : StoredRun(fp, now, tick, w), result(std::move(r)), records(std::move(rec)) {}
        const Result result;
        const Records records;

        // Kept apart from the heaps in a one-shot process (see memo_storage.hpp).
        static void* operator new(std::size_t bytes) { return memo_storage_allocate(bytes); }
        static void operator delete(void* p, std::size_t bytes) noexcept {
            memo_storage_free(p, bytes);
        }
    };
    static_assert(alignof(Entry) <= 16, "memo storage pieces are aligned to 16 bytes");

  public:
    // What a run counts against a weighed bound.
    using Weigh = size_t (*)(const Result&);

    // `max_runs` 0: no bound between the eviction steps.
    explicit MemoCache(size_t max_runs = 0) : table_(max_runs, false) { register_cache(); }
    // Bounded by the sum of `weigh` over the stored runs' results. With
    // `hand_over`, a one-shot process (see set_memo_single_compilation)
    // drops a run when it is first used after the step that followed its
    // last use: a cache whose runs serve the next layout pass once then
    // empties during that pass instead of holding them to the end.
    MemoCache(size_t max_weight, Weigh weigh, bool hand_over = false)
        : table_(max_weight, true), weigh_(weigh), hand_over_(hand_over) {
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

    // A valid run's result where the cache keeps it, and the run held so
    // that it outlives its eviction: a caller that only reads the result
    // copies none of it. A result's shared parts (the frames' item lists)
    // stand anywhere in memory, and a copy writes to each one's count.
    class Kept {
      public:
        const Result& get() const noexcept { return static_cast<const Entry&>(*run_).result; }
        const Result& operator*() const noexcept { return get(); }
        const Result* operator->() const noexcept { return &get(); }

      private:
        friend class MemoCache;
        explicit Kept(Rc<memo_detail::StoredRun> run) noexcept : run_(std::move(run)) {}
        Rc<memo_detail::StoredRun> run_;
    };

    // As `lookup`, with the result kept where it is rather than copied.
    std::optional<Kept> lookup_kept(const Hash128& key, const Handles&... handles) {
        if (Rc<memo_detail::StoredRun> run =
                find_impl(key, std::index_sequence_for<Handles...>{}, handles...))
            return Kept(std::move(run));
        return std::nullopt;
    }

    // The miss path of `call` alone: runs the body and stores its run, for a
    // caller whose `lookup` just missed.
    template <class Body>
    Result run(const Hash128& key, Body&& body, const Handles&... handles) {
        return run_impl(key, std::forward<Body>(body), std::index_sequence_for<Handles...>{},
                        handles...);
    }

    // In a one-shot process (see set_memo_single_compilation), for a call of
    // `key` that missed: `place` says where in the document the call is
    // made, and a run stored at the same place under another key that this
    // compilation has not used is dropped. A layout pass that lays a piece
    // out again with other content (a footnote's number changed) then
    // releases the previous pass's run as it replaces it, instead of holding
    // both to the step after the pass. Does nothing otherwise.
    void supersede_at(const Hash128& place, const Hash128& key) {
        if (memo_single_compilation())
            table_.supersede_at(place, key, memo_detail::current_generation());
    }

    // As `run`, for a caller that knows the key only from what the body did:
    // `key_of(result)` after the body. A `key_of` that answers an optional
    // key stores nothing when it answers none (a body that found its run
    // cannot be reused).
    template <class Body, class KeyOf>
    Result run_keyed_after(KeyOf&& key_of, Body&& body, const Handles&... handles) {
        return run_impl(std::forward<KeyOf>(key_of), std::forward<Body>(body),
                        std::index_sequence_for<Handles...>{}, handles...);
    }

    // Whether any run is stored under `key`, valid or not: a cheap guess,
    // without asking any recorded question, at whether a call would hit.
    bool holds(const Hash128& key) const { return table_.holds(key); }

    // As `holds`, for a caller that lays the call out ahead unless it is
    // held and may never make the call itself: the runs found count as used
    // in this compilation (unless it is a one-shot process), so that the
    // eviction step keeps them while the caller keeps asking, instead of
    // dropping them and the caller laying them out again.
    bool holds_in_use(const Hash128& key) {
        if (memo_single_compilation()) return table_.holds(key);
        memo_detail::RunCandidates candidates;
        table_.candidates(key, candidates);
        const uint64_t now = memo_detail::current_generation();
        bool any = false;
        for (const Rc<memo_detail::StoredRun>& run : candidates) {
            any = true;
            uint64_t seen = run->last_used.load(std::memory_order_relaxed);
            if (seen < now &&
                run->last_used.compare_exchange_strong(seen, now, std::memory_order_relaxed))
                table_.note_use(key, now);
        }
        return any;
    }

    // Stored runs over all keys (for tests and statistics).
    size_t size() const { return table_.size(); }

    void evict(uint64_t generation, uint64_t max_age) override {
        table_.evict(generation, max_age);
    }

  private:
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

    // How many questions a run recorded of each input.
    using Room = std::array<size_t, sizeof...(Handles)>;

    // The first valid run of `key`, its mutations replayed, or none; with
    // `room`, what the newest run of `key` recorded (none: left as it is).
    template <size_t... I>
    Rc<memo_detail::StoredRun> find_impl(const Hash128& key, std::index_sequence<I...>,
                                         const Handles&... handles, Room* room = nullptr) {
        memo_detail::RunCandidates candidates;
        table_.candidates(key, candidates);
        if (room && candidates.begin() != candidates.end()) {
            const Entry& newest = static_cast<const Entry&>(**candidates.begin());
            (((*room)[I] = std::get<I>(newest.records).size()), ...);
        }
        for (const Rc<memo_detail::StoredRun>& run : candidates) {
            // Every run of this table was stored by this cache.
            const Entry& entry = static_cast<const Entry&>(*run);
            if (still_valid(entry, std::index_sequence<I...>{}, handles...)) {
                // Only the first use in a compilation writes to the run.
                const uint64_t now = memo_detail::current_generation();
                uint64_t seen = entry.last_used.load(std::memory_order_relaxed);
                if (hand_over_ && seen < now && memo_single_compilation()) {
                    table_.drop(key, &entry);
                    (handles.replay(std::get<I>(entry.records)), ...);
                    return run;
                }
                if (seen < now &&
                    entry.last_used.compare_exchange_strong(seen, now, std::memory_order_relaxed))
                    table_.note_use(key, now);
                if (table_.bounded())
                    entry.last_tick.store(table_.next_tick(), std::memory_order_relaxed);
                (handles.replay(std::get<I>(entry.records)), ...);
                return run;
            }
            if (memo_single_compilation() &&
                entry.last_used.load(std::memory_order_relaxed) < memo_detail::current_generation())
                table_.drop(key, &entry);
        }
        return {};
    }

    template <size_t... I>
    std::optional<Result> lookup_impl(const Hash128& key, std::index_sequence<I...> seq,
                                      const Handles&... handles) {
        if (Rc<memo_detail::StoredRun> run = find_impl(key, seq, handles...))
            return static_cast<const Entry&>(*run).result;
        return std::nullopt;
    }

    // A miss where runs of `key` are stored runs its body with the logs made
    // as large as the newest of them recorded: the same call asking another
    // pass's answers (the document's, each pass) asks about as many
    // questions, and its logs would otherwise grow to them from empty.
    template <class Body, size_t... I>
    Result call_impl(const Hash128& key, Body&& body, std::index_sequence<I...> seq,
                     const Handles&... handles) {
        // Sizes, not the run: a one-shot process lets a run it replaces go
        // as the body starts.
        Room room{};
        if (Rc<memo_detail::StoredRun> run = find_impl(key, seq, handles..., &room))
            return static_cast<const Entry&>(*run).result;
        return run_impl(key, std::forward<Body>(body), seq, handles..., &room);
    }

    template <class Key, class Body, size_t... I>
    Result run_impl(Key&& key_or_fn, Body&& body, std::index_sequence<I...>,
                    const Handles&... handles, const Room* room = nullptr) {
        std::tuple<typename Handles::Log...> logs{handles.log()...};
        if (room) (Handles::make_room(std::get<I>(logs), (*room)[I]), ...);
        Result result = body(handles.borrowed(std::get<I>(logs))...);
        Hash128 key;
        if constexpr (std::is_invocable_r_v<std::optional<Hash128>, Key, const Result&> &&
                      !std::is_invocable_r_v<Hash128, Key, const Result&>) {
            std::optional<Hash128> given = key_or_fn(std::as_const(result));
            if (!given) return result;
            key = *given;
        } else if constexpr (std::is_invocable_v<Key, const Result&>) {
            key = key_or_fn(std::as_const(result));
        } else {
            key = key_or_fn;
        }
        Records records{Handles::take(std::get<I>(logs))...};
        Hasher128 fp;
        (Handles::fingerprint(fp, std::get<I>(records)), ...);
        const Hash128 fingerprint = fp.finish128();
        const uint64_t now = memo_detail::current_generation();
        const size_t weight = weigh_ ? weigh_(result) : 1;
        Rc<memo_detail::StoredRun> entry =
            make_rc<Entry>(result, std::move(records), fingerprint, now,
                           table_.bounded() ? table_.next_tick() : 0, weight);
        table_.insert(key, std::move(entry), now);
        return result;
    }

    memo_detail::RunTable table_;
    const Weigh weigh_ = nullptr;
    const bool hand_over_ = false;
};

}  // namespace quorel
