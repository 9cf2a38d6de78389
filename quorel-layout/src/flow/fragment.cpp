/*
 * Turns content into laid-out frames by first realizing it into pairs and then running flow layout
 * over them. The public entries differ in how they reach the memo: each builds a region list or
 * column setup and asks a memoised call, which runs layout_fragment_columns only when no stored
 * run fits. Single-frame entries wrap one region as a list and unwrap the fragment afterwards.
 */
#include "quorel/layout/flow/fragment.hpp"

#include "container_memo.hpp"
#include "fields.hpp"
#include "quorel/diag/route.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/flow/flow.hpp"
#include "quorel/layout/memo.hpp"
#include "quorel/realize/realize.hpp"

namespace quorel::layout {

// Does the uncached work, and is called back from the memoised entries. A non-null realized_under
// is the locator outside the fragment's own memo call, and it sends realization through a cache of
// its own.
DiagResult<Fragment> layout_fragment_columns(PassContext& engine, const Content& content,
                                             Locator locator, StyleChain styles,
                                             LayoutRegions regions, uint64_t count,
                                             ResolvedRelative gutter,
                                             const Locator* realized_under) {
    if (regions.expand.x && !regions.size.width.is_finite())
        return error_at_span(content.span(), SharedString("cannot expand into infinite width"));
    if (regions.expand.y && !regions.size.height.is_finite())
        return error_at_span(content.span(), SharedString("cannot expand into infinite height"));
    // Checked before realization, so content that keeps nesting ends in an error instead of
    // exhausting the stack. A null route skips the check.
    if (engine.route && !engine.route->within(kMaxLayoutDepth))
        return hinted_error_at_span(content.span(), layout_depth_exceeded());
    NestingRoute route(engine.route, std::nullopt, 1);
    // Nested calls get a copy whose route points at the local link, so the caller's context keeps
    // its own depth. The copy must not outlive this call.
    PassContext inner = engine;
    inner.route = &route;

    // Must stay alive until layout_flow returns, since the pairs point into these stores; a reused
    // realization is kept alive through them too.
    realize::RealizationArenas arenas;
    realize::ContainerContentKind kind = realize::ContainerContentKind::HasBlocks;
    // The memoised realization is keyed by content and styles but not by regions, so the same body
    // laid out in another size can reuse its pairs. Both branches report the kind found.
    std::vector<realize::RealizedPair> pairs =
        QTRY(realized_under ? realize_container_memoized(inner, *realized_under, locator, arenas,
                                                         content, styles, kind)
                            : realize::realize(realize::PagedContainer{&kind}, inner, locator,
                                               arenas, content, styles));
    // Inline mode needs a body reported as InlineOnly; the initial HasBlocks otherwise leaves it
    // in block mode.
    FlowMode mode =
        kind == realize::ContainerContentKind::InlineOnly ? FlowMode::Inline : FlowMode::Block;
    return layout_flow(inner, pairs, locator, styles, regions, count, gutter, mode);
}

DiagResult<Fragment> layout_fragment(PassContext& engine, const Content& content, Locator locator,
                                     StyleChain styles, LayoutRegions regions) {
    return layout_fragment_memoized(engine, content, locator, styles, regions, 1,
                                    ResolvedRelative{});
}

DiagResult<Fragment> layout_fragment_realized_once(PassContext& engine, const Content& content,
                                                   Locator locator, StyleChain styles,
                                                   LayoutRegions regions) {
    return layout_fragment_realized_once_memoized(engine, content, locator, styles, regions);
}

DiagResult<Frame> layout_frame(PassContext& engine, const Content& content, Locator locator,
                               StyleChain styles, LayoutRegion region) {
    Fragment fragment =
        QTRY(layout_fragment(engine, content, locator, styles, regions_from_region(region)));
    return fragment_into_frame(std::move(fragment));
}

// Gives layout_frame's key for the same input, but the lookup also tries that key combined with
// the locator's place.
DiagResult<Frame> layout_frame_at_place(PassContext& engine, const Content& content,
                                        Locator locator, StyleChain styles, LayoutRegion region) {
    Fragment fragment = QTRY(layout_fragment_at_place_memoized(engine, content, locator, styles,
                                                               regions_from_region(region)));
    return fragment_into_frame(std::move(fragment));
}

DiagResult<Fragment> layout_columns(const Content& columns, PassContext& engine, Locator locator,
                                    StyleChain styles, LayoutRegions regions) {
    // The caller must pass a ColumnsElem, as the cast is dereferenced directly.
    const ColumnsElem& elem = *content_as<ColumnsElem>(columns);
    uint64_t count = fields::columns_count(elem, styles);
    // Checked before any column is laid out: past the bound, the columns
    // would take seconds and gigabytes to lay out.
    uint64_t filled = 0;
    // The added one is the current region, which the backlog leaves out: 3 columns with a backlog
    // of 4 fill 3 * 5 = 15. A product that overflows is refused as well.
    if (__builtin_mul_overflow(count, regions.backlog.size() + 1, &filled) ||
        filled > kMaxColumnRegions)
        return error_at_span(
            columns.span(),
            SharedString("these columns would fill more than 262,144 column regions (their "
                         "count times the regions they are given, nested columns multiplying)"));
    ResolvedRelative gutter = fields::columns_gutter(elem, styles);
    // Count and gutter go into the key, so one body set in 2 and in 3 columns keeps separate runs.
    return layout_fragment_memoized(engine, elem.body, locator, styles, regions, count, gutter);
}

DiagResult<Frame> layout_frame_routine(PassContext& engine, const Content& content,
                                       const Locator& locator, StyleChain styles,
                                       const LayoutRegion& region) {
    return layout_frame(engine, content, locator, styles, region);
}

}  // namespace quorel::layout
