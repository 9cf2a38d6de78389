/*
 * Describes fractions and binomials as elements, along with the three layouts a fraction can take.
 * A layout name in a document becomes a FracStyle through the cast, is stored on the fraction or
 * in a set rule, and is settled by frac_style when the fraction is laid out. Fractions also carry
 * two internal flags about parentheses removed during parsing. Binomials have no settable fields,
 * but build themselves through their own construct because the lower index is a list.
 */
#pragma once
// `frac` and `binom`.
#include <string_view>
#include <tuple>

#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/element.hpp"

namespace quorel {

// A new style also needs a name in frac_style_name and a matching case in cast_frac_style, or
// documents can neither print nor select it.
enum class FracStyle : uint8_t { Vertical, Skewed, Horizontal };

// "vertical", "skewed" or "horizontal".
std::string_view frac_style_name(FracStyle style);
HintedMessageResult<FracStyle> cast_frac_style(const Value& value);

struct FracElem {
    static constexpr ElementInfo info{
        "frac", "Fraction",
        "A mathematical fraction.\n\n```example\n$ 1/2 < (x+1)/2 $\n$ ((x+1)) / 2 = frac(a, b) $\n"
        "```\n\n# Syntax\nThis function also has dedicated syntax: Use a slash to turn "
        "neighbouring "
        "expressions into a fraction. Multiple atoms can be grouped into a single expression "
        "using round grouping parentheses. Such parentheses are removed from the output, but "
        "you can nest multiple to force them.",
        "FracElem"};
    Content num;
    Content denom;
    // Stays unset unless this fraction was given a style, so that a set rule can still decide;
    // read it through frac_style.
    Settable<FracStyle> style;
    // Set by the slash syntax: the operand lost its grouping parentheses.
    Settable<bool> num_deparenthesized;
    // Each operand has its own flag because either can be grouped alone: in (a + b) / b the
    // numerator loses parentheses and the denominator had none. The horizontal style keeps
    // grouping parentheses, so it needs this record of what was removed.
    Settable<bool> denom_deparenthesized;
    // The two flags are listed as internal fields with a name but no description, flags or
    // default, so code reading them must handle the unset state itself.
    static constexpr auto fields() {
        return std::tuple{
            field<&FracElem::num>("num", "The fraction's numerator.",
                                  field_flag::positional | field_flag::required),
            field<&FracElem::denom>("denom", "The fraction's denominator.",
                                    field_flag::positional | field_flag::required),
            field<&FracElem::style>(
                "style",
                "How the fraction should be laid out.\n\n```example:\"Styles\"\n"
                "$ frac(x, y, style: \"vertical\") $\n$ frac(x, y, style: \"skewed\") $\n"
                "$ frac(x, y, style: \"horizontal\") $\n```\n\n```example:\"Setting the default\"\n"
                "#set math.frac(style: \"skewed\")\n$ a / b $\n```\n\n"
                "```example:\"Handling of grouping parentheses\"\n// Grouping parentheses are "
                "removed.\n#set math.frac(style: \"vertical\")\n$ (a + b) / b $\n\n// Grouping "
                "parentheses are removed.\n#set math.frac(style: \"skewed\")\n$ (a + b) / b $\n\n"
                "// Grouping parentheses are retained.\n#set math.frac(style: \"horizontal\")\n"
                "$ (a + b) / b $\n```",
                field_flag::settable, [] { return FracStyle::Vertical; }),
            internal_field<&FracElem::num_deparenthesized>("num_deparenthesized"),
            internal_field<&FracElem::denom_deparenthesized>("denom_deparenthesized")};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

struct BinomElem {
    static constexpr ElementInfo info{
        "binom", "Binomial",
        "A binomial expression.\n\n```example\n$ binom(n, k) $\n$ binom(n, k_1, k_2, k_3, ..., "
        "k_m) $\n```",
        "BinomElem"};
    Content upper;
    // Holds one entry per argument after the first: binom(n, k_1, k_2) gives upper n and two
    // entries here. An element built through construct has at least one.
    SharedVector<Content> lower;
    static constexpr auto fields() {
        return std::tuple{field<&BinomElem::upper>("upper", "The binomial's upper index.",
                                                   field_flag::positional | field_flag::required),
                          field<&BinomElem::lower>("lower", "The binomial's lower index.",
                                                   field_flag::positional | field_flag::variadic |
                                                       field_flag::required)};
    }
    // The lower entries fail together, and at least one is needed.
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The style under `styles`: the fraction's own, else the innermost set
// rule's, else vertical.
FracStyle frac_style(const FracElem& frac, const StyleChain& styles);

}  // namespace quorel
