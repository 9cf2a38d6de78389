/*
 * Builds the scope of names available in math and wraps it as the module `math`. A single scope is
 * filled group by group: element constructors, native functions with the style functions among
 * them, text operators, named spaces and finally symbols. A later definition can replace an
 * earlier one of the same name, so the order of the groups is part of the behaviour.
 */
#include "quorel/math/module.hpp"

#include <string_view>
#include <utility>

#include "quorel/foundations/scope_define.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/math/accent.hpp"
#include "quorel/math/attach.hpp"
#include "quorel/math/cancel.hpp"
#include "quorel/math/class.hpp"
#include "quorel/math/delimiters.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/math/frac.hpp"
#include "quorel/math/lr.hpp"
#include "quorel/math/matrix.hpp"
#include "quorel/math/op.hpp"
#include "quorel/math/root.hpp"
#include "quorel/math/stretch.hpp"
#include "quorel/math/style.hpp"
#include "quorel/math/underover.hpp"
#include "quorel/symbols/symbol_modules.hpp"
#include "quorel/symbols/symbol_table.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel {

namespace {

// The name is passed in because it can't be read off the type: `VecElem` is bound as `vec` and
// `MatElem` as `mat`.
template <class Elem>
void define_element(Scope& scope, std::string_view name) {
    // The function holds a pointer to the element's record, so the record has to outlive the
    // module. The span is detached because no source text defines these functions.
    scope_define_value(scope, name,
                       Value(Function{FunctionRepr(&Elem::record()), NodeSpan::detached()}));
}

// An `h` of so many ems, whose `weak` is left to the styles.
Value spacing(double ems) {
    return Value(make_content(HElem{Spacing::rel(Relative::from_length(Length::ems(ems))), {}}));
}

}  // namespace

Module math_module() {
    Scope scope;
    // The category is in place before the first name is defined.
    scope.set_category(Category::math);
    // The elements.
    define_element<EquationElem>(scope, "equation");
    define_element<TextElem>(scope, "text");
    define_element<LrElem>(scope, "lr");
    define_element<MidElem>(scope, "mid");
    define_element<AttachElem>(scope, "attach");
    define_element<StretchElem>(scope, "stretch");
    define_element<ScriptsElem>(scope, "scripts");
    define_element<LimitsElem>(scope, "limits");
    define_element<AccentElem>(scope, "accent");
    // Qualified because this type and the next live in the nested namespace `math`, unlike the
    // other elements bound here.
    define_element<math::UnderlineElem>(scope, "underline");
    define_element<math::OverlineElem>(scope, "overline");
    define_element<UnderbraceElem>(scope, "underbrace");
    define_element<OverbraceElem>(scope, "overbrace");
    define_element<UnderbracketElem>(scope, "underbracket");
    define_element<OverbracketElem>(scope, "overbracket");
    define_element<UnderparenElem>(scope, "underparen");
    define_element<OverparenElem>(scope, "overparen");
    define_element<UndershellElem>(scope, "undershell");
    define_element<OvershellElem>(scope, "overshell");
    define_element<CancelElem>(scope, "cancel");
    define_element<FracElem>(scope, "frac");
    define_element<BinomElem>(scope, "binom");
    define_element<VecElem>(scope, "vec");
    define_element<MatElem>(scope, "mat");
    define_element<CasesElem>(scope, "cases");
    define_element<RootElem>(scope, "root");
    define_element<ClassElem>(scope, "class");
    define_element<OpElem>(scope, "op");
    define_element<PrimesElem>(scope, "primes");
    // The functions.
    scope_define_native_func(scope, math_abs_record());
    scope_define_native_func(scope, math_norm_record());
    scope_define_native_func(scope, math_round_record());
    scope_define_native_func(scope, math_sqrt_record());
    // The style functions come as a list, so a record added to that list is bound without a change
    // here.
    for (const NativeFuncRecord& record : math_style_records())
        scope_define_native_func(scope, record);
    define_text_operators(scope);
    // Counted in eighteenths of an em, the first three spaces are 3, 4 and 5: 3/18 is 1/6, 4/18 is
    // 2/9, and 5/18 stays as it is.
    scope_define_value(scope, "thin", spacing(1.0 / 6.0));
    scope_define_value(scope, "med", spacing(2.0 / 9.0));
    scope_define_value(scope, "thick", spacing(5.0 / 18.0));
    scope_define_value(scope, "quad", spacing(1.0));
    scope_define_value(scope, "wide", spacing(2.0));
    // Last, so that in math a symbol name replaces a function of the same name.
    define_symbol_entries(scope, sym_table());
    // The scope is moved into the module, so nothing may be defined in it after this point.
    return module_with_name(module_new_from_scope(std::move(scope)), SharedString("math"));
}

}  // namespace quorel
