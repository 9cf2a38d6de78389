#pragma once
// The built-in HTML vocabulary: elements, attributes (the global ones first,
// each part sorted by name) and the keyword runs their value types name.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "quorel/foundations/param_info.hpp"

#include "quorel/html/value_types.hpp"

namespace quorel::html {

struct HtmlAttributeEntry {
    HtmlValueType type;
    std::string_view name;
    std::string_view docs;
};

struct HtmlElementEntry {
    std::string_view name;
    std::string_view title;
    std::string_view docs;
    // Indices into the attribute table, sorted by name.
    std::span<const uint8_t> own_attributes;
};

inline constexpr std::size_t global_attribute_count = 76;

std::span<const HtmlAttributeEntry> html_attribute_table();
std::span<const HtmlElementEntry> html_element_table();
std::span<const HtmlKeywordEntry> html_keyword_table();

// The attribute of that name, byte for byte: the element's own first, then
// the global ones.
const HtmlAttributeEntry* find_element_attribute(const HtmlElementEntry& element,
                                                 std::string_view name);
// The own attributes, the global ones, then `body` unless the element is void.
std::vector<ParameterInfo> typed_element_parameters(const HtmlElementEntry& element);
// Takes the element's attributes out of the arguments (every bad value is
// reported) and the first positional argument as the body; the rest stays.
DiagResult<Value> construct_typed_element(const HtmlElementEntry& element, Arguments& args);

}  // namespace quorel::html
