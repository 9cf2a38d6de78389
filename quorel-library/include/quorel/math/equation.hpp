#pragma once
// The equation element: inline or block math.
#include <tuple>

#include "quorel/foundations/element.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/text/lang.hpp"

namespace quorel {

namespace capability {
// Laid out by math layout: outside an equation such an element is wrapped in one.
inline constexpr CapabilityId math_layout{0xb07e3d9a51c6f284, 0x8};
}  // namespace capability

// An outer horizontal part, any vertical part, or both.
using EquationNumberAlignment = SpecificAlignment<OuterHAlignment, VAlignment>;

struct EquationElem {
    static constexpr ElementInfo info{"equation", "Equation", "A mathematical equation.",
                                      "EquationElem"};
    Settable<bool> block;
    Settable<Value> numbering;
    Settable<EquationNumberAlignment> number_align;
    Settable<Value> supplement;
    Settable<Value> alt;
    Content body;
    // Where the equation stands; written by synthesis.
    Settable<Locale> locale;
    static constexpr auto fields() {
        return std::tuple{
            field<&EquationElem::block>("block", "Whether the equation is displayed as a block.",
                                        field_flag::settable, [] { return false; }),
            field<&EquationElem::numbering>("numbering", "How to number block-level equations.",
                                            field_flag::settable,
                                            [] { return Value(NoneValue{}); }),
            field<&EquationElem::number_align>(
                "number-align", "The alignment of the equation numbering.", field_flag::settable,
                [] {
                    return EquationNumberAlignment{OuterHAlignment::End, VAlignment::Horizon};
                }),
            field<&EquationElem::supplement>("supplement", "A supplement for the equation.",
                                             field_flag::settable,
                                             [] { return Value(AutoValue{}); }),
            field<&EquationElem::alt>("alt", "An alternative description of the equation.",
                                      field_flag::settable, [] { return Value(NoneValue{}); }),
            field<&EquationElem::body>("body", "The contents of the equation.",
                                       field_flag::positional | field_flag::required),
            internal_field<&EquationElem::locale>("locale")};
    }
    static const void* capability(CapabilityId id);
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
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// A base with scripts in its corners.
struct AttachElem {
    static constexpr ElementInfo info{"attach", "Attachment",
                                      "A base with optional attachments.", "AttachElem"};
    Content base;
    Settable<Value> t, b, tl, bl, tr, br;
    static constexpr auto fields() {
        return std::tuple{
            field<&AttachElem::base>("base", "The base to which things are attached.",
                                     field_flag::positional | field_flag::required),
            field<&AttachElem::t>("t", "The top attachment.", field_flag::settable,
                                  [] { return Value(NoneValue{}); }),
            field<&AttachElem::b>("b", "The bottom attachment.", field_flag::settable,
                                  [] { return Value(NoneValue{}); }),
            field<&AttachElem::tl>("tl", "The top-left attachment.", field_flag::settable,
                                   [] { return Value(NoneValue{}); }),
            field<&AttachElem::bl>("bl", "The bottom-left attachment.", field_flag::settable,
                                   [] { return Value(NoneValue{}); }),
            field<&AttachElem::tr>("tr", "The top-right attachment.", field_flag::settable,
                                   [] { return Value(NoneValue{}); }),
            field<&AttachElem::br>("br", "The bottom-right attachment.", field_flag::settable,
                                   [] { return Value(NoneValue{}); })};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// A run of prime marks.
struct PrimesElem {
    static constexpr ElementInfo info{"primes", "Primes", "Grouped primes.", "PrimesElem"};
    int64_t count = 0;
    static constexpr auto fields() {
        return std::tuple{field<&PrimesElem::count>("count", "The number of grouped primes.",
                                                    field_flag::positional | field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// A fraction. The two flags record an operand written in parentheses, which
// the syntax drops, so that layout can put them back where it must.
struct FracElem {
    static constexpr ElementInfo info{"frac", "Fraction", "A mathematical fraction.", "FracElem"};
    Content num;
    Content denom;
    Settable<Value> style;
    bool num_deparenthesized = false;
    bool denom_deparenthesized = false;
    static constexpr auto fields() {
        return std::tuple{
            field<&FracElem::num>("num", "The fraction's numerator.",
                                  field_flag::positional | field_flag::required),
            field<&FracElem::denom>("denom", "The fraction's denominator.",
                                    field_flag::positional | field_flag::required),
            field<&FracElem::style>("style", "How the fraction is displayed.", field_flag::settable,
                                    [] { return Value(SharedString("vertical")); })};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// A root with an optional index.
struct RootElem {
    static constexpr ElementInfo info{"root", "Root", "A general root.", "RootElem"};
    Settable<Value> index;
    Content radicand;
    static constexpr auto fields() {
        return std::tuple{
            field<&RootElem::index>("index", "Which root of the radicand to take.",
                                    field_flag::settable, [] { return Value(NoneValue{}); }),
            field<&RootElem::radicand>("radicand", "The expression to take the root of.",
                                       field_flag::positional | field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

}  // namespace quorel
