/*
 * Turns track sizes into an array of values in the same order; a size that is neither relative nor
 * a fraction becomes auto.
 */
#include "quorel/layout/track_sizings.hpp"

namespace quorel {

Array collect_track_sizings(const TrackSizings& sizings) {
    SharedVector<Value> items;
    items.reserve(sizings.sizes.size());
    for (const SizeSpec& size : sizings.sizes) {
        if (const Relative* rel = size.as_rel())
            items.push_back(Value(*rel));
        else if (const Fraction* fr = size.as_fr())
            items.push_back(Value(*fr));
        else
            items.push_back(Value(AutoValue{}));
    }
    return Array::from_items(std::move(items));
}

}  // namespace quorel
