#pragma once
// Arrays consumed item by item: moved out when no other handle holds them,
// and cast into native lists of one item type.
#include <optional>
#include <utility>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/utils/shared_vector.hpp"

namespace quorel {

// Calls `each` with every item in order; moves the items when the array is
// the only handle on them, clones them otherwise.
template <class F>
void consume_array(Array array, F&& each) {
    SharedVector<Value>& items = array.items_mut();
    if (items.is_unique()) {
        for (Value& item : items.make_mut()) each(std::move(item));
    } else {
        for (const Value& item : items) each(Value(item));
    }
}

// Only an array passes; each item goes through `cast` (a Value to
// HintedMessageResult<T>), in order. The first failing item's error is the
// result, unchanged.
template <class T, class Cast>
HintedMessageResult<SharedVector<T>> cast_to_typed_list(Value value, Cast&& cast) {
    const Array* array = value.get_if<Array>();
    if (!array)
        return std::unexpected(
            describe_cast_error(AcceptedInput::of_type(NativeTypeId::array), value));
    Array taken = *array;
    value = Value(NoneValue{});  // the array's only handle may now be `taken`
    auto out = SharedVector<T>::with_capacity(taken.items().size());
    std::optional<HintedMessage> error;
    consume_array(std::move(taken), [&](Value item) {
        if (error) return;
        auto cast_item = cast(std::move(item));
        if (!cast_item) {
            error = std::move(cast_item).error();
            return;
        }
        out.push_back(std::move(*cast_item));
    });
    if (error) return std::unexpected(std::move(*error));
    return out;
}

}  // namespace quorel
