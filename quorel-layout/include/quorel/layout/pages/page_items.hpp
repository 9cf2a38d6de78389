#pragma once
// Page collection: the realized pairs of a document cut into the items the
// page layout walks. Runs of content between page breaks (laid out as one
// flow over pages of one configuration), stretches of introspection tags
// that fall between pages, and parity requests that may add a blank page.
#include <span>
#include <variant>
#include <vector>

#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/pagebreak.hpp"
#include "quorel/query/locator.hpp"

namespace quorel::layout {

// Sub-lists are views into the caller's pair list.
struct PageRunItem {
    std::span<const ContentWithChain> pairs;
    StyleChain styles;  // the run's initial styles
    Locator locator;
};
struct PageTagsItem {
    std::span<const ContentWithChain> pairs;  // all tags
};
// One blank page unless the next page already has the parity.
struct PageParityItem {
    Parity parity = Parity::Odd;
    StyleChain styles;
    Locator locator;
};
using PageItem = std::variant<PageRunItem, PageTagsItem, PageParityItem>;

// Cuts the pairs into page items; the list always holds a run that yields a
// page. Tags around page breaks are reordered in place so that the start
// markers of elements that continue after a break follow it.
std::vector<PageItem> collect_page_items(std::span<ContentWithChain> pairs, const Locator& locator,
                                         StyleChain styles);

}  // namespace quorel::layout
