// The `cbor` function with `cbor.decode` and `cbor.encode` in its scope. Its
// errors are never placed inside the data: the reader's debug form stands at
// the source argument.
#include <fmt/format.h>

#include "data_records.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/loading/data_functions.hpp"
#include "quorel/loading/data_values.hpp"

namespace quorel {

namespace {

// Connects the CBOR reader and writer to the functions that scripts call. The cbor entry loads its
// source argument, the decode entry wraps bytes it was handed, and both end in the same helper, so
// they fail with the same message. The encode entry goes the other way and returns bytes. Constant
// records at the end tie each entry to its parameters and documentation, and the scope puts decode
// and encode under the main function.
DiagResult<Value> cbor_of_loaded(const Loaded& loaded) {
    auto value = read_cbor_value(bytes_data(loaded.data));
    if (!value)
        return error_at_span(loaded.span, SharedString(fmt::format("failed to parse CBOR ({})",
                                                                   value.error().message)));
    return std::move(*value);
}

DiagResult<Value> cbor_entry(PassContext& engine, const Context&, Arguments& args) {
    return cbor_of_loaded(QTRY(load_source_argument(engine, args)));
}

// Dresses the given bytes up as loaded data with a default file id. Errors then point at the
// argument's span, which is all the shared helper uses for placing them.
DiagResult<Value> cbor_decode_entry(PassContext&, const Context&, Arguments& args) {
    auto data = QTRY(expect_positional<Spanned<ExactKind<Bytes>>>(args, "data"));
    // Comes after the argument has been taken, because args is moved from here and must not be
    // read again.
    QTRY(finish_arguments(std::move(args)));
    return cbor_of_loaded(Loaded{data.span, syntax::FileId{}, data.value});
}

DiagResult<Value> cbor_encode_entry(PassContext&, const Context&, Arguments& args) {
    auto value = QTRY(expect_positional<Spanned<AnyValue>>(args, "value"));
    QTRY(finish_arguments(std::move(args)));
    auto bytes = serialize_value_cbor(value.value);
    // The failure text, whether from the value walk or from the writer's size check, is wrapped as
    // Value("...") and placed at the argument, not at a part inside the value.
    if (!bytes)
        return error_at_span(
            value.span, SharedString(fmt::format("failed to encode value as CBOR (Value(\"{}\"))",
                                                 bytes.error().view())));
    return Value(bytes_from_vector(std::move(*bytes)));
}

// The list is built on the first call and then shared, so the returned reference stays valid.
// Records store the function's address, not the list, because a vector like this cannot be part of
// a constexpr object.
const std::vector<ParameterInfo>& cbor_params() {
    static const std::vector<ParameterInfo> params{
        source_parameter("A [path]($syntax/#paths) to a CBOR file or raw CBOR bytes.")};
    return params;
}

const std::vector<ParameterInfo>& cbor_decode_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "data",
                      .docs = "CBOR data.",
                      .input = AcceptedInput::of_type(NativeTypeId::bytes),
                      .positional = true,
                      .required = true}};
    return params;
}

// Same build-once pattern as the lists above.
const std::vector<ParameterInfo>& cbor_encode_params() {
    static const std::vector<ParameterInfo> params{encode_value_parameter("Value to be encoded.")};
    return params;
}

constexpr NativeFuncRecord cbor_decode_record{
    .name = "decode",
    .title = "Decode CBOR",
    .docs = "Reads structured data from CBOR bytes.",
    .call = &cbor_decode_entry,
    .params = &cbor_decode_params,
    .returns = &returns_any,
};

constexpr NativeFuncRecord cbor_encode_record{
    .name = "encode",
    .title = "Encode CBOR",
    .docs = "Encode structured data into CBOR bytes.",
    .call = &cbor_encode_entry,
    .params = &cbor_encode_params,
    .returns = &returns_type<NativeTypeId::bytes>,
};

// Built when first asked for. It refers to the two constant records, which live as long as the
// program.
const Scope& cbor_scope() {
    static const Scope scope = decode_encode_scope("cbor", cbor_decode_record, &cbor_encode_record);
    return scope;
}

// Scope and parameters are given as function pointers, which keeps the record a compile-time
// constant; nothing is built until someone asks. The docs text is shown to users, so a change in
// how values are converted belongs in its tables too.
constexpr NativeFuncRecord cbor_record_value{
    .name = "cbor",
    .title = "CBOR",
    .docs =
        "Reads structured data from a CBOR file.\n\n"
        "The file must contain a valid CBOR serialization. The CBOR values will be converted "
        "into corresponding Quorel values as listed in the table below.\n\n"
        "| CBOR value | Converted into Quorel  |\n"
        "| ---------- | ---------------------- |\n"
        "| integer    | [`int`] (or [`float`]) |\n"
        "| bytes      | [`bytes`]              |\n"
        "| float      | [`float`]              |\n"
        "| text       | [`str`]                |\n"
        "| bool       | [`bool`]               |\n"
        "| null       | `{none}`               |\n"
        "| array      | [`array`]              |\n"
        "| map        | [`dictionary`]         |\n\n"
        "| Quorel value                          | Converted into CBOR          |\n"
        "| ------------------------------------- | ---------------------------- |\n"
        "| types that can be converted from CBOR | corresponding CBOR value     |\n"
        "| [`symbol`]                            | text                         |\n"
        "| [`content`]                           | a map describing the content |\n"
        "| other types ([`length`], etc.)        | text via [`repr`]            |\n\n"
        "# Notes\n"
        "- Be aware that CBOR integers larger than 2<sup>63</sup>-1 or smaller than "
        "-2<sup>63</sup> will be converted to floating point numbers, which may result in an "
        "approximative value.\n"
        "- CBOR tags are not supported, and an error will be thrown.\n"
        "- The `repr` function is for debugging purposes only, and its output is not guaranteed "
        "to be stable across Quorel versions.",
    .call = &cbor_entry,
    .params = &cbor_params,
    .returns = &returns_any,
    .scope = &cbor_scope,
};

}  // namespace

// The record itself is local to this source file, so this accessor is how other code reaches it.
const NativeFuncRecord& cbor_record() {
    return cbor_record_value;
}

}  // namespace quorel
