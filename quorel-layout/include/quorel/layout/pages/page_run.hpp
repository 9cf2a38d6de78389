#pragma once
// A page run: one stretch of content between page breaks, laid out as one
// flow over as many pages as it needs, all with the page configuration its
// page-wide styles give, each page with its header, footer, background and
// foreground. What depends on the page's place in the document is left to
// finalization.
#include <optional>
#include <span>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/page.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/layout/sides.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/visualize/page_fill.hpp"

namespace quorel::layout {

// Which tags a page's frames hold: any at all, and any start of a page
// counter update (the only tags finalization must visit in order).
struct PageTags {
    bool any = false;
    bool page_updates = false;
};

struct LaidOutPage {
    Frame inner = Frame::soft({});  // the body
    PageFill fill;
    std::optional<NumberingSpec> numbering;
    Content supplement;
    std::optional<Frame> header;
    std::optional<Frame> footer;
    std::optional<Frame> background;  // page-sized
    std::optional<Frame> foreground;  // page-sized
    Sides<AbsoluteLength> margin;     // not yet mirrored
    PageBinding binding = PageBinding::Left;
    bool two_sided = false;
    // Found where the run laid the page out, so that a run taken from the
    // caches brings it along; unknown for a page made elsewhere.
    std::optional<PageTags> tags;
};

// The pages of one run (always at least one), reused from an earlier run of
// the same pairs and styles while what it asked answers alike.
DiagResult<std::vector<LaidOutPage>> page_run(PassContext& engine,
                                              std::span<const ContentWithChain> pairs,
                                              const Locator& locator, StyleChain styles);
// The same, laid out afresh.
DiagResult<std::vector<LaidOutPage>> page_run_body(PassContext& engine,
                                                   std::span<const ContentWithChain> pairs,
                                                   const Locator& locator, StyleChain styles);
// How a run of these pairs collects its flow's children, as `page_run` lays
// it out: the locator they are derived from, the base size of their layouts
// (the column's width, the body's height) and whether lines fill the width.
struct RootFlowPlan {
    Locator children;
    Dimensions base;
    bool expand = false;
    // The page-wide styles, and the regions footnote entries are laid out
    // in ahead.
    Styles shared;
    LayoutRegions notes;
};
RootFlowPlan root_flow_plan(std::span<const ContentWithChain> pairs, const Locator& locator,
                            StyleChain initial);

// The first page of a run without content under these styles.
DiagResult<LaidOutPage> blank_page(PassContext& engine, const Locator& locator, StyleChain styles);

// One marginal: nothing without content, else the content aligned so, laid
// out into one frame of the size.
DiagResult<std::optional<Frame>> layout_marginal(PassContext& engine, LocatorSplit& locators,
                                                 StyleChain styles,
                                                 const std::optional<Content>& content,
                                                 Dimensions size, Alignment alignment);

}  // namespace quorel::layout
