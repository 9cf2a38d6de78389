/*
 * Declares the elements for strong and emphasised text and for the items of the three list kinds;
 * headings, links and references come in through the includes. Each struct pairs its members with
 * a `fields()` tuple that ties them to a name, a help text and flags, and declares `capability`
 * and `record` for looking the element up at run time. The numbered item alone also declares its
 * own `construct` and `set`, because its number can come from a positional argument.
 */
#pragma once
// The document structure elements that markup builds: strong and emphasised
// text, links, references, headings and the items of bulleted, numbered and
// term lists.
#include <array>
#include <cstdint>
#include <string_view>
#include <tuple>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/model/heading.hpp"
#include "quorel/model/link.hpp"
#include "quorel/model/reference.hpp"

namespace quorel {

struct StrongElem {
    static constexpr ElementInfo info{"strong", "Strong Emphasis",
                                      "Strongly emphasizes content by increasing the font weight.",
                                      "StrongElem"};
    static constexpr std::array<std::string_view, 2> keywords{"bold", "weight"};
    // Signed, so it can hold a negative delta; left unset, it takes the 300 from `fields()`.
    Settable<int64_t> delta;
    Content body;
    static constexpr auto fields() {
        // `delta` lacks the positional flag, so a positional argument is the body. The default
        // spells out `int64_t` to match the member, as a plain 300 would make the lambda return
        // `int`.
        return std::tuple{
            field<&StrongElem::delta>("delta", "The delta to apply on the font weight.",
                                      field_flag::settable, [] { return int64_t{300}; }),
            field<&StrongElem::body>("body", "The content to strongly emphasize.",
                                     field_flag::positional | field_flag::required)};
    }
    // The pointer is untyped: a caller has to cast it to the type that belongs to `id`.
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// `body` is the only field, so the element does not record whether its italics end up on or off.
struct EmphElem {
    static constexpr ElementInfo info{"emph", "Emphasis", "Emphasizes content by toggling italics.",
                                      "EmphElem"};
    static constexpr std::array<std::string_view, 1> keywords{"italic"};
    Content body;
    static constexpr auto fields() {
        return std::tuple{field<&EmphElem::body>("body", "The content to emphasize.",
                                                 field_flag::positional | field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// Shares the name "item" with `EnumItem` and `TermItem`, so that name alone does not identify an
// element type.
struct ListItem {
    static constexpr ElementInfo info{"item", "Bulleted List Item", "A bulleted list item.",
                                      "ListItem"};
    Content body;
    static constexpr auto fields() {
        return std::tuple{field<&ListItem::body>("body", "The item's body.",
                                                 field_flag::positional | field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// `number` has three states: unset, auto or a count. Being unsigned, it can hold 0 but no negative
// number.
struct EnumItem {
    static constexpr ElementInfo info{"item", "Numbered List Item", "An item in a numbered list.",
                                      "EnumItem"};
    // auto continues the count, as an unset number does.
    Settable<Smart<uint64_t>> number;
    Content body;
    static constexpr auto fields();
    // The first integer or auto among the positional arguments is the
    // number (a negative one fails), the next positional one the body.
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    // The set rule reads the number the same way.
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// Both parts are positional and required, so neither has a default to fall back on.
struct TermItem {
    static constexpr ElementInfo info{"item", "Term List Item", "A term list item.", "TermItem"};
    Content term;
    Content description;
    static constexpr auto fields() {
        return std::tuple{
            field<&TermItem::term>("term", "The term described by the list item.",
                                   field_flag::positional | field_flag::required),
            field<&TermItem::description>("description", "The description of the term.",
                                          field_flag::positional | field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The return type is deduced, so code that calls `fields()` has to come after this definition.
constexpr auto EnumItem::fields() {
    return std::tuple{field<&EnumItem::number>("number", "The item's number.",
                                               field_flag::positional | field_flag::settable),
                      field<&EnumItem::body>("body", "The item's body.",
                                             field_flag::positional | field_flag::required)};
}

}  // namespace quorel
