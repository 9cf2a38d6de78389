#pragma once
// What was worked out once for a run of content nodes, found again by the
// nodes' identity: an editor's later compilation hands the stages the very
// nodes evaluation reused for the unchanged parts of a document, so a stage
// that compares a run's handles with those it kept learns that the run is
// unchanged without reading a node. An entry holds its nodes, so none of
// them can change or give its address to another while it is kept; a node
// counts as the same when its header and its span are.
#include <cstddef>
#include <memory>
#include <optional>
#include <span>

#include "quorel/foundations/content.hpp"
#include "quorel/utils/hash128.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

// All of `hash_content` but the field hash, for a key that writes one of
// its own making in its place (a sequence's children in stretches, say).
void hash_content_apart_from_fields(Hasher128& hasher, const Content& content);

// How many nodes two runs share at their start and, of the rest, at their
// end, by identity: an edited document against the one before it, compared
// once so that a stage finds its unchanged parts by their place. The two
// counts never add up to more than the shorter run.
struct CommonEnds {
    std::size_t prefix = 0;
    std::size_t suffix = 0;
};
CommonEnds common_ends(std::span<const Content> before, std::span<const Content> now);
// The same for two sequences' children, the last answer kept with both: the
// stages of one compilation that compare the document with the one before
// it (its key, its realization) compare it once.
CommonEnds common_ends(const SharedVector<Content>& before, const SharedVector<Content>& now);

// Holds an old document's children until the memo caches' eviction step.
// The stages that compare an edited document with the one before it hold
// the one before until the next edit, and so are often the last hold on its
// nodes: their release, node by node, is then no part of an edit's request
// (the service takes the eviction step after its reply).
void release_at_eviction(SharedVector<Content> children);

class ContentRunMemory {
  public:
    ContentRunMemory();
    ~ContentRunMemory();
    ContentRunMemory(const ContentRunMemory&) = delete;
    ContentRunMemory& operator=(const ContentRunMemory&) = delete;

    // The value kept for exactly these nodes in this order, if any.
    std::optional<Hash128> find(std::span<const Content> nodes) const;
    std::optional<Hash128> find(std::span<const Content* const> nodes) const;
    // Keeps `value` for the nodes (copies of the handles), in place of what
    // was kept for a run with the same first node and length.
    void keep(std::span<const Content> nodes, const Hash128& value);
    void keep(std::span<const Content* const> nodes, const Hash128& value);

    // The hash of the nodes one after the other (`hash_content` of each),
    // kept for them and found again by their identity. An empty run is not
    // kept.
    Hash128 digest(std::span<const Content> nodes);
    Hash128 digest(std::span<const Content* const> nodes);

  private:
    class Store;
    std::unique_ptr<Store> store_;
};

}  // namespace quorel
