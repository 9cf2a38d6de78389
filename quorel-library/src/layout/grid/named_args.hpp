#pragma once
// Reading an element's arguments for its constructor and set rule: named
// fields in field order, through their field type's cast, and children
// through their own cast. The grid and table families and the lists read
// theirs so. Include only in definition files.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"

namespace quorel::grid_args {

// A field type's hinted cast as an argument reader takes it.
template <class V>
struct FieldCast {
    using Output = V;
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<V> cast_from_value(Value value) {
        if constexpr (std::is_same_v<V, uint64_t>) {
            return cast_non_negative_int(std::move(value));
        } else if constexpr (std::is_same_v<V, Smart<bool>>) {
            return cast_auto_or_bool(std::move(value));
        } else if constexpr (requires { FieldOps<V>::cast(value); }) {
            return FieldOps<V>::cast(value);
        } else {
            auto result = FieldOps<V>::from(value);
            if (!result)
                return std::unexpected(hinted_message_from_text(std::move(result).error()));
            return std::move(*result);
        }
    }
};

template <class E, std::size_t I>
constexpr bool named_settable() {
    using K = element_detail::DescKind<element_detail::DescAt<E, I>>;
    if constexpr (K::stored) {
        constexpr uint8_t flags = element_detail::desc<E, I>.flags;
        return (flags & field_flag::settable) != 0 && (flags & field_flag::positional) == 0;
    } else {
        return false;
    }
}

// Every settable named field of E in field order: each name's arguments
// are all taken, the last one wins, and the first failing cast ends it.
// `take` receives the tuple position and the value.
template <class E, class Take>
DiagResult<void> read_named_fields(Arguments& args, Take&& take) {
    DiagResult<void> ok;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                if constexpr (named_settable<E, I>()) {
                    if (!ok) return;
                    constexpr auto d = element_detail::desc<E, I>;
                    using V = typename decltype(d)::ValueType;
                    auto value = take_named<FieldCast<V>>(args, d.name);
                    if (!value) {
                        ok = std::unexpected(std::move(value).error());
                        return;
                    }
                    if (*value) take(std::integral_constant<std::size_t, I>{}, std::move(**value));
                }
            }(),
            ...);
    }
    (std::make_index_sequence<element_detail::tuple_size<E>>());
    return ok;
}

// The named fields stored into a new element.
template <class E>
DiagResult<void> construct_named_fields(Arguments& args, E& e) {
    return read_named_fields<E>(args, [&](auto position, auto value) {
        constexpr auto d = element_detail::desc<E, decltype(position)::value>;
        (e.*(d.member)).set(std::move(value));
    });
}

// The named fields pushed as style properties.
template <class E>
DiagResult<void> push_named_fields(Arguments& args, Styles& styles) {
    return read_named_fields<E>(args, [&](auto position, auto value) {
        constexpr std::size_t I = decltype(position)::value;
        push_style_property(styles, E::record(), element_detail::field_id_of<E, I>(),
                            std::move(value));
    });
}

// Every positional argument through `cast`; all failures are reported
// together, in argument order.
template <class T>
DiagResult<SharedVector<T>> cast_children(Arguments& args, HintedMessageResult<T> (*cast)(Value)) {
    auto taken = element_take_all_positional(args);
    auto children = SharedVector<T>::with_capacity(taken.size());
    DiagnosticList errors;
    for (const TakenArgument& item : taken) {
        auto child = hinted_result_at_span(cast(item.value), item.span);
        if (child) {
            children.push_back(std::move(*child));
        } else {
            for (const Diagnostic& diagnostic : child.error()) errors.push_back(diagnostic);
        }
    }
    if (!errors.empty()) return std::unexpected(std::move(errors));
    return children;
}

template <class E>
DiagResult<Styles> named_set_rule(Arguments& args) {
    Styles styles;
    QTRY(push_named_fields<E>(args, styles));
    return styles;
}

}  // namespace quorel::grid_args
