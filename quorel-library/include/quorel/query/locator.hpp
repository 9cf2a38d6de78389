#pragma once
// The locator hands out locations: equal content in equal places of the
// realization and layout tree gets equal locations in every pass, and pieces
// laid out only to be measured borrow the location an element with the same
// key received in the previous pass.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <variant>

#include "quorel/query/location.hpp"
#include "quorel/utils/hash128.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/tracked.hpp"

namespace quorel {

class OuterLink;
class LocatorSplit;  // locator_split.hpp

// Where a piece of content sits in the layout tree. The link, when there is
// one, must outlive the locator.
struct Locator {
    Hash128 local;
    const OuterLink* outer = nullptr;
};

// The one question a memoised layout asks of the locator it was given: what
// it resolves to. Its answer covers every location the layout hands out.
struct LocatorCall {};
inline void hash(Hasher128& hasher, const LocatorCall&) {
    hasher.write_u8(0);
}

template <>
struct TrackTraits<Locator> {
    using Call = LocatorCall;
    // A handle is made for every memoised layout, and the answer is a link
    // resolved once: nothing is kept.
    static constexpr bool keeps_answers = false;
    static Hash128 answer(const Locator& locator, const LocatorCall&);
};
using TrackedLocator = Tracked<Locator>;

// Where `locator` is, as a hash that equal places share in every pass, or
// none under a measurement link. Nothing is recorded: only for what does not
// change a result (which stored runs to keep, say).
std::optional<Hash128> locator_place(const Locator& locator);

// What a link resolves to: a hash, or measurement mode with an anchor.
struct ResolvedLink {
    bool measurement = false;
    Hash128 hash;
    Location anchor;
};

// A link to what encloses a locator, resolved at most once (the first
// resolution wins for every thread).
class OuterLink {
  public:
    static OuterLink to(Locator outer) { return OuterLink(Target(outer)); }
    static OuterLink measurement(Location anchor) { return OuterLink(Target(anchor)); }
    // A link to the locator a memoised layout was given: resolving it asks
    // that locator through the handle, so the run records the question.
    static OuterLink tracked(const TrackedLocator& outer) { return OuterLink(Target(outer)); }
    OuterLink(const OuterLink& other) : target_(other.target_) {}
    OuterLink& operator=(const OuterLink&) = delete;

    const ResolvedLink& resolve() const;
    // What `resolve` gives or would give, asking no tracked handle and
    // resolving no link that is not resolved yet.
    ResolvedLink peek() const;

  private:
    using Target = std::variant<Locator, Location, TrackedLocator>;
    explicit OuterLink(Target target) : target_(target) {}

    Target target_;
    mutable std::once_flag once_;
    mutable ResolvedLink resolved_;
    mutable std::atomic<bool> resolved_once_{false};
};

}  // namespace quorel
