// The methods of the `content` type. Each reads its receiver and arguments,
// rejects leftovers, then answers through the field access of the records.
#include <utility>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/content_scope.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/foundations/selector.hpp"

namespace quorel {

namespace {

// The receiver is the first positional argument, so it is taken before anything else; a missing or
// wrongly typed one ends the call through QTRY.
DiagResult<Value> func_entry(PassContext&, const Context&, Arguments& args) {
    Content self = QTRY(expect_positional<ExactKind<Content>>(args, "self"));
    // The list is handed over by value, and the exchange leaves an empty list with the same span
    // in the caller's reference instead of a moved-from one. It runs once the known arguments are
    // taken, so what is left are the ones no one asked for.
    QTRY(finish_arguments(std::exchange(args, Arguments::from_items(args.span, {}))));
    return Value(content_func(self));
}

// Positional arguments come off the list in order, so `self` must be read before `field`;
// has_params lists them in that same order.
DiagResult<Value> has_entry(PassContext&, const Context&, Arguments& args) {
    Content self = QTRY(expect_positional<ExactKind<Content>>(args, "self"));
    SharedString field = QTRY(expect_positional<Castable<SharedString>>(args, "field"));
    QTRY(finish_arguments(std::exchange(args, Arguments::from_items(args.span, {}))));
    return Value(content_has_field(self, field.view()));
}

DiagResult<Value> at_entry(PassContext&, const Context&, Arguments& args) {
    // Kept so that a failed lookup, which knows only the content and the field name, is reported
    // at the span of the arguments.
    NodeSpan call_span = args.span;
    Content self = QTRY(expect_positional<ExactKind<Content>>(args, "self"));
    SharedString field = QTRY(expect_positional<Castable<SharedString>>(args, "field"));
    // Taken before the leftovers are checked, since a `default` still in the list would be
    // rejected there. Without one the optional stays empty, and a missing field becomes an error.
    std::optional<Value> fallback = QTRY(take_named<AnyValue>(args, "default"));
    QTRY(finish_arguments(std::exchange(args, Arguments::from_items(args.span, {}))));
    return result_at_span(content_get_by_name(self, field.view(), std::move(fallback)), call_span);
}

DiagResult<Value> fields_entry(PassContext&, const Context&, Arguments& args) {
    Content self = QTRY(expect_positional<ExactKind<Content>>(args, "self"));
    QTRY(finish_arguments(std::exchange(args, Arguments::from_items(args.span, {}))));
    // The dictionary is filled in the order content_fields yields the pairs; each value is moved
    // into it under its field name.
    Dictionary dict = dictionary_new();
    for (auto& [name, value] : content_fields(self))
        dictionary_insert(dict, SharedString(name), std::move(value));
    return Value(std::move(dict));
}

DiagResult<Value> location_entry(PassContext&, const Context&, Arguments& args) {
    Content self = QTRY(expect_positional<ExactKind<Content>>(args, "self"));
    QTRY(finish_arguments(std::exchange(args, Arguments::from_items(args.span, {}))));
    // Having no location is a normal answer rather than an error: the empty Value is the `none`
    // that returns_location_or_none declares.
    if (auto location = content_location(self)) return location_into_value(*location);
    return Value();
}

// Shared by `has` and `at`, which differ only in the docs text. Required and positional here
// mirrors the expect_positional call in both entries.
ParameterInfo field_param(std::string_view docs) {
    return ParameterInfo{.name = "field",
                         .docs = docs,
                         .input = AcceptedInput::of_type(NativeTypeId::str),
                         .positional = true,
                         .required = true};
}

// A pointer to a function, not a list: the record table is constexpr, while the vectors of
// parameters are built at run time on the first call.
constexpr auto self_params = &receiver_only_params<NativeTypeId::content>;
const std::vector<ParameterInfo>& has_params() {
    // A function-local static is initialized once, even with several threads calling, and the
    // returned reference stays valid afterwards.
    static const std::vector<ParameterInfo> params{receiver_parameter(NativeTypeId::content),
                                                   field_param("The field to look for.")};
    return params;
}
// `default` is marked named and not marked required, matching the optional that at_entry takes by
// name. Its input is unrestricted because it is returned as it came.
const std::vector<ParameterInfo>& at_params() {
    static const std::vector<ParameterInfo> params{
        receiver_parameter(NativeTypeId::content),
        field_param("The field to access."),
        ParameterInfo{.name = "default",
                      .docs = "A default value to return if the field does not exist.",
                      .input = AcceptedInput::any(),
                      .named = true},
    };
    return params;
}

// The union is built on the first call and shared by later ones.
const AcceptedInput& returns_location_or_none() {
    static const AcceptedInput input = union_of_accepted_inputs(
        AcceptedInput::of_type(NativeTypeId::location), AcceptedInput::of_type(NativeTypeId::none));
    return input;
}

// Each record binds a method name to its entry, its parameter list and its return type. Nothing
// here ties the list to what the entry reads, so a changed argument has to be changed in both
// places.
constexpr NativeFuncRecord method_records[] = {
    {.name = "func",
     .title = "Func",
     .docs = "The content's element function.\n\n"
             "It creates the element, serves in set and show rules, and compares equal to\n"
             "the global element function of the same kind.",
     .call = &func_entry,
     .params = self_params,
     .returns = &returns_type<NativeTypeId::function>},
    {.name = "has",
     .title = "Has",
     .docs = "Whether the content has the specified field.",
     .call = &has_entry,
     .params = &has_params,
     .returns = &returns_type<NativeTypeId::bool_>},
    {.name = "at",
     .title = "At",
     .docs = "Access the specified field on the content.\n\n"
             "Returns the default when the field does not exist and fails when no default\n"
             "was given.",
     .call = &at_entry,
     .params = &at_params,
     .returns = &returns_any},
    {.name = "fields",
     .title = "Fields",
     .docs = "Returns the fields of this content.",
     .call = &fields_entry,
     .params = self_params,
     .returns = &returns_type<NativeTypeId::dictionary>},
    {.name = "location",
     .title = "Location",
     .docs = "The location of the content.\n\n"
             "Only content returned by a query or given to a show rule has one; the\n"
             "location serves counters, state and queries.",
     .call = &location_entry,
     .params = self_params,
     .returns = &returns_location_or_none},
};

}  // namespace

// Built from the table on first use and then shared, so callers may keep the reference.
const Scope& content_type_scope() {
    static const Scope scope = native_func_scope(method_records);
    return scope;
}

}  // namespace quorel
