/*
 * Lays out a run of content as a flow across successive regions and returns one frame for each
 * region composed. layout_flow builds the configuration, collects the content into children and
 * hands them to flow_regions, which composes region after region while a FlowWork value carries
 * what is left from one to the next. Configuration comes first because collection already needs
 * the column width. Locators are split off in a fixed order, the children's before the regions'.
 */
#include "quorel/layout/flow/flow.hpp"

#include <cmath>

#include "../pages/page_fields.hpp"
#include "fields.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/flow/compose.hpp"
#include "quorel/layout/flow/distribute.hpp"
#include "quorel/layout/flow/region_ops.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/model/par_line_marker.hpp"
#include "quorel/query/element_index.hpp"
#include "quorel/query/locator_split.hpp"
#include "quorel/utils/internal_error.hpp"
#include "region_memo.hpp"

namespace quorel::layout {

namespace {

// Regions in a row that place nothing before the flow gives up: a fault of
// layout, never a document's.
constexpr std::size_t kMaxIdleRegions = 10000;

// A snapshot of how much work is left, taken before and after a region to see whether the region
// achieved anything. It holds sizes and positions rather than contents. The flags spill and rest
// are needed beside their numbers, because an absent one also counts as 0.
struct Progress {
    std::size_t children;
    bool spill;
    std::size_t spill_backlog;
    std::size_t floats;
    std::size_t footnotes;
    bool rest;
    std::size_t rest_next;
    std::size_t handled;

    static Progress of(const FlowWork& work) {
        return {work.children.size(),
                work.spill.has_value(),
                work.spill ? work.spill->consumed : 0,
                work.floats.size(),
                work.footnotes.size(),
                work.footnote_rest.has_value(),
                work.footnote_rest ? work.footnote_rest->next : 0,
                work.handled.size()};
    }
    // The defaulted comparison covers every member, so a member added here takes part in the
    // progress check without further changes.
    friend bool operator==(const Progress&, const Progress&) = default;
};

}  // namespace

// Divides the width left after the n - 1 gutters among n columns. For 200pt, two columns and a 10%
// gutter, the gutter is 20pt and each column (200 - 20) / 2 = 90pt. With one column the gutter
// drops out and the column takes the full width.
FlowColumnConfig flow_column_config(AbsoluteLength width, uint64_t count, ResolvedRelative gutter,
                                    Direction dir) {
    FlowColumnConfig config;
    config.dir = dir;
    // An infinite width cannot be divided, so it gets a single column. Raising a count of 0 to 1
    // also keeps the division below from dividing by zero.
    config.count = width.is_finite() ? std::max<uint64_t>(count, 1) : 1;
    double product = gutter.ratio.get() * width.to_raw();
    // An infinite width makes the product infinite, or NaN when the ratio is 0. Only the absolute
    // part of the gutter is kept then.
    if (!std::isfinite(product)) product = 0;
    config.gutter = gutter.abs + AbsoluteLength::raw(product);
    double n = static_cast<double>(config.count);
    config.width = (width - config.gutter * (n - 1)) / n;
    return config;
}

// The entry takes over the note's span, and its location is derived from the note's, so the two
// stay linked but distinct. A note without a location gives an entry for which none is set here.
Content footnote_entry_content(const Content& note) {
    FootnoteEntryElem entry;
    entry.note = note;
    Content content = make_content(std::move(entry));
    content.set_span(note.span());
    if (std::optional<Hash128> location = content_location(note))
        content_set_location(content, location_derive(*location, 1));
    return content;
}

FlowLineNumberConfig flow_line_number_config(const StyleChain& shared) {
    FlowLineNumberConfig config;
    config.scope = par_line_numbering_scope(shared);
    // On a flipped page the height setting is the one that runs horizontally.
    Smart<Length> setting =
        page_fields::flipped(shared) ? page_fields::height(shared) : page_fields::width(shared);
    // An auto width counts as zero, which makes the clearance below end up at its lower bound.
    AbsoluteLength width =
        setting.is_auto() ? AbsoluteLength() : fields::resolve_length(*setting.custom, shared);
    AbsoluteLength size = fields::text_size(shared);
    AbsoluteLength lo = length_max(size * 0.75, AbsoluteLength());
    AbsoluteLength hi = length_max(size * 2.5, AbsoluteLength());
    // The share of the width is held between 0.75 and 2.5 times the text size. At 10pt text the
    // bounds are 7.5pt and 25pt: a width of 500pt gives 13pt, a width of 200pt gives 5.2pt and is
    // raised to 7.5pt.
    config.default_clearance = length_min(length_max(width * 0.026, lo), hi);
    return config;
}

FlowConfig flow_config(StyleChain shared, const LayoutRegions& regions, uint64_t count,
                       ResolvedRelative gutter, FlowMode mode) {
    FlowConfig config;
    config.mode = mode;
    config.shared = shared;
    config.columns =
        flow_column_config(regions.size.width, count, gutter, fields::text_direction(shared));
    config.footnote.separator = fields::footnote_separator(shared);
    config.footnote.clearance = fields::footnote_clearance(shared);
    config.footnote.gap = fields::footnote_gap(shared);
    config.footnote.expand = regions.expand.x;
    if (mode == FlowMode::Root) config.line_numbers = flow_line_number_config(shared);
    return config;
}

// The regions are taken by value, so stepping through them does not affect the caller's copy.
DiagResult<Fragment> flow_regions(PassContext& engine, std::span<const FlowChild> children,
                                  const FlowConfig& config, Locator locator,
                                  LayoutRegions regions) {
    LocatorSplit split(locator);
    FlowWork work;
    work.children = children;
    if (config.columns.count > 1) work.column_backlogs = std::make_shared<ColumnBacklogs>();
    Fragment fragment;
    RegionKeying keying;
    std::size_t idle = 0;
    uint64_t index = 0;
    while (true) {
        Progress before = Progress::of(work);
        // The index goes into the key, so successive regions derive under different keys: {0, 1},
        // then {1, 1}.
        Locator region_locator = locator_derive_next(split, Hash128{index++, 1});
        Frame frame =
            QTRY(compose_region_memoized(engine, work, config, region_locator, regions, keying));
        fragment.push_back(std::move(frame));
        bool done = work.is_done();
        // Finished work does not end the loop while the regions expand vertically and the backlog
        // still has heights: the remaining regions get frames too, even with no content left for
        // them.
        if (done && (!regions.expand.y || regions.backlog.empty())) break;
        // Only idle regions in a row count towards the limit; a single region that makes progress
        // resets the counter.
        if (!done && Progress::of(work) == before) {
            if (++idle >= kMaxIdleRegions) throw_internal_error("flow made no progress");
        } else {
            idle = 0;
        }
        regions_next(regions);
    }
    return fragment;
}

namespace {

// In width-only regions the flow is measured for its width alone, which is
// the widest of its frames. A breakable block with only tags and spacing
// after it may then skip what only sets its height: no later child gets a
// different region from it, and without fractional spacing no earlier one
// is laid out again from the height left. Every other child gets full
// regions.
const FlowChild* width_only_child(std::span<const FlowChild> children) {
    for (const FlowChild& child : children) {
        if (child.kind() == FlowChildKind::Fractional) return nullptr;
        if (child.kind() == FlowChildKind::SingleBlock && child.as_single()->fr) return nullptr;
    }
    // Searches from the end for the last child that is neither a tag nor spacing; that one child
    // decides. An empty list, or one with only tags and spacing, gives null.
    for (std::size_t i = children.size(); i-- > 0;) {
        const FlowChild& child = children[i];
        if (child.kind() == FlowChildKind::Tag || child.kind() == FlowChildKind::Spacing) continue;
        return child.kind() == FlowChildKind::BreakableBlock ? &child : nullptr;
    }
    return nullptr;
}

}  // namespace

namespace {
// Several columns always fill the width, whatever the region asks for; the vertical setting is
// kept.
Axes<bool> root_block_expand(const FlowConfig& config, const LayoutRegions& regions) {
    return config.columns.count <= 1 ? regions.expand : Axes<bool>{true, regions.expand.y};
}
}  // namespace

// An entry gets one column's width and the full region height, not the height left over. It does
// not expand vertically, so it can be as short as its content.
LayoutRegions footnote_entry_regions(const FlowConfig& config, const LayoutRegions& regions) {
    LayoutRegions entry;
    entry.size = {config.columns.width, regions.full};
    entry.full = regions.full;
    entry.expand = {root_block_expand(config, regions).x, false};
    return entry;
}

// Uses key {0, 0}; layout_flow draws the regions' locator from the same split afterwards, under
// {1, 0}.
Locator flow_children_locator(LocatorSplit& split) {
    return locator_derive_next(split, Hash128{0, 0});
}

DiagResult<Fragment> layout_flow(PassContext& engine, std::span<const ContentWithChain> pairs,
                                 Locator locator, StyleChain shared, LayoutRegions regions,
                                 uint64_t count, ResolvedRelative gutter, FlowMode mode) {
    FlowConfig config = flow_config(shared, regions, count, gutter, mode);
    LocatorSplit split(locator);
    FlowArena arena;
    // A page's flow gives its unbreakable blocks the base region, expanded as
    // its columns are.
    std::optional<Axes<bool>> block_expand;
    if (mode == FlowMode::Root) block_expand = root_block_expand(config, regions);
    std::optional<FootnoteEntryRegions> notes;
    if (mode == FlowMode::Root)
        notes = FootnoteEntryRegions{shared, footnote_entry_regions(config, regions)};
    std::vector<FlowChild> children =
        QTRY(flow_collect(engine, arena, pairs, flow_children_locator(split),
                          Dimensions{config.columns.width, regions.full}, regions.expand.x, mode,
                          block_expand, notes ? &*notes : nullptr));
    // The pointer refers into the children vector, which must not be resized before flow_regions
    // returns.
    if (regions.width_only && mode != FlowMode::Root)
        config.width_only_child = width_only_child(children);
    return flow_regions(engine, children, config, locator_derive_next(split, Hash128{1, 0}),
                        regions);
}

}  // namespace quorel::layout
