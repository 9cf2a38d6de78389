#pragma once
// The index of one pass's laid-out document: every located element in
// document order with the page and point where it landed, the numbering and
// supplement of every page, and the locations that share a locator key. The
// next pass asks it through queries. Immutable once built apart from its
// query cache, so any number of threads may read it at once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/label.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/query/content_list.hpp"
#include "quorel/query/location.hpp"
#include "quorel/query/position.hpp"
#include "quorel/utils/hash128.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/utils/shared_string.hpp"
#include "quorel/utils/shared_vector.hpp"

namespace quorel {

class Frame;
class Tag;

// A located element and where its start marker was first met.
struct IndexedElement {
    Content element;
    PagePosition position;
};

class Introspector {
  public:
    // The empty index of the first pass: no pages, no elements.
    Introspector();
    // Shares the tables, with a snapshot of the query cache under its read
    // lock; the copy's cache lives on alone.
    Introspector(const Introspector& other);
    Introspector(Introspector&& other) noexcept;
    Introspector& operator=(const Introspector&) = delete;
    ~Introspector();

    // Matches in document order; cached per selector hash.
    ContentList query(const Selector& selector) const;
    std::optional<Content> query_first(const Selector& selector) const;
    // "element does not exist in the document", "selector does not match any
    // element", "selector matches multiple elements" or a label error.
    MessageResult<Content> query_unique(const Selector& selector) const;
    // "label `<a>` does not exist in the document", "label `<a>` occurs
    // multiple times in the document".
    MessageResult<Content> query_label(Label label) const;
    // Matches up to and including the element at `location`; all matches
    // when it is unknown.
    std::size_t query_count_before(const Selector& selector, Location location) const;
    // At least 1.
    std::size_t pages() const noexcept;
    // Page 1 at the origin for an unknown location.
    std::size_t page(Location location) const;
    PagePosition position(Location location) const;
    // The numbering of the element's page (of page 1 for an unknown one).
    const NumberingSpec* page_numbering(Location location) const;
    // `hash128_optional_numbering` of that numbering, made once a page.
    Hash128 page_numbering_digest(Location location) const;
    // `digest` of `query(selector)`, made once a selector and digest.
    Hash128 query_digest(const Selector& selector, Hash128 (*digest)(const ContentList&)) const;
    Content page_supplement(Location location) const;
    const SharedString* anchor_of(Location location) const;
    // The candidate of the key's group nearest at or after the anchor, by
    // unsigned wrapping distance of element indices.
    std::optional<Location> nearest_of_group(Hash128 key, Location anchor) const;

    std::span<const IndexedElement> elements() const noexcept;
    // The places in `elements()` of one kind's elements, in document order;
    // empty when the index holds none of the kind.
    std::span<const uint32_t> places_of_kind(const ElementRecord* record) const noexcept;
    std::size_t page_count() const noexcept;
    // The element's index in document order; the largest value when unknown.
    uint64_t element_index(const Content& content) const;
    uint64_t location_index(Location location) const;

  private:
    friend class IntrospectorBuilder;
    // What the pages give, never changed once built and shared by the
    // copies: the memo keeps a laid-out document and hands out copies of it,
    // and a document of hundreds of pages indexes thousands of elements.
    // The tables and the query cache are defined with the index's code, so
    // that a unit that only reads an index does not compile hash tables.
    struct Tables;
    struct QueryCache;

    static const Rc<const Tables>& empty_tables();
    explicit Introspector(Rc<const Tables> tables);

    ContentList compute_query(const Selector& selector) const;

    Rc<const Tables> tables_;
    // Null only in a moved-from index, which answers uncached.
    std::unique_ptr<QueryCache> cache_;
};

// One laid-out page as the index needs it.
struct IntrospectedPage {
    const Frame* frame = nullptr;
    std::optional<NumberingSpec> numbering;
    Content supplement;
};

// What walking the layers of pages (background, header, body, footer,
// foreground) gave an index, kept by a caller from one build to the next. A
// layer whose item list is the very list walked last time, at the same place
// on its page, gives the same tags in the same order: the builder replays
// them instead of walking the layer again, and a page whose own item list is
// the one met last time is replayed whole. The lists are held while kept, so
// they cannot change and no address is reused; what none of the last few
// builds met (a compilation's passes, each from its own index) is dropped.
class PageWalkMemory {
  public:
    PageWalkMemory();
    PageWalkMemory(PageWalkMemory&& other) noexcept;
    PageWalkMemory& operator=(PageWalkMemory&& other) noexcept;
    ~PageWalkMemory();

    // The layers kept.
    std::size_t size() const noexcept;

  private:
    friend class IntrospectorBuilder;
    struct Layers;
    std::unique_ptr<Layers> layers_;
};

// Fills an index from pages in order; `finalize` places the elements.
class IntrospectorBuilder {
  public:
    IntrospectorBuilder();
    IntrospectorBuilder(const IntrospectorBuilder&) = delete;
    IntrospectorBuilder& operator=(const IntrospectorBuilder&) = delete;
    ~IntrospectorBuilder();

    void add_page(const Frame& frame, const std::optional<NumberingSpec>& numbering,
                  const Content& supplement);
    // With a walk memory, before any page: takes the index of the first of
    // `pages` whole from a kept build whose first pages they are (the same
    // lists, or lists of the same items), and gives how many it took; the
    // others are added with `add_page`.
    std::size_t take_kept_pages(std::span<const IntrospectedPage> pages);
    // Whether what was taken still holds with the pages added after it:
    // not when one of their groups names a parent among the taken elements,
    // whose content then goes between them. The pages are built again then.
    bool taken_holds() const;
    // A tag of output without pages, at the origin of page 1.
    void add_tag(const Tag& tag);
    // Gives every element an anchor when finalizing: its label's name when
    // no other element carries that label and the name does not start with
    // "loc-", else "loc-" and its 1-based place in document order.
    void set_anchor_elements(bool anchor);
    // Pages added from now on replay the layers `memory` kept where they are
    // unchanged and keep the others in it. The memory must outlive the
    // builder's use of it.
    void set_walk_memory(PageWalkMemory* memory);
    Introspector finalize() &&;

  private:
    struct State;
    std::unique_ptr<State> state_;
    PageWalkMemory* memory_ = nullptr;
};

// The index of a pass's pages (timing scope "introspect pages").
Introspector introspect_pages(std::span<const IntrospectedPage> pages);
// The same index, with the layers `memory` kept replayed (see PageWalkMemory).
Introspector introspect_pages(std::span<const IntrospectedPage> pages, PageWalkMemory& memory);

// A further location of the element at `location` (for the several located
// things one element makes): the hash of its 16 bytes and the 8 bytes of n.
Location location_derive(Location location, uint64_t n);

}  // namespace quorel
