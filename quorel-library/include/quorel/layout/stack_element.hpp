#pragma once
// `stack`: content and spacing along one axis.
#include <tuple>
#include <variant>

#include "quorel/foundations/element.hpp"
#include "quorel/layout/dir.hpp"
#include "quorel/layout/spacing.hpp"

namespace quorel {

// A spacing or a block of content.
struct StackChild {
    std::variant<Spacing, Content> child;
};
// A length, ratio, relative length or fraction is spacing; none, a symbol, a
// string or content is a block.
HintedMessageResult<StackChild> cast_stack_child(Value value);
Value stack_child_to_value(const StackChild& child);

struct StackElem {
    static constexpr ElementInfo info{
        "stack", "Stack",
        "Arranges content and spacing horizontally or vertically.\n\nThe stack places a list of "
        "items along an axis, with optional spacing\nbetween each item.",
        "StackElem"};
    Settable<Direction> dir;
    Settable<std::optional<Spacing>> spacing;
    SharedVector<StackChild> children;
    static constexpr auto fields() {
        return std::tuple{
            field<&StackElem::dir>("dir", "The direction along which the items are stacked.",
                                   field_flag::settable, [] { return Direction::TTB; }),
            field<&StackElem::spacing>(
                "spacing",
                "Spacing to insert between items where no explicit spacing was provided.",
                field_flag::settable, [] { return std::optional<Spacing>(); }),
            field<&StackElem::children>(
                "children", "The children to stack along the axis.",
                field_flag::positional | field_flag::variadic | field_flag::required)};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

}  // namespace quorel
