#pragma once
// One parameter of a native function, as its registration record lists it.
#include <string_view>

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
