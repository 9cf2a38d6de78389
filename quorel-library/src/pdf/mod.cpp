/*
 * Builds the scope of the "pdf" module by binding element constructors to names, then turns that
 * scope into a module.
 */
#include "quorel/pdf/mod.hpp"

#include <string_view>
#include <utility>

#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/pdf/artifact.hpp"
#include "quorel/pdf/attach.hpp"

namespace quorel {

namespace {

// Wraps the element's static record in a function value and returns the new binding, so the caller
// can adjust it.
template <class Elem>
Binding& define_element(Scope& scope, std::string_view name) {
    return scope_define_value(scope, name,
                              Value(Function{FunctionRepr(&Elem::record()), NodeSpan::detached()}));
}

}  // namespace

Module pdf_module_scope(const InlineBitSet&) {
    Scope scope;
    scope.set_category(Category::pdf);
    define_element<pdf::AttachElem>(scope, "attach");
    // A second name for the same element; the deprecation is put on this binding, so "attach"
    // stays free of it.
    Binding& embed = define_element<pdf::AttachElem>(scope, "embed");
    embed.deprecation = Deprecation{SharedString("the name `embed` is deprecated, use `attach` instead"),
                                    SharedString("0.15.0")};
    define_element<ArtifactElem>(scope, "artifact");
    return module_with_name(module_new_from_scope(std::move(scope)), SharedString("pdf"));
}

}  // namespace quorel
