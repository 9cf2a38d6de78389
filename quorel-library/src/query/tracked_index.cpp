#include "quorel/query/tracked_index.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>
#include "quorel/foundations/content_ops.hpp"

#include "quorel/query/element_index.hpp"
#include "quorel/query/questions_hold.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

void hash(Hasher128& hasher, const IntrospectorCall& call) {
    hasher.write_u64(static_cast<uint64_t>(call.kind));
    switch (call.kind) {
        case IntrospectorCallKind::query:
        case IntrospectorCallKind::query_first:
        case IntrospectorCallKind::query_unique:
            hash_selector(*call.selector, hasher);
            break;
        case IntrospectorCallKind::query_label:
            hasher.write_u64(call.label.name.value());
            break;
        case IntrospectorCallKind::query_count_before:
            hash_selector(*call.selector, hasher);
            hasher.write_hash(call.location);
            break;
        case IntrospectorCallKind::pages:
            break;
        case IntrospectorCallKind::page:
        case IntrospectorCallKind::position:
        case IntrospectorCallKind::page_numbering:
        case IntrospectorCallKind::page_supplement:
        case IntrospectorCallKind::anchor_of:
            hasher.write_hash(call.location);
            break;
        case IntrospectorCallKind::nearest_of_group:
            hasher.write_hash(call.key);
            hasher.write_hash(call.location);
            break;
    }
}

namespace {

// The answer digests, one per kind of answer.
Hash128 digest_list(const ContentList& list) {
    Hasher128 h;
    h.write_length_prefix(list.size());
    for (const Content& content : list) hash_content(h, content);
    return h.finish128();
}
Hash128 digest_optional(const std::optional<Content>& content) {
    Hasher128 h;
    h.write_u64(content ? 1 : 0);
    if (content) hash_content(h, *content);
    return h.finish128();
}
Hash128 digest_result(const MessageResult<Content>& result) {
    Hasher128 h;
    h.write_u64(result ? 0 : 1);
    if (result) {
        hash_content(h, *result);
    } else {
        h.write_str(result.error().view());
    }
    return h.finish128();
}
Hash128 digest_number(std::size_t n) {
    Hasher128 h;
    h.write_u64(n);
    return h.finish128();
}
Hash128 digest_position(const PagePosition& position) {
    Hasher128 h;
    h.write_u64(position.page);
    h.write_f64(position.point.x.to_raw());
    h.write_f64(position.point.y.to_raw());
    return h.finish128();
}
Hash128 digest_content(const Content& content) {
    Hasher128 h;
    hash_content(h, content);
    return h.finish128();
}
Hash128 digest_text(const SharedString* text) {
    Hasher128 h;
    h.write_u64(text ? 1 : 0);
    if (text) h.write_str(text->view());
    return h.finish128();
}
Hash128 digest_location(const std::optional<Location>& location) {
    Hasher128 h;
    h.write_u64(location ? 1 : 0);
    if (location) h.write_hash(*location);
    return h.finish128();
}
std::optional<NumberingSpec> numbering_of(const NumberingSpec* spec) {
    if (!spec) return std::nullopt;
    return *spec;
}

IntrospectorCall call_of(IntrospectorCallKind kind) {
    IntrospectorCall call;
    call.kind = kind;
    return call;
}
IntrospectorCall selector_call(IntrospectorCallKind kind, const Selector& selector) {
    IntrospectorCall call = call_of(kind);
    call.selector = selector;
    return call;
}
IntrospectorCall location_call(IntrospectorCallKind kind, Location location) {
    IntrospectorCall call = call_of(kind);
    call.location = location;
    return call;
}

// Without a record to fill, the question goes straight to the index.
template <class MakeCall, class Digest>
void note(const TrackedIntrospector& t, MakeCall&& make_call, Digest&& digest) {
    if (!t.log()) return;
    t.record(make_call(), digest());
}

}  // namespace

Hash128 replay_introspector_call(const Introspector& index, const IntrospectorCall& call) {
    switch (call.kind) {
        case IntrospectorCallKind::query:
            return digest_list(index.query(*call.selector));
        case IntrospectorCallKind::query_first:
            return digest_optional(index.query_first(*call.selector));
        case IntrospectorCallKind::query_unique:
            return digest_result(index.query_unique(*call.selector));
        case IntrospectorCallKind::query_label:
            return digest_result(index.query_label(call.label));
        case IntrospectorCallKind::query_count_before:
            return digest_number(index.query_count_before(*call.selector, call.location));
        case IntrospectorCallKind::pages:
            return digest_number(index.pages());
        case IntrospectorCallKind::page:
            return digest_number(index.page(call.location));
        case IntrospectorCallKind::position:
            return digest_position(index.position(call.location));
        case IntrospectorCallKind::page_numbering:
            return hash128_optional_numbering(numbering_of(index.page_numbering(call.location)));
        case IntrospectorCallKind::page_supplement:
            return digest_content(index.page_supplement(call.location));
        case IntrospectorCallKind::anchor_of:
            return digest_text(index.anchor_of(call.location));
        case IntrospectorCallKind::nearest_of_group:
            return digest_location(index.nearest_of_group(call.key, call.location));
    }
    return Hash128{};
}

ContentList introspector_query(const TrackedIntrospector& t, const Selector& selector) {
    ContentList list = t.get().query(selector);
    note(
        t, [&] { return selector_call(IntrospectorCallKind::query, selector); },
        [&] { return digest_list(list); });
    return list;
}

std::optional<Content> introspector_query_first(const TrackedIntrospector& t,
                                                const Selector& selector) {
    std::optional<Content> first = t.get().query_first(selector);
    note(
        t, [&] { return selector_call(IntrospectorCallKind::query_first, selector); },
        [&] { return digest_optional(first); });
    return first;
}

MessageResult<Content> introspector_query_unique(const TrackedIntrospector& t,
                                                 const Selector& selector) {
    MessageResult<Content> unique = t.get().query_unique(selector);
    note(
        t, [&] { return selector_call(IntrospectorCallKind::query_unique, selector); },
        [&] { return digest_result(unique); });
    return unique;
}

MessageResult<Content> introspector_query_label(const TrackedIntrospector& t, Label label) {
    MessageResult<Content> found = t.get().query_label(label);
    note(
        t,
        [&] {
            IntrospectorCall call = call_of(IntrospectorCallKind::query_label);
            call.label = label;
            return call;
        },
        [&] { return digest_result(found); });
    return found;
}

std::size_t introspector_query_count_before(const TrackedIntrospector& t, const Selector& selector,
                                            Location location) {
    std::size_t count = t.get().query_count_before(selector, location);
    note(
        t,
        [&] {
            IntrospectorCall call =
                selector_call(IntrospectorCallKind::query_count_before, selector);
            call.location = location;
            return call;
        },
        [&] { return digest_number(count); });
    return count;
}

std::size_t introspector_pages(const TrackedIntrospector& t) {
    std::size_t pages = t.get().pages();
    note(
        t, [&] { return call_of(IntrospectorCallKind::pages); },
        [&] { return digest_number(pages); });
    return pages;
}

std::size_t introspector_page(const TrackedIntrospector& t, Location location) {
    std::size_t page = t.get().page(location);
    note(
        t, [&] { return location_call(IntrospectorCallKind::page, location); },
        [&] { return digest_number(page); });
    return page;
}

PagePosition introspector_position(const TrackedIntrospector& t, Location location) {
    PagePosition position = t.get().position(location);
    note(
        t, [&] { return location_call(IntrospectorCallKind::position, location); },
        [&] { return digest_position(position); });
    return position;
}

std::optional<NumberingSpec> introspector_page_numbering(const TrackedIntrospector& t,
                                                         Location location) {
    std::optional<NumberingSpec> numbering = numbering_of(t.get().page_numbering(location));
    note(
        t, [&] { return location_call(IntrospectorCallKind::page_numbering, location); },
        [&] { return hash128_optional_numbering(numbering); });
    return numbering;
}

Content introspector_page_supplement(const TrackedIntrospector& t, Location location) {
    Content supplement = t.get().page_supplement(location);
    note(
        t, [&] { return location_call(IntrospectorCallKind::page_supplement, location); },
        [&] { return digest_content(supplement); });
    return supplement;
}

std::optional<SharedString> introspector_anchor_of(const TrackedIntrospector& t,
                                                   Location location) {
    const SharedString* anchor = t.get().anchor_of(location);
    note(
        t, [&] { return location_call(IntrospectorCallKind::anchor_of, location); },
        [&] { return digest_text(anchor); });
    if (!anchor) return std::nullopt;
    return *anchor;
}

std::optional<Location> introspector_nearest_of_group(const TrackedIntrospector& t, Hash128 key,
                                                      Location anchor) {
    std::optional<Location> nearest = t.get().nearest_of_group(key, anchor);
    note(
        t,
        [&] {
            IntrospectorCall call = location_call(IntrospectorCallKind::nearest_of_group, anchor);
            call.key = key;
            return call;
        },
        [&] { return digest_location(nearest); });
    return nearest;
}

void IntrospectorConstraint::record(const IntrospectorCall& call, const Hash128& answer) {
    log_.record(call, memo_detail::call_digest(call), answer);
}

void IntrospectorConstraint::collect() const {
    std::vector<RecordedCall<IntrospectorCall>> fresh = log_.take();
    taken_.insert(taken_.end(), std::make_move_iterator(fresh.begin()),
                  std::make_move_iterator(fresh.end()));
}

std::vector<RecordedCall<IntrospectorCall>> IntrospectorConstraint::entries() const {
    std::lock_guard guard(lock_);
    collect();
    return taken_;
}

// Holds the lock for the whole walk, as recording does for one call.
bool IntrospectorConstraint::validate(const Introspector& introspector) const {
    std::lock_guard guard(lock_);
    collect();
    for (const RecordedCall<IntrospectorCall>& entry : taken_)
        if (replay_introspector_call(introspector, entry.call) != entry.answer) return false;
    return true;
}

namespace {

// The elements of a kind in two indexes, by their places in document order,
// and how many of the kind's first elements are alike in both (the same
// element, or one that digests alike), found as far as a question needs.
class KindsAlike {
  public:
    KindsAlike(const Introspector& asked, const Introspector& built) noexcept
        : asked_(asked), built_(built) {}

    // Whether counting what `selector` (of one kind, its filter reading the
    // element alone) selects up to the element at `location` gives the same
    // on both indexes: neither holds an element of the kind, or the
    // element's place has as many of the kind before it, or at it, in both,
    // and those are alike.
    bool counts_alike(const ElementRecord* kind, Location location) {
        Kind* places = kind_of(kind);
        // None of the kind in either: nothing to count, wherever it is.
        if (!places) return true;
        const uint64_t in_built = built_.location_index(location);
        const uint64_t in_asked = asked_.location_index(location);
        if (in_built >= built_.elements().size() || in_asked >= asked_.elements().size())
            return false;
        const std::size_t before_built = count_up_to(places->built, in_built);
        if (before_built != count_up_to(places->asked, in_asked)) return false;
        return alike_for(*places, before_built);
    }

  private:
    struct Kind {
        const ElementRecord* record = nullptr;
        std::vector<uint32_t> asked, built;
        std::size_t alike = 0;  // of the first elements, found alike so far
    };

    static std::size_t count_up_to(const std::vector<uint32_t>& places, uint64_t at) {
        return std::size_t(std::upper_bound(places.begin(), places.end(), at) - places.begin());
    }

    // The kind's places in both, gathered when first asked for: a check asks
    // of few kinds. None when neither index holds one of the kind.
    Kind* kind_of(const ElementRecord* record) {
        for (Kind& kind : kinds_)
            if (kind.record == record)
                return kind.asked.empty() && kind.built.empty() ? nullptr : &kind;
        Kind& kind = kinds_.emplace_back(Kind{record, {}, {}, 0});
        auto gather = [record](std::span<const IndexedElement> elements,
                               std::vector<uint32_t>& places) {
            for (std::size_t i = 0; i < elements.size(); ++i)
                if (elements[i].element.record() == record) places.push_back(uint32_t(i));
        };
        gather(asked_.elements(), kind.asked);
        gather(built_.elements(), kind.built);
        return kind.asked.empty() && kind.built.empty() ? nullptr : &kind;
    }

    bool alike_for(Kind& kind, std::size_t count) {
        const std::span<const IndexedElement> a = asked_.elements();
        const std::span<const IndexedElement> b = built_.elements();
        while (kind.alike < count) {
            const Content& x = a[kind.asked[kind.alike]].element;
            const Content& y = b[kind.built[kind.alike]].element;
            if (x.header() != y.header() && digest_content(x) != digest_content(y)) return false;
            ++kind.alike;
        }
        return true;
    }

    const Introspector& asked_;
    const Introspector& built_;
    std::vector<Kind> kinds_;
};

// Whether `built` answers the question as `asked` did without asking it: a
// count of one kind's elements up to an element, where what it counts is
// alike in both.
bool answered_alike(const IntrospectorCall& call, KindsAlike& kinds) {
    if (call.kind != IntrospectorCallKind::query_count_before || !call.selector) return false;
    const ElemSelector* of_kind = call.selector->get_if<ElemSelector>();
    return of_kind && kinds.counts_alike(of_kind->element, call.location);
}

}  // namespace

bool questions_hold(const Introspector& asked, const Introspector& built,
                    std::span<const RecordedCall<IntrospectorCall>> questions) {
    KindsAlike kinds(asked, built);
    for (const RecordedCall<IntrospectorCall>& entry : questions) {
        if (answered_alike(entry.call, kinds)) continue;
        if (replay_introspector_call(built, entry.call) != entry.answer) return false;
    }
    return true;
}

}  // namespace quorel
