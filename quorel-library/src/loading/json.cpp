// The `json` function with `json.decode` and `json.encode` in its scope.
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

// Backs the `json` function and its scoped `json.decode` and `json.encode`. The two reading
// entries differ only in where the bytes come from: one loads a source argument, the other takes
// inline data, and both hand a `Loaded` to the same helper, which parses it and ties a failure to
// that input. Encoding goes the other way, from a value to text, and reports failures at the
// value's span. The constant records at the end describe the functions through pointers to
// entries, parameter lists and a scope, and one accessor hands out the top record.
DiagResult<Value> json_of_loaded(const Loaded& loaded) {
    // The reader checks the text of strings itself; no separate UTF-8 step.
    std::string_view text = bytes_chars(loaded.data);
    // `text` is a view into `loaded.data`, so `loaded` has to stay alive through the parse and the
    // building of the error, which uses the same text again.
    auto value = read_json_value(text);
    if (!value)
        return std::unexpected(
            loaded_error_at(loaded, data_read_error("failed to parse JSON", value.error(), text)));
    return std::move(*value);
}

// A failed load returns early through `QTRY`, so the parser runs only on data that was obtained.
DiagResult<Value> json_entry(PassContext& engine, const Context&, Arguments& args) {
    return json_of_loaded(QTRY(load_source_argument(engine, args)));
}

DiagResult<Value> json_decode_entry(PassContext&, const Context&, Arguments& args) {
    return json_of_loaded(QTRY(inline_data_argument(args)));
}

DiagResult<Value> json_encode_entry(PassContext&, const Context&, Arguments& args) {
    // The span is kept with the value so that an encoding failure below can point at the argument
    // itself.
    auto value = QTRY(expect_positional<Spanned<AnyValue>>(args, "value"));
    // When the caller leaves `pretty` out, the output is pretty-printed; only an explicit `false`
    // selects the compact serializer.
    auto pretty = QTRY(take_named<ExactKind<bool>>(args, "pretty")).value_or(true);
    // This takes `args` by move, so it has to follow the reads above; nothing may be taken from
    // `args` after it.
    QTRY(finish_arguments(std::move(args)));
    auto text =
        pretty ? serialize_value_json_pretty(value.value) : serialize_value_json(value.value);
    if (!text)
        return error_at_span(
            value.span,
            SharedString(fmt::format("failed to encode value as JSON ({})", text.error().view())));
    return Value(SharedString(*text));
}

// The list is built on the first call and shared afterwards. The record holds this function's
// address rather than the vector, which lets the record stay a compile-time constant.
const std::vector<ParameterInfo>& json_params() {
    static const std::vector<ParameterInfo> params{
        source_parameter("A [path]($syntax/#paths) to a JSON file or raw JSON bytes.")};
    return params;
}

const std::vector<ParameterInfo>& json_decode_params() {
    static const std::vector<ParameterInfo> params{data_parameter("JSON data.")};
    return params;
}

// These entries have to agree with what `json_encode_entry` reads: one positional value and the
// named `pretty` flag.
const std::vector<ParameterInfo>& json_encode_params() {
    static const std::vector<ParameterInfo> params{
        encode_value_parameter("Value to be encoded."),
        pretty_parameter("Whether to pretty print the JSON with newlines and indentation.")};
    return params;
}

constexpr NativeFuncRecord json_decode_record{
    .name = "decode",
    .title = "Decode JSON",
    .docs = "Reads structured data from a JSON string/bytes.",
    .call = &json_decode_entry,
    .params = &json_decode_params,
    .returns = &returns_any,
};

// The declared string result matches the entry, which wraps the serialized text in a
// `SharedString` on its one success path.
constexpr NativeFuncRecord json_encode_record{
    .name = "encode",
    .title = "Encode JSON",
    .docs = "Encodes structured data into a JSON string.",
    .call = &json_encode_entry,
    .params = &json_encode_params,
    .returns = &returns_type<NativeTypeId::str>,
};

// Built once, on first use, from the two records above; later calls return the same object.
const Scope& json_scope() {
    static const Scope scope = decode_encode_scope("json", json_decode_record, &json_encode_record);
    return scope;
}

// The number row of the table follows the reader: `3` becomes an integer, `3.0` and `3e0` become
// floats, and 9223372036854775808, one past the 64-bit maximum, becomes a float too.
constexpr NativeFuncRecord json_record_value{
    .name = "json",
    .title = "JSON",
    .docs =
        "Reads structured data from a JSON file.\n\n"
        "The file must contain a valid JSON value, such as object or array. The JSON values "
        "will be converted into corresponding Quorel values as listed in the table below.\n\n"
        "| JSON value | Converted into Quorel |\n"
        "| ---------- | --------------------- |\n"
        "| `null`     | `{none}`              |\n"
        "| bool       | [`bool`]              |\n"
        "| number     | [`float`] or [`int`]  |\n"
        "| string     | [`str`]               |\n"
        "| array      | [`array`]             |\n"
        "| object     | [`dictionary`]        |\n\n"
        "| Quorel value                        | Converted into JSON              |\n"
        "| ----------------------------------- | -------------------------------- |\n"
        "| types that can be converted from JSON | corresponding JSON value       |\n"
        "| [`bytes`]                           | string via [`repr`]              |\n"
        "| [`symbol`]                          | string                           |\n"
        "| [`content`]                         | an object describing the content |\n"
        "| other types ([`length`], etc.)      | string via [`repr`]              |\n\n"
        "# Notes\n"
        "- In most cases, JSON numbers will be converted to floats or integers depending on "
        "whether they are whole numbers. However, be aware that integers larger than "
        "2<sup>63</sup>-1 "
        "or smaller than -2<sup>63</sup> will be converted to floating-point numbers, which may "
        "result in an approximative value.\n"
        "- Bytes are not encoded as JSON arrays for performance and readability reasons. "
        "Consider using [`cbor.encode`] for binary data.\n"
        "- The `repr` function is for debugging purposes only, and its output is not guaranteed "
        "to be stable across Quorel versions.\n\n"
        "# Example\n"
        "```example\n"
        "#let data = json(\"monday.json\")\n"
        "#data.weather\n"
        "```",
    .call = &json_entry,
    .params = &json_params,
    .returns = &returns_any,
    .scope = &json_scope,
};

}  // namespace

// The record has static storage, so the returned reference stays valid for the whole run of the
// program.
const NativeFuncRecord& json_record() {
    return json_record_value;
}

}  // namespace quorel
