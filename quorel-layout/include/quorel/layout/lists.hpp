#pragma once
// The paged layout routines of bullet and numbered lists: each item becomes
// one row of a four-column grid (indent, marker or number, body indent,
// body) laid out by the grid layouter.
#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/query/locator.hpp"

namespace quorel {
class NativeRuleMap;  // foundations/native_rules.hpp
}  // namespace quorel

namespace quorel::layout {

DiagResult<Fragment> layout_list(const Content& list, PassContext& engine, Locator locator,
                                 StyleChain styles, LayoutRegions regions);
DiagResult<Fragment> layout_enum(const Content& list, PassContext& engine, Locator locator,
                                 StyleChain styles, LayoutRegions regions);

// The gap between items: `spacing` when it is a length, else the paragraph
// leading of a tight list or the paragraph spacing of a wide one.
Length list_item_gap(const Smart<Length>& spacing, bool tight, const StyleChain& styles);

// The paged rules of `list`, `enum` and `terms`.
void register_list_rules(NativeRuleMap& map);

}  // namespace quorel::layout
