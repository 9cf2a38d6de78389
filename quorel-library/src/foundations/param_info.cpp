/*
 * Builds the parameter entry for a method's receiver, and a one-entry list of it per native type.
 */
#include "quorel/foundations/param_info.hpp"

#include <array>

namespace quorel {

ParameterInfo receiver_parameter(NativeTypeId type) {
    return ParameterInfo{.name = "self",
                         .input = AcceptedInput::of_type(type),
                         .positional = true,
                         .required = true};
}

const std::vector<ParameterInfo>& receiver_only_parameters(NativeTypeId type) {
    // Built once, on the first call, so returned references stay valid. Slot i belongs to the type
    // numbered i, and type must be below native_type_count.
    static const auto lists = [] {
        std::array<std::vector<ParameterInfo>, native_type_count> out;
        for (std::size_t i = 0; i < native_type_count; ++i)
            out[i].push_back(receiver_parameter(static_cast<NativeTypeId>(i)));
        return out;
    }();
    return lists[static_cast<std::size_t>(type)];
}

}  // namespace quorel
