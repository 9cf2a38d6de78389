#pragma once
// The equation element: inline or block math.
#include <tuple>

#include "quorel/foundations/element.hpp"

namespace quorel {

struct EquationElem {
    static constexpr ElementInfo info{"equation", "Equation", "A mathematical equation.",
                                      "EquationElem"};
    Settable<bool> block;
    Settable<Value> numbering;
    Settable<Value> number_align;
    Settable<Value> supplement;
    Settable<Value> alt;
    Content body;
    static constexpr auto fields() {
        return std::tuple{
            field<&EquationElem::block>("block", "Whether the equation is displayed as a block.",
                                        field_flag::settable, [] { return false; }),
            field<&EquationElem::numbering>("numbering", "How to number block-level equations.",
                                            field_flag::settable,
                                            [] { return Value(NoneValue{}); }),
            field<&EquationElem::number_align>("number-align",
                                               "The alignment of the equation numbering.",
                                               field_flag::settable),
            field<&EquationElem::supplement>("supplement", "A supplement for the equation.",
                                             field_flag::settable,
                                             [] { return Value(AutoValue{}); }),
            field<&EquationElem::alt>("alt", "An alternative description of the equation.",
                                      field_flag::settable, [] { return Value(NoneValue{}); }),
            field<&EquationElem::body>("body", "The contents of the equation.",
                                       field_flag::positional | field_flag::required)};
    }
    static const ElementRecord& record();
};

// Delimiters that scale with their content.
struct LrElem {
    static constexpr ElementInfo info{"lr", "Left/Right",
                                      "Scales delimiters to the size of their content.", "LrElem"};
    Settable<Value> size;
    Content body;
    static constexpr auto fields() {
        return std::tuple{
            field<&LrElem::size>("size", "The size of the brackets, relative to the height of the "
                                         "wrapped content.",
                                 field_flag::settable),
            field<&LrElem::body>("body", "The delimited content, including the delimiters.",
                                 field_flag::positional | field_flag::required)};
    }
    static const ElementRecord& record();
};

}  // namespace quorel
