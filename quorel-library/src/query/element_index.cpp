#include "quorel/query/element_index.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <mutex>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/internal_error.hpp"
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

// A hit at i, or the insertion point i: the number of entries whose element
// index is smaller than the target's.
struct SearchResult {
    bool hit = false;
    std::size_t at = 0;
};

}  // namespace

Introspector::Introspector(const Introspector& other)
    : page_numberings_(other.page_numberings_),
      page_supplements_(other.page_supplements_),
      elements_(other.elements_),
      key_groups_(other.key_groups_),
      location_index_(other.location_index_),
      label_index_(other.label_index_),
      anchors_(other.anchors_),
      page_count_(other.page_count_) {
    std::shared_lock guard(other.cache_lock_);
    query_cache_ = other.query_cache_;
}

Introspector::Introspector(Introspector&& other) noexcept
    : page_numberings_(std::move(other.page_numberings_)),
      page_supplements_(std::move(other.page_supplements_)),
      elements_(std::move(other.elements_)),
      key_groups_(std::move(other.key_groups_)),
      location_index_(std::move(other.location_index_)),
      label_index_(std::move(other.label_index_)),
      anchors_(std::move(other.anchors_)),
      page_count_(other.page_count_),
      query_cache_(std::move(other.query_cache_)) {}

uint64_t Introspector::location_index(Location location) const {
    auto it = location_index_.find(location);
    return it == location_index_.end() ? kUnknownIndex : it->second;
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
    Hash128 key = selector_hash(selector);
    {
        std::shared_lock guard(cache_lock_);
        if (auto it = query_cache_.find(key); it != query_cache_.end()) return it->second;
    }
    // Computed unlocked: nested selectors query (and fill) the cache themselves.
    ContentList result = compute_query(selector);
    std::unique_lock guard(cache_lock_);
    query_cache_.insert_or_assign(key, result);
    return result;
}

ContentList Introspector::compute_query(const Selector& selector) const {
    ContentList out;
    switch (selector.kind()) {
        case SelectorKind::elem:
            for (const IndexedElement& entry : elements_)
                if (selector_matches(selector, entry.element)) out.push_back(entry.element);
            return out;
        case SelectorKind::location:
            if (auto it = location_index_.find(selector.get_if<LocationSelector>()->location);
                it != location_index_.end())
                out.push_back(elements_[it->second].element);
            return out;
        case SelectorKind::label:
            if (auto it = label_index_.find(selector.get_if<LabelSelector>()->label.name.value());
                it != label_index_.end()) {
                out.reserve(it->second.size());
                for (std::size_t i : it->second) out.push_back(elements_[i].element);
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
                if (i >= elements_.size()) throw_internal_error("element index out of range");
                out.push_back(elements_[i].element);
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
        auto it = location_index_.find(by_location->location);
        if (it == location_index_.end()) return std::nullopt;
        return elements_[it->second].element;
    }
    if (const auto* by_label = selector.get_if<LabelSelector>()) {
        auto it = label_index_.find(by_label->label.name.value());
        if (it == label_index_.end() || it->second.empty()) return std::nullopt;
        return elements_[it->second.front()].element;
    }
    ContentList list = query(selector);
    if (list.empty()) return std::nullopt;
    return list.front();
}

MessageResult<Content> Introspector::query_unique(const Selector& selector) const {
    if (const auto* by_location = selector.get_if<LocationSelector>()) {
        auto it = location_index_.find(by_location->location);
        if (it == location_index_.end())
            return std::unexpected(SharedString("element does not exist in the document"));
        return elements_[it->second].element;
    }
    if (const auto* by_label = selector.get_if<LabelSelector>())
        return query_label(by_label->label);
    ContentList list = query(selector);
    if (list.empty()) return std::unexpected(SharedString("selector does not match any element"));
    if (list.size() > 1) return std::unexpected(SharedString("selector matches multiple elements"));
    return list.front();
}

MessageResult<Content> Introspector::query_label(Label label) const {
    auto it = label_index_.find(label.name.value());
    std::size_t count = it == label_index_.end() ? 0 : it->second.size();
    if (count == 1) return elements_[it->second.front()].element;
    std::string_view form = count == 0 ? "label `{}` does not exist in the document"
                                       : "label `{}` occurs multiple times in the document";
    return std::unexpected(SharedString(fmt::format(fmt::runtime(form), repr_label(label).view())));
}

std::size_t Introspector::query_count_before(const Selector& selector, Location location) const {
    ContentList list = query(selector);
    auto it = location_index_.find(location);
    if (it == location_index_.end()) return list.size();
    SearchResult found = search(*this, list, it->second);
    return found.hit ? found.at + 1 : found.at;
}

PagePosition Introspector::position(Location location) const {
    auto it = location_index_.find(location);
    if (it == location_index_.end()) return PagePosition{};
    return elements_[it->second].position;
}

std::size_t Introspector::page(Location location) const {
    return position(location).page;
}

const NumberingSpec* Introspector::page_numbering(Location location) const {
    std::size_t slot = page(location) - 1;
    if (slot >= page_numberings_.size() || !page_numberings_[slot]) return nullptr;
    return &*page_numberings_[slot];
}

Content Introspector::page_supplement(Location location) const {
    std::size_t slot = page(location) - 1;
    if (slot >= page_supplements_.size()) return empty_content();
    return page_supplements_[slot];
}

const SharedString* Introspector::anchor_of(Location location) const {
    auto it = anchors_.find(location);
    return it == anchors_.end() ? nullptr : &it->second;
}

std::optional<Location> Introspector::nearest_of_group(Hash128 key, Location anchor) const {
    auto it = key_groups_.find(key);
    if (it == key_groups_.end() || it->second.empty()) return std::nullopt;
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

void IntrospectorBuilder::add_page(const Frame& frame,
                                   const std::optional<NumberingSpec>& numbering,
                                   const Content& supplement) {
    index_.page_numberings_.push_back(numbering);
    index_.page_supplements_.push_back(supplement);
    index_.page_count_ += 1;
    discover_frame(root_, frame, index_.page_count_, Transform::identity());
}

void IntrospectorBuilder::add_tag(const Tag& tag) {
    discover_tag(root_, tag, PagePosition{1, Point{}});
}

// Recursion follows the nesting of groups, which layout's own nesting limit bounds.
void IntrospectorBuilder::discover_frame(Sink& sink, const Frame& frame, std::size_t page,
                                         const Transform& transform) {
    for (const FrameItem& item : frame.items()) {
        const auto& [position, entry] = item;
        if (const GroupEntry* group = entry.group()) {
            // A group without tags adds nothing, not even an empty insertion.
            if (!frame_holds_tags(group->frame)) continue;
            Transform inner = transform_concat(
                transform_concat(transform, Transform::translate(position.x, position.y)),
                group->transform);
            if (!group->parent) {
                discover_frame(sink, group->frame, page, inner);
            } else {
                Sink placed;
                discover_frame(placed, group->frame, page, inner);
                insertions_[group->parent->location].push_back(std::move(placed));
            }
        } else if (const Tag* tag = entry.tag()) {
            discover_tag(sink, *tag, PagePosition{page, transform.apply(position)});
        }
    }
}

void IntrospectorBuilder::discover_tag(Sink& sink, const Tag& tag, PagePosition position) {
    if (!tag.flags().introspectable) return;
    if (const TagStart* start = tag.as_start()) {
        // The first start marker decides the element's place. The index map
        // doubles as the set of locations seen; `place` fills in the index.
        if (index_.location_index_.try_emplace(tag.location(), kUnknownIndex).second)
            sink.push_back(IndexedElement{start->element, position});
    } else {
        const TagEnd& end = *tag.as_end();
        index_.key_groups_[end.key].push_back(end.location);
    }
}

void IntrospectorBuilder::place(Introspector& index, IndexedElement pair) {
    Location location = location_of(pair.element);
    std::size_t i = index.elements_.size();
    index.location_index_[location] = i;
    if (std::optional<Label> label = content_label(pair.element))
        index.label_index_[label->name.value()].push_back(i);
    index.elements_.push_back(std::move(pair));
}

// With an explicit stack: what a parent collects follows it, each inserted
// element followed in turn by its own insertions.
void IntrospectorBuilder::visit(Introspector& index, IndexedElement pair) {
    Location location = location_of(pair.element);
    place(index, std::move(pair));
    if (insertions_.empty()) return;
    std::vector<IndexedElement> stack;
    auto push_insertions = [&](Location parent) {
        auto found = insertions_.find(parent);
        if (found == insertions_.end()) return;
        std::vector<Sink> lists = std::move(found->second);
        insertions_.erase(found);
        for (auto list = lists.rbegin(); list != lists.rend(); ++list)
            for (auto entry = list->rbegin(); entry != list->rend(); ++entry)
                stack.push_back(std::move(*entry));
    };
    push_insertions(location);
    while (!stack.empty()) {
        IndexedElement current = std::move(stack.back());
        stack.pop_back();
        Location inserted = location_of(current.element);
        place(index, std::move(current));
        push_insertions(inserted);
    }
}

Introspector IntrospectorBuilder::finalize() && {
    index_.elements_.reserve(index_.location_index_.size());
    Sink root = std::move(root_);
    for (IndexedElement& pair : root) visit(index_, std::move(pair));
    // Insertions whose parent never became an element go with the builder,
    // and so do the locations they held.
    for (auto& [parent, lists] : insertions_)
        for (const Sink& list : lists)
            for (const IndexedElement& pair : list)
                index_.location_index_.erase(location_of(pair.element));
    insertions_.clear();
    if (anchor_elements_) {
        index_.anchors_.reserve(index_.elements_.size());
        for (std::size_t i = 0; i < index_.elements_.size(); ++i) {
            const Content& element = index_.elements_[i].element;
            std::string anchor;
            if (std::optional<Label> label = content_label(element)) {
                auto found = index_.label_index_.find(label->name.value());
                ResolvedName name = label->name.resolve();
                if (found != index_.label_index_.end() && found->second.size() == 1 &&
                    !name.view().starts_with("loc-"))
                    anchor = std::string(name.view());
            }
            if (anchor.empty()) anchor = "loc-" + std::to_string(i + 1);
            index_.anchors_.emplace(location_of(element), SharedString(anchor));
        }
    }
    return std::move(index_);
}

Introspector introspect_pages(std::span<const IntrospectedPage> pages) {
    TimingScope scope("introspect pages");
    IntrospectorBuilder builder;
    for (const IntrospectedPage& page : pages)
        builder.add_page(*page.frame, page.numbering, page.supplement);
    return std::move(builder).finalize();
}

Location location_derive(Location location, uint64_t n) {
    Hasher128 hasher;
    hasher.write_hash(location);
    hasher.write_u64(n);
    return hasher.finish128();
}

}  // namespace quorel
