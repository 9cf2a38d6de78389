/*
 * Defines the `layout` element and the native function that creates it. A call takes one function
 * argument, wraps it in a LayoutElem carrying the call's span and returns that as content; the
 * function is stored, not run, at this point. The FieldOps specialisation lets the element
 * machinery convert, hash, compare and print the stored function, and the record at the end ties
 * name, entry point and parameter list together.
 */
#include "quorel/query/layout_function.hpp"

#include <string>
#include <utility>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/str_params.hpp"

namespace quorel {

// A function field: a type stands for its constructor, as in every callback
// parameter.
template <>
struct FieldOps<Function> {
    static Value into(const Function& v) { return Value(v); }
    static MessageResult<Function> from(const Value& v) {
        auto function = cast_to_function(v);
        // Only the first entry of the cast's error is passed on; whatever follows it is dropped.
        if (!function) return std::unexpected(function.error()[0]);
        return *function;
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::function};
        return ids;
    }
    static void hash(Hasher128& h, const Function& v) { hash_function_value(v, h); }
    static bool eq(const Function& a, const Function& b) { return functions_equal(a, b); }
    static void debug(std::string& out, const Function& v) { out += debug_function(v); }
};

QUOREL_DEFINE_ELEMENT(LayoutElem)

const void* LayoutElem::capability(CapabilityId id) {
    // Located, so that its function runs with a known context.
    if (id == capability::locatable) return &marker_capability;
    // Null stands for a capability the element does not have.
    return nullptr;
}

namespace {

// Types and symbols are let through besides plain functions; cast_to_function then does the
// conversion and can still fail.
struct FunctionArg {
    using Output = Function;
    static bool can_cast(const Value& value) {
        return value.is<Function>() || value.is<Type>() || value.is<Symbol>();
    }
    static HintedMessageResult<Function> cast_from_value(Value value) {
        return cast_to_function(std::move(value));
    }
};

DiagResult<Value> layout_entry(PassContext&, const Context&, Arguments& args) {
    // Takes the arguments out of the caller's object, which is left with an empty list under the
    // same span.
    Arguments own = std::exchange(args, Arguments::from_items(args.span, {}));
    // Copied now because `own` is moved away two lines below, before the content gets its span.
    NodeSpan span = own.span;
    Function func = QTRY(expect_positional<FunctionArg>(own, "func"));
    QTRY(finish_arguments(std::move(own)));
    return Value(make_content(LayoutElem{std::move(func)}).spanned(span));
}

// Built on the first call and shared from then on, so the returned reference stays valid. The
// constant record below can therefore hold just the address of this function.
const std::vector<ParameterInfo>& layout_params() {
    static const std::vector<ParameterInfo> params{
        required_positional(
            "func",
            "A function to call with the outer container's size. Its return value is "
            "displayed in the document.\n\nThe container's size is given as a dictionary with "
            "the keys `width` and `height`, both lengths.\n\nThis function is called once for "
            "each time the content returned by `layout` appears in the document. That makes "
            "it possible to generate content that depends on the dimensions of its container.",
            AcceptedInput::of_type(NativeTypeId::function)),
    };
    return params;
}

constexpr NativeFuncRecord layout_record_value{
    .name = "layout",
    .title = "Layout",
    .docs =
        "Provides access to the current outer container's (or page's, if none) dimensions "
        "(width and height).",
    .call = &layout_entry,
    .params = &layout_params,
    .returns = &returns_type<NativeTypeId::content>,
};

}  // namespace

const NativeFuncRecord& layout_function_record() {
    return layout_record_value;
}

}  // namespace quorel
