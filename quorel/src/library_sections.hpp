#pragma once
// The sections of the global scope that hold an area's elements, one unit
// each, so that a unit includes only its area's element headers.

#include <initializer_list>
#include <string_view>

#include "quorel/foundations/scope_define.hpp"

namespace quorel::library_sections {

void define_types(Scope& scope, std::initializer_list<NativeTypeId> ids);

// Types that the section names itself, by their short names.
void define_type_values(Scope& scope, std::initializer_list<NativeTypeId> ids);

// An element's constructor, bound under the name documents call it by.
template <class Elem>
void define_element(Scope& scope, std::string_view name) {
    scope_define_value(scope, name,
                       Value(Function{FunctionRepr(&Elem::record()), NodeSpan::detached()}));
}

// The document structure elements that exist so far, in their scope order.
void define_model(Scope& scope);
void define_text(Scope& scope);
void define_layout(Scope& scope);
void define_visualize(Scope& scope);

}  // namespace quorel::library_sections
