#include "quorel/query/element_index.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <shared_mutex>
#include <utility>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/transform.hpp"
#include "quorel/query/hash128_hash.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel {

namespace {

constexpr uint64_t kUnknownIndex = std::numeric_limits<uint64_t>::max();

Location location_of(const Content& content) {
    std::optional<Location> location = content_location(content);
    if (!location) throw_internal_error("indexed element without a location");
    return *location;
}

Hash128 selector_hash(const Selector& selector) {
    Hasher128 hasher;
    hash_selector(selector, hasher);
    return hasher.finish128();
}

// Whether a selector counted with before selects as `selector` does: the
// same selector (see `selectors_same`), or one of the same element whose
// filter compares the same fields each with the same element function (the
// page counter's updates, which every page's number counts), which
// `selectors_same` never takes for the same but which select alike, and
// hash alike, by their records.
bool counted_alike(const Selector& known, const Selector& selector) {
    // Alternatives: copies of one selector share their list, and so select
    // alike (a counter's updates and its kind, made once a kind); two lists
    // whose kinds differ at a place are never the same.
    if (const OrSelector* x = known.get_if<OrSelector>()) {
        const OrSelector* y = selector.get_if<OrSelector>();
        if (!y || x->entries.size() != y->entries.size()) return false;
        if (x->entries.size() > 0 && x->entries.data() == y->entries.data()) return true;
        for (std::size_t i = 0; i < x->entries.size(); ++i) {
            const ElemSelector* p = x->entries[i].get_if<ElemSelector>();
            const ElemSelector* q = y->entries[i].get_if<ElemSelector>();
            if (p && q && p->element != q->element) return false;
        }
        return selectors_same(known, selector);
    }
    const ElemSelector* a = known.get_if<ElemSelector>();
    const ElemSelector* b = selector.get_if<ElemSelector>();
    if (a && b && a->element != b->element) return false;
    if (!a || !b || !a->filter || !b->filter || a->filter->size() != b->filter->size())
        return selectors_same(known, selector);
    for (std::size_t i = 0; i < a->filter->size(); ++i) {
        const FieldCondition& x = (*a->filter)[i];
        const FieldCondition& y = (*b->filter)[i];
        const Function* fx = x.value.get_if<Function>();
        const Function* fy = y.value.get_if<Function>();
        if (!fx || !fy || fx->kind() != FunctionKind::element ||
            fy->kind() != FunctionKind::element)
            return selectors_same(known, selector);
        if (x.field != y.field || std::get<1>(fx->repr) != std::get<1>(fy->repr)) return false;
    }
    return true;
}

// A hit at i, or the insertion point i: the number of entries whose element
// index is smaller than the target's.
struct SearchResult {
    bool hit = false;
    std::size_t at = 0;
};

}  // namespace

struct Introspector::Tables {
    std::vector<std::optional<NumberingSpec>> page_numberings;
    std::vector<Content> page_supplements;
    std::vector<IndexedElement> elements;
    // The end markers in the order met. Only a measured layout asks for a
    // key's group, and most keys end one element each: the groups are
    // gathered from the markers when first asked for, not while building.
    struct End {
        Hash128 key;
        Location location;
    };
    std::vector<End> ends;
    using KeyGroups = absl::flat_hash_map<Hash128, absl::InlinedVector<Location, 1>, Hash128Hash>;
    struct LazyGroups {
        std::once_flag once;
        KeyGroups groups;
    };
    std::unique_ptr<LazyGroups> lazy_groups = std::make_unique<LazyGroups>();
    absl::flat_hash_map<Location, std::size_t, Hash128Hash> location_index;
    absl::flat_hash_map<uint64_t, absl::InlinedVector<std::size_t, 1>> label_index;
    absl::flat_hash_map<Location, SharedString, Hash128Hash> anchors;
    // The elements of each kind, by their places in `elements` in document
    // order: a query by kind (the headings of an outline, the figures of a
    // list of figures) visits its kind's elements instead of every one the
    // document located, most of which are paragraphs.
    struct Kind {
        const ElementRecord* record;
        std::vector<uint32_t> places;
    };
    std::vector<Kind> kinds;
    std::size_t page_count = 0;

    const KeyGroups& key_groups() const {
        std::call_once(lazy_groups->once, [this] {
            for (const End& end : ends) lazy_groups->groups[end.key].push_back(end.location);
        });
        return lazy_groups->groups;
    }

    const std::vector<uint32_t>* places_of(const ElementRecord* record) const {
        for (const Kind& kind : kinds)
            if (kind.record == record) return &kind.places;
        return nullptr;
    }
};

struct Introspector::QueryCache {
    std::shared_mutex lock;
    absl::flat_hash_map<Hash128, ContentList, Hash128Hash> lists;
    // The element indices of a cached list, in its order, for the counts
    // before a location: every numbered element asks one, and searching the
    // list itself looked up each probed element's location. Never erased
    // while the index lives, so a found vector stays where it is.
    absl::flat_hash_map<Hash128, std::unique_ptr<const std::vector<uint64_t>>, Hash128Hash> orders;
    // The first few selectors counted with, compared as they stand (see
    // `counted_alike`): a document counts with a handful (headings,
    // equations, notes, figures of each kind), and hashing one cost more
    // than the count.
    static constexpr std::size_t kRecentOrders = 8;
    std::vector<std::pair<Selector, const std::vector<uint64_t>*>> recent_orders;
    // The answers' digests a check asks again and again of one index: a
    // whole list (each of its elements hashed), and a page's numbering (the
    // same few specs on hundreds of pages, asked of every element placed on
    // them).
    absl::flat_hash_map<Hash128, Hash128, Hash128Hash> list_digests;
    std::vector<Hash128> numbering_digests;  // by page, all or none
};

const Rc<const Introspector::Tables>& Introspector::empty_tables() {
    static const NoDestructor<Rc<const Tables>> empty(make_rc<const Tables>());
    return empty.get();
}

Introspector::Introspector() : Introspector(empty_tables()) {}

Introspector::Introspector(Rc<const Tables> tables)
    : tables_(std::move(tables)), cache_(std::make_unique<QueryCache>()) {}

Introspector::Introspector(const Introspector& other)
    : tables_(other.tables_), cache_(std::make_unique<QueryCache>()) {
    if (!other.cache_) return;
    std::shared_lock guard(other.cache_->lock);
    cache_->lists = other.cache_->lists;
}

// The tables are shared, not taken: a moved-from index still answers, without
// a cache (see `query`).
Introspector::Introspector(Introspector&& other) noexcept
    : tables_(other.tables_), cache_(std::move(other.cache_)) {}

Introspector::~Introspector() = default;

std::size_t Introspector::pages() const noexcept {
    return tables_->page_count == 0 ? 1 : tables_->page_count;
}

std::span<const IndexedElement> Introspector::elements() const noexcept {
    return tables_->elements;
}

std::span<const uint32_t> Introspector::places_of_kind(const ElementRecord* record) const noexcept {
    const std::vector<uint32_t>* places = tables_->places_of(record);
    if (!places) return {};
    return *places;
}

std::size_t Introspector::page_count() const noexcept {
    return tables_->page_count;
}

uint64_t Introspector::location_index(Location location) const {
    auto it = tables_->location_index.find(location);
    return it == tables_->location_index.end() ? kUnknownIndex : it->second;
}

uint64_t Introspector::element_index(const Content& content) const {
    std::optional<Location> location = content_location(content);
    return location ? location_index(*location) : kUnknownIndex;
}

namespace {

SearchResult search(const Introspector& index, const ContentList& list, uint64_t target) {
    std::size_t low = 0;
    std::size_t high = list.size();
    while (low < high) {
        std::size_t mid = low + (high - low) / 2;
        uint64_t at = index.element_index(list[mid]);
        if (at == target) return {true, mid};
        if (at < target) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return {false, low};
}

ContentList slice(const ContentList& list, std::size_t from, std::size_t to) {
    if (from == 0 && to == list.size()) return list;
    return ContentList(list.as_span().subspan(from, to - from));
}

}  // namespace

ContentList Introspector::query(const Selector& selector) const {
    if (!cache_) return compute_query(selector);
    Hash128 key = selector_hash(selector);
    {
        std::shared_lock guard(cache_->lock);
        if (auto it = cache_->lists.find(key); it != cache_->lists.end()) return it->second;
    }
    // Computed unlocked: nested selectors query (and fill) the cache themselves.
    ContentList result = compute_query(selector);
    std::unique_lock guard(cache_->lock);
    cache_->lists.insert_or_assign(key, result);
    return result;
}

ContentList Introspector::compute_query(const Selector& selector) const {
    ContentList out;
    switch (selector.kind()) {
        case SelectorKind::elem: {
            const std::vector<uint32_t>* places =
                tables_->places_of(selector.get_if<ElemSelector>()->element);
            if (!places) return out;
            for (uint32_t i : *places) {
                const Content& element = tables_->elements[i].element;
                if (selector_matches(selector, element)) out.push_back(element);
            }
            return out;
        }
        case SelectorKind::location:
            if (auto it =
                    tables_->location_index.find(selector.get_if<LocationSelector>()->location);
                it != tables_->location_index.end())
                out.push_back(tables_->elements[it->second].element);
            return out;
        case SelectorKind::label:
            if (auto it =
                    tables_->label_index.find(selector.get_if<LabelSelector>()->label.name.value());
                it != tables_->label_index.end()) {
                out.reserve(it->second.size());
                for (std::size_t i : it->second) out.push_back(tables_->elements[i].element);
            }
            return out;
        case SelectorKind::regex:
        case SelectorKind::can:
            return out;
        case SelectorKind::or_: {
            std::vector<uint64_t> indices;
            for (const Selector& member : selector.get_if<OrSelector>()->entries)
                for (const Content& content : query(member))
                    indices.push_back(element_index(content));
            std::sort(indices.begin(), indices.end());
            indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
            out.reserve(indices.size());
            for (uint64_t i : indices) {
                if (i >= tables_->elements.size())
                    throw_internal_error("element index out of range");
                out.push_back(tables_->elements[i].element);
            }
            return out;
        }
        case SelectorKind::and_: {
            std::vector<ContentList> lists;
            for (const Selector& member : selector.get_if<AndSelector>()->entries)
                lists.push_back(query(member));
            if (lists.empty()) return out;
            std::size_t smallest = 0;
            for (std::size_t i = 1; i < lists.size(); ++i)
                if (lists[i].size() < lists[smallest].size()) smallest = i;
            ContentList chosen = std::move(lists[smallest]);
            lists[smallest] = std::move(lists.back());
            lists.pop_back();
            if (lists.empty()) return chosen;
            for (const Content& content : chosen) {
                uint64_t target = element_index(content);
                bool everywhere = std::all_of(
                    lists.begin(), lists.end(),
                    [&](const ContentList& other) { return search(*this, other, target).hit; });
                if (everywhere) out.push_back(content);
            }
            return out;
        }
        case SelectorKind::before: {
            const BeforeSelector& before = *selector.get_if<BeforeSelector>();
            ContentList list = query(*before.selector);
            std::optional<Content> end = query_first(*before.end);
            if (!end) return list;
            SearchResult found = search(*this, list, element_index(*end));
            std::size_t split = found.hit && before.inclusive ? found.at + 1 : found.at;
            return slice(list, 0, split);
        }
        case SelectorKind::after: {
            const AfterSelector& after = *selector.get_if<AfterSelector>();
            ContentList list = query(*after.selector);
            std::optional<Content> start = query_first(*after.start);
            if (!start) return list;
            SearchResult found = search(*this, list, element_index(*start));
            std::size_t split = found.hit && !after.inclusive ? found.at + 1 : found.at;
            return slice(list, split, list.size());
        }
    }
    return out;
}

std::optional<Content> Introspector::query_first(const Selector& selector) const {
    if (const auto* by_location = selector.get_if<LocationSelector>()) {
        auto it = tables_->location_index.find(by_location->location);
        if (it == tables_->location_index.end()) return std::nullopt;
        return tables_->elements[it->second].element;
    }
    if (const auto* by_label = selector.get_if<LabelSelector>()) {
        auto it = tables_->label_index.find(by_label->label.name.value());
        if (it == tables_->label_index.end() || it->second.empty()) return std::nullopt;
        return tables_->elements[it->second.front()].element;
    }
    ContentList list = query(selector);
    if (list.empty()) return std::nullopt;
    return list.front();
}

MessageResult<Content> Introspector::query_unique(const Selector& selector) const {
    if (const auto* by_location = selector.get_if<LocationSelector>()) {
        auto it = tables_->location_index.find(by_location->location);
        if (it == tables_->location_index.end())
            return std::unexpected(SharedString("element does not exist in the document"));
        return tables_->elements[it->second].element;
    }
    if (const auto* by_label = selector.get_if<LabelSelector>())
        return query_label(by_label->label);
    ContentList list = query(selector);
    if (list.empty()) return std::unexpected(SharedString("selector does not match any element"));
    if (list.size() > 1) return std::unexpected(SharedString("selector matches multiple elements"));
    return list.front();
}

MessageResult<Content> Introspector::query_label(Label label) const {
    auto it = tables_->label_index.find(label.name.value());
    std::size_t count = it == tables_->label_index.end() ? 0 : it->second.size();
    if (count == 1) return tables_->elements[it->second.front()].element;
    std::string_view form = count == 0 ? "label `{}` does not exist in the document"
                                       : "label `{}` occurs multiple times in the document";
    return std::unexpected(SharedString(fmt::format(fmt::runtime(form), repr_label(label).view())));
}

std::size_t Introspector::query_count_before(const Selector& selector, Location location) const {
    // A kind the index holds none of counts none, wherever: the counters a
    // document never updates are asked of every numbered element, and
    // finding their selector's order cost more than the answer.
    if (const ElemSelector* of_kind = selector.get_if<ElemSelector>();
        of_kind && !tables_->places_of(of_kind->element))
        return 0;
    auto it = tables_->location_index.find(location);
    if (!cache_) {
        ContentList list = query(selector);
        if (it == tables_->location_index.end()) return list.size();
        SearchResult found = search(*this, list, it->second);
        return found.hit ? found.at + 1 : found.at;
    }
    const std::vector<uint64_t>* order = nullptr;
    {
        std::shared_lock guard(cache_->lock);
        for (const auto& [known, found] : cache_->recent_orders)
            if (counted_alike(known, selector)) {
                order = found;
                break;
            }
    }
    if (!order) {
        const Hash128 key = selector_hash(selector);
        {
            std::shared_lock guard(cache_->lock);
            if (auto known = cache_->orders.find(key); known != cache_->orders.end())
                order = known->second.get();
        }
        if (!order) {
            const ContentList list = query(selector);
            auto made = std::make_unique<std::vector<uint64_t>>();
            made->reserve(list.size());
            for (const Content& content : list) made->push_back(element_index(content));
            std::unique_lock guard(cache_->lock);
            order = cache_->orders.try_emplace(key, std::move(made)).first->second.get();
            if (cache_->recent_orders.size() < QueryCache::kRecentOrders)
                cache_->recent_orders.emplace_back(selector, order);
        }
    }
    if (it == tables_->location_index.end()) return order->size();
    // The search `search` makes, over the indices found once.
    const uint64_t target = it->second;
    std::size_t low = 0;
    std::size_t high = order->size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        const uint64_t at = (*order)[mid];
        if (at == target) return mid + 1;
        if (at < target) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

PagePosition Introspector::position(Location location) const {
    auto it = tables_->location_index.find(location);
    if (it == tables_->location_index.end()) return PagePosition{};
    return tables_->elements[it->second].position;
}

std::size_t Introspector::page(Location location) const {
    return position(location).page;
}

const NumberingSpec* Introspector::page_numbering(Location location) const {
    std::size_t slot = page(location) - 1;
    if (slot >= tables_->page_numberings.size() || !tables_->page_numberings[slot]) return nullptr;
    return &*tables_->page_numberings[slot];
}

namespace {

// Whether two pages' numberings digest alike as they stand: a run's pages
// hold copies of one numbering, whose pieces they share.
bool numberings_shared(const std::optional<NumberingSpec>& a,
                       const std::optional<NumberingSpec>& b) {
    if (!a || !b) return !a && !b;
    const NumberingPattern* x = std::get_if<NumberingPattern>(&a->form);
    const NumberingPattern* y = std::get_if<NumberingPattern>(&b->form);
    return x && y && x->pieces.size() == y->pieces.size() && x->pieces.size() > 0 &&
           x->pieces.data() == y->pieces.data() && x->trimmed == y->trimmed &&
           x->suffix.view() == y->suffix.view();
}

}  // namespace

Hash128 Introspector::page_numbering_digest(Location location) const {
    const std::size_t slot = page(location) - 1;
    const std::vector<std::optional<NumberingSpec>>& numberings = tables_->page_numberings;
    if (slot >= numberings.size()) return hash128_optional_numbering(std::nullopt);
    if (!cache_) return hash128_optional_numbering(numberings[slot]);
    {
        std::shared_lock guard(cache_->lock);
        if (!cache_->numbering_digests.empty()) return cache_->numbering_digests[slot];
    }
    // Every page's at the first question: a page shares its numbering with
    // the page before it but where a run of pages starts.
    std::vector<Hash128> digests;
    digests.reserve(numberings.size());
    for (std::size_t i = 0; i < numberings.size(); ++i)
        digests.push_back(i > 0 && numberings_shared(numberings[i - 1], numberings[i])
                              ? digests.back()
                              : hash128_optional_numbering(numberings[i]));
    const Hash128 digest = digests[slot];
    std::unique_lock guard(cache_->lock);
    if (cache_->numbering_digests.empty()) cache_->numbering_digests = std::move(digests);
    return digest;
}

Hash128 Introspector::query_digest(const Selector& selector,
                                   Hash128 (*digest)(const ContentList&)) const {
    if (!cache_) return digest(compute_query(selector));
    // By the digest made too: another would make another of the same list.
    Hasher128 keyed;
    hash_selector(selector, keyed);
    keyed.write_u64(reinterpret_cast<std::uintptr_t>(digest));
    const Hash128 key = keyed.finish128();
    {
        std::shared_lock guard(cache_->lock);
        if (auto it = cache_->list_digests.find(key); it != cache_->list_digests.end())
            return it->second;
    }
    const Hash128 made = digest(query(selector));
    std::unique_lock guard(cache_->lock);
    cache_->list_digests.insert_or_assign(key, made);
    return made;
}

Content Introspector::page_supplement(Location location) const {
    std::size_t slot = page(location) - 1;
    if (slot >= tables_->page_supplements.size()) return empty_content();
    return tables_->page_supplements[slot];
}

const SharedString* Introspector::anchor_of(Location location) const {
    auto it = tables_->anchors.find(location);
    return it == tables_->anchors.end() ? nullptr : &it->second;
}

std::optional<Location> Introspector::nearest_of_group(Hash128 key, Location anchor) const {
    const Tables::KeyGroups& groups = tables_->key_groups();
    auto it = groups.find(key);
    if (it == groups.end() || it->second.empty()) return std::nullopt;
    uint64_t base = location_index(anchor);
    std::optional<Location> best;
    uint64_t best_distance = 0;
    for (Location candidate : it->second) {
        uint64_t distance = location_index(candidate) - base;  // wraps on purpose
        if (!best || distance < best_distance) {
            best = candidate;
            best_distance = distance;
        }
    }
    return best;
}

namespace {

// One step of a layer's walk, in the walk's order: an introspectable tag
// met at a point of the page (what the builder reads of it, so that a
// replay need not visit the tag nor read its element again), or a group
// naming a logical parent opened or closed.
struct WalkStep {
    enum class Kind : uint8_t { start, end, open, close };
    Kind kind = Kind::open;
    Point point;
    // The element's or the end marker's location; the parent's on `close`.
    Location location;
    // An end marker's key; a start marker's label name in `lo` (0 for none),
    // read once when the step is taken, not on every replay of it.
    Hash128 key;
    const Content* element = nullptr;  // of a start marker, in the held list

    uint64_t label() const noexcept { return key.lo; }
};

struct LayerRecord {
    Rc<FrameItemList> list;
    Transform transform;
    std::vector<WalkStep> steps;
    uint64_t last_build = 0;  // the last build that met it
};

using LayerRecords = absl::flat_hash_map<const FrameItemList*, LayerRecord>;

// A compilation's passes lay the pages out from different indexes, and
// the next compilation's passes meet them again in the same order: the
// records of the last few builds are kept, not only the last one's.
constexpr uint64_t kBuildsKept = 5;

// Bit for bit: a zero's sign reaches the points the walk computes.
bool same_transform(const Transform& a, const Transform& b) {
    static_assert(sizeof(Transform) == 6 * sizeof(double));
    return std::memcmp(&a, &b, sizeof(Transform)) == 0;
}

// The step an introspectable tag at `at` gives; nothing for another tag.
std::optional<WalkStep> tag_step(const Tag& tag, Point at) {
    if (!tag.flags().introspectable) return std::nullopt;
    if (const TagStart* start = tag.as_start()) {
        std::optional<Label> label = content_label(start->element);
        return WalkStep{WalkStep::Kind::start, at, tag.location(),
                        Hash128{label ? label->name.value() : uint64_t{0}, 0}, &start->element};
    }
    const TagEnd& end = *tag.as_end();
    return WalkStep{WalkStep::Kind::end, at, end.location, end.key, nullptr};
}

// Where a group's content lies in the coordinates of the frame holding it.
Transform group_transform(const Transform& transform, Point position, const GroupEntry& group) {
    return transform_concat(
        transform_concat(transform, Transform::translate(position.x, position.y)), group.transform);
}

// The walk's steps in order, each handed to `step`. A group without tags
// gives none, not even an empty insertion. Recursion follows the nesting of
// groups, which layout's own nesting limit bounds.
template <class Step>
void walk_frame(const Frame& frame, const Transform& transform, Step& step) {
    for (const FrameItem& item : frame.items()) {
        const auto& [position, entry] = item;
        if (const GroupEntry* group = entry.group()) {
            if (!frame_holds_tags(group->frame)) continue;
            const Transform inner = group_transform(transform, position, *group);
            if (!group->parent) {
                walk_frame(group->frame, inner, step);
            } else {
                step(WalkStep{});
                walk_frame(group->frame, inner, step);
                step(
                    WalkStep{WalkStep::Kind::close, Point{}, group->parent->location, {}, nullptr});
            }
        } else if (const Tag* tag = entry.tag()) {
            if (std::optional<WalkStep> taken = tag_step(*tag, transform.apply(position)))
                step(*taken);
        }
    }
}

// Where a build stood after one of its pages: the serials and end markers
// its pages up to this one gave, and whether those pages' elements are the
// first elements of the index in order of discovery. That holds unless
// content of a group is placed after a parent on another side of the page
// (a later page's group naming an earlier element, or an earlier page's
// group naming a later one) or is never placed.
struct PageMark {
    std::size_t serials = 0;
    std::size_t ends = 0;
    bool closed = false;
};

// What none of the last few builds up to `build` met goes.
void drop_unmet(LayerRecords& layers, LayerRecords& pages, uint64_t build) {
    const uint64_t oldest = build < kBuildsKept ? 0 : build - kBuildsKept + 1;
    auto old = [&](const auto& entry) { return entry.second.last_build < oldest; };
    absl::erase_if(layers, old);
    absl::erase_if(pages, old);
}

}  // namespace

struct PageWalkMemory::Layers {
    LayerRecords records;
    // Whole pages by their own item list, at the page's origin: the steps of
    // the page's own tags and of its layers in the order of a walk of the
    // page. Most of a page's items are its own (a body inlined into the
    // page), so a page met again is replayed without visiting any of them.
    LayerRecords pages;
    uint64_t builds = 0;
    // The sizes of the indexes of the last few builds, by build: the largest
    // is reserved ahead in the next. A compilation's first pass locates
    // fewer elements than its later ones, and a table reserved for the pass
    // before grew again on every later pass.
    struct Sizes {
        std::size_t locations = 0, elements = 0, ends = 0;
    };
    std::array<Sizes, kBuildsKept> sizes{};
    // The indexes of the last few builds, the oldest first, with the page
    // lists each was built from (held, so that no address is reused) and
    // its marks after each page. A build whose first pages are one of these
    // builds' first pages, up to a closed mark, takes those pages' part of
    // the index whole: a compilation's pass meets the pages before the edited
    // one as the same pass of the compilation before laid them out.
    struct KeptIndex {
        Introspector index;
        std::vector<Rc<FrameItemList>> lists;
        std::vector<PageMark> marks;
    };
    static constexpr std::size_t kIndexesKept = 3;
    std::deque<KeptIndex> indexes;
    Sizes largest() const {
        Sizes out;
        for (const Sizes& one : sizes) {
            out.locations = std::max(out.locations, one.locations);
            out.elements = std::max(out.elements, one.elements);
            out.ends = std::max(out.ends, one.ends);
        }
        return out;
    }
};

PageWalkMemory::PageWalkMemory() : layers_(std::make_unique<Layers>()) {}
PageWalkMemory::PageWalkMemory(PageWalkMemory&& other) noexcept = default;
PageWalkMemory& PageWalkMemory::operator=(PageWalkMemory&& other) noexcept = default;
PageWalkMemory::~PageWalkMemory() = default;

std::size_t PageWalkMemory::size() const noexcept {
    return layers_ ? layers_->records.size() : 0;
}

// What a builder gathers until `finalize`.
struct IntrospectorBuilder::State {
    // A start marker taken, with what placing it reads of the element. Its
    // serial is its place in the order of discovery, which the location map
    // holds until `finalize` turns it into the element's index.
    struct Found {
        IndexedElement pair;
        Location location;
        uint64_t label = 0;  // the label's name, 0 for none
        uint64_t serial = 0;
    };
    using Sink = std::vector<Found>;

    // The open groups of a walk, innermost last, over the sink it started in:
    // the first `depth` of `open`, which is the builder's, so that the
    // groups' storage serves every group of every page.
    struct Walk {
        Walk(Sink& into, std::size_t on_page, std::vector<Sink>& groups)
            : sink(into), page(on_page), open(groups) {}
        Sink& sink;
        std::size_t page;
        std::vector<Sink>& open;
        std::size_t depth = 0;
    };
    // A closed group's content, a stretch of `grouped`.
    struct Stretch {
        std::size_t from = 0, to = 0;
    };
    void discover_frame(Sink& sink, const Frame& frame, std::size_t page,
                        const Transform& transform);
    void discover(Walk& walk, const WalkStep& step);
    // The walk of a page with layer records: the same discoveries in the
    // same order as `discover_frame` from the page's origin.
    void discover_page(const Frame& frame, std::size_t page);
    const LayerRecord& layer_record(const GroupEntry& group, const Transform& transform);
    // The page's steps from its layers' records and its own tags.
    void record_page(const Frame& frame, std::vector<WalkStep>& steps);
    void replay(const std::vector<WalkStep>& steps, Sink& sink, std::size_t page);
    void visit(Found& found);
    // Takes the element out of `found`.
    void place(Found& found);
    // The kinds' places of the elements from `from` on.
    static void index_kinds(Introspector::Tables& index, std::size_t from);
    // Whether each page's elements, with those before, came first in the
    // index (see PageMark), for the marks after the pages taken.
    void close_marks();

    Introspector::Tables index;
    Sink root;
    std::vector<Sink> open_groups;
    // The content of the groups naming a parent, each group's in one
    // stretch, in the order the groups closed; and the stretches of each
    // parent, by the parent's location. A document has hundreds of such
    // groups a pass, and a vector of each group's own cost an allocation.
    Sink grouped;
    absl::flat_hash_map<Location, absl::InlinedVector<Stretch, 1>, Hash128Hash> insertions;
    uint64_t serials = 0;
    // By serial, while finalizing: the index the element was placed at, or
    // before that whether it is a parent with content in `insertions` (few
    // are, and placing every element looked the map up).
    static constexpr uint64_t kParent = kUnknownIndex - 1;
    std::vector<uint64_t> placed_at;
    // The inserted elements waiting to be placed, the next last.
    std::vector<Found> pending;
    bool anchor_elements = false;
    // The layers kept, stamped with `build` as they are met.
    LayerRecords* kept = nullptr;
    LayerRecords* kept_pages = nullptr;
    uint64_t build = 0;
    PageWalkMemory::Layers::Sizes ahead;
    // With a memory: the pages' lists and the marks after each page.
    std::vector<Rc<FrameItemList>> lists;
    std::vector<PageMark> marks;
    // The pages taken from a kept index, and the elements they gave, whose
    // serials are their indices.
    std::size_t taken_pages = 0;
    std::size_t taken_serials = 0;
};

IntrospectorBuilder::IntrospectorBuilder() : state_(std::make_unique<State>()) {}

IntrospectorBuilder::~IntrospectorBuilder() = default;

void IntrospectorBuilder::set_anchor_elements(bool anchor) {
    state_->anchor_elements = anchor;
}

void IntrospectorBuilder::set_walk_memory(PageWalkMemory* memory) {
    if (memory && !memory->layers_) memory->layers_ = std::make_unique<PageWalkMemory::Layers>();
    state_->kept = memory ? &memory->layers_->records : nullptr;
    state_->kept_pages = memory ? &memory->layers_->pages : nullptr;
    state_->build = memory ? ++memory->layers_->builds : 0;
    if (memory) {
        const PageWalkMemory::Layers::Sizes ahead = memory->layers_->largest();
        state_->ahead = ahead;
        state_->index.location_index.reserve(ahead.locations);
        state_->index.ends.reserve(ahead.ends);
        state_->root.reserve(ahead.elements);
    }
    memory_ = memory;
}

void IntrospectorBuilder::add_page(const Frame& frame,
                                   const std::optional<NumberingSpec>& numbering,
                                   const Content& supplement) {
    Introspector::Tables& index = state_->index;
    index.page_numberings.push_back(numbering);
    index.page_supplements.push_back(supplement);
    index.page_count += 1;
    if (state_->kept) {
        state_->discover_page(frame, index.page_count);
        state_->lists.push_back(frame.item_list());
        state_->marks.push_back(PageMark{state_->serials, index.ends.size(), false});
    } else {
        state_->discover_frame(state_->root, frame, index.page_count, Transform::identity());
    }
}

namespace {

// Whether a page walks as a kept page did: its list is the kept one, or a
// list made again of the same items. A page laid out anew as it stood (the
// first page of an outline, laid out each compilation from an index alike)
// is such a list; the walk reads only what the list's hash covers (points,
// groups' transforms and parents, tags and their elements), so equal hashes
// give equal steps. The kept list's hash is computed once, the page's at
// the first build that meets it.
bool walks_as_kept(const Rc<FrameItemList>& kept, const Rc<FrameItemList>& page) {
    if (kept.get() == page.get()) return true;
    return kept && page && kept->hash() == page->hash();
}

}  // namespace

std::size_t IntrospectorBuilder::take_kept_pages(std::span<const IntrospectedPage> pages) {
    State& state = *state_;
    if (!state.kept || state.index.page_count != 0) return 0;
    // The kept build with the most first pages in common, up to a mark of
    // its that is closed.
    const PageWalkMemory::Layers::KeptIndex* from = nullptr;
    std::size_t count = 0;
    for (const PageWalkMemory::Layers::KeptIndex& kept : memory_->layers_->indexes) {
        const std::size_t most = std::min(pages.size(), kept.lists.size());
        std::size_t same = 0;
        while (same < most && walks_as_kept(kept.lists[same], pages[same].frame->item_list()))
            ++same;
        while (same > 0 && !kept.marks[same - 1].closed) --same;
        if (same > count) {
            from = &kept;
            count = same;
        }
    }
    if (!from) return 0;
    const Introspector::Tables& last = *from->index.tables_;
    const PageMark& mark = from->marks[count - 1];
    Introspector::Tables& index = state.index;
    for (std::size_t i = 0; i < count; ++i) {
        index.page_numberings.push_back(pages[i].numbering);
        index.page_supplements.push_back(pages[i].supplement);
        // The pages' records stay while their part of the index is taken.
        if (auto it = state.kept_pages->find(from->lists[i].get()); it != state.kept_pages->end())
            it->second.last_build = state.build;
    }
    index.page_count = count;
    // The lists this build walks as the kept ones, held for the next build
    // to meet again.
    state.lists.clear();
    for (std::size_t i = 0; i < count; ++i) state.lists.push_back(pages[i].frame->item_list());
    state.marks.assign(from->marks.begin(), from->marks.begin() + std::ptrdiff_t(count));
    const std::size_t taken = mark.serials;
    index.elements.assign(last.elements.begin(), last.elements.begin() + std::ptrdiff_t(taken));
    index.ends.assign(last.ends.begin(), last.ends.begin() + std::ptrdiff_t(mark.ends));
    // The taken pages' entries, into the table reserved for the whole build
    // (a copy of the kept table, its later entries erased after, inserted
    // every entry and visited each again).
    index.location_index.reserve(std::max(state.ahead.locations, last.location_index.size()));
    for (const auto& [location, at] : last.location_index)
        if (at < taken) index.location_index.emplace(location, at);
    for (const auto& [name, places] : last.label_index) {
        const auto end = std::lower_bound(places.begin(), places.end(), taken);
        if (end != places.begin()) index.label_index[name].assign(places.begin(), end);
    }
    for (const Introspector::Tables::Kind& kind : last.kinds) {
        const auto end = std::lower_bound(kind.places.begin(), kind.places.end(), taken);
        if (end != kind.places.begin())
            index.kinds.push_back(Introspector::Tables::Kind{
                kind.record, std::vector<uint32_t>(kind.places.begin(), end)});
    }
    state.serials = taken;
    state.taken_pages = count;
    state.taken_serials = taken;
    return count;
}

bool IntrospectorBuilder::taken_holds() const {
    const State& state = *state_;
    if (state.taken_serials == 0) return true;
    // The taken elements hold their indices; the later pages' their serials,
    // which come after.
    for (const auto& [parent, stretches] : state.insertions)
        if (auto it = state.index.location_index.find(parent);
            it != state.index.location_index.end() && it->second < state.taken_serials)
            return false;
    return true;
}

void IntrospectorBuilder::add_tag(const Tag& tag) {
    if (std::optional<WalkStep> step = tag_step(tag, Point{})) {
        State::Walk walk{state_->root, 1, state_->open_groups};
        state_->discover(walk, *step);
    }
}

void IntrospectorBuilder::State::discover_frame(Sink& sink, const Frame& frame, std::size_t page,
                                                const Transform& transform) {
    Walk walk{sink, page, open_groups};
    auto step = [&](const WalkStep& one) { discover(walk, one); };
    walk_frame(frame, transform, step);
}

// The page's own list is the key: a page composed again from the same
// layers has a list of its own, and is recorded from their records.
void IntrospectorBuilder::State::discover_page(const Frame& frame, std::size_t page) {
    const Rc<FrameItemList>& list = frame.item_list();
    if (!list) return;
    auto [it, inserted] = kept_pages->try_emplace(list.get());
    LayerRecord& record = it->second;
    record.last_build = build;
    if (inserted) {
        record.list = list;
        record_page(frame, record.steps);
    }
    replay(record.steps, root, page);
}

// The steps `walk_frame` gives from the page's origin, each layer's taken
// from its record. Their elements lie in the layers' lists, which the held
// page list holds in turn, so they outlive the layers' records.
void IntrospectorBuilder::State::record_page(const Frame& frame, std::vector<WalkStep>& steps) {
    const Transform origin = Transform::identity();
    for (const FrameItem& item : frame.items()) {
        const auto& [position, entry] = item;
        if (const GroupEntry* group = entry.group()) {
            if (!frame_holds_tags(group->frame)) continue;
            const Transform inner = group_transform(origin, position, *group);
            const LayerRecord& layer = layer_record(*group, inner);
            if (group->parent) steps.push_back(WalkStep{});
            steps.insert(steps.end(), layer.steps.begin(), layer.steps.end());
            if (group->parent)
                steps.push_back(
                    WalkStep{WalkStep::Kind::close, Point{}, group->parent->location, {}, nullptr});
        } else if (const Tag* tag = entry.tag()) {
            if (std::optional<WalkStep> step = tag_step(*tag, origin.apply(position)))
                steps.push_back(*step);
        }
    }
}

const LayerRecord& IntrospectorBuilder::State::layer_record(const GroupEntry& group,
                                                            const Transform& transform) {
    const FrameItemList* list = group.frame.item_list().get();
    auto [it, inserted] = kept->try_emplace(list);
    LayerRecord& record = it->second;
    if (!inserted && same_transform(record.transform, transform)) {
        record.last_build = build;
        return record;
    }
    // A layer at another place than last time is walked again there.
    record.list = group.frame.item_list();
    record.transform = transform;
    record.steps.clear();
    record.last_build = build;
    auto step = [&](const WalkStep& one) { record.steps.push_back(one); };
    walk_frame(group.frame, transform, step);
    return record;
}

void IntrospectorBuilder::State::replay(const std::vector<WalkStep>& steps, Sink& sink,
                                        std::size_t page) {
    Walk walk{sink, page, open_groups};
    for (const WalkStep& step : steps) discover(walk, step);
}

void IntrospectorBuilder::State::discover(Walk& walk, const WalkStep& step) {
    Sink& sink = walk.depth == 0 ? walk.sink : walk.open[walk.depth - 1];
    switch (step.kind) {
        case WalkStep::Kind::start: {
            // The first start marker decides the element's place. The index
            // map doubles as the set of locations seen, holding each one's
            // serial until `finalize` puts the index in its place.
            if (!index.location_index.try_emplace(step.location, serials).second) return;
            sink.push_back(Found{IndexedElement{*step.element, PagePosition{walk.page, step.point}},
                                 step.location, step.label(), serials++});
            return;
        }
        case WalkStep::Kind::end:
            index.ends.push_back(Introspector::Tables::End{step.key, step.location});
            return;
        case WalkStep::Kind::open:
            if (walk.depth == walk.open.size()) walk.open.emplace_back();
            walk.open[walk.depth++].clear();
            return;
        case WalkStep::Kind::close: {
            if (walk.depth == 0) throw_internal_error("a walk closes a group it never opened");
            Sink& placed = walk.open[--walk.depth];
            const std::size_t from = grouped.size();
            grouped.insert(grouped.end(), std::make_move_iterator(placed.begin()),
                           std::make_move_iterator(placed.end()));
            placed.clear();
            insertions[step.location].push_back(Stretch{from, grouped.size()});
            return;
        }
    }
}

void IntrospectorBuilder::State::place(Found& found) {
    std::size_t i = index.elements.size();
    placed_at[found.serial] = i;
    if (found.label != 0) index.label_index[found.label].push_back(i);
    index.elements.push_back(std::move(found.pair));
}

// With an explicit stack: what a parent collects follows it, each inserted
// element followed in turn by its own insertions.
void IntrospectorBuilder::State::visit(Found& found) {
    auto push_insertions = [&](Location parent) {
        auto it = insertions.find(parent);
        if (it == insertions.end()) return;
        const absl::InlinedVector<Stretch, 1> stretches = std::move(it->second);
        insertions.erase(it);
        for (auto stretch = stretches.rbegin(); stretch != stretches.rend(); ++stretch)
            for (std::size_t entry = stretch->to; entry-- > stretch->from;)
                pending.push_back(std::move(grouped[entry]));
    };
    bool parent = placed_at[found.serial] == kParent;
    place(found);
    if (!parent) return;
    push_insertions(found.location);
    while (!pending.empty()) {
        Found& current = pending.back();
        const Location inserted = current.location;
        parent = placed_at[current.serial] == kParent;
        place(current);
        pending.pop_back();
        if (parent) push_insertions(inserted);
    }
}

// A document locates elements of a dozen kinds or so, one kind often
// between elements of another (a paragraph's inline elements): each
// record's kind is remembered in a small table by the record's address, so
// that the kinds are searched only when a record is new to its slot.
void IntrospectorBuilder::State::index_kinds(Introspector::Tables& index, std::size_t from) {
    if (index.elements.size() > std::numeric_limits<uint32_t>::max())
        throw_internal_error("too many located elements");
    struct Slot {
        const ElementRecord* record = nullptr;
        std::size_t kind = 0;
    };
    std::array<Slot, 16> slots{};
    const std::size_t count = index.elements.size();
    for (std::size_t i = from; i < count; ++i) {
        const ElementRecord* record = index.elements[i].element.record();
        // The records are constants laid out at strides of their size: the
        // address's high product bits spread them over the slots.
        const uint64_t mixed = reinterpret_cast<uintptr_t>(record) * 0x9E3779B97F4A7C15ull;
        Slot& slot = slots[mixed >> 60];
        if (slot.record != record) {
            std::size_t kind = 0;
            while (kind < index.kinds.size() && index.kinds[kind].record != record) ++kind;
            if (kind == index.kinds.size())
                index.kinds.push_back(Introspector::Tables::Kind{record, {}});
            slot = Slot{record, kind};
        }
        index.kinds[slot.kind].places.push_back(uint32_t(i));
    }
}

void IntrospectorBuilder::State::close_marks() {
    // The highest index placed among the serials so far, plus one; a serial
    // never placed leaves every later mark open.
    std::size_t reach = taken_serials;
    bool unplaced = false;
    std::size_t serial = taken_serials;
    for (std::size_t page = taken_pages; page < marks.size(); ++page) {
        PageMark& mark = marks[page];
        for (; serial < mark.serials; ++serial) {
            const uint64_t at = placed_at[serial];
            if (at >= kParent) {
                unplaced = true;
            } else {
                reach = std::max(reach, std::size_t(at) + 1);
            }
        }
        mark.closed = !unplaced && reach == mark.serials;
    }
}

Introspector IntrospectorBuilder::finalize() && {
    State& state = *state_;
    Introspector::Tables& index = state.index;
    index.elements.reserve(index.location_index.size());
    state.placed_at.assign(state.serials, kUnknownIndex);
    std::iota(state.placed_at.begin(),
              state.placed_at.begin() + std::ptrdiff_t(state.taken_serials), uint64_t{0});
    for (const auto& [parent, stretches] : state.insertions)
        if (auto it = index.location_index.find(parent); it != index.location_index.end())
            state.placed_at[it->second] = State::kParent;
    State::Sink root = std::move(state.root);
    for (State::Found& found : root) state.visit(found);
    // Each location's serial becomes its element's index. Insertions whose
    // parent never became an element go with the builder, and so do the
    // locations they held, which no element was placed at.
    std::size_t unplaced = 0;
    for (auto& [location, at] : index.location_index) {
        at = state.placed_at[at];
        if (at == State::kParent) at = kUnknownIndex;
        unplaced += at == kUnknownIndex;
    }
    if (unplaced != 0)
        absl::erase_if(index.location_index,
                       [](const auto& entry) { return entry.second == kUnknownIndex; });
    state.insertions.clear();
    // What the memory kept and this build did not meet goes now.
    if (memory_) {
        memory_->layers_->sizes[state.build % kBuildsKept] = PageWalkMemory::Layers::Sizes{
            index.location_index.size(), index.elements.size(), index.ends.size()};
    }
    State::index_kinds(index, state.taken_serials);
    if (state.kept) state.close_marks();
    if (state.kept) drop_unmet(*state.kept, *state.kept_pages, state.build);
    if (state.anchor_elements) {
        index.anchors.reserve(index.elements.size());
        for (std::size_t i = 0; i < index.elements.size(); ++i) {
            const Content& element = index.elements[i].element;
            std::string anchor;
            if (std::optional<Label> label = content_label(element)) {
                auto found = index.label_index.find(label->name.value());
                ResolvedName name = label->name.resolve();
                if (found != index.label_index.end() && found->second.size() == 1 &&
                    !name.view().starts_with("loc-"))
                    anchor = std::string(name.view());
            }
            if (anchor.empty()) anchor = "loc-" + std::to_string(i + 1);
            index.anchors.emplace(location_of(element), SharedString(anchor));
        }
    }
    Introspector out(make_rc<const Introspector::Tables>(std::move(index)));
    if (memory_) {
        std::deque<PageWalkMemory::Layers::KeptIndex>& kept = memory_->layers_->indexes;
        if (kept.size() == PageWalkMemory::Layers::kIndexesKept) kept.pop_front();
        kept.push_back(
            PageWalkMemory::Layers::KeptIndex{out, std::move(state.lists), std::move(state.marks)});
    }
    return out;
}

Introspector introspect_pages(std::span<const IntrospectedPage> pages) {
    TimingScope scope("introspect pages");
    IntrospectorBuilder builder;
    for (const IntrospectedPage& page : pages)
        builder.add_page(*page.frame, page.numbering, page.supplement);
    return std::move(builder).finalize();
}

Introspector introspect_pages(std::span<const IntrospectedPage> pages, PageWalkMemory& memory) {
    TimingScope scope("introspect pages");
    IntrospectorBuilder builder;
    builder.set_walk_memory(&memory);
    const std::size_t taken = builder.take_kept_pages(pages);
    for (const IntrospectedPage& page : pages.subspan(taken))
        builder.add_page(*page.frame, page.numbering, page.supplement);
    if (builder.taken_holds()) return std::move(builder).finalize();
    // A later page's group names one of the taken elements: its content
    // goes between them, and every page is replayed.
    IntrospectorBuilder whole;
    whole.set_walk_memory(&memory);
    for (const IntrospectedPage& page : pages)
        whole.add_page(*page.frame, page.numbering, page.supplement);
    return std::move(whole).finalize();
}

Location location_derive(Location location, uint64_t n) {
    Hasher128 hasher;
    hasher.write_hash(location);
    hasher.write_u64(n);
    return hasher.finish128();
}

}  // namespace quorel
