#pragma once
// Field ids, value types and typed readers of an element's fields, for code
// that reads fields without defining elements (layout, export, tests). Only
// declarations: the readers are defined by the templates of
// element_define.hpp and instantiated in the element's definition file, once
// per field that is read elsewhere (`QUOREL_FIELD_READER` and its siblings).
//
//   constexpr FieldId width = element_field_id<PageElem>("width");
//   Length w = style_get<PageElem, width>(chain);
#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "quorel/foundations/element.hpp"

namespace quorel {

struct StyleChain;
struct Styles;

namespace element_detail {

template <class D>
struct DescKind {
    static constexpr bool stored = false, style_only = false, param = false, internal = false;
};
template <auto M>
struct DescKind<StoredField<M>> {
    static constexpr bool stored = true, style_only = false, param = false, internal = false;
};
template <class T>
struct DescKind<StyleField<T>> {
    static constexpr bool stored = false, style_only = true, param = false, internal = false;
};
template <>
struct DescKind<ParamField> {
    static constexpr bool stored = false, style_only = false, param = true, internal = false;
};
template <class T>
struct DescKind<TypedParamField<T>> {
    static constexpr bool stored = false, style_only = false, param = true, internal = false;
};
template <auto M>
struct DescKind<InternalField<M>> {
    static constexpr bool stored = false, style_only = false, param = false, internal = true;
};

template <class E>
using Fields = decltype(E::fields());
template <class E>
inline constexpr std::size_t tuple_size = std::tuple_size_v<Fields<E>>;
template <class E, std::size_t I>
using DescAt = std::remove_cvref_t<std::tuple_element_t<I, Fields<E>>>;
template <class E, std::size_t I>
inline constexpr DescAt<E, I> desc = std::get<I>(E::fields());

// Tuple positions of the table's fields (all but internal ones).
template <class E>
constexpr auto table_positions() {
    constexpr std::size_t n = [] {
        std::size_t count = 0;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((count += DescKind<DescAt<E, I>>::internal ? 0 : 1), ...);
        }
        (std::make_index_sequence<tuple_size<E>>());
        return count;
    }();
    std::array<std::size_t, n> out{};
    std::size_t k = 0;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((DescKind<DescAt<E, I>>::internal ? void() : void(out[k++] = I)), ...);
    }
    (std::make_index_sequence<tuple_size<E>>());
    return out;
}
template <class E>
inline constexpr auto positions = table_positions<E>();

// The name of each table field, in field-id order.
template <class E>
inline constexpr auto field_names = []<std::size_t... K>(std::index_sequence<K...>) {
    return std::array<std::string_view, sizeof...(K)>{desc<E, positions<E>[K]>.name...};
}
(std::make_index_sequence<positions<E>.size()>());

}  // namespace element_detail

// The field id of a field named in E's table, at compile time:
//   constexpr FieldId width = element_field_id<PageElem>("width");
template <class E>
consteval FieldId element_field_id(std::string_view name) {
    const auto& names = element_detail::field_names<E>;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<FieldId>(i);
    throw "no field of that name";  // a compile-time error
}

// The value type of field F of E.
template <class E, FieldId F>
using element_field_type =
    typename element_detail::DescAt<E, element_detail::positions<E>[F]>::ValueType;

// Typed reader of one settable field under a chain: the innermost value, or
// every level folded for foldable types; the field's default otherwise.
template <class E, FieldId F>
element_field_type<E, F> style_get(const StyleChain& chain);

// Typed reader of one settable field of an instance: its own value, else the
// chain's, else the default; a foldable own value folds over the chain's
// (so it overrides only the parts it sets).
template <class E, FieldId F>
element_field_type<E, F> resolved_field(const E& element, const StyleChain& chain);

// Setter of one settable field: appends the boxed value to a list.
template <class E, FieldId F>
void push_style(Styles& styles, element_field_type<E, F> value);

// Appends a property for (record, field) to a list: boxed, with a detached
// span, neither liftable nor outside. It checks and converts nothing.
template <class T>
void push_style_property(Styles& styles, const ElementRecord& record, FieldId field, T value);

}  // namespace quorel

// In the definition file of E, inside namespace quorel and after the field
// types' operations: defines the readers of field `name` that other files
// call. A missing one is a link error naming `style_get<E, id>` (or
// `resolved_field`, `push_style`).
#define QUOREL_STYLE_READER(E, name)                          \
    template element_field_type<E, element_field_id<E>(name)> \
    style_get<E, element_field_id<E>(name)>(const StyleChain&)
#define QUOREL_FIELD_READER(E, name)                          \
    template element_field_type<E, element_field_id<E>(name)> \
    resolved_field<E, element_field_id<E>(name)>(const E&, const StyleChain&)
#define QUOREL_STYLE_SETTER(E, name)                        \
    template void push_style<E, element_field_id<E>(name)>( \
        Styles&, element_field_type<E, element_field_id<E>(name)>)
