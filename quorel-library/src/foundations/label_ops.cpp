/*
 * Provides the record through which the label constructor is called, and the conversion behind it.
 * The record points at an entry function and a parameter list; the entry hands the arguments to
 * the constructor, which reads one positional string, rejects leftovers and interns the name.
 */
#include "quorel/foundations/label_ops.hpp"

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/param_info.hpp"

namespace quorel {

namespace {

DiagResult<Value> label_entry(PassContext&, const Context&, Arguments& args) {
    // The arguments are moved out, so the caller's object must not be read after this call.
    return construct_label(std::move(args));
}

const std::vector<ParameterInfo>& label_params() {
    static const std::vector<ParameterInfo> params{ParameterInfo{
        .name = "name",
        .docs = "The name of the label.\n\nUnlike the [dedicated syntax](#syntax), this "
                "constructor accepts\nany non-empty string, including names with special "
                "characters.",
        .input = accepted_type<NativeTypeId::str>(),
        .positional = true,
        .required = true}};
    return params;
}

constexpr NativeFuncRecord label_record{
    .name = "label",
    .title = "Construct",
    .docs = "Creates a label from a string.",
    .call = &label_entry,
    .params = &label_params,
    .returns = &returns_type<NativeTypeId::label>,
};

}  // namespace

const NativeFuncRecord& label_constructor_record() {
    return label_record;
}

MessageResult<Label> label_from_text(SharedString text) {
    // Emptiness is the sole check here, so a name with spaces or punctuation goes through
    // unchanged.
    if (text.view().empty()) return std::unexpected(SharedString("label name must not be empty"));
    return Label{InternedName::intern(text.view())};
}

DiagResult<Value> construct_label(Arguments args) {
    const NodeSpan span = args.span;
    SharedString name = QTRY(expect_positional<Castable<SharedString>>(args, "name"));
    // Runs after the name is read, so that what is left can be judged as surplus.
    QTRY(finish_arguments(std::move(args)));
    return Value(QTRY(result_at_span(label_from_text(std::move(name)), span)));
}

}  // namespace quorel
