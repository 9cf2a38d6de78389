/*
 * Defines the root element, the lookup of its index and the native function `sqrt`. Calling `sqrt`
 * yields an ordinary root element with only the radicand filled in, so square roots and indexed
 * roots share one element type.
 */
#include "quorel/math/root.hpp"

#include <utility>
#include <vector>

#include "math/field_cast.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/str_params.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/visualize/shape_field_types.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(RootElem)

const void* RootElem::capability(CapabilityId id) {
    return math_marker_capability(id);
}

// Resolves the index from the element and the style chain together. The field id is looked up by
// name at compile time.
std::optional<Content> root_index(const RootElem& root, const StyleChain& styles) {
    return resolved_field<RootElem, element_field_id<RootElem>("index")>(root, styles);
}

namespace {

DiagResult<Value> sqrt_entry(PassContext&, const Context&, Arguments& args) {
    Content radicand = QTRY(expect_positional<ContentCast>(args, "radicand"));
    // Copied first, because the arguments are moved away on the next line and the result still
    // needs the span.
    const NodeSpan span = args.span;
    // Hands over whatever is left after the radicand and leaves an empty list with the same span
    // behind. An error from this check ends the call.
    QTRY(finish_arguments(std::exchange(args, Arguments::from_items(span, {}))));
    RootElem root;
    root.radicand = std::move(radicand);
    return Value(make_content(std::move(root)).spanned(span));
}

// Built on the first call and kept, so the returned reference stays valid.
const std::vector<ParameterInfo>& sqrt_params() {
    static const std::vector<ParameterInfo> params{
        required_positional("radicand", "The expression to take the square root of.",
                            AcceptedInput::of_type(NativeTypeId::content))};
    return params;
}

const AcceptedInput& content_result() {
    static const AcceptedInput input = AcceptedInput::of_type(NativeTypeId::content);
    return input;
}

constexpr NativeFuncRecord sqrt_record{
    .name = "sqrt",
    .title = "Square Root",
    .docs = "A square root.\n\n```example\n$ sqrt(3 - 2 sqrt(2)) = sqrt(2) - 1 $\n```",
    .call = &sqrt_entry,
    .params = &sqrt_params,
    .returns = &content_result,
};

}  // namespace

const NativeFuncRecord& math_sqrt_record() {
    return sqrt_record;
}

}  // namespace quorel
