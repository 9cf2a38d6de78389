/*
 * Makes the str, bytes and regex constructors and the lorem function callable through native
 * function records. Each record pairs a name and docs with an entry function and a function that
 * returns its parameter table. A call goes through the entry, which moves the whole argument list
 * into the matching native function and returns that function's result or error. The tables only
 * describe the parameters, so a change to what a native function reads has to be made in its table
 * too. The accessors at the end hand out references to the records.
 */
#include "quorel/foundations/text_constructors.hpp"

#include <cstdint>
#include <utility>
#include <vector>

#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/regex.hpp"
#include "quorel/foundations/str.hpp"
#include "quorel/foundations/str_params.hpp"

namespace quorel {

namespace {

// Each body reads and finishes the whole list itself.
Arguments take_all(Arguments& args) {
    // The caller is left with an empty list that still has the original span. The replacement is
    // built before the exchange moves anything, so args.span is read while it is still intact.
    return std::exchange(args, Arguments::from_items(args.span, {}));
}

// Neither the pass context nor the style context is handed on, so the result depends on the
// arguments alone as far as this entry goes.
DiagResult<Value> str_entry(PassContext&, const Context&, Arguments& args) {
    return native_str_construct(take_all(args));
}
DiagResult<Value> bytes_entry(PassContext&, const Context&, Arguments& args) {
    return native_bytes_construct(take_all(args));
}
DiagResult<Value> lorem_entry(PassContext&, const Context&, Arguments& args) {
    return native_lorem(take_all(args));
}
DiagResult<Value> regex_entry(PassContext&, const Context&, Arguments& args) {
    return native_regex_construct(take_all(args));
}

const std::vector<ParameterInfo>& str_params() {
    // Built on the first call and then shared by later ones. The record can stay constexpr because
    // it stores only the address of this function, not the vector.
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "value",
                      .docs = "The value that should be converted to a string.",
                      .input = union_of_types({NativeTypeId::int_, NativeTypeId::float_,
                                               NativeTypeId::decimal, NativeTypeId::version,
                                               NativeTypeId::bytes, NativeTypeId::label,
                                               NativeTypeId::type, NativeTypeId::str}),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "base",
                      .docs = "The base (radix) to display integers in, between 2 and 36.",
                      .input = AcceptedInput::of_type(NativeTypeId::int_),
                      .default_value = [] { return Value(int64_t{10}); },
                      .named = true},
    };
    return params;
}

const std::vector<ParameterInfo>& bytes_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{
            .name = "value",
            .docs = "The value that should be converted to bytes.",
            .input = union_of_types({NativeTypeId::str, NativeTypeId::array, NativeTypeId::bytes}),
            .positional = true,
            .required = true},
    };
    return params;
}

const std::vector<ParameterInfo>& regex_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "regex",
                      .docs = "The regular expression as a string.",
                      .input = AcceptedInput::of_type(NativeTypeId::str),
                      .positional = true,
                      .required = true},
    };
    return params;
}

// Uses required_positional for its one entry, which is positional and has no default, like the
// value and regex entries above.
const std::vector<ParameterInfo>& lorem_params() {
    static const std::vector<ParameterInfo> params{
        required_positional("words", "The length of the blind text in words.",
                            AcceptedInput::of_type(NativeTypeId::int_)),
    };
    return params;
}

// A named array at namespace scope has static storage, so the constexpr record below can refer to
// it for as long as the program runs.
constexpr std::string_view lorem_keywords[] = {"Blind Text"};

// The name differs from the accessor lorem_record() because this unnamed namespace is visible in
// the enclosing one, where two equal names would make a plain use ambiguous.
constexpr NativeFuncRecord lorem_record_value{
    .name = "lorem",
    .title = "Lorem",
    .docs = "Creates blind text.",
    .keywords = lorem_keywords,
    .call = &lorem_entry,
    .params = &lorem_params,
    .returns = &returns_type<NativeTypeId::str>,
};

constexpr NativeFuncRecord str_record{
    .name = "str",
    .title = "Construct",
    .docs = "Converts a value to a string.",
    .call = &str_entry,
    .params = &str_params,
    .returns = &returns_type<NativeTypeId::str>,
};

constexpr NativeFuncRecord bytes_record{
    .name = "bytes",
    .title = "Construct",
    .docs = "Converts a value to bytes.",
    .call = &bytes_entry,
    .params = &bytes_params,
    .returns = &returns_type<NativeTypeId::bytes>,
};

constexpr NativeFuncRecord regex_record{
    .name = "regex",
    .title = "Construct",
    .docs = "Create a regular expression from a string.",
    .call = &regex_entry,
    .params = &regex_params,
    .returns = &returns_type<NativeTypeId::regex>,
};

}  // namespace

// The reference is to a constant with static storage, so callers may keep its address.
const NativeFuncRecord& str_constructor_record() {
    return str_record;
}
const NativeFuncRecord& bytes_constructor_record() {
    return bytes_record;
}
const NativeFuncRecord& regex_constructor_record() {
    return regex_record;
}

const NativeFuncRecord& lorem_record() {
    return lorem_record_value;
}

}  // namespace quorel
