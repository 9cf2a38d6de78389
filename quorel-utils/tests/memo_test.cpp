#include "quorel/utils/memo.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "quorel/utils/memo_storage.hpp"

namespace quorel {
namespace {

// A read-only input: named numbers.
struct Store {
    std::map<std::string, int> values;
    int value(const std::string& k) const {
        auto it = values.find(k);
        return it == values.end() ? 0 : it->second;
    }
};
struct StoreCall {
    std::string key;
};
void hash(Hasher128& h, const StoreCall& c) {
    h.write_str(c.key);
}
Hash128 hash_int(int v) {
    Hasher128 h;
    h.write_i64(v);
    return h.finish128();
}

// A mutable input: warnings, de-duplicated by hash like the compiler's sink.
struct Sink {
    std::vector<std::string> warnings;
    std::unordered_set<Hash128> seen;
    void warn(const std::string& w) {
        Hasher128 h;
        h.write_str(w);
        if (seen.insert(h.finish128()).second) warnings.push_back(w);
    }
};
struct SinkCall {
    std::string warning;
};

}  // namespace

template <>
struct TrackTraits<Store> {
    using Call = StoreCall;
    static Hash128 answer(const Store& s, const StoreCall& c) { return hash_int(s.value(c.key)); }
};
template <>
struct TrackMutTraits<Sink> {
    using Call = SinkCall;
    static void apply(Sink& s, const SinkCall& c) { s.warn(c.warning); }
};

namespace {

int read(const Tracked<Store>& store, const std::string& key) {
    int v = store.get().value(key);
    store.record(StoreCall{key}, hash_int(v));
    return v;
}

Hash128 key_of(int n) {
    Hasher128 h;
    h.write_i64(n);
    return h.finish128();
}

using Cache = MemoCache<int, Tracked<Store>, TrackedMut<Sink>>;

// body: n * x, plus y only when x is odd (so which questions it asks depends on answers).
struct Routine {
    Cache cache;
    // Counted from every thread: two may miss the same key at once.
    std::atomic<int> runs{0};
    int operator()(int n, const Tracked<Store>& store, const TrackedMut<Sink>& sink) {
        return cache.call(
            key_of(n),
            [&](Tracked<Store> store, TrackedMut<Sink> sink) {
                ++runs;
                int x = read(store, "x");
                if (x % 2 == 0) return n * x;
                sink.apply(SinkCall{"odd x"});
                sink.apply(SinkCall{"odd x"});
                sink.apply(SinkCall{"uses y"});
                return n * x + read(store, "y");
            },
            store, sink);
    }
};

TEST(Memo, ReusedExactlyWhenEveryRecordedAnswerStillMatches) {
    Routine f;
    Store store{{{"x", 2}, {"y", 5}, {"z", 9}}};
    Sink sink;
    EXPECT_EQ(f(3, Tracked<Store>(store), TrackedMut<Sink>(sink)), 6);
    EXPECT_EQ(f(3, Tracked<Store>(store), TrackedMut<Sink>(sink)), 6);
    EXPECT_EQ(f.runs, 1);

    // y was never asked while x is even; z never: changing them keeps the hit.
    store.values["y"] = 100;
    store.values["z"] = 0;
    EXPECT_EQ(f(3, Tracked<Store>(store), TrackedMut<Sink>(sink)), 6);
    EXPECT_EQ(f.runs, 1);

    // Another plain argument is another key.
    EXPECT_EQ(f(4, Tracked<Store>(store), TrackedMut<Sink>(sink)), 8);
    EXPECT_EQ(f.runs, 2);

    // One changed answer: runs again; now y is asked as well.
    store.values["x"] = 1;
    EXPECT_EQ(f(3, Tracked<Store>(store), TrackedMut<Sink>(sink)), 103);
    EXPECT_EQ(f.runs, 3);
    store.values["y"] = 7;
    EXPECT_EQ(f(3, Tracked<Store>(store), TrackedMut<Sink>(sink)), 10);
    EXPECT_EQ(f.runs, 4);

    // Back to the first answers: the first stored run is still valid.
    store.values["x"] = 2;
    EXPECT_EQ(f(3, Tracked<Store>(store), TrackedMut<Sink>(sink)), 6);
    EXPECT_EQ(f.runs, 4);
    EXPECT_EQ(f.cache.size(), 4u);
}

TEST(Memo, RecordedWarningsAreReplayedOnAHitAndDeduplicated) {
    Routine f;
    Store store{{{"x", 1}, {"y", 0}}};
    Sink first;
    f(1, Tracked<Store>(store), TrackedMut<Sink>(first));
    EXPECT_EQ(first.warnings, (std::vector<std::string>{"odd x", "uses y"}));

    Sink second;
    f(1, Tracked<Store>(store), TrackedMut<Sink>(second));
    EXPECT_EQ(f.runs, 1);
    EXPECT_EQ(second.warnings, first.warnings);

    // Replayed into a sink that already holds them: the sink collapses repeats.
    f(1, Tracked<Store>(store), TrackedMut<Sink>(second));
    EXPECT_EQ(second.warnings, first.warnings);
}

TEST(Memo, OneKeyKeepsItsNewestRunsOnly) {
    // One key asked with a thousand different answers (as the same content
    // laid out at a thousand places): the newest runs are kept, a bounded
    // number of them, so no lookup walks all thousand.
    Routine f;
    Sink sink;
    for (int x = 0; x < 1000; x += 2) {
        Store store{{{"x", x}}};
        EXPECT_EQ(f(1, Tracked<Store>(store), TrackedMut<Sink>(sink)), x);
    }
    EXPECT_EQ(f.runs, 500);
    EXPECT_EQ(f.cache.size(), 32u);
    Store newest{{{"x", 998}}};
    EXPECT_EQ(f(1, Tracked<Store>(newest), TrackedMut<Sink>(sink)), 998);
    EXPECT_EQ(f.runs, 500);
    Store oldest{{{"x", 0}}};
    EXPECT_EQ(f(1, Tracked<Store>(oldest), TrackedMut<Sink>(sink)), 0);
    EXPECT_EQ(f.runs, 501);
}

TEST(Memo, NestedCallsRecordIntoTheEnclosingRun) {
    Routine inner;
    MemoCache<int, Tracked<Store>, TrackedMut<Sink>> outer_cache;
    int outer_runs = 0;
    // The outer routine asks nothing itself: all it depends on comes from the inner one.
    auto outer = [&](int n, const Tracked<Store>& store, const TrackedMut<Sink>& sink) {
        return outer_cache.call(
            key_of(n),
            [&](Tracked<Store> store, TrackedMut<Sink> sink) {
                ++outer_runs;
                return inner(1, store, sink) + n;
            },
            store, sink);
    };
    Store store{{{"x", 1}, {"y", 10}}};
    Sink sink;
    EXPECT_EQ(outer(100, Tracked<Store>(store), TrackedMut<Sink>(sink)), 111);
    // A second outer key: the inner call is a hit, and validating it recorded
    // x and y into this outer run, and its replayed warnings too.
    EXPECT_EQ(outer(200, Tracked<Store>(store), TrackedMut<Sink>(sink)), 211);
    EXPECT_EQ(inner.runs, 1);
    EXPECT_EQ(outer_runs, 2);

    Sink fresh;
    EXPECT_EQ(outer(200, Tracked<Store>(store), TrackedMut<Sink>(fresh)), 211);
    EXPECT_EQ(outer_runs, 2);
    EXPECT_EQ(fresh.warnings, (std::vector<std::string>{"odd x", "uses y"}));

    store.values["y"] = 20;  // asked only by the inner body
    EXPECT_EQ(outer(100, Tracked<Store>(store), TrackedMut<Sink>(sink)), 121);
    EXPECT_EQ(outer(200, Tracked<Store>(store), TrackedMut<Sink>(sink)), 221);
    EXPECT_EQ(outer_runs, 4);
    EXPECT_EQ(inner.runs, 2);
}

TEST(Memo, EvictionDropsEntriesUnusedForMaxAgeCompilations) {
    Routine f;
    Store store{{{"x", 2}}};
    Sink sink;
    auto compile = [&](int n) { f(n, Tracked<Store>(store), TrackedMut<Sink>(sink)); };
    compile(1);
    compile(2);
    evict_memo_caches(1);  // both used in the compilation just ended
    compile(1);
    evict_memo_caches(1);  // 2 was last used one compilation back: kept
    EXPECT_EQ(f.cache.size(), 2u);
    evict_memo_caches(1);  // 2 is now two back, 1 one back
    EXPECT_EQ(f.cache.size(), 1u);
    compile(1);
    EXPECT_EQ(f.runs, 2);  // still cached
    evict_memo_caches(0);  // keeps only what the last compilation used
    EXPECT_EQ(f.cache.size(), 1u);
    evict_memo_caches(0);
    EXPECT_EQ(f.cache.size(), 0u);
    compile(1);
    EXPECT_EQ(f.runs, 3);
}

// A caller that lays a call out ahead unless its key is held, and never
// makes the call itself, keeps the run alive by asking; `holds` alone does
// not, so the run goes after the set number of compilations.
TEST(Memo, ARunAskedForAsHeldIsKeptByTheEvictionStep) {
    Routine f;
    Store store{{{"x", 2}}};
    Sink sink;
    f(1, Tracked<Store>(store), TrackedMut<Sink>(sink));
    f(2, Tracked<Store>(store), TrackedMut<Sink>(sink));
    for (int compilation = 0; compilation < 3; ++compilation) {
        EXPECT_TRUE(f.cache.holds_in_use(key_of(1)));
        EXPECT_TRUE(f.cache.holds(key_of(2)));
        evict_memo_caches(1);
    }
    EXPECT_TRUE(f.cache.holds(key_of(1)));
    EXPECT_FALSE(f.cache.holds(key_of(2)));
    EXPECT_FALSE(f.cache.holds_in_use(key_of(3)));
    EXPECT_EQ(f.runs, 2);
}

TEST(Memo, EvictionSpreadOverThreadsDropsWhatOneThreadDrops) {
    // Every job on a thread of its own.
    static std::atomic<std::size_t> calls{0};
    static std::size_t jobs_given = 0;
    const SpreadJobs spread = [](std::size_t jobs, void* context, void (*job)(void*, std::size_t)) {
        jobs_given = jobs;
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < jobs; ++i)
            threads.emplace_back([=] {
                job(context, i);
                ++calls;
            });
        for (std::thread& thread : threads) thread.join();
    };
    Routine f, g;
    Store store{{{"x", 2}}};
    Sink sink;
    auto call = [&](Routine& r, int n) { r(n, Tracked<Store>(store), TrackedMut<Sink>(sink)); };
    call(f, 1);
    call(g, 1);
    call(g, 2);
    evict_memo_caches(0, spread);  // keeps what the compilation just ended used
    EXPECT_EQ(f.cache.size(), 1u);
    EXPECT_EQ(g.cache.size(), 2u);
    call(g, 2);
    evict_memo_caches(0, spread);
    EXPECT_EQ(f.cache.size(), 0u);
    EXPECT_EQ(g.cache.size(), 1u);
    EXPECT_GE(jobs_given, 2u);
    EXPECT_EQ(calls.load(), 2 * jobs_given);
}

TEST(Memo, EvictionDropsOnlyTheStaleRunsOfAKey) {
    Routine f;
    Store store{{{"x", 2}, {"y", 0}}};
    Sink sink;
    auto call = [&](int n, int x) {
        store.values["x"] = x;
        return f(n, Tracked<Store>(store), TrackedMut<Sink>(sink));
    };
    // First compilation: two runs for each of 64 keys (x even and x odd).
    for (int n = 0; n < 64; ++n) {
        call(n, 2);
        call(n, 1);
    }
    evict_memo_caches(1);
    // Two more compilations use only the even-x run of the even keys.
    for (int n = 0; n < 64; n += 2) EXPECT_EQ(call(n, 2), 2 * n);
    evict_memo_caches(1);
    EXPECT_EQ(f.cache.size(), 128u);  // the first compilation is one back
    for (int n = 0; n < 64; n += 2) EXPECT_EQ(call(n, 2), 2 * n);
    evict_memo_caches(1);
    EXPECT_EQ(f.cache.size(), 32u);
    EXPECT_EQ(f.runs, 128);
    // The odd-x run of a kept key went; its sibling and a dropped key recompute.
    EXPECT_EQ(call(0, 1), 0);
    EXPECT_EQ(call(1, 2), 2);
    EXPECT_EQ(f.runs, 130);
    EXPECT_EQ(call(2, 2), 4);
    EXPECT_EQ(f.runs, 130);
    // Every run, hit or new, still goes once unused.
    evict_memo_caches(0);
    EXPECT_EQ(f.cache.size(), 3u);
    evict_memo_caches(0);
    EXPECT_EQ(f.cache.size(), 0u);
}

TEST(Memo, ASingleCompilationDropsRunsWhoseAnswersChangedSinceTheLastStep) {
    struct SingleCompilation {
        SingleCompilation() { set_memo_single_compilation(true); }
        ~SingleCompilation() { set_memo_single_compilation(false); }
    };
    for (bool single : {false, true}) {
        std::optional<SingleCompilation> mode;
        if (single) mode.emplace();
        Routine f;
        Store store{{{"x", 2}, {"y", 0}}};
        Sink sink;
        auto call = [&](int x) {
            store.values["x"] = x;
            return f(3, Tracked<Store>(store), TrackedMut<Sink>(sink));
        };
        // One pass asks in two situations: the run the other situation
        // used in this pass stays, whatever the mode.
        EXPECT_EQ(call(2), 6);
        EXPECT_EQ(call(4), 12);
        EXPECT_EQ(call(2), 6);
        EXPECT_EQ(f.cache.size(), 2u);
        evict_memo_caches(0);
        // The next pass: both runs fail for a new answer. In a single
        // compilation they go at once, else they wait for a later one.
        EXPECT_EQ(call(6), 18);
        EXPECT_EQ(f.cache.size(), single ? 1u : 3u);
        EXPECT_EQ(call(6), 18);
        EXPECT_EQ(f.runs, 3);
        // What was dropped is only recomputed, never answered wrongly.
        EXPECT_EQ(call(2), 6);
        EXPECT_EQ(f.runs, single ? 4 : 3);
        evict_memo_caches(0);
        evict_memo_caches(0);
    }
}

// A later pass lays a piece out again at the same place with other content
// (a new key): in a one-shot process the earlier pass's run there goes at
// once, unless this pass used it too; elsewhere every run waits for a step.
TEST(Memo, ARunSupersededAtItsPlaceGoesInAOneShotProcessUnlessUsedSince) {
    for (bool single : {false, true}) {
        set_memo_single_compilation(single);
        MemoCache<int> cache;
        int runs = 0;
        auto call = [&](int k, int place) {
            return cache.call(key_of(k), [&] {
                cache.supersede_at(key_of(1000 + place), key_of(k));
                ++runs;
                return k * 10;
            });
        };
        EXPECT_EQ(call(1, 0), 10);  // place 0: keys 1 and 2 in one pass
        EXPECT_EQ(call(2, 0), 20);
        EXPECT_EQ(call(3, 1), 30);
        EXPECT_EQ(cache.size(), 3u);
        evict_memo_caches(0);
        EXPECT_EQ(call(1, 0), 10);  // a hit: used in this pass
        EXPECT_EQ(call(4, 0), 40);  // supersedes 2, not 1
        EXPECT_EQ(cache.size(), single ? 3u : 4u);
        EXPECT_EQ(call(5, 2), 50);  // a new place drops nothing
        EXPECT_EQ(cache.size(), single ? 4u : 5u);
        EXPECT_EQ(call(2, 0), 20);  // dropped: only laid out again
        EXPECT_EQ(runs, single ? 6 : 5);
        set_memo_single_compilation(false);
        evict_memo_caches(0);
        evict_memo_caches(0);
        EXPECT_EQ(cache.size(), 0u);
    }
}

TEST(Memo, ABodyThatThrowsStoresNothing) {
    MemoCache<int> cache;
    int runs = 0;
    auto call = [&](bool fail) {
        return cache.call(key_of(0), [&] {
            ++runs;
            if (fail) throw std::runtime_error("body failed");
            return 1;
        });
    };
    EXPECT_THROW(call(true), std::runtime_error);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(call(false), 1);
    EXPECT_EQ(call(false), 1);
    EXPECT_EQ(runs, 2);
}

TEST(Memo, ABoundedCacheKeepsTheMostRecentlyUsedHalf) {
    MemoCache<int> cache(4);
    int runs = 0;
    auto call = [&](int k) {
        return cache.call(key_of(k), [&] {
            ++runs;
            return k * 10;
        });
    };
    for (int k = 0; k < 4; ++k) EXPECT_EQ(call(k), k * 10);
    EXPECT_EQ(call(0), 0);  // a hit: 0 is now the most recent
    EXPECT_EQ(runs, 4);
    EXPECT_EQ(cache.size(), 4u);
    EXPECT_EQ(call(4), 40);  // past the bound: only 0 and 4 stay
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(call(0), 0);
    EXPECT_EQ(call(4), 40);
    EXPECT_EQ(runs, 5);
    EXPECT_EQ(call(1), 10);  // dropped, computed again
    EXPECT_EQ(runs, 6);
}

// Weighed by the result: the newest runs that fit in half the bound stay,
// a replaced or evicted run gives its weight back.
TEST(Memo, AWeighedBoundKeepsTheNewestRunsThatFitInHalfOfIt) {
    MemoCache<int> cache(100, [](const int& v) { return size_t(v); });
    int runs = 0;
    auto call = [&](int k, int weight) {
        return cache.call(key_of(k), [&] {
            ++runs;
            return weight;
        });
    };
    EXPECT_EQ(call(0, 30), 30);
    EXPECT_EQ(call(1, 10), 10);
    EXPECT_EQ(call(2, 40), 40);
    EXPECT_EQ(call(0, 0), 30);  // a hit: 0 is the newest; 80 of 100 held
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(call(3, 15), 15);  // 95: still within
    EXPECT_EQ(cache.size(), 4u);
    EXPECT_EQ(call(4, 20), 20);  // 115: 4, 3 (35) and not 0 (65 > 50)
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(call(0, 30), 30);  // computed again: 65 held
    EXPECT_EQ(runs, 6);
    // One run heavier than the whole bound is kept alone.
    EXPECT_EQ(call(5, 500), 500);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(call(5, 0), 500);
    // An eviction step that drops it gives its weight back: two runs of 45
    // fit again.
    evict_memo_caches(0);
    evict_memo_caches(0);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(call(6, 45), 45);
    EXPECT_EQ(call(7, 45), 45);
    EXPECT_EQ(cache.size(), 2u);
}

// A bounded cache whose older run of a key stays in use while the newer one
// goes unused: the eviction step drops the newer alone and gives its weight
// back (the survivor is moved in front of where the dropped run was).
TEST(Memo, ABoundedCacheEvictsANewerRunOfAKeyBeforeAnOlderOneInUse) {
    MemoCache<int, Tracked<Store>> cache(100, [](const int& v) { return size_t(v); });
    Store store;
    int runs = 0;
    auto call = [&](int x) {
        store.values["x"] = x;
        return cache.call(
            key_of(0),
            [&](Tracked<Store> s) {
                ++runs;
                return read(s, "x");
            },
            Tracked<Store>(store));
    };
    EXPECT_EQ(call(30), 30);
    EXPECT_EQ(call(40), 40);  // the key's second run, the newest: 70 held
    evict_memo_caches(0);
    EXPECT_EQ(call(30), 30);  // the older run, used again
    evict_memo_caches(0);     // the newer went unused
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(call(60), 60);  // 90 held: within the bound, nothing dropped
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(call(30), 30);
    EXPECT_EQ(runs, 3);
}

// Keys of one shard (the same top bits) whose two halves differ alike, in
// groups: a group's keys crowd one home slot at any size of the table, and
// the groups' crowds run into each other.
Hash128 crowded_key(int group, int i) {
    const uint64_t hi = (uint64_t{5} << 58) | (uint64_t(group) << 16) | uint64_t(i);
    return Hash128{hi ^ (0x9e3779b97f4a7c15u * uint64_t(group + 1)), hi};
}

// Dropping keys from the middle of the crowds, whether by the eviction step
// or by a bound, leaves every other key found and every dropped one gone.
TEST(Memo, KeysCrowdingOneSlotStayFoundWhileOthersAmongThemGo) {
    constexpr int kGroups = 12, kEach = 11;
    struct Case {
        const char* name;
        size_t max_runs;  // 0: dropped by the eviction step
    };
    for (const Case& c : {Case{"step", 0}, Case{"bound", kGroups * kEach}}) {
        SCOPED_TRACE(c.name);
        MemoCache<int> cache(c.max_runs);
        int runs = 0;
        auto call = [&](int group, int i) {
            return cache.call(crowded_key(group, i), [&] {
                ++runs;
                return group * 100 + i;
            });
        };
        for (int g = 0; g < kGroups; ++g)
            for (int i = 0; i < kEach; ++i) EXPECT_EQ(call(g, i), g * 100 + i);
        const auto kept = [&](int g, int i) { return (g + i) % 3 != 0; };
        if (c.max_runs == 0) {
            evict_memo_caches(0);  // every key used in the compilation just ended
            for (int g = 0; g < kGroups; ++g)
                for (int i = 0; i < kEach; ++i)
                    if (kept(g, i)) {
                        EXPECT_EQ(call(g, i), g * 100 + i);
                    }
            evict_memo_caches(0);  // the rest went unused
        } else {
            // The kept keys used last, then one more key past the bound:
            // the most recently used half stays.
            for (int g = 0; g < kGroups; ++g)
                for (int i = 0; i < kEach; ++i)
                    if (kept(g, i)) {
                        EXPECT_EQ(call(g, i), g * 100 + i);
                    }
            EXPECT_EQ(call(kGroups, 0), kGroups * 100);
        }
        // Past the bound, the newest key and the kept keys used last that
        // fill the half beside it.
        int kept_count = 0;
        for (int g = 0; g < kGroups; ++g)
            for (int i = 0; i < kEach; ++i) kept_count += kept(g, i);
        const int first_held = c.max_runs == 0 ? 0 : kept_count - int(c.max_runs / 2 - 1);
        const int before = runs;
        size_t held = 0;
        int kept_seen = 0;
        for (int g = 0; g < kGroups; ++g)
            for (int i = 0; i < kEach; ++i) {
                const bool want = kept(g, i) && kept_seen++ >= first_held;
                EXPECT_EQ(cache.holds(crowded_key(g, i)), want) << g << " " << i;
                held += want;
            }
        EXPECT_EQ(cache.holds(crowded_key(kGroups, 0)), c.max_runs != 0);
        EXPECT_EQ(cache.size(), held + (c.max_runs != 0));
        for (int g = 0; g < kGroups; ++g)
            for (int i = 0; i < kEach; ++i)
                if (cache.holds(crowded_key(g, i))) {
                    EXPECT_EQ(call(g, i), g * 100 + i);
                }
        EXPECT_EQ(runs, before);
    }
}

// In a one-shot process a handed-over run serves every use until the next
// step and is dropped at its first use after it; elsewhere it stays.
TEST(Memo, AHandedOverRunIsDroppedAtItsFirstUseAfterAStepInAOneShotProcess) {
    MemoCache<int> cache(
        100, [](const int&) { return size_t(1); }, true);
    int runs = 0;
    auto call = [&](int k) {
        return cache.call(key_of(k), [&] {
            ++runs;
            return k * 10;
        });
    };
    set_memo_single_compilation(true);
    EXPECT_EQ(call(1), 10);
    EXPECT_EQ(call(1), 10);
    EXPECT_EQ(runs, 1);
    evict_memo_caches(0);
    EXPECT_EQ(call(1), 10);  // handed over
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(call(1), 10);
    EXPECT_EQ(runs, 2);
    set_memo_single_compilation(false);
    evict_memo_caches(0);
    EXPECT_EQ(call(1), 10);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(runs, 2);
}

// A kept result is the stored one, not a copy, with the run's mutations
// replayed as a lookup's; it outlives the run's eviction and goes with the
// last holder.
TEST(Memo, AKeptResultIsTheStoredOneAndOutlivesItsRun) {
    struct Probe {
        Probe(int v, int* d) : value(v), destroyed(d) {}
        Probe(const Probe&) = delete;
        Probe& operator=(const Probe&) = delete;
        ~Probe() { ++*destroyed; }
        int value;
        int* destroyed;
    };
    MemoCache<std::shared_ptr<const Probe>, Tracked<Store>, TrackedMut<Sink>> cache;
    int destroyed = 0;
    Store store{{{"x", 1}, {"y", 5}}};
    auto body = [&](Tracked<Store> s, TrackedMut<Sink> sink) {
        const int x = read(s, "x");
        if (x % 2 == 1) sink.apply(SinkCall{"odd x"});
        return std::make_shared<const Probe>(x + read(s, "y"), &destroyed);
    };
    Sink first;
    (void)cache.call(key_of(1), body, Tracked<Store>(store), TrackedMut<Sink>(first));

    Sink sink;
    auto kept = cache.lookup_kept(key_of(1), Tracked<Store>(store), TrackedMut<Sink>(sink));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->get()->value, 6);
    EXPECT_EQ(kept->get().use_count(), 1);  // nothing copied out
    EXPECT_EQ(sink.warnings, std::vector<std::string>{"odd x"});
    auto again = cache.lookup_kept(key_of(1), Tracked<Store>(store), TrackedMut<Sink>(sink));
    ASSERT_TRUE(again);
    EXPECT_EQ(&again->get(), &kept->get());
    again.reset();

    for (auto [name, value] : {std::pair{"x", 3}, std::pair{"y", 0}}) {
        Store changed = store;
        changed.values[name] = value;
        EXPECT_FALSE(cache.lookup_kept(key_of(1), Tracked<Store>(changed), TrackedMut<Sink>(sink)))
            << name;
    }
    EXPECT_FALSE(cache.lookup_kept(key_of(2), Tracked<Store>(store), TrackedMut<Sink>(sink)));

    evict_memo_caches(0);
    evict_memo_caches(0);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(kept->get()->value, 6);
    kept.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(Memo, WorkerThreadsOfOneBodyRecordIntoTheSameRun) {
    MemoCache<int, Tracked<Store>> cache;
    int runs = 0;
    auto f = [&](const Tracked<Store>& store) {
        return cache.call(
            key_of(0),
            [&](Tracked<Store> store) {
                ++runs;
                std::atomic<int> sum{0};
                std::vector<std::thread> workers;
                for (int w = 0; w < 4; ++w)
                    workers.emplace_back([&, w] {
                        for (int k = 0; k < 8; ++k)
                            sum += read(store, "k" + std::to_string((w + k) % 8));
                    });
                for (auto& th : workers) th.join();
                return sum.load();
            },
            store);
    };
    Store store;
    for (int k = 0; k < 8; ++k) store.values["k" + std::to_string(k)] = k;
    EXPECT_EQ(f(Tracked<Store>(store)), 4 * 28);
    EXPECT_EQ(f(Tracked<Store>(store)), 4 * 28);
    EXPECT_EQ(runs, 1);
    store.values["k7"] = 107;  // read by every worker: the one run logged it
    EXPECT_EQ(f(Tracked<Store>(store)), 4 * 128);
    EXPECT_EQ(runs, 2);
}

// A check of a stored run records what it asked into the caller's log: all
// of it when every answer matches, else the questions up to the first that
// differs, that one with its new answer, and nothing after it.
TEST(Memo, ACheckedRunRecordsWhatItAskedUpToTheFirstDifference) {
    Store store{{{"a", 1}, {"b", 2}, {"c", 3}}};
    const Tracked<Store> root(store);
    Tracked<Store>::Record run;
    for (const char* key : {"a", "b", "c"})
        run.push_back(
            {StoreCall{key}, memo_detail::call_digest(StoreCall{key}), hash_int(store.value(key))});
    auto asked = [](CallLog<StoreCall>& log) {
        std::vector<std::pair<std::string, Hash128>> out;
        for (const RecordedCall<StoreCall>& c : log.take()) out.emplace_back(c.call.key, c.answer);
        return out;
    };
    {
        CallLog<StoreCall> log(nullptr);
        EXPECT_TRUE(root.nested(log).still_valid(run));
        EXPECT_EQ(asked(log), (std::vector<std::pair<std::string, Hash128>>{
                                  {"a", hash_int(1)}, {"b", hash_int(2)}, {"c", hash_int(3)}}));
    }
    store.values["b"] = 20;
    const Tracked<Store> changed(store);
    CallLog<StoreCall> outer(nullptr);
    CallLog<StoreCall> log(&outer);
    EXPECT_FALSE(changed.nested(log).still_valid(run));
    const std::vector<std::pair<std::string, Hash128>> expected{{"a", hash_int(1)},
                                                                {"b", hash_int(20)}};
    EXPECT_EQ(asked(log), expected);
    EXPECT_EQ(asked(outer), expected);
}

// Workers of one body whose memoised calls hit check the stored runs at
// once, each recording the checked questions into the body's log (and so
// into the log above it): the run of the body depends on all of them.
TEST(Memo, WorkersCheckingRunsAtOnceRecordEveryQuestionAbove) {
    MemoCache<int, Tracked<Store>> inner_cache;
    std::atomic<int> inner_runs{0};
    // Reads more keys than a short log scans, some shared between keys.
    auto inner = [&](int n, const Tracked<Store>& store) {
        return inner_cache.call(
            key_of(n),
            [&](Tracked<Store> store) {
                ++inner_runs;
                int sum = 0;
                for (int k = 0; k < 12; ++k) sum += read(store, "k" + std::to_string((n + k) % 16));
                return sum;
            },
            store);
    };
    MemoCache<int, Tracked<Store>> outer_cache;
    int outer_runs = 0;
    auto outer = [&](const Tracked<Store>& store) {
        return outer_cache.call(
            key_of(0),
            [&](Tracked<Store> store) {
                ++outer_runs;
                std::atomic<int> sum{0};
                std::vector<std::thread> workers;
                for (int w = 0; w < 4; ++w)
                    workers.emplace_back([&, w] {
                        for (int i = 0; i < 50; ++i) sum += inner((w * 4 + i) % 16, store);
                    });
                for (auto& th : workers) th.join();
                return sum.load();
            },
            store);
    };
    Store store;
    for (int k = 0; k < 16; ++k) store.values["k" + std::to_string(k)] = 1;
    // The inner runs are stored first, so that the outer body's calls hit.
    for (int n = 0; n < 16; ++n) inner(n, Tracked<Store>(store));
    CallLog<StoreCall> pass(nullptr);
    const Tracked<Store> root(store);
    EXPECT_EQ(outer(root.nested(pass)), 200 * 12);
    EXPECT_EQ(inner_runs.load(), 16);
    EXPECT_EQ(pass.take().size(), 16u);  // every key, once
    EXPECT_EQ(outer(Tracked<Store>(store)), 200 * 12);
    EXPECT_EQ(outer_runs, 1);
    store.values["k5"] = 2;  // read by some inner runs only
    EXPECT_EQ(outer(Tracked<Store>(store)), 200 * 12 + 150);
    EXPECT_EQ(outer_runs, 2);
}

// A log taken out starts again: past the length where it keeps a digest set,
// the calls it recorded before are recorded anew, each once.
TEST(Memo, ATakenLogRecordsItsCallsAgain) {
    CallLog<StoreCall> log(nullptr);
    auto record = [&](int from, int to) {
        for (int k = from; k < to; ++k) {
            Hasher128 h;
            h.write_i64(k);
            log.record(StoreCall{"k" + std::to_string(k)}, h.finish128(), hash_int(k));
        }
    };
    record(0, 20);
    record(0, 20);
    EXPECT_EQ(log.take().size(), 20u);
    record(10, 30);
    record(10, 30);
    EXPECT_EQ(log.take().size(), 20u);
}

// Batches of checked questions copied into a log and on into the one above
// keep what recording them one by one keeps, in the same order: each call
// once, first asked first, whether the batch is larger than the room the log
// has, repeats itself or repeats what the log holds.
TEST(Memo, BatchesRecordedAtOnceKeepWhatRecordingOneByOneKeeps) {
    auto call = [](int k) {
        StoreCall c{"k" + std::to_string(k)};
        return RecordedCall<StoreCall>{c, memo_detail::call_digest(c), hash_int(k)};
    };
    auto keys = [](CallLog<StoreCall>& log) {
        std::vector<std::string> out;
        for (const RecordedCall<StoreCall>& c : log.take()) out.push_back(c.call.key);
        return out;
    };
    // {first, count, step}: keys first, first + step, ... (mod 997)
    const struct {
        int first, count, step;
    } batches[] = {{0, 3, 1},    {2, 9, 1},   {5, 1, 1},     {0, 40, 3},  {100, 600, 7},
                   {1, 1500, 5}, {7, 2, 900}, {40, 2000, 1}, {0, 997, 1}, {3, 5, 2}};
    CallLog<StoreCall> outer(nullptr), log(&outer);
    CallLog<StoreCall> one_outer(nullptr), one(&one_outer);
    const RecordedCall<StoreCall> before = call(500);
    log.record(before.call, before.digest, before.answer);
    one.record(before.call, before.digest, before.answer);
    for (const auto& b : batches) {
        std::vector<RecordedCall<StoreCall>> batch;
        for (int i = 0; i < b.count; ++i) batch.push_back(call((b.first + i * b.step) % 997));
        log.record_all(batch);
        for (const RecordedCall<StoreCall>& c : batch) one.record(c.call, c.digest, c.answer);
    }
    const std::vector<std::string> expected = keys(one);
    EXPECT_EQ(expected.size(), 997u);
    EXPECT_EQ(keys(log), expected);
    EXPECT_EQ(keys(outer), expected);
    EXPECT_EQ(keys(one_outer), expected);
}

// Room made ahead in a log, before or after its first questions, past the
// length where it keeps a set or below it, larger or smaller than what comes,
// and passed on to the log above (unless that one holds as many already),
// keeps what a log grown from empty keeps: each call once, first asked first,
// at both levels, and a taken log starts again without the room.
TEST(Memo, LogsGivenRoomKeepWhatLogsGrownFromEmptyKeep) {
    auto call = [](int k) {
        StoreCall c{"k" + std::to_string(k)};
        return RecordedCall<StoreCall>{c, memo_detail::call_digest(c), hash_int(k)};
    };
    auto keys = [](CallLog<StoreCall>& log) {
        std::vector<std::string> out;
        for (const RecordedCall<StoreCall>& c : log.take()) out.push_back(c.call.key);
        return out;
    };
    // {calls the log above holds first, calls before the room, room}
    const struct {
        int above, before, room;
    } cases[] = {{0, 0, 5000}, {0, 3, 3},     {0, 7, 40},    {0, 20, 2},
                 {0, 300, 9},  {10, 5, 2000}, {2000, 5, 50}, {700, 0, 600}};
    for (const auto& c : cases) {
        CallLog<StoreCall> outer(nullptr), log(&outer);
        CallLog<StoreCall> plain_outer(nullptr), plain(&plain_outer);
        auto both = [&](CallLog<StoreCall>& a, CallLog<StoreCall>& b, int from, int count,
                        int step) {
            std::vector<RecordedCall<StoreCall>> batch;
            for (int i = 0; i < count; ++i) batch.push_back(call((from + i * step) % 2999));
            a.record_all(batch);
            for (const RecordedCall<StoreCall>& q : batch) b.record(q.call, q.digest, q.answer);
        };
        both(outer, plain_outer, 1, c.above, 3);
        both(log, plain, 0, c.before, 1);
        log.reserve(size_t(c.room));
        log.reserve(size_t(c.room) / 2);  // asked again, for less
        both(log, plain, 5, 1200, 7);
        both(log, plain, 0, 400, 1);
        const std::vector<std::string> expected = keys(plain);
        EXPECT_EQ(keys(log), expected) << c.above << " " << c.before << " " << c.room;
        EXPECT_EQ(keys(outer), keys(plain_outer)) << c.above << " " << c.before << " " << c.room;
        // Taken: the room goes with it, the calls are recorded anew.
        both(log, plain, 0, 30, 1);
        EXPECT_EQ(keys(log), keys(plain));
    }
}

// A call whose stored run no longer holds runs its body with logs as large as
// that run's record: the new run records what the body asked, each once, and
// so does the caller's log.
TEST(Memo, AMissWithAStaleRunRecordsAsAnyMiss) {
    MemoCache<int, Tracked<Store>> cache;
    Store store;
    for (int k = 0; k < 300; ++k) store.values["k" + std::to_string(k)] = k;
    int runs = 0;
    auto body = [&](Tracked<Store> s) {
        ++runs;
        int sum = 0;
        for (int round = 0; round < 2; ++round)
            for (int k = 0; k < 300; k += 1 + round) sum += read(s, "k" + std::to_string(k));
        return sum;
    };
    auto asked = [&](Store& input) {
        Tracked<Store> root(input);
        CallLog<StoreCall> log(nullptr);
        const int got = cache.call(Hash128{0x5a1e, 7}, body, root.nested(log));
        std::vector<std::string> keys;
        for (const RecordedCall<StoreCall>& c : log.take()) keys.push_back(c.call.key);
        return std::pair(got, keys);
    };
    const auto [first, first_keys] = asked(store);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(first_keys.size(), 300u);
    // The first answer differs: the caller's log holds that one question
    // alone when the body starts.
    store.values["k0"] = 1000;
    const auto [second, second_keys] = asked(store);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(second, first + 2000);
    EXPECT_EQ(second_keys, first_keys);
    const auto [third, third_keys] = asked(store);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(third, second);
    EXPECT_EQ(third_keys, first_keys);
}

// The sets that tell a log's calls apart and the answers kept for an input
// take digests for slots as they come: digests that land on the same slot
// (lo and hi swapped mix alike), the all-zero digest that marks a free slot,
// and digests with few bits set stay apart while the tables grow.
TEST(Memo, DigestTablesTellEveryDigestApartWhileTheyGrow) {
    // The first few answers are kept inline, before the table: the zero
    // digest comes later.
    std::vector<Hash128> digests;
    for (uint64_t i = 1; i <= 1500; ++i) {
        if (i == 10) digests.push_back(Hash128{0, 0});
        digests.push_back(Hash128{i, 0});
        digests.push_back(Hash128{0, i});
        digests.push_back(Hash128{i, i * 7919});
        digests.push_back(Hash128{i * 7919, i});
    }
    auto answer_of = [](const Hash128& d) { return Hash128{~d.hi, d.lo + 1}; };

    memo_detail::DigestSet set;
    auto answers = make_rc<memo_detail::AnswerCache>();
    EXPECT_TRUE(set.empty());
    for (size_t n = 0; n < digests.size(); ++n) {
        const Hash128& d = digests[n];
        EXPECT_TRUE(set.insert(d)) << n;
        EXPECT_FALSE(set.insert(d)) << n;
        Hash128 found;
        EXPECT_FALSE(answers->find(d, found)) << n;
        answers->insert(d, answer_of(d));
        answers->insert(d, Hash128{1, 1});  // a later answer does not replace the first
    }
    EXPECT_FALSE(set.empty());
    for (size_t n = 0; n < digests.size(); ++n) {
        const Hash128& d = digests[n];
        EXPECT_FALSE(set.insert(d)) << n;
        Hash128 found;
        ASSERT_TRUE(answers->find(d, found)) << n;
        EXPECT_EQ(found, answer_of(d)) << n;
    }
    Hash128 found;
    EXPECT_FALSE(answers->find(Hash128{1501, 0}, found));
    set.clear();
    EXPECT_TRUE(set.empty());
    EXPECT_TRUE(set.insert(Hash128{0, 0}));
    EXPECT_TRUE(set.insert(Hash128{5, 0}));
}

// Read directly: address_space_bound's first answer would be inherited by
// the children that later tests run under a bound.
bool address_space_bounded() {
    rlimit limit{};
    return getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY;
}

// A one-shot process keeps its runs and their records in the memo's storage:
// once every run is dropped nothing of it is held, whichever mode made the
// runs, and it can be given back.
TEST(Memo, DroppedRunsHoldNothingOfTheStorage) {
    evict_memo_caches(0);
    evict_memo_caches(0);
    Routine f;
    Store store{{{"x", 3}, {"y", 1}}};
    Sink sink;
    EXPECT_EQ(f(1, Tracked<Store>(store), TrackedMut<Sink>(sink)), 4);  // made in the heap
    set_memo_single_compilation(true);
    for (int n = 2; n < 50; ++n)
        EXPECT_EQ(f(n, Tracked<Store>(store), TrackedMut<Sink>(sink)), n * 3 + 1);
    const bool stored = !address_space_bounded();
    if (stored) {
        EXPECT_NE(memo_storage_held(), 0u);
    }
    EXPECT_EQ(f.runs, 49);
    evict_memo_caches(0);
    evict_memo_caches(0);
    EXPECT_EQ(f.cache.size(), 0u);
    EXPECT_EQ(memo_storage_held(), 0u);
    if (stored) {
        EXPECT_TRUE(release_memo_storage());
    }
    // Runs made after the release hit and replay as before.
    Sink again;
    EXPECT_EQ(f(2, Tracked<Store>(store), TrackedMut<Sink>(again)), 7);
    EXPECT_EQ(f(2, Tracked<Store>(store), TrackedMut<Sink>(again)), 7);
    EXPECT_EQ(f.runs, 50);
    EXPECT_EQ(again.warnings, (std::vector<std::string>{"odd x", "uses y"}));
    set_memo_single_compilation(false);
    evict_memo_caches(0);
    evict_memo_caches(0);
}

TEST(Memo, EightThreadsShareOneCache) {
    Routine f;
    Store store{{{"x", 3}, {"y", 1}}};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            Tracked<Store> shared_input(store);
            for (int i = 0; i < 400; ++i) {
                Sink sink;
                int n = (i + t) % 16;
                if (f(n, shared_input, TrackedMut<Sink>(sink)) != n * 3 + 1) ++wrong;
                if (sink.warnings.size() != 2) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(f.cache.size(), 16u);  // racing misses replace each other
}

}  // namespace
}  // namespace quorel
