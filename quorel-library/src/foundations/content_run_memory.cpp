/*
 * Remembers the 128-bit hashes of runs of content nodes, so that a run seen again need not be
 * hashed again, and measures how far two content sequences agree at their ends. A digest looks the
 * run up by its first node and length, confirms the rest by identity, and on a miss hashes it with
 * no lock held and stores the answer. Entries own copies of the handles, so an address they
 * compare by cannot be reused while they live. Comparing two sequences remembers the last pair and
 * passes the replaced one to a holder that the memo caches' eviction step empties.
 */
#include "quorel/foundations/content_run_memory.hpp"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

namespace {

// The two overloads let the templates below accept runs of handles and runs of pointers to handles
// alike; a pointer must not be null.
const Content& node_of(const Content& node) {
    return node;
}
const Content& node_of(const Content* node) {
    return *node;
}

// Identity, not equality: two separately built nodes with equal fields count as different. That
// costs a new hash but gives no wrong one.
bool same_node(const Content& a, const Content& b) {
    return a.header() == b.header() && a.span().bits == b.span().bits;
}

}  // namespace

// The entries, dropped by the memo caches' eviction step once no
// compilation of the last `max_age` used them, as the memo's own runs are.
class ContentRunMemory::Store final : public memo_detail::CacheBase {
  public:
    // Registration is what lets the eviction step reach this object, so it must be undone before
    // the object goes away.
    Store() { register_cache(); }
    ~Store() override { unregister(); }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    template <class Node>
    std::optional<Hash128> find(std::span<const Node> nodes) {
        // An empty run has no first node to form a key from. `keep` skips it as well, so its
        // digest is computed on each request.
        if (nodes.empty()) return std::nullopt;
        const Content& first = node_of(nodes.front());
        // Only the first node goes into the key, which keeps a lookup cheap. Runs such as [a, b]
        // and [a, c] therefore share one slot: the later `keep` replaces the earlier, and the
        // comparison below tells them apart.
        const Key key{first.header(), first.span().bits, nodes.size()};
        Shard& shard = shard_of(key);
        std::lock_guard guard(shard.lock);
        auto it = shard.entries.find(key);
        if (it == shard.entries.end()) return std::nullopt;
        // Equal keys mean equal lengths and the same first node, so the checks start at index 1
        // and need no bounds test. For a run of one node nothing is left to compare.
        const std::vector<Content>& kept = it->second.nodes;
        if constexpr (std::is_same_v<Node, Content>) {
            // A handle is three words with no padding, and a header has one
            // record: handles of equal bytes are the same nodes, compared
            // many words at a time.
            static_assert(sizeof(Content) == 3 * sizeof(uint64_t));
            if (std::memcmp(static_cast<const void*>(kept.data() + 1),
                            static_cast<const void*>(nodes.data() + 1),
                            (nodes.size() - 1) * sizeof(Content)) != 0)
                return std::nullopt;
        } else {
            // Pointers do not place the handles side by side, so these are compared one at a time.
            for (std::size_t i = 1; i < nodes.size(); ++i)
                if (!same_node(kept[i], node_of(nodes[i]))) return std::nullopt;
        }
        // Marks the entry as used in this generation, which `evict` reads; it is written under the
        // shard's lock.
        it->second.last_used = memo_detail::current_generation();
        return it->second.value;
    }

    template <class Node>
    void keep(std::span<const Node> nodes, const Hash128& value) {
        if (nodes.empty()) return;
        // The copies are made before the lock is taken, so a long run does not hold up other
        // threads of the shard.
        std::vector<Content> copies;
        copies.reserve(nodes.size());
        for (const Node& node : nodes) copies.push_back(node_of(node));
        // The key is read before `copies` is moved into the entry, since the vector can no longer
        // be relied on after that.
        const Key key{copies.front().header(), copies.front().span().bits, copies.size()};
        Entry entry{std::move(copies), value, memo_detail::current_generation()};
        Shard& shard = shard_of(key);
        std::lock_guard guard(shard.lock);
        // What it replaces is released under the lock: no node of it is
        // another entry's only hold.
        shard.entries.insert_or_assign(key, std::move(entry));
    }

    // Drops entries last used before generation - max_age: at generation 10 with max_age 3, one
    // last used in 6 goes and one used in 7 stays. The first test keeps the unsigned subtraction
    // from wrapping while fewer generations have passed than max_age.
    void evict(uint64_t generation, uint64_t max_age) override {
        if (generation < max_age) return;
        const uint64_t oldest_kept = generation - max_age;
        for (Shard& shard : shards_) {
            // Locals are destroyed in reverse order, so it has to be declared before the guard for
            // the nodes to be released after unlocking.
            std::vector<Entry> dropped;  // released after the lock
            std::lock_guard guard(shard.lock);
            for (auto it = shard.entries.begin(); it != shard.entries.end();) {
                if (it->second.last_used < oldest_kept) {
                    dropped.push_back(std::move(it->second));
                    // Erasing invalidates the iterator to the erased element, so it is advanced
                    // first; the entry has already been moved out.
                    shard.entries.erase(it++);
                } else {
                    ++it;
                }
            }
        }
    }

  private:
    // Equality and hash cover the same three fields, as the map requires. The header is compared
    // as an address and never read through.
    struct Key {
        const void* header;
        uint64_t span;
        std::size_t length;
        bool operator==(const Key&) const = default;
        template <class H>
        friend H AbslHashValue(H state, const Key& key) {
            return H::combine(std::move(state), key.header, key.span, key.length);
        }
    };
    struct Entry {
        std::vector<Content> nodes;
        Hash128 value;
        uint64_t last_used = 0;
    };
    // The alignment gives each lock a cache line of its own, so threads on different shards do not
    // slow each other down.
    struct alignas(64) Shard {
        std::mutex lock;
        absl::flat_hash_map<Key, Entry> entries;
    };
    // The shift drops the low address bits, which vary little between aligned allocations. Headers
    // at 0x1000 and 0x1040 give 64 and 65, hence shards 0 and 1.
    Shard& shard_of(const Key& key) {
        return shards_[(reinterpret_cast<uintptr_t>(key.header) >> 6) % shards_.size()];
    }
    std::array<Shard, 8> shards_;
};

namespace {

// The count goes in first and the nodes follow in order. Both node types feed the hasher alike, so
// a run has the same digest either way it is passed.
template <class Node>
Hash128 digest_of(std::span<const Node> nodes) {
    Hasher128 hasher;
    hasher.write_length_prefix(nodes.size());
    for (const Node& node : nodes) hash_content(hasher, node_of(node));
    return hasher.finish128();
}

}  // namespace

namespace {

// Handles compared as bytes a block at a time (see `Store::find`), and
// only the block that differs node by node.
constexpr std::size_t kCompareBlock = 32;

// Different handles to equal content count as different, so a common end may come out shorter than
// a comparison by fields would give.
bool same_bytes(const Content* a, const Content* b, std::size_t count) {
    static_assert(sizeof(Content) == 3 * sizeof(uint64_t));
    return std::memcmp(static_cast<const void*>(a), static_cast<const void*>(b),
                       count * sizeof(Content)) == 0;
}

}  // namespace

// Finds the prefix first, by blocks and then by single nodes: 70 common nodes take two blocks of
// 32 and six single steps.
CommonEnds common_ends(std::span<const Content> before, std::span<const Content> now) {
    const std::size_t most = std::min(before.size(), now.size());
    CommonEnds ends;
    std::size_t& p = ends.prefix;
    while (p + kCompareBlock <= most &&
           same_bytes(before.data() + p, now.data() + p, kCompareBlock))
        p += kCompareBlock;
    while (p < most && same_bytes(before.data() + p, now.data() + p, 1)) ++p;
    // The suffix may use only what the prefix left of the shorter sequence, so the two never
    // overlap. For [a, a] and [a, a, a] the prefix is 2, nothing is left, and the suffix is 0.
    const std::size_t left = most - p;
    const Content* const b = before.data() + before.size();
    const Content* const n = now.data() + now.size();
    std::size_t& s = ends.suffix;
    while (s + kCompareBlock <= left &&
           same_bytes(b - s - kCompareBlock, n - s - kCompareBlock, kCompareBlock))
        s += kCompareBlock;
    while (s < left && same_bytes(b - s - 1, n - s - 1, 1)) ++s;
    return ends;
}

namespace {

// Keeps sequences alive until the next eviction step, so that their last release happens there and
// not in the middle of a comparison.
class HeldUntilEviction final : public memo_detail::CacheBase {
  public:
    HeldUntilEviction() { register_cache(); }
    ~HeldUntilEviction() override { unregister(); }
    HeldUntilEviction(const HeldUntilEviction&) = delete;
    HeldUntilEviction& operator=(const HeldUntilEviction&) = delete;

    void hold(SharedVector<Content> children) {
        std::vector<SharedVector<Content>> dropped;  // released after the lock
        std::lock_guard guard(lock_);
        // A process that takes no eviction step releases them as it goes.
        if (held_.size() >= kMostHeld) dropped.swap(held_);
        // With 64 sequences already held, the next call releases those 64 and starts again with
        // its own, which bounds the list.
        held_.push_back(std::move(children));
    }
    // Generation and age are ignored: each step releases whatever is held.
    void evict(uint64_t, uint64_t) override {
        std::vector<SharedVector<Content>> dropped;
        std::lock_guard guard(lock_);
        dropped.swap(held_);
    }

  private:
    static constexpr std::size_t kMostHeld = 64;
    std::mutex lock_;
    std::vector<SharedVector<Content>> held_;
};

}  // namespace

// The holder is made on first use and not destroyed at exit. An empty sequence has no nodes to
// release and is not held.
void release_at_eviction(SharedVector<Content> children) {
    if (children.empty()) return;
    static NoDestructor<HeldUntilEviction> held;
    held->hold(std::move(children));
}

namespace {

// The last two sequences compared, held so that neither storage is freed
// and given to another while the answer is kept.
struct LastCompare {
    // Guards the pair and its answer together; reading one without the other could match an answer
    // to the wrong sequences.
    std::mutex lock;
    SharedVector<Content> before;
    SharedVector<Content> now;
    CommonEnds ends;
};

LastCompare& last_compare() {
    static NoDestructor<LastCompare> last;
    return *last;
}

// A constant-time test for copies that share storage. False does not mean that the nodes differ.
bool same_storage(const SharedVector<Content>& a, const SharedVector<Content>& b) {
    return a.data() == b.data() && a.size() == b.size();
}

}  // namespace

CommonEnds common_ends(const SharedVector<Content>& before, const SharedVector<Content>& now) {
    // The same answer the full comparison would give: everything is prefix, which leaves nothing
    // for the suffix.
    if (same_storage(before, now)) return CommonEnds{now.size(), 0};
    LastCompare& last = last_compare();
    {
        std::lock_guard guard(last.lock);
        if (same_storage(last.before, before) && same_storage(last.now, now)) return last.ends;
    }
    const CommonEnds ends =
        common_ends(std::span<const Content>(before), std::span<const Content>(now));
    // The copies are taken before the lock and swapped in under it, after which these two hold the
    // previous pair. Threads that miss at the same time each compare, and the last to store wins.
    SharedVector<Content> dropped_before = before;
    SharedVector<Content> dropped_now = now;
    {
        std::lock_guard guard(last.lock);
        std::swap(last.before, dropped_before);
        std::swap(last.now, dropped_now);
        last.ends = ends;
    }
    // Passed on only after unlocking, so the two locks are not held together.
    release_at_eviction(std::move(dropped_before));
    release_at_eviction(std::move(dropped_now));
    return ends;
}

// Constructor and destructor are defined here because the unique_ptr can delete a Store only where
// that type is complete.
ContentRunMemory::ContentRunMemory() : store_(std::make_unique<Store>()) {}
ContentRunMemory::~ContentRunMemory() = default;

std::optional<Hash128> ContentRunMemory::find(std::span<const Content> nodes) const {
    return store_->find(nodes);
}
std::optional<Hash128> ContentRunMemory::find(std::span<const Content* const> nodes) const {
    return store_->find(nodes);
}
void ContentRunMemory::keep(std::span<const Content> nodes, const Hash128& value) {
    store_->keep(nodes, value);
}
void ContentRunMemory::keep(std::span<const Content* const> nodes, const Hash128& value) {
    store_->keep(nodes, value);
}

// Lookup and storing lock separately, so two threads may both miss and hash the same run; they
// store equal values, and the second replaces the first.
Hash128 ContentRunMemory::digest(std::span<const Content> nodes) {
    if (std::optional<Hash128> known = find(nodes)) return *known;
    const Hash128 computed = digest_of(nodes);
    keep(nodes, computed);
    return computed;
}
Hash128 ContentRunMemory::digest(std::span<const Content* const> nodes) {
    if (std::optional<Hash128> known = find(nodes)) return *known;
    const Hash128 computed = digest_of(nodes);
    keep(nodes, computed);
    return computed;
}

}  // namespace quorel
