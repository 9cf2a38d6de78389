#pragma once
// `lr`: delimited content whose outer delimiters scale with it, and `mid`, a
// delimiter inside such a group that scales along.
#include <tuple>

#include "quorel/foundations/element.hpp"
#include "quorel/layout/rel.hpp"

namespace quorel {

struct LrElem {
    static constexpr ElementInfo info{
        "lr", "Left/Right",
        "Scales delimiters.\n\nWhile matched delimiters scale by default, this can be used to "
        "scale unmatched delimiters and to control the delimiter scaling more precisely.",
        "LrElem"};
    Settable<Relative> size;
    Content body;
    static constexpr auto fields() {
        return std::tuple{
            field<&LrElem::size>("size",
                                 "The size of the brackets, relative to the height of the "
                                 "wrapped content.",
                                 field_flag::settable, [] { return Relative::one(); }),
            field<&LrElem::body>("body", "The delimited content, including the delimiters.",
                                 field_flag::positional | field_flag::required)};
    }
    // Every positional argument, joined by commas; none gives the empty body.
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

struct MidElem {
    static constexpr ElementInfo info{
        "mid", "Mid", "Scales delimiters vertically to the nearest surrounding `{lr()}` group.",
        "MidElem"};
    Content body;
    static constexpr auto fields() {
        return std::tuple{field<&MidElem::body>("body", "The content to be scaled.",
                                                field_flag::positional | field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The size under `styles`: the element's own, else the innermost set rule's,
// else 100%.
Relative lr_size(const LrElem& lr, const StyleChain& styles);

}  // namespace quorel
