#pragma once
// Attachments: a base with up to six scripts around it, the wrappers that
// force scripts or limits, and grouped primes.
#include <cstdint>
#include <optional>
#include <tuple>

#include "quorel/foundations/element.hpp"

namespace quorel {

struct AttachElem {
    static constexpr ElementInfo info{
        "attach", "Attach",
        "A base with optional attachments.\n\n```example\n$ attach(\n  Pi, t: alpha, b: beta,\n"
        "  tl: 1, tr: 2+3, bl: 4+5, br: 6,\n) $\n```",
        "AttachElem"};
    Content base;
    // Unset, none or content: the three stay apart in equality and hashing.
    Settable<std::optional<Content>> t, b, tl, bl, tr, br;
    static constexpr auto fields() {
        return std::tuple{
            field<&AttachElem::base>("base", "The base to which things are attached.",
                                     field_flag::positional | field_flag::required),
            field<&AttachElem::t>(
                "t",
                "The top attachment, smartly positioned at top-right or above the base.\n\nYou "
                "can wrap the base in `{limits()}` or `{scripts()}` to override the smart "
                "positioning.",
                field_flag::settable, [] { return std::optional<Content>(); }),
            field<&AttachElem::b>(
                "b",
                "The bottom attachment, smartly positioned at the bottom-right or below\nthe "
                "base.\n\nYou can wrap the base in `{limits()}` or `{scripts()}` to override the "
                "smart positioning.",
                field_flag::settable, [] { return std::optional<Content>(); }),
            field<&AttachElem::tl>("tl", "The top-left attachment (before the base).",
                                   field_flag::settable, [] { return std::optional<Content>(); }),
            field<&AttachElem::bl>("bl", "The bottom-left attachment (before base).",
                                   field_flag::settable, [] { return std::optional<Content>(); }),
            field<&AttachElem::tr>("tr", "The top-right attachment (after the base).",
                                   field_flag::settable, [] { return std::optional<Content>(); }),
            field<&AttachElem::br>("br", "The bottom-right attachment (after the base).",
                                   field_flag::settable, [] { return std::optional<Content>(); })};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

struct ScriptsElem {
    static constexpr ElementInfo info{
        "scripts", "Scripts",
        "Forces a base to display attachments as scripts.\n\n```example\n"
        "$ scripts(sum)_1^2 != sum_1^2 $\n```",
        "ScriptsElem"};
    Content body;
    static constexpr auto fields() {
        return std::tuple{field<&ScriptsElem::body>("body", "The base to attach the scripts to.",
                                                    field_flag::positional | field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

struct LimitsElem {
    static constexpr ElementInfo info{
        "limits", "Limits",
        "Forces a base to display attachments as limits.\n\n```example\n"
        "$ limits(A)_1^2 != A_1^2 $\n```",
        "LimitsElem"};
    Content body;
    Settable<bool> inline_;
    static constexpr auto fields() {
        return std::tuple{
            field<&LimitsElem::body>("body", "The base to attach the limits to.",
                                     field_flag::positional | field_flag::required),
            field<&LimitsElem::inline_>(
                "inline",
                "Whether to also force limits in inline equations.\n\nWhen applying limits "
                "globally (e.g., through a show rule), it is typically a good idea to disable "
                "this.",
                field_flag::settable, [] { return true; })};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

struct PrimesElem {
    static constexpr ElementInfo info{
        "primes", "Primes",
        "Grouped primes.\n\n```example\n$ a'''_b = a^'''_b $\n```\n\n# Syntax\nThis function has "
        "dedicated syntax: use apostrophes instead of primes. They will automatically attach "
        "to the previous element, moving superscripts to the next level.",
        "PrimesElem"};
    uint64_t count = 0;
    static constexpr auto fields() {
        return std::tuple{field<&PrimesElem::count>("count", "The number of grouped primes.",
                                                    field_flag::positional | field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The attachments under `styles`, none where neither the element nor a set
// rule gives one; and whether limits also apply inline.
struct AttachCorners {
    std::optional<Content> t, b, tl, bl, tr, br;
};
AttachCorners attach_corners(const AttachElem& attach, const StyleChain& styles);
bool limits_inline(const LimitsElem& limits, const StyleChain& styles);

// Nested attachments as one: when the base of `attach` (seen through any
// equation wrappers) is itself an attach element, a copy of `attach` whose
// base is a copy of the inner one, into which every attachment the inner
// one leaves unset and the outer one sets has moved; none otherwise.
std::optional<Content> merge_attach_base(const Content& attach);

}  // namespace quorel
