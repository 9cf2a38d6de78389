// The `read` function: a file of the project as text or as bytes.
#include "data_records.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/loading/data_functions.hpp"
#include "quorel/loading/load_error.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {

namespace {

// The only real encoding. Raw bytes have no entry here: they are the empty optional in
// EncodingCast::Output.
enum class Encoding : uint8_t { utf8 };

// Built on the first call and shared by the parameter's description and the cast error, so both
// list the same accepted values.
const AcceptedInput& encoding_input() {
    static const AcceptedInput input =
        union_of_accepted_inputs(AcceptedInput::of_string("utf8", "The Unicode UTF-8 encoding."),
                                 AcceptedInput::of_type(NativeTypeId::none));
    return input;
}

// "utf8" or none (raw bytes).
struct EncodingCast {
    using Output = std::optional<Encoding>;
    // Every value passes here; refusal is left to cast_from_value, which describes what was
    // expected.
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<Output> cast_from_value(Value value) {
        // None is a successful cast to an empty optional, which is different from the argument
        // being absent.
        if (value.is<NoneValue>()) return Output();
        if (const auto* text = value.get_if<SharedString>(); text && text->view() == "utf8")
            return Output(Encoding::utf8);
        return std::unexpected(describe_cast_error(encoding_input(), value));
    }
};

// Takes the arguments, loads the source through the host, then returns the bytes as they are or as
// checked text.
DiagResult<Value> read_entry(PassContext& engine, const Context&, Arguments& args) {
    auto path = QTRY(expect_positional<Spanned<ExactKind<SharedString>>>(args, "path"));
    // An absent argument falls back to UTF-8, while an explicit none stays empty and leads to the
    // raw bytes below.
    auto encoding = QTRY(take_named<EncodingCast>(args, "encoding")).value_or(Encoding::utf8);
    // Comes after both arguments are taken, and gives `args` away, so nothing may read from it
    // afterwards.
    QTRY(finish_arguments(std::move(args)));
    if (!engine.host) throw_internal_error("read: loading without a compile host");
    Loaded loaded = QTRY(
        load_data_source(WithSpan<PathOrBytes>{PathOrBytes{path.value}, path.span}, *engine.host));
    if (!encoding) return Value(loaded.data);
    auto text = bytes_to_text(loaded.data);
    // The error from the conversion knows only offsets in the data; `loaded` supplies the file and
    // span needed to place it.
    if (!text) return std::unexpected(loaded_error_at(loaded, text.error()));
    return Value(std::move(*text));
}

const std::vector<ParameterInfo>& read_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "path",
                      .docs = "Path to a file.\n\n"
                              "For more details, see the [Paths section]($syntax/#paths).",
                      .input = AcceptedInput::of_type(NativeTypeId::str),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "encoding",
                      .docs = "The encoding to read the file with.\n\n"
                              "If set to `{none}`, this function returns raw bytes.",
                      .input = encoding_input(),
                      .default_value = &read_encoding_default,
                      .named = true},
    };
    return params;
}

// Holds pointers to functions rather than finished lists, so the record can be a compile-time
// constant while the parameters are built on first use.
constexpr NativeFuncRecord read_record_value{
    .name = "read",
    .title = "Read",
    .docs =
        "Reads plain text or data from a file.\n\n"
        "By default, the file will be read as UTF-8 and returned as a [string]($str).\n\n"
        "If you specify `{encoding: none}`, this returns raw [bytes] instead.\n\n"
        "# Example\n"
        "```example\n"
        "An example for a HTML file:\n"
        "#let text = read(\"example.html\")\n"
        "#raw(text, block: true, lang: \"html\")\n"
        "```",
    .call = &read_entry,
    .params = &read_params,
    .returns = &str_or_bytes_input,
};

}  // namespace

// The default shown for the parameter. read_entry applies its own fallback when the argument is
// absent, so the two must be changed together.
Value read_encoding_default() {
    return Value(SharedString("utf8"));
}

const NativeFuncRecord& read_record() {
    return read_record_value;
}

}  // namespace quorel
