#include "quorel/utils/memo.hpp"

#include <algorithm>
#include <mutex>
#include <thread>

#include "absl/container/flat_hash_map.h"
#include "absl/container/inlined_vector.h"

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

StoredRun::~StoredRun() = default;

namespace {

constexpr uint64_t kNone = ~uint64_t{0};
constexpr size_t kMaxRunsPerKey = 32;
constexpr size_t kShardBits = 6;
constexpr size_t kShards = size_t{1} << kShardBits;

using Runs = absl::InlinedVector<Rc<StoredRun>, 1>;  // of one key, the newest first

// The keys of the runs first used in one compilation.
struct Uses {
    uint64_t generation;
    std::vector<Hash128> keys;
};

template <class It>
size_t weight_of(It first, It last) {
    size_t total = 0;
    for (; first != last; ++first) total += (*first)->weight;
    return total;
}

}  // namespace

// The runs of a shard's keys, in open addressing with each key beside its
// runs: a lookup that finds its key at home reads the line of that slot and
// nothing else (a table with control bytes apart from its slots reads two
// lines). A slot is free while its runs are none; an erased key's followers
// are shifted back over it, so a probe stops at the first free slot.
class KeySlots {
  public:
    struct Slot {
        Hash128 key;
        Runs runs;
    };

    KeySlots() noexcept = default;
    ~KeySlots() { delete[] slots_; }
    KeySlots(const KeySlots&) = delete;
    KeySlots& operator=(const KeySlots&) = delete;

    bool empty() const noexcept { return size_ == 0; }

    Slot* find(const Hash128& key) const noexcept {
        if (!slots_) return nullptr;
        for (size_t i = home(key);; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.runs.empty()) return nullptr;
            if (slot.key == key) return &slot;
        }
    }

    // The slot of `key`, with no runs for a key not held yet: the caller
    // gives it a run before anyone else looks (a free slot ends every
    // probe). Valid until the next key is added or erased.
    Slot& find_or_add(const Hash128& key) {
        if (Slot* found = find(key)) return *found;
        // At most five eighths full, so that probes stay short.
        if (!slots_ || (size_t{size_} + 1) * 8 > (size_t{mask_} + 1) * 5)
            grow(slots_ ? (size_t{mask_} + 1) * 2 : 16);
        size_t i = home(key);
        while (!slots_[i].runs.empty()) i = (i + 1) & mask_;
        slots_[i].key = key;
        ++size_;
        return slots_[i];
    }

    // Frees `slot` and releases its runs.
    void erase(Slot* slot) noexcept {
        size_t i = static_cast<size_t>(slot - slots_);
        for (size_t j = (i + 1) & mask_;; j = (j + 1) & mask_) {
            Slot& next = slots_[j];
            if (next.runs.empty()) break;
            // A follower whose home lies at or before the hole moves into it.
            if (((j - home(next.key)) & mask_) >= ((j - i) & mask_)) {
                slots_[i].key = next.key;
                slots_[i].runs = std::move(next.runs);
                next.runs.clear();
                i = j;
            }
        }
        slots_[i].runs = Runs();
        --size_;
    }

    // Calls `visit(slot)` for every key; a visit that empties the slot's
    // runs erases the key. A key shifted back over an erased one is visited
    // in its new slot (one shifted from the start of the array round to its
    // end may be visited twice).
    template <class Visit>
    void visit_all(Visit&& visit) {
        if (!slots_) return;
        for (size_t i = 0; i <= mask_;) {
            Slot& slot = slots_[i];
            if (slot.runs.empty()) {
                ++i;
                continue;
            }
            visit(slot);
            if (slot.runs.empty()) {
                erase(&slot);
            } else {
                ++i;
            }
        }
    }

    // Gives the room back (of a table left empty).
    void release() noexcept {
        delete[] slots_;
        slots_ = nullptr;
        size_ = 0;
        mask_ = 0;
    }

  private:
    size_t home(const Hash128& key) const noexcept {
        // The shard is picked by the key's top bits; this mixes all of them.
        return static_cast<size_t>(((key.lo ^ key.hi) * 0x9e3779b97f4a7c15u) >> 32) & mask_;
    }

    void grow(size_t capacity) {
        Slot* old = slots_;
        const size_t old_capacity = old ? size_t{mask_} + 1 : 0;
        slots_ = new Slot[capacity];
        mask_ = static_cast<uint32_t>(capacity - 1);
        for (size_t k = 0; k < old_capacity; ++k) {
            if (old[k].runs.empty()) continue;
            size_t i = home(old[k].key);
            while (!slots_[i].runs.empty()) i = (i + 1) & mask_;
            slots_[i].key = old[k].key;
            slots_[i].runs = std::move(old[k].runs);
        }
        delete[] old;
    }

    Slot* slots_ = nullptr;
    uint32_t size_ = 0;  // keys held
    uint32_t mask_ = 0;  // the slots' count less one, with slots
};

struct alignas(64) RunTable::Shard {
    // The first line: what a lookup reads and what a first use writes.
    mutable SpinSharedLock lock;
    KeySlots map;  // under `lock`
    // The keys listed under the newest compilation, or none.
    uint64_t newest_generation = kNone;  // under `lock`
    std::vector<Hash128> newest_keys;    // under `lock`
    size_t runs = 0;                     // stored runs, under `lock`

    // The generation of the oldest list, or none: read without a lock, so
    // that a step skips the shards that hold nothing it may drop.
    std::atomic<uint64_t> oldest_listed{kNone};
    std::vector<Uses> uses;  // the lists before the newest, oldest first, under `lock`

    // Under the write lock: lists `key` under compilation `now`.
    void note_use(const Hash128& key, uint64_t now) {
        if (newest_generation == kNone) {
            // Nothing listed: no older list either.
            oldest_listed.store(now, std::memory_order_release);
            newest_generation = now;
        } else if (newest_generation < now) {
            uses.push_back(Uses{newest_generation, std::move(newest_keys)});
            newest_keys = {};
            newest_generation = now;
        }
        // A step that ended meanwhile: the newer list still lets it find the run.
        newest_keys.push_back(key);
    }

    // Under the write lock: drops the runs of `key` that `stale` picks;
    // gives the weight dropped.
    template <class Pred>
    size_t drop_from(const Hash128& key, Pred&& stale) {
        KeySlots::Slot* found = map.find(key);
        if (!found) return 0;
        Runs& list = found->runs;
        // Weighed as they are tested: the moves of remove_if empty the tail.
        size_t weight = 0;
        const auto kept = std::remove_if(list.begin(), list.end(), [&](const Rc<StoredRun>& e) {
            if (!stale(*e)) return false;
            weight += e->weight;
            return true;
        });
        const size_t dropped = static_cast<size_t>(list.end() - kept);
        if (kept == list.begin()) {
            map.erase(found);
        } else {
            list.erase(kept, list.end());
        }
        runs -= dropped;
        return weight;
    }
};

// The keys stored at each place, for supersede_at, spread over shards as
// the runs are: misses on every pool thread list their places at once.
struct RunTable::Places {
    struct alignas(64) Shard {
        std::mutex lock;
        absl::flat_hash_map<Hash128, absl::InlinedVector<Hash128, 2>, Hash128Hasher> keys;
    };
    Shard shards[kShards];
};

RunTable::RunTable(size_t max_weight, bool weighed)
    : max_weight_(max_weight), weighed_(weighed), shards_(new Shard[kShards]) {}

RunTable::~RunTable() {
    delete places_.load(std::memory_order_acquire);
}

RunTable::Shard& RunTable::shard_of(const Hash128& key) const {
    return shards_[key.hi >> (64 - kShardBits)];
}

void RunTable::candidates(const Hash128& key, RunCandidates& out) const {
    const Shard& shard = shard_of(key);
    SharedGuard guard(shard.lock);
    const KeySlots::Slot* slot = shard.map.find(key);
    if (!slot) return;
    const Runs& runs = slot->runs;
    out.count_ = runs.size();
    if (out.count_ <= RunCandidates::kInline) {
        std::copy(runs.begin(), runs.end(), out.inline_);
    } else {
        out.more_.assign(runs.begin(), runs.end());
    }
}

bool RunTable::holds(const Hash128& key) const {
    const Shard& shard = shard_of(key);
    SharedGuard guard(shard.lock);
    return shard.map.find(key) != nullptr;
}

size_t RunTable::size() const {
    size_t total = 0;
    for (size_t i = 0; i < kShards; ++i) {
        SharedGuard guard(shards_[i].lock);
        total += shards_[i].runs;
    }
    return total;
}

void RunTable::note_use(const Hash128& key, uint64_t now) {
    Shard& shard = shard_of(key);
    WriteGuard guard(shard.lock);
    shard.note_use(key, now);
}

void RunTable::drop(const Hash128& key, const StoredRun* run) {
    Shard& shard = shard_of(key);
    WriteGuard guard(shard.lock);
    const size_t weight = shard.drop_from(key, [&](const StoredRun& e) { return &e == run; });
    if (max_weight_ != 0) total_weight_.fetch_sub(weight, std::memory_order_relaxed);
}

void RunTable::insert(const Hash128& key, Rc<StoredRun> run, uint64_t now) {
    Shard& shard = shard_of(key);
    const Hash128 fingerprint = run->fingerprint;
    const size_t weight = run->weight;
    Runs replaced;  // released after the lock
    bool over_bound = false;
    {
        WriteGuard guard(shard.lock);
        Runs& runs = shard.map.find_or_add(key).runs;
        // A run that asked the same and got the same answers is replaced.
        for (auto it = runs.begin(); it != runs.end();) {
            if ((*it)->fingerprint == fingerprint) {
                replaced.push_back(std::move(*it));
                it = runs.erase(it);
            } else {
                ++it;
            }
        }
        runs.insert(runs.begin(), std::move(run));
        // One key asked in many different situations (the same content
        // at thousands of places, each reading its own counter) would make
        // every lookup and insert walk all its runs: the oldest go.
        while (runs.size() > kMaxRunsPerKey) {
            replaced.push_back(std::move(runs.back()));
            runs.pop_back();
        }
        shard.runs = shard.runs + 1 - replaced.size();
        shard.note_use(key, now);
        if (max_weight_ != 0) {
            total_weight_.fetch_sub(weight_of(replaced.begin(), replaced.end()),
                                    std::memory_order_relaxed);
            over_bound =
                total_weight_.fetch_add(weight, std::memory_order_relaxed) + weight > max_weight_;
        }
    }
    if (over_bound) drop_least_recent_half();
}

void RunTable::supersede_at(const Hash128& place, const Hash128& key, uint64_t now) {
    Places* all = places_.load(std::memory_order_acquire);
    if (!all) {
        auto made = std::make_unique<Places>();
        if (places_.compare_exchange_strong(all, made.get(), std::memory_order_acq_rel))
            all = made.release();  // else `all` is the one another thread made
    }
    Runs dropped;  // released after the locks
    Places::Shard& places = all->shards[place.hi >> (64 - kShardBits)];
    std::lock_guard guard(places.lock);
    auto& keys = places.keys[place];
    bool listed = false;
    for (auto it = keys.begin(); it != keys.end();) {
        if (*it == key) {
            listed = true;
            ++it;
            continue;
        }
        Shard& shard = shard_of(*it);
        bool left = false;
        {
            WriteGuard write(shard.lock);
            KeySlots::Slot* found = shard.map.find(*it);
            if (found) {
                Runs& runs = found->runs;
                const size_t before = dropped.size();
                size_t weight = 0;
                for (Rc<StoredRun>& run : runs) {
                    if (run->last_used.load(std::memory_order_relaxed) >= now) continue;
                    weight += run->weight;
                    dropped.push_back(std::move(run));
                }
                runs.erase(std::remove_if(runs.begin(), runs.end(),
                                          [](const Rc<StoredRun>& run) { return !run; }),
                           runs.end());
                shard.runs -= dropped.size() - before;
                left = !runs.empty();
                if (!left) shard.map.erase(found);
                if (max_weight_ != 0) total_weight_.fetch_sub(weight, std::memory_order_relaxed);
            }
        }
        it = left ? it + 1 : keys.erase(it);
    }
    if (!listed) keys.push_back(key);
}

void RunTable::evict(uint64_t generation, uint64_t max_age) {
    if (generation <= max_age) return;  // nothing can be that old yet
    const uint64_t oldest_kept = generation - max_age;
    for (size_t i = 0; i < kShards; ++i) {
        Shard& shard = shards_[i];
        if (shard.oldest_listed.load(std::memory_order_acquire) >= oldest_kept) continue;
        WriteGuard guard(shard.lock);
        const auto drop_listed = [&](const std::vector<Hash128>& keys) {
            for (const Hash128& key : keys) {
                const size_t weight = shard.drop_from(key, [&](const StoredRun& e) {
                    return e.last_used.load(std::memory_order_relaxed) < oldest_kept;
                });
                if (max_weight_ != 0) total_weight_.fetch_sub(weight, std::memory_order_relaxed);
            }
        };
        auto old_end = shard.uses.begin();
        while (old_end != shard.uses.end() && old_end->generation < oldest_kept)
            drop_listed((old_end++)->keys);
        shard.uses.erase(shard.uses.begin(), old_end);
        if (shard.uses.empty() && shard.newest_generation < oldest_kept) {
            drop_listed(shard.newest_keys);
            shard.newest_generation = kNone;
            shard.newest_keys = {};
        }
        // A table emptied keeps its room unless given it back: a one-shot
        // compile empties every table before its export.
        if (shard.map.empty()) shard.map.release();
        if (shard.uses.empty()) shard.uses = {};
        shard.oldest_listed.store(
            shard.uses.empty() ? shard.newest_generation : shard.uses.front().generation,
            std::memory_order_release);
    }
}

// Keeps the most recently used half of the bound.
void RunTable::drop_least_recent_half() {
    for (size_t i = 0; i < kShards; ++i) shards_[i].lock.lock();
    struct Unlock {
        Shard* shards;
        ~Unlock() {
            for (size_t i = 0; i < kShards; ++i) shards[i].lock.unlock();
        }
    } unlock{shards_.get()};
    std::vector<std::pair<uint64_t, size_t>> ticks;  // last use, weight
    for (size_t i = 0; i < kShards; ++i)
        shards_[i].map.visit_all([&](const KeySlots::Slot& slot) {
            for (const Rc<StoredRun>& e : slot.runs)
                ticks.emplace_back(e->last_tick.load(std::memory_order_relaxed), e->weight);
        });
    const size_t keep = std::max<size_t>(1, max_weight_ / 2);
    uint64_t oldest_kept = 0;
    if (!weighed_) {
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
    for (size_t i = 0; i < kShards; ++i) {
        Shard& shard = shards_[i];
        shard.map.visit_all([&](KeySlots::Slot& slot) {
            Runs& runs = slot.runs;
            size_t weight = 0;
            const auto kept = std::remove_if(runs.begin(), runs.end(), [&](const Rc<StoredRun>& e) {
                if (e->last_tick.load(std::memory_order_relaxed) >= oldest_kept) return false;
                weight += e->weight;
                return true;
            });
            const size_t dropped = static_cast<size_t>(runs.end() - kept);
            total_weight_.fetch_sub(weight, std::memory_order_relaxed);
            runs.erase(kept, runs.end());
            shard.runs -= dropped;
        });
    }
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

void evict_memo_caches(uint64_t max_age, SpreadJobs spread) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    struct Step {
        const std::vector<memo_detail::CacheBase*>& caches;
        uint64_t now;
        uint64_t max_age;
    } step{r.caches, generation.load(std::memory_order_relaxed), max_age};
    // Each cache locks its own parts; none reaches into another.
    spread(r.caches.size(), &step, [](void* context, std::size_t i) {
        const Step& s = *static_cast<const Step*>(context);
        s.caches[i]->evict(s.now, s.max_age);
    });
    generation.store(step.now + 1, std::memory_order_relaxed);
}

}  // namespace quorel
