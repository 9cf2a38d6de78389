#include "quorel/foundations/str_scope.hpp"

#include <utility>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/regex.hpp"
#include "quorel/foundations/str.hpp"
#include "quorel/foundations/str_pattern.hpp"

namespace quorel {

namespace {

// Runs an entry that takes the list by value, leaving the caller's list empty.
template <DiagResult<Value> (*Body)(Arguments)>
DiagResult<Value> by_value(PassContext&, const Context&, Arguments& args) {
    return Body(std::exchange(args, Arguments::from_items(args.span, {})));
}

Value match_dictionary(const MatchRecord& match) {
    Dictionary dict = dictionary_new();
    dictionary_insert(dict, SharedString("start"), Value(match.start));
    dictionary_insert(dict, SharedString("end"), Value(match.end));
    dictionary_insert(dict, SharedString("text"), Value(match.text));
    SharedVector<Value> captures;
    for (const auto& capture : match.captures)
        captures.push_back(capture ? Value(*capture) : Value(NoneValue{}));
    dictionary_insert(dict, SharedString("captures"),
                      Value(Array::from_items(std::move(captures))));
    return Value(std::move(dict));
}

// A function replacement gets the match dictionary and must give a string.
DiagResult<Value> replace_entry(PassContext& engine, const Context& context, Arguments& args) {
    ReplacementCall call = [&](const Function& function,
                               const MatchRecord& match) -> DiagResult<SharedString> {
        Value result =
            QTRY(call_function(function, engine, context,
                               arguments_from_values(function.span, match_dictionary(match))));
        if (auto* text = result.get_if<SharedString>()) return *text;
        static constexpr NativeTypeId kStr[] = {NativeTypeId::str};
        return hinted_error_at_span(function.span, describe_types_cast_error(kStr, result));
    };
    return native_str_replace(std::exchange(args, Arguments::from_items(args.span, {})), call);
}

constexpr NativeFuncRecord kStrMethods[] = {
    {.name = "len",
     .title = "Length",
     .docs = "The length of the string in UTF-8 encoded bytes.",
     .call = by_value<&native_str_len>},
    {.name = "first",
     .title = "First",
     .docs = "Extracts the first grapheme cluster of the string.",
     .call = by_value<&native_str_first>},
    {.name = "last",
     .title = "Last",
     .docs = "Extracts the last grapheme cluster of the string.",
     .call = by_value<&native_str_last>},
    {.name = "at",
     .title = "At",
     .docs = "Extracts the first grapheme cluster after the specified index.",
     .call = by_value<&native_str_at>},
    {.name = "slice",
     .title = "Slice",
     .docs = "Extracts a substring of the string.",
     .call = by_value<&native_str_slice>},
    {.name = "clusters",
     .title = "Clusters",
     .docs = "Returns the grapheme clusters of the string as an array of substrings.",
     .call = by_value<&native_str_clusters>},
    {.name = "codepoints",
     .title = "Codepoints",
     .docs = "Returns the Unicode codepoints of the string as an array of substrings.",
     .call = by_value<&native_str_codepoints>},
    {.name = "to-unicode",
     .title = "To Unicode",
     .docs = "Converts a character into its corresponding code point.",
     .call = by_value<&native_str_to_unicode>},
    {.name = "from-unicode",
     .title = "From Unicode",
     .docs = "Converts a unicode code point into its corresponding string.",
     .call = by_value<&native_str_from_unicode>},
    {.name = "normalize",
     .title = "Normalize",
     .docs = "Normalizes the string to the given Unicode normal form.",
     .call = by_value<&native_str_normalize>},
    {.name = "contains",
     .title = "Contains",
     .docs = "Whether the string contains the specified pattern.",
     .call = by_value<&native_str_contains>},
    {.name = "starts-with",
     .title = "Starts With",
     .docs = "Whether the string starts with the specified pattern.",
     .call = by_value<&native_str_starts_with>},
    {.name = "ends-with",
     .title = "Ends With",
     .docs = "Whether the string ends with the specified pattern.",
     .call = by_value<&native_str_ends_with>},
    {.name = "find",
     .title = "Find",
     .docs = "Searches for the specified pattern in the string and returns the first match as a "
             "string or `{none}` if there is no match.",
     .call = by_value<&native_str_find>},
    {.name = "position",
     .title = "Position",
     .docs = "Searches for the specified pattern in the string and returns the index of the first "
             "match as an integer or `{none}` if there is no match.",
     .call = by_value<&native_str_position>},
    {.name = "replace",
     .title = "Replace",
     .docs = "Replace at most `count` occurrences of the given pattern with a replacement string "
             "or function (beginning from the start). If no count is given, all occurrences are "
             "replaced.",
     .call = &replace_entry},
    {.name = "split",
     .title = "Split",
     .docs = "Splits a string at matches of a specified pattern and returns an array of the "
             "resulting parts.",
     .call = by_value<&native_str_split>},
    {.name = "rev",
     .title = "Reverse",
     .docs = "Reverse the string.",
     .call = by_value<&native_str_rev>},
};

}  // namespace

std::span<const NativeFuncRecord> str_method_records() {
    return kStrMethods;
}

Scope build_str_scope() {
    Scope scope;
    for (const NativeFuncRecord& record : kStrMethods) scope.define_native_function(record);
    return scope;
}

}  // namespace quorel
