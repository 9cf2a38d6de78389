#pragma once
// What the data-loading functions share: their source and data arguments,
// the encoders' parameters and the scope of a deprecated `decode` beside an
// `encode`.
#include <string_view>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/data_source.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/scope.hpp"

namespace quorel {

class PassContext;

// A string or bytes.
const AcceptedInput& str_or_bytes_input();

// `source`: a path or bytes, positional and required.
ParameterInfo source_parameter(std::string_view docs);
// `data` of a deprecated decoder: a string or bytes, positional and required.
ParameterInfo data_parameter(std::string_view docs);
// `value` of an encoder, any value by default.
ParameterInfo encode_value_parameter(std::string_view docs,
                                     AcceptedInput input = AcceptedInput::any());
// `pretty`: a named flag, true by default.
ParameterInfo pretty_parameter(std::string_view docs);

// Takes `source`, finishes the arguments and loads it through the host.
DiagResult<Loaded> load_source_argument(PassContext& engine, Arguments& args);
// Takes `data`, finishes the arguments; a string is viewed, never copied.
DiagResult<Loaded> inline_data_argument(Arguments& args);

// The member scope `decode` (with its deprecation: "`NAME.decode` is
// deprecated, directly pass bytes to `NAME` instead", removed in 0.15.0),
// then `encode` when given.
Scope decode_encode_scope(std::string_view name, const NativeFuncRecord& decode,
                          const NativeFuncRecord* encode);

}  // namespace quorel
