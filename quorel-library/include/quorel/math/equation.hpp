#pragma once
// The equation element: inline or block math.
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/model/referenceable.hpp"
#include "quorel/model/supplement.hpp"
#include "quorel/query/counter.hpp"
#include "quorel/text/lang.hpp"

namespace quorel {

// An outer horizontal part, any vertical part, or both.
using EquationNumberAlignment = SpecificAlignment<OuterHAlignment, VAlignment>;

// auto (the localized word), none, or content or a function of the element.
using EquationSupplement = SupplementValue;

struct EquationElem {
    static constexpr ElementInfo info{
        "equation", "Equation",
        "A mathematical equation.\n\nCan be displayed inline with text or as a separate block. "
        "An equation becomes a block when it starts and ends with at least one space, "
        "such as `$ x^2 $`. A block equation does not break across pages unless a show rule "
        "makes its block breakable.",
        "EquationElem"};
    Settable<bool> block;
    Settable<std::optional<NumberingSpec>> numbering;
    Settable<EquationNumberAlignment> number_align;
    Settable<EquationSupplement> supplement;
    Settable<std::optional<SharedString>> alt;
    Content body;
    // Where the equation stands; written by synthesis.
    Settable<Locale> locale;
    static constexpr auto fields() {
        return std::tuple{
            field<&EquationElem::block>("block",
                                        "Whether the equation is displayed as a separate block.",
                                        field_flag::settable, [] { return false; }),
            field<&EquationElem::numbering>("numbering", "How to number block-level equations.",
                                            field_flag::settable,
                                            [] { return std::optional<NumberingSpec>(); }),
            field<&EquationElem::number_align>(
                "number-align",
                "The alignment of the equation numbering.\n\nBy default, the alignment is "
                "`{end + horizon}`. For the horizontal component, you can use `{right}`, "
                "`{left}`, or `{start}` and `{end}` of the text direction; for the vertical "
                "component, you can use `{top}`, `{horizon}`, or `{bottom}`.",
                field_flag::settable,
                [] {
                    return EquationNumberAlignment{OuterHAlignment::End, VAlignment::Horizon};
                }),
            field<&EquationElem::supplement>(
                "supplement",
                "A supplement for the equation.\n\nFor references to equations, this is added "
                "before the referenced number. If a function is specified, it is passed the "
                "referenced equation and should return content.",
                field_flag::settable, [] { return EquationSupplement::automatic(); }),
            field<&EquationElem::alt>(
                "alt",
                "An alternative description of the mathematical equation.\n\nThis should "
                "describe the full equation in natural language and will be made available to "
                "assistive technology.",
                field_flag::settable, [] { return std::optional<SharedString>(); }),
            field<&EquationElem::body>("body", "The contents of the equation.",
                                       field_flag::positional | field_flag::required),
            internal_field<&EquationElem::locale>("locale")};
    }
    static const void* capability(CapabilityId id);
    static SharedString local_name(std::string_view lang, std::optional<std::string_view> region);
    static const ElementRecord& record();
};

// `block` and `numbering`: the equation's own, else the styles', else
// false and none.
bool equation_is_block(const EquationElem& equation, const StyleChain& styles);
std::optional<NumberingSpec> equation_numbering(const EquationElem& equation,
                                                const StyleChain& styles);

// The styles an equation puts in front of the document's show-set rules: a
// block is centred, unbreakable and set at display size; an inline one at
// text size; both in the math font.
Styles equation_show_set(const Content& content, const StyleChain& styles);

// The supplement, a no-break space and the numbers; the numbers alone when
// the supplement is empty.
Content equation_outline_prefix(const Content& content, const Content& numbers);
// The answer of every math element but the equation: the math marker only.
const void* math_marker_capability(CapabilityId id);

}  // namespace quorel
