#include "quorel/foundations/args_casts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quorel/foundations/list_format.hpp"

namespace quorel {

namespace {

bool lists(std::span<const NativeTypeId> accepted, NativeTypeId id) {
    return std::find(accepted.begin(), accepted.end(), id) != accepted.end();
}

}  // namespace

HintedMessage expected_types_error(std::span<const NativeTypeId> accepted, const Value& found) {
    std::vector<SharedString> names;
    names.reserve(accepted.size());
    for (NativeTypeId id : accepted) names.emplace_back(native_type(id).long_name);
    std::string message = "expected ";
    message += accepted.empty() ? std::string("nothing") : join_with_conjunction(names, "or");
    message += ", found ";
    message += value_type(found).long_name;

    auto out = HintedMessage::with_capacity(2);
    out.push_back(SharedString(message));
    if (const auto* integer = found.get_if<int64_t>();
        integer && lists(accepted, NativeTypeId::length))
        out.push_back(
            SharedString(fmt::format("a length needs a unit - did you mean {}pt?", *integer)));
    else if (found.is<Decimal>() && lists(accepted, NativeTypeId::float_))
        out.push_back(
            SharedString("if loss of precision is acceptable, explicitly cast the decimal "
                         "to a float with `float(value)`"));
    return out;
}

HintedMessageResult<double> FloatOrInt::cast_from_value(Value value) {
    if (const auto* f = value.get_if<double>()) return *f;
    if (const auto* i = value.get_if<int64_t>()) return static_cast<double>(*i);
    const NativeTypeId accepted[] = {NativeTypeId::float_};
    return std::unexpected(expected_types_error(accepted, value));
}

HintedMessageResult<NoneValue> NoneOnly::cast_from_value(Value value) {
    if (value.is<NoneValue>()) return NoneValue{};
    const NativeTypeId accepted[] = {NativeTypeId::none};
    return std::unexpected(expected_types_error(accepted, value));
}

}  // namespace quorel
