#pragma once
// `op`: a word such as sin or lim set upright as an operator, and the
// operators the math module predefines.
#include <tuple>

#include "quorel/foundations/element.hpp"
#include "quorel/foundations/scope.hpp"

namespace quorel {

struct OpElem {
    static constexpr ElementInfo info{
        "op", "Text Operator",
        "A text operator in an equation.\n\n```example\n$ tan x = (sin x)/(cos x) $\n"
        "$ op(\"custom\", limits: #true)_(n->oo) n $\n```\n\n# Predefined Operators\n"
        "Quorel predefines the operators `arccos`, `arcsin`, `arctan`, `arg`, `cos`, `cosh`, "
        "`cot`, `coth`, `csc`, `csch`, `ctg`, `deg`, `det`, `dim`, `exp`, `gcd`, `lcm`, `hom`, "
        "`id`, `im`, `inf`, `ker`, `lg`, `lim`, `liminf`, `limsup`, `ln`, `log`, `max`, `min`, "
        "`mod`, `Pr`, `sec`, `sech`, `sin`, `sinc`, `sinh`, `sup`, `tan`, `tanh`, `tg` and `tr`.",
        "OpElem"};
    Content text;
    Settable<bool> limits;
    static constexpr auto fields() {
        return std::tuple{
            field<&OpElem::text>("text", "The operator's text.",
                                 field_flag::positional | field_flag::required),
            field<&OpElem::limits>(
                "limits", "Whether the operator should show attachments as limits in display mode.",
                field_flag::settable, [] { return false; })};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// Binds the predefined operators, then `dif` and `Dif`, into the math scope.
void define_text_operators(Scope& scope);

}  // namespace quorel
