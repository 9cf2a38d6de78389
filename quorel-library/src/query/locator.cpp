/*
 * Gives laid-out elements their locations, as hashes that come out the same whenever the same keys
 * are asked for in the same order. A LocatorSplit hands out local hashes, numbering repeated keys,
 * and an OuterLink ties them to the enclosing locator, whose resolved value is computed once and
 * kept. If the chain ends in a Location instead, it is in measurement mode and an existing
 * location is looked up near that anchor. Peeking reads the same values without storing or
 * recording them.
 */
#include "quorel/query/locator.hpp"

#include <absl/container/flat_hash_map.h>

#include <cstdint>

#include "quorel/query/hash128_hash.hpp"
#include "quorel/query/locator_split.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

namespace {

// The order counts: callers pass the local hash first and the outer one second, and swapping them
// in one place would give different locations.
Hash128 hash_pair(Hash128 first, Hash128 second) {
    Hasher128 hasher;
    hasher.write_hash(first);
    hasher.write_hash(second);
    return hasher.finish128();
}

// A locator without a link is its local value; with one, measurement mode
// passes through and a hash is combined with the local value.
ResolvedLink resolve_locator(const Locator& locator) {
    if (!locator.outer) return ResolvedLink{false, locator.local, {}};
    const ResolvedLink& outer = locator.outer->resolve();
    // In measurement mode the local value is dropped; the anchor travels unchanged through every
    // level.
    if (outer.measurement) return outer;
    return ResolvedLink{false, hash_pair(locator.local, outer.hash), {}};
}

// resolve_locator without resolving or recording anything on the way.
ResolvedLink peek_locator(const Locator& locator) {
    if (!locator.outer) return ResolvedLink{false, locator.local, {}};
    const ResolvedLink outer = locator.outer->peek();
    if (outer.measurement) return outer;
    return ResolvedLink{false, hash_pair(locator.local, outer.hash), {}};
}

// The mode is hashed ahead of the payload, so an anchor and an ordinary hash with equal bits still
// give different answers.
Hash128 hash_resolved(const ResolvedLink& link) {
    Hasher128 hasher;
    hasher.write_bool(link.measurement);
    hasher.write_hash(link.measurement ? link.anchor : link.hash);
    return hasher.finish128();
}

}  // namespace

Hash128 TrackTraits<Locator>::answer(const Locator& locator, const LocatorCall&) {
    return hash_resolved(resolve_locator(locator));
}

// Recursion follows the chain of enclosing locators, as deep as layout nests.
const ResolvedLink& OuterLink::resolve() const {
    // Concurrent callers wait for the one that computes. If it throws, the flag stays unset and a
    // later call tries again.
    std::call_once(once_, [&] {
        if (const Locator* outer = std::get_if<Locator>(&target_)) {
            resolved_ = resolve_locator(*outer);
        } else if (const TrackedLocator* tracked = std::get_if<TrackedLocator>(&target_)) {
            resolved_ = resolve_locator(tracked->get());
            // Recorded inside the once-block, thus once per link, and hashed by the same function
            // as TrackTraits<Locator>::answer, so that the two can be compared.
            tracked->record(LocatorCall{}, hash_resolved(resolved_));
        } else {
            resolved_ = ResolvedLink{true, {}, std::get<Location>(target_)};
        }
        // Set last, with release order: a peek that reads true with acquire order also sees the
        // finished resolved_.
        resolved_once_.store(true, std::memory_order_release);
    });
    return resolved_;
}

// Returns a copy and recomputes the chain while the link is unresolved, leaving both the once-flag
// and the tracked record untouched.
ResolvedLink OuterLink::peek() const {
    if (resolved_once_.load(std::memory_order_acquire)) return resolved_;
    if (const Locator* outer = std::get_if<Locator>(&target_)) return peek_locator(*outer);
    if (const TrackedLocator* tracked = std::get_if<TrackedLocator>(&target_))
        return peek_locator(tracked->get());
    return ResolvedLink{true, {}, std::get<Location>(target_)};
}

std::optional<Hash128> locator_place(const Locator& locator) {
    const ResolvedLink link = peek_locator(locator);
    // Measurement has no place of its own, only an anchor.
    if (link.measurement) return std::nullopt;
    return link.hash;
}

struct LocatorSplit::Counts {
    absl::flat_hash_map<Hash128, uint64_t, Hash128Hash> map;
};

LocatorSplit::LocatorSplit(const Locator& locator) : local_(locator.local), outer_(locator.outer) {}
LocatorSplit::~LocatorSplit() = default;
// The counts are copied deeply, so each split goes on numbering by itself from the same state.
LocatorSplit::LocatorSplit(const LocatorSplit& other)
    : disambiguators_(other.disambiguators_ ? std::make_unique<Counts>(*other.disambiguators_)
                                            : nullptr),
      local_(other.local_),
      outer_(other.outer_) {}
LocatorSplit& LocatorSplit::operator=(const LocatorSplit& other) {
    // Copies first and then moves, so an exception during the copy leaves the target as it was.
    if (this != &other) *this = LocatorSplit(other);
    return *this;
}
LocatorSplit::LocatorSplit(LocatorSplit&& other) noexcept = default;
LocatorSplit& LocatorSplit::operator=(LocatorSplit&& other) noexcept = default;

Hash128 LocatorSplit::next_local(Hash128 key) {
    if (!disambiguators_) disambiguators_ = std::make_unique<Counts>();
    uint64_t& count = disambiguators_->map[key];
    // The old count goes into the hash: the first use of key K hashes (K, 0, local), the second
    // (K, 1, local). A new key starts at zero because the map value-initialises it.
    uint64_t used = count++;
    Hasher128 hasher;
    hasher.write_hash(key);
    hasher.write_u64(used);
    hasher.write_hash(local_);
    return hasher.finish128();
}

// Looks up without inserting, so asking does not change the number of keys.
uint64_t locator_key_uses(const LocatorSplit& split, Hash128 key) {
    if (!split.disambiguators_) return 0;
    auto found = split.disambiguators_->map.find(key);
    return found == split.disambiguators_->map.end() ? 0 : found->second;
}

// Advances the numbering as if next_local had run `uses` times: after skipping 2 on a new key, the
// next use is number 2. Zero returns early so that no empty entry is counted by locator_key_count.
void locator_skip_uses(LocatorSplit& split, Hash128 key, uint64_t uses) {
    if (uses == 0) return;
    if (!split.disambiguators_) split.disambiguators_ = std::make_unique<LocatorSplit::Counts>();
    split.disambiguators_->map[key] += uses;
}

std::size_t locator_key_count(const LocatorSplit& split) {
    return split.disambiguators_ ? split.disambiguators_->map.size() : 0;
}

void locator_reserve_keys(LocatorSplit& split, std::size_t keys) {
    if (keys == 0) return;
    if (!split.disambiguators_) split.disambiguators_ = std::make_unique<LocatorSplit::Counts>();
    split.disambiguators_->map.reserve(keys);
}

Locator locator_derive_next(LocatorSplit& split, Hash128 key) {
    return Locator{split.next_local(key), split.outer_};
}

Location locator_next_location(LocatorSplit& split, const TrackedIntrospector& introspector,
                               Hash128 key) {
    // Drawn before the mode is known, so the key's count advances during measurement too.
    Hash128 local = split.next_local(key);
    if (!split.outer_) return local;
    const ResolvedLink& link = split.outer_->resolve();
    // Equals what resolving the locator from locator_derive_next would give for the same key and
    // count.
    if (!link.measurement) return hash_pair(local, link.hash);
    // The lookup uses the plain key rather than the numbered local hash, and falls back to the
    // anchor itself when nothing is found.
    return introspector_nearest_of_group(introspector, key, link.anchor).value_or(link.anchor);
}

}  // namespace quorel
