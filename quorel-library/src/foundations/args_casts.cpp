/*
 * Casts a dynamic value to one native type, or returns an error built from the accepted types and
 * the value.
 */
#include "quorel/foundations/args_casts.hpp"

namespace quorel {

HintedMessageResult<double> FloatOrInt::cast_from_value(Value value) {
    if (const auto* f = value.get_if<double>()) return *f;
    // Integers pass too, widened to double: 3 gives 3.0, and beyond 2^53 low digits can be lost.
    if (const auto* i = value.get_if<int64_t>()) return static_cast<double>(*i);
    const NativeTypeId accepted[] = {NativeTypeId::float_};
    return std::unexpected(describe_types_cast_error(accepted, value));
}

HintedMessageResult<NoneValue> NoneOnly::cast_from_value(Value value) {
    if (value.is<NoneValue>()) return NoneValue{};
    const NativeTypeId accepted[] = {NativeTypeId::none};
    return std::unexpected(describe_types_cast_error(accepted, value));
}

}  // namespace quorel
