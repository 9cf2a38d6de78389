#pragma once
// One parameter of a native function, as its registration record lists it.
#include <string_view>
#include <vector>

#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

struct ParameterInfo {
    std::string_view name = {};
    std::string_view docs = {};
    AcceptedInput input = AcceptedInput::any();
    Value (*default_value)() = nullptr;  // none: no default
    bool positional = false;
    bool named = false;
    bool variadic = false;
    bool required = false;
    bool settable = false;
};

}  // namespace quorel

namespace quorel {

// The receiver of a method of `type`: `self`, positional and required.
ParameterInfo receiver_parameter(NativeTypeId type);
// The parameter list of a method that takes only its receiver, built once.
const std::vector<ParameterInfo>& receiver_only_parameters(NativeTypeId type);
// The same as a record's `params` function.
template <NativeTypeId Type>
const std::vector<ParameterInfo>& receiver_only_params() {
    return receiver_only_parameters(Type);
}

// One type as a parameter's accepted input; built once.
template <NativeTypeId Id>
const AcceptedInput& accepted_type() {
    static const AcceptedInput input = AcceptedInput::of_type(Id);
    return input;
}
// A record's `returns`: one type, or any value.
template <NativeTypeId Id>
const AcceptedInput& returns_type() {
    return accepted_type<Id>();
}
inline const AcceptedInput& returns_any() {
    static const AcceptedInput input = AcceptedInput::any();
    return input;
}

}  // namespace quorel
