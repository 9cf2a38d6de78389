// The `toml` function with `toml.decode` and `toml.encode` in its scope.
#include <fmt/format.h>

#include "data_records.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/loading/data_functions.hpp"
#include "quorel/loading/data_values.hpp"
#include "quorel/loading/load_error.hpp"

namespace quorel {

namespace {

// The shared path of `toml` and `toml.decode`: check that the data is UTF-8, parse it, and place a
// failure of either step inside the source. `text` only views the data of `loaded`, which
// therefore has to stay alive until the error has been placed.
DiagResult<Value> toml_of_loaded(const Loaded& loaded) {
    auto text = loaded_text(loaded.data);
    if (!text) return std::unexpected(loaded_error_at(loaded, text.error()));
    auto value = read_toml_value(*text);
    if (!value)
        return std::unexpected(
            loaded_error_at(loaded, data_read_error("failed to parse TOML", value.error(), *text)));
    return std::move(*value);
}

// Differs from toml_decode_entry only in where the data comes from: here the argument is resolved
// with the engine's help, so it can name a file.
DiagResult<Value> toml_entry(PassContext& engine, const Context&, Arguments& args) {
    return toml_of_loaded(QTRY(load_source_argument(engine, args)));
}

// The data is given in the argument itself, so the engine isn't needed and stays unnamed.
DiagResult<Value> toml_decode_entry(PassContext&, const Context&, Arguments& args) {
    return toml_of_loaded(QTRY(inline_data_argument(args)));
}

// The reverse direction: a dictionary goes in and a string comes out. Nothing is loaded, so
// failures are reported at the argument and not through loaded_error_at.
DiagResult<Value> toml_encode_entry(PassContext&, const Context&, Arguments& args) {
    // The dictionary is taken with its span, which the error below needs. Asking for exactly a
    // dictionary turns other values away before the serializer runs, as a TOML document is a table
    // at its top level.
    auto value = QTRY(expect_positional<Spanned<ExactKind<Dictionary>>>(args, "value"));
    // Pretty printing is on unless the caller passes false.
    auto pretty = QTRY(take_named<ExactKind<bool>>(args, "pretty")).value_or(true);
    // Both arguments have to be taken before this call, which receives the remaining ones and
    // leaves `args` moved from.
    QTRY(finish_arguments(std::move(args)));
    auto text = serialize_toml_document(value.value, pretty);
    // A dictionary can still hold something the serializer refuses. The message wraps its reason
    // in brackets, in the same form as the decoding errors.
    if (!text)
        return error_at_span(
            value.span,
            SharedString(fmt::format("failed to encode value as TOML ({})", text.error().view())));
    return Value(SharedString(*text));
}

// Built once, on the first call; callers get a reference that stays valid for the rest of the
// program. The two lists below work the same way.
const std::vector<ParameterInfo>& toml_params() {
    static const std::vector<ParameterInfo> params{
        source_parameter("A [path]($syntax/#paths) to a TOML file or raw TOML bytes.")};
    return params;
}

const std::vector<ParameterInfo>& toml_decode_params() {
    static const std::vector<ParameterInfo> params{data_parameter("TOML data.")};
    return params;
}

const std::vector<ParameterInfo>& toml_encode_params() {
    static const std::vector<ParameterInfo> params{
        encode_value_parameter(
            "Value to be encoded.\n\n"
            "TOML documents consist of tables, so only dictionaries are suitable.",
            AcceptedInput::of_type(NativeTypeId::dictionary)),
        pretty_parameter("Whether to pretty-print the resulting TOML.")};
    return params;
}

// Reached through the scope of `toml`, not through an accessor of its own.
constexpr NativeFuncRecord toml_decode_record{
    .name = "decode",
    .title = "Decode TOML",
    .docs = "Reads structured data from a TOML string/bytes.",
    .call = &toml_decode_entry,
    .params = &toml_decode_params,
    .returns = &returns_type<NativeTypeId::dictionary>,
};

constexpr NativeFuncRecord toml_encode_record{
    .name = "encode",
    .title = "Encode TOML",
    .docs = "Encodes structured data into a TOML string.",
    .call = &toml_encode_entry,
    .params = &toml_encode_params,
    .returns = &returns_type<NativeTypeId::str>,
};

// Holds `decode` and `encode` under the name "toml". It is built on the first call from the two
// records above, which are constants and so outlive it.
const Scope& toml_scope() {
    static const Scope scope = decode_encode_scope("toml", toml_decode_record, &toml_encode_record);
    return scope;
}

// The main record ties the function to its scope. Both `params` and `scope` are given as
// functions, so this stays a compile-time constant although the lists and the scope are made at
// run time.
constexpr NativeFuncRecord toml_record_value{
    .name = "toml",
    .title = "TOML",
    .docs =
        "Reads structured data from a TOML file.\n\n"
        "The file must contain a valid TOML table. The TOML values will be converted into "
        "corresponding Quorel values as listed in the table below. The function returns a "
        "dictionary representing the TOML table.\n\n"
        "# Example\n"
        "```example\n"
        "#let details = toml(\"details.toml\")\n"
        "Title: #details.title\n"
        "```\n\n"
        "# Conversion details\n"
        "First of all, TOML documents are tables. Other values must be put in a table to be "
        "encoded or decoded.\n\n"
        "| TOML value | Converted into Quorel |\n"
        "| ---------- | --------------------- |\n"
        "| string     | [`str`]               |\n"
        "| integer    | [`int`]               |\n"
        "| float      | [`float`]             |\n"
        "| boolean    | [`bool`]              |\n"
        "| datetime   | [`datetime`]          |\n"
        "| array      | [`array`]             |\n"
        "| table      | [`dictionary`]        |\n\n"
        "| Quorel value                          | Converted into TOML            |\n"
        "| ------------------------------------- | ------------------------------ |\n"
        "| types that can be converted from TOML | corresponding TOML value       |\n"
        "| `{none}`                              | ignored                        |\n"
        "| [`bytes`]                             | string via [`repr`]            |\n"
        "| [`symbol`]                            | string                         |\n"
        "| [`content`]                           | a table describing the content |\n"
        "| other types ([`length`], etc.)        | string via [`repr`]            |\n\n"
        "# Notes\n"
        "- Be aware that TOML integers larger than 2<sup>63</sup>-1 or smaller than "
        "-2<sup>63</sup> cannot be represented losslessly in Quorel, and an error will be thrown "
        "as TOML requires.\n"
        "- Bytes are not encoded as TOML arrays for performance and readability reasons. "
        "Consider using [`cbor.encode`] for binary data.\n"
        "- The `repr` function is for debugging purposes only, and its output is not guaranteed "
        "to be stable across Quorel versions.",
    .call = &toml_entry,
    .params = &toml_params,
    .returns = &returns_type<NativeTypeId::dictionary>,
    .scope = &toml_scope,
};

}  // namespace

const NativeFuncRecord& toml_record() {
    return toml_record_value;
}

}  // namespace quorel
