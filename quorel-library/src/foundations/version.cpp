/*
 * Implements a version as a list of 32-bit numbers, with ordering, lookup and printing, and
 * publishes it as native functions. Lists of different length compare as if the shorter one were
 * padded with zeros, and lookup by a non-negative index follows the same reading. Native calls
 * come in through the entry functions, which take their arguments, reject leftovers and then use
 * the plain functions above them. The static records at the end tie those entries to their names,
 * docs and parameter lists.
 */
#include "quorel/foundations/version.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/foundations/str_casts.hpp"

namespace quorel {

Version version_from_components(std::span<const uint32_t> components) {
    Version version;
    version.components.reserve(components.size());
    for (uint32_t c : components) version.components.push_back(c);
    return version;
}

// Goes component by component as numbers, not text, so 1.10 is greater than 1.9. For 1.2 against
// 1.2.1 the third round compares 0 with 1 and gives less, while 1.2 against 1.2.0 runs out of
// differences and gives equal.
std::strong_ordering compare_versions(const Version& a, const Version& b) {
    std::size_t len = std::max(a.components.size(), b.components.size());
    for (std::size_t i = 0; i < len; ++i) {
        uint32_t x = i < a.components.size() ? a.components[i] : 0;
        uint32_t y = i < b.components.size() ? b.components[i] : 0;
        if (x != y) return x <=> y;
    }
    return std::strong_ordering::equal;
}

// Goes through compare_versions rather than comparing the vectors, so versions that differ only in
// trailing zeros are equal.
bool versions_equal(const Version& a, const Version& b) {
    return compare_versions(a, b) == std::strong_ordering::equal;
}

MessageResult<uint32_t> version_at(const Version& version, int64_t index) {
    auto len = static_cast<int64_t>(version.components.size());
    int64_t position = index;
    // A negative index counts from the back: with three components, -1 becomes position 2, and -4
    // becomes -1 and is an error.
    if (index < 0 && (__builtin_add_overflow(len, index, &position) || position < 0))
        return std::unexpected(SharedString(
            fmt::format("component index out of bounds (index: {}, len: {})", index, len)));
    if (position < len) return version.components[static_cast<std::size_t>(position)];
    // Past the end is not an error for a non-negative index: index 5 of 1.2.3 reads 0, in line
    // with the padding in compare_versions.
    return 0u;
}

// Unlike version_at, this does not pad: "minor" of a version with one component fails with the
// same message as an unknown name.
MessageResult<uint32_t> version_field(const Version& version, std::string_view field) {
    constexpr std::string_view names[] = {"major", "minor", "patch"};
    for (std::size_t i = 0; i < std::size(names); ++i)
        if (field == names[i] && i < version.components.size()) return version.components[i];
    return std::unexpected(SharedString("unknown version component"));
}

// Prints the components as stored, so 1.2.0 keeps its final zero although it equals 1.2. An empty
// version gives an empty string.
std::string display_version(const Version& version) {
    std::string out;
    for (std::size_t i = 0; i < version.components.size(); ++i) {
        if (i) out.push_back('.');
        out += std::to_string(version.components[i]);
    }
    return out;
}

// Turns one constructor argument into a list of components: an integer gives one entry, an array
// one per item. Items are cast as integers and not searched for further arrays, so flattening goes
// one level deep. The first bad item ends the cast.
HintedMessageResult<std::vector<uint32_t>> cast_version_component(const Value& value) {
    std::vector<uint32_t> out;
    if (value.is<int64_t>()) {
        auto component = UnsignedInt32::cast_from_value(value);
        if (!component) return std::unexpected(std::move(component).error());
        out.push_back(*component);
        return out;
    }
    if (const auto* array = value.get_if<Array>()) {
        out.reserve(array->items().size());
        for (const Value& item : array->items()) {
            auto component = UnsignedInt32::cast_from_value(item);
            if (!component) return std::unexpected(std::move(component).error());
            out.push_back(*component);
        }
        return out;
    }
    const NativeTypeId accepted[] = {NativeTypeId::int_, NativeTypeId::array};
    return std::unexpected(describe_types_cast_error(accepted, value));
}

namespace {

struct VersionComponentCast {
    using Output = std::vector<uint32_t>;
    // Must accept the same kinds as the branches of cast_version_component. It looks at the type
    // alone; whether the number fits is decided in the cast.
    static bool can_cast(const Value& value) { return value.is<int64_t>() || value.is<Array>(); }
    static HintedMessageResult<Output> cast_from_value(Value value) {
        return cast_version_component(value);
    }
};

DiagResult<Value> version_construct(PassContext&, const Context&, Arguments& args) {
    // Every failing argument reports, not only the first.
    auto inputs = QTRY(take_all_positional<VersionComponentCast>(args));
    // Runs after the positional arguments have been taken, so that only what is left over can be
    // rejected. args is moved from here and must not be read again.
    QTRY(finish_arguments(std::move(args)));
    Version version;
    // Joins the lists in argument order: the arguments 1 and (2, 3) give 1.2.3, and no arguments
    // give an empty version.
    for (const auto& input : inputs)
        for (uint32_t c : input) version.components.push_back(c);
    return Value(std::move(version));
}

DiagResult<Value> version_at_entry(PassContext&, const Context&, Arguments& args) {
    // Copied first because args is moved into finish_arguments before the span is needed for an
    // index error.
    NodeSpan span = args.span;
    Version self = QTRY(expect_positional<ExactKind<Version>>(args, "self"));
    int64_t index = QTRY(expect_positional<ExactKind<int64_t>>(args, "index"));
    QTRY(finish_arguments(std::move(args)));
    uint32_t component = QTRY(result_at_span(version_at(self, index), span));
    // Widening from 32 unsigned to 64 signed bits keeps every value and cannot turn it negative.
    return Value(static_cast<int64_t>(component));
}

// The list is built on the first call and then lives until the program ends, so the returned
// reference stays valid. The record stores this function's address instead of the vector, which
// lets the record be constexpr.
const std::vector<ParameterInfo>& construct_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "components",
                      .docs = "The components of the version (array arguments are flattened)",
                      .input = accepted_types({NativeTypeId::int_, NativeTypeId::array}),
                      .positional = true,
                      .variadic = true,
                      .required = true}};
    return params;
}

// The receiver comes first, then the index, matching the order in which version_at_entry takes
// them.
const std::vector<ParameterInfo>& at_params() {
    static const std::vector<ParameterInfo> params{
        receiver_parameter(NativeTypeId::version),
        ParameterInfo{.name = "index",
                      .docs = "The index at which to retrieve the component. If negative, "
                              "indexes from the back of the explicitly given components.",
                      .input = accepted_type<NativeTypeId::int_>(),
                      .positional = true,
                      .required = true}};
    return params;
}

constexpr NativeFuncRecord kConstructor{
    .name = "version",
    .title = "Construct",
    .docs = "Creates a new version.\n\nIt can have any number of components (even zero).",
    .keywords = {},
    .call = &version_construct,
    .params = &construct_params,
    .returns = &returns_type<NativeTypeId::version>,
};

constexpr NativeFuncRecord kMethods[] = {
    {.name = "at",
     .title = "At",
     .docs = "Retrieves a component of a version.\n\nThe returned integer is always "
             "non-negative. Returns `0` if the version isn't specified to the necessary length.",
     .keywords = {},
     .call = &version_at_entry,
     .params = &at_params,
     .returns = &returns_type<NativeTypeId::int_>},
};

}  // namespace

const NativeFuncRecord& version_constructor_record() {
    return kConstructor;
}

// The span points into the static table, so callers may keep it. build_version_scope uses the same
// table, so a method added there shows up in both.
std::span<const NativeFuncRecord> version_method_records() {
    return kMethods;
}

Scope build_version_scope() {
    return native_func_scope(kMethods);
}

}  // namespace quorel
