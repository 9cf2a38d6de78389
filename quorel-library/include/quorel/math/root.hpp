#pragma once
// `root` and `sqrt`.
#include <optional>
#include <tuple>

#include "quorel/foundations/element.hpp"
#include "quorel/foundations/func.hpp"

namespace quorel {

struct RootElem {
    static constexpr ElementInfo info{
        "root", "Root", "A general root.\n\n```example\n$ root(3, x) $\n```", "RootElem"};
    // Unset, none or content: an index given as none keeps set rules off.
    Settable<std::optional<Content>> index;
    Content radicand;
    static constexpr auto fields() {
        return std::tuple{
            field<&RootElem::index>("index", "Which root of the radicand to take.",
                                    field_flag::positional | field_flag::settable,
                                    [] { return std::optional<Content>(); }),
            field<&RootElem::radicand>("radicand", "The expression to take the root of.",
                                       field_flag::positional | field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The index under `styles`: the root's own (none included), else the
// innermost set rule's, else none.
std::optional<Content> root_index(const RootElem& root, const StyleChain& styles);

// `sqrt(radicand)`: a root with its index unset.
const NativeFuncRecord& math_sqrt_record();

}  // namespace quorel
