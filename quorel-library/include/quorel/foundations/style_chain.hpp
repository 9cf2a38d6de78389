#pragma once
// Reading properties through a style chain: innermost link first, each list
// from its last entry to its first. Typed reads check the stored type first.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quorel/foundations/style_recipe.hpp"
#include "quorel/foundations/styles.hpp"

namespace quorel {

// A position in the lookup order.
struct StyleCursor {
    const StyleChain* link = nullptr;  // nullptr: the walk is over
    std::size_t next = 0;              // entries [0, next) remain in this link
};

// The cursor at the innermost entry. The chain must outlive the walk.
inline StyleCursor style_cursor(const StyleChain& chain) noexcept {
    return StyleCursor{&chain, chain.len};
}

// The next property of (element, field) from `cursor` on, or nullptr.
inline const StyleProperty* find_style_property_from(StyleCursor& cursor,
                                                     const ElementRecord* element,
                                                     uint8_t field) noexcept {
    while (cursor.link) {
        while (cursor.next > 0) {
            const StyleProperty* p = cursor.link->entries[--cursor.next].property();
            if (p && p->element == element && p->field == field) return p;
        }
        cursor.link = cursor.link->tail;
        cursor.next = cursor.link ? cursor.link->len : 0;
    }
    return nullptr;
}

// The first property of (element, field) in lookup order, or nullptr.
inline const StyleProperty* find_style_property(const StyleChain& chain,
                                                const ElementRecord& element,
                                                uint8_t field) noexcept {
    StyleCursor cursor = style_cursor(chain);
    return find_style_property_from(cursor, &element, field);
}

// Stops with "attempted to read a value of a different type than was written".
[[noreturn]] void style_property_type_mismatch(const StyleProperty& property);

// The property's value as a T; another stored type is an internal error.
template <class T>
const T& style_property_value(const StyleProperty& property) {
    const T* value = property.value.template get_if<T>();
    if (!value) style_property_type_mismatch(property);
    return *value;
}

// The innermost value, or nothing.
template <class T>
std::optional<T> style_find_typed(const StyleChain& chain, const ElementRecord& element,
                                  uint8_t field) {
    const StyleProperty* p = find_style_property(chain, element, field);
    if (!p) return std::nullopt;
    return style_property_value<T>(*p);
}

// The innermost value (copied; shared parts take a reference), or the default.
template <class T>
T style_get_typed(const StyleChain& chain, const ElementRecord& element, uint8_t field,
                  T fallback) {
    const StyleProperty* p = find_style_property(chain, element, field);
    if (!p) return fallback;
    return style_property_value<T>(*p);
}

// The stored value in place, or the caller's default (which must outlive the use).
template <class T>
const T& style_get_ref(const StyleChain& chain, const ElementRecord& element, uint8_t field,
                       const T& fallback) {
    const StyleProperty* p = find_style_property(chain, element, field);
    if (!p) return fallback;
    return style_property_value<T>(*p);
}

// The innermost value folded over each further one outwards, then over the
// default; without any match the default, not folded.
template <class T, class Fold>
T style_get_folded(const StyleChain& chain, const ElementRecord& element, uint8_t field, T fallback,
                   Fold&& fold) {
    StyleCursor cursor = style_cursor(chain);
    const StyleProperty* p = find_style_property_from(cursor, &element, field);
    if (!p) return fallback;
    T acc = style_property_value<T>(*p);
    while ((p = find_style_property_from(cursor, &element, field)))
        acc = fold(std::move(acc), style_property_value<T>(*p));
    return fold(std::move(acc), std::move(fallback));
}

// Every matching value, outermost first (for folds that read outer to inner).
template <class T>
std::vector<const T*> style_collect_outer_first(const StyleChain& chain,
                                                const ElementRecord& element, uint8_t field) {
    std::vector<const T*> out;
    StyleCursor cursor = style_cursor(chain);
    while (const StyleProperty* p = find_style_property_from(cursor, &element, field))
        out.push_back(&style_property_value<T>(*p));
    return {out.rbegin(), out.rend()};
}

// Clones of every entry, outermost first.
Styles style_chain_flatten(const StyleChain& chain);
// What the innermost links add on top of the outermost `len` links (links
// with a list; the empty root counts for none): outermost of them first, each
// list in its own order. Empty when `len` reaches the number of links.
Styles style_chain_suffix(const StyleChain& chain, std::size_t len);

// The deepest chain all non-tag chains of a run share; nothing when every
// piece is a tag or there is none.
struct ContentWithChain {
    const Content* content;
    StyleChain chain;
};
std::optional<StyleChain> styles_common_trunk(std::span<const ContentWithChain> pairs);
// The deepest chain the chains of the pairs whose content `counts` accepts
// share, by identity; nothing when it accepts none.
std::optional<StyleChain> styles_common_trunk(std::span<const ContentWithChain> pairs,
                                              bool (*counts)(const Content&));
// What page-level content keeps of the run's styles (see the keep rule in styles.cpp).
Styles styles_root(std::span<const ContentWithChain> pairs, const StyleChain& initial);
// Whether content is an introspection tag: page-level runs pass over them.
bool is_tag_element(const Content& content);
// The entries the run's common trunk has beyond the outer chain: both
// flattened, the common prefix (by entry hash) dropped. Empty when the run
// has no trunk.
Styles run_styles_beyond_outer(std::span<const ContentWithChain> pairs, const StyleChain& outer);

// The result of the show-rule search for one target.
struct ShowRuleMatch {
    const ShowRule* rule = nullptr;  // nullptr: the element's native rule applies
    RecipeIndex index = 0;
    // Show-set lists found on the way, outermost first, for a target not yet prepared.
    Styles collected;
};
ShowRuleMatch find_show_rule(const StyleChain& chain, const Content& target);

}  // namespace quorel
