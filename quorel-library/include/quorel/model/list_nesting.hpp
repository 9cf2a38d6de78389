#pragma once
// How deep content sits in lists: style-only properties that the layouts of
// bullet, numbered and term lists push for their items and that paragraph
// and list layout read back. Documents cannot set them; their field ids
// follow the lists' public fields.
#include <cstdint>

#include <absl/container/inlined_vector.h>

#include "quorel/foundations/styles.hpp"

namespace quorel {

// `list` field 6: one level of bullet-list nesting per pushed value.
struct ListDepth {
    uint64_t levels = 0;
};
inline constexpr uint8_t list_depth_field = 6;

// `enum` field 10: the numbers of the enclosing items, outermost first.
struct EnumParents {
    absl::InlinedVector<uint64_t, 4> numbers;
};
inline constexpr uint8_t enum_parents_field = 10;

// `terms` field 6: whether content sits inside a term list.
inline constexpr uint8_t terms_within_field = 6;

void push_style_list_depth(Styles& styles, ListDepth depth);
void push_style_enum_parents(Styles& styles, EnumParents parents);
void push_style_terms_within(Styles& styles, bool within);

// The sum of every level's depth: 0 outside bullet lists.
uint64_t sum_list_depth(const StyleChain& chain);
// Every level's numbers, outer levels first; empty outside numbered lists.
EnumParents fold_enum_parents(const StyleChain& chain);
// The innermost level's flag; false outside term lists.
bool style_get_terms_within(const StyleChain& chain);

}  // namespace quorel
