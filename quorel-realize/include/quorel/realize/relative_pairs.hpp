#pragma once
// Realized pairs kept apart from the chain they were realized under, for a
// later realization of the same content under an equal chain to take again.
// Each chain is stored as the chain it was realized under (`outer`) or as
// the entries of a link over another stored link; taking the pairs makes the
// links again on top of the chain met then, each link where the realization
// made one, so that chains shared there are shared again.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "quorel/foundations/content.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/realize/realize.hpp"

namespace quorel::realize {

class RelativePairs {
  public:
    RelativePairs() = default;
    // The stored pairs point into the stored contents.
    RelativePairs(const RelativePairs&) = delete;
    RelativePairs& operator=(const RelativePairs&) = delete;

    // Once, on an empty store: stores `pairs` in these terms (their
    // contents copied: a pair may point at a child where it stands in its
    // sequence); false when a chain does not end in `outer`, and what was
    // stored is then of no use. The style lists the links view must be kept
    // alive beside this.
    bool store(std::span<const RealizedPair> pairs, StyleChain outer);
    // Appends the stored pairs to `out`, their links made again on `outer`
    // in `arenas`. The pairs point into this: the caller keeps it alive.
    void take(RealizationArenas& arenas, StyleChain outer, std::vector<RealizedPair>& out) const;

  private:
    // A pair's chain is the outer chain itself (`tail` below zero) or a
    // link of its entries over stored link `tail`.
    struct StoredPair {
        const Content* content;
        const StyleEntry* entries;
        std::size_t len;
        int32_t tail;
    };
    // A link object the chains point at: a copy of the outer chain (`tail`
    // below zero) or the entries over link `tail`, stored before it.
    struct StoredLink {
        const StyleEntry* entries;
        std::size_t len;
        int32_t tail;
    };

    // Reserved for every pair before the first is stored, so never moved.
    std::vector<Content> contents_;
    std::vector<StoredPair> pairs_;
    std::vector<StoredLink> links_;
};

}  // namespace quorel::realize
