#pragma once
// The argument readers' cast through a field type's own operations, for the
// math entry points that read arguments themselves: their content takes
// what an element's content field takes (none, strings and symbols too).
// Include after element_define.hpp and the FieldOps the type needs.
#include <utility>

#include "quorel/foundations/element_define.hpp"

namespace quorel {

template <class T>
struct FieldCast {
    using Output = T;
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<T> cast_from_value(Value value) {
        if constexpr (requires { FieldOps<T>::cast(value); }) {
            return FieldOps<T>::cast(value);
        } else {
            auto result = FieldOps<T>::from(value);
            if (!result)
                return std::unexpected(hinted_message_from_text(std::move(result).error()));
            return std::move(*result);
        }
    }
};

using ContentCast = FieldCast<Content>;

}  // namespace quorel
