#pragma once
// An array value: a shared vector of values. The operations live in
// array_ops.hpp.
#include "quorel/utils/shared_vector.hpp"

namespace quorel {

class Value;

struct Array {
    SharedVector<Value> storage;

    // Factories rather than constructors, so that overload resolution never
    // needs `SharedVector<Value>` before `Value` is complete.
    static Array from_items(SharedVector<Value> items);
    const SharedVector<Value>& items() const { return storage; }
    SharedVector<Value>& items_mut() { return storage; }
};

}  // namespace quorel
