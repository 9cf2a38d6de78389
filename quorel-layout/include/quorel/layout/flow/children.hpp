#pragma once
// The children of a flow: what collection makes of the realized pairs and
// distribution places region by region. Records that need more than two
// numbers live in the flow's arena; a child refers to them.
//
// Block and placed records cache their last layout keyed by the hash of the
// layout's input, so distribution and composition may ask again at no cost.
// Records refer to the flow's content and style chains, which outlive them
// (both belong to the flow layout that owns the arena).
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/axes.hpp"
#include "quorel/layout/fr.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/utils/hash128.hpp"

namespace quorel::layout {

// Bump storage for one flow's records; destroys them, newest first, when
// the flow is done.
class FlowArena {
  public:
    FlowArena() = default;
    FlowArena(const FlowArena&) = delete;
    FlowArena& operator=(const FlowArena&) = delete;
    ~FlowArena() {
        for (auto it = drops_.rbegin(); it != drops_.rend(); ++it) it->second(it->first);
    }

    template <class T, class... A>
    T* make(A&&... args) {
        void* raw = bump_.allocate(sizeof(T), alignof(T));
        T* made = new (raw) T(std::forward<A>(args)...);
        if constexpr (!std::is_trivially_destructible_v<T>)
            drops_.emplace_back(made, [](void* p) { static_cast<T*>(p)->~T(); });
        return made;
    }

  private:
    std::pmr::monotonic_buffer_resource bump_;
    std::vector<std::pair<void*, void (*)(void*)>> drops_;
};

// One cached result: the hash of its input, and what the layout gave for
// it, errors included.
template <class T>
class LayoutCacheCell {
  public:
    // The result stays valid until the next call: a block spilling over many
    // regions reads one frame of it per region, and a copy each time would
    // cost as much as the whole fragment.
    template <class Compute>
    const DiagResult<T>& get_or_compute(Hash128 key, Compute&& compute) {
        if (entry_ && entry_->first == key) return entry_->second;
        if (borrowed_) throw_internal_error("layout cache cell is already borrowed");
        borrowed_ = true;
        DiagResult<T> result = compute();
        borrowed_ = false;
        entry_.emplace(key, std::move(result));
        return entry_->second;
    }

  private:
    bool borrowed_ = false;
    std::optional<std::pair<Hash128, DiagResult<T>>> entry_;
};

// The 128-bit hash of regions: current size, expansion, full height,
// backlog heights and last height.
Hash128 hash_regions_128(const LayoutRegions& regions);

// A line of a paragraph. Its frame is not the line's own: it is held for as
// long as the flow's children by the arena, or by a paragraph's run kept in
// the cache, which the arena holds on to. A recompile finds nearly every
// paragraph in the cache, and a copy of its lines would write to each
// line's item list, which stands anywhere in memory. What the page keys and
// distribution read of the frame is copied beside it, so that they read the
// line and its list, not the frame between them.
struct FlowLine {
    FlowLine(const Frame& line, AbsoluteLength need_, Axes<FixedAlignment> align_)
        : frame(&line),
          items(line.item_list().get()),
          size(line.size()),
          baseline(line.baseline()),
          kind(line.kind()),
          align(align_),
          need(need_) {}
    // A line over `line`, which the arena holds.
    static FlowLine* make(FlowArena& arena, Frame line, AbsoluteLength need,
                          Axes<FixedAlignment> align) {
        const Frame* held = arena.make<Frame>(std::move(line));
        return arena.make<FlowLine>(*held, need, align);
    }

    const Frame* frame;
    const FrameItemList* items;  // the frame's (null for one without)
    Dimensions size;
    std::optional<AbsoluteLength> baseline;
    FrameMode kind;
    Axes<FixedAlignment> align;
    // What must fit before the line may start in a region (its own height,
    // or its widow or orphan group).
    AbsoluteLength need;
};

// A block child points at its pair's content, which outlives the flow's
// children as the pair's chain does: holding a reference of its own would
// write to every block's header, on whichever thread lays the run out.
struct FlowSingleBlock {
    std::optional<Fraction> fr;
    Locator locator;
    LayoutCacheCell<Frame> cache;
    const Content* element = nullptr;
    StyleChain styles;
    // The element and its styles as the block calls key them (block_digest):
    // made by collection where its plan made it, else on first use (zero
    // until then). A flow's children are read by one thread at a time.
    mutable Hash128 digest;
    Axes<FixedAlignment> align{FixedAlignment::Start, FixedAlignment::Start};
    bool sticky = false;
    bool alone = false;

    const Hash128& key_digest() const;
    DiagResult<Frame> layout(PassContext& engine, LayoutRegion region);
};

struct BlockSpill;

struct FlowBreakableBlock {
    LayoutCacheCell<Fragment> cache;
    Locator locator;
    StyleChain styles;
    const Content* element = nullptr;  // as in FlowSingleBlock
    mutable Hash128 digest;            // as in FlowSingleBlock
    Axes<FixedAlignment> align{FixedAlignment::Start, FixedAlignment::Start};
    bool sticky = false;
    bool alone = false;

    const Hash128& key_digest() const;
    // Valid until the block is laid out again.
    const DiagResult<Fragment>& layout_regions(PassContext& engine, LayoutRegions regions);
    // With the regions' hash already known.
    const DiagResult<Fragment>& layout_regions(PassContext& engine, LayoutRegions regions,
                                               Hash128 key);
    DiagResult<std::pair<Frame, std::optional<BlockSpill>>> layout_first(PassContext& engine,
                                                                         LayoutRegions regions);
};

// The rest of a breakable block that did not fit into its first region. It
// lays the block out again from that region over the whole chain, so the
// block's cached fragment serves every piece.
struct BlockSpill {
    bool content = false;
    FlowBreakableBlock* block = nullptr;
    AbsoluteLength first;
    AbsoluteLength full;
    // The heights the pieces so far were laid out in, the current region's
    // included, then the regions after it: the block's backlog. Shared, as
    // the flow copies its work at every region, and the chain of a block
    // spilling over many regions is long.
    std::shared_ptr<const std::vector<AbsoluteLength>> chain;
    // The last height trailing entries were cut from the chain as.
    std::optional<AbsoluteLength> cut;
    std::size_t consumed = 0;
    std::size_t min_backlog = 0;
    Hash128 key;
    // The regions a next piece finds when they are those after the ones this
    // piece was given, which leaves the chain as it is.
    const AbsoluteLength* next_backlog = nullptr;
    std::size_t next_size = 0;
    AbsoluteLength next_height;
    AbsoluteLength width;
    std::optional<AbsoluteLength> last;
    Axes<bool> expand{false, false};

    DiagResult<std::pair<Frame, std::optional<BlockSpill>>> layout_next(PassContext& engine,
                                                                        LayoutRegions regions) &&;
};

// Where a placed child goes vertically: a given side, or the float's choice.
enum class PlacedVAlign : uint8_t { Auto, None, Start, Center, End };

struct FlowPlaced {
    ResolvedRelative dx;
    ResolvedRelative dy;
    Locator locator;
    LayoutCacheCell<Frame> cache;
    StyleChain styles;
    Content element;
    AbsoluteLength clearance;
    // None when the element's alignment is `auto`.
    std::optional<Alignment> alignment;
    FixedAlignment align_x = FixedAlignment::Start;
    PlacedVAlign align_y = PlacedVAlign::None;
    PlacementScope scope = PlacementScope::Column;
    bool floating = false;

    DiagResult<Frame> layout(PassContext& engine, Dimensions base);
    // The element's location, else one derived from its place in the flow.
    Location location() const;
};

enum class FlowChildKind : uint8_t {
    Tag = 0,
    Spacing = 1,
    Fractional = 2,
    Line = 3,
    SingleBlock = 4,
    BreakableBlock = 5,
    Placed = 6,
    Flush = 7,
    ColumnBreak = 8,
};

// Spacing weakness as collection assigns it (2 is never made).
namespace weakness {
inline constexpr uint8_t strong = 0;
inline constexpr uint8_t weak_v = 1;
inline constexpr uint8_t block_given = 3;
inline constexpr uint8_t paragraph = 4;
inline constexpr uint8_t leading = 5;
}  // namespace weakness

class FlowChild {
  public:
    // `holder` is the tag element the tag came in, where it is known: its
    // cached field hash stands for the tag's in the page keys.
    static FlowChild tag(const Tag* tag, const Content* holder = nullptr) {
        return FlowChild(FlowChildKind::Tag, 0, Payload{.tag = {tag, holder}});
    }
    static FlowChild spacing(ResolvedRelative amount, uint8_t weakness) {
        FlowChild c(FlowChildKind::Spacing, weakness, Payload{});
        c.payload_.rel = amount;
        return c;
    }
    static FlowChild fractional(Fraction fr) {
        FlowChild c(FlowChildKind::Fractional, 0, Payload{});
        c.payload_.fr = fr;
        return c;
    }
    static FlowChild line(FlowLine* line) {
        return FlowChild(FlowChildKind::Line, 0, Payload{.line = line});
    }
    static FlowChild single(FlowSingleBlock* block) {
        return FlowChild(FlowChildKind::SingleBlock, 0, Payload{.single = block});
    }
    static FlowChild breakable(FlowBreakableBlock* block) {
        return FlowChild(FlowChildKind::BreakableBlock, 0, Payload{.breakable = block});
    }
    static FlowChild placed(FlowPlaced* placed) {
        return FlowChild(FlowChildKind::Placed, 0, Payload{.placed = placed});
    }
    static FlowChild flush() { return FlowChild(FlowChildKind::Flush, 0, Payload{}); }
    static FlowChild column_break(bool weak) {
        return FlowChild(FlowChildKind::ColumnBreak, weak ? 1 : 0, Payload{});
    }

    FlowChildKind kind() const noexcept { return kind_; }
    const Tag* as_tag() const noexcept { return payload_.tag.tag; }
    const Content* tag_holder() const noexcept { return payload_.tag.holder; }
    ResolvedRelative as_spacing() const noexcept { return payload_.rel; }
    uint8_t weakness() const noexcept { return extra_; }
    Fraction as_fractional() const noexcept { return payload_.fr; }
    FlowLine* as_line() const noexcept { return payload_.line; }
    FlowSingleBlock* as_single() const noexcept { return payload_.single; }
    FlowBreakableBlock* as_breakable() const noexcept { return payload_.breakable; }
    FlowPlaced* as_placed() const noexcept { return payload_.placed; }
    bool break_weak() const noexcept { return extra_ != 0; }

  private:
    struct TagRef {
        const Tag* tag = nullptr;
        const Content* holder = nullptr;
    };
    union Payload {
        TagRef tag = {};
        ResolvedRelative rel;
        Fraction fr;
        FlowLine* line;
        FlowSingleBlock* single;
        FlowBreakableBlock* breakable;
        FlowPlaced* placed;
    };
    FlowChild(FlowChildKind kind, uint8_t extra, Payload payload)
        : kind_(kind), extra_(extra), payload_(payload) {}

    FlowChildKind kind_;
    uint8_t extra_;
    Payload payload_;
};

}  // namespace quorel::layout
