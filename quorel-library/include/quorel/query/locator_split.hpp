#pragma once
// A locator opened up to hand out the locators and locations of its
// children. Apart from locator.hpp, which the many headers that only pass a
// locator on include.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "quorel/query/location.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/utils/hash128.hpp"

namespace quorel {

class LocatorSplit {
  public:
    explicit LocatorSplit(const Locator& locator);
    ~LocatorSplit();
    // A copy hands out what the original would from here on.
    LocatorSplit(const LocatorSplit& other);
    LocatorSplit& operator=(const LocatorSplit& other);
    LocatorSplit(LocatorSplit&& other) noexcept;
    LocatorSplit& operator=(LocatorSplit&& other) noexcept;

  private:
    friend Locator locator_derive_next(LocatorSplit& split, Hash128 key);
    friend Location locator_next_location(LocatorSplit& split,
                                          const TrackedIntrospector& introspector, Hash128 key);
    friend uint64_t locator_key_uses(const LocatorSplit& split, Hash128 key);
    friend void locator_skip_uses(LocatorSplit& split, Hash128 key, uint64_t uses);
    friend std::size_t locator_key_count(const LocatorSplit& split);
    friend void locator_reserve_keys(LocatorSplit& split, std::size_t keys);
    // The hash of the key, its use count so far and the split's local value.
    Hash128 next_local(Hash128 key);

    // The use count of each key so far: a hash map, defined in locator.cpp
    // (the units that hold a split need not parse it) and made at the first
    // use, as the map allocates nothing before it.
    struct Counts;
    std::unique_ptr<Counts> disambiguators_;
    Hash128 local_;
    const OuterLink* outer_;
};

// The child locator of the next piece with this key.
Locator locator_derive_next(LocatorSplit& split, Hash128 key);
// The location of the next element with this key. Under a measurement link
// the previous pass's nearest location of the key's group (asked through the
// tracked introspector), else the anchor.
Location locator_next_location(LocatorSplit& split, const TrackedIntrospector& introspector,
                               Hash128 key);

// How many pieces or elements with this key the split has handed out so far.
uint64_t locator_key_uses(const LocatorSplit& split, Hash128 key);
// Counts `uses` more with this key, as handing them out would: for a caller
// that reuses what an earlier realization located from the same counts.
void locator_skip_uses(LocatorSplit& split, Hash128 key, uint64_t uses);
// How many keys the split has counted so far.
std::size_t locator_key_count(const LocatorSplit& split);
// Makes room for `keys` keys in all, for a caller that knows about how many
// it will meet (the same document realized again): the counts are only
// looked up by key, so room made ahead changes no count.
void locator_reserve_keys(LocatorSplit& split, std::size_t keys);

}  // namespace quorel
