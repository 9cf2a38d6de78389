#pragma once
// Composition: one region of a flow with its columns and the insertions
// around them: floats at the top or bottom of a column or of the whole
// region, and footnote entries at the bottom of a column under a separator.
// Adding an insertion leaves less room for the in-flow content, so the
// column (or the region, for region-wide floats) is laid out again from a
// checkpoint; placed insertions are known by location and skipped then.
#include <optional>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/layout/flow/distribute.hpp"
#include "quorel/layout/flow/flow.hpp"
#include "quorel/query/locator.hpp"

namespace quorel::layout {

struct InsertionArea {
    std::optional<Frame> separator;
    std::vector<std::pair<FlowPlaced*, Frame>> top_floats;
    std::vector<std::pair<FlowPlaced*, Frame>> bottom_floats;
    std::vector<Frame> footnotes;
    std::vector<Location> handled;
    AbsoluteLength top_height;
    AbsoluteLength bottom_height;
    AbsoluteLength width;

    void push_float(FlowPlaced* child, Frame frame, bool top);
    void push_footnote_frame(AbsoluteLength gap, Frame frame);
    void push_footnote_separator(AbsoluteLength clearance, Frame frame);
    AbsoluteLength height() const { return top_height + bottom_height; }
    bool is_handled(Location location) const;
};

class FlowComposer {
  public:
    FlowComposer(PassContext& engine, FlowWork& work, const FlowConfig& config,
                 Dimensions page_base)
        : engine_(engine), work_(work), config_(config), page_base_(page_base) {}

    PassContext& engine() { return engine_; }
    FlowWork& work() { return work_; }
    const FlowConfig& config() const { return config_; }

    // For distribution.
    FlowResult<void> place_float(FlowPlaced* child, const LayoutRegions& regions, bool clearance,
                                 bool migratable);
    FlowResult<void> place_footnotes_in_frame(const LayoutRegions& regions, const Frame& frame,
                                              AbsoluteLength need, bool breakable, bool migratable);
    AbsoluteLength insertion_width() const {
        return length_max(column_area_.width, page_area_.width);
    }

    FlowResult<Frame> page_contents(Locator locator, const LayoutRegions& pod);
    const InsertionArea& page_area() const { return page_area_; }
    InsertionArea take_page_area() { return std::exchange(page_area_, InsertionArea{}); }

  private:
    std::span<const AbsoluteLength> column_backlog(const LayoutRegions& pod);
    FlowResult<Frame> lay_out_column(Locator locator, const LayoutRegions& regions);
    FlowResult<void> column_contents(const LayoutRegions& pod, Frame& out);
    FlowResult<void> place_footnote(const Content& note, LayoutRegions& regions,
                                    AbsoluteLength need, bool migratable);
    bool is_handled(Location location) const;
    DiagResult<Frame> lay_out_footnote_separator(Dimensions base);

    PassContext& engine_;
    FlowWork& work_;
    const FlowConfig& config_;
    Dimensions page_base_;
    InsertionArea page_area_;
    InsertionArea column_area_;
    uint64_t column_ = 0;
    std::optional<FootnoteRest> footnote_rest_;
    std::vector<Content> footnote_queue_;
};

// The frame of one region with its columns and insertions.
DiagResult<Frame> compose_region(PassContext& engine, FlowWork& work, const FlowConfig& config,
                                 Locator locator, const LayoutRegions& regions);

// The numbers of the marked lines of a finished column, placed in the margin
// beside it; `column` is the column's index in its region.
DiagResult<void> lay_out_line_numbers(PassContext& engine, const FlowConfig& config,
                                      const FlowLineNumberConfig& lines, Locator locator,
                                      uint64_t column, Frame& frame);

// The area's insertions around the inner frame; the area's placed
// locations join the work's handled set.
Frame finalize_insertions(InsertionArea area, FlowWork& work, AbsoluteLength clearance,
                          AbsoluteLength gap, Frame inner);

}  // namespace quorel::layout
