#pragma once
// A page of a root flow composed once and reused across the passes of a
// compile and across compiles, where the flow's work is the same at its start
// and it reads the same children (see region_memo.cpp).
#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/layout/flow/distribute.hpp"
#include "quorel/layout/flow/flow.hpp"
#include "quorel/query/locator.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace quorel::layout {

// What the pages of one flow share as their keys are made: the
// configuration's hash, made for the first page that is keyed, and room for
// the words its children are keyed by.
struct RegionKeying {
    std::optional<Hash128> config;
    // Room for the words, left as it was between pages (every word used is
    // written first), and how many the last page gave.
    std::unique_ptr<uint64_t[]> room;
    std::size_t room_size = 0;
    std::size_t size = 0;

    std::span<const uint64_t> words() const { return {room.get(), size}; }
};

// As `compose_region`, with the same frame, work and diagnostics after it.
// `keying` is the flow's, the same for each of its pages.
DiagResult<Frame> compose_region_memoized(PassContext& engine, FlowWork& work,
                                          const FlowConfig& config, Locator locator,
                                          const LayoutRegions& regions, RegionKeying& keying);

// How many regions this process composed and how many it took from the
// memo (for tests).
struct RegionMemoCounts {
    uint64_t composed = 0;
    uint64_t reused = 0;
};
RegionMemoCounts region_memo_counts();

}  // namespace quorel::layout
