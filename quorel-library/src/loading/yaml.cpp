// The `yaml` function with `yaml.decode` and `yaml.encode` in its scope.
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

// Shared by the file and inline entries, so both parse and report errors the same way. The parser
// gives a byte offset in its error, and the same text is passed along with it so that the offset
// can be turned into a position in the loaded source.
DiagResult<Value> yaml_of_loaded(const Loaded& loaded) {
    // A view into the bytes held by `loaded`, not a copy, so it is valid just as long as `loaded`
    // is. Both the parse and the error formatting below depend on it.
    std::string_view text = bytes_chars(loaded.data);
    auto value = read_yaml_value(text);
    if (!value)
        return std::unexpected(loaded_error_at(
            loaded, format_yaml_error(value.error().message, value.error().offset, text)));
    // The move hands the parsed tree out of the result instead of copying it.
    return std::move(*value);
}

// Resolves the source argument first. A failure there returns through QTRY before any YAML is
// parsed.
DiagResult<Value> yaml_entry(PassContext& engine, const Context&, Arguments& args) {
    return yaml_of_loaded(QTRY(load_source_argument(engine, args)));
}

// Differs from `yaml_entry` in where the bytes come from: they are taken from the argument itself,
// so the engine goes unused.
DiagResult<Value> yaml_decode_entry(PassContext&, const Context&, Arguments& args) {
    return yaml_of_loaded(QTRY(inline_data_argument(args)));
}

// Checks the arguments completely before serializing, so a call with a bad argument list fails on
// that and not on the encoding.
DiagResult<Value> yaml_encode_entry(PassContext&, const Context&, Arguments& args) {
    // The span is kept beside the value because the encoding error below points at the argument,
    // not at the whole call.
    auto value = QTRY(expect_positional<Spanned<AnyValue>>(args, "value"));
    // Must follow the extraction of `value`, since what is still in `args` at this point counts as
    // left over.
    QTRY(finish_arguments(std::move(args)));
    auto text = serialize_value_yaml(value.value);
    if (!text)
        return error_at_span(
            value.span,
            SharedString(fmt::format("failed to encode value as YAML ({})", text.error().view())));
    return Value(SharedString(*text));
}

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. The two parameter lists below work the same way.
const std::vector<ParameterInfo>& yaml_params() {
    static const std::vector<ParameterInfo> params{
        source_parameter("A [path]($syntax/#paths) to a YAML file or raw YAML bytes.")};
    return params;
}

const std::vector<ParameterInfo>& yaml_decode_params() {
    static const std::vector<ParameterInfo> params{data_parameter("YAML data.")};
    return params;
}

const std::vector<ParameterInfo>& yaml_encode_params() {
    static const std::vector<ParameterInfo> params{encode_value_parameter("Value to be encoded.")};
    return params;
}

// Holds function pointers instead of finished lists, which lets the record be a compile-time
// constant while the parameter vectors are built on first use.
constexpr NativeFuncRecord yaml_decode_record{
    .name = "decode",
    .title = "Decode YAML",
    .docs = "Reads structured data from a YAML string/bytes.",
    .call = &yaml_decode_entry,
    .params = &yaml_decode_params,
    .returns = &returns_any,
};

constexpr NativeFuncRecord yaml_encode_record{
    .name = "encode",
    .title = "Encode YAML",
    .docs = "Encode structured data into a YAML string.",
    .call = &yaml_encode_entry,
    .params = &yaml_encode_params,
    .returns = &returns_type<NativeTypeId::str>,
};

// Groups `decode` and `encode` under the name `yaml`. The encode record is passed by address,
// which is fine because the record has static storage.
const Scope& yaml_scope() {
    static const Scope scope = decode_encode_scope("yaml", yaml_decode_record, &yaml_encode_record);
    return scope;
}

// One record makes `yaml` both callable, through `.call`, and a namespace, through `.scope`. The
// result type is open because the document's content decides it.
constexpr NativeFuncRecord yaml_record_value{
    .name = "yaml",
    .title = "YAML",
    .docs =
        "Reads structured data from a YAML file.\n\n"
        "The file must contain a valid YAML object or array. The YAML values will be converted "
        "into corresponding Quorel values as listed in the table below.\n\n"
        "| YAML value                             | Converted into Quorel |\n"
        "| -------------------------------------- | --------------------- |\n"
        "| null-values (`null`, `~` or empty ` `) | `{none}`              |\n"
        "| boolean                                | [`bool`]              |\n"
        "| number                                 | [`float`] or [`int`]  |\n"
        "| string                                 | [`str`]               |\n"
        "| sequence                               | [`array`]             |\n"
        "| mapping                                | [`dictionary`]        |\n\n"
        "| Quorel value                          | Converted into YAML              |\n"
        "| ------------------------------------- | -------------------------------- |\n"
        "| types that can be converted from YAML | corresponding YAML value         |\n"
        "| [`bytes`]                             | string via [`repr`]              |\n"
        "| [`symbol`]                            | string                           |\n"
        "| [`content`]                           | a mapping describing the content |\n"
        "| other types ([`length`], etc.)        | string via [`repr`]              |\n\n"
        "# Notes\n"
        "- In most cases, YAML numbers will be converted to floats or integers depending on "
        "whether they are whole numbers. However, be aware that integers larger than "
        "2<sup>63</sup>-1 "
        "or smaller than -2<sup>63</sup> will be converted to floating-point numbers, which may "
        "result in an approximative value.\n"
        "- Custom YAML tags are ignored, though the loaded value will still be present.\n"
        "- Bytes are not encoded as YAML sequences for performance and readability reasons. "
        "Consider using [`cbor.encode`] for binary data.\n"
        "- The `repr` function is for debugging purposes only, and its output is not guaranteed "
        "to be stable across Quorel versions.\n\n"
        "# Example\n"
        "```example\n"
        "#let bookshelf = yaml(\"scifi-authors.yaml\")\n"
        "#bookshelf.at(0).title\n"
        "```",
    .call = &yaml_entry,
    .params = &yaml_params,
    .returns = &returns_any,
    .scope = &yaml_scope,
};

}  // namespace

// Gives other translation units access to a record that is otherwise local to this one. The
// reference stays valid for the whole run.
const NativeFuncRecord& yaml_record() {
    return yaml_record_value;
}

}  // namespace quorel
