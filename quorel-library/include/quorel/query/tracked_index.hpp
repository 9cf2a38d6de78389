#pragma once
// Questions to the previous pass's index, recorded with a digest of each
// answer. After a pass the driver asks the recorded questions again of the
// index the pass produced (`IntrospectorConstraint::validate`); memoised
// layout asks them again of the current index before reusing a result.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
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
#include "quorel/utils/shared_string.hpp"
#include "quorel/utils/tracked.hpp"

namespace quorel {

// Only passed on here; element_index.hpp holds it (and its hash tables).
class Introspector;

// The kind number is part of every call digest.
enum class IntrospectorCallKind : uint8_t {
    query = 0,
    query_first = 1,
    query_unique = 2,
    query_label = 3,
    query_count_before = 4,
    pages = 5,
    page = 6,
    position = 7,
    page_numbering = 8,
    page_supplement = 9,
    anchor_of = 10,
    nearest_of_group = 11,
};

// One question with its arguments; the fields a kind does not use stay empty.
struct IntrospectorCall {
    IntrospectorCallKind kind = IntrospectorCallKind::pages;
    std::optional<Selector> selector;
    Label label;
    Location location;
    Hash128 key;
};
// The kind as a 64-bit word, then the arguments in order.
void hash(Hasher128& hasher, const IntrospectorCall& call);

// Asks the question and digests the answer as recording does.
Hash128 replay_introspector_call(const Introspector& introspector, const IntrospectorCall& call);

template <>
struct TrackTraits<Introspector> {
    using Call = IntrospectorCall;
    static Hash128 answer(const Introspector& introspector, const IntrospectorCall& call) {
        return replay_introspector_call(introspector, call);
    }
};
using TrackedIntrospector = Tracked<Introspector>;

// The queries through a handle: each is answered by the index and, when the
// handle records, entered with the digest of its answer.
ContentList introspector_query(const TrackedIntrospector& t, const Selector& selector);
std::optional<Content> introspector_query_first(const TrackedIntrospector& t,
                                                const Selector& selector);
MessageResult<Content> introspector_query_unique(const TrackedIntrospector& t,
                                                 const Selector& selector);
MessageResult<Content> introspector_query_label(const TrackedIntrospector& t, Label label);
std::size_t introspector_query_count_before(const TrackedIntrospector& t, const Selector& selector,
                                            Location location);
std::size_t introspector_pages(const TrackedIntrospector& t);
std::size_t introspector_page(const TrackedIntrospector& t, Location location);
PagePosition introspector_position(const TrackedIntrospector& t, Location location);
std::optional<NumberingSpec> introspector_page_numbering(const TrackedIntrospector& t,
                                                         Location location);
Content introspector_page_supplement(const TrackedIntrospector& t, Location location);
std::optional<SharedString> introspector_anchor_of(const TrackedIntrospector& t, Location location);
std::optional<Location> introspector_nearest_of_group(const TrackedIntrospector& t, Hash128 key,
                                                      Location anchor);

// The questions of one pass: each distinct call once, in the order first
// asked, with its answer digest. Layout workers record at the same time.
class IntrospectorConstraint {
  public:
    IntrospectorConstraint() : log_(nullptr) {}
    // A handle over `introspector` that records into this constraint.
    TrackedIntrospector track(const Introspector& introspector) {
        return TrackedIntrospector(introspector).nested(log_);
    }
    // Adds the call unless the same call is already there.
    void record(const IntrospectorCall& call, const Hash128& answer);
    // What was recorded, in order.
    std::vector<RecordedCall<IntrospectorCall>> entries() const;
    // Whether every recorded answer is the same on `introspector`; stops at
    // the first difference.
    bool validate(const Introspector& introspector) const;
    CallLog<IntrospectorCall>& log() noexcept { return log_; }

  private:
    // Moves what the log holds into `taken_` (the log lends its entries out
    // only by giving them up); the log still refuses calls it has seen.
    void collect() const;

    mutable CallLog<IntrospectorCall> log_;
    mutable std::mutex lock_;
    mutable std::vector<RecordedCall<IntrospectorCall>> taken_;
};

}  // namespace quorel
