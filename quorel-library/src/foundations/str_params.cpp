/*
 * Small builders for parameter descriptions: one folds a list of type ids into a single accepted
 * input, the others fill a ParameterInfo for a required positional or an optional named parameter.
 */
#include "quorel/foundations/str_params.hpp"

#include <utility>

namespace quorel {

AcceptedInput union_of_types(std::initializer_list<NativeTypeId> ids) {
    // The fold starts from the empty union, so an empty list of ids gives back just that.
    AcceptedInput input = AcceptedInput::empty_union();
    for (NativeTypeId id : ids)
        input = union_of_accepted_inputs(std::move(input), AcceptedInput::of_type(id));
    return input;
}

ParameterInfo required_positional(std::string_view name, std::string_view docs,
                                  AcceptedInput input) {
    return ParameterInfo{.name = name,
                         .docs = docs,
                         .input = std::move(input),
                         .positional = true,
                         .required = true};
}

ParameterInfo optional_named(std::string_view name, std::string_view docs, AcceptedInput input) {
    return ParameterInfo{.name = name, .docs = docs, .input = std::move(input), .named = true};
}

}  // namespace quorel
