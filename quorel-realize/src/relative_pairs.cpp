/*
 * Keeps realized pairs apart from the style chain they were made under, so that they can be put on
 * another chain later. Storing cuts each pair's chain where it meets the outer chain and numbers
 * the links above that point; taking builds those links again in an arena on top of the chain it
 * is given. Contents are held here, but style entries are only pointed to, so their memory must
 * outlast this object and the pairs taken from it.
 */
#include "quorel/realize/relative_pairs.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <algorithm>
#include <new>
#include <optional>

namespace quorel::realize {

// Expects an object with nothing stored yet. Answers false when a pair's chain does not end in the
// outer one; what was stored by then is incomplete and must not be taken.
bool RelativePairs::store(std::span<const RealizedPair> pairs, StyleChain outer) {
    absl::flat_hash_map<const Content*, const Content*> contents;
    absl::flat_hash_map<const StyleChain*, int32_t> links;
    absl::InlinedVector<const StyleChain*, 8> path;
    // The index of the link object `at`, stored with the links it rests on.
    auto link_of = [&](const StyleChain* at) -> std::optional<int32_t> {
        path.clear();
        int32_t below = -1;
        while (true) {
            if (!at) return std::nullopt;
            if (auto found = links.find(at); found != links.end()) {
                below = found->second;
                break;
            }
            if (*at == outer) {
                below = int32_t(links_.size());
                links_.push_back(StoredLink{nullptr, 0, -1});
                links.emplace(at, below);
                break;
            }
            path.push_back(at);
            at = at->tail;
        }
        // The path runs from the head down, so it is stored backwards to put each tail before the
        // link that rests on it. For a pair whose chain is a on b on outer, outer becomes link 0,
        // b becomes link 1, and the pair keeps tail 1.
        for (std::size_t i = path.size(); i-- > 0;) {
            const int32_t index = int32_t(links_.size());
            links_.push_back(StoredLink{path[i]->entries, path[i]->len, below});
            links.emplace(path[i], index);
            below = index;
        }
        return below;
    };
    pairs_.reserve(pairs.size());
    // Room for one content per pair is made first, so that adding contents does not move those the
    // stored pairs already point to.
    contents_.reserve(pairs.size());
    for (const RealizedPair& pair : pairs) {
        auto [found, fresh] = contents.try_emplace(pair.content, nullptr);
        if (fresh) found->second = &contents_.emplace_back(*pair.content);
        StoredPair stored{found->second, pair.chain.entries, pair.chain.len, -1};
        if (!(pair.chain == outer)) {
            std::optional<int32_t> tail = link_of(pair.chain.tail);
            if (!tail) return false;
            stored.tail = *tail;
        }
        pairs_.push_back(stored);
    }
    return true;
}

void RelativePairs::take(RealizationArenas& arenas, StyleChain outer,
                         std::vector<RealizedPair>& out) const {
    // The links made again side by side, in the order stored: a link's
    // tail is stored before it, so it is made by then.
    StyleChain* made = links_.empty()
                           ? nullptr
                           : static_cast<StyleChain*>(arenas.bump()->allocate(
                                 links_.size() * sizeof(StyleChain), alignof(StyleChain)));
    for (std::size_t i = 0; i < links_.size(); ++i) {
        const StoredLink& link = links_[i];
        new (made + i) StyleChain(
            link.tail < 0 ? outer
                          : StyleChain{link.entries, link.len, made + std::size_t(link.tail)});
    }
    // Grown as pushing would grow it, but once for all the pairs.
    const std::size_t needed = out.size() + pairs_.size();
    // Doubling keeps repeated takes from reallocating each time: 10 pairs in room for 16, with 8
    // more to add, reserve 32 rather than 18.
    if (needed > out.capacity()) out.reserve(std::max(needed, 2 * out.capacity()));
    for (const StoredPair& pair : pairs_)
        out.push_back({pair.content, pair.tail < 0 ? outer
                                                   : StyleChain{pair.entries, pair.len,
                                                                made + std::size_t(pair.tail)}});
}

}  // namespace quorel::realize
