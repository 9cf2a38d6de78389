/*
 * Declares the methods of strings and byte strings as constant tables that tie a name and its
 * documentation to a native entry, a parameter list and a return type. Calls go through a record's
 * call pointer: by_value adapts entries that take the argument list by value, while replace_entry
 * also supplies the callback that runs a replacement function. Parameter lists are functions
 * returning a static vector, so each is built on first use and then shared. The four functions at
 * the end hand out the tables as spans or turn them into scopes. The parameter lists only describe
 * the arguments; the native entries read them on their own, so the two must be kept in step.
 */
#include "quorel/foundations/str_scope.hpp"

#include <utility>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/regex.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/foundations/str.hpp"
#include "quorel/foundations/str_params.hpp"
#include "quorel/foundations/str_pattern.hpp"
#include "quorel/foundations/symbol.hpp"

namespace quorel {

namespace {

// Runs an entry that takes the list by value, leaving the caller's list empty.
template <DiagResult<Value> (*Body)(Arguments)>
DiagResult<Value> by_value(PassContext&, const Context&, Arguments& args) {
    // The entry is a template argument, so each instance is an ordinary function whose address
    // fits the call field of a constexpr record. The list left behind keeps its span but holds no
    // items.
    return Body(std::exchange(args, Arguments::from_items(args.span, {})));
}

// A function replacement gets the match dictionary and must give a string.
DiagResult<Value> replace_entry(PassContext& engine, const Context& context, Arguments& args) {
    // Captures the engine and the context by reference, which is fine because the callback is used
    // only while native_str_replace runs below. It is called once for each match that is placed,
    // so a function may return a different text each time.
    ReplacementCall call = [&](const Function& function,
                               const MatchRecord& match) -> DiagResult<SharedString> {
        Value result =
            QTRY(call_function(function, engine, context,
                               arguments_from_values(function.span, match_dictionary(match))));
        if (auto* text = result.get_if<SharedString>()) return *text;
        // A symbol is accepted as well as a string and is turned into its text.
        if (auto* symbol = result.get_if<Symbol>()) return SharedString(symbol_text(*symbol));
        static constexpr NativeTypeId kStr[] = {NativeTypeId::str};
        // Any other result type, none included, is an error that points at the function and not at
        // the replace call.
        return hinted_error_at_span(function.span, describe_types_cast_error(kStr, result));
    };
    // The callback is passed along even if the replacement is a plain string; it is then not
    // called.
    return native_str_replace(std::exchange(args, Arguments::from_items(args.span, {})), call);
}

// --- Parameter lists ---------------------------------------------------------

constexpr auto kStr = NativeTypeId::str;

// The receiver of the string methods; the byte string methods further down call receiver_parameter
// with their own type.
ParameterInfo self_param() {
    return receiver_parameter(kStr);
}

// These two types mirror what PatternCast accepts on the reading side, so a new kind of pattern
// has to be added in both places.
AcceptedInput pattern_input() {
    return union_of_types({NativeTypeId::str, NativeTypeId::regex});
}

// None is among the accepted types and is also the default, so passing it explicitly is the same
// as leaving the argument out. The parameter is positional but, unlike the one from
// required_positional, not marked as required.
ParameterInfo optional_pattern(std::string_view docs) {
    return ParameterInfo{
        .name = "pattern",
        .docs = docs,
        .input = union_of_types({NativeTypeId::str, NativeTypeId::regex, NativeTypeId::none}),
        .default_value = [] { return Value(NoneValue{}); },
        .positional = true};
}

// A list of the receiver and one required pattern, with the pattern's text.
template <const std::string_view& Docs>
const std::vector<ParameterInfo>& self_and_pattern() {
    // The documentation text is a template argument, so each text gets its own instance and with
    // it its own static vector. With a runtime argument, the first call would fix the text for all
    // methods. The vector is initialized once, and the returned reference stays valid until the
    // program shuts down.
    static const std::vector<ParameterInfo> params{
        self_param(), required_positional("pattern", Docs, pattern_input())};
    return params;
}
// These must stay objects at namespace scope, since a reference template argument needs an object
// with static storage. Methods that name the same constant share one parameter list.
constexpr std::string_view kSearchFor = "The pattern to search for.";
constexpr std::string_view kStartsWith = "The pattern the string might start with.";
constexpr std::string_view kEndsWith = "The pattern the string might end with.";

// The default is limited to strings, which lets the records of `first` and `last` promise a string
// as their return type.
const std::vector<ParameterInfo>& first_last_params() {
    static const std::vector<ParameterInfo> params{
        self_param(), optional_named("default", "A default value to return if the string is empty.",
                                     AcceptedInput::of_type(kStr))};
    return params;
}

// The default may be of any type, which is why the record of `at` declares returns_any and not a
// string.
const std::vector<ParameterInfo>& at_params() {
    static const std::vector<ParameterInfo> params{
        self_param(),
        required_positional("index", "The byte index. If negative, indexes from the back.",
                            AcceptedInput::of_type(NativeTypeId::int_)),
        optional_named("default", "A default value to return if the index is out of bounds.",
                       AcceptedInput::any())};
    return params;
}

// The end is positional with none as its default, while count is named and has no default value. A
// start of 2 with a count of 3 describes the same slice as a start of 2 with an end of 5.
const std::vector<ParameterInfo>& slice_params() {
    static const std::vector<ParameterInfo> params{
        self_param(),
        required_positional("start",
                            "The start byte index (inclusive). If negative, indexes from the\n"
                            "back.",
                            AcceptedInput::of_type(NativeTypeId::int_)),
        ParameterInfo{.name = "end",
                      .docs = "The end byte index (exclusive). If omitted, the whole slice until\n"
                              "the end of the string is extracted. If negative, indexes from the\n"
                              "back.",
                      .input = union_of_types({NativeTypeId::int_, NativeTypeId::none}),
                      .default_value = [] { return Value(NoneValue{}); },
                      .positional = true},
        optional_named("count",
                       "The number of bytes to extract. This is equivalent to passing\n"
                       "`start + count` as the `end` position. Mutually exclusive with `end`.",
                       AcceptedInput::of_type(NativeTypeId::int_))};
    return params;
}

// There is no receiver parameter here: the character to convert is itself the first, required
// argument.
const std::vector<ParameterInfo>& to_unicode_params() {
    static const std::vector<ParameterInfo> params{required_positional(
        "character", "The character that should be converted.", AcceptedInput::of_type(kStr))};
    return params;
}

// As with to_unicode_params there is no receiver, and here the only argument is an integer, not a
// string.
const std::vector<ParameterInfo>& from_unicode_params() {
    static const std::vector<ParameterInfo> params{
        required_positional("value", "The code point that should be converted.",
                            AcceptedInput::of_type(NativeTypeId::int_))};
    return params;
}

// Lists four fixed strings instead of the string type, so that the parameter description names
// each form with its own documentation. The names are lowercase and must agree with what
// native_str_normalize understands.
AcceptedInput normal_form_input() {
    AcceptedInput input = AcceptedInput::empty_union();
    static constexpr std::pair<std::string_view, std::string_view> forms[] = {
        {"nfc",
         "Canonical composition where e.g. accented letters are turned into a\n"
         "single Unicode codepoint."},
        {"nfd",
         "Canonical decomposition where e.g. accented letters are split into a\n"
         "separate base and diacritic."},
        {"nfkc", "Like NFC, but using the Unicode compatibility decompositions."},
        {"nfkd", "Like NFD, but using the Unicode compatibility decompositions."},
    };
    // Adds the forms one by one to an initially empty union. Each round moves the union built so
    // far into the call and takes back the extended one.
    for (const auto& [name, docs] : forms)
        input = union_of_accepted_inputs(std::move(input), AcceptedInput::of_string(name, docs));
    return input;
}

// The default is one of the names listed in normal_form_input and has to remain one if that list
// changes. The form can be given only by name.
const std::vector<ParameterInfo>& normalize_params() {
    static const std::vector<ParameterInfo> params{
        self_param(), ParameterInfo{.name = "form",
                                    .input = normal_form_input(),
                                    .default_value = [] { return Value(SharedString("nfc")); },
                                    .named = true}};
    return params;
}

// The order of the positional parameters is the order in which native_str_replace reads them:
// receiver, pattern, replacement. The count is described as an integer, but that entry reads it
// through NonNegativeInt, so the description is wider than what is accepted.
const std::vector<ParameterInfo>& replace_params() {
    static const std::vector<ParameterInfo> params{
        self_param(), required_positional("pattern", kSearchFor, pattern_input()),
        required_positional("replacement",
                            "The string to replace the matches with or a function that gets a\n"
                            "dictionary for each match and can return individual replacement\n"
                            "strings.\n\n"
                            "The dictionary passed to the function has the same shape as the\n"
                            "dictionary returned by `match`.",
                            union_of_types({NativeTypeId::str, NativeTypeId::function})),
        optional_named("count",
                       "If given, only the first `count` matches of the pattern are placed.",
                       AcceptedInput::of_type(NativeTypeId::int_))};
    return params;
}

// The default of repeat is stated twice, here and as value_or(true) in native_str_trim, and both
// must agree. There is no default value for `at`, since leaving it out means both sides, which no
// single alignment listed here expresses.
const std::vector<ParameterInfo>& trim_params() {
    static const std::vector<ParameterInfo> params{
        self_param(),
        optional_pattern("The pattern to search for. If `{none}`, trims white spaces."),
        optional_named("at",
                       "Can be `{start}` or `{end}` to only trim the start or end of the\n"
                       "string. If omitted, both sides are trimmed.",
                       AcceptedInput::of_type(NativeTypeId::alignment)),
        ParameterInfo{.name = "repeat",
                      .docs = "Whether to repeatedly removes matches of the pattern or just once.\n"
                              "Defaults to `{true}`.",
                      .input = AcceptedInput::of_type(NativeTypeId::bool_),
                      .default_value = [] { return Value(true); },
                      .named = true}};
    return params;
}

// Differs from self_and_pattern in that the pattern may be left out or be none, which
// native_str_split treats as a split at runs of white space.
const std::vector<ParameterInfo>& split_params() {
    static const std::vector<ParameterInfo> params{
        self_param(), optional_pattern("The pattern to split at. Defaults to whitespace.")};
    return params;
}

// For methods that take nothing but the string itself, such as `len` and `rev`.
constexpr auto kSelfOnly = &receiver_only_params<NativeTypeId::str>;

// The table is constexpr, so it stores pointers to the functions that give parameter lists and
// return types instead of the vectors themselves, which could not be kept in a constant. All
// entries but `replace` go through by_value; that one needs the engine and the context to run a
// replacement function, and by_value drops both. A new method needs a record here, and its
// parameters must match what its entry reads.
constexpr NativeFuncRecord kStrMethods[] = {
    {.name = "len",
     .title = "Length",
     .docs = "The length of the string in UTF-8 encoded bytes.",
     .call = by_value<&native_str_len>,
     .params = kSelfOnly,
     .returns = &returns_type<NativeTypeId::int_>},
    {.name = "first",
     .title = "First",
     .docs = "Extracts the first grapheme cluster of the string.",
     .call = by_value<&native_str_first>,
     .params = &first_last_params,
     .returns = &returns_type<kStr>},
    {.name = "last",
     .title = "Last",
     .docs = "Extracts the last grapheme cluster of the string.",
     .call = by_value<&native_str_last>,
     .params = &first_last_params,
     .returns = &returns_type<kStr>},
    {.name = "at",
     .title = "At",
     .docs = "Extracts the first grapheme cluster after the specified index.",
     .call = by_value<&native_str_at>,
     .params = &at_params,
     .returns = &returns_any},
    {.name = "slice",
     .title = "Slice",
     .docs = "Extracts a substring of the string.",
     .call = by_value<&native_str_slice>,
     .params = &slice_params,
     .returns = &returns_type<kStr>},
    {.name = "clusters",
     .title = "Clusters",
     .docs = "Returns the grapheme clusters of the string as an array of substrings.",
     .call = by_value<&native_str_clusters>,
     .params = kSelfOnly,
     .returns = &returns_type<NativeTypeId::array>},
    {.name = "codepoints",
     .title = "Codepoints",
     .docs = "Returns the Unicode codepoints of the string as an array of substrings.",
     .call = by_value<&native_str_codepoints>,
     .params = kSelfOnly,
     .returns = &returns_type<NativeTypeId::array>},
    {.name = "to-unicode",
     .title = "To Unicode",
     .docs = "Converts a character into its corresponding code point.",
     .call = by_value<&native_str_to_unicode>,
     .params = &to_unicode_params,
     .returns = &returns_type<NativeTypeId::int_>},
    {.name = "from-unicode",
     .title = "From Unicode",
     .docs = "Converts a unicode code point into its corresponding string.",
     .call = by_value<&native_str_from_unicode>,
     .params = &from_unicode_params,
     .returns = &returns_type<kStr>},
    {.name = "normalize",
     .title = "Normalize",
     .docs = "Normalizes the string to the given Unicode normal form.",
     .call = by_value<&native_str_normalize>,
     .params = &normalize_params,
     .returns = &returns_type<kStr>},
    {.name = "contains",
     .title = "Contains",
     .docs = "Whether the string contains the specified pattern.\n\n"
             "This method also has dedicated syntax: You can write `{\"bc\" in \"abcd\"}` "
             "instead of `{\"abcd\".contains(\"bc\")}`.",
     .call = by_value<&native_str_contains>,
     .params = &self_and_pattern<kSearchFor>,
     .returns = &returns_type<NativeTypeId::bool_>},
    {.name = "starts-with",
     .title = "Starts With",
     .docs = "Whether the string starts with the specified pattern.",
     .call = by_value<&native_str_starts_with>,
     .params = &self_and_pattern<kStartsWith>,
     .returns = &returns_type<NativeTypeId::bool_>},
    {.name = "ends-with",
     .title = "Ends With",
     .docs = "Whether the string ends with the specified pattern.",
     .call = by_value<&native_str_ends_with>,
     .params = &self_and_pattern<kEndsWith>,
     .returns = &returns_type<NativeTypeId::bool_>},
    {.name = "find",
     .title = "Find",
     .docs = "Searches for the specified pattern in the string and returns the first\n"
             "match as a string or `{none}` if there is no match.",
     .call = by_value<&native_str_find>,
     .params = &self_and_pattern<kSearchFor>,
     .returns = &returns_type_or_none<kStr>},
    {.name = "position",
     .title = "Position",
     .docs = "Searches for the specified pattern in the string and returns the index\n"
             "of the first match as an integer or `{none}` if there is no match.",
     .call = by_value<&native_str_position>,
     .params = &self_and_pattern<kSearchFor>,
     .returns = &returns_type_or_none<NativeTypeId::int_>},
    {.name = "match",
     .title = "Match",
     .docs = "Searches for the specified pattern in the string and returns a\n"
             "dictionary with details about the first match or `{none}` if there is no\n"
             "match.\n\n"
             "The returned dictionary has the following keys:\n"
             "- `start`: The start offset of the match\n"
             "- `end`: The end offset of the match\n"
             "- `text`: The text that matched.\n"
             "- `captures`: An array containing a string for each matched capturing\n"
             "  group. The first item of the array contains the first matched\n"
             "  capturing, not the whole match! This is empty unless the `pattern` was\n"
             "  a regex with capturing groups.\n\n"
             "For example, `{\"Hello\".match(\"l\")}` gives `start: 2, end: 3`, and\n"
             "`{\"ab1\".match(regex(\"([a-z]+)\\d\"))}` gives the capture `\"ab\"`.",
     .call = by_value<&native_str_match>,
     .params = &self_and_pattern<kSearchFor>,
     .returns = &returns_type_or_none<NativeTypeId::dictionary>},
    {.name = "matches",
     .title = "Matches",
     .docs = "Searches for the specified pattern in the string and returns an array of\n"
             "dictionaries with details about all matches. For details about the\n"
             "returned dictionaries, see `match`.",
     .call = by_value<&native_str_matches>,
     .params = &self_and_pattern<kSearchFor>,
     .returns = &returns_type<NativeTypeId::array>},
    {.name = "replace",
     .title = "Replace",
     .docs = "Replace at most `count` occurrences of the given pattern with a\n"
             "replacement string or function (beginning from the start). If no count\n"
             "is given, all occurrences are replaced.",
     .call = &replace_entry,
     .params = &replace_params,
     .returns = &returns_type<kStr>},
    {.name = "trim",
     .title = "Trim",
     .docs = "Removes matches of a pattern from one or both sides of the string, once or\n"
             "repeatedly and returns the resulting string.",
     .call = by_value<&native_str_trim>,
     .params = &trim_params,
     .returns = &returns_type<kStr>},
    {.name = "split",
     .title = "Split",
     .docs = "Splits a string at matches of a specified pattern and returns an array\n"
             "of the resulting parts.\n\n"
             "When the empty string is used as a separator, it separates every\n"
             "character (i.e., Unicode code point) in the string, along with the\n"
             "beginning and end of the string. In practice, this means that the\n"
             "resulting list of parts will contain the empty string at the start\n"
             "and end of the list.",
     .call = by_value<&native_str_split>,
     .params = &split_params,
     .returns = &returns_type<NativeTypeId::array>},
    {.name = "rev",
     .title = "Reverse",
     .docs = "Reverse the string.",
     .call = by_value<&native_str_rev>,
     .params = kSelfOnly,
     .returns = &returns_type<kStr>},
};

// --- Byte strings --------------------------------------------------------------

const std::vector<ParameterInfo>& bytes_at_params() {
    // Has the same shape as at_params, but with a byte string as the receiver. The default may
    // again be of any type, hence returns_any in the record.
    static const std::vector<ParameterInfo> params{
        receiver_parameter(NativeTypeId::bytes),
        required_positional("index", "The index at which to retrieve the byte.",
                            AcceptedInput::of_type(NativeTypeId::int_)),
        optional_named("default", "A default value to return if the index is out of bounds.",
                       AcceptedInput::any())};
    return params;
}

// Follows slice_params: the end defaults to none, and count is the named alternative to it. A
// start of 1 with a count of 2 describes the same range as a start of 1 with an end of 3.
const std::vector<ParameterInfo>& bytes_slice_params() {
    static const std::vector<ParameterInfo> params{
        receiver_parameter(NativeTypeId::bytes),
        required_positional("start", "The start index (inclusive).",
                            AcceptedInput::of_type(NativeTypeId::int_)),
        ParameterInfo{.name = "end",
                      .docs =
                          "The end index (exclusive). If omitted, the whole slice until the end\n"
                          "is extracted.",
                      .input = union_of_types({NativeTypeId::int_, NativeTypeId::none}),
                      .default_value = [] { return Value(NoneValue{}); },
                      .positional = true},
        optional_named("count",
                       "The number of items to extract. This is equivalent to passing\n"
                       "`start + count` as the `end` position. Mutually exclusive with\n"
                       "`end`.",
                       AcceptedInput::of_type(NativeTypeId::int_))};
    return params;
}

// Built like kStrMethods. The names `len`, `at` and `slice` occur in both tables but lead to
// different entries, and the tables go into separate scopes, so they do not clash.
constexpr NativeFuncRecord kBytesMethods[] = {
    {.name = "len",
     .title = "Length",
     .docs = "The length in bytes.",
     .call = by_value<&native_bytes_len>,
     .params = &receiver_only_params<NativeTypeId::bytes>,
     .returns = &returns_type<NativeTypeId::int_>},
    {.name = "at",
     .title = "At",
     .docs = "Returns the byte at the specified index.",
     .call = by_value<&native_bytes_at>,
     .params = &bytes_at_params,
     .returns = &returns_any},
    {.name = "slice",
     .title = "Slice",
     .docs = "Extracts a subslice of the bytes.",
     .call = by_value<&native_bytes_slice>,
     .params = &bytes_slice_params,
     .returns = &returns_type<NativeTypeId::bytes>},
};

}  // namespace

// The span points into the constant table, so it stays valid for the whole run of the program and
// nothing is copied.
std::span<const NativeFuncRecord> str_method_records() {
    return kStrMethods;
}

// Builds a scope from the same records that str_method_records hands out, so both list the same
// methods. The scope is made anew on each call and belongs to the caller.
Scope build_str_scope() {
    return native_func_scope(kStrMethods);
}

// A view of the constant table, with the same lifetime as the one for strings.
std::span<const NativeFuncRecord> bytes_method_records() {
    return kBytesMethods;
}

// Like build_str_scope, this makes a new scope on each call, so a caller that needs it often
// should keep the result.
Scope build_bytes_scope() {
    return native_func_scope(kBytesMethods);
}

}  // namespace quorel
