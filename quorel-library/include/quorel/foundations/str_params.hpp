#pragma once
// Small builders for the parameter lists and result descriptions of the
// string, byte-string and regex functions.
#include <initializer_list>
#include <string_view>

#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/param_info.hpp"

namespace quorel {

// The union of the given types, in order.
AcceptedInput union_of_types(std::initializer_list<NativeTypeId> ids);

// A result of one type or none, built once.
template <NativeTypeId Id>
const AcceptedInput& returns_type_or_none() {
    static const AcceptedInput input = union_of_types({Id, NativeTypeId::none});
    return input;
}

// Required positional parameter of the given input.
ParameterInfo required_positional(std::string_view name, std::string_view docs,
                                  AcceptedInput input);
// Named parameter without a default.
ParameterInfo optional_named(std::string_view name, std::string_view docs, AcceptedInput input);

}  // namespace quorel
