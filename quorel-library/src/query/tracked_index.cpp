#include "quorel/query/tracked_index.hpp"

#include <bit>
#include <cstdint>
#include <limits>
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

// Whether what a selector selects among the elements up to one depends on
// those elements alone: whether each is selected is read from the element
// (its kind, fields, label or location), not from where another element of
// the index lies.
bool selects_by_element(const Selector& selector) {
    switch (selector.kind()) {
        case SelectorKind::elem:
        case SelectorKind::location:
        case SelectorKind::label:
        case SelectorKind::regex:
        case SelectorKind::can:
            return true;
        case SelectorKind::or_:
            for (const Selector& entry : selector.get_if<OrSelector>()->entries)
                if (!selects_by_element(entry)) return false;
            return true;
        case SelectorKind::and_:
            for (const Selector& entry : selector.get_if<AndSelector>()->entries)
                if (!selects_by_element(entry)) return false;
            return true;
        case SelectorKind::before:
        case SelectorKind::after:
            return false;
    }
    return false;
}

// Bit for bit, as the position's digest reads it.
bool same_position(const PagePosition& a, const PagePosition& b) {
    return a.page == b.page &&
           std::bit_cast<uint64_t>(a.point.x.to_raw()) ==
               std::bit_cast<uint64_t>(b.point.x.to_raw()) &&
           std::bit_cast<uint64_t>(a.point.y.to_raw()) ==
               std::bit_cast<uint64_t>(b.point.y.to_raw());
}

// How many elements two indexes begin with alike: the same element, or one
// that digests alike, at the same position. Found when first asked, and only
// as far as the first difference.
class SharedStart {
  public:
    SharedStart(const Introspector& asked, const Introspector& built) noexcept
        : asked_(asked), built_(built) {}

    std::size_t length() {
        if (known_) return length_;
        known_ = true;
        const std::span<const IndexedElement> a = asked_.elements();
        const std::span<const IndexedElement> b = built_.elements();
        const std::size_t most = std::min(a.size(), b.size());
        while (length_ < most && alike(a[length_], b[length_])) ++length_;
        return length_;
    }

  private:
    static bool alike(const IndexedElement& a, const IndexedElement& b) {
        if (!same_position(a.position, b.position)) return false;
        if (a.element.header() == b.element.header()) return true;
        return digest_content(a.element) == digest_content(b.element);
    }

    const Introspector& asked_;
    const Introspector& built_;
    bool known_ = false;
    std::size_t length_ = 0;
};

// Whether the question reads no element after the one it names, and that one
// lies where both indexes begin alike: then `built` answers it as `asked` did.
bool answered_alike(const IntrospectorCall& call, const Introspector& asked,
                    const Introspector& built, SharedStart& shared) {
    switch (call.kind) {
        case IntrospectorCallKind::query_count_before:
            if (!call.selector || !selects_by_element(*call.selector)) return false;
            break;
        case IntrospectorCallKind::page:
        case IntrospectorCallKind::position:
            break;
        default:
            return false;
    }
    // The largest value for a location `built` does not hold, whose count
    // reads every element.
    const uint64_t at = built.location_index(call.location);
    return at != std::numeric_limits<uint64_t>::max() && at < shared.length() &&
           asked.location_index(call.location) == at;
}

}  // namespace

bool questions_hold(const Introspector& asked, const Introspector& built,
                    std::span<const RecordedCall<IntrospectorCall>> questions) {
    SharedStart shared(asked, built);
    for (const RecordedCall<IntrospectorCall>& entry : questions) {
        if (answered_alike(entry.call, asked, built, shared)) continue;
        if (replay_introspector_call(built, entry.call) != entry.answer) return false;
    }
    return true;
}

}  // namespace quorel
