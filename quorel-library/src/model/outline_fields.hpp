/*
 * Declares the field lists of the outline, its entries and the prefix info element, and derives
 * compile-time field ids from them. Each list ties a member pointer to the name a field is known
 * by, its flags and, for settable fields, a lambda that makes the default. The ids in
 * `outline_field` are looked up by those same names, so code elsewhere can address a field without
 * repeating a string.
 */
#pragma once
// The field lists of the outline's elements and their field ids, shared by
// their definition file (outline.cpp) and the file that lists and composes
// the entries (outline_entries.cpp).
#include <optional>
#include <tuple>

#include "quorel/foundations/element_fields.hpp"
#include "quorel/model/heading.hpp"
#include "quorel/model/outline.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

// Declared ahead of the lists because the default of an entry's `fill` calls it.
const Content& default_outline_fill();

// `title` and `indent` default to auto, which for the title is a different state from an empty
// optional. `depth` defaults to an empty optional, so no maximum level is set.
constexpr auto OutlineElem::fields() {
    return std::tuple{
        field<&OutlineElem::title>("title", "The title of the outline.", field_flag::settable,
                                   [] { return Smart<std::optional<Content>>::automatic(); }),
        field<&OutlineElem::target>(
            "target", "The type of element to include in the outline.", field_flag::settable,
            [] {
                // The selector for headings is built on the first call and kept from then on; the
                // lambda has no reference return type, so each caller receives its own copy.
                static NoDestructor<LocatableSelector> all{
                    LocatableSelector{Selector::elem(HeadingElem::record())}};
                return *all;
            }),
        field<&OutlineElem::depth>("depth",
                                   "The maximum level up to which elements are included in the "
                                   "outline.",
                                   field_flag::settable,
                                   [] { return std::optional<PositiveInt>(); }),
        field<&OutlineElem::indent>("indent", "How to indent the outline's entries.",
                                    field_flag::settable,
                                    [] { return Smart<OutlineIndent>::automatic(); })};
}

constexpr auto OutlineEntryElem::fields() {
    return std::tuple{
        field<&OutlineEntryElem::level>("level", "The nesting level of this outline entry.",
                                        field_flag::positional | field_flag::required),
        field<&OutlineEntryElem::element>("element", "The element this entry refers to.",
                                          field_flag::positional | field_flag::required),
        field<&OutlineEntryElem::fill>(
            "fill",
            "Content to fill the space between the title and the page "
            "number.",
            field_flag::settable, [] { return std::optional<Content>(default_outline_fill()); })};
}

// Only `key` is a required positional field; `level` and `inset` are declared internal and carry
// no description.
constexpr auto PrefixInfoElem::fields() {
    return std::tuple{field<&PrefixInfoElem::key>("key", "The location of the outline.",
                                                  field_flag::positional | field_flag::required),
                      internal_field<&PrefixInfoElem::level>("level"),
                      internal_field<&PrefixInfoElem::inset>("inset")};
}

namespace outline_field {
// The string has to match the name given in `fields()` exactly, so renaming a field means changing
// both places.
inline constexpr FieldId title = element_field_id<OutlineElem>("title");
inline constexpr FieldId target = element_field_id<OutlineElem>("target");
inline constexpr FieldId depth = element_field_id<OutlineElem>("depth");
inline constexpr FieldId indent = element_field_id<OutlineElem>("indent");
inline constexpr FieldId fill = element_field_id<OutlineEntryElem>("fill");
inline constexpr FieldId enclosing = OutlineEntryElem::enclosing_outline_field;
// The heading's field table is its own file's: its indices, in record order.
inline constexpr FieldId heading_numbering_field = 3;
// Written by hand, like the numbering index before it, instead of being looked up by name:
// inserting or moving heading fields ahead of these positions requires updating both numbers.
inline constexpr FieldId heading_outlined_field = 5;
inline constexpr FieldId prefix_key = element_field_id<PrefixInfoElem>("key");
}  // namespace outline_field

}  // namespace quorel
