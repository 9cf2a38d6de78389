/*
 * Describes padding as data: four stored side lengths and a body, a table tying argument names to
 * them, and entry points that build content or styles from parsed arguments. `x`, `y` and `rest`
 * exist as arguments without storage, so `construct` and `set` have to turn them into side values.
 * Code that reads the element afterwards sees the four sides and the body.
 */
#pragma once
// `pad`: spacing around content, one relative length per side. The
// shorthands resolve into the sides when the element is built or set.
#include <tuple>

#include "quorel/foundations/element.hpp"
#include "quorel/layout/rel.hpp"

namespace quorel {

struct PadElem {
    static constexpr ElementInfo info{
        "pad", "Padding",
        "Adds spacing around content.\n\nThe spacing can be specified for each side individually, "
        "or for all sides at\nonce by specifying a positional argument.",
        "PadElem"};
    // Unset is kept apart from a set value, so a set rule can still supply a side that the call
    // left out; the defaults in `fields` come last.
    Settable<Relative> left;
    Settable<Relative> top;
    Settable<Relative> right;
    Settable<Relative> bottom;
    Content body;
    // `field` binds a name to a member, while `param` has no member to bind. A new shorthand must
    // also be resolved in both `construct` and `set`, or its value reaches no side.
    static constexpr auto fields() {
        return std::tuple{
            field<&PadElem::left>("left", "The padding at the left side.", field_flag::settable,
                                  [] { return Relative{}; }),
            field<&PadElem::top>("top", "The padding at the top side.", field_flag::settable,
                                 [] { return Relative{}; }),
            field<&PadElem::right>("right", "The padding at the right side.", field_flag::settable,
                                   [] { return Relative{}; }),
            field<&PadElem::bottom>("bottom", "The padding at the bottom side.",
                                    field_flag::settable, [] { return Relative{}; }),
            param<Relative>("x", "A shorthand to set `left` and `right` to the same value.",
                            [] { return Relative{}; }),
            param<Relative>("y", "A shorthand to set `top` and `bottom` to the same value.",
                            [] { return Relative{}; }),
            param<Relative>("rest", "A shorthand to set all four sides to the same value.",
                            [] { return Relative{}; }),
            field<&PadElem::body>("body", "The content to pad at the sides.",
                                  field_flag::positional | field_flag::required)};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

}  // namespace quorel
