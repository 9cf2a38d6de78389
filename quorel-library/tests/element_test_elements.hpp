/*
 * Gives tests two small element kinds and a way to turn values into text. A kind lists its fields
 * in a fields() tuple, whose order sets the ids in its record. test_hooks joins the two text
 * functions, and nested content is handed to repr_content along with those same hooks.
 */
#pragma once
// Element kinds the content and element tests define for themselves: one
// with every kind of field, and an internal one.
#include <string>
#include <tuple>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element.hpp"

namespace quorel::testing {

struct SampleElem {
    static constexpr ElementInfo info{"heading", "Heading", "A section heading.", "HeadingElem"};
    Settable<int64_t> level;
    Settable<bool> outlined;
    Settable<int64_t> depth;
    Content body;
    Settable<bool> spare;
    static constexpr auto fields() {
        // level, offset, outlined, size, depth and body take ids 0 to 5, so moving an entry
        // changes the ids that tests expect.
        return std::tuple{
            field<&SampleElem::level>("level", "The level.", field_flag::settable),
            param("offset", "Added to the level."),
            field<&SampleElem::outlined>("outlined", "In the outline.", field_flag::settable,
                                         [] { return true; }),
            style_field<int64_t>("size", "A style-only size.", [] { return int64_t{11}; }),
            field<&SampleElem::depth>("depth", "Filled in later.", field_flag::synthesized),
            field<&SampleElem::body>("body", "The body.",
                                     field_flag::positional | field_flag::required),
            internal_field<&SampleElem::spare>("spare"),
        };
    }
    static const ElementRecord& record();
};

struct MarkerElem {
    static constexpr ElementInfo info{"marker", "Marker", "Internal.", "MarkerElem"};
    static constexpr bool internal = true;
    static constexpr auto fields() { return std::tuple{}; }
    static const ElementRecord& record();
};

// A value repr good enough for the tests: the real one is the repr module's.
inline std::string test_value_repr(const Value& value);
// Puts a separator before each item but the first: items 1 and 2 give (1, 2), and no items give
// ().
inline std::string test_list_repr(std::span<const std::string> items, bool) {
    std::string out = "(";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out + ")";
}
// Needs the address of test_value_repr, whose body in turn uses these hooks, hence the declaration
// ahead of its definition.
inline constexpr ReprHooks test_hooks{&test_value_repr, &test_list_repr};
inline std::string test_value_repr(const Value& value) {
    if (auto* i = value.get_if<int64_t>()) return std::to_string(*i);
    if (auto* b = value.get_if<bool>()) return *b ? "true" : "false";
    if (auto* c = value.get_if<Content>()) return repr_content(*c, test_hooks);
    return "..";
}

}  // namespace quorel::testing
