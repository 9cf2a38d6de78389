// The methods of the `function` type.
#include <fmt/format.h>
#include <utility>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/args_type.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/func_scope.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/foundations/selector.hpp"

namespace quorel {

namespace {

// The function being wrapped arrives as the first positional argument, so `f.with(1, x: 2)` gives
// self = f and leaves 1 and x: 2. These are neither cast nor checked against the parameters of f
// here.
DiagResult<Value> with_entry(PassContext&, const Context&, Arguments& args) {
    Function self = QTRY(expect_positional<ExactKind<Function>>(args, "self"));
    // Everything else is kept for later calls, so the final check finds nothing.
    Arguments rest = std::exchange(args, Arguments::from_items(args.span, {}));
    return Value(function_with(std::move(self), std::move(rest)));
}

const std::vector<ParameterInfo>& with_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "self",
                      .docs = "",
                      .input = AcceptedInput::of_type(NativeTypeId::function),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "arguments",
                      .docs = "The arguments to apply to the function.",
                      .input = AcceptedInput::any(),
                      .positional = true,
                      .variadic = true,
                      .required = true},
    };
    return params;
}

// An empty scope for the `with` function itself, which has no members of its own.
const Scope& no_members() {
    static const Scope scope;
    return scope;
}

constexpr NativeFuncRecord with_record{
    .name = "with",
    .title = "With",
    .docs = "Returns a new function that has the given arguments pre-applied.",
    .call = &with_entry,
    .params = &with_params,
    .returns = &returns_type<NativeTypeId::function>,
    .scope = &no_members,
};

}  // namespace

// Adds one wrapper layer and never merges it with an existing one: wrapping `f.with(1)` again
// yields a chain of two, which hashing and comparison have to walk. The new function takes over
// the span of inner, while the span of the arguments is kept in the body.
Function function_with(Function inner, Arguments arguments) {
    // Copied before inner is moved into the body below.
    NodeSpan span = inner.span;
    auto body = Rc<FunctionWith>::make();
    FunctionWith& with = body.make_mut();
    with.inner = std::move(inner);
    with.span = arguments.span;
    with.items = std::move(arguments.items_mut());
    return Function{FunctionRepr(std::move(body)), span};
}

const NativeFuncRecord& function_with_record() {
    return with_record;
}

// The members that the function type offers, `with` and `where`, built on first use.
const Scope& function_type_scope() {
    static const Scope scope = [] {
        Scope out;
        out.set_deduplicate(true);
        scope_define_native_func(out, with_record);
        scope_define_native_func(out, function_where_record());
        return out;
    }();
    return scope;
}

// The checks of `f.where(..)` made before a selector is built: `self` must
// be an element function, and every name a field of it ("label" is 255).
// Positional items stay for the call's final check. Gives the element and
// the field filter in the order the names were given. Declared where the
// element selector is built.
using WhereFilter = std::vector<std::pair<FieldId, Value>>;
DiagResult<std::pair<const ElementRecord*, WhereFilter>> function_where(Arguments& args) {
    Function self = QTRY(expect_positional<ExactKind<Function>>(args, "self"));
    // Has to be collected before the block below, which drops the named items from args. Left in
    // place, they would be reported as unexpected by the final check.
    SharedVector<NamedValue> named = named_values(args);
    {
        auto positional = SharedVector<ArgumentItem>::with_capacity(args.items().size());
        for (const ArgumentItem& item : args.items())
            if (!item.name) positional.push_back(item);
        args.items_mut() = std::move(positional);
    }
    if (self.kind() != FunctionKind::element)
        return error_at_span(args.span,
                             SharedString("`where()` can only be called on element functions"));
    // Cannot throw, as the kind was checked just above.
    const ElementRecord* element = std::get<const ElementRecord*>(self.repr);
    WhereFilter filter;
    filter.reserve(named.size());
    for (const NamedValue& pair : named) {
        std::optional<FieldId> id;
        // Tested before the element's own lookup, so `label` resolves for every element, including
        // one without a field_id_by_name function. For such an element each other name ends in the
        // error below.
        if (pair.name.view() == "label")
            id = FieldId{255};
        else if (element->field_id_by_name)
            id = element->field_id_by_name(pair.name.view());
        if (!id)
            return error_at_span(args.span,
                                 SharedString(fmt::format("element `{}` does not have field `{}`",
                                                          element->name, pair.name.view())));
        // Names are not merged: `where(level: 1, label: <a>)` on an element with a level field
        // gives two pairs, the id of level with 1, then 255 with the label.
        filter.emplace_back(*id, pair.value);
    }
    return std::pair{element, std::move(filter)};
}

}  // namespace quorel
