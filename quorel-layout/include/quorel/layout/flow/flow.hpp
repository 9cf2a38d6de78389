#pragma once
// A flow: realized block-level content laid out into a sequence of regions,
// one frame per region. Collection turns the pairs into flow children;
// composition fills each region's columns with them (distribution) and
// places floats and footnotes around them.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/dir.hpp"
#include "quorel/layout/flow/children.hpp"
#include "quorel/layout/inline/paragraph.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/model/par_line_marker.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/query/locator_split.hpp"

namespace quorel::layout {

// Root: a page body (footnotes are placed here); block: a container of
// block-level content; inline: a container of inline content, collected as
// one paragraph.
enum class FlowMode : uint8_t { Root = 0, Block = 1, Inline = 2 };

struct FlowColumnConfig {
    uint64_t count = 1;
    AbsoluteLength width;
    AbsoluteLength gutter;
    Direction dir = Direction::LTR;
};

// The entry that lists a note (located from the note's location).
Content footnote_entry_content(const Content& note);

struct FlowFootnoteConfig {
    Content separator;
    // What a note is listed as: its `footnote.entry`.
    Content (*entry)(const Content& note) = &footnote_entry_content;
    AbsoluteLength clearance;
    AbsoluteLength gap;
    bool expand = false;
};

// Line numbers beside the numbered lines of a root flow's columns.
struct FlowLineNumberConfig {
    LineNumberScope scope = LineNumberScope::Document;
    // For markers without a clearance of their own.
    AbsoluteLength default_clearance;
};

struct FlowConfig {
    FlowMode mode = FlowMode::Block;
    StyleChain shared;
    FlowColumnConfig columns;
    FlowFootnoteConfig footnote;
    std::optional<FlowLineNumberConfig> line_numbers;  // root flows only
    // The child that receives width-only regions, if any (see `layout_flow`).
    const FlowChild* width_only_child = nullptr;
};

// A root flow's line numbering under these styles: the scope of
// `par.line.numbering-scope` and 2.6% of the page's width, kept between
// 0.75em and 2.5em.
FlowLineNumberConfig flow_line_number_config(const StyleChain& shared);

// The columns of a flow in regions of this width: one column when the width
// is not finite; the gutter's ratio taken of the width.
FlowColumnConfig flow_column_config(AbsoluteLength width, uint64_t count, ResolvedRelative gutter,
                                    Direction dir);

// The configuration of a flow with these styles in these regions.
FlowConfig flow_config(StyleChain shared, const LayoutRegions& regions, uint64_t count,
                       ResolvedRelative gutter, FlowMode mode);

// The region loop over collected children: one composed region after the
// other until the work is done.
DiagResult<Fragment> flow_regions(PassContext& engine, std::span<const FlowChild> children,
                                  const FlowConfig& config, Locator locator, LayoutRegions regions);

// The locator a flow's children are collected under: the first its split
// hands out.
Locator flow_children_locator(LocatorSplit& split);

// The whole flow, one frame per region used.
DiagResult<Fragment> layout_flow(PassContext& engine, std::span<const ContentWithChain> pairs,
                                 Locator locator, StyleChain shared, LayoutRegions regions,
                                 uint64_t count, ResolvedRelative gutter, FlowMode mode);

// What a page's flow lists its footnotes with: the flow's styles and
// regions of the column's width and full height, expanded as distribution
// expands an entry. The entries' inner layouts (their show rule, their
// text) do not depend on the height left where distribution places them.
struct FootnoteEntryRegions {
    StyleChain shared;
    LayoutRegions regions;
};
// A root flow's entry regions in these regions.
LayoutRegions footnote_entry_regions(const FlowConfig& config, const LayoutRegions& regions);

// The entries of a paragraph's footnotes, laid out in a whole column as
// collection's tasks lay them out ahead, the results and reports dropped.
void lay_out_entries_ahead(const PassContext& engine, const Fragment& paragraph,
                           const FootnoteEntryRegions& notes);

// The locators and situations collection gives a flow's paragraphs, found
// pair by pair, in order, as collection finds them.
class ParagraphPlan {
  public:
    // `children` is the locator the flow collects its children under.
    explicit ParagraphPlan(const Locator& children) : split_(children) {}
    // The paragraph's, or none for a pair that is no paragraph.
    std::optional<std::pair<Locator, ParagraphSituation>> next(const Content& content);

  private:
    LocatorSplit split_;
    ParagraphSituation situation_ = ParagraphSituation::First;
};

// The children of the pairs, in order. `base` is (column width, full
// height) and `expand` the regions' horizontal expansion; `block_expand`,
// where known, the expansion distribution gives unbreakable blocks (which
// lets them be laid out ahead, on the pool); `notes`, in a page's flow, how
// the footnotes of paragraphs laid out ahead are listed, so that their
// entries' inner layouts are made ahead too.
DiagResult<std::vector<FlowChild>> flow_collect(
    PassContext& engine, FlowArena& arena, std::span<const ContentWithChain> pairs, Locator locator,
    Dimensions base, bool expand, FlowMode mode,
    std::optional<Axes<bool>> block_expand = std::nullopt,
    const FootnoteEntryRegions* notes = nullptr);

// Appends one paragraph's lines with the leading between them and each
// line's need under the widow and orphan rules.
void collect_lines(FlowArena& arena, std::vector<FlowChild>& out, Fragment lines,
                   AbsoluteLength leading, const StyleChain& styles);

}  // namespace quorel::layout
