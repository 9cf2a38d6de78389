#include "quorel/query/tracked_index.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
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
// A count stands for itself: an answer is only ever compared with answers
// to the same call, and so of the same kind, so the number with a tag of its
// kind tells every two counts apart, as no hash can, and costs nothing to
// make (a pass works out thousands of them).
Hash128 digest_number(std::size_t n) {
    static constexpr uint64_t kNumberTag = 0x71726c2d636f756e;
    return Hash128{static_cast<uint64_t>(n), kNumberTag};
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
            return index.query_digest(*call.selector, digest_list);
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
            return index.page_numbering_digest(call.location);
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
        [&] { return t.get().page_numbering_digest(location); });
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

// The elements of the kinds a check's questions select by, in two indexes,
// by their places in document order, and how many of each kind's first
// elements are alike in both (each digesting as its counterpart does, told
// by what the digest reads without hashing), found as far as a question
// needs.
class KindsAlike {
  public:
    KindsAlike(const Introspector& asked, const Introspector& built) noexcept
        : asked_(asked), built_(built) {}

    // Whether counting what `selector` selects up to the element at
    // `location` gives the same on both indexes: it selects by kind (its
    // filters reading the element alone), alone or in alternatives, and of
    // each kind neither index holds an element, or the element's place has
    // as many of the kind before it, or at it, in both, and those are alike.
    // A count of alternatives is the sum of its kinds' counts, whatever
    // their order.
    bool counts_alike(const Selector& selector, Location location) {
        if (!select(selector)) return false;
        // None of the kinds in either: nothing to count, wherever it is.
        if (selected_.empty()) return true;
        const uint64_t in_built = built_.location_index(location);
        const uint64_t in_asked = asked_.location_index(location);
        if (in_built >= built_.elements().size() || in_asked >= asked_.elements().size())
            return false;
        for (std::size_t k : selected_) {
            Kind& kind = kinds_[k];
            const std::size_t before_built = count_up_to(kind.built, in_built);
            if (before_built != count_up_to(kind.asked, in_asked)) return false;
            if (!alike_for(kind, before_built)) return false;
        }
        return true;
    }

    // Whether `selector` lists the same on both indexes: it selects by kind,
    // alone or in alternatives, and holds at most one kind either index
    // holds elements of (the elements of two could interleave otherwise), as
    // many of it in both, all alike.
    bool lists_alike(const Selector& selector) {
        if (!select(selector) || selected_.size() > 1) return false;
        if (selected_.empty()) return true;
        Kind& kind = kinds_[selected_.front()];
        return kind.asked.size() == kind.built.size() && alike_for(kind, kind.built.size());
    }

  private:
    struct Kind {
        const ElementRecord* record = nullptr;
        std::span<const uint32_t> asked, built;
        std::size_t alike = 0;  // of the first elements, found alike so far
    };

    static std::size_t count_up_to(std::span<const uint32_t> places, uint64_t at) {
        return std::size_t(std::upper_bound(places.begin(), places.end(), at) - places.begin());
    }

    // The kinds `selector` selects by into `selected_` (their places in
    // `kinds_`), each once, leaving out those neither index holds; false when
    // it selects by anything else.
    bool select(const Selector& selector) {
        selected_.clear();
        return select_into(selector);
    }
    bool select_into(const Selector& selector) {
        if (const ElemSelector* of_kind = selector.get_if<ElemSelector>()) {
            const std::size_t kind = kind_of(of_kind->element);
            if (kind != kNone &&
                std::find(selected_.begin(), selected_.end(), kind) == selected_.end())
                selected_.push_back(kind);
            return true;
        }
        const OrSelector* alternatives = selector.get_if<OrSelector>();
        if (!alternatives) return false;
        for (const Selector& member : alternatives->entries)
            if (!select_into(member)) return false;
        return true;
    }

    // The kind's place in `kinds_`, its places in both found when first
    // asked for: a check asks of few kinds. None when neither index holds
    // one of the kind.
    static constexpr std::size_t kNone = ~std::size_t(0);
    std::size_t kind_of(const ElementRecord* record) {
        std::size_t at = 0;
        while (at < kinds_.size() && kinds_[at].record != record) ++at;
        if (at == kinds_.size())
            kinds_.push_back(
                Kind{record, asked_.places_of_kind(record), built_.places_of_kind(record), 0});
        const Kind& kind = kinds_[at];
        return kind.asked.empty() && kind.built.empty() ? kNone : at;
    }

    bool alike_for(Kind& kind, std::size_t count) {
        const std::span<const IndexedElement> a = asked_.elements();
        const std::span<const IndexedElement> b = built_.elements();
        while (kind.alike < count) {
            const Content& x = a[kind.asked[kind.alike]].element;
            const Content& y = b[kind.built[kind.alike]].element;
            if (!hash_content_inputs_equal(x, y)) return false;
            ++kind.alike;
        }
        return true;
    }

    const Introspector& asked_;
    const Introspector& built_;
    std::vector<Kind> kinds_;
    std::vector<std::size_t> selected_;
};

// The answers of the built index that many questions share, each digested
// once a check: the page of an element (a number of few values) and the
// numbering of its page.
class PageAnswers {
  public:
    explicit PageAnswers(const Introspector& built) noexcept : built_(built) {}

    Hash128 page(Location location) {
        const std::size_t page = built_.page(location);
        Known& known = known_of(page);
        if (!known.page) known.page = digest_number(page);
        return *known.page;
    }

    // What a page's numbering is depends on the page alone.
    Hash128 numbering(Location location) {
        Known& known = known_of(built_.page(location));
        if (!known.numbering)
            known.numbering =
                hash128_optional_numbering(numbering_of(built_.page_numbering(location)));
        return *known.numbering;
    }

  private:
    struct Known {
        std::optional<Hash128> page, numbering;
    };
    Known& known_of(std::size_t page) {
        if (page >= known_.size()) known_.resize(page + 1);
        return known_[page];
    }

    const Introspector& built_;
    std::vector<Known> known_;  // by page number
};

}  // namespace

bool questions_hold(const Introspector& asked, const Introspector& built,
                    std::span<const RecordedCall<IntrospectorCall>> questions) {
    KindsAlike kinds(asked, built);
    PageAnswers pages(built);
    for (const RecordedCall<IntrospectorCall>& entry : questions) {
        const IntrospectorCall& call = entry.call;
        switch (call.kind) {
            case IntrospectorCallKind::query_count_before:
                if (call.selector && kinds.counts_alike(*call.selector, call.location)) continue;
                break;
            case IntrospectorCallKind::query:
                if (call.selector && kinds.lists_alike(*call.selector)) continue;
                break;
            case IntrospectorCallKind::page:
                if (pages.page(call.location) != entry.answer) return false;
                continue;
            case IntrospectorCallKind::page_numbering:
                if (pages.numbering(call.location) != entry.answer) return false;
                continue;
            default:
                break;
        }
        if (replay_introspector_call(built, call) != entry.answer) return false;
    }
    return true;
}

}  // namespace quorel
