/*
 * Makes the parameter records and the member scope that data-loading functions are declared with,
 * and turns their call arguments into loaded data. Both argument functions keep one order: take
 * the positional argument, finish the argument list, then load, with `QTRY` returning the first
 * failure. One loads through the compile host, the other wraps data given in the call itself.
 */
#include "data_records.hpp"

#include <fmt/format.h>

#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {

const AcceptedInput& str_or_bytes_input() {
    // Built on the first call and shared by every later one, so the returned reference stays
    // valid.
    static const AcceptedInput input = union_of_accepted_inputs(
        AcceptedInput::of_type(NativeTypeId::str), AcceptedInput::of_type(NativeTypeId::bytes));
    return input;
}

ParameterInfo source_parameter(std::string_view docs) {
    return ParameterInfo{.name = "source",
                         .docs = docs,
                         .input = str_or_bytes_input(),
                         .positional = true,
                         .required = true};
}

ParameterInfo data_parameter(std::string_view docs) {
    return ParameterInfo{.name = "data",
                         .docs = docs,
                         .input = str_or_bytes_input(),
                         .positional = true,
                         .required = true};
}

ParameterInfo encode_value_parameter(std::string_view docs, AcceptedInput input) {
    return ParameterInfo{.name = "value",
                         .docs = docs,
                         .input = std::move(input),
                         .positional = true,
                         .required = true};
}

ParameterInfo pretty_parameter(std::string_view docs) {
    return ParameterInfo{.name = "pretty",
                         .docs = docs,
                         .input = AcceptedInput::of_type(NativeTypeId::bool_),
                         .default_value = [] { return Value(true); },
                         .named = true};
}

DiagResult<Loaded> load_source_argument(PassContext& engine, Arguments& args) {
    auto source = QTRY(expect_positional<Spanned<PathOrBytesCast>>(args, "source"));
    QTRY(finish_arguments(std::move(args)));
    // A missing host is an internal fault, not a mistake in the call, so it is thrown and not
    // returned as a diagnostic.
    if (!engine.host) throw_internal_error("data loading without a compile host");
    return load_data_source(source, *engine.host);
}

DiagResult<Loaded> inline_data_argument(Arguments& args) {
    auto data = QTRY(expect_positional<Spanned<TextOrBytesCast>>(args, "data"));
    QTRY(finish_arguments(std::move(args)));
    return loaded_inline(data.span, data.value);
}

Scope decode_encode_scope(std::string_view name, const NativeFuncRecord& decode,
                          const NativeFuncRecord* encode) {
    Scope scope = empty_member_scope();
    Binding& binding = scope_define_native_func(scope, decode);
    // Set before `encode` is defined, so the reference is no longer needed if defining another
    // name moves the bindings.
    binding.deprecation =
        Deprecation{SharedString(fmt::format(
                        "`{0}.decode` is deprecated, directly pass bytes to `{0}` instead", name)),
                    SharedString("0.15.0")};
    if (encode) scope_define_native_func(scope, *encode);
    return scope;
}

}  // namespace quorel
