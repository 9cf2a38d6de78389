#pragma once
// Page collection: the realized pairs of a document cut into the items the
// page layout walks. Runs of content between page breaks (laid out as one
// flow over pages of one configuration), stretches of introspection tags
// that fall between pages, and parity requests that may add a blank page.
#include <deque>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/pagebreak.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/query/locator_split.hpp"

namespace quorel::layout {

// Sub-lists are views into the collector's own copy of the pairs.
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

// Cuts the pairs into page items as they come: pairs are added in document
// order, once final, and an item is made as soon as no later pair can change
// it, so that its run can be laid out while the rest of the document is still
// being realized. Any way of cutting the pairs into additions gives the same
// items. The list always holds a run that yields a page. Tags around page
// breaks are reordered so that the start markers of elements that continue
// after a break follow it.
class PageCollector {
  public:
    PageCollector(const Locator& locator, StyleChain styles);
    PageCollector(const PageCollector&) = delete;
    PageCollector& operator=(const PageCollector&) = delete;

    // The first `plain` pairs are known to hold no tag and no break, so
    // the cut need not ask them.
    void add(std::span<const ContentWithChain> pairs, std::size_t plain = 0);
    // After the last pair: makes the remaining items.
    void finish();

    // The items made so far, in document order. Their pairs stay valid and in
    // place while the collector lives.
    std::span<const PageItem> items() const { return items_; }
    // The run that the pairs to come go on, should no break come before
    // them: its locator and the styles it starts with. `next` is the first
    // pair to come, which starts it unless pairs added are left over.
    std::pair<Locator, StyleChain> open_run(const Content& next) const;

  private:
    // Makes the next item from the pairs at the cursor, or answers false
    // when the pairs after them could still change it.
    bool step(bool at_end);
    void collect(bool at_end);

    Locator locator_;
    LocatorSplit split_;
    StyleChain styles_;
    bool pending_ = true;
    // The pairs in blocks that never move; items view the pairs of the block
    // they were made from, and only the last block has pairs left to cut.
    std::deque<std::vector<ContentWithChain>> blocks_;
    std::size_t cursor_ = 0;  // the first pair of the last block not in an item
    // Pairs of the last block known to hold no tag and no break.
    std::size_t plain_begin_ = 0;
    std::size_t plain_end_ = 0;
    std::size_t added_ = 0;
    std::vector<PageItem> items_;
};

}  // namespace quorel::layout
