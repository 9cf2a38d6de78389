#pragma once
// Distribution: as many of the flow's remaining children as fit into one
// region (a column), arranged into one frame. The work record carries what
// is left from one region to the next; copies of it are the checkpoints that
// composition and sticky blocks return to, so copying it is cheap.
#include <absl/container/flat_hash_set.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/layout/flow/children.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/query/hash128_hash.hpp"
#include "quorel/utils/shared_vector.hpp"

namespace quorel::layout {

// Locations of the floats and footnotes already placed. Copies share one set
// through a plain count: the set never leaves the flow's thread.
class HandledSet {
  public:
    HandledSet() = default;
    HandledSet(const HandledSet& other) noexcept : node_(other.node_) {
        if (node_) ++node_->count;
    }
    HandledSet& operator=(HandledSet other) noexcept {
        std::swap(node_, other.node_);
        return *this;
    }
    ~HandledSet() {
        if (node_ && --node_->count == 0) delete node_;
    }

    bool contains(Location location) const { return node_ && node_->set.contains(location); }
    void insert_all(std::span<const Location> locations);
    std::size_t size() const { return node_ ? node_->set.size() : 0; }
    // The locations in the order they came in, from the `from`th on.
    std::span<const Location> since(std::size_t from) const {
        return node_ ? std::span<const Location>(node_->order).subspan(from)
                     : std::span<const Location>();
    }
    // What the set holds, as a sum of its locations: the same for equal
    // sets whatever their order.
    Hash128 digest() const { return node_ ? node_->digest : Hash128{}; }

  private:
    struct Node {
        std::size_t count = 1;
        absl::flat_hash_set<Location, Hash128Hash> set;
        std::vector<Location> order;
        Hash128 digest;
    };
    Node* node_ = nullptr;
};

// The frames of a footnote entry still to be placed, from `next` on.
struct FootnoteRest {
    std::vector<Frame> frames;
    std::size_t next = 0;
};

// The backlog of a flow's column regions, built from the regions the flow was
// given. Each region after the first sees the same list from a later entry:
// its heights are the given backlog's from a later entry.
struct ColumnBacklog {
    const AbsoluteLength* from = nullptr;  // the given backlog it was built from
    std::size_t size = 0;
    AbsoluteLength first;  // the given current height
    uint64_t count = 0;
    std::vector<AbsoluteLength> heights;
};

// Every column backlog a flow built, kept to its end: a piece of a block
// spilling over columns knows the next regions by where their heights lie.
struct ColumnBacklogs {
    std::vector<std::unique_ptr<const ColumnBacklog>> built;
};

struct FlowWork {
    std::span<const FlowChild> children;
    // Shared by every copy the flow makes of its work (one a region).
    std::shared_ptr<ColumnBacklogs> column_backlogs;
    std::optional<BlockSpill> spill;
    SharedVector<FlowPlaced*> floats;
    SharedVector<Content> footnotes;
    std::optional<FootnoteRest> footnote_rest;
    SharedVector<const Tag*> tags;
    HandledSet handled;
    // Where set, the fewest children any copy of the work had left: what
    // a region read of them (see region_memo.cpp).
    std::size_t* low_water = nullptr;

    const FlowChild* head() const { return children.empty() ? nullptr : &children.front(); }
    // An empty list is a broken invariant: callers look at the head first.
    void advance();
    bool is_done() const {
        return children.empty() && !spill && floats.empty() && !footnote_rest && footnotes.empty();
    }
    void mark_handled(std::span<const Location> locations) { handled.insert_all(locations); }
};

// Why a step of distribution or composition ended early.
struct FlowStop {
    enum class Kind : uint8_t { EndRegion, Redo, Failed };
    Kind kind = Kind::EndRegion;
    bool forced = false;
    PlacementScope scope = PlacementScope::Column;
    DiagnosticList diagnostics;

    static FlowStop end_region(bool forced) { return {Kind::EndRegion, forced, {}, {}}; }
    static FlowStop redo(PlacementScope scope) { return {Kind::Redo, false, scope, {}}; }
    static FlowStop failed(DiagnosticList diagnostics) {
        return {Kind::Failed, false, {}, std::move(diagnostics)};
    }
};

template <class T>
using FlowResult = std::expected<T, FlowStop>;

class FlowComposer;

// Fills one region with the work's children. An end of region becomes the
// frame; a redo or a failure is handed back to composition.
FlowResult<Frame> distribute_region(FlowComposer& composer, LayoutRegions regions);

}  // namespace quorel::layout
