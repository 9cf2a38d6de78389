#pragma once
// A locator opened up to hand out the locators and locations of its
// children. Apart from locator.hpp: its table is a hash map, which the many
// headers that only pass a locator on need not parse.
#include <absl/container/flat_hash_map.h>

#include <cstdint>

#include "quorel/query/hash128_hash.hpp"
#include "quorel/query/location.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/utils/hash128.hpp"

namespace quorel {

class LocatorSplit {
  public:
    explicit LocatorSplit(const Locator& locator) : local_(locator.local), outer_(locator.outer) {}

  private:
    friend Locator locator_derive_next(LocatorSplit& split, Hash128 key);
    friend Location locator_next_location(LocatorSplit& split,
                                          const TrackedIntrospector& introspector, Hash128 key);
    // The hash of the key, its use count so far and the split's local value.
    Hash128 next_local(Hash128 key);

    absl::flat_hash_map<Hash128, uint64_t, Hash128Hash> disambiguators_;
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

}  // namespace quorel
