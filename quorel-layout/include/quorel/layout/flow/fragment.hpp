#pragma once
// Content into frames: the routines every container lays its body out with.
// Both realize the content and run it as a flow (block-level content as
// blocks, inline-level content as one paragraph).
#include <cstdint>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/query/locator.hpp"

namespace quorel::layout {

// Nested layouts deeper than this fail.
inline constexpr std::size_t kMaxLayoutDepth = 72;

// One frame per region used.
DiagResult<Fragment> layout_fragment(PassContext& engine, const Content& content, Locator locator,
                                     StyleChain styles, LayoutRegions regions);
// The same for a body laid out again and again in other regions (a grid
// cell: its columns and rows measured, then laid out): its realization is
// kept apart from the regions and taken again.
DiagResult<Fragment> layout_fragment_realized_once(PassContext& engine, const Content& content,
                                                   Locator locator, StyleChain styles,
                                                   LayoutRegions regions);
// Exactly one frame, for one region.
DiagResult<Frame> layout_frame(PassContext& engine, const Content& content, Locator locator,
                               StyleChain styles, LayoutRegion region);
// The same for content laid out at many places that may read its place (a
// page's header or footer): kept per place where it does.
DiagResult<Frame> layout_frame_at_place(PassContext& engine, const Content& content,
                                        Locator locator, StyleChain styles, LayoutRegion region);
// A `columns` element: its body as a flow of `count` columns.
DiagResult<Fragment> layout_columns(const Content& columns, PassContext& engine, Locator locator,
                                    StyleChain styles, LayoutRegions regions);

// The shared body of the three: refuses expansion into infinite space and
// excessive nesting, realizes the content and lays it out as a flow. With
// `realized_under`, the locator a memoised call was asked under (`locator`
// being its body's), the realization goes through its own memo.
DiagResult<Fragment> layout_fragment_columns(PassContext& engine, const Content& content,
                                             Locator locator, StyleChain styles,
                                             LayoutRegions regions, uint64_t count,
                                             ResolvedRelative gutter,
                                             const Locator* realized_under = nullptr);

// The routine-table form of `layout_frame`, for code below layout.
DiagResult<Frame> layout_frame_routine(PassContext& engine, const Content& content,
                                       const Locator& locator, StyleChain styles,
                                       const LayoutRegion& region);

}  // namespace quorel::layout
